// Runs list, export, delete or import on an arbitrary image and checks that
// it ends, that nothing outside sectors 1-720 of the image file changed, and
// that a consistent disk stays consistent.
#include "fuzz_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dos2/directory.h"
#include "fixture.h"
#include "image/image.h"
#include "transfer/transfer.h"

namespace {

constexpr std::size_t SECTOR_AREA = 720 * 128;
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

// The image file is allowed to change only inside the sector area, and to
// grow only up to its end.
void check_outside(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after,
                   std::size_t offset) {
  std::size_t end = offset + SECTOR_AREA;
  if (after.size() < before.size()) fail("the image file shrank");
  if (after.size() > std::max(before.size(), end)) fail("the image file grew past sector 720");
  for (std::size_t i = 0; i < after.size(); i++) {
    if (i >= offset && i < end) continue;
    if (i >= before.size() || after[i] != before[i]) fail("a byte outside sectors 1-720 changed");
  }
}

}  // namespace

std::vector<std::uint8_t> fuzz_input(int op, bool atr, const char* name, const std::vector<std::uint8_t>& pc_file,
                                     const std::vector<std::uint8_t>& image) {
  std::vector<std::uint8_t> out = {static_cast<std::uint8_t>(op), static_cast<std::uint8_t>(atr ? 1 : 0),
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
  int op = data[0] % 4;
  bool atr = (data[1] & 1) != 0;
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

  // The image lives in a folder of its own, so that no PC name reaches it.
  const char* image_path = atr ? "image/disk.atr" : "image/disk.xfd";
  std::size_t offset = atr ? 16 : 0;
  if (!spill(image_path, image.data(), image.size())) fail("cannot write the image");
  if (!name.empty()) {
    std::remove(name.c_str());
    if (op == 3 && !spill(name.c_str(), pc_file, pc_len)) return 0;  // "." or ".."
  }
  bool consistent = image.size() == offset + SECTOR_AREA &&
                    fixture::check(fixture::Image(image.begin() + static_cast<long>(offset), image.end())).empty();

  // Each case starts as a fresh run of the program: a short read of a
  // truncated image leaves a buffer as it was.
  reset_buffers();
  atr_offset = static_cast<std::int32_t>(offset);
  fhand = std::fopen(image_path, "r+b");
  if (fhand == nullptr) fail("cannot open the image");
  switch (op) {
    case 0: printdir(); break;
    case 1: export_file(name.c_str()); break;
    case 2: delete_file(name.c_str()); break;
    case 3: import_file(name.c_str()); break;
  }
  std::fclose(fhand);
  fhand = nullptr;

  std::vector<std::uint8_t> after = fixture::read_file(image_path);
  check_outside(image, after, offset);
  if (consistent && (op == 2 || op == 3)) {
    std::string problem = fixture::check(fixture::Image(after.begin() + static_cast<long>(offset),
                                                        after.begin() + static_cast<long>(offset + SECTOR_AREA)));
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
