#include <cstdio>
#include <cstring>

#include "sparta/sparta.h"

namespace {

// The largest length 24 bits hold: a folder is read as a file this long
// until its header gives its own length.
constexpr std::uint32_t MAX_LENGTH = 0xFFFFFF;

std::uint32_t get24(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)); }

// The next 23 bytes of the folder into raw, across data sectors as they
// fall; false when the maps end first.
bool take_entry(image& im, sparta_folder* f, std::uint8_t* raw) {
  std::int32_t got = 0;
  while (got < SPARTA_ENTRY_LEN) {
    if (f->used == f->held) {
      f->held = sparta_read_next(im, &f->reader, f->map, f->data);
      f->used = 0;
      if (f->held == 0) return false;
    }
    std::int32_t n = f->held - f->used;
    if (n > SPARTA_ENTRY_LEN - got) n = SPARTA_ENTRY_LEN - got;
    std::memcpy(raw + got, f->data + f->used, static_cast<std::size_t>(n));
    f->used += n;
    got += n;
  }
  f->taken += SPARTA_ENTRY_LEN;
  return true;
}

void decode(const std::uint8_t* raw, std::uint32_t slot, sparta_entry* e) {
  e->slot = slot;
  e->status = raw[SPARTA_ENTRY_STATUS];
  e->class_letter = sparta_class(e->status);
  std::memcpy(e->name, raw + SPARTA_ENTRY_NAME, SPARTA_NAME_LEN);
  e->first_map = get16(raw + SPARTA_ENTRY_MAP);
  e->length = get24(raw + SPARTA_ENTRY_LENGTH);
  std::memcpy(e->date, raw + SPARTA_ENTRY_DATE, 3);
  std::memcpy(e->time, raw + SPARTA_ENTRY_TIME, 3);
}

}  // namespace

std::uint8_t sparta_class(std::uint8_t status) {
  if (status & SPARTA_FOLDER) return ':';
  if (status & SPARTA_OPEN) return 'O';
  if (status & SPARTA_PROTECTED) return 'L';
  if (status & SPARTA_HIDDEN) return 'H';
  return ' ';
}

// The folder's own length is known only from its header, its first entry:
// the maps are walked as for a file of the largest length, and the header's
// length bounds the entries taken.
bool sparta_folder_open(image& im, std::uint16_t first_map, sparta_folder* f) {
  sparta_read_begin(&f->reader, first_map, MAX_LENGTH);
  f->held = 0;
  f->used = 0;
  f->first_map = first_map;
  f->parent = 0;
  f->length = 0;
  f->taken = 0;
  f->ended = false;
  f->damaged = false;
  std::uint8_t raw[SPARTA_ENTRY_LEN];
  if (!take_entry(im, f, raw)) {
    f->ended = true;
    f->damaged = true;
    return false;
  }
  f->parent = get16(raw + SPARTA_HEADER_PARENT);
  f->length = get24(raw + SPARTA_HEADER_LENGTH);
  return true;
}

// Every slot is counted, a deleted or unused one too, so that a slot's
// number always names the same place in the folder.
bool sparta_folder_next(image& im, sparta_folder* f, sparta_entry* e) {
  std::uint8_t raw[SPARTA_ENTRY_LEN];
  while (!f->ended) {
    if (f->length < SPARTA_ENTRY_LEN || f->taken > f->length - SPARTA_ENTRY_LEN) break;
    const std::uint32_t slot = f->taken / SPARTA_ENTRY_LEN - 1;
    if (!take_entry(im, f, raw)) {
      f->damaged = true;
      break;
    }
    const std::uint8_t status = raw[SPARTA_ENTRY_STATUS];
    if (status == 0) break;
    if ((status & SPARTA_IN_USE) && !(status & SPARTA_DELETED)) {
      decode(raw, slot, e);
      return true;
    }
  }
  f->ended = true;
  return false;
}

void sparta_folder_refresh(image& im, sparta_folder* f) {
  if (f->reader.map == 0) return;
  read_sector(im, f->reader.map, f->map);
  const std::uint16_t s = sparta_data_sector(f->reader, f->map);
  if (f->held == 0) return;
  if (s == 0)
    std::memset(f->data, 0, sizeof f->data);
  else if (sparta_may_hold(im.layout, s))
    read_sector(im, s, f->data);
}

void sparta_line(const sparta_entry& e, const char* name, const char* ext, char line[SPARTA_LINE_LEN]) {
  std::snprintf(line, SPARTA_LINE_LEN, "%02u %c %-8.8s %-3.3s %8u %02u-%02u-%02u %02u:%02u\n",
                static_cast<unsigned>(e.slot), int{e.class_letter}, name, ext, static_cast<unsigned>(e.length),
                unsigned{e.date[0]}, unsigned{e.date[1]}, unsigned{e.date[2]}, unsigned{e.time[0]},
                unsigned{e.time[1]});
}
