// DOS patterns in the names given to -e and -d: each file that matches, in
// directory order, is done as the same command given its own name would do
// it. -e names its PC file from the disk and never writes over a file there.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "fixture.h"
#include "harness.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The names of the files in folder dir, not below it.
std::set<std::string> files_in(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

// Normal files of both fields and of none, one locked, one open for output,
// one deleted; a name one letter shorter than another, and a short
// extension.
fixture::Image export_disk() {
  fixture::Image img = fixture::blank();
  fixture::add_file(img, 0, "GAME.BAS", fixture::pattern(300, 1));
  fixture::add_file(img, 1, "GAMES.BAS", fixture::pattern(20, 2));
  fixture::add_file(img, 2, "README", fixture::pattern(130, 3));
  fixture::add_file(img, 3, "DOS.SYS", fixture::pattern(40, 4), 0x62);
  fixture::add_file(img, 4, "OPEN.DAT", fixture::pattern(10, 5), 0x43);
  fixture::add_file(img, 5, "OLD.BAS", fixture::pattern(10, 6), 0x80);
  fixture::add_file(img, 6, "GAM.BAS", fixture::pattern(5, 7));
  fixture::add_file(img, 7, "X.B", fixture::pattern(126, 8));
  return img;
}

// Each PC file a pattern writes holds the bytes that -e of its own name
// writes, and no other file appears.
TEST(Patterns, ExportTakesEveryMatchInDirectoryOrder) {
  struct Case {
    const char* name;
    std::string pattern;
    std::string out;
    std::set<std::string> files;
  };
  const std::vector<Case> cases = {
      {"every file that may be read",
       "*.*",
       "GAME    BAS GAME.BAS \nGAMES   BAS GAMES.BAS \nREADME      README \nDOS     SYS DOS.SYS \n"
       "GAM     BAS GAM.BAS \nX       B   X.B \n",
       {"GAME.BAS", "GAMES.BAS", "README", "DOS.SYS", "GAM.BAS", "X.B"}},
      {"one extension", "*.BAS", "GAME    BAS GAME.BAS \nGAMES   BAS GAMES.BAS \nGAM     BAS GAM.BAS \n",
       {"GAME.BAS", "GAMES.BAS", "GAM.BAS"}},
      {"? on a padding space", "GAM?.BAS", "GAME    BAS GAME.BAS \nGAM     BAS GAM.BAS \n", {"GAME.BAS", "GAM.BAS"}},
      {"what follows * in its field is ignored", "G*X.BAS",
       "GAME    BAS GAME.BAS \nGAMES   BAS GAMES.BAS \nGAM     BAS GAM.BAS \n", {"GAME.BAS", "GAMES.BAS", "GAM.BAS"}},
      {"no dot: only files without an extension", "*", "README      README \n", {"README"}},
      {"? over the padding of a short extension", "*.B?", "X       B   X.B \n", {"X.B"}},
      {"a locked file is read", "DOS.*", "DOS     SYS DOS.SYS \n", {"DOS.SYS"}},
      {"upper-cased", "game.ba?", "GAME    BAS GAME.BAS \n", {"GAME.BAS"}},
      {"characters beyond the field are dropped", "DOS.SYST*", "DOS     SYS DOS.SYS \n", {"DOS.SYS"}},
      {"only a file open for output", "OPEN.*", "File OPEN.* not in Directory! \n", {}},
      {"only a deleted file", "OLD.*", "File OLD.* not in Directory! \n", {}},
      {"nothing", "*.COM", "File *.COM not in Directory! \n", {}},
  };
  const fixture::Image img = export_disk();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fixture::save(img, dir.path("disk.atr"));
    Result r = davazar({"-e", "disk.atr", c.pattern}, "", dir.dir);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, c.files.empty() ? 10 : 0);
    std::set<std::string> expected = c.files;
    expected.insert("disk.atr");
    EXPECT_EQ(files_in(dir.dir), expected);
    for (const std::string& name : c.files) {
      SCOPED_TRACE(name);
      TempDir one;
      fixture::save(img, one.path("disk.atr"));
      EXPECT_EQ(davazar({"-e", "disk.atr", name}, "", one.dir).out, "");
      EXPECT_EQ(fixture::read_file(dir.path(name)), fixture::read_file(one.path(name)));
    }
    EXPECT_EQ(fixture::load(dir.path("disk.atr")), img);
  }
}

// The PC files go into the folder the pattern's path names, by either
// separator; a file there of a name the disk gives is left alone, while a
// plain name still overwrites.
TEST(Patterns, ExportIntoTheFolderOfThePath) {
  TempDir dir;
  const fixture::Image img = export_disk();
  fixture::save(img, dir.path("disk.atr"));
  ASSERT_TRUE(std::filesystem::create_directory(dir.path("sub")));
  fixture::write_file(dir.path("sub/GAMES.BAS"), {'k', 'e', 'e', 'p'});

  Result r = davazar({"-e", "disk.atr", "sub/GAM*.BAS"}, "", dir.dir);
  EXPECT_EQ(r.out,
            "GAME    BAS sub/GAME.BAS \n"
            "GAMES   BAS sub/GAMES.BAS \n"
            "File sub/GAMES.BAS exists! \n"
            "GAM     BAS sub/GAM.BAS \n");
  EXPECT_EQ(r.status, 10);
  EXPECT_EQ(fixture::read_file(dir.path("sub/GAME.BAS")), fixture::pattern(300, 1));
  EXPECT_EQ(fixture::read_file(dir.path("sub/GAMES.BAS")), (Bytes{'k', 'e', 'e', 'p'}));
  EXPECT_EQ(fixture::read_file(dir.path("sub/GAM.BAS")), fixture::pattern(5, 7));

  r = davazar({"-e", "disk.atr", "sub\\X.*"}, "", dir.dir);
  EXPECT_EQ(r.out, "X       B   sub\\X.B \n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(fixture::read_file(host_path(dir.dir, "sub\\X.B")), fixture::pattern(126, 8));

  r = davazar({"-e", "disk.atr", "sub/GAMES.BAS"}, "", dir.dir);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(fixture::read_file(dir.path("sub/GAMES.BAS")), fixture::pattern(20, 2));
  EXPECT_EQ(fixture::load(dir.path("disk.atr")), img);
}

// Patterns and plain names in one run, each handled as a run of its own.
TEST(Patterns, AmongOtherNames) {
  TempDir dir;
  fixture::save(export_disk(), dir.path("disk.atr"));
  Result r = davazar({"-e", "disk.atr", "*.SYS", "README", "*.COM", "X.?"}, "", dir.dir);
  EXPECT_EQ(r.out, "DOS     SYS DOS.SYS \nFile *.COM not in Directory! \nX       B   X.B \n");
  EXPECT_EQ(r.status, 10);
  EXPECT_EQ(files_in(dir.dir), (std::set<std::string>{"disk.atr", "DOS.SYS", "README", "X.B"}));
}

// The disk a delete of the entries slots leaves: each flag 0x80, the sectors
// of its chain freed in the bitmap and counted.
fixture::Image deleted(fixture::Image img, const std::vector<int>& slots,
                       const std::vector<std::vector<unsigned>>& chains) {
  for (int slot : slots) {
    const std::vector<unsigned>& chain = chains[static_cast<std::size_t>(slot)];
    fixture::entry(img, slot)[0] = 0x80;
    for (unsigned s : chain) fixture::set_free(img, s, true);
    fixture::set_free_count(img, fixture::free_count(img) + static_cast<unsigned>(chain.size()));
  }
  return img;
}

// A delete takes each normal file and each file open for output that
// matches, even two of one name, each named first by its disk name as an
// export names it; each locked one that matches is named by its PC name.
TEST(Patterns, DeleteTakesEveryNormalOrOpenFileThatMatches) {
  struct Case {
    const char* name;
    std::string pattern;
    std::string out;
    std::vector<int> deleted;
  };
  fixture::Image img = fixture::blank();
  std::vector<std::vector<unsigned>> chains;
  chains.push_back(fixture::add_file(img, 0, "GAME.BAS", fixture::pattern(300, 1)));
  chains.push_back(fixture::add_file(img, 1, "CON.SYS", fixture::pattern(40, 2), 0x62));
  chains.push_back(fixture::add_file(img, 2, "GAMES.BAS", fixture::pattern(20, 3)));
  chains.push_back(fixture::add_file(img, 3, "OPEN.BAS", fixture::pattern(10, 4), 0x43));
  chains.push_back(fixture::add_file(img, 4, "X.DAT", fixture::pattern(130, 5)));
  chains.push_back(fixture::add_file(img, 5, "TWIN.DAT", fixture::pattern(200, 6)));
  chains.push_back(fixture::add_file(img, 6, "TWIN.DAT", fixture::pattern(20, 7)));
  chains.push_back(fixture::add_file(img, 7, "game    bas", fixture::pattern(20, 8)));
  chains.push_back({});
  fixture::set_entry(img, 8, 0x42, 1, 944, "BAD     DAT");  // its first sector lies beyond the disk
  const std::vector<Case> cases = {
      {"one extension, an open file with them", "*.BAS", "GAME    BAS \nGAMES   BAS \nOPEN    BAS \n", {0, 2, 3}},
      {"a locked file, by its PC name", "*.SYS", "File CON_.SYS is locked! \n", {}},
      {"two entries of one name", "TWIN.*", "TWIN    DAT \nTWIN    DAT \n", {5, 6}},
      {"?", "G?ME.BAS", "GAME    BAS \n", {0}},
      {"a damaged chain, by its PC name", "B*.DAT", "BAD     DAT \nFile BAD.DAT has a damaged sector chain! \n", {8}},
      {"every file",
       "*.*",
       "GAME    BAS \nFile CON_.SYS is locked! \nGAMES   BAS \nOPEN    BAS \nX       DAT \nTWIN    DAT \n"
       "TWIN    DAT \ngame    bas \nBAD     DAT \nFile BAD.DAT has a damaged sector chain! \n",
       {0, 2, 3, 4, 5, 6, 7, 8}},
      {"nothing", "*.ZZZ", "file *.ZZZ not in directory!\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fixture::save(img, dir.path("disk.atr"));
    Result r = davazar({"-d", "disk.atr", c.pattern}, "", dir.dir);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, failed(r.out));
    fixture::Image after = fixture::load(dir.path("disk.atr"));
    EXPECT_EQ(after, deleted(img, c.deleted, chains));
  }
}

// A delete of every file leaves a consistent disk with its locked files on it.
TEST(Patterns, DeleteOfEveryFileOfASystemDisk) {
  TempDir dir;
  fixture::Image img = fixture::system_disk();
  std::vector<std::vector<unsigned>> chains = {{}, {}};
  chains.push_back(fixture::add_file(img, 2, "GAME.BAS", fixture::pattern(3000, 1)));
  chains.push_back(fixture::add_file(img, 3, "NOTES.TXT", fixture::pattern(400, 2)));
  fixture::save(img, dir.path("disk.atr"));
  Result r = davazar({"-d", "disk.atr", "*.*"}, "", dir.dir);
  EXPECT_EQ(r.out, "File DOS.SYS is locked! \nFile DUP.SYS is locked! \nGAME    BAS \nNOTES   TXT \n");
  EXPECT_EQ(r.status, 10);
  fixture::Image after = fixture::load(dir.path("disk.atr"));
  EXPECT_EQ(after, deleted(img, {2, 3}, chains));
  EXPECT_EQ(fixture::check(after), "");
}

}  // namespace
