// -x: every file that -e may read, into a folder, each PC file named from its
// disk name and created only where no file of that name is.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "fixture.h"
#include "harness.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Everything below folder dir, files and folders, by their paths from it.
std::set<std::string> tree(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    out.insert(e.path().string().substr(dir.size() + 1));
  return out;
}

// Names a PC file can hold as they are, and names it cannot, beside files
// that are not exported: one open for output and one deleted. A long file
// that crosses sector 720 on enhanced density.
TEST(ExportAll, IntoANewFolderOnEveryLayout) {
  struct File {
    std::string name11;  // as stored
    int flag;
    std::size_t size;
    std::string pc_name;  // in the folder; none when not exported
  };
  const std::vector<File> files = {
      {"GAME    BAS", fixture::DOS_FLAG, 300, "GAME.BAS"},
      {"DOS     SYS", 0x62, 40, "DOS.SYS"},
      {"OPEN    DAT", 0x43, 10, ""},
      {"OLD     DAT", 0x80, 10, ""},
      {"CON     TXT", fixture::DOS_FLAG, 20, "CON_.TXT"},
      {"..         ", fixture::DOS_FLAG, 1, "__"},
      {"A/B     ../", fixture::DOS_FLAG, 2, "A_B.___"},
      {"\x01\x9BZ     \x7F  ", fixture::DOS_FLAG, 3, "__Z._"},
      {"        BAS", fixture::DOS_FLAG, 4, "_.BAS"},
      {"Mixed   cAs", fixture::DOS_FLAG, 5, "Mixed.cAs"},
      {std::string("AB\0\0\0\0\0\0TXT", 11), fixture::DOS_FLAG, 6, "AB______.TXT"},
      {"README     ", fixture::DOS_FLAG, 130, "README"},
      {"BIG     DAT", fixture::DOS_FLAG, 20000, "BIG.DAT"},
  };
  const std::string out =
      "GAME    BAS out/GAME.BAS \n"
      "DOS     SYS out/DOS.SYS \n"
      "CON     TXT out/CON_.TXT \n"
      "..          out/__ \n"
      "A/B     ../ out/A_B.___ \n"
      "\x01\x9BZ     \x7F   out/__Z._ \n"
      "        BAS out/_.BAS \n"
      "Mixed   cAs out/Mixed.cAs \n"
      "AB      TXT out/AB______.TXT \n"
      "README      out/README \n"
      "BIG     DAT out/BIG.DAT \n";
  for (const fixture::Layout& l : fixture::every_layout()) {
    SCOPED_TRACE(l.name);
    TempDir dir;
    fixture::Image img = fixture::blank(l);
    for (std::size_t i = 0; i < files.size(); i++) {
      const int slot = static_cast<int>(i);
      const unsigned from = files[i].name11 == "BIG     DAT" && l.density == DENSITY_ENHANCED ? 715 : 1;
      fixture::add_file(img, slot, "X", fixture::pattern(files[i].size, static_cast<unsigned>(i)), files[i].flag, from);
      std::copy(files[i].name11.begin(), files[i].name11.end(), fixture::entry(img, slot) + 5);
    }
    fixture::save(img, dir.path("disk.atr"));
    Result r = davazar({"-x", "disk.atr", "out"}, "", dir.dir);
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    std::set<std::string> expected = {"disk.atr", "out"};
    for (const File& f : files)
      if (!f.pc_name.empty()) expected.insert("out/" + f.pc_name);
    EXPECT_EQ(tree(dir.dir), expected) << "nothing is written outside the folder";
    for (std::size_t i = 0; i < files.size(); i++) {
      if (files[i].pc_name.empty()) continue;
      SCOPED_TRACE(files[i].pc_name);
      EXPECT_EQ(fixture::read_file(dir.path("out/" + files[i].pc_name)),
                fixture::pattern(files[i].size, static_cast<unsigned>(i)));
    }
    for (const std::string name : {"GAME.BAS", "DOS.SYS", "README", "BIG.DAT"}) {
      SCOPED_TRACE(name);
      EXPECT_EQ(davazar({"-e", "disk.atr", name}, "", dir.dir).out, "");
      EXPECT_EQ(fixture::read_file(dir.path(name)), fixture::read_file(dir.path("out/" + name))) << "as -e writes it";
    }
    EXPECT_EQ(fixture::load(dir.path("disk.atr")), img);
  }
}

// A file already in the folder is left alone and told, after the line of the
// file that would have gone there; so is a link of that name, even one that
// points nowhere; the files after it are exported all the same.
TEST(ExportAll, IntoAFolderThatHoldsFiles) {
  TempDir dir;
  fixture::Image img = fixture::blank();
  fixture::add_file(img, 0, "GAME.BAS", fixture::pattern(300, 1));
  fixture::add_file(img, 1, "README", fixture::pattern(20, 2));
  fixture::add_file(img, 2, "NEW.DAT", fixture::pattern(30, 3));
  fixture::save(img, dir.path("disk.atr"));
  ASSERT_EQ(mkdir(dir.path("out").c_str(), 0755), 0);
  fixture::write_file(dir.path("out/GAME.BAS"), {'k', 'e', 'e', 'p'});
  const bool links = !windows_build();
  if (links) {
    ASSERT_EQ(symlink("../victim", dir.path("out/README").c_str()), 0);
  } else {
    fixture::write_file(dir.path("out/README"), {});
  }

  Result r = davazar({"-x", "disk.atr", "out"}, "", dir.dir);
  EXPECT_EQ(r.out,
            "GAME    BAS out/GAME.BAS \n"
            "File out/GAME.BAS exists! \n"
            "README      out/README \n"
            "File out/README exists! \n"
            "NEW     DAT out/NEW.DAT \n");
  EXPECT_EQ(r.status, 10);
  EXPECT_EQ(fixture::read_file(dir.path("out/GAME.BAS")), (Bytes{'k', 'e', 'e', 'p'}));
  EXPECT_EQ(fixture::read_file(dir.path("out/NEW.DAT")), fixture::pattern(30, 3));
  struct stat st;
  EXPECT_NE(lstat(dir.path("victim").c_str(), &st), 0) << "a link is not followed";
}

// A name the disk holds twice, and two names that differ in case alone: the
// second of each is told when a file of its name is there, on a file system
// that ignores case too (as the Windows build's does).
TEST(ExportAll, NamesThatMeetInTheFolder) {
  TempDir dir;
  fixture::Image img = fixture::blank();
  fixture::add_file(img, 0, "TWIN.DAT", fixture::pattern(200, 1));
  fixture::add_file(img, 1, "TWIN.DAT", fixture::pattern(20, 2));
  fixture::add_file(img, 2, "Game    bas", fixture::pattern(30, 3));
  fixture::add_file(img, 3, "GAME    BAS", fixture::pattern(40, 4));
  fixture::save(img, dir.path("disk.atr"));
  Result r = davazar({"-x", "disk.atr", "out"}, "", dir.dir);
  const std::string clash = windows_build() ? "File out/GAME.BAS exists! \n" : "";
  EXPECT_EQ(r.out,
            "TWIN    DAT out/TWIN.DAT \n"
            "TWIN    DAT out/TWIN.DAT \n"
            "File out/TWIN.DAT exists! \n"
            "Game    bas out/Game.bas \n"
            "GAME    BAS out/GAME.BAS \n" +
                clash);
  EXPECT_EQ(r.status, 10);
  EXPECT_EQ(fixture::read_file(dir.path("out/TWIN.DAT")), fixture::pattern(200, 1)) << "the first of the name";
  EXPECT_EQ(fixture::read_file(dir.path("out/Game.bas")), fixture::pattern(30, 3));
}

// The folder given, or none; a folder that cannot be made stops the export
// before anything is read.
TEST(ExportAll, Folders) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string out;
    int status;
    std::set<std::string> after;  // below the test's folder
  };
  const std::set<std::string> untouched = {"disk.atr", "empty.atr", "file"};
  auto with = [&](std::vector<std::string> more) {
    std::set<std::string> s = untouched;
    s.insert(more.begin(), more.end());
    return s;
  };
  const std::vector<Case> cases = {
      {"no folder: the current one", {"-x", "disk.atr"}, "GAME    BAS GAME.BAS \nREADME      README \n", 0,
       with({"GAME.BAS", "README"})},
      {"a folder that ends in a slash", {"-x", "disk.atr", "out/"},
       "GAME    BAS out/GAME.BAS \nREADME      out/README \n", 0, with({"out", "out/GAME.BAS", "out/README"})},
      {"a new folder", {"-x", "disk.atr", "out"}, "GAME    BAS out/GAME.BAS \nREADME      out/README \n", 0,
       with({"out", "out/GAME.BAS", "out/README"})},
      {"an empty disk: the folder made, nothing printed", {"-x", "empty.atr", "new"}, "", 0, with({"new"})},
      {"onto a file", {"-x", "disk.atr", "file"}, "Can't make folder file! \n", 10, untouched},
      {"its last part only", {"-x", "disk.atr", "a/b"}, "Can't make folder a/b! \n", 10, untouched},
      {"an empty name", {"-x", "disk.atr", ""}, "Can't make folder ! \n", 10, untouched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fixture::Image img = fixture::blank();
    fixture::add_file(img, 0, "GAME.BAS", fixture::pattern(300, 1));
    fixture::add_file(img, 1, "README", fixture::pattern(20, 2));
    fixture::save(img, dir.path("disk.atr"));
    fixture::save(fixture::blank(), dir.path("empty.atr"));
    fixture::write_file(dir.path("file"), {'f'});
    Result r = davazar(c.args, "", dir.dir);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(tree(dir.dir), c.after);
    EXPECT_EQ(fixture::read_file(dir.path("file")), Bytes{'f'});
  }
}

// A new folder gets the permissions the umask leaves to one.
TEST(ExportAll, ANewFolderTakesTheUmask) {
  if (windows_build()) GTEST_SKIP() << "POSIX permission bits";
  TempDir dir;
  fixture::save(fixture::blank(), dir.path("disk.atr"));
  const mode_t mask = umask(027);
  Result r = davazar({"-x", "disk.atr", "out"}, "", dir.dir);
  umask(mask);
  EXPECT_EQ(r.status, 0);
  struct stat st;
  ASSERT_EQ(stat(dir.path("out").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);
}

// The image itself is never a PC file of the export.
TEST(ExportAll, NeverOverTheImage) {
  TempDir dir;
  fixture::Image img = fixture::blank();
  fixture::add_file(img, 0, "disk    atr", fixture::pattern(300, 1));
  fixture::save(img, dir.path("disk.atr"));
  const Bytes before = fixture::read_file(dir.path("disk.atr"));
  Result r = davazar({"-x", "disk.atr"}, "", dir.dir);
  EXPECT_EQ(r.out, "disk    atr disk.atr \nFile disk.atr exists! \n");
  EXPECT_EQ(r.status, 10);
  EXPECT_EQ(fixture::read_file(dir.path("disk.atr")), before);
}

}  // namespace
