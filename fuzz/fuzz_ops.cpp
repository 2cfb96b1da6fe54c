// Runs every operation of the program (the listing, of the root or of a
// folder, export, delete, import, rename, lock, unlock, type, text import and
// the export of all files, a name of each that takes one may be a pattern or
// a path, the check and the repair) on an arbitrary image of any layout, as a
// run of the program would after deciding its layout and its file system,
// and checks that it ends, that an image refused is left as it was, that a
// disk only read (a MyDOS disk but those DOS 2 shares, a SpartaDOS disk, or
// any disk the reading operations are given) is left as it was, that nothing
// outside the sectors of the image file changed, that a rename
// changes only name bytes of one entry and a lock or unlock only flag bytes
// (setting bit 0x20, or clearing it), that a consistent disk stays
// consistent, that the check changes nothing and that a second repair
// writes nothing.
#include "fuzz_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "dos2/disk.h"
#include "dos2/pattern.h"
#include "fixture.h"
#include "transfer/transfer.h"
#include "transfer/walk.h"

namespace {

constexpr std::size_t SINGLE_AREA = 720 * 128;  // a single-density image may grow up to its sector 720
const char NAME_CHARS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdez0123456789._\\*?>";
constexpr std::size_t NAME_MAX = 12;

// What the byte of an op gives with bit 5 of byte 1 clear, and with it set.
constexpr int PLAIN_OPS[8] = {OP_LIST, OP_EXPORT, OP_DELETE, OP_IMPORT, OP_RENAME, OP_LOCK, OP_UNLOCK, OP_TYPE};
constexpr int CHOSEN_OPS[5] = {OP_CHECK, OP_FIX, OP_TEXT, OP_EXPORT_ALL, OP_LIST_FOLDER};

std::string workdir;
int home_fd = -1;  // the folder the fuzzer was started in
int null_fd = -1;
int stderr_fd = -1;  // standard error as the fuzzer was started with it

}  // namespace

// Where a sanitizer writes its reports, in a build that has one.
extern "C" void __sanitizer_set_report_fd(void* fd) __attribute__((weak));

// Called by AddressSanitizer as it finds a fault: standard error is put back
// first, so that what the fuzzer says of the case after the report is seen.
extern "C" void __asan_on_error() {
  if (stderr_fd >= 0) dup2(stderr_fd, 2);
}

namespace {

void fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

// A private folder to work in, standard input at its end and the program's
// output discarded. Each case runs in that folder; between cases the fuzzer
// is back in its own, where its corpus folders and artifacts are named. The
// sanitizers report on standard error as it was, also while an operation's
// own messages to standard error are discarded.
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
  null_fd = open("/dev/null", O_RDWR);
  stderr_fd = dup(2);
  if (null_fd < 0 || stderr_fd < 0) fail("no standard streams");
  dup2(null_fd, 0);
  dup2(null_fd, 1);
  if (__sanitizer_set_report_fd != nullptr)
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(stderr_fd)));
}

bool spill(const char* path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return false;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  return true;
}

// Everything a case may have left in the work folder (PC files, the folder
// of an export of all) goes, the image's folder and the image stay (an
// export of all into the work folder may reach the image's folder by a disk
// folder of its name).
void clear_workdir() {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(".", ec))
    if (e.path().filename() != "image") std::filesystem::remove_all(e.path(), ec);
  for (const auto& e : std::filesystem::directory_iterator("image", ec))
    if (e.path().filename() != "disk.atr" && e.path().filename() != "disk.xfd") std::filesystem::remove_all(e.path(), ec);
}

std::string name_of(const std::uint8_t* bytes, std::size_t len) {
  std::string name;
  for (std::size_t i = 0; i < len; i++) name += NAME_CHARS[bytes[i] % (sizeof NAME_CHARS - 1)];
  return name;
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

}  // namespace

std::vector<std::uint8_t> name_bytes(const char* name) {
  std::vector<std::uint8_t> out;
  for (const char* p = name; *p != '\0'; p++)
    out.push_back(static_cast<std::uint8_t>(std::strchr(NAME_CHARS, *p) - NAME_CHARS));
  return out;
}

std::vector<std::uint8_t> fuzz_input(int op, bool atr, const char* name, const std::vector<std::uint8_t>& pc_file,
                                     const std::vector<std::uint8_t>& image, int pad) {
  int chosen = 0, code = 0;
  for (int i = 0; i < 8; i++)
    if (PLAIN_OPS[i] == op) code = i;
  for (int i = 0; i < 5; i++) {
    if (CHOSEN_OPS[i] != op) continue;
    chosen = 0x20;
    code = i;
  }
  std::vector<std::uint8_t> out = {static_cast<std::uint8_t>(code),
                                   static_cast<std::uint8_t>((atr ? 1 : 0) | (pad & 3) << 2 | (pad & 4) << 2 | chosen),
                                   static_cast<std::uint8_t>(std::strlen(name))};
  const std::vector<std::uint8_t> named = name_bytes(name);
  out.insert(out.end(), named.begin(), named.end());
  out.push_back(static_cast<std::uint8_t>(pc_file.size() & 0xFF));
  out.push_back(static_cast<std::uint8_t>(pc_file.size() >> 8));
  out.insert(out.end(), pc_file.begin(), pc_file.end());
  out.insert(out.end(), image.begin(), image.end());
  return out;
}

namespace {

// Where byte i of the image file lies in the directory: the entry (0-63) in
// *slot and the byte in it in *field; false outside the first 128 bytes of
// sectors 361-368.
bool in_directory(const fixture::Geometry& g, std::size_t header, std::size_t i, int* slot, int* field) {
  const std::size_t first = header + 3 * g.boot_len + (361 - 4) * static_cast<std::size_t>(g.sector_len);
  if (i < first) return false;
  const std::size_t sector = (i - first) / g.sector_len, at = (i - first) % g.sector_len;
  if (sector >= 8 || at >= 128) return false;
  *slot = static_cast<int>(sector * 8 + at / 16);
  *field = static_cast<int>(at % 16);
  return true;
}

// A live entry to the fixture's check: the in-use bit, or on enhanced
// density a flag that AND 0x43 gives 0x03.
bool fixture_live(const fixture::Geometry& g, std::uint8_t flag) {
  return (flag & 0x40) != 0 || (g.density == DENSITY_ENHANCED && (flag & 0x43) == 0x03);
}

// A rename changes name bytes (5-15) of one entry alone, a lock sets bit
// 0x20 of flags and an unlock clears it, and nothing else changes; bytes the
// image file did not hold read as zeros. Whether a flag changed from one the
// fixture's check passes over to one it checks, in *newly_live.
void check_entries_only(int op, const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after,
                        const fixture::Geometry& g, std::size_t header, bool* newly_live) {
  int renamed = -1;
  *newly_live = false;
  for (std::size_t i = 0; i < after.size(); i++) {
    const std::uint8_t was = i < before.size() ? before[i] : 0;
    if (after[i] == was) continue;
    int slot = 0, field = 0;
    if (!in_directory(g, header, i, &slot, &field)) fail("a byte outside the directory changed");
    if (op == OP_RENAME) {
      if (field < 5) fail("a rename changed a byte of an entry outside its name");
      if (renamed != -1 && renamed != slot) fail("a rename changed two entries");
      renamed = slot;
      continue;
    }
    if (field != 0) fail("a lock or unlock changed a byte of an entry besides its flag");
    if (op == OP_LOCK && after[i] != (was | 0x20)) fail("a lock made a flag other than the old one with bit 0x20");
    if (op == OP_UNLOCK && (after[i] & 0x20) != 0) fail("an unlock left bit 0x20 set");
    if (!fixture_live(g, was) && fixture_live(g, after[i])) *newly_live = true;
  }
}

// The operation as the program's dispatch runs it: a name of -d that is a
// pattern stands for every file it matches, and one of -e whose last part
// is a pattern for every file of its folder that it matches; the export of
// all goes
// into the work folder itself without a name, else into a folder it makes
// there. The messages a type writes to standard error are discarded with
// its text (for that operation alone, so that the fuzzer's own reports of a
// case that hangs are seen).
void run_op(disk& d, int op, const char* name, const char* new_name) {
  std::fflush(stderr);
  if (op == OP_TYPE) dup2(null_fd, 2);
  switch (op) {
    case OP_LIST: list_directory(d, true); break;
    case OP_EXPORT: last_is_pattern(d, name) ? export_matching(d, name) : export_file(d, name); break;
    case OP_DELETE: is_pattern(name) ? delete_matching(d, name) : delete_file(d, name); break;
    case OP_IMPORT: import_file(d, name); break;
    case OP_RENAME: rename_file(d, name, new_name); break;
    case OP_LOCK: lock_file(d, name); break;
    case OP_UNLOCK: unlock_file(d, name); break;
    case OP_TYPE: type_file(d, name); break;
    case OP_CHECK: check_image(d); break;
    case OP_FIX: fix_image(d); break;
    case OP_TEXT: import_text_file(d, name); break;
    case OP_EXPORT_ALL: export_all(d, *name == '\0' ? nullptr : "out"); break;
    case OP_LIST_FOLDER: list_directory(d, true, name); break;
  }
  std::fflush(stderr);
  if (op == OP_TYPE) dup2(stderr_fd, 2);
}

bool only_reads(int op) {
  return op == OP_LIST || op == OP_EXPORT || op == OP_TYPE || op == OP_CHECK || op == OP_EXPORT_ALL ||
         op == OP_LIST_FOLDER;
}

int run_case(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  int op = (data[1] & 0x20) != 0 ? CHOSEN_OPS[data[0] % 5] : PLAIN_OPS[data[0] % 8];
  bool atr = (data[1] & 1) != 0;
  std::size_t padded = PADDED_BODY[((data[1] >> 2) & 3) | ((data[1] >> 2) & 4)];
  std::size_t name_len = data[2] % (NAME_MAX + 1);
  std::size_t pos = 3;
  if (size < pos + name_len + 2) return 0;
  const std::string name = name_of(data + pos, name_len);
  pos += name_len;
  std::size_t pc_len = std::min<std::size_t>(data[pos] | (data[pos + 1] << 8), size - pos - 2);
  pos += 2;
  const std::uint8_t* pc_file = data + pos;
  const std::string new_name = name_of(pc_file, std::min(pc_len, NAME_MAX));
  pos += pc_len;
  std::vector<std::uint8_t> image(data + pos, data + size);
  std::size_t header = atr ? 16 : 0;
  if (padded > 0 && image.size() < header + padded) image.resize(header + padded, 0);

  // The image lives in a folder of its own, so that no PC name reaches it.
  const char* image_path = atr ? "image/disk.atr" : "image/disk.xfd";
  if (!spill(image_path, image.data(), image.size())) fail("cannot write the image");
  if ((op == OP_IMPORT || op == OP_TEXT) && !name.empty() && !spill(name.c_str(), pc_file, pc_len))
    return 0;  // "." or "..", or a name the system refuses
  const fixture::Image body(image.begin() + static_cast<long>(std::min(header, image.size())), image.end());
  const fixture::Geometry g = fixture::geometry(body);
  bool whole = g.density != DENSITY_SINGLE || body.size() == SINGLE_AREA;
  bool consistent = whole && fixture::check(body).empty();

  // Each case starts as a fresh run of the program: a short read of a
  // truncated image leaves a buffer as it was. The layout and the file
  // system are decided as the program decides them (open_file_system); a
  // refused image is not worked on.
  disk d{};
  const int kind = open_file_system(d, image_path, atr ? 1 : 0, false);
  if (kind == IMAGE_CANT_OPEN) fail("cannot open the image");
  // The command line refuses every operation but those that only read (the
  // check among them) on a MyDOS disk DOS 2 does not share and on a
  // SpartaDOS disk, before anything is read.
  const bool refused = kind == IMAGE_OPENED && d.fs->read_only != nullptr && !only_reads(op);
  if (kind != IMAGE_OPENED || refused) {
    if (kind == IMAGE_OPENED) image_close(&d.img);
    if (fixture::read_file(image_path) != image) fail("a refused image changed");
    return 0;
  }
  const disk_layout& l = d.img.layout;
  const bool read_only = d.fs->read_only != nullptr;
  if (read_only) {
    if (sector_pos(l, l.sectors) + l.sector_len > static_cast<long long>(image.size()) ||
        l.header != static_cast<std::int32_t>(header))
      fail("a layout of its own reaches past the image");
  } else if (l.density != g.density || l.sector_len != static_cast<std::int32_t>(g.sector_len) ||
             l.boot_len != static_cast<std::int32_t>(g.boot_len) || l.header != static_cast<std::int32_t>(header)) {
    fail("the layout is not the one the image's length gives");
  }
  run_op(d, op, name.c_str(), new_name.c_str());
  image_close(&d.img);

  std::vector<std::uint8_t> after = fixture::read_file(image_path);
  if (read_only) {
    if (after != image) fail("a disk only read changed");
    return 0;
  }
  check_outside(image, after, g, header);
  if (only_reads(op) && after != image) fail("an operation that only reads changed the image");
  bool newly_live = false;
  if (op == OP_RENAME || op == OP_LOCK || op == OP_UNLOCK) check_entries_only(op, image, after, g, header, &newly_live);
  if (op == OP_FIX) {
    disk again{};
    if (image_open(&again.img, image_path, atr ? 1 : 0) != IMAGE_OPENED) fail("cannot open the repaired image");
    fix_image(again);
    image_close(&again.img);
    if (fixture::read_file(image_path) != after) fail("a second repair changed the image");
  }
  // An unlock may make a flag without the in-use bit (0x20, 0x22) one with
  // it, which the fixture's check then checks for the first time.
  if (consistent && !only_reads(op) && !newly_live) {
    std::string problem = fixture::check(fixture::Image(after.begin() + static_cast<long>(header), after.end()));
    if (!problem.empty()) {
      std::fprintf(stderr, "%s\n", problem.c_str());
      fail("a consistent disk became inconsistent");
    }
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  setup();
  if (chdir(workdir.c_str()) != 0) fail("cannot enter the work folder");
  clear_workdir();
  int result = run_case(data, size);
  clear_workdir();
  if (fchdir(home_fd) != 0) fail("cannot return to the starting folder");
  return result;
}
