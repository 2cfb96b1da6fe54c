// Locked files and files open for output: export reads a locked file, delete
// leaves a locked one and takes an open one, and import refuses to write a
// name either kind bears.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fixture.h"
#include "harness.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A system disk with a live GAME.BAS in entry 2 and NOTES.TXT open for output
// (flag 0x43, as a write stopped short leaves it) in entry 3. The doubled disk
// also holds what imports beside those files made of it before: a live DOS.SYS
// in entry 4 (sectors 90-91), a live NOTES.TXT in entry 5 (sector 92), and
// that NOTES.TXT, locked afterwards, in entry 6. notes, when given, receives
// the sectors of the open NOTES.TXT.
fixture::Image disk(bool doubled, std::vector<unsigned>* notes = nullptr) {
  fixture::Image img = fixture::system_disk();
  fixture::add_file(img, 2, "GAME.BAS", fixture::pattern(300, 3));
  const std::vector<unsigned> open = fixture::add_file(img, 3, "NOTES.TXT", fixture::pattern(140, 4), 0x43);
  if (notes != nullptr) *notes = open;
  if (doubled) {
    fixture::add_file(img, 4, "DOS.SYS", fixture::pattern(130, 5));
    fixture::add_file(img, 5, "NOTES.TXT", fixture::pattern(20, 6));
    fixture::add_file(img, 6, "NOTES.TXT", fixture::pattern(30, 7), 0x62);
  }
  return img;
}

// Runs davazar with option and names on img, saved as dos.atr in dir; each
// run here says nothing on standard error and ends with 10 exactly when a
// name failed.
Result run_on(const TempDir& dir, const fixture::Image& img, const std::string& option,
              const std::vector<std::string>& names) {
  fixture::save(img, dir.path("dos.atr"));
  std::vector<std::string> args = {option, "dos.atr"};
  args.insert(args.end(), names.begin(), names.end());
  Result r = davazar(args, "", dir.dir);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, failed(r.out));
  return r;
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The first entry of the name whose class is blank or L is copied out.
TEST(LockedFiles, ExportReadsLockedFilesButNotOpenOnes) {
  struct Case {
    const char* name;
    bool doubled;
    std::string pc_name;
    std::string out;
    Bytes pc_file;  // what the PC file holds, when it is made
  };
  const std::vector<Case> cases = {
      {"DOS.SYS, locked", false, "DOS.SYS", "", fixture::pattern(4874, 1)},
      {"DUP.SYS, locked, named in lower case", false, "dup.sys", "", fixture::pattern(5249, 2)},
      {"open for output", false, "NOTES.TXT", "File NOTES.TXT not in Directory! \n", {}},
      {"doubled: the locked DOS.SYS comes first", true, "DOS.SYS", "", fixture::pattern(4874, 1)},
      {"doubled: the live NOTES.TXT after the open one", true, "NOTES.TXT", "", fixture::pattern(20, 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fixture::Image img = disk(c.doubled);
    EXPECT_EQ(run_on(dir, img, "-e", {c.pc_name}).out, c.out);
    if (c.out.empty()) {
      EXPECT_EQ(fixture::read_file(dir.path(c.pc_name)), c.pc_file);
    } else {
      EXPECT_FALSE(exists(dir.path(c.pc_name)));
    }
    EXPECT_EQ(fixture::load(dir.path("dos.atr")), img);
  }
}

// A normal file of the name is deleted first, its locked or open namesakes
// left; when there is none, the first locked or open one decides: a locked
// file stays, one open for output is deleted.
TEST(LockedFiles, DeleteLeavesLockedFilesAndTakesOpenOnes) {
  struct Case {
    const char* name;
    bool doubled;
    std::string pc_name;
    std::string out;
    int deleted;                  // the entry deleted, or -1
    std::vector<unsigned> freed;  // its sectors
  };
  const std::vector<Case> cases = {
      {"locked", false, "DOS.SYS", "File DOS.SYS is locked! \n", -1, {}},
      {"open for output", false, "NOTES.TXT", "", 3, {}},
      {"doubled: the live DOS.SYS", true, "DOS.SYS", "", 4, {90, 91}},
      {"doubled: the live NOTES.TXT", true, "NOTES.TXT", "", 5, {92}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<unsigned> freed = c.freed;
    const fixture::Image img = disk(c.doubled, c.deleted == 3 ? &freed : nullptr);
    EXPECT_EQ(run_on(dir, img, "-d", {c.pc_name}).out, c.out);
    fixture::Image expected = img;
    if (c.deleted >= 0) fixture::entry(expected, c.deleted)[0] = 0x80;
    for (unsigned s : freed) fixture::set_free(expected, s, true);
    fixture::set_free_count(expected, fixture::free_count(img) + static_cast<unsigned>(freed.size()));
    EXPECT_EQ(fixture::load(dir.path("dos.atr")), expected);
  }
}

// A name that a locked or open file bears is refused once the PC file is
// open and before its size is weighed against the free space, with the class
// of the first such entry; nothing is written, and names after it are
// imported as usual.
TEST(LockedFiles, ImportRefusesTheirNames) {
  struct Case {
    const char* name;
    bool doubled;
    std::vector<std::string> names;
    std::string out;
    bool new_dat;  // NEW.DAT stored in entry 4
  };
  const std::vector<Case> cases = {
      {"locked, too big to fit as well", false, {"DOS.SYS"}, "DOS     SYS DOS.SYS \nFile DOS.SYS is locked! \n", false},
      {"locked, named with a path",
       false,
       {"sub/dup.sys"},
       "DUP     SYS sub/dup.sys \nFile sub/dup.sys is locked! \n",
       false},
      {"open for output", false, {"NOTES.TXT"}, "NOTES   TXT NOTES.TXT \nFile NOTES.TXT is open for output! \n", false},
      {"a PC file that cannot be opened is told first",
       false,
       {"DUP.SYS"},
       "DUP     SYS DUP.SYS \nCan't open file DUP.SYS on PC! \n",
       false},
      {"the names after it",
       false,
       {"DOS.SYS", "NEW.DAT"},
       "DOS     SYS DOS.SYS \nFile DOS.SYS is locked! \nNEW     DAT NEW.DAT \nimport DIR:4 \n",
       true},
      {"doubled: locked, beside a live DOS.SYS",
       true,
       {"DOS.SYS"},
       "DOS     SYS DOS.SYS \nFile DOS.SYS is locked! \n",
       false},
      {"doubled: open for output first, locked later",
       true,
       {"NOTES.TXT"},
       "NOTES   TXT NOTES.TXT \nFile NOTES.TXT is open for output! \n",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fixture::Image img = disk(c.doubled);
    fixture::write_file(dir.path("DOS.SYS"), fixture::pattern(720 * 125, 8));
    fixture::write_file(dir.path("NOTES.TXT"), fixture::pattern(50, 9));
    fixture::write_file(dir.path("NEW.DAT"), fixture::pattern(10, 10));
    const std::string sub_dup = host_path(dir.dir, "sub/dup.sys");
    mkdir(sub_dup.substr(0, sub_dup.rfind('/')).c_str(), 0755);
    fixture::write_file(sub_dup, fixture::pattern(60, 11));
    EXPECT_EQ(run_on(dir, img, "-i", c.names).out, c.out);
    fixture::Image expected = img;
    if (c.new_dat) fixture::add_file(expected, 4, "NEW.DAT", fixture::pattern(10, 10));
    EXPECT_EQ(fixture::load(dir.path("dos.atr")), expected);
  }
}

}  // namespace
