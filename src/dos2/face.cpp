// The DOS 2 family and MyDOS behind the face: folders of 64 entries of 16
// bytes in the first 128 bytes of each of eight sectors, files as chains of
// sectors. The DOS 2 family has its root alone; MyDOS has folders, a rule
// of its own for where a file may lie and links of 16 bits on large disks.
#include <cstdio>
#include <cstring>

#include "dos2/chain.h"
#include "dos2/directory.h"
#include "dos2/mydos.h"
#include "dos2/names.h"
#include "dos2/pattern.h"
#include "dos2/sectormap.h"

namespace {

// The eight sectors of a folder from first on, into f; what the image does
// not hold of them reads as zeros (entries never used).
void read_folder(disk& d, std::uint16_t first, fs_folder* f) {
  f->handle = first;
  f->next = 0;
  f->entries = DIR_ENTRIES;
  std::memset(f->bytes, 0, sizeof f->bytes);
  read_heads(d.img, first, DIR_SECTORS, f->bytes);
}

// The VTOC is read afresh with the root, since its total tells which
// sectors a file may hold (file_ranges) for every walk from the folder.
void open_root(disk& d, fs_folder* f) {
  read_vtoc(d);
  read_folder(d, DIR_FIRST, f);
}

void refresh(disk& d, fs_folder* f) { read_heads(d.img, static_cast<std::uint16_t>(f->handle), DIR_SECTORS, f->bytes); }

bool no_folder(disk&, const fs_entry&, fs_folder*) { return false; }

// A folder's eight sectors must all be sectors a file may hold.
bool open_mydos_folder(disk& d, const fs_entry& e, fs_folder* f) {
  if (!mydos_folder_inside(d, e.handle)) return false;
  read_folder(d, static_cast<std::uint16_t>(e.handle), f);
  return true;
}

void decode(const fs_folder* f, int slot, std::uint8_t class_letter, fs_entry* e) {
  const std::uint8_t* entry = f->bytes + slot * ENTRY_LEN;
  e->slot = slot;
  e->flag = entry[ENTRY_FLAG];
  e->class_letter = class_letter;
  std::memcpy(e->name, entry + ENTRY_NAME, FS_NAME_LEN);
  e->sectors = get16(entry + ENTRY_COUNT);
  e->length = 0;
  std::memset(e->date, 0, sizeof e->date);
  std::memset(e->time, 0, sizeof e->time);
  e->handle = get16(entry + ENTRY_START);
  e->wide_links = false;
}

// A folder ends at its first entry never used (flag 0x00), as DOS 2 and
// MyDOS read it: what lies after it is seen only by the check and the
// free-entry search. The slot of the next entry, or -1 at the end.
int next_slot(fs_folder* f) {
  if (f->next >= f->entries) return -1;
  if (f->bytes[f->next * ENTRY_LEN + ENTRY_FLAG] == 0) {
    f->next = f->entries;
    return -1;
  }
  return f->next++;
}

bool next_dos2_entry(disk& d, fs_folder* f, fs_entry* e) {
  const int slot = next_slot(f);
  if (slot < 0) return false;
  decode(f, slot, flag_class(f->bytes[slot * ENTRY_LEN + ENTRY_FLAG], d.img.layout.density), e);
  return true;
}

bool next_mydos_entry(disk& d, fs_folder* f, fs_entry* e) {
  const int slot = next_slot(f);
  if (slot < 0) return false;
  const std::uint8_t flag = f->bytes[slot * ENTRY_LEN + ENTRY_FLAG];
  decode(f, slot, mydos_class(flag), e);
  e->wide_links = (flag & FLAG_WIDE) != 0 && d.img.layout.sectors >= MYDOS_WIDE_FROM;
  return true;
}

// A part is formed as a whole PC name is, from its own bytes: from those
// that can reach a field, the first 8 before its first dot and the first 3
// after it, since forming drops the others.
void form_name(const char* text, std::size_t len, bool pattern, char formed[FS_NAME_LEN + 1]) {
  char kept[8 + 1 + 3 + 1];
  std::size_t n = 0, i = 0;
  for (; i < len && text[i] != '.'; i++)
    if (n < 8) kept[n++] = text[i];
  if (i < len) {
    kept[n++] = '.';
    for (std::size_t k = i + 1; k < len && k <= i + 3; k++) kept[n++] = text[k];
  }
  kept[n] = '\0';
  if (pattern)
    form_pattern(kept, formed);
  else
    atari_name(kept, formed);
}

bool matches(const fs_entry& e, const char* formed, bool pattern) {
  if (pattern) return pattern_matches(formed, e.name);
  return std::memcmp(e.name, formed, FS_NAME_LEN) == 0;
}

void read_begin(disk& d, const fs_entry& e, fs_reader* r) {
  r->next = chain_first(d, static_cast<std::uint16_t>(e.handle), e.wide_links);
  r->damaged = d.chain_damaged;
}

// Each sector gives the first n bytes of the sector buffer, n being its
// count byte as it stands (a count above the data bytes gives trailer bytes
// and what follows them in the buffer).
bool read_next(disk& d, fs_reader* r, const std::uint8_t** bytes, std::size_t* n) {
  if (r->next == 0) return false;
  read_sector(d.img, static_cast<std::uint16_t>(r->next), d.sector);
  *bytes = d.sector;
  *n = trailer_count(d.img.layout, d.sector);
  r->next = chain_next(d, d.sector);
  r->damaged = d.chain_damaged;
  return true;
}

// read_next's pieces without their copy: each sector is read straight into
// out where the pieces before it end, so that its count of bytes stays and
// the next sector's bytes take the rest. The bytes are those read_next gives
// from the sector buffer: a short read is filled from the sector before (the
// buffer's bytes, or that sector read again), a count above the sector's
// bytes takes the buffer's bytes after them, and the buffer is left holding
// the last sector.
bool read_pieces(disk& d, fs_reader* r, std::uint8_t* out, std::size_t room, std::size_t* n) {
  if (r->next == 0) return false;
  // Copies, so that the transfer's call makes none of them read again.
  const disk_layout l = d.img.layout;
  const auto read_at = d.img.io->read_at;
  const int fd = d.img.fd;
  const auto len = static_cast<std::size_t>(l.sector_len);
  std::uint8_t* last = nullptr;  // the sector read last, in out, when read whole
  std::uint16_t last_sector = 0;
  std::uint16_t next = static_cast<std::uint16_t>(r->next);
  std::size_t done = 0;
  do {
    std::uint8_t* at = out + done;
    const auto got = static_cast<std::size_t>(read_at(fd, sector_pos(l, next), at, l.sector_len));
    if (got < len) {
      if (last != nullptr) read_sector(d.img, last_sector, d.sector);
      std::memcpy(at + got, d.sector + got, len - got);
      std::memcpy(d.sector, at, len);
    }
    const std::size_t count = trailer_count(l, at);
    if (count > len) std::memcpy(at + len, d.sector + len, count - len);
    last = got < len ? nullptr : at;
    last_sector = next;
    next = chain_next(d, at);
    done += count;
  } while (next != 0 && room - done >= FS_PIECE_MAX);
  if (last != nullptr) std::memcpy(d.sector, last, len);
  r->next = next;
  r->damaged = d.chain_damaged;
  *n = done;
  return true;
}

// A count of 1,000 sectors or more, on enhanced density and MyDOS, takes a
// fourth digit and widens its line by one.
void print_entry(const fs_entry& e, const char* name, const char* ext) {
  std::printf("%2.2u %c %-8.8s %-3.3s %3.3u\n", static_cast<unsigned>(e.slot), e.class_letter, name, ext,
              static_cast<unsigned>(e.sectors));
}

void counts(disk& d, unsigned* free, unsigned* total) {
  read_vtoc(d);
  *free = free_count(d);
  *total = get16(d.vtoc + VTOC_TOTAL);
}

}  // namespace

const fs_ops DOS2_FACE = {nullptr,         false,     '>',     open_root,  no_folder, refresh,
                          next_dos2_entry, form_name, matches, read_begin, read_next, read_pieces,
                          print_entry,     counts};
const fs_ops MYDOS_FACE = {
    "MyDOS",   true,    '>',        open_root, open_mydos_folder,         refresh,     next_mydos_entry,
    form_name, matches, read_begin, read_next, read_pieces, print_entry, counts};
const fs_ops MYDOS_SHARED_FACE = {
    nullptr,   true,    '>',        open_root, open_mydos_folder,         refresh,     next_mydos_entry,
    form_name, matches, read_begin, read_next, read_pieces, print_entry, counts};
static_assert(FS_NAME_LEN + 1 == DISK_NAME_LEN, "a formed name of the face is a disk name");
