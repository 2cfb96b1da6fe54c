/*
 * Builds Atari disk images in memory for the tests, writes them to files and reads them back. The
 * Image functions work on bare bytes and take the layout from the length alone; a test starts with
 * blank, adds files or sets single fields, then calls save. add_file keeps bitmap, counts, links
 * and entry in step, while the small setters change one part and so can make a damaged disk. check
 * walks an image and reports the first disagreement. MyDos carries its sector count and size
 * itself, since its disks vary in both.
 */
#include "fixture.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "dos2/format.h"

namespace fixture {

namespace {

constexpr unsigned VTOC = 360;
// The directory runs on to sector 368: 64 entries of 16 bytes, eight to a sector even where a
// sector has 256 bytes.
constexpr unsigned DIR = 361;
constexpr unsigned VTOC2 = 1024;
constexpr unsigned RESERVED = 720;  // enhanced density: never given to a file

constexpr std::size_t ENHANCED_LEN = 1040 * 128;
constexpr std::size_t DOUBLE_LEN = 3 * 128 + 717 * 256;
constexpr std::size_t DOUBLE_FULL_LEN = 720 * 256;

// Leaves out 360 to 368, the VTOC and directory, and 720. Where first_data is 1, sectors 1-3 pass
// here and it is up to their bits in the bitmap to keep files off them.
bool allocatable(const Geometry& g, unsigned s) {
  return (s >= g.first_data && s <= 359) || (s >= 369 && s <= 719) || (s > RESERVED && s <= g.last_data);
}

unsigned lowest_free(const Image& img, const Geometry& g, unsigned from) {
  for (unsigned s = from; s <= g.last_data; s++)
    if (allocatable(g, s) && is_free(img, s)) return s;
  return 0;
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Sectors count from 1. On double density with 128-byte boot sectors, sector 4 starts at 3 x 128 =
// 384 and sector 360 at 384 + 356 x 256 = 91,520.
std::size_t offset(const Geometry& g, unsigned n) {
  if (n <= 3) return (n - 1) * g.boot_len;
  return 3 * g.boot_len + (n - 4) * g.sector_len;
}

const std::uint8_t* csector(const Image& img, unsigned n) { return img.data() + offset(geometry(img), n); }

bool enhanced(const Image& img) { return img.size() == ENHANCED_LEN; }

// The byte and mask of sector s's bit: in the VTOC from byte 10, or on
// enhanced density from 720 on in the second VTOC from byte 84.
std::size_t bit_place(const Image& img, unsigned s, std::uint8_t* mask) {
  *mask = static_cast<std::uint8_t>(0x80 >> (s % 8));
  // Sector 1023, the last, gives byte 84 + 303 / 8 = 121 and mask 0x01, right before the count at
  // byte 122.
  if (enhanced(img) && s >= RESERVED) return offset(geometry(img), VTOC2) + 84 + (s - RESERVED) / 8;
  return offset(geometry(img), VTOC) + 10 + s / 8;
}

// Takes sector s out of the free sectors: its bit and the count of its bitmap.
void take(Image& img, unsigned s) {
  // The sector must be free on entry: the count goes down by one without a look at the old bit.
  set_free(img, s, false);
  if (enhanced(img) && s > RESERVED)
    set_free_count2(img, (free_count2(img) - 1) & 0xFFFF);
  else
    set_free_count(img, (free_count(img) - 1) & 0xFFFF);
}

}  // namespace

Geometry geometry(const Image& img) {
  if (img.size() == ENHANCED_LEN) return {DENSITY_ENHANCED, 1040, 128, 128, 1, 1023};
  if (img.size() == DOUBLE_LEN) return {DENSITY_DOUBLE, 720, 128, 256, 4, 719};
  if (img.size() == DOUBLE_FULL_LEN) return {DENSITY_DOUBLE, 720, 256, 256, 4, 719};
  // Any other length ends here, so an enhanced or double density image that is cut short is read
  // as single density.
  return {DENSITY_SINGLE, 720, 128, 128, 1, 719};
}

Image blank(int density) {
  // Static keeps a buffer for the largest disk off the stack. The caller gets a copy, so the next
  // call may overwrite it.
  static std::uint8_t bytes[FORMAT_MAX_BYTES];
  std::size_t len = format_disk(density, 0, bytes);
  return Image(bytes, bytes + len);
}

Image system_disk() {
  Image img = blank();
  add_file(img, 0, "DOS.SYS", pattern(38 * 125 + 124, 1), 0x62);
  add_file(img, 1, "DUP.SYS", pattern(41 * 125 + 124, 2), 0x62);
  return img;
}

// Expects a double-density image with 128-byte boot sectors: 183,936 - 384 + 768 gives the 184,320
// bytes of the result. The upper halves of sectors 1-3 stay zero.
Image full_boot_sectors(const Image& img) {
  Image out(DOUBLE_FULL_LEN, 0);
  for (unsigned n = 1; n <= 3; n++) std::memcpy(out.data() + (n - 1) * 256, img.data() + (n - 1) * 128, 128);
  std::memcpy(out.data() + 3 * 256, img.data() + 3 * 128, img.size() - 3 * 128);
  return out;
}

const std::vector<Layout>& every_layout() {
  static const std::vector<Layout> layouts = {{"single density", DENSITY_SINGLE, false},
                                              {"enhanced density", DENSITY_ENHANCED, false},
                                              {"double density", DENSITY_DOUBLE, false},
                                              {"double density, sectors 1-3 of 256 bytes", DENSITY_DOUBLE, true}};
  return layouts;
}

const Layout& layout_of(int density, bool full_boot) {
  for (const Layout& l : every_layout())
    if (l.density == density && l.full_boot == full_boot) return l;
  throw std::runtime_error("no such layout");
}

Image blank(const Layout& l) { return l.full_boot ? full_boot_sectors(blank(l.density)) : blank(l.density); }

// T.TXT becomes T, seven spaces and TXT. The extension is written from column 8, over a base that
// runs longer, and the last step cuts to eleven characters. Letters keep their case.
std::string dosname(const std::string& name) {
  std::string out(11, ' ');
  std::size_t dot = name.find('.');
  std::string base = name.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  out.replace(0, base.size(), base);
  out.replace(8, ext.size(), ext);
  return out.substr(0, 11);
}

std::uint8_t* sector(Image& img, unsigned n) { return img.data() + offset(geometry(img), n); }
unsigned sector_len(const Image& img) { return geometry(img).sector_len; }
std::uint8_t* vtoc(Image& img) { return sector(img, VTOC); }
std::uint8_t* vtoc2(Image& img) { return enhanced(img) ? sector(img, VTOC2) : nullptr; }
std::uint8_t* entry(Image& img, int slot) {
  return sector(img, DIR + static_cast<unsigned>(slot) / 8) + 16 * (slot % 8);
}

unsigned free_count(const Image& img) { return get16(csector(img, VTOC) + 3); }
unsigned free_count2(const Image& img) { return enhanced(img) ? get16(csector(img, VTOC2) + 122) : 0; }
void set_free_count(Image& img, unsigned n) { put16(vtoc(img) + 3, static_cast<std::uint16_t>(n)); }
void set_free_count2(Image& img, unsigned n) { put16(vtoc2(img) + 122, static_cast<std::uint16_t>(n)); }

bool is_free(const Image& img, unsigned s) {
  std::uint8_t mask;
  return (img[bit_place(img, s, &mask)] & mask) != 0;
}

// Changes the bit and leaves the free count alone; take does both.
void set_free(Image& img, unsigned s, bool free) {
  std::uint8_t mask;
  std::size_t at = bit_place(img, s, &mask);
  img[at] = static_cast<std::uint8_t>(free ? (img[at] | mask) : (img[at] & ~mask));
  // Sector 48 lies in VTOC byte 16 and goes to byte 0 of the second VTOC, sector 719 to byte 719 /
  // 8 - 6 = 83. check_counts compares these 84 bytes.
  if (enhanced(img) && s >= 48 && s < RESERVED) vtoc2(img)[s / 8 - 6] = img[at];  // the repeat of VTOC byte 16 on
}

// A flag of 0x00 ends a DOS 2 directory, so an entry behind one would not be found. The unused
// flags before slot become 0x80, deleted; other entries stay as they are.
void reach_slot(Image& img, int slot) {
  for (int i = 0; i < slot; i++)
    if (entry(img, i)[0] == 0x00) entry(img, i)[0] = 0x80;
}

void set_entry(Image& img, int slot, std::uint8_t flag, unsigned count, unsigned start, const std::string& name11) {
  std::uint8_t* e = entry(img, slot);
  e[0] = flag;
  put16(e + 1, static_cast<std::uint16_t>(count));
  put16(e + 3, static_cast<std::uint16_t>(start));
  for (int i = 0; i < 11; i++) e[5 + i] = i < static_cast<int>(name11.size()) ? name11[i] : ' ';
}

// Data beyond len - 3 bytes is dropped. A negative count stores the length of data; any other
// value lets a test store a false one.
void set_data(Image& img, unsigned s, int slot, unsigned link, const std::vector<std::uint8_t>& data, int count) {
  std::uint8_t* p = sector(img, s);
  const unsigned len = sector_len(img);
  for (unsigned i = 0; i < len - 3; i++) p[i] = i < data.size() ? data[i] : 0;
  // Slot 5 with a link to sector 700, 0x2BC, gives 0x16 and 0xBC: six bits of entry number and ten
  // of link.
  p[len - 3] = static_cast<std::uint8_t>((slot << 2) | ((link >> 8) & 3));
  p[len - 2] = static_cast<std::uint8_t>(link & 0xFF);
  p[len - 1] = static_cast<std::uint8_t>(count >= 0 ? count : static_cast<int>(data.size()));
}

std::vector<unsigned> add_file(Image& img, int slot, const std::string& name, const std::vector<std::uint8_t>& data,
                               int flag, unsigned from) {
  const Geometry g = geometry(img);
  const std::size_t block = g.sector_len - 3;
  // A length that is a multiple of the block gets one more sector holding 0 bytes: 250 bytes in
  // blocks of 125 take three. An empty file takes one.
  std::size_t blocks = data.size() / block + 1;
  std::vector<unsigned> used;
  // The sectors are chosen before one is written, because a link needs the number of the next.
  // When room runs out, those taken so far stay taken.
  for (std::size_t b = 0; b < blocks; b++) {
    unsigned s = lowest_free(img, g, from);
    if (s == 0) throw std::runtime_error("fixture disk full");
    take(img, s);
    used.push_back(s);
  }
  for (std::size_t b = 0; b < blocks; b++) {
    std::size_t at = b * block;
    std::size_t n = std::min<std::size_t>(block, data.size() - at);
    std::vector<std::uint8_t> part(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n));
    set_data(img, used[b], slot, b + 1 < blocks ? used[b + 1] : 0, part);
  }
  // lowest_free starts at from each time, so the numbers rise and the last is the highest. A chain
  // that reaches above 719 gets 0x03, which check expects on enhanced density.
  if (flag == DOS_FLAG) flag = g.density == DENSITY_ENHANCED && used.back() > 719 ? 0x03 : 0x42;
  // A name of exactly eleven characters is stored as it stands, as one already padded.
  set_entry(img, slot, static_cast<std::uint8_t>(flag), static_cast<unsigned>(blocks), used[0],
            name.size() == 11 ? name : dosname(name));
  return used;
}

void occupy(Image& img, unsigned first, unsigned last) {
  const Geometry g = geometry(img);
  for (unsigned s = first; s <= last; s++)
    if (allocatable(g, s) && is_free(img, s)) take(img, s);
}

// The counts are set to 0 rather than counted down, so they need not have been right before.
void fill_disk(Image& img) {
  const Geometry g = geometry(img);
  for (unsigned s = 1; s <= g.last_data; s++)
    if (allocatable(g, s)) set_free(img, s, false);
  set_free_count(img, 0);
  if (enhanced(img)) set_free_count2(img, 0);
}

// A single-density header always gives 720 sectors, as it always has; the
// others give the image's own length.
std::vector<std::uint8_t> atr_file(const Image& img) {
  const Geometry g = geometry(img);
  // The header gives the size in units of 16 bytes, 720 x 128 / 16 = 5,760 for single density. The
  // low 16 bits go to bytes 2-3, the rest to byte 6.
  std::size_t paragraphs = (g.density == DENSITY_SINGLE ? SECTORS * SECTOR : img.size()) / 16;
  std::vector<std::uint8_t> bytes(16 + img.size(), 0);
  bytes[0] = 0x96;
  bytes[1] = 0x02;
  put16(bytes.data() + 2, static_cast<std::uint16_t>(paragraphs & 0xFFFF));
  put16(bytes.data() + 4, static_cast<std::uint16_t>(g.sector_len));
  bytes[6] = static_cast<std::uint8_t>(paragraphs >> 16);
  std::copy(img.begin(), img.end(), bytes.begin() + 16);
  return bytes;
}

void save(const Image& img, const std::string& path) {
  write_file(path, ends_with(path, ".atr") ? atr_file(img) : img);
}

Image load(const std::string& path) {
  std::vector<std::uint8_t> bytes = read_file(path);
  std::size_t skip = ends_with(path, ".atr") ? 16 : 0;
  return Image(bytes.begin() + static_cast<long>(skip), bytes.end());
}

std::vector<std::uint8_t> read_file(const std::string& path) {
  // Read to the end in blocks: a file of /proc says it is empty.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<std::uint8_t> bytes;
  // The last read falls short and fails, yet gcount still gives its bytes; the one after it gives
  // none and ends the loop.
  char block[8192];
  while (in.read(block, sizeof block) || in.gcount() > 0) bytes.insert(bytes.end(), block, block + in.gcount());
  return bytes;
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

namespace {

std::string check_counts(Image& img, const Geometry& g) {
  unsigned bits = 0, bits2 = 0;
  for (unsigned s = 1; s <= g.last_data; s++) {
    if (!allocatable(g, s) || !is_free(img, s)) continue;
    (s > RESERVED ? bits2 : bits)++;
  }
  if (bits != free_count(img))
    return "free count " + std::to_string(free_count(img)) + " but " + std::to_string(bits) + " free bits";
  if (g.density != DENSITY_ENHANCED) return "";
  if (bits2 != free_count2(img))
    return "second free count " + std::to_string(free_count2(img)) + " but " + std::to_string(bits2) + " free bits";
  if (std::memcmp(vtoc2(img), vtoc(img) + 16, 84) != 0) return "the second VTOC does not repeat the VTOC's bytes 16-99";
  // allocatable passes over 720, so the loop above cannot notice its bit.
  if (is_free(img, RESERVED)) return "sector 720 marked free";
  return "";
}

// A live entry holds a file: the in-use bit, or on enhanced density a flag
// that AND 0x43 gives 0x03.
bool live(const Geometry& g, std::uint8_t flag) {
  return (flag & 0x40) != 0 || (g.density == DENSITY_ENHANCED && (flag & 0x43) == 0x03);
}

}  // namespace

// Returns an empty string for a consistent image. Sectors marked taken that no entry owns are not
// reported, so a disk filled by occupy still passes. Works on a copy because the accessors want an
// image they may change.
std::string check(const Image& image) {
  Image img = image;
  const Geometry g = geometry(img);
  std::string counts = check_counts(img, g);
  if (!counts.empty()) return counts;
  std::vector<int> owner(1024, -1);
  for (int slot = 0; slot < 64; slot++) {
    const std::uint8_t* e = entry(img, slot);
    if (!live(g, e[0])) continue;
    std::string where = "entry " + std::to_string(slot) + ": ";
    unsigned count = get16(e + 1);
    unsigned s = get16(e + 3);
    unsigned length = 0;
    bool above_719 = false;
    while (s != 0) {
      // Has to come before the use of owner: the start in an entry can be as high as 65535, and
      // owner has 1024 places.
      if (!allocatable(g, s)) return where + "sector " + std::to_string(s) + " outside the data sectors";
      // This and the next test also end the walk on a chain that never reaches 0, as no sector is
      // passed twice.
      if (owner[s] == slot) return where + "loop at sector " + std::to_string(s);
      if (owner[s] >= 0) return where + "sector " + std::to_string(s) + " also in entry " + std::to_string(owner[s]);
      if (is_free(img, s)) return where + "sector " + std::to_string(s) + " marked free";
      owner[s] = slot;
      length++;
      above_719 = above_719 || s > 719;
      const std::uint8_t* p = sector(img, s) + g.sector_len - 3;
      if ((p[0] >> 2) != slot) return where + "sector " + std::to_string(s) + " carries another entry number";
      s = ((p[0] & 3u) << 8) | p[1];
    }
    if (length != count)
      return where + "chain of " + std::to_string(length) + " sectors, entry says " + std::to_string(count);
    bool flagged = e[0] == 0x03 || e[0] == 0x23;
    if (g.density == DENSITY_ENHANCED && flagged != above_719)
      return where + "flag " + std::to_string(e[0]) + (above_719 ? " for a chain above 719" : " for a chain below 720");
  }
  return "";
}

// The same n and seed give the same bytes, so a test can compute the expected contents again. Bits
// 16 to 23 are used because the lowest bits of such a generator repeat quickly.
std::vector<std::uint8_t> pattern(std::size_t n, unsigned seed) {
  std::vector<std::uint8_t> out(n);
  unsigned x = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < n; i++) {
    x = x * 1103515245u + 12345u;
    out[i] = static_cast<std::uint8_t>(x >> 16);
  }
  return out;
}

namespace {

unsigned mydos_kind(unsigned n, unsigned ss) {
  // With 943 sectors the bitmap just fills one 128-byte sector: 10 + 944 / 8 = 128. Beyond the
  // limits, 1040 x 128 gives 2 + 396 / 256 = 3 and 3000 x 256 gives 2 + 641 / 256 = 4.
  if ((ss == 128 && n <= 943) || (ss == 256 && n <= 1023)) return 2;
  return 2 + (n / 8 + 266) / 256;
}

}  // namespace

// Ten bytes, then a bit for each number from 0 to sectors, rounded up twice: 1040 x 128 needs 10 +
// 131 = 141 bytes, so two sectors.
unsigned MyDos::vtoc_sectors() const { return (10 + (sectors + 1 + 7) / 8 + sector_len - 1) / sector_len; }

std::uint8_t* MyDos::sector(unsigned n) {
  const unsigned boot = full_boot ? sector_len : 128;
  if (n <= 3) return bytes.data() + (n - 1) * boot;
  return bytes.data() + 3 * boot + (n - 4) * sector_len;
}

// Byte k of the run lies in sector 360 - k / ss at k % ss.
bool MyDos::is_free(unsigned s) const {
  const unsigned k = 10 + s / 8;
  // The run grows downward from 360: with 128-byte sectors, sector 1000 has k = 135 and lies in
  // sector 359 at byte 7. The cast is needed because sector() is not const; nothing is written
  // here.
  const std::uint8_t* v = const_cast<MyDos*>(this)->sector(VTOC - k / sector_len);
  return (v[k % sector_len] & (0x80 >> (s % 8))) != 0;
}

void MyDos::set_free(unsigned s, bool free) {
  // Keeps the free count right when a sector already has the wanted state.
  if (is_free(s) == free) return;
  const unsigned k = 10 + s / 8;
  std::uint8_t* v = sector(VTOC - k / sector_len);
  const std::uint8_t mask = static_cast<std::uint8_t>(0x80 >> (s % 8));
  v[k % sector_len] = static_cast<std::uint8_t>(free ? (v[k % sector_len] | mask) : (v[k % sector_len] & ~mask));
  std::uint8_t* head = sector(VTOC);
  put16(head + 3, static_cast<std::uint16_t>(get16(head + 3) + (free ? 1 : -1)));
}

// folder is the first of eight directory sectors. name11 must hold at least eleven characters,
// since memcpy takes that many without a look at its size.
void MyDos::set_entry(unsigned folder, int slot, std::uint8_t flag, unsigned count, unsigned start,
                      const std::string& name11) {
  std::uint8_t* e = sector(folder + static_cast<unsigned>(slot) / 8) + 16 * (slot % 8);
  e[0] = flag;
  put16(e + 1, static_cast<std::uint16_t>(count));
  put16(e + 3, static_cast<std::uint16_t>(start));
  std::memcpy(e + 5, name11.data(), 11);
}

unsigned MyDos::add_folder(unsigned folder, int slot, const std::string& name, unsigned from) {
  // The eight sectors must be in a row, because set_entry finds a slot at folder + slot / 8. The
  // number returned is the folder argument for the calls that fill it.
  for (unsigned first = from; first + 7 <= sectors; first++) {
    bool all = true;
    for (unsigned s = first; s < first + 8 && all; s++) all = is_free(s);
    if (!all) continue;
    for (unsigned s = first; s < first + 8; s++) {
      set_free(s, false);
      std::memset(sector(s), 0, sector_len);
    }
    set_entry(folder, slot, 0x10, 8, first, dosname(name));
    return first;
  }
  throw std::runtime_error("no room for a folder");
}

void MyDos::set_link(unsigned s, int slot, unsigned link, bool wide) {
  std::uint8_t* t = sector(s) + sector_len - 3;
  // A wide link uses both bytes and leaves no room for the entry number: sector 2000, 0x7D0, is
  // stored as 0x07 and 0xD0.
  t[0] = static_cast<std::uint8_t>(wide ? link >> 8 : (slot << 2) | ((link >> 8) & 3));
  t[1] = static_cast<std::uint8_t>(link & 0xFF);
}

std::vector<unsigned> MyDos::add_file(unsigned folder, int slot, const std::string& name,
                                      const std::vector<std::uint8_t>& data, unsigned from) {
  const unsigned block = sector_len - 3;
  // Ten bits of link end at sector 1023. A larger disk needs wide links, and the entry is marked
  // for them with 0x46 instead of 0x42.
  const bool wide = sectors > 1023;
  const std::size_t count = data.size() / block + 1;
  std::vector<unsigned> used;
  for (unsigned s = from; s <= sectors && used.size() < count; s++) {
    // Passes over the boot sectors, the VTOC and the root directory; on 3000 x 256 the last two
    // are 359 to 368. Nothing is written until enough sectors are found, so a full disk throws
    // unchanged.
    if (s < 4 || (s > VTOC - vtoc_sectors() && s <= 368) || !is_free(s)) continue;
    used.push_back(s);
  }
  if (used.size() < count) throw std::runtime_error("disk full");
  for (std::size_t i = 0; i < count; i++) {
    const std::size_t at = i * block, n = std::min<std::size_t>(block, data.size() - at);
    std::uint8_t* p = sector(used[i]);
    std::memset(p, 0, sector_len);
    std::memcpy(p, data.data() + at, n);
    set_link(used[i], slot, i + 1 < count ? used[i + 1] : 0, wide);
    p[sector_len - 1] = static_cast<std::uint8_t>(n);
    set_free(used[i], false);
  }
  set_entry(folder, slot, wide ? 0x46 : 0x42, static_cast<unsigned>(count), used[0], dosname(name));
  return used;
}

std::vector<std::uint8_t> MyDos::file(bool atr) const {
  if (!atr) return bytes;
  std::vector<std::uint8_t> out(16, 0);
  out[0] = 0x96;
  out[1] = 0x02;
  const std::size_t paragraphs = bytes.size() / 16;
  out[2] = static_cast<std::uint8_t>(paragraphs & 0xFF);
  out[3] = static_cast<std::uint8_t>(paragraphs >> 8);
  out[6] = static_cast<std::uint8_t>(paragraphs >> 16);
  out[4] = static_cast<std::uint8_t>(sector_len & 0xFF);
  out[5] = static_cast<std::uint8_t>(sector_len >> 8);
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

MyDos mydos(unsigned sectors, unsigned sector_len, bool full_boot) {
  MyDos d{sectors, sector_len, full_boot, {}};
  const unsigned boot = full_boot ? sector_len : 128;
  // A zero bit means taken, so the disk begins with no free sector and a free count of 0.
  d.bytes.assign(3 * boot + (sectors - 3) * static_cast<std::size_t>(sector_len), 0);
  d.sector(1)[1] = 3;
  const unsigned k = d.vtoc_sectors();
  std::uint8_t* head = d.sector(VTOC);
  head[0] = static_cast<std::uint8_t>(mydos_kind(sectors, sector_len));
  // 11 is three boot and eight directory sectors: 720 sectors with one of VTOC leave 708. The loop
  // below raises the free count to the same number, one set_free at a time.
  put16(head + 1, static_cast<std::uint16_t>(sectors - 11 - k));
  for (unsigned s = 4; s <= sectors; s++)
    if (s <= VTOC - k || s > 368) d.set_free(s, true);
  return d;
}

}  // namespace fixture
