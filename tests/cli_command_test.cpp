// The command line: the image name, its kind, the option letter, exit statuses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fixture.h"
#include "harness.h"

namespace {

const std::string LISTING = "00   HELLO    BAS 001\n\n706 of 707 sectors free\n";

struct CommandCase {
  const char* name;
  std::vector<std::string> args;
  std::string out;
  std::string err;
  int status;
};

TEST(CommandLine, StatusesAndUsage) {
  const std::string usage = usage_text();
  const std::vector<CommandCase> cases = {
      {"no arguments", {}, usage, "", 20},
      {"option alone", {"-p"}, usage, "", 20},
      {"capital extension", {"-p", "DISK.XFD"}, usage, "", 20},
      {"first dot decides", {"-p", "my.disk.xfd"}, usage, "", 20},
      {"no dot", {"-p", "disk"}, usage, "", 20},
      {"dot in the path", {"-p", "..\\disk.xfd"}, usage, "", 20},
      {"delete without a name", {"-d", "disk.xfd"}, usage, "", 20},
      {"export without a name", {"-e", "disk.xfd"}, usage, "", 20},
      {"import without a name", {"-i", "disk.xfd"}, usage, "", 20},
      {"list", {"-p", "disk.xfd"}, LISTING, "", 0},
      {"only the second character counts", {"-print", "disk.xfd"}, LISTING, "", 0},
      {"list ignores what follows the image", {"-p", "disk.xfd", "HELLO.BAS", "x"}, LISTING, "", 0},
      {"list an ATR image", {"-p", "disk.atr"}, LISTING, "", 0},
      {"capital option", {"-P", "disk.xfd"}, "", "", 0},
      {"unknown option", {"-x", "disk.xfd"}, "", "", 0},
      {"lone minus", {"-", "disk.xfd"}, "", "", 0},
      {"option taken as an image name", {"-disk.xfd"}, usage, "", 20},
      {"missing image", {"-p", "missing.xfd"}, "", "Can't open file: missing.xfd \n", 5},
      {"image is a folder", {"-p", "folder.atr"}, "", "Can't open file: folder.atr \n", 5},
      {"export of a missing file", {"-e", "disk.xfd", "NOFILE"}, "File NOFILE not in Directory! \n", "", 0},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fixture::Image img = fixture::blank();
    fixture::add_file(img, 0, "HELLO.BAS", {'1', '0'});
    fixture::save(img, dir.path("disk.xfd"));
    fixture::save(img, dir.path("disk.atr"));
    mkdir(dir.path("folder.atr").c_str(), 0755);
    Result r = davazar(c.args, "", dir.dir);
    EXPECT_EQ(r.signal, "");
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(fixture::load(dir.path("disk.xfd")), img);
  }
}

TEST(CommandLine, MenuModeIgnoresArgumentsAfterTheImage) {
  TempDir dir;
  fixture::save(fixture::blank(), dir.path("disk.xfd"));
  Result r = davazar({"disk.xfd", "extra", "more"}, "x", dir.dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("*** DAVAZAR V1.0 by Vuzidiv\n", 0), 0u);
  EXPECT_EQ(r.consumed, 1);
}

TEST(CommandLine, AtrHeaderIsNeverWritten) {
  TempDir dir;
  fixture::Image img = fixture::blank();
  fixture::add_file(img, 0, "HELLO.BAS", {'1', '0'});
  fixture::save(img, dir.path("disk.atr"));
  std::vector<std::uint8_t> before = fixture::read_file(dir.path("disk.atr"));
  Result r = davazar({"-d", "disk.atr", "HELLO.BAS"}, "", dir.dir);
  EXPECT_EQ(r.status, 0);
  std::vector<std::uint8_t> after = fixture::read_file(dir.path("disk.atr"));
  ASSERT_EQ(after.size(), before.size());
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + 16, after.begin()));
  EXPECT_EQ(after[16 + 360 * 128], 0x80) << "the directory is 16 bytes into the file";
}

// A double-density ATR image (256-byte sectors) must not be touched as if it
// were single density.
TEST(CommandLine, RefusesAtrImagesOfOtherSectorSizes) {
  struct Case {
    const char* name;
    std::uint8_t size_lo, size_hi;
    int status;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"256-byte sectors", 0x00, 0x01, 5, "Not a single density image: dd.atr \n"},
      {"128-byte sectors", 0x80, 0x00, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fixture::Image img = fixture::blank();
    fixture::add_file(img, 0, "HELLO.BAS", {'1', '0'});
    fixture::save(img, dir.path("dd.atr"));
    std::vector<std::uint8_t> bytes = fixture::read_file(dir.path("dd.atr"));
    bytes[4] = c.size_lo;
    bytes[5] = c.size_hi;
    fixture::write_file(dir.path("dd.atr"), bytes);
    Result r = davazar({"-d", "dd.atr", "HELLO.BAS"}, "", dir.dir);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    if (c.status != 0) {
      EXPECT_EQ(fixture::read_file(dir.path("dd.atr")), bytes);
    }
  }
}

}  // namespace
