// Runs list, export, delete, import, the check or the repair, the export of
// all, the type or the listing of a folder on an arbitrary image of any
// layout, as a run of the program would after deciding its layout and its
// file system, and checks that it ends, that an image refused is left as it
// was, that a disk only read (a MyDOS disk but those DOS 2 shares, a
// SpartaDOS disk, or any disk the reading verbs are given) is left as it was,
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

#include <filesystem>

#include "dos2/disk.h"
#include "sparta/face.h"
#include "fixture.h"
#include "transfer/transfer.h"
#include "transfer/walk.h"

namespace {

constexpr std::size_t SINGLE_AREA = 720 * 128;  // a single-density image may grow up to its sector 720
const char NAME_CHARS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdez0123456789._\\";
const char PATH_CHARS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdez0123456789._\\>*?";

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
constexpr std::size_t PADDED_BODY[8] = {
    0, 1040 * 128, 3 * 128 + 717 * 256, 720 * 256, 0, 943 * 128, 2000 * 128, 3 * 128 + 1997 * 256};

bool path_op(int op) { return op >= OP_EXPORT_ALL; }

// Everything the case made in the work folder goes, but the image's folder
// and the image (an export of all into the current folder may reach that
// folder by a disk folder of its name).
void clean_work_folder() {
  std::error_code error;
  for (const auto& e : std::filesystem::directory_iterator(".", error))
    if (e.path().filename() != "image") std::filesystem::remove_all(e.path(), error);
  for (const auto& e : std::filesystem::directory_iterator("image", error))
    if (e.path().filename() != "disk.atr" && e.path().filename() != "disk.xfd")
      std::filesystem::remove_all(e.path(), error);
}

}  // namespace

std::vector<std::uint8_t> fuzz_input(int op, bool atr, const char* name, const std::vector<std::uint8_t>& pc_file,
                                     const std::vector<std::uint8_t>& image, int pad) {
  const int chosen = op >= OP_CHECK ? 0x20 : 0;
  const char* chars = path_op(op) ? PATH_CHARS : NAME_CHARS;
  std::vector<std::uint8_t> out = {static_cast<std::uint8_t>(path_op(op) ? 0x80 | (op - OP_EXPORT_ALL) : op),
                                   static_cast<std::uint8_t>((atr ? 1 : 0) | ((pad & 3) << 2) | (pad & 4) << 2 | chosen),
                                   static_cast<std::uint8_t>(std::strlen(name))};
  for (const char* p = name; *p != '\0'; p++) out.push_back(static_cast<std::uint8_t>(std::strchr(chars, *p) - chars));
  out.push_back(static_cast<std::uint8_t>(pc_file.size() & 0xFF));
  out.push_back(static_cast<std::uint8_t>(pc_file.size() >> 8));
  out.insert(out.end(), pc_file.begin(), pc_file.end());
  out.insert(out.end(), image.begin(), image.end());
  return out;
}

namespace {

int run_case(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  int op = data[0] % 4;
  if ((data[1] & 0x20) != 0) op = (data[0] & 0x80) != 0 ? OP_EXPORT_ALL + (data[0] & 0x7F) % 4 : OP_CHECK + data[0] % 2;
  bool atr = (data[1] & 1) != 0;
  std::size_t padded = PADDED_BODY[((data[1] >> 2) & 3) | ((data[1] >> 2) & 4)];
  const char* chars = path_op(op) ? PATH_CHARS : NAME_CHARS;
  const std::size_t char_count = path_op(op) ? sizeof PATH_CHARS - 1 : sizeof NAME_CHARS - 1;
  std::size_t name_len = data[2] % 13;
  std::size_t pos = 3;
  if (size < pos + name_len + 2) return 0;
  std::string name;
  for (std::size_t i = 0; i < name_len; i++) name += chars[data[pos + i] % char_count];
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
  clean_work_folder();
  if (!name.empty() && op == 3 && !spill(name.c_str(), pc_file, pc_len)) return 0;  // "." or ".."
  const fixture::Image body(image.begin() + static_cast<long>(std::min(header, image.size())), image.end());
  const fixture::Geometry g = fixture::geometry(body);
  bool whole = g.density != DENSITY_SINGLE || body.size() == SINGLE_AREA;
  bool consistent = whole && fixture::check(body).empty();

  // Each case starts as a fresh run of the program: a short read of a
  // truncated image leaves a buffer as it was. The layout is decided as the
  // program decides it; a refused image is not worked on.
  disk d{};
  int kind = image_open_file(&d.img, image_path, atr ? 1 : 0, false);
  const bool sparta = kind == IMAGE_OPENED && open_sparta(d);
  if (kind == IMAGE_OPENED && !sparta) kind = image_decide_layout(&d.img, atr ? 1 : 0);
  if (kind == IMAGE_CANT_OPEN) fail("cannot open the image");
  if (kind == IMAGE_OPENED && !sparta && !is_dos2(d)) {
    image_close(&d.img);
    kind = IMAGE_NOT_DOS2;
  }
  // The command line refuses the changing verbs and the check on a MyDOS
  // disk DOS 2 does not share and on a SpartaDOS disk, before anything is
  // read.
  const bool refused = d.fs->read_only != nullptr && (op == 2 || op == 3 || op == OP_CHECK || op == OP_FIX);
  if (kind != IMAGE_OPENED || refused) {
    if (kind == IMAGE_OPENED) image_close(&d.img);
    if (fixture::read_file(image_path) != image) fail("a refused image changed");
    return 0;
  }
  const disk_layout& l = d.img.layout;
  const bool read_only = d.system == DISK_MYDOS || d.system == DISK_SPARTA;
  if (read_only) {
    if (sector_pos(l, l.sectors) + l.sector_len > static_cast<long long>(image.size()) ||
        l.header != static_cast<std::int32_t>(header))
      fail("a layout of its own reaches past the image");
  } else if (l.density != g.density || l.sector_len != static_cast<std::int32_t>(g.sector_len) ||
             l.boot_len != static_cast<std::int32_t>(g.boot_len) || l.header != static_cast<std::int32_t>(header)) {
    fail("the layout is not the one the image's length gives");
  }
  switch (op) {
    case 0: list_directory(d, true); break;
    case 1: export_file(d, name.c_str()); break;
    case 2: delete_file(d, name.c_str()); break;
    case 3: import_file(d, name.c_str()); break;
    case OP_CHECK: check_image(d); break;
    case OP_FIX: fix_image(d); break;
    case OP_EXPORT_ALL: export_all(d, name.empty() ? nullptr : "tree"); break;  // never a folder outside
    case OP_TYPE: type_file(d, name.c_str()); break;
    case OP_LIST_FOLDER: list_directory(d, true, name.c_str()); break;
    case OP_EXPORT_AS_ASKED:
      if (last_is_pattern(d, name.c_str()))
        export_matching(d, name.c_str());
      else
        export_file(d, name.c_str());
      break;
  }
  image_close(&d.img);

  std::vector<std::uint8_t> after = fixture::read_file(image_path);
  if ((read_only || op == 0 || op == 1 || path_op(op)) && after != image) fail("a disk only read changed");
  if (read_only) {
    clean_work_folder();
    return 0;
  }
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
  clean_work_folder();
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
