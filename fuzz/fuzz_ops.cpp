// Runs list, export, delete, import, the check or the repair on an arbitrary
// image of any layout, as a run of the program would after deciding its
// layout, and checks that it ends, that an image refused is left as it was,
// that nothing outside the sectors of the image file changed, that a
// consistent disk stays consistent, that the check changes nothing and that
// a second repair writes nothing.
#include "fuzz_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dos2/disk.h"
#include "fixture.h"
#include "transfer/transfer.h"

namespace {

constexpr std::size_t SINGLE_AREA = 720 * 128;  // a single-density image may grow up to its sector 720
const char NAME_CHARS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdez0123456789._\\";

std::string workdir;
int home_fd = -1;  // the folder the fuzzer was started in

void fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

// A private folder to work in, standard input at its end and the program's
// output discarded. Each case runs in that folder; between cases the fuzzer
// is back in its own, where its corpus folders and artifacts are named.
void setup() {
  if (!workdir.empty()) return;
  home_fd = open(".", O_RDONLY | O_DIRECTORY);
  if (home_fd < 0) fail("no starting folder");
  const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string templ = std::string(base) + "/davazar-fuzz-XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) fail("no work folder");
  workdir = buf.data();
  mkdir((workdir + "/image").c_str(), 0700);
  int null_fd = open("/dev/null", O_RDWR);
  dup2(null_fd, 0);
  dup2(null_fd, 1);
  close(null_fd);
}

bool spill(const char* path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return false;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  return true;
}

// Whether byte i of the image file lies in a sector: after the header, and
// within the first 128 bytes of each of sectors 1-3.
bool in_sectors(const fixture::Geometry& g, std::size_t header, std::size_t end, std::size_t i) {
  if (i < header || i >= end) return false;
  std::size_t at = i - header;
  return at >= 3 * g.boot_len || at % g.boot_len < 128;
}

// The image file is allowed to change only inside its sectors, and to grow
// only up to the end of the last.
void check_outside(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after,
                   const fixture::Geometry& g, std::size_t header) {
  std::size_t end = header + (g.density == DENSITY_SINGLE ? SINGLE_AREA : before.size() - header);
  if (after.size() < before.size()) fail("the image file shrank");
  if (after.size() > std::max(before.size(), end)) fail("the image file grew past its last sector");
  for (std::size_t i = 0; i < after.size(); i++) {
    if (in_sectors(g, header, end, i)) continue;
    if (i >= before.size() || after[i] != before[i]) fail("a byte outside the sectors changed");
  }
}

// Lengths of the image body that the input may ask the image to be padded
// to with zeros, so that a seed need not carry the empty end of a disk.
constexpr std::size_t PADDED_BODY[4] = {0, 1040 * 128, 3 * 128 + 717 * 256, 720 * 256};

}  // namespace

std::vector<std::uint8_t> fuzz_input(int op, bool atr, const char* name, const std::vector<std::uint8_t>& pc_file,
                                     const std::vector<std::uint8_t>& image, int pad) {
  const int chosen = op >= OP_CHECK ? 0x20 : 0;
  std::vector<std::uint8_t> out = {static_cast<std::uint8_t>(op),
                                   static_cast<std::uint8_t>((atr ? 1 : 0) | (pad << 2) | chosen),
                                   static_cast<std::uint8_t>(std::strlen(name))};
  for (const char* p = name; *p != '\0'; p++)
    out.push_back(static_cast<std::uint8_t>(std::strchr(NAME_CHARS, *p) - NAME_CHARS));
  out.push_back(static_cast<std::uint8_t>(pc_file.size() & 0xFF));
  out.push_back(static_cast<std::uint8_t>(pc_file.size() >> 8));
  out.insert(out.end(), pc_file.begin(), pc_file.end());
  out.insert(out.end(), image.begin(), image.end());
  return out;
}

namespace {

int run_case(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  int op = (data[1] & 0x20) != 0 ? OP_CHECK + data[0] % 2 : data[0] % 4;
  bool atr = (data[1] & 1) != 0;
  std::size_t padded = PADDED_BODY[(data[1] >> 2) & 3];
  std::size_t name_len = data[2] % 13;
  std::size_t pos = 3;
  if (size < pos + name_len + 2) return 0;
  std::string name;
  for (std::size_t i = 0; i < name_len; i++) name += NAME_CHARS[data[pos + i] % (sizeof NAME_CHARS - 1)];
  pos += name_len;
  std::size_t pc_len = std::min<std::size_t>(data[pos] | (data[pos + 1] << 8), size - pos - 2);
  pos += 2;
  const std::uint8_t* pc_file = data + pos;
  pos += pc_len;
  std::vector<std::uint8_t> image(data + pos, data + size);
  std::size_t header = atr ? 16 : 0;
  if (padded > 0 && image.size() < header + padded) image.resize(header + padded, 0);

  // The image lives in a folder of its own, so that no PC name reaches it.
  const char* image_path = atr ? "image/disk.atr" : "image/disk.xfd";
  if (!spill(image_path, image.data(), image.size())) fail("cannot write the image");
  if (!name.empty()) {
    std::remove(name.c_str());
    if (op == 3 && !spill(name.c_str(), pc_file, pc_len)) return 0;  // "." or ".."
  }
  const fixture::Image body(image.begin() + static_cast<long>(std::min(header, image.size())), image.end());
  const fixture::Geometry g = fixture::geometry(body);
  bool whole = g.density != DENSITY_SINGLE || body.size() == SINGLE_AREA;
  bool consistent = whole && fixture::check(body).empty();

  // Each case starts as a fresh run of the program: a short read of a
  // truncated image leaves a buffer as it was. The layout is decided as the
  // program decides it; a refused image is not worked on.
  disk d{};
  int kind = image_open(&d.img, image_path, atr ? 1 : 0);
  if (kind == IMAGE_CANT_OPEN) fail("cannot open the image");
  if (kind == IMAGE_OPENED && !is_dos2(d)) {
    image_close(&d.img);
    kind = IMAGE_NOT_DOS2;
  }
  if (kind != IMAGE_OPENED) {
    if (fixture::read_file(image_path) != image) fail("a refused image changed");
    if (!name.empty()) std::remove(name.c_str());
    return 0;
  }
  const disk_layout& l = d.img.layout;
  if (l.density != g.density || l.sector_len != static_cast<std::int32_t>(g.sector_len) ||
      l.boot_len != static_cast<std::int32_t>(g.boot_len) || l.header != static_cast<std::int32_t>(header))
    fail("the layout is not the one the image's length gives");
  switch (op) {
    case 0: list_directory(d, true); break;
    case 1: export_file(d, name.c_str()); break;
    case 2: delete_file(d, name.c_str()); break;
    case 3: import_file(d, name.c_str()); break;
    case OP_CHECK: check_image(d); break;
    case OP_FIX: fix_image(d); break;
  }
  image_close(&d.img);

  std::vector<std::uint8_t> after = fixture::read_file(image_path);
  check_outside(image, after, g, header);
  if (op == OP_CHECK && after != image) fail("the check changed the image");
  if (op == OP_FIX) {
    disk again{};
    if (image_open(&again.img, image_path, atr ? 1 : 0) != IMAGE_OPENED) fail("cannot open the repaired image");
    fix_image(again);
    image_close(&again.img);
    if (fixture::read_file(image_path) != after) fail("a second repair changed the image");
  }
  if (consistent && (op == 2 || op == 3 || op == OP_FIX)) {
    std::string problem = fixture::check(fixture::Image(after.begin() + static_cast<long>(header), after.end()));
    if (!problem.empty()) {
      std::fprintf(stderr, "%s\n", problem.c_str());
      fail("a consistent disk became inconsistent");
    }
  }
  if (!name.empty()) std::remove(name.c_str());
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  setup();
  if (chdir(workdir.c_str()) != 0) fail("cannot enter the work folder");
  int result = run_case(data, size);
  if (fchdir(home_fd) != 0) fail("cannot return to the starting folder");
  return result;
}
