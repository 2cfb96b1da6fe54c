// Rename: bytes 5-15 of one entry take the new name; nothing else of the
// image changes, and a refused rename writes nothing.
#include <gtest/gtest.h>

#include <cstring>

#include "fixture.h"
#include "harness.h"

namespace {

// A system disk (DOS.SYS and DUP.SYS locked in entries 0 and 1) with GAME.BAS
// in entry 2, NOTES.TXT open for output in entry 3, a deleted OLD.BAS in
// entry 4, DEMO.BAS in entry 5 and TWIN.DAT in entries 6 and 7.
fixture::Image disk() {
  fixture::Image img = fixture::system_disk();
  fixture::add_file(img, 2, "GAME.BAS", fixture::pattern(300, 3));
  fixture::add_file(img, 3, "NOTES.TXT", fixture::pattern(140, 4), 0x43);
  fixture::add_file(img, 4, "OLD.BAS", fixture::pattern(20, 5), 0x80);
  fixture::add_file(img, 5, "DEMO.BAS", fixture::pattern(20, 6));
  fixture::add_file(img, 6, "TWIN.DAT", fixture::pattern(20, 7));
  fixture::add_file(img, 7, "TWIN.DAT", fixture::pattern(20, 8));
  return img;
}

// img with the 11 stored name characters of entry slot set to name11.
fixture::Image renamed(fixture::Image img, int slot, const std::string& name11) {
  std::memcpy(fixture::entry(img, slot) + 5, name11.data(), 11);
  return img;
}

// The refusals come in this order: NEW's form, OLD's lookup, NEW equal to
// OLD's own name (done), NEW borne by another live entry.
TEST(Rename, RenamesAndRefusals) {
  struct Row {
    const char* name;
    std::string old_name, new_name;
    std::string out;
    int slot;  // the entry renamed, or -1
    std::string name11;
  };
  const std::vector<Row> rows = {
      {"renamed, the new name formed as an import forms it", "GAME.BAS", "sub/new.bas", "", 2, "NEW     BAS"},
      {"the old name in lower case, with a path", "C:\\WORK\\game.bas", "PLAY", "", 2, "PLAY       "},
      {"a new name cut to 8 and 3 characters", "GAME.BAS", "LONGERNAME.BASIC", "", 2, "LONGERNABAS"},
      {"onto a deleted file's name", "GAME.BAS", "OLD.BAS", "", 2, "OLD     BAS"},
      {"the first of two live files of a name", "TWIN.DAT", "TWIN2.DAT", "", 6, "TWIN2   DAT"},
      {"onto its own name: done, nothing written", "GAME.BAS", "game.bas", "", -1, ""},
      {"missing", "NOFILE", "NEW.BAS", "File NOFILE not in Directory! \n", -1, ""},
      {"deleted", "OLD.BAS", "NEW.BAS", "File OLD.BAS not in Directory! \n", -1, ""},
      {"the old name is no pattern", "*.BAS", "NEW.BAS", "File *.BAS not in Directory! \n", -1, ""},
      {"locked", "DOS.SYS", "NEW.SYS", "File DOS.SYS is locked! \n", -1, ""},
      {"locked, onto its own name", "DOS.SYS", "dos.sys", "File DOS.SYS is locked! \n", -1, ""},
      {"open for output", "NOTES.TXT", "NEW.TXT", "File NOTES.TXT is open for output! \n", -1, ""},
      {"the new name a normal file bears", "GAME.BAS", "demo.bas", "File demo.bas exists! \n", -1, ""},
      {"the new name a locked file bears", "GAME.BAS", "DUP.SYS", "File DUP.SYS exists! \n", -1, ""},
      {"the new name a file open for output bears", "GAME.BAS", "NOTES.TXT", "File NOTES.TXT exists! \n", -1, ""},
      {"a missing file onto a taken name", "NOFILE", "DEMO.BAS", "File NOFILE not in Directory! \n", -1, ""},
      {"a new name beginning with a space", "GAME.BAS", ".profile", "Bad file name .profile! \n", -1, ""},
      {"an empty new name", "GAME.BAS", "", "Bad file name ! \n", -1, ""},
      {"a new name that is a folder", "GAME.BAS", "dir/", "Bad file name dir/! \n", -1, ""},
      {"a new name with '*'", "GAME.BAS", "*.BAS", "Bad file name *.BAS! \n", -1, ""},
      {"a new name with '?'", "GAME.BAS", "GAME?.BAS", "Bad file name GAME?.BAS! \n", -1, ""},
      {"a bad new name before a missing old one", "NOFILE", "*.BAS", "Bad file name *.BAS! \n", -1, ""},
      {"a new name with a second dot", "GAME.BAS", "GAME.V2.BAS", "Bad file name GAME.V2.BAS! \n", -1, ""},
      {"a new name with a space", "GAME.BAS", "MY GAME.BAS", "Bad file name MY GAME.BAS! \n", -1, ""},
      {"a new name in UTF-8", "GAME.BAS", "\xc3\x84PFEL", "Bad file name \xc3\x84PFEL! \n", -1, ""},
      {"a new name with '>'", "GAME.BAS", "A>B.BAS", "Bad file name A>B.BAS! \n", -1, ""},
      {"a new name with ':'", "GAME.BAS", "D:GAME", "Bad file name D:GAME! \n", -1, ""},
      {"a new name with ','", "GAME.BAS", "GAME.B,S", "Bad file name GAME.B,S! \n", -1, ""},
      {"a new name with a control byte", "GAME.BAS", "GA\x1bME", "Bad file name GA\x1bME! \n", -1, ""},
      {"a new name with '_', '&' and a leading digit", "GAME.BAS", "1_&.BAS", "", 2, "1_&     BAS"},
      {"a new name with a space cut off", "GAME.BAS", "PLAY.BA X", "", 2, "PLAY    BA "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (windows_build() && row.new_name[0] == '\xc3') continue;  // the argument reaches it in the ANSI code page
    TempDir dir;
    const fixture::Image img = disk();
    fixture::save(img, dir.path("disk.atr"));
    Result r = davazar({"-r", "disk.atr", row.old_name, row.new_name}, "", dir.dir);
    EXPECT_EQ(r.out, row.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, failed(r.out));
    fixture::Image after = fixture::load(dir.path("disk.atr"));
    EXPECT_EQ(after, row.slot == -1 ? img : renamed(img, row.slot, row.name11));
    EXPECT_EQ(fixture::check(after), "");
  }
}

// On every layout the name alone changes, the flag with it untouched; on
// enhanced density a file above 719 (0x03) is renamed like any other, its
// name is taken, and its locked form (0x23) is refused as locked.
TEST(Rename, EveryLayout) {
  struct Row {
    const char* name;
    bool enhanced;
    std::string old_name, new_name;
    std::string out;
    int slot;  // the entry renamed, or -1
    std::string name11;
  };
  const std::vector<Row> rows = {
      {"a normal file", false, "GAME.BAS", "PLAY.BAS", "", 9, "PLAY    BAS"},
      {"a normal file", true, "GAME.BAS", "PLAY.BAS", "", 9, "PLAY    BAS"},
      {"a file above 719", true, "HIGH.DAT", "LOW.DAT", "", 10, "LOW     DAT"},
      {"onto a file above 719", true, "GAME.BAS", "HIGH.DAT", "File HIGH.DAT exists! \n", -1, ""},
      {"a locked file above 719", true, "SAFE.DAT", "LOW.DAT", "File SAFE.DAT is locked! \n", -1, ""},
  };
  for (const fixture::Layout& l : fixture::every_layout()) {
    for (const Row& row : rows) {
      if (row.enhanced != (l.density == DENSITY_ENHANCED)) continue;
      SCOPED_TRACE(std::string(l.name) + ", " + row.name);
      TempDir dir;
      fixture::Image img = fixture::blank(l);
      fixture::add_file(img, 0, "KEEP.DAT", fixture::pattern(10, 1));
      fixture::add_file(img, 9, "GAME.BAS", fixture::pattern(300, 2));
      if (row.enhanced) {
        fixture::add_file(img, 10, "HIGH.DAT", fixture::pattern(200, 3), fixture::DOS_FLAG, 900);
        fixture::add_file(img, 11, "SAFE.DAT", fixture::pattern(200, 4), 0x23, 950);
      }
      fixture::reach_slot(img, 11);
      fixture::save(img, dir.path("disk.atr"));
      Result r = davazar({"-r", "disk.atr", row.old_name, row.new_name}, "", dir.dir);
      EXPECT_EQ(r.out, row.out);
      EXPECT_EQ(r.status, failed(r.out));
      fixture::Image after = fixture::load(dir.path("disk.atr"));
      EXPECT_EQ(after, row.slot == -1 ? img : renamed(img, row.slot, row.name11));
      EXPECT_EQ(fixture::check(after), "");
    }
  }
}

}  // namespace
