// A disk file is found by all eleven characters of its stored name: eight of
// the name and three of the extension, each compared whole.
#include <gtest/gtest.h>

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

}  // namespace
