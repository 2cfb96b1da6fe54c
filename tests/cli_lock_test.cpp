// Lock and unlock: bit 0x20 of an entry's flag set or cleared, nothing else
// of the image changed; by name, or by pattern entry after entry.
#include <gtest/gtest.h>

#include "fixture.h"
#include "harness.h"

namespace {

const std::string OPEN = "File GAME.BAS is open for output! \n";
const std::string MISSING = "File GAME.BAS not in Directory! \n";

// Runs davazar with args on img saved as disk.atr in dir; returns the result,
// and checks that standard error stays empty and the status is 10 exactly
// when a message was printed.
Result run_on(const TempDir& dir, const fixture::Image& img, const std::vector<std::string>& args) {
  fixture::save(img, dir.path("disk.atr"));
  Result r = davazar(args, "", dir.dir);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, r.out.empty() ? 0 : 10);
  return r;
}

// GAME.BAS in entry 2 with flag, between two normal files; on enhanced
// density a file of flag 0x03 or 0x23 has its sectors above 719.
fixture::Image with_flag(const fixture::Layout& l, std::uint8_t flag) {
  fixture::Image img = fixture::blank(l);
  const bool high = l.density == DENSITY_ENHANCED && (flag == 0x03 || flag == 0x23);
  fixture::add_file(img, 0, "KEEP.DAT", fixture::pattern(10, 1));
  fixture::add_file(img, 2, "GAME.BAS", fixture::pattern(300, 2), flag, high ? 900 : 1);
  fixture::add_file(img, 3, "MORE.DAT", fixture::pattern(20, 3));
  fixture::reach_slot(img, 3);
  return img;
}

// Each flag form before and after -l and after -u. On single and double
// density 0x03 is a file open for output and 0x23 no file; on enhanced
// density they are a file above 719, normal and locked.
TEST(Lock, FlagBytesOfEveryForm) {
  struct Row {
    const char* name;
    bool enhanced;
    std::uint8_t flag;
    std::uint8_t locked;
    std::string lock_out;
    std::uint8_t unlocked;
    std::string unlock_out;
  };
  const std::vector<Row> rows = {
      {"normal", false, 0x42, 0x62, "", 0x42, ""},
      {"locked", false, 0x62, 0x62, "", 0x42, ""},
      {"locked without the in-use bit", false, 0x20, 0x20, "", 0x40, ""},
      {"locked without the in-use bit, made by DOS 2", false, 0x22, 0x22, "", 0x42, ""},
      {"open for output", false, 0x43, 0x43, OPEN, 0x43, OPEN},
      {"0x03, open for output", false, 0x03, 0x03, OPEN, 0x03, OPEN},
      {"0x23, no file", false, 0x23, 0x23, MISSING, 0x23, MISSING},
      {"locked, with the open bit", false, 0x61, 0x61, "", 0x41, ""},
      {"locked, with the open bit, made by DOS 2", false, 0x63, 0x63, "", 0x43, ""},
      {"normal", true, 0x42, 0x62, "", 0x42, ""},
      {"locked", true, 0x62, 0x62, "", 0x42, ""},
      {"above 719", true, 0x03, 0x23, "", 0x03, ""},
      {"above 719, locked", true, 0x23, 0x23, "", 0x03, ""},
      {"locked without the in-use bit", true, 0x20, 0x20, "", 0x40, ""},
      {"locked without the in-use bit, made by DOS 2", true, 0x22, 0x22, "", 0x42, ""},
      {"open for output", true, 0x43, 0x43, OPEN, 0x43, OPEN},
      {"locked, other bits set: only 0x20 cleared", false, 0xEE, 0xEE, "", 0xCE, ""},
      {"locked, other bits set: only 0x20 cleared", true, 0xEE, 0xEE, "", 0xCE, ""},
      {"locked, 0x40 and 0x20 alone", false, 0x60, 0x60, "", 0x40, ""},
      {"locked, with the open bit", true, 0x61, 0x61, "", 0x41, ""},
      {"locked, with the open bit, made by DOS 2", true, 0x63, 0x63, "", 0x43, ""},
  };
  for (const fixture::Layout& l : fixture::every_layout()) {
    for (const Row& row : rows) {
      if (row.enhanced != (l.density == DENSITY_ENHANCED)) continue;
      SCOPED_TRACE(std::string(l.name) + ", " + row.name);
      TempDir dir;
      const fixture::Image img = with_flag(l, row.flag);
      fixture::Image expected = img;

      EXPECT_EQ(run_on(dir, img, {"-l", "disk.atr", "GAME.BAS"}).out, row.lock_out);
      fixture::entry(expected, 2)[0] = row.locked;
      EXPECT_EQ(fixture::load(dir.path("disk.atr")), expected);

      EXPECT_EQ(run_on(dir, img, {"-u", "disk.atr", "GAME.BAS"}).out, row.unlock_out);
      fixture::entry(expected, 2)[0] = row.unlocked;
      EXPECT_EQ(fixture::load(dir.path("disk.atr")), expected);
      EXPECT_EQ(fixture::check(expected), "");
    }
  }
}

// A system disk (DOS.SYS and DUP.SYS locked in entries 0 and 1) with GAME.BAS
// in entry 2, NOTES.TXT open for output in entry 3, DEMO.BAS in entry 4, a
// deleted OLD.BAS in entry 5 and a second GAME.BAS, locked, in entry 9.
fixture::Image mixed_disk() {
  fixture::Image img = fixture::system_disk();
  fixture::add_file(img, 2, "GAME.BAS", fixture::pattern(300, 3));
  fixture::add_file(img, 3, "NOTES.TXT", fixture::pattern(140, 4), 0x43);
  fixture::add_file(img, 4, "DEMO.BAS", fixture::pattern(20, 5));
  fixture::add_file(img, 5, "OLD.BAS", fixture::pattern(20, 6), 0x80);
  fixture::add_file(img, 9, "GAME.BAS", fixture::pattern(30, 7), 0x62);
  fixture::reach_slot(img, 9);
  return img;
}

// A name takes the first entry of the class it acts on; failing that, the
// first entry of the name that is locked (for -l), normal (for -u) or open
// for output decides. Several names are done one after another.
TEST(Lock, ByName) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::string out;
    std::vector<std::pair<int, std::uint8_t>> flags;  // the entries changed, and their new flags
  };
  const std::vector<Row> rows = {
      {"lock the normal GAME.BAS, not the locked one before it in the listing",
       {"-l", "disk.atr", "sub/game.bas"},
       "",
       {{2, 0x62}}},
      {"unlock the locked GAME.BAS, not the normal one", {"-u", "disk.atr", "GAME.BAS"}, "", {{9, 0x42}}},
      {"lock a file locked already", {"-l", "disk.atr", "DOS.SYS"}, "", {}},
      {"unlock a file not locked", {"-u", "disk.atr", "DEMO.BAS"}, "", {}},
      {"unlock two", {"-u", "disk.atr", "DOS.SYS", "DUP.SYS"}, "", {{0, 0x42}, {1, 0x42}}},
      {"open for output", {"-l", "disk.atr", "NOTES.TXT"}, "File NOTES.TXT is open for output! \n", {}},
      {"unlock, open for output", {"-u", "disk.atr", "NOTES.TXT"}, "File NOTES.TXT is open for output! \n", {}},
      {"deleted", {"-l", "disk.atr", "OLD.BAS"}, "File OLD.BAS not in Directory! \n", {}},
      {"missing, between two names",
       {"-l", "disk.atr", "DEMO.BAS", "NOFILE", "GAME.BAS"},
       "File NOFILE not in Directory! \n",
       {{4, 0x62}, {2, 0x62}}},
      {"a star past the extension's third character is dropped", {"-l", "disk.atr", "DEMO.BAS*"}, "", {{4, 0x62}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const fixture::Image img = mixed_disk();
    EXPECT_EQ(run_on(dir, img, row.args).out, row.out);
    fixture::Image expected = img;
    for (const auto& change : row.flags) fixture::entry(expected, change.first)[0] = change.second;
    EXPECT_EQ(fixture::load(dir.path("disk.atr")), expected);
  }
}

// A pattern takes every live entry it matches, in directory order, each as
// its own name would; a file open for output is named by the PC name its
// disk name forms.
TEST(Lock, ByPattern) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::string out;
    std::vector<std::pair<int, std::uint8_t>> flags;
  };
  const std::vector<Row> rows = {
      {"lock every file",
       {"-l", "disk.atr", "*.*"},
       "File NOTES.TXT is open for output! \nFile OPEN_1.DAT is open for output! \n",
       {{2, 0x62}, {4, 0x62}}},
      {"unlock every file",
       {"-u", "disk.atr", "*.*"},
       "File NOTES.TXT is open for output! \nFile OPEN_1.DAT is open for output! \n",
       {{0, 0x42}, {1, 0x42}, {9, 0x42}}},
      {"lock every .BAS: the deleted OLD.BAS stays", {"-l", "disk.atr", "*.BAS"}, "", {{2, 0x62}, {4, 0x62}}},
      {"unlock GAME.*: the locked one of two GAME.BAS", {"-u", "disk.atr", "GAME.*"}, "", {{9, 0x42}}},
      {"'?' matches padding spaces", {"-u", "disk.atr", "DO?????.SYS"}, "", {{0, 0x42}}},
      {"only files open for output", {"-l", "disk.atr", "NOTES.T*"}, "File NOTES.TXT is open for output! \n", {}},
      {"only a deleted file", {"-l", "disk.atr", "OLD.?AS"}, "File OLD.?AS not in Directory! \n", {}},
      {"no dot: no extension", {"-l", "disk.atr", "GAME*"}, "File GAME* not in Directory! \n", {}},
      {"nothing, then a name", {"-l", "disk.atr", "X*.*", "DEMO.BAS"}, "File X*.* not in Directory! \n", {{4, 0x62}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    fixture::Image img = mixed_disk();
    fixture::set_entry(img, 12, 0x43, 0, 0, "OPEN/1  DAT");
    fixture::reach_slot(img, 12);
    EXPECT_EQ(run_on(dir, img, row.args).out, row.out);
    fixture::Image expected = img;
    for (const auto& change : row.flags) fixture::entry(expected, change.first)[0] = change.second;
    EXPECT_EQ(fixture::load(dir.path("disk.atr")), expected);
  }
}

// A locked file is guarded against delete and import until it is unlocked.
TEST(Lock, GuardsAgainstDeleteUntilUnlocked) {
  TempDir dir;
  fixture::Image img = fixture::blank();
  std::vector<unsigned> chain = fixture::add_file(img, 0, "GAME.BAS", fixture::pattern(200, 1));
  fixture::save(img, dir.path("disk.xfd"));
  Result r = davazar({"-l", "disk.xfd", "GAME.BAS"}, "", dir.dir);
  EXPECT_EQ(r.out, "");
  r = davazar({"-d", "disk.xfd", "GAME.BAS"}, "", dir.dir);
  EXPECT_EQ(r.out, "File GAME.BAS is locked! \n");
  r = davazar({"-u", "disk.xfd", "GAME.BAS"}, "", dir.dir);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(fixture::load(dir.path("disk.xfd")), img);
  r = davazar({"-d", "disk.xfd", "GAME.BAS"}, "", dir.dir);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
}

}  // namespace
