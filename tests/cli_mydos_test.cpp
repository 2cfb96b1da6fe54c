// MyDOS disks: recognised at open, read through their folders by > paths,
// exported whole as a tree of PC folders, and refused by the changing verbs
// unless they are the 720-sector disks DOS 2 shares.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "fixture.h"
#include "harness.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// HELLO.TXT and the folder GAMES in the root; PAC.COM, the folder ARCADE and
// ZAP.COM in GAMES; ROCK.COM in ARCADE. The files lie from sector from on.
struct Sample {
  // The image under construction. Tests copy a whole Sample before changing it, so one test's
  // damage cannot reach another.
  fixture::MyDos disk;
  // First directory sectors of the two folders, as add_folder returned them. They are handed back
  // to add_file, add_folder and set_entry to name the folder being worked on, just as 361 names
  // the root.
  unsigned games, arcade;
};

// 0x9B is the Atari end of line. Export copies it unchanged, while -t turns it into a newline.
const Bytes HELLO = {'H', 'E', 'L', 'L', 'O', 0x9B};

Sample sample(unsigned sectors, unsigned sector_len, bool full_boot, unsigned from) {
  Sample s{fixture::mydos(sectors, sector_len, full_boot), 0, 0};
  fixture::MyDos& d = s.disk;
  d.add_file(361, 0, "HELLO.TXT", HELLO, from);
  s.games = d.add_folder(361, 1, "GAMES");
  d.add_file(s.games, 0, "PAC.COM", fixture::pattern(300, 1), from);
  s.arcade = d.add_folder(s.games, 1, "ARCADE");
  d.add_file(s.games, 2, "ZAP.COM", fixture::pattern(5, 2), from);
  d.add_file(s.arcade, 0, "ROCK.COM", fixture::pattern(130, 3), from);
  return s;
}

// One image and how to store it. The extension in image and the flag atr must agree, and sample
// must stay unchanged if its counts are to match the file that put writes.
struct Disk {
  const char* name;
  std::string image;
  Sample sample;
  bool atr;
  bool read_only;  // all but the 720-sector disks of total 708
};

// Builds all the samples anew at each call. The order is relied on: entry 0 is the shared
// 720-sector disk and entry 2 the ATR of 2,000 sectors of 128 bytes, and tests pick them by index.
// The last argument of sample places the files where a short link would fail: 721 is beyond a DOS
// 2 disk, and 1100 and 1500 do not fit in ten bits, whose limit is 1,023.
std::vector<Disk> every_disk() {
  return {
      {"720 sectors of total 708, shared with DOS 2", "disk.xfd", sample(720, 128, false, 4), false, false},
      {"943 sectors, VTOC byte 0 of 2, files beyond 720", "disk.xfd", sample(943, 128, false, 721), false, true},
      {"2,000 sectors of 128 bytes, 16-bit links beyond 1,023", "disk.atr", sample(2000, 128, false, 1500), true, true},
      {"2,000 sectors of 256 bytes, sectors 1-3 of 128", "disk.atr", sample(2000, 256, false, 1500), true, true},
      {"2,000 sectors of 256 bytes, sectors 1-3 of 256", "disk.atr", sample(2000, 256, true, 1500), true, true},
      {"an XFD of 1,440 sectors of 128 bytes", "disk.xfd", sample(1440, 128, false, 1100), false, true},
  };
}

// The counts the listing ends with, as the VTOC gives them.
std::string counts(fixture::MyDos& d) {
  // Sector 360 is the VTOC, with the total in bytes 1-2 and the free count in bytes 3-4. Reading
  // them from the image keeps the expected text right after a test has changed them.
  const std::uint8_t* v = d.sector(360);
  return "\n" + std::to_string(get16(v + 3)) + " of " + std::to_string(get16(v + 1)) + " sectors free\n";
}

// The sector count as the listing prints it, in three digits. Three bytes of each sector are not
// data, so 300 bytes give 300 / 125 + 1 = 003 in sectors of 128 bytes and 300 / 253 + 1 = 002 in
// sectors of 256. The formula suits lengths that do not fill their last sector exactly, as 300 and
// 130 do not.
std::string count3(std::size_t bytes, unsigned sector_len) {
  char text[8];
  std::snprintf(text, sizeof text, "%3.3u", static_cast<unsigned>(bytes / (sector_len - 3) + 1));
  return text;
}

// Everything below folder dir, files and folders, by their paths from it.
std::set<std::string> tree(const std::string& dir) {
  // A set, because the iterator promises no order.
  std::set<std::string> out;
  // The iterator does not enter linked folders by default, and it throws when dir does not exist.
  // The cut of dir.size() + 1 also takes off the separator.
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    out.insert(e.path().string().substr(dir.size() + 1));
  return out;
}

// Stores the image under the name the test then passes to davazar; the flag atr chooses the form
// of the file.
void put(const TempDir& dir, const Disk& disk) {
  fixture::write_file(dir.path(disk.image), disk.sample.disk.file(disk.atr));
}

// Each path runs in a new folder on a newly written image, so no run sees what another left
// behind.
TEST(MyDos, ListsTheRootAndEachFolder) {
  for (Disk disk : every_disk()) {
    SCOPED_TRACE(disk.name);
    const unsigned ss = disk.sample.disk.sector_len;
    // The closing line counts the whole disk, so it is the same for the root and for both folders.
    const std::string end = counts(disk.sample.disk);
    // A folder is marked with a colon and counts 008, the eight sectors of its directory, whatever
    // it holds.
    const std::string root = "00   HELLO    TXT 001\n01 : GAMES        008\n" + end;
    const std::string games =
        "00   PAC      COM " + count3(300, ss) + "\n01 : ARCADE       008\n02   ZAP      COM 001\n" + end;
    const std::string arcade = "00   ROCK     COM " + count3(130, ss) + "\n" + end;
    // The spellings that must agree: no path or a lone > is the root, a > at either end changes
    // nothing, case is ignored, a PC folder before the slash is dropped, and a second name is not
    // looked at, so NOPE in the last run does no harm.
    const std::vector<std::pair<std::vector<std::string>, std::string>> runs = {
        {{}, root},
        {{">"}, root},
        {{"GAMES"}, games},
        {{">GAMES"}, games},
        {{"GAMES>"}, games},
        {{"games"}, games},
        {{"GAMES>ARCADE"}, arcade},
        {{"x/GAMES>ARCADE>"}, arcade},
        {{"GAMES", "NOPE"}, games},
    };
    for (const auto& run : runs) {
      // The root run without a path has no element 0 to read, hence the test for empty.
      SCOPED_TRACE(run.first.empty() ? "root" : run.first[0]);
      TempDir dir;
      put(dir, disk);
      std::vector<std::string> args = {"-p", disk.image};
      args.insert(args.end(), run.first.begin(), run.first.end());
      Result r = davazar(args, "", dir.dir);
      EXPECT_EQ(r.out, run.second);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 0);
    }
    // A path must lead to a folder, starting at the root: files are refused, and ARCADE alone is
    // not found because it lies in GAMES.
    for (const char* missing : {"NOPE", "GAMES>NOPE", "HELLO.TXT", "GAMES>PAC.COM", "ARCADE"}) {
      SCOPED_TRACE(missing);
      TempDir dir;
      put(dir, disk);
      Result r = davazar({"-p", disk.image, missing}, "", dir.dir);
      EXPECT_EQ(r.out, std::string("File ") + missing + " not in Directory! \n");
      EXPECT_EQ(r.status, 10);
    }
  }
}

// Exact names are exported silently, whereas a pattern prints a line for each file it takes. A
// missing name is reported on standard output by -e but on standard error by -t, whose standard
// output carries the text of the files.
TEST(MyDos, ExportsAndTypesByPaths) {
  for (Disk disk : every_disk()) {
    SCOPED_TRACE(disk.name);
    {
      TempDir dir;
      put(dir, disk);
      std::filesystem::create_directory(dir.path("out"));
      // What stands before the slash is the PC folder and the rest is the path on the disk. The PC
      // file takes just the last part, so ROCK.COM lands in out itself, with no GAMES or ARCADE
      // below it.
      Result r = davazar({"-e", disk.image, "GAMES>PAC.COM", "out/GAMES>ARCADE>ROCK.COM", ">HELLO.TXT"}, "", dir.dir);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(fixture::read_file(dir.path("PAC.COM")), fixture::pattern(300, 1));
      EXPECT_EQ(fixture::read_file(dir.path("out/ROCK.COM")), fixture::pattern(130, 3));
      EXPECT_EQ(fixture::read_file(dir.path("HELLO.TXT")), HELLO);
    }
    {
      TempDir dir;
      put(dir, disk);
      // ARCADE lies between the two matches, and neither it nor ROCK.COM inside it is taken.
      Result r = davazar({"-e", disk.image, "GAMES>*.COM"}, "", dir.dir);
      EXPECT_EQ(r.out, "PAC     COM PAC.COM \nZAP     COM ZAP.COM \n");
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(fixture::read_file(dir.path("ZAP.COM")), fixture::pattern(5, 2));
      EXPECT_EQ(tree(dir.dir), (std::set<std::string>{disk.image, "PAC.COM", "ZAP.COM"})) << "no folder is exported";
    }
    // The ways to miss: an unknown folder, a folder in place of a file, a file in the wrong
    // folder, a file used as a folder, and a pattern that matches nothing. The message repeats the
    // name as it was typed.
    for (const char* missing : {"NOPE>PAC.COM", "GAMES", "GAMES>ARCADE", "PAC.COM", "GAMES>ARCADE>PAC.COM",
                                "HELLO.TXT>PAC.COM", "GAMES>*.TXT"}) {
      SCOPED_TRACE(missing);
      TempDir dir;
      put(dir, disk);
      Result r = davazar({"-e", disk.image, missing}, "", dir.dir);
      EXPECT_EQ(r.out, std::string("File ") + missing + " not in Directory! \n");
      EXPECT_EQ(r.status, 10);
      // The image is the one file left, so a failed export leaves no empty PC file behind.
      EXPECT_EQ(tree(dir.dir), std::set<std::string>{disk.image});
    }
    {
      TempDir dir;
      put(dir, disk);
      Result r =
          davazar({"-t", disk.image, "HELLO.TXT", "GAMES>ZAP.COM", "GAMES>ARCADE>*.*", "GAMES>NOPE"}, "", dir.dir);
      Bytes zap = fixture::pattern(5, 2), rock = fixture::pattern(130, 3);
      std::string text = "HELLO\n";
      // The translation of -t: 0x9B becomes a newline, 0x7F a tab, and other bytes pass unchanged.
      // The expected text applies it byte by byte because the patterns may contain either value.
      for (std::uint8_t c : zap) text += static_cast<char>(c == 0x9B ? '\n' : c == 0x7F ? '\t' : c);
      for (std::uint8_t c : rock) text += static_cast<char>(c == 0x9B ? '\n' : c == 0x7F ? '\t' : c);
      EXPECT_EQ(r.out, text);
      EXPECT_EQ(r.err, "File GAMES>NOPE not in Directory! \n");
      // One missing name is enough for status 10, though the names before it were typed in full.
      EXPECT_EQ(r.status, 10);
    }
  }
}

TEST(MyDos, ExportsTheWholeTree) {
  // The files of a folder come before its subfolders: ZAP.COM in entry 2 precedes the contents of
  // ARCADE in entry 1. Folders get no line of their own.
  const std::string lines =
      "HELLO   TXT tree/HELLO.TXT \n"
      "PAC     COM tree/GAMES/PAC.COM \n"
      "ZAP     COM tree/GAMES/ZAP.COM \n"
      "ROCK    COM tree/GAMES/ARCADE/ROCK.COM \n";
  for (Disk disk : every_disk()) {
    SCOPED_TRACE(disk.name);
    TempDir dir;
    put(dir, disk);
    // The folder tree is not made beforehand, so -x has to create it along with those below it.
    Result r = davazar({"-x", disk.image, "tree"}, "", dir.dir);
    EXPECT_EQ(r.out, lines);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(tree(dir.path("tree")), (std::set<std::string>{"HELLO.TXT", "GAMES", "GAMES/PAC.COM", "GAMES/ZAP.COM",
                                                             "GAMES/ARCADE", "GAMES/ARCADE/ROCK.COM"}));
    EXPECT_EQ(fixture::read_file(dir.path("tree/GAMES/ARCADE/ROCK.COM")), fixture::pattern(130, 3));

    // Again: the folders are there, the files are left alone.
    r = davazar({"-x", disk.image, "tree"}, "", dir.dir);
    EXPECT_EQ(r.out,
              "HELLO   TXT tree/HELLO.TXT \nFile tree/HELLO.TXT exists! \n"
              "PAC     COM tree/GAMES/PAC.COM \nFile tree/GAMES/PAC.COM exists! \n"
              "ZAP     COM tree/GAMES/ZAP.COM \nFile tree/GAMES/ZAP.COM exists! \n"
              "ROCK    COM tree/GAMES/ARCADE/ROCK.COM \nFile tree/GAMES/ARCADE/ROCK.COM exists! \n");
    // Existing files count as failures, existing folders do not.
    EXPECT_EQ(r.status, 10);
  }
}

// A PC folder that is a link, or a file, is no folder -x makes or writes
// through; the rest of the tree is written.
TEST(MyDos, ExportOfAllFollowsNoLinkItDidNotMake) {
  const Disk disk = every_disk()[2];
  for (bool link : {true, false}) {
    if (link && windows_build()) continue;  // links made on the host are not links to the program
    SCOPED_TRACE(link ? "a link" : "a file");
    TempDir dir;
    put(dir, disk);
    std::filesystem::create_directories(dir.path("tree"));
    std::filesystem::create_directories(dir.path("elsewhere"));
    // The target of a link is resolved from the folder holding the link, so ../elsewhere, seen
    // from tree, is the folder made above.
    if (link)
      ASSERT_EQ(symlink("../elsewhere", dir.path("tree/GAMES").c_str()), 0);
    else
      fixture::write_file(dir.path("tree/GAMES"), {'1'});
    Result r = davazar({"-x", disk.image, "tree"}, "", dir.dir);
    // Nothing from GAMES follows its message: when a folder cannot be made, its files and ARCADE
    // below it are not tried.
    EXPECT_EQ(r.out, "HELLO   TXT tree/HELLO.TXT \nCan't make folder tree/GAMES! \n");
    EXPECT_EQ(r.status, 10);
    // Had the link been followed, PAC.COM and the rest would have turned up here.
    EXPECT_TRUE(tree(dir.path("elsewhere")).empty());
  }
}

// The changing verbs refuse a MyDOS disk DOS 2 does not share before they
// read or write it; the menu's import and delete say so
// and the menu goes on. The 720-sector disk keeps the changes on its root.
TEST(MyDos, ChangesRefusedUnlessShared) {
  // IMAGE holds the place of the image name, which the loop fills in for each disk.
  const std::vector<std::vector<std::string>> runs = {
      {"-a", "IMAGE", "NEW.TXT"}, {"-d", "IMAGE", "HELLO.TXT"}, {"-f", "IMAGE"},
      {"-i", "IMAGE", "NEW.TXT"}, {"-l", "IMAGE", "HELLO.TXT"}, {"-r", "IMAGE", "HELLO.TXT", "NEW.TXT"},
      {"-u", "IMAGE", "HELLO.TXT"},
  };
  for (const Disk& disk : every_disk()) {
    if (!disk.read_only) continue;
    SCOPED_TRACE(disk.name);
    const Bytes bytes = disk.sample.disk.file(disk.atr);
    // Taken by value, since args[1] is overwritten.
    for (std::vector<std::string> args : runs) {
      SCOPED_TRACE(args[0]);
      args[1] = disk.image;
      TempDir dir;
      fixture::write_file(dir.path(disk.image), bytes);
      // The PC file exists, so -a and -i cannot fail for want of it and the refusal must come from
      // the disk.
      fixture::write_file(dir.path("NEW.TXT"), {'2'});
      Result r = davazar(args, "", dir.dir);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "Read-only MyDOS image: " + disk.image + " \n");
      // Status 5 means the image was refused as a whole, in contrast to 10 for a name that failed.
      EXPECT_EQ(r.status, 5);
      EXPECT_EQ(fixture::read_file(dir.path(disk.image)), bytes);
    }
    TempDir dir;
    fixture::write_file(dir.path(disk.image), bytes);
    // The input is three menu keys and no file name: 3 and 4 are refused without one being asked
    // for, and x ends the menu with status 0.
    Result r = davazar({disk.image}, "34x", dir.dir);
    EXPECT_EQ(r.status, 0);
    const std::string line = "Read-only MyDOS image: " + disk.image + " \n";
    // One line for each refused key; the second shows that the menu carried on after the first.
    EXPECT_EQ(r.err, line + line);
    EXPECT_EQ(fixture::read_file(dir.path(disk.image)), bytes);
  }

  Disk shared = every_disk()[0];
  TempDir dir;
  put(dir, shared);
  Result r = davazar({"-d", shared.image, "HELLO.TXT"}, "", dir.dir);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  r = davazar({"-p", shared.image}, "", dir.dir);
  // Two listing lines of 22 characters make 44. The deleted file keeps its line, marked D, and the
  // folder after it is still listed. The counts that follow are left out of the comparison.
  EXPECT_EQ(r.out.substr(0, 44), "00 D HELLO    TXT 001\n01 : GAMES        008\n");
}

// A disk of the DOS 2 family stays one: a folder entry behind an entry never
// used, or on a disk of total 707, is an entry the listing does not know;
// and > is a byte of a name.
TEST(MyDos, OtherDisksKeepTheirHandling) {
  struct Case {
    const char* name;
    unsigned total;
    int folder_slot;
  };
  // The first case has GAMES directly after HELLO.TXT, so the total of 707 is all that keeps the
  // disk from being MyDOS. In the second the total is 708, but entry 1 was never used and the
  // directory ends before the folder in entry 2.
  for (const Case& c : {Case{"total 707", 707, 1}, Case{"folder after an entry never used", 708, 2}}) {
    SCOPED_TRACE(c.name);
    fixture::MyDos d = fixture::mydos(720);
    d.add_file(361, 0, "HELLO.TXT", HELLO);
    d.add_folder(361, c.folder_slot, "GAMES");
    put16(d.sector(360) + 1, static_cast<std::uint16_t>(c.total));
    TempDir dir;
    fixture::write_file(dir.path("disk.xfd"), d.bytes);
    Result r = davazar({"-p", "disk.xfd", "GAMES"}, "", dir.dir);
    // GAMES is ignored as an argument here, where a MyDOS disk would search for it and either list
    // it or report it missing.
    EXPECT_EQ(r.out, "00   HELLO    TXT 001\n" + counts(d));
    EXPECT_EQ(r.status, 0);
    r = davazar({"-x", "disk.xfd"}, "", dir.dir);
    EXPECT_EQ(r.out, "HELLO   TXT HELLO.TXT \n");
    EXPECT_EQ(tree(dir.dir), (std::set<std::string>{"disk.xfd", "HELLO.TXT"}));
  }
  fixture::Image img = fixture::blank();
  fixture::add_file(img, 0, "A>B", {'7'});
  TempDir dir;
  fixture::save(img, dir.path("disk.xfd"));
  Result r = davazar({"-t", "disk.xfd", "A>B"}, "", dir.dir);  // no PC file: Windows takes no > in a name
  EXPECT_EQ(r.out, "7");
  EXPECT_EQ(r.status, 0);
}

// Damage ends a file's walk or a folder's as a damaged chain, named by the
// disk path; the rest is read.
TEST(MyDos, BoundsOfTheWalks) {
  // Entries 0 and 1 of the root are taken by the sample, so the damaged files and folders start at
  // entry 2.
  Sample s = sample(2000, 128, false, 1500);
  fixture::MyDos& d = s.disk;
  const std::vector<unsigned> loop = d.add_file(361, 2, "LOOP.DAT", fixture::pattern(400, 4), 1600);
  // 400 bytes fill three sectors of 125 and part of a fourth. The third now leads back to the
  // first, so the walk can collect 3 * 125 = 375 bytes before it meets a sector again.
  d.set_link(loop[2], 2, loop[0], true);
  const std::vector<unsigned> out = d.add_file(361, 3, "OUT.DAT", fixture::pattern(200, 5), 1700);
  // One past the last sector, 2,000.
  d.set_link(out[0], 3, 2001, true);
  const std::vector<unsigned> vtoc = d.add_file(361, 4, "VTOC.DAT", fixture::pattern(200, 6), 1750);
  d.set_link(vtoc[0], 4, 359, true);  // the second VTOC sector of 2,000 sectors of 128 bytes
  // An entry of GAMES that leads back to GAMES itself. Without a check for folders already
  // entered, -x would go down it for ever. The flag adds the locked bit 0x20 to the folder bit
  // 0x10, and the entry must still count as a folder.
  d.set_entry(s.games, 3, 0x30, 8, s.games, fixture::dosname("SELF"));
  // A second way into ARCADE, from the root. It can be listed by itself, but in -x ARCADE has
  // already been entered through GAMES, so TWIN is refused.
  d.set_entry(361, 5, 0x10, 8, s.arcade, fixture::dosname("TWIN"));
  // The eight sectors of a folder must all lie on the disk; the last start that fits is 1,993.
  d.set_entry(361, 6, 0x10, 8, 1998, fixture::dosname("EDGE"));  // 1,998-2,005
  // DEEP holds D2, which holds D3, and so on to D17, which holds a file.
  unsigned folder = d.add_folder(361, 7, "DEEP", 800);
  std::string path = "DEEP";
  // DEEP is the first level and D17 the seventeenth, one more than a walk goes down.
  for (int depth = 2; depth <= 17; depth++) {
    folder = d.add_folder(folder, 0, "D" + std::to_string(depth), 800);
    path += ">D" + std::to_string(depth);
  }
  d.add_file(folder, 0, "BOTTOM.TXT", HELLO);
  // Dropping the last part leaves the path to D16, the deepest folder that can still be listed;
  // its one entry is D17.
  const std::string deep16 = path.substr(0, path.rfind('>'));

  TempDir dir;
  fixture::write_file(dir.path("disk.atr"), d.file(true));
  struct Run {
    std::vector<std::string> args;
    std::string out;
  };
  // When a folder on the way is at fault, the message names the path up to that folder, not the
  // whole name: GAMES>SELF>PAC.COM is reported as GAMES>SELF. The runs share one PC folder, and
  // the file LOOP.DAT leaves there is checked afterwards.
  const std::vector<Run> runs = {
      {{"-e", "disk.atr", "LOOP.DAT"}, "File LOOP.DAT has a damaged sector chain! \n"},
      {{"-e", "disk.atr", "OUT.DAT"}, "File OUT.DAT has a damaged sector chain! \n"},
      {{"-e", "disk.atr", "VTOC.DAT"}, "File VTOC.DAT has a damaged sector chain! \n"},
      {{"-p", "disk.atr", "GAMES>SELF"}, "File GAMES>SELF has a damaged sector chain! \n"},
      {{"-e", "disk.atr", "GAMES>SELF>PAC.COM"}, "File GAMES>SELF has a damaged sector chain! \n"},
      {{"-p", "disk.atr", "EDGE"}, "File EDGE has a damaged sector chain! \n"},
      {{"-p", "disk.atr", path}, "File " + path + " has a damaged sector chain! \n"},
      {{"-p", "disk.atr", deep16}, "00 : D17          008\n" + counts(d)},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.args[2]);
    Result r = davazar(run.args, "", dir.dir);
    EXPECT_EQ(r.out, run.out);
    EXPECT_EQ(r.status, run.out.find("damaged") != std::string::npos ? 10 : 0);
  }
  // The PC file is kept with what was read before the damage was met.
  EXPECT_EQ(fixture::read_file(dir.path("LOOP.DAT")), fixture::pattern(375, 4)) << "the bytes before the loop";

  Result r = davazar({"-p", "disk.atr", "TWIN"}, "", dir.dir);
  EXPECT_EQ(r.out.substr(0, 22), "00   ROCK     COM 002\n") << "a folder named twice is entered once in each walk";

  // Damage does not stop -x: it reports each bad folder, goes on with the rest, and ends with 10.
  r = davazar({"-x", "disk.atr", "tree"}, "", dir.dir);
  EXPECT_EQ(r.status, 10);
  EXPECT_NE(r.out.find("File GAMES>SELF has a damaged sector chain! \n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("File TWIN has a damaged sector chain! \n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("File EDGE has a damaged sector chain! \n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("File " + path + " has a damaged sector chain! \n"), std::string::npos) << r.out;
  EXPECT_EQ(fixture::read_file(dir.path("tree/GAMES/ARCADE/ROCK.COM")), fixture::pattern(130, 3));
  struct stat st;
  // A folder refused before its contents are read gets no PC folder, whereas DEEP, sound down to
  // its sixteenth level, does.
  EXPECT_EQ(stat(dir.path("tree/TWIN").c_str(), &st), -1);
  EXPECT_EQ(stat(dir.path("tree/DEEP").c_str(), &st), 0);
}

}  // namespace

namespace {

// What the VTOC and the image's length make of a disk, once at open: MyDOS
// of the image's size, the DOS 2 family as today, or a refusal as today.
TEST(MyDos, RecognisedOnceAtOpen) {
  struct Case {
    const char* name;
    fixture::MyDos disk;
    bool atr;
    std::string out;  // the listing's last line, or the refusal on standard error
  };
  // Takes a copy of the disk and rewrites three fields of its VTOC: byte 0, the total and the free
  // count. Nothing else is adjusted, so these fields alone decide each case.
  auto with = [](fixture::MyDos d, std::uint8_t kind, unsigned total, unsigned free) {
    d.sector(360)[0] = kind;
    put16(d.sector(360) + 1, static_cast<std::uint16_t>(total));
    put16(d.sector(360) + 3, static_cast<std::uint16_t>(free));
    return d;
  };
  const std::string refused_xfd = "Not an Atari DOS 2 image: disk.xfd \n";
  const std::string refused_atr = "Not an Atari DOS 2 image: disk.atr \n";
  // A disk of 943 sectors whose total does not suit MyDOS falls back to the DOS 2 family and is
  // listed with the counts it states, even 944. The disks of 2,000 and 1,440 sectors have no such
  // fallback and are refused. Several cases miss a limit by one: total 2,001 on 2,000 sectors,
  // 1,001 free of 1,000, 1,427 free of 1,426.
  const std::vector<Case> cases = {
      {"1,000 sectors of 256 bytes, byte 0 of 2", fixture::mydos(1000, 256), true, "988 of 988 sectors free\n"},
      {"943 sectors, byte 0 of 2, total 707: 720 sectors of DOS 2", with(fixture::mydos(943), 2, 707, 700), false,
       "700 of 707 sectors free\n"},
      {"943 sectors, byte 0 of 2, total above the sectors", with(fixture::mydos(943), 2, 944, 900), false,
       "900 of 944 sectors free\n"},
      {"2,000 sectors, byte 0 of 3, total above the sectors", with(fixture::mydos(2000), 3, 2001, 5), true,
       refused_atr},
      {"2,000 sectors, byte 0 of 3, free count above the total", with(fixture::mydos(2000), 3, 1000, 1001), true,
       refused_atr},
      {"2,000 sectors, byte 0 of 2, total 708", with(fixture::mydos(2000), 2, 708, 700), true, refused_atr},
      {"720 sectors, byte 0 of 3", with(fixture::mydos(720), 3, 708, 708), false, "708 of 708 sectors free\n"},
      {"720 sectors of 256 bytes, byte 0 of 4", with(fixture::mydos(720, 256), 4, 708, 708), true,
       "708 of 708 sectors free\n"},
      {"an XFD of 1,440 sectors of 128 bytes, total 1,428", with(fixture::mydos(1440), 3, 1428, 1000), false,
       refused_xfd},
      {"an XFD of 1,440 sectors of 128 bytes, free above the total", with(fixture::mydos(1440), 3, 1426, 1427), false,
       refused_xfd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string image = c.atr ? "disk.atr" : "disk.xfd";
    fixture::write_file(dir.path(image), c.disk.file(c.atr));
    Result r = davazar({"-p", image}, "", dir.dir);
    // rfind with position 0 tests for a prefix, so an expected text starting with Not marks a
    // refusal.
    if (c.out.rfind("Not", 0) == 0) {
      EXPECT_EQ(r.err, c.out);
      EXPECT_EQ(r.status, 5);
    } else {
      // The root is empty in all these disks, so the listing is just the blank line and the
      // counts.
      EXPECT_EQ(r.out, "\n" + c.out);
      EXPECT_EQ(r.status, 0);
    }
  }
}

}  // namespace
