/*
 * Builds a disk image in memory, holding folder entries twice: in each Folder's content and in the
 * sectors. blank lays down the boot sector, the bitmap and the root; later additions change
 * content first, and flush then writes the folder out through store, which calls grow for missing
 * blocks, which calls take for free sectors. Since a flush rewrites a folder's data sectors from
 * content, bytes put into them through sector() last only until that folder is next flushed. A
 * full disk or a sector number out of range throws std::runtime_error.
 */
#include "sparta_fixture.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "fixture.h"

namespace fixture {
namespace sparta {

namespace {

constexpr unsigned ENTRY = 23;
constexpr unsigned FIRST_BITMAP = 4;

void put(std::uint8_t* p, unsigned v) {
  p[0] = static_cast<std::uint8_t>(v & 0xFF);
  p[1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}
void put24(std::uint8_t* p, unsigned v) {
  put(p, v);
  p[2] = static_cast<std::uint8_t>((v >> 16) & 0xFF);
}
unsigned get(const std::uint8_t* p) { return static_cast<unsigned>(p[0] | (p[1] << 8)); }

// With 256-byte sectors behind 128-byte boot sectors, sector 5 starts at 3 * 128 + 256 = 640.
std::size_t offset(const Disk& d, unsigned n) {
  if (n == 0 || n > d.sectors) throw std::runtime_error("no sector " + std::to_string(n));
  if (n <= 3) return (n - 1) * d.boot_len;
  return 3 * d.boot_len + (n - 4) * d.sector_len;
}

// A slot is two bytes, and the first two words of a map are its next and previous links, which
// leaves 62 slots in 128 bytes and 126 in 256.
unsigned slots_per_map(const Disk& d) { return d.sector_len / 2 - 2; }

// The top bit of a byte stands for its lowest sector. With 128-byte sectors, sector 1030 falls in
// bitmap byte 128 with mask 0x02, which is byte 0 of sector 5.
std::size_t bit_at(const Disk& d, unsigned s, std::uint8_t* mask) {
  *mask = static_cast<std::uint8_t>(0x80 >> (s % 8));
  unsigned byte = s / 8;
  return offset(d, FIRST_BITMAP + byte / d.sector_len) + byte % d.sector_len;
}

bool free_bit(const Disk& d, unsigned s) {
  std::uint8_t mask;
  return (d.bytes[bit_at(d, s, &mask)] & mask) != 0;
}

void set_bit(Disk& d, unsigned s, bool free) {
  std::uint8_t mask;
  std::size_t at = bit_at(d, s, &mask);
  d.bytes[at] = static_cast<std::uint8_t>(free ? (d.bytes[at] | mask) : (d.bytes[at] & ~mask));
}

// The lowest free sector, taken: its bit cleared, the boot sector's count lowered.
unsigned take(Disk& d) {
  for (unsigned s = 1; s <= d.sectors; s++) {
    if (!free_bit(d, s)) continue;
    set_bit(d, s, false);
    // Lowered from the stored number, not recounted from the bitmap, so a count altered through
    // boot() keeps its difference.
    put(boot(d) + 13, free_count(d) - 1);
    return s;
  }
  throw std::runtime_error("disk full");
}

// One more block of a chain: a new map first when the last is full (linked
// both ways), then the data sector, unless sparse.
unsigned grow(Disk& d, Chain& c, bool sparse) {
  const unsigned index = static_cast<unsigned>(c.data.size());
  // Sparse blocks count in index too, so a block's position alone decides its map and slot: with
  // 62 slots a map, block 62 opens the second map at slot 0.
  if (index % slots_per_map(d) == 0) {
    const unsigned map = take(d);
    // The zeros leave the next link at 0, which ends the chain until another map is linked on.
    std::fill_n(sector(d, map), d.sector_len, 0);
    if (!c.maps.empty()) {
      set_map_next(d, c.maps.back(), map);
      set_map_prev(d, map, c.maps.back());
    }
    c.maps.push_back(map);
  }
  const unsigned s = sparse ? 0 : take(d);
  set_map_data(d, c.maps.back(), index % slots_per_map(d), s);
  c.data.push_back(s);
  return s;
}

// bytes stored in the data sectors of chain c, zero padded, more blocks
// taken as they are needed.
void store(Disk& d, Chain& c, const std::vector<std::uint8_t>& bytes, const std::set<unsigned>& sparse) {
  const unsigned blocks = static_cast<unsigned>((bytes.size() + d.sector_len - 1) / d.sector_len);
  if (c.maps.empty() && blocks == 0) {
    // Growing by a sparse block takes a map but no data sector; the block it records is then
    // dropped, so callers can rely on maps[0] while data stays empty.
    grow(d, c, true);
    c.data.clear();
  }
  while (c.data.size() < blocks) grow(d, c, sparse.count(static_cast<unsigned>(c.data.size())) != 0);
  for (unsigned i = 0; i < c.data.size(); i++) {
    if (c.data[i] == 0) continue;
    std::uint8_t* p = sector(d, c.data[i]);
    // A chain never shrinks: when the bytes are fewer than before, the sectors past their end are
    // zeroed and stay linked.
    std::fill_n(p, d.sector_len, 0);
    const std::size_t from = static_cast<std::size_t>(i) * d.sector_len;
    if (from < bytes.size())
      std::copy(bytes.begin() + static_cast<long>(from),
                bytes.begin() + static_cast<long>(std::min(bytes.size(), from + d.sector_len)), p);
  }
}

// A folder's bytes out to its sectors; a folder that grew has its header's
// length and the length of its entry in the parent raised.
void flush(Disk& d, int folder, bool lengths) {
  Folder& f = d.folders[static_cast<std::size_t>(folder)];
  // This has to come before store, which copies the header out along with the rest of content.
  if (lengths) put24(f.content.data() + 3, static_cast<unsigned>(f.content.size()));
  store(d, f.chain, f.content, {});
  if (lengths && f.parent >= 0) {
    Folder& parent = d.folders[static_cast<std::size_t>(f.parent)];
    // The parent's header fills the first 23 bytes of its content, hence slot + 1.
    put24(parent.content.data() + (f.slot + 1) * ENTRY + 3, static_cast<unsigned>(f.content.size()));
    // Only a field inside the parent changed, not its size, so its own length stays and the
    // recursion ends there.
    flush(d, f.parent, false);
  }
}

std::vector<std::uint8_t> entry_of(std::uint8_t status, unsigned first_map, unsigned length, const std::string& name,
                                   Stamp stamp) {
  std::vector<std::uint8_t> e(ENTRY, 0);
  // A name of exactly 11 characters is copied as it stands, even one with a dot in it.
  const std::string name11 = name.size() == 11 ? name : dosname(name);
  e[0] = status;
  put(e.data() + 1, first_map);
  put24(e.data() + 3, length);
  std::memcpy(e.data() + 6, name11.data(), 11);
  std::memcpy(e.data() + 17, stamp.date, 3);
  std::memcpy(e.data() + 20, stamp.time, 3);
  return e;
}

unsigned append(Disk& d, int folder, const std::vector<std::uint8_t>& e) {
  Folder& f = d.folders[static_cast<std::size_t>(folder)];
  // Taken before the insert, with the header discounted: a folder of 23 bytes gives slot 0.
  const unsigned slot = static_cast<unsigned>(f.content.size() / ENTRY - 1);
  f.content.insert(f.content.end(), e.begin(), e.end());
  flush(d, folder, true);
  return slot;
}

// A folder's header: status 0x28, the parent's first map, the length, its name.
Folder new_folder(Disk& d, int parent, const std::string& name, Stamp stamp) {
  Folder f{};
  f.parent = parent;
  const unsigned parent_map = parent >= 0 ? d.folders[static_cast<std::size_t>(parent)].chain.maps[0] : 0;
  f.content = entry_of(0x28, parent_map, ENTRY, name, stamp);
  // Takes the map and the first data sector now, as the parent's entry needs the map's number; the
  // header reaches the disk only at the first flush.
  grow(d, f.chain, false);
  return f;
}

}  // namespace

Disk blank(unsigned sectors, unsigned sector_len, bool full_boot) {
  Disk d{};
  d.sector_len = sector_len;
  d.sectors = sectors;
  d.boot_len = sector_len == 256 && full_boot ? 256 : 128;
  d.bytes.assign(3 * d.boot_len + (sectors - 3) * sector_len, 0);
  // One bit for each sector from 0 on, rounded up to bytes and then to sectors: 720 sectors need
  // 91 bytes, so one 128-byte sector.
  const unsigned bitmaps = ((sectors + 1 + 7) / 8 + sector_len - 1) / sector_len;
  std::uint8_t* b = boot(d);
  const std::uint8_t code[9] = {0x00, 0x03, 0x00, 0x30, 0x00, 0x30, 0x4C, 0x80, 0x30};
  std::memcpy(b, code, sizeof code);
  put(b + 11, sectors);
  b[15] = static_cast<std::uint8_t>(bitmaps);
  put(b + 16, FIRST_BITMAP);
  std::memcpy(b + 22, "FIXTURE ", 8);
  b[30] = 0x28;
  b[31] = sector_len == 128 ? 0x80 : 0x00;
  b[32] = 0x20;
  b[38] = 0x01;
  b[39] = 0x5A;
  // The bits and the count must both stand before new_folder, which takes its sectors through
  // them. On the default disk 5 to 720 are freed, 716 in all, and the root then takes 5 and 6.
  for (unsigned s = FIRST_BITMAP + bitmaps; s <= sectors; s++) set_bit(d, s, true);
  put(b + 13, sectors + 1 - FIRST_BITMAP - bitmaps);
  d.folders.push_back(new_folder(d, -1, "MAIN", STAMP));
  d.folders[0].slot = 0;
  flush(d, ROOT, true);
  put(boot(d) + 9, d.folders[0].chain.maps[0]);
  // The first sector after the root's map and data sector, 7 on the default disk.
  put(boot(d) + 18, FIRST_BITMAP + bitmaps + 2);
  put(boot(d) + 20, FIRST_BITMAP + bitmaps + 2);
  return d;
}

unsigned add_file(Disk& d, int folder, const std::string& name, const std::vector<std::uint8_t>& data,
                  std::uint8_t status, const std::set<unsigned>& sparse, Stamp stamp) {
  Chain c;
  // Stored ahead of the entry, so the file takes its sectors before the folder can grow. On a
  // default blank disk a 200-byte file gets map 7 and data sectors 8 and 9.
  store(d, c, data, sparse);
  const unsigned slot = add_entry(d, folder, status, c.maps[0], static_cast<unsigned>(data.size()), name, stamp);
  d.files.push_back(Placed{folder, slot, c});
  return slot;
}

int add_folder(Disk& d, int folder, const std::string& name, Stamp stamp) {
  Folder f = new_folder(d, folder, name, stamp);
  const unsigned slot = add_entry(d, folder, 0x28, f.chain.maps[0], ENTRY, name, stamp);
  // The slot must be set before the flush below, which uses it to find this folder's entry in the
  // parent.
  f.slot = slot;
  d.folders.push_back(f);
  const int index = static_cast<int>(d.folders.size() - 1);
  flush(d, index, true);
  return index;
}

unsigned add_entry(Disk& d, int folder, std::uint8_t status, unsigned first_map, unsigned length,
                   const std::string& name, Stamp stamp) {
  return append(d, folder, entry_of(status, first_map, length, name, stamp));
}

// The reference points into d's vectors, so adding files or folders afterwards can invalidate it;
// copy the chain to keep it longer.
const Chain& chain_of(const Disk& d, int folder, unsigned slot) {
  for (const Placed& p : d.files)
    if (p.folder == folder && p.slot == slot) return p.chain;
  for (const Folder& f : d.folders)
    if (f.parent == folder && f.slot == slot) return f.chain;
  throw std::runtime_error("no chain in slot " + std::to_string(slot));
}

std::uint8_t* sector(Disk& d, unsigned n) { return d.bytes.data() + offset(d, n); }
std::uint8_t* boot(Disk& d) { return d.bytes.data(); }
void set_map_next(Disk& d, unsigned map, unsigned next) { put(sector(d, map), next); }
void set_map_prev(Disk& d, unsigned map, unsigned prev) { put(sector(d, map) + 2, prev); }
void set_map_data(Disk& d, unsigned map, unsigned index, unsigned data_sector) {
  put(sector(d, map) + 4 + 2 * index, data_sector);
}

void set_content(Disk& d, int folder, const std::vector<std::uint8_t>& content) {
  d.folders[static_cast<std::size_t>(folder)].content = content;
  // With false, neither the header's length nor the parent's entry is corrected, so a wrong length
  // given in content survives.
  flush(d, folder, false);
}

// Reads content, not the sectors, so changes made through sector() don't show here. The slot must
// exist, as no bound is checked.
std::vector<std::uint8_t> entry_bytes(const Disk& d, int folder, unsigned slot) {
  const std::vector<std::uint8_t>& c = d.folders[static_cast<std::size_t>(folder)].content;
  const std::size_t at = (slot + 1) * ENTRY;
  return std::vector<std::uint8_t>(c.begin() + static_cast<long>(at), c.begin() + static_cast<long>(at + ENTRY));
}

unsigned free_bits(const Disk& d) {
  unsigned n = 0;
  for (unsigned s = 0; s <= d.sectors; s++) n += free_bit(d, s) ? 1 : 0;
  return n;
}

unsigned free_count(const Disk& d) { return get(d.bytes.data() + 13); }

std::vector<std::uint8_t> xfd(const Disk& d) { return d.bytes; }

std::vector<std::uint8_t> atr(const Disk& d) {
  std::vector<std::uint8_t> bytes(16 + d.bytes.size(), 0);
  const std::size_t paragraphs = d.bytes.size() / 16;
  bytes[0] = 0x96;
  bytes[1] = 0x02;
  // The default disk's 92160 bytes are 5760 paragraphs, 0x1680, stored as 0x80 0x16; byte 6 takes
  // what exceeds 16 bits.
  put(bytes.data() + 2, static_cast<unsigned>(paragraphs & 0xFFFF));
  put(bytes.data() + 4, d.sector_len);
  bytes[6] = static_cast<std::uint8_t>(paragraphs >> 16);
  std::copy(d.bytes.begin(), d.bytes.end(), bytes.begin() + 16);
  return bytes;
}

void save(const Disk& d, const std::string& path) {
  // The size test keeps the subtraction from wrapping on short paths. The match is case-sensitive,
  // so a path ending in .ATR is saved bare.
  const bool is_atr = path.size() >= 4 && path.compare(path.size() - 4, 4, ".atr") == 0;
  write_file(path, is_atr ? atr(d) : xfd(d));
}

}  // namespace sparta
}  // namespace fixture
