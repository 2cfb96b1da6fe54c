// Text files both ways: -t shows a disk file as PC text, -a stores a PC text
// file as Atari text.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fixture.h"
#include "harness.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Line ends and tabs turned each way; every other byte kept, to a pipe.
TEST(Text, BytesBothWays) {
  struct Case {
    const char* name;
    std::string atari;  // on the disk
    std::string pc;     // on the PC
    bool both_ways;     // -a of pc stores atari, -t of atari shows pc
  };
  const std::vector<Case> cases = {
      {"line ends", "10 PRINT\x9b" "20 GOTO 10\x9b", "10 PRINT\n20 GOTO 10\n", true},
      {"tabs", "A\x7f" "B", "A\tB", true},
      {"no line end at the end", "A\x9b" "B", "A\nB", true},
      {"a lone carriage return", "A\rB", "A\rB", true},
      {"a carriage return at the end", "A\r", "A\r", true},
      {"control bytes to a pipe", "\x1b[2J\x01\x80\x9f\xa0", "\x1b[2J\x01\x80\x9f\xa0", true},
      {"an empty file", "", "", true},
      {"CR LF becomes one end of line", "A\x9b" "B\x9b", "A\r\nB\r\n", false},
      {"0x9B and 0x7F already in the PC file", "A\x9b\x7f", "A\x9b\x7f", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fixture::Image img = fixture::blank();
    fixture::save(img, dir.path("disk.xfd"));
    fixture::write_file(dir.path("T.TXT"), bytes(c.pc));
    Result in = davazar({"-a", "disk.xfd", "T.TXT"}, "", dir.dir);
    EXPECT_EQ(in.out, "T       TXT T.TXT \nimport DIR:0 \n");
    EXPECT_EQ(in.status, 0);
    fixture::Image expected = img;
    fixture::add_file(expected, 0, "T.TXT", bytes(c.atari));
    EXPECT_EQ(fixture::load(dir.path("disk.xfd")), expected);
    if (!c.both_ways) continue;
    Result out = davazar({"-t", "disk.xfd", "T.TXT"}, "", dir.dir);
    EXPECT_EQ(out.out, c.pc);
    EXPECT_EQ(out.err, "");
    EXPECT_EQ(out.status, 0);
  }
}

// A text fits when it fits once turned into Atari text: 707 free sectors of
// 125 bytes hold 88,374 bytes, which lines of CR LF make out of a longer PC
// file; a byte more does not fit, and nothing is written.
TEST(Text, TheSpaceAfterTurning) {
  std::string lines;
  for (int i = 0; i < 88374 / 2; i++) lines += "x\r\n";
  for (bool one_more : {false, true}) {
    SCOPED_TRACE(one_more ? "a byte beyond the disk" : "exactly the disk");
    TempDir dir;
    fixture::Image img = fixture::blank();
    fixture::save(img, dir.path("disk.xfd"));
    fixture::write_file(dir.path("T.TXT"), bytes(lines + (one_more ? "y" : "")));
    Result r = davazar({"-a", "disk.xfd", "T.TXT"}, "", dir.dir);
    if (one_more) {
      EXPECT_EQ(r.out, "T       TXT T.TXT \nNo space on disk left for T.TXT! \n");
      EXPECT_EQ(r.status, 10);
      EXPECT_EQ(fixture::load(dir.path("disk.xfd")), img);
      continue;
    }
    EXPECT_EQ(r.out, "T       TXT T.TXT \nimport DIR:0 \n");
    EXPECT_EQ(r.status, 0);
    fixture::Image after = fixture::load(dir.path("disk.xfd"));
    EXPECT_EQ(fixture::free_count(after), 0u);
    EXPECT_EQ(fixture::check(after), "");
    Result back = davazar({"-t", "disk.xfd", "T.TXT"}, "", dir.dir);
    std::string expected;
    for (int i = 0; i < 88374 / 2; i++) expected += "x\n";
    EXPECT_EQ(back.out, expected);
  }
}

// Several names and patterns as -e takes them, one text after another with
// nothing between, a name the first file that bears it; messages on
// standard error only, so that none lands in the text, and a damaged chain
// written up to the damage; a text file imported again replaces the old one.
TEST(Text, NamesPatternsAndMessages) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string out, err;
    int status;
  };
  const std::vector<Case> cases = {
      {"two files", {"-t", "disk.xfd", "B.TXT", "A.TXT"}, "two\none\n", "", 0},
      {"a pattern, in directory order", {"-t", "disk.xfd", "*.TXT"}, "one\nlocked\ntwo\nagain\n", "", 0},
      {"a name takes the first of two files of that name", {"-t", "disk.xfd", "A.TXT"}, "one\n", "", 0},
      {"a damaged chain: the text up to the damage",
       {"-t", "disk.xfd", "BAD.DAT", "B.TXT"},
       "bad\ntwo\n",
       "File BAD.DAT has a damaged sector chain! \n",
       10},
      {"a missing name among others",
       {"-t", "disk.xfd", "A.TXT", "NONE.TXT", "B.TXT"},
       "one\ntwo\n",
       "File NONE.TXT not in Directory! \n",
       10},
      {"a file open for output", {"-t", "disk.xfd", "OPEN.TXT"}, "", "File OPEN.TXT not in Directory! \n", 10},
      {"a pattern of nothing", {"-t", "disk.xfd", "*.BAS"}, "", "File *.BAS not in Directory! \n", 10},
      {"no name", {"-t", "disk.xfd"}, usage_text(), "", 20},
      {"no PC file for -a", {"-a", "disk.xfd"}, usage_text(), "", 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fixture::Image img = fixture::blank();
    fixture::add_file(img, 0, "A.TXT", bytes("one\x9b"));
    fixture::add_file(img, 1, "L.TXT", bytes("locked\x9b"), 0x62);
    fixture::add_file(img, 2, "OPEN.TXT", bytes("open\x9b"), 0x43);
    fixture::add_file(img, 3, "B.TXT", bytes("two\x9b"));
    fixture::add_file(img, 4, "A.TXT", bytes("again\x9b"));
    const unsigned bad = fixture::add_file(img, 5, "BAD.DAT", bytes("bad\x9b"))[0];
    fixture::sector(img, bad)[125] = 5 << 2 | 3;  // links to sector 0x3xx, beyond the disk
    fixture::save(img, dir.path("disk.xfd"));
    Result r = davazar(c.args, "", dir.dir);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(fixture::load(dir.path("disk.xfd")), img);
  }
}

TEST(Text, ImportReplaces) {
  TempDir dir;
  fixture::Image img = fixture::blank();
  fixture::add_file(img, 0, "KEEP.DAT", fixture::pattern(10));
  fixture::add_file(img, 1, "T.TXT", fixture::pattern(400));
  fixture::save(img, dir.path("disk.xfd"));
  mkdir(dir.path("pc").c_str(), 0755);
  fixture::write_file(dir.path("pc/t.txt"), bytes("new\r\ntext\n"));
  Result r = davazar({"-a", "disk.xfd", "pc/t.txt"}, "", dir.dir);
  EXPECT_EQ(r.out, "T       TXT pc/t.txt \nimport DIR:1 \n");
  EXPECT_EQ(r.status, 0);
  fixture::Image after = fixture::load(dir.path("disk.xfd"));
  EXPECT_EQ(fixture::check(after), "");
  r = davazar({"-t", "disk.xfd", "T.TXT"}, "", dir.dir);
  EXPECT_EQ(r.out, "new\ntext\n");
  r = davazar({"-e", "disk.xfd", "T.TXT"}, "", dir.dir);
  EXPECT_EQ(fixture::read_file(dir.path("T.TXT")), bytes("new\x9btext\x9b"));
}

}  // namespace
