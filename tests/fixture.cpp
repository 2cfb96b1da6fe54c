#include "fixture.h"

#include <fstream>
#include <stdexcept>

#include "dos2/format.h"
#include "image/image.h"

namespace fixture {

namespace {

constexpr unsigned VTOC = 360;
constexpr unsigned DIR = 361;

bool allocatable(unsigned s) { return (s >= 1 && s <= 359) || (s >= 369 && s <= 719); }

unsigned lowest_free(const Image& img) {
  for (unsigned s = 1; s <= 719; s++)
    if (allocatable(s) && is_free(img, s)) return s;
  return 0;
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

Image blank() {
  static std::uint8_t bytes[FORMAT_MAX_BYTES];
  std::size_t len = format_disk(DENSITY_SINGLE, 0, bytes);
  return Image(bytes, bytes + len);
}

Image system_disk() {
  Image img = blank();
  add_file(img, 0, "DOS.SYS", pattern(38 * 125 + 124, 1), 0x62);
  add_file(img, 1, "DUP.SYS", pattern(41 * 125 + 124, 2), 0x62);
  return img;
}

std::string dosname(const std::string& name) {
  std::string out(11, ' ');
  std::size_t dot = name.find('.');
  std::string base = name.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  out.replace(0, base.size(), base);
  out.replace(8, ext.size(), ext);
  return out.substr(0, 11);
}

std::uint8_t* sector(Image& img, unsigned n) { return img.data() + (n - 1) * SECTOR; }
std::uint8_t* vtoc(Image& img) { return sector(img, VTOC); }
std::uint8_t* entry(Image& img, int slot) { return sector(img, DIR) + 16 * slot; }

unsigned free_count(const Image& img) {
  const std::uint8_t* v = img.data() + (VTOC - 1) * SECTOR;
  return v[3] | (v[4] << 8);
}

void set_free_count(Image& img, unsigned n) {
  vtoc(img)[3] = static_cast<std::uint8_t>(n & 0xFF);
  vtoc(img)[4] = static_cast<std::uint8_t>((n >> 8) & 0xFF);
}

bool is_free(const Image& img, unsigned s) {
  const std::uint8_t* v = img.data() + (VTOC - 1) * SECTOR;
  return (v[10 + s / 8] & (0x80 >> (s % 8))) != 0;
}

void set_free(Image& img, unsigned s, bool free) {
  std::uint8_t& b = vtoc(img)[10 + s / 8];
  std::uint8_t mask = static_cast<std::uint8_t>(0x80 >> (s % 8));
  b = static_cast<std::uint8_t>(free ? (b | mask) : (b & ~mask));
}

void set_entry(Image& img, int slot, std::uint8_t flag, unsigned count, unsigned start, const std::string& name11) {
  std::uint8_t* e = entry(img, slot);
  e[0] = flag;
  e[1] = static_cast<std::uint8_t>(count & 0xFF);
  e[2] = static_cast<std::uint8_t>(count >> 8);
  e[3] = static_cast<std::uint8_t>(start & 0xFF);
  e[4] = static_cast<std::uint8_t>(start >> 8);
  for (int i = 0; i < 11; i++) e[5 + i] = i < static_cast<int>(name11.size()) ? name11[i] : ' ';
}

void set_data(Image& img, unsigned s, int slot, unsigned link, const std::vector<std::uint8_t>& data, int count) {
  std::uint8_t* p = sector(img, s);
  for (unsigned i = 0; i < 125; i++) p[i] = i < data.size() ? data[i] : 0;
  p[125] = static_cast<std::uint8_t>((slot << 2) | ((link >> 8) & 3));
  p[126] = static_cast<std::uint8_t>(link & 0xFF);
  p[127] = static_cast<std::uint8_t>(count >= 0 ? count : static_cast<int>(data.size()));
}

std::vector<unsigned> add_file(Image& img, int slot, const std::string& name, const std::vector<std::uint8_t>& data,
                               std::uint8_t flag) {
  std::size_t blocks = data.size() / 125 + 1;
  std::vector<unsigned> used;
  for (std::size_t b = 0; b < blocks; b++) {
    unsigned s = lowest_free(img);
    if (s == 0) throw std::runtime_error("fixture disk full");
    set_free(img, s, false);
    used.push_back(s);
  }
  for (std::size_t b = 0; b < blocks; b++) {
    std::size_t from = b * 125;
    std::size_t n = std::min<std::size_t>(125, data.size() - from);
    std::vector<std::uint8_t> part(data.begin() + static_cast<long>(from), data.begin() + static_cast<long>(from + n));
    set_data(img, used[b], slot, b + 1 < blocks ? used[b + 1] : 0, part);
  }
  set_free_count(img, free_count(img) - static_cast<unsigned>(blocks));
  set_entry(img, slot, flag, static_cast<unsigned>(blocks), used[0], name.size() == 11 ? name : dosname(name));
  return used;
}

void fill_disk(Image& img) {
  for (unsigned s = 1; s <= 719; s++)
    if (allocatable(s)) set_free(img, s, false);
  set_free_count(img, 0);
}

void save(const Image& img, const std::string& path) {
  std::vector<std::uint8_t> bytes;
  if (ends_with(path, ".atr")) {
    unsigned paragraphs = SECTORS * SECTOR / 16;
    bytes = {0x96,
             0x02,
             static_cast<std::uint8_t>(paragraphs & 0xFF),
             static_cast<std::uint8_t>(paragraphs >> 8),
             0x80,
             0x00,
             0,
             0,
             0,
             0,
             0,
             0,
             0,
             0,
             0,
             0};
  }
  bytes.insert(bytes.end(), img.begin(), img.end());
  write_file(path, bytes);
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
  char block[8192];
  while (in.read(block, sizeof block) || in.gcount() > 0) bytes.insert(bytes.end(), block, block + in.gcount());
  return bytes;
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string check(const Image& image) {
  Image img = image;
  unsigned bits = 0;
  for (unsigned s = 1; s <= 719; s++)
    if (allocatable(s) && is_free(img, s)) bits++;
  if (bits != free_count(img))
    return "free count " + std::to_string(free_count(img)) + " but " + std::to_string(bits) + " free bits";
  std::vector<int> owner(SECTORS + 1, -1);
  for (int slot = 0; slot < 64; slot++) {
    const std::uint8_t* e = entry(img, slot);
    if ((e[0] & 0x40) == 0) continue;
    std::string where = "entry " + std::to_string(slot) + ": ";
    unsigned count = e[1] | (e[2] << 8);
    unsigned s = e[3] | (e[4] << 8);
    unsigned length = 0;
    while (s != 0) {
      if (!allocatable(s)) return where + "sector " + std::to_string(s) + " outside the data sectors";
      if (owner[s] == slot) return where + "loop at sector " + std::to_string(s);
      if (owner[s] >= 0) return where + "sector " + std::to_string(s) + " also in entry " + std::to_string(owner[s]);
      if (is_free(img, s)) return where + "sector " + std::to_string(s) + " marked free";
      owner[s] = slot;
      length++;
      const std::uint8_t* p = sector(img, s);
      if ((p[125] >> 2) != slot) return where + "sector " + std::to_string(s) + " carries another entry number";
      s = ((p[125] & 3u) << 8) | p[126];
    }
    if (length != count)
      return where + "chain of " + std::to_string(length) + " sectors, entry says " + std::to_string(count);
  }
  return "";
}

std::vector<std::uint8_t> pattern(std::size_t n, unsigned seed) {
  std::vector<std::uint8_t> out(n);
  unsigned x = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < n; i++) {
    x = x * 1103515245u + 12345u;
    out[i] = static_cast<std::uint8_t>(x >> 16);
  }
  return out;
}

}  // namespace fixture
