// A disk file is found by all eleven characters of its stored name: eight of
// the name and three of the extension, each compared whole.
#include <gtest/gtest.h>

#include <fstream>

#include "fixture.h"
#include "harness.h"

namespace {

TEST(Lookup, EveryCharacterOfNameAndExtensionCounts) {
  struct Case {
    const char* name;
    std::string option;
    std::string pc_name;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"delete, other extension", "-d", "GAME.DAT", "file GAME.DAT not in directory!\n"},
      {"delete, last extension character", "-d", "GAME.BAT", "file GAME.BAT not in directory!\n"},
      {"delete, shorter extension", "-d", "GAME.BA", "file GAME.BA not in directory!\n"},
      {"delete, last name character", "-d", "GAMEPLAN.BAS", "file GAMEPLAN.BAS not in directory!\n"},
      {"export, other extension", "-e", "GAME.DAT", "File GAME.DAT not in Directory! \n"},
      {"export, eighth name character", "-e", "GAMEPLAY.BAS", "File GAMEPLAY.BAS not in Directory! \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fixture::Image img = fixture::blank();
    fixture::add_file(img, 0, "GAME.BAS", fixture::pattern(300, 1));
    fixture::add_file(img, 1, "GAMEPLAN.BAT", fixture::pattern(20, 2));
    fixture::save(img, dir.path("disk.xfd"));
    Result r = davazar({c.option, "disk.xfd", c.pc_name}, "", dir.dir);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(fixture::load(dir.path("disk.xfd")), img);
  }
}

// An import of another name is a new file beside the old one, not a replace.
TEST(Lookup, AnImportReplacesOnlyTheSameWholeName) {
  TempDir dir;
  fixture::Image img = fixture::blank();
  fixture::add_file(img, 0, "GAME.BAS", fixture::pattern(300, 1));
  fixture::save(img, dir.path("disk.xfd"));
  fixture::write_file(dir.path("GAME.BAT"), fixture::pattern(40, 3));
  Result r = davazar({"-i", "disk.xfd", "GAME.BAT"}, "", dir.dir);
  EXPECT_EQ(r.out, "GAME    BAT GAME.BAT \nimport DIR:1 \n");
  fixture::add_file(img, 1, "GAME.BAT", fixture::pattern(40, 3));
  EXPECT_EQ(fixture::load(dir.path("disk.xfd")), img);
}

// The directory ends at its first never-used entry (flag 0x00), as DOS 2
// reads it: a live entry after it is neither listed, found nor matched, and
// nothing changes; the check still reports it.
TEST(Lookup, TheDirectoryEndsAtTheFirstNeverUsedEntry) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"list", {"-p", "disk.xfd"}, "00   GAME     BAS 003\n\n700 of 707 sectors free\n"},
      {"export", {"-e", "disk.xfd", "HIDDEN.BAS"}, "File HIDDEN.BAS not in Directory! \n"},
      {"export a pattern", {"-e", "disk.xfd", "*.BAS"}, "GAME    BAS GAME.BAS \n"},
      {"export all", {"-x", "disk.xfd"}, "GAME    BAS GAME.BAS \n"},
      {"type a pattern", {"-t", "disk.xfd", "H*.*"}, ""},
      {"delete", {"-d", "disk.xfd", "HIDDEN.BAS"}, "file HIDDEN.BAS not in directory!\n"},
      {"delete a pattern", {"-d", "disk.xfd", "H*.*"}, "file H*.* not in directory!\n"},
      {"lock", {"-l", "disk.xfd", "HIDDEN.BAS"}, "File HIDDEN.BAS not in Directory! \n"},
      {"unlock a pattern", {"-u", "disk.xfd", "*.*"}, ""},
      {"rename", {"-r", "disk.xfd", "HIDDEN.BAS", "SEEN.BAS"}, "File HIDDEN.BAS not in Directory! \n"},
      {"check",
       {"-c", "disk.xfd"},
       "02 HIDDEN   BAS: after never-used entry 01, not seen by DOS \n1 problems, 0 notes \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fixture::Image img = fixture::blank();
    fixture::add_file(img, 0, "GAME.BAS", fixture::pattern(300, 1));
    fixture::add_file(img, 2, "HIDDEN.BAS", fixture::pattern(400, 2));
    fixture::save(img, dir.path("disk.xfd"));
    Result r = davazar(c.args, "", dir.dir);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, c.args[0] == "-c" ? 10 : failed(r.out + r.err));
    EXPECT_EQ(fixture::load(dir.path("disk.xfd")), img);
    EXPECT_FALSE(std::ifstream(dir.path("HIDDEN.BAS")).good());
  }
}

}  // namespace
