// davazar-format: the blank disk of each density and form, byte for byte;
// davazar at work on it; and everything the program must refuse or undo.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "fixture.h"
#include "harness.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Bytes at an offset of the sectors (after any ATR header).
struct Field {
  std::size_t at;
  Bytes bytes;
};

Bytes repeat(std::size_t n, std::uint8_t byte) { return Bytes(n, byte); }

// Sector 1 begins with the boot record, and everything not listed is zero.
const Field BOOT = {0, {0x00, 0x01, 0x00, 0x07, 0x07, 0x07, 0x38, 0x60}};

// The VTOC's bitmap from byte 10 on: sectors 0-3 and 360-368 in use, 4-359
// and 369-719 free (a set bit, the high bit first).
std::vector<Field> bitmap_at(std::size_t vtoc) {
  return {{vtoc + 10, {0x0F}},             // sectors 0-7
          {vtoc + 11, repeat(44, 0xFF)},   // 8-359
          {vtoc + 55, {0x00, 0x7F}},       // 360-375
          {vtoc + 57, repeat(43, 0xFF)}};  // 376-719
}

// The ATR header is the signature, the length of the sectors in 16-byte
// paragraphs (bytes 2-3 low, byte 6 high) and the sector size (bytes 4-5).
// The VTOC begins with 2, then the total and the free count, low byte first.
struct Blank {
  const char* name;
  std::size_t sectors_len;  // bytes of the image after any header
  std::uint8_t header[16];
  std::vector<Field> fields;
};

constexpr std::size_t VTOC_128 = 45952;  // sector 360 of 128-byte sectors
constexpr std::size_t VTOC_256 = 91520;  // sector 360 behind three of 128 bytes
constexpr std::size_t VTOC2 = 130944;    // sector 1,024 of enhanced density

std::vector<Field> join(std::vector<Field> a, const std::vector<Field>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Blank SINGLE = {"single density",
                      92160,
                      {0x96, 0x02, 0x80, 0x16, 0x80, 0x00},
                      join({BOOT, {VTOC_128, {0x02, 0xC3, 0x02, 0xC3, 0x02}}}, bitmap_at(VTOC_128))};

// The second VTOC repeats the VTOC's bytes 16-99, then holds the bits of
// sectors 720-1,023 (720 in use) and their free count, 303.
const Blank ENHANCED = {
    "enhanced density",
    133120,
    {0x96, 0x02, 0x80, 0x20, 0x80, 0x00},
    join(join({BOOT, {VTOC_128, {0x02, 0xF2, 0x03, 0xC3, 0x02}}}, bitmap_at(VTOC_128)), {{VTOC2, repeat(39, 0xFF)},
                                                                                         {VTOC2 + 39, {0x00, 0x7F}},
                                                                                         {VTOC2 + 41, repeat(43, 0xFF)},
                                                                                         {VTOC2 + 84, {0x7F}},
                                                                                         {VTOC2 + 85, repeat(37, 0xFF)},
                                                                                         {VTOC2 + 122, {0x2F, 0x01}}})};

const Blank DOUBLE = {"double density",
                      183936,
                      {0x96, 0x02, 0xE8, 0x2C, 0x00, 0x01},
                      join({BOOT, {VTOC_256, {0x02, 0xC3, 0x02, 0xC3, 0x02}}}, bitmap_at(VTOC_256))};

Bytes expected_image(const Blank& b, bool atr) {
  Bytes sectors(b.sectors_len, 0);
  for (const Field& f : b.fields) std::copy(f.bytes.begin(), f.bytes.end(), sectors.begin() + f.at);
  if (!atr) return sectors;
  Bytes image(b.header, b.header + 16);
  image.insert(image.end(), sectors.begin(), sectors.end());
  return image;
}

// "" when the bytes are equal, else where they first differ.
std::string difference(const Bytes& got, const Bytes& want) {
  for (std::size_t i = 0; i < got.size() && i < want.size(); i++)
    if (got[i] != want[i])
      return "byte " + std::to_string(i) + " is " + std::to_string(got[i]) + ", not " + std::to_string(want[i]);
  if (got.size() != want.size()) return std::to_string(got.size()) + " bytes, not " + std::to_string(want.size());
  return "";
}

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

struct Made {
  const char* name;
  std::vector<std::string> flags;
  const Blank* blank;
};

TEST(Format, MakesTheBlankDiskOfEachDensityAndForm) {
  const std::vector<Made> rows = {
      {"no flag", {}, &SINGLE}, {"-s", {"-s"}, &SINGLE}, {"-e", {"-e"}, &ENHANCED}, {"-d", {"-d"}, &DOUBLE}};
  for (const Made& row : rows) {
    for (bool atr : {false, true}) {
      const std::string image = atr ? "blank.atr" : "blank.xfd";
      SCOPED_TRACE(std::string(row.name) + ": " + row.blank->name + ", " + image);
      TempDir dir;
      std::vector<std::string> args = row.flags;
      args.push_back(image);
      Result r = davazar_format(args, dir.dir);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(difference(fixture::read_file(dir.path(image)), expected_image(*row.blank, atr)), "");
    }
  }
}

// The extension follows the last dot of the name proper, in any case: dots
// in a folder or before the extension are the name's own.
TEST(Format, TakesTheExtensionAfterTheLastDotInAnyCase) {
  struct Row {
    const char* name;
    bool atr;
  };
  const std::vector<Row> rows = {
      {"NEW.ATR", true}, {"Title 2.1.atr", true}, {"./here.Xfd", false}, {"v1.0/in.xfd", false}, {"../up.aTr", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    ASSERT_EQ(mkdir(dir.path("work").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.path("work/v1.0").c_str(), 0755), 0);
    Result r = davazar_format({row.name}, dir.path("work"));
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(difference(fixture::read_file(dir.path("work/" + std::string(row.name))), expected_image(SINGLE, row.atr)),
              "");
  }
}

// Each blank disk as davazar sees it: the free count of its listing, a file
// imported and exported again unchanged, and a consistent disk afterwards.
TEST(FormatThenDavazar, ListsImportsAndExportsOnEachDensity) {
  struct Row {
    const char* flag;
    const char* name;
    std::string listing;
  };
  const std::vector<Row> rows = {{"-s", "single density", "\n707 of 707 sectors free\n"},
                                 {"-e", "enhanced density", "\n1010 of 1010 sectors free\n"},
                                 {"-d", "double density", "\n707 of 707 sectors free\n"}};
  const Bytes data = fixture::pattern(3000);
  for (const Row& row : rows) {
    for (const char* image : {"disk.xfd", "disk.atr"}) {
      SCOPED_TRACE(std::string(row.name) + ", " + image);
      TempDir dir;
      ASSERT_EQ(davazar_format({row.flag, image}, dir.dir).status, 0);
      EXPECT_EQ(davazar({"-p", image}, "", dir.dir).out, row.listing);

      fixture::write_file(dir.path("NEW.DAT"), data);
      EXPECT_EQ(davazar({"-i", image, "NEW.DAT"}, "", dir.dir).out, "NEW     DAT NEW.DAT \nimport DIR:0 \n");
      std::remove(dir.path("NEW.DAT").c_str());
      EXPECT_EQ(davazar({"-e", image, "NEW.DAT"}, "", dir.dir).out, "");
      if (exists(dir.path("NEW.DAT"))) {
        EXPECT_EQ(fixture::read_file(dir.path("NEW.DAT")), data);
      }
      EXPECT_EQ(fixture::check(fixture::load(dir.path(image))), "");
    }
  }
}

// The things in the folder, and the target of each link.
std::set<std::string> contents(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    std::string name = e.path().string().substr(dir.size());
    if (e.is_symlink()) name += " -> " + std::filesystem::read_symlink(e.path()).string();
    out.insert(name);
  }
  return out;
}

// Nothing is created, and what exists stays as it was: a file, a link to it,
// a link that points nowhere, a folder.
TEST(Format, RefusesEveryCommandLineButOneFlagAndOneNewName) {
  const std::string usage = "Usage: davazar-format [-s | -e | -d] <file.XFD | ATR> \n";
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
  };
  const std::vector<Row> rows = {
      {"an existing file", {"disk.atr"}, "", "Can't create image: disk.atr \n", 5},
      {"a link to an existing file", {"-e", "link.atr"}, "", "Can't create image: link.atr \n", 5},
      {"a link that points nowhere", {"-d", "dangling.xfd"}, "", "Can't create image: dangling.xfd \n", 5},
      {"a folder", {"-s", "folder.atr"}, "", "Can't create image: folder.atr \n", 5},
      {"inside a file", {"notes/new.atr"}, "", "Can't create image: notes/new.atr \n", 5},
      {"inside a missing folder", {"missing/new.atr"}, "", "Can't create image: missing/new.atr \n", 5},
      {"no arguments", {}, usage, "", 20},
      {"a flag alone", {"-e"}, usage, "", 20},
      {"another extension", {"new.img"}, usage, "", 20},
      {"no dot", {"new"}, usage, "", 20},
      {"nothing before the dot", {".atr"}, usage, "", 20},
      {"an extension after the image's", {"new.atr.bak"}, usage, "", 20},
      {"a dot at the end", {"new."}, usage, "", 20},
      {"a folder's name", {"sub/"}, usage, "", 20},
      {"two names", {"one.atr", "two.atr"}, usage, "", 20},
      {"two flags", {"-s", "-e", "new.atr"}, usage, "", 20},
      {"two flags in one", {"-se", "new.atr"}, usage, "", 20},
      {"an unknown flag", {"-x", "new.atr"}, usage, "", 20},
      {"a lone minus", {"-", "new.atr"}, usage, "", 20},
      {"a flag after the name", {"new.atr", "-e"}, usage, "", 20},
      {"a name taken for a flag", {"-new.atr"}, usage, "", 20},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    fixture::write_file(dir.path("disk.atr"), {'k', 'e', 'e', 'p'});
    fixture::write_file(dir.path("notes"), {});
    ASSERT_EQ(symlink("disk.atr", dir.path("link.atr").c_str()), 0);
    ASSERT_EQ(symlink("nowhere.xfd", dir.path("dangling.xfd").c_str()), 0);
    ASSERT_EQ(mkdir(dir.path("folder.atr").c_str(), 0755), 0);
    const std::set<std::string> before = contents(dir.dir);
    Result r = davazar_format(row.args, dir.dir);
    EXPECT_EQ(r.out, row.out);
    EXPECT_EQ(r.err, row.err);
    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(contents(dir.dir), before);
    EXPECT_EQ(fixture::read_file(dir.path("disk.atr")), (Bytes{'k', 'e', 'e', 'p'}));
  }
}

TEST(Format, RefusesAFolderItCannotWrite) {
  if (windows_build() && geteuid() == 0)
    GTEST_SKIP() << "skipped on the Windows build run as root: the Wine server creates files with root's privilege";
  TempDir dir;
  ASSERT_EQ(mkdir(dir.path("locked").c_str(), 0555), 0);
  Running run = start_format({"locked/new.atr"}, dir.dir, without_override);
  Result r = finish(run);
  if (r.status == 77) GTEST_SKIP() << "skipped: running as root, the privilege to write anywhere cannot be dropped";
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Can't create image: locked/new.atr \n");
  EXPECT_EQ(r.status, 5);
  EXPECT_FALSE(exists(dir.path("locked/new.atr")));
}

rlim_t size_limit;

// The Windows build cannot ignore the host's SIGXFSZ, so Wine is started
// with it ignored, as davazar-format ignores it.
void limit_file_size() {
  struct rlimit limit = {size_limit, size_limit};
  signal(SIGXFSZ, windows_build() ? SIG_IGN : SIG_DFL);
  setrlimit(RLIMIT_FSIZE, &limit);
}

// The host refuses to make the file longer than the limit, which would end
// the program by SIGXFSZ if it did not ignore that signal. (The limit holds
// for the file of standard error too, which takes the message.)
TEST(Format, AWriteCutShortLeavesNoFile) {
  struct Row {
    const char* name;
    rlim_t limit;
    std::vector<std::string> args;
  };
  const std::vector<Row> rows = {{"the boot sectors fit", 384, {"disk.atr"}},
                                 {"cut short after 100,000 bytes", 100000, {"-d", "disk.atr"}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    size_limit = row.limit;
    Running run = start_format(row.args, dir.dir, limit_file_size);
    Result r = finish(run);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Can't write image disk.atr! \n");
    EXPECT_EQ(r.status, 5);
    EXPECT_FALSE(exists(dir.path("disk.atr")));
  }
}

int pending_signal;

// The signal is already waiting when the program starts, blocked: it acts
// as soon as the program lets it through, once the file exists.
void signal_waiting() {
  struct rlimit no_core = {0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, pending_signal);
  sigprocmask(SIG_BLOCK, &set, nullptr);
  raise(pending_signal);
}

TEST(Format, ASignalWhileTheFileIsWrittenRemovesIt) {
  if (windows_build()) GTEST_SKIP() << "skipped on the Windows build: it has no POSIX signals";
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    TempDir dir;
    pending_signal = sig;
    Running run = start_format({"-d", "disk.atr"}, dir.dir, signal_waiting);
    int ws = 0;
    ASSERT_EQ(waitpid(run.pid, &ws, 0), run.pid);
    run.pid = -1;
    ASSERT_TRUE(WIFSIGNALED(ws)) << "exit status " << WEXITSTATUS(ws);
    EXPECT_EQ(WTERMSIG(ws), sig);
    EXPECT_FALSE(exists(dir.path("disk.atr")));
  }
}

}  // namespace
