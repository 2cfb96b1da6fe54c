#include <cstdio>
#include <cstring>
#include <utility>

#include "dos2/chain.h"
#include "dos2/directory.h"
#include "dos2/names.h"
#include "dos2/sectormap.h"
#include "dos2/text.h"
#include "port/port.h"
#include "transfer/change.h"
#include "transfer/transfer.h"

namespace {

// Whether a file of size bytes fits in the sectors free once the chain of the
// file it replaces (existing, or -1) is given back: it needs size / data_len
// + 1 sectors. The VTOC copy is read afresh; the old chain is given back on
// it alone, and the delete reads the VTOC again before it changes anything.
bool fits(disk& d, long long size, int existing, const dir_entry& old) {
  read_vtoc(d);
  if (existing != -1) free_chain(d, old.first_sector);
  return size / d.img.layout.data_len + 1 <= count_free_sectors(d);
}

// Where an import's bytes come from: the PC file as it stands, read a block
// at a time, or, for a text, the PC file turned into Atari text, once and
// whole, before the image is looked at. Either way the bytes to take are
// the len bytes at bytes, taken from pos on.
constexpr std::size_t PC_BLOCK_LEN = 16384;
struct pc_source {
  int fd;
  bool text;
  const std::uint8_t* bytes;
  std::size_t len;
  std::size_t pos;
  std::uint8_t block[PC_BLOCK_LEN];
};

std::size_t take(pc_source& src, std::uint8_t* out, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    if (src.pos == src.len) {
      if (src.text) break;
      src.len = port_read_pc(src.fd, src.block, sizeof src.block);
      src.pos = 0;
      if (src.len == 0) break;
    }
    const std::size_t k = src.len - src.pos < n - got ? src.len - src.pos : n - got;
    std::memcpy(out + got, src.bytes + src.pos, k);
    src.pos += k;
    got += k;
  }
  return got;
}

// The sectors placed for a file, and how many of them lie in the second
// bitmap of enhanced density (720 up).
struct placement {
  std::uint16_t start;
  std::uint16_t count;
  std::uint16_t second;
};

// Writes the PC file into a chain of the lowest free sectors, data_len bytes
// a block (125, or 253 on double density). Each block waits, in one sector
// buffer or the other by turns, until the sector of the next one is known,
// while the next is formed in the other; the last goes out with link 0. The
// unused data bytes of a short block are 0. Fills *placed; *short_of_space is
// set when the disk ran out. A failed write ends the loop and sets
// *write_failed; nothing is written after it.
void store_blocks(disk& d, pc_source& src, int dir_no, placement* placed, bool* short_of_space,
                  bool* write_failed) {
  const disk_layout& l = d.img.layout;
  const std::size_t data_len = static_cast<std::size_t>(l.data_len);
  std::uint8_t* block = d.sector;
  std::uint8_t* waiting = d.held_back;
  std::uint16_t sector_old = 0;
  *placed = {0, 0, 0};
  for (;;) {
    std::size_t len = take(src, block, data_len);
    if (len < data_len) std::memset(block + len, 0, data_len - len);  // no stale bytes after the data
    write_trailer(l, block, dir_no, 0, static_cast<std::uint8_t>(len));
    // Only marks of occupied are made in this loop, so the lowest free sector
    // lies above the one taken last (above 0, the whole search, at first).
    std::uint16_t sector = next_free_sector_after(d, sector_old);
    if (sector == 0) {
      *short_of_space = true;
      break;
    }
    mark_sector(d, sector, false);
    if (sector >= VTOC2_FIRST) placed->second++;
    if (placed->count == 0) {
      placed->start = sector;
    } else {
      write_trailer(l, waiting, dir_no, sector, trailer_count(l, waiting));
      if (!write_sector(d.img, sector_old, waiting)) {
        *write_failed = true;
        return;
      }
    }
    std::swap(block, waiting);
    sector_old = sector;
    placed->count++;
    if (len != data_len) break;
  }
  if (placed->count > 0 && !write_sector(d.img, sector_old, waiting)) *write_failed = true;
}

// Records the new file in entry dir_no and in the free counts, each lowered
// by the sectors taken from its bitmap, then writes the VTOC (and the second
// VTOC) and the directory sector of the entry, after the data sectors. A
// file that reaches into the second bitmap is flagged as DOS 2.5 flags it.
// 0 when a write failed.
int record_file(disk& d, int dir_no, const char* name, const placement& placed) {
  record_entry(d, dir_no, placed.second > 0 ? FLAG_HIGH_FILE : FLAG_NEW_FILE, placed.count, placed.start, name);
  lower_free_counts(d, static_cast<std::uint16_t>(placed.count - placed.second), placed.second);
  return write_vtoc(d) && write_directory_sector(d, dir_no);
}

// The part of an import done with the image locked: from the first look at
// the directory to the last write. A name that a locked file or a file open
// for output bears is refused, even beside a live file of that name: DOS 2
// finds only the first entry of a name, so a second one could not be opened.
// A file of the same name is deleted only once the sectors the new one needs
// are known to be free after that delete.
int store_in_change(disk& d, pc_source& src, long long size, const char* import_name, const char* name) {
  dir_entry old{};
  std::uint8_t guard;
  read_directory(d);
  int existing = find_replaced(d, name, &guard, &old);
  if (guard != 0) {
    std::printf("File %s is %s! \n", import_name, guard == 'L' ? "locked" : "open for output");
    return 0;
  }
  if (!fits(d, size, existing, old)) {
    std::printf("No space on disk left for %s! \n", import_name);
    return 0;
  }
  int replaced = existing != -1 ? delete_in_change(d, import_name) : DELETED;
  if (replaced == NOT_DELETED) return 0;

  // The copies now hold what the image holds: as read, or as the delete
  // wrote them.
  int dir_no = find_free_entry(d);
  if (dir_no == -1) {
    std::printf("No space in directory left! \n");
    return 0;
  }
  // "import DIR:%u \n", the entry number (0-63) put digit by digit.
  std::fputs("import DIR:", stdout);
  if (dir_no >= 10) std::putchar('0' + dir_no / 10);
  std::putchar('0' + dir_no % 10);
  std::fputs(" \n", stdout);

  bool short_of_space = false, write_failed = false;
  placement placed;
  store_blocks(d, src, dir_no, &placed, &short_of_space, &write_failed);
  if (write_failed) return image_write_error(d);
  if (placed.count > 0 && !record_file(d, dir_no, name, placed)) return image_write_error(d);
  if (short_of_space) {
    std::printf("No space on disk left for %s! \n", import_name);
    return 0;
  }
  return replaced == DELETED ? 1 : 0;
}

// No disk holds more than 1,023 sectors of 253 data bytes, and a text turned
// into Atari text is at least half as long as the PC file: a longer PC file
// cannot fit, and is not read.
constexpr long long TEXT_READ_MAX = 2LL * 1023 * 253 + 2;

// The PC text read to its end and turned into Atari text in src; its length
// once turned. A PC file too long to fit once turned is not read, or not
// read further: its length is then one beyond any disk. The text lies in
// static storage, of which only the part a text uses is ever touched.
long long turn_text(pc_source& src, long long size) {
  static std::uint8_t text_bytes[TEXT_READ_MAX + 1];
  if (size > TEXT_READ_MAX) return size / 2;
  const std::size_t have = port_read_pc(src.fd, text_bytes, sizeof text_bytes);
  if (have > static_cast<std::size_t>(TEXT_READ_MAX)) return static_cast<long long>(have / 2);
  src.bytes = text_bytes;
  src.len = text_from_pc(text_bytes, have);
  return static_cast<long long>(src.len);
}

// The PC file is opened, and refused when it is no regular file or is the
// image itself, before the image is looked at; a text is measured as it will
// be stored before the image is locked.
int import_pc(disk& d, const char* import_name, bool as_text) {
  char name[DISK_NAME_LEN];
  atari_name(import_name, name);
  // The disk name, then the PC name: "%s %s \n", put without a format.
  std::fputs(name, stdout);
  std::putchar(' ');
  std::fputs(import_name, stdout);
  std::fputs(" \n", stdout);
  if (bad_disk_name(name)) {
    std::printf("Bad file name %s! \n", import_name);
    return 0;
  }

  long long size = 0;
  const int fin = port_open_pc(import_name, d.img.fd, &size);
  if (fin < 0) {
    std::printf("Can't open file %s on PC! \n", import_name);
    return 0;
  }
  pc_source src;
  src.fd = fin;
  src.text = as_text;
  src.bytes = src.block;
  src.len = src.pos = 0;
  if (as_text) size = turn_text(src, size);

  begin_change(d);
  int done = store_in_change(d, src, size, import_name, name);
  end_change(d);
  port_close(fin);
  return done;
}

}  // namespace

int import_file(disk& d, const char* import_name) { return import_pc(d, import_name, false); }

int import_text_file(disk& d, const char* import_name) { return import_pc(d, import_name, true); }
