// The interactive menu driven from a pipe: each byte is a key press, and a
// prompt takes a typed line whose rest stays pending for the next prompt.
#include <gtest/gtest.h>

#include "fixture.h"
#include "harness.h"

namespace {

// Compared character for character, trailing spaces included. A prompt prints no line end of its
// own, so any message from its action follows it on the same line.
const std::string MENU =
    "*** DAVAZAR V1.0 by Vuzidiv\n"
    "1) Directory \n"
    "2) Xfd ==> DOS \n"
    "3) DOS ==> Xfd \n"
    "4) Delete from Xfd \n"
    "X) Exit \n\n"
    "Please select: \n\n";

// The menu is drawn before each key is read, so n keys that only redraw or leave, the last being
// x, give n screens: "5\nq\rx" is five keys and five menus.
std::string menus(int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += MENU;
  return s;
}

TEST(Menu, KeysAndPrompts) {
  const std::string long_name(150, 'a');
  struct Case {
    const char* name;
    std::string input;
    std::string out;
    // Bytes taken from the input by the end of the run. "Xrest" gives 1, so nothing may be read
    // ahead of the key that leaves.
    long consumed;
  };
  // The NUL row passes a length because a plain literal would end at the NUL. In the long word
  // row, 156 is 150 letters plus " more\n", with one key before it and two after.
  const std::vector<Case> cases = {
      {"X leaves", "Xrest", MENU, 1},
      {"x leaves", "x", MENU, 1},
      {"end of input leaves", "", MENU, 0},
      {"other keys redraw", "5\nq\rx", menus(5), 5},
      {"a function key is several presses", "\x1b[Ax", menus(4), 4},
      {"a NUL key redraws", std::string("\0x", 2), menus(2), 2},
      {"directory waits for a key", "1 x", MENU + "00   HELLO    BAS 001\n\n706 of 707 sectors free\n" + MENU, 3},
      {"export", "2NOPE.BAS\nx", MENU + "Enter file to export:File NOPE.BAS not in Directory! \n" + MENU, 11},
      {"delete", "4hello.bas\n1 x",
       MENU + "Enter file to delete:" + MENU + "00 D HELLO    BAS 001\n\n707 of 707 sectors free\n" + MENU, 14},
      {"a carriage return before the line end", "3C:\\WORK\\GAME.BAS\r\nx",
       MENU + "Enter file to import:GAME    BAS C:\\WORK\\GAME.BAS \nimport DIR:1 \n" + MENU, 20},
      {"two words on a line answer two prompts", "2A.BAS hello.bas\n4x",
       MENU + "Enter file to export:File A.BAS not in Directory! \n" + MENU + "Enter file to delete:" + MENU, 19},
      {"import with a backslash path", "3C:\\WORK\\GAME.BAS\nx",
       MENU + "Enter file to import:GAME    BAS C:\\WORK\\GAME.BAS \nimport DIR:1 \n" + MENU, 19},
      {"a long word keeps 99 characters", "2" + long_name + " more\n2x",
       MENU + "Enter file to export:File " + long_name.substr(0, 99) + " not in Directory! \n" + MENU +
           "Enter file to export:File more not in Directory! \n" + MENU,
       1 + 156 + 2},
      {"end of input at a prompt", "4", MENU + "Enter file to delete:file  not in directory!\n" + MENU, 1},
      {"end of input keeps the last name", "4NONE\n4",
       MENU + "Enter file to delete:file NONE not in directory!\n" + MENU +
           "Enter file to delete:file NONE not in directory!\n" + MENU,
       7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fixture::Image img = fixture::blank();
    fixture::add_file(img, 0, "HELLO.BAS", {'1', '0'});
    fixture::save(img, dir.path("disk.xfd"));
    // Made for every row, though only the imports use it.
    fixture::write_file(host_path(dir.dir, "C:\\WORK\\GAME.BAS"), {'x'});
    Result r = davazar({"disk.xfd"}, c.input, dir.dir);
    EXPECT_EQ(r.signal, "");
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    // A failed name does not change the menu's status, unlike a run with an option, which ends
    // with 10.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.consumed, c.consumed);
  }
}

// The menu's delete names a locked file as locked, and its import refuses a
// name no DOS command could name; the menu still ends with 0.
TEST(Menu, RefusalsOfThePrompts) {
  struct Case {
    const char* name;
    std::string input;
    std::string out;
  };
  // With nothing before the dot, .profile forms eight spaces and the extension PRO.
  const std::vector<Case> cases = {
      {"delete of a locked file", "4dos.sys\nx", MENU + "Enter file to delete:File dos.sys is locked! \n" + MENU},
      {"import of a blank name", "3.profile\nx",
       MENU + "Enter file to import:        PRO .profile \nBad file name .profile! \n" + MENU},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fixture::Image img = fixture::system_disk();
    fixture::save(img, dir.path("disk.xfd"));
    // The file exists, so the import can fail only over its name.
    fixture::write_file(dir.path(".profile"), {'x'});
    Result r = davazar({"disk.xfd"}, c.input, dir.dir);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(fixture::load(dir.path("disk.xfd")), img);
  }
}

// The import reads the file the export has just made, so the order of the two matters. DIR:0 shows
// that the old entry was replaced and no second one added.
TEST(Menu, ExportAndImportThroughThePrompts) {
  TempDir dir;
  fixture::Image img = fixture::blank();
  fixture::add_file(img, 0, "HELLO.BAS", fixture::pattern(300));
  fixture::save(img, dir.path("disk.atr"));
  Result r = davazar({"disk.atr"}, "2hello.bas\n3hello.bas\nx", dir.dir);
  EXPECT_EQ(r.out, MENU + "Enter file to export:" + MENU +
                       "Enter file to import:HELLO   BAS hello.bas \nimport DIR:0 \n" + MENU);
  EXPECT_EQ(fixture::read_file(dir.path("hello.bas")), fixture::pattern(300));
  EXPECT_EQ(fixture::load(dir.path("disk.atr")), img) << "the same file stored again in the same sectors";
}

}  // namespace
