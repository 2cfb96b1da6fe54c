#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "dos2/directory.h"
#include "dos2/names.h"
#include "dos2/sectormap.h"
#include "image/image.h"
#include "transfer/transfer.h"

namespace {

// A PC file that is not a regular file (a directory, say) cannot be imported.
bool regular_file(std::FILE* f, long long* size) {
  struct stat st;
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *size = static_cast<long long>(st.st_size);
  return true;
}

// Whether a file of size bytes fits in the sectors free once the chain of the
// file it replaces (existing, or -1) is given back. Works on a copy of the VTOC
// in vtoc that is reloaded before any change is made.
bool fits(long long size, int existing, const dirinfo* old) {
  readvtoc();
  if (existing != -1) free_chain(old->start_sec);
  return size / DATA_LEN + 1 <= count_free_sectors();
}

// Fills the link of the block waiting in buffer1 with the sector that follows it.
void link_previous(int dir_no, std::uint16_t sector) {
  buffer1[LINK_HI] = static_cast<std::uint8_t>((dir_no << 2) | ((sector >> 8) & 3));
  buffer1[LINK_LO] = static_cast<std::uint8_t>(sector & 0xFF);
}

// Writes the PC file into a chain of the lowest free sectors, 125 bytes a
// block. Each block waits in buffer1 until the sector of the next one is known;
// the last goes out with link 0. The unused data bytes of a short block are 0.
// Returns the number of sectors placed and sets *start to the first;
// *short_of_space is set when the disk ran out. A failed write ends the loop
// and sets *write_failed; nothing is written after it.
std::uint16_t store_blocks(std::FILE* fin, int dir_no, std::uint16_t* start, bool* short_of_space, bool* write_failed) {
  std::uint16_t placed = 0;
  std::uint16_t sector_old = 0;
  for (;;) {
    std::size_t len = std::fread(buffer0, 1, DATA_LEN, fin);
    std::memset(buffer0 + len, 0, DATA_LEN - len);  // no stale bytes after the data
    buffer0[DATA_COUNT] = static_cast<std::uint8_t>(len);
    buffer0[LINK_LO] = 0;
    buffer0[LINK_HI] = static_cast<std::uint8_t>(dir_no << 2);
    // Only marks of occupied are made in this loop, so the lowest free sector
    // lies above the one taken last (above 0, the whole search, at first).
    std::uint16_t sector = static_cast<std::uint16_t>(next_free_sector_after(sector_old));
    if (sector == 0) {
      *short_of_space = true;
      break;
    }
    mark_sector(sector, 'O');
    if (placed == 0) {
      *start = sector;
    } else {
      link_previous(dir_no, sector);
      if (!write_sector(sector_old, buffer1)) {
        *write_failed = true;
        return placed;
      }
    }
    std::memcpy(buffer1, buffer0, SECTOR_LEN);
    sector_old = sector;
    placed++;
    if (len != static_cast<std::size_t>(DATA_LEN)) break;
  }
  if (placed > 0 && !write_sector(sector_old, buffer1)) *write_failed = true;
  return placed;
}

// Records the new file in entry dir_no and in the free count, then writes the
// VTOC and the directory, after the data sectors. 0 when a write failed.
int record_file(int dir_no, const char* name, std::uint16_t start_sec, std::uint16_t sec_len) {
  std::uint8_t* dindex = dirtable + dir_no * ENTRY_LEN;
  dindex[ENTRY_FLAG] = FLAG_NEW_FILE;
  put16(dindex + ENTRY_COUNT, sec_len);
  put16(dindex + ENTRY_START, start_sec);
  std::memcpy(dindex + ENTRY_NAME, name, DISK_NAME_LEN - 1);
  put16(vtoc + VTOC_FREE, static_cast<std::uint16_t>(get16(vtoc + VTOC_FREE) - sec_len));
  return writevtoc() && writedirtable();
}

// The part of an import done with the image locked: from the first look at
// the directory to the last write. A name that a locked file or a file open
// for output bears is refused, even beside a live file of that name: DOS 2
// finds only the first entry of a name, so a second one could not be opened.
// A file of the same name is deleted only once the sectors the new one needs
// are known to be free after that delete.
int store_locked(std::FILE* fin, long long size, const char* import_name, const char* name) {
  dirinfo dir;
  if (getnameddir(&dir, name, "LO") != -1) {
    std::printf("File %s is %s! \n", import_name, dir.status == 'L' ? "locked" : "open for output");
    return 0;
  }
  int existing = getexistdir(&dir, name);
  if (!fits(size, existing, &dir)) {
    std::printf("No space on disk left for %s! \n", import_name);
    return 0;
  }
  if (existing != -1 && !delete_in_change(import_name)) return 0;

  readdirtable();
  readvtoc();
  int dir_no = getfreedir(&dir);
  if (dir_no == -1) {
    std::printf("No space in directory left! \n");
    return 0;
  }
  std::printf("import DIR:%u \n", static_cast<unsigned>(dir_no));

  bool short_of_space = false, write_failed = false;
  dir.sec_len = store_blocks(fin, dir_no, &dir.start_sec, &short_of_space, &write_failed);
  if (write_failed) return image_write_error();
  if (dir.sec_len > 0 && !record_file(dir_no, name, dir.start_sec, dir.sec_len)) return image_write_error();
  if (short_of_space) {
    std::printf("No space on disk left for %s! \n", import_name);
    return 0;
  }
  return 1;
}

}  // namespace

// The PC file is opened, and refused when it is no regular file or is the
// image itself, before the image is looked at.
int import_file(const char* import_name) {
  char name[DISK_NAME_LEN];
  atari_name(import_name, name);
  std::printf("%s %s \n", name, import_name);

  std::FILE* fin = std::fopen(import_name, "rb");
  long long size = 0;
  if (fin != nullptr && (!regular_file(fin, &size) || is_image(fileno(fin)))) {
    std::fclose(fin);
    fin = nullptr;
  }
  if (fin == nullptr) {
    std::printf("Can't open file %s on PC! \n", import_name);
    return 0;
  }

  begin_change();
  int done = store_locked(fin, size, import_name, name);
  end_change();
  std::fclose(fin);
  return done;
}
