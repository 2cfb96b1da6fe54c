// SpartaDOS behind the face: a folder is a file of 23-byte entries, walked
// as its entries are taken, its walk kept in the cursor's bytes; a file is
// read through its chain of sector maps, the map in hand kept in the
// reader. Names are formed and matched as on DOS 2.
#include "sparta/face.h"

#include <cstdio>
#include <cstring>

#include "sparta/sparta.h"

namespace {

// The walk is kept as raw bytes between calls, so it must stay a plain struct without pointers
// into itself, and a larger sector buffer in it counts against this limit.
static_assert(sizeof(sparta_folder) <= FS_FOLDER_BYTES, "a folder's walk fits its cursor");
static_assert(FS_HELD_LEN == MAX_SECTOR_LEN, "a sector map fits the reader");
static_assert(FS_NAME_LEN == SPARTA_NAME_LEN, "an entry's name and extension");

// Copies the bytes out instead of casting the pointer, as a byte array need not be aligned for the
// struct. The result is a copy: a caller that advances it must store it back.
sparta_folder load(const fs_folder* f) {
  sparta_folder walk;
  std::memcpy(&walk, f->bytes, sizeof walk);
  return walk;
}

void store(fs_folder* f, const sparta_folder& walk) { std::memcpy(f->bytes, &walk, sizeof walk); }

// A folder whose header cannot be read holds no entry.
bool open_at(disk& d, std::uint16_t first_map, fs_folder* f) {
  sparta_folder walk;
  // A failed open still sets every field of the walk's position and marks it ended, so the stored
  // walk gives no entry if next_entry is called on it.
  const bool opened = sparta_folder_open(d.img, first_map, &walk);
  f->handle = first_map;
  f->next = 0;
  f->entries = 0;
  store(f, walk);
  return opened;
}

void open_root(disk& d, fs_folder* f) { open_at(d, sparta_read_facts(d.img).root_map, f); }

bool open_folder(disk& d, const fs_entry& e, fs_folder* f) {
  // Without the range test the cast would wrap, 0x10005 opening map 5. On such a handle *f is left
  // as it was.
  return e.handle <= 0xFFFF && open_at(d, static_cast<std::uint16_t>(e.handle), f);
}

void refresh(disk& d, fs_folder* f) {
  sparta_folder walk = load(f);
  sparta_folder_refresh(d.img, &walk);
  store(f, walk);
}

bool next_entry(disk& d, fs_folder* f, fs_entry* e) {
  sparta_folder walk = load(f);
  sparta_entry found;
  const bool more = sparta_folder_next(d.img, &walk, &found);
  // Stored before the test, so that the end or damage found by this call is kept too.
  store(f, walk);
  if (!more) return false;
  // Deleted slots are counted: after slots 0 and 2, with 1 deleted, next is 1 and then 3. The walk
  // itself resumes from its own byte count, not from this number.
  f->next = static_cast<int>(found.slot) + 1;
  e->slot = static_cast<int>(found.slot);
  e->flag = found.status;
  e->class_letter = found.class_letter;
  std::memcpy(e->name, found.name, FS_NAME_LEN);
  e->sectors = 0;
  e->length = found.length;
  std::memcpy(e->date, found.date, sizeof e->date);
  std::memcpy(e->time, found.time, sizeof e->time);
  e->handle = found.first_map;
  e->wide_links = false;
  return true;
}

void form_name(const char* text, std::size_t len, bool pattern, char formed[FS_NAME_LEN + 1]) {
  DOS2_FACE.form_name(text, len, pattern, formed);
}

bool matches(const fs_entry& e, const char* formed, bool pattern) { return DOS2_FACE.matches(e, formed, pattern); }

// The reader's walk lies in its state as it is, the damage beside it.
static_assert(sizeof(sparta_reader) <= sizeof(fs_reader::state), "a file's walk fits the reader's state");

sparta_reader load(const fs_reader* r) {
  sparta_reader walk;
  std::memcpy(&walk, r->state, sizeof walk);
  return walk;
}

void store(fs_reader* r, const sparta_reader& walk) {
  std::memcpy(r->state, &walk, sizeof walk);
  r->damaged = walk.damaged;
  // Only a flag here, not a sector: 0 once no bytes are left, which damage also brings about by
  // clearing left.
  r->next = walk.left > 0 ? 1 : 0;
}

// Nothing is read yet, so a bad first map shows only at the first read_next.
void read_begin(disk&, const fs_entry& e, fs_reader* r) {
  sparta_reader walk;
  sparta_read_begin(&walk, static_cast<std::uint16_t>(e.handle), e.length);
  store(r, walk);
}

bool read_next(disk& d, fs_reader* r, const std::uint8_t** bytes, std::size_t* n) {
  sparta_reader walk = load(r);
  // The map stays in r->held between calls, while d.sector is overwritten by each. A file of 300
  // bytes on 128-byte sectors gives 128, 128 and 44, then 0.
  const std::int32_t got = sparta_read_next(d.img, &walk, r->held, d.sector);
  store(r, walk);
  *bytes = d.sector;
  *n = static_cast<std::size_t>(got);
  // False means the end or damage alike; r->damaged tells them apart.
  return got > 0;
}

void print_entry(const fs_entry& e, const char* name, const char* ext) {
  char line[SPARTA_LINE_LEN];
  // Only the fields sparta_line prints are filled; the name comes separately, already formed.
  sparta_entry shown{};
  shown.slot = static_cast<std::uint32_t>(e.slot);
  shown.class_letter = e.class_letter;
  shown.length = e.length;
  std::memcpy(shown.date, e.date, sizeof shown.date);
  std::memcpy(shown.time, e.time, sizeof shown.time);
  sparta_line(shown, name, ext, line);
  std::fputs(line, stdout);
}

void counts(disk& d, unsigned* free, unsigned* total) {
  // The free count is the one the boot sector states, not a count of the bitmap's bits.
  const sparta_facts facts = sparta_read_facts(d.img);
  *free = facts.free;
  *total = facts.total;
}

}  // namespace

const fs_ops SPARTA_FACE = {"SpartaDOS", true,      '>',     open_root,  open_folder, refresh,
                            next_entry,  form_name, matches, read_begin, read_next,   read_pieces_of<read_next>,
                            print_entry, counts};

bool open_sparta(disk& d) {
  std::uint8_t boot[SECTOR_LEN] = {};
  read_heads(d.img, 1, 1, boot);
  const std::int32_t header = d.img.layout.header;
  sparta_geometry g{};
  if (!sparta_recognise(boot, header == ATR_HEADER ? 1 : 0, image_atr_sector_len(d.img), image_body_len(d.img), &g))
    return false;
  // Replaces the whole layout, only after recognition: sector limits and slots per map are taken
  // from it, so no map may be walked before this.
  d.img.layout = sparta_layout(g, header);
  d.system = DISK_SPARTA;
  d.fs = &SPARTA_FACE;
  return true;
}
