// SpartaDOS disks through the command line: the listing of a folder, exports
// by name, path and pattern, -x of the whole tree, -t, the refusals of the
// changing verbs, and the bounds of a walk on damaged disks.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include "fixture.h"
#include "harness.h"
#include "sparta_fixture.h"

namespace {

namespace sd = fixture::sparta;
using Bytes = std::vector<std::uint8_t>;

// The forms the disk is saved in: file name, sectors, sector size, whether
// sectors 1-3 take 256 bytes.
struct Form {
  const char* name;
  // The ending matters: ChangingVerbsRefused builds the bytes with sd::atr for disk.atr and with
  // sd::xfd for disk.xfd.
  const char* file;
  unsigned sectors, sector_len;
  bool full_boot;
};
// As xfd files the fourth and fifth forms are equally long, 720 x 256 = 1440 x 128 = 184,320
// bytes, so the length cannot tell them apart. BoundsOfAWalk relies on the 1040 sectors of
// FORMS[0], so that form has to stay first.
const Form FORMS[] = {
    {"1040 x 128, atr", "disk.atr", 1040, 128, false},
    {"1040 x 128, xfd", "disk.xfd", 1040, 128, false},
    {"720 x 256, atr", "disk.atr", 720, 256, false},
    {"720 x 256, xfd, full boot sectors", "disk.xfd", 720, 256, true},
    {"1440 x 128, xfd of 184,320 bytes", "disk.xfd", 1440, 128, false},
    {"3000 x 256, atr", "disk.atr", 3000, 256, false},
};

// Listed as 09-08-87 07:06, without the seconds. It differs from the 31-12-26 21:44 of the other
// entries, so a date not read from the entry itself would show.
const sd::Stamp OLD = {{9, 8, 87}, {7, 6, 5}};

// Three sectors' worth, the second all zeros (stored as a data sector of 0).
Bytes sparse_bytes(unsigned sector_len) {
  Bytes b = fixture::pattern(3 * sector_len, 9);
  // With 128-byte sectors this clears bytes 128 to 255 of 384. The bytes on both sides are a
  // pattern, so an export that skipped the empty sector would come out shorter and differ.
  std::fill(b.begin() + sector_len, b.begin() + 2 * sector_len, 0);
  return b;
}

// A folder two deep, a file beyond 64 KB, a sparse one, a hidden, a
// protected, a deleted entry and one open for output.
struct Sample {
  sd::Disk disk;
  // Places in disk.folders, as BoundsOfAWalk uses them, not sector numbers.
  int games, arcade;
};
// The order of the calls gives the entry numbers in the listing, 00 for README.TXT to 07 for
// OPEN.TMP, and BoundsOfAWalk finds BIG.DAT as entry 2; a new file in the root belongs at the end,
// with root_listing changed to match. The flags build on 0x08, in use: 0x01 is protected, 0x02
// hidden, 0x10 deleted, 0x80 open for output.
Sample sample(const Form& f) {
  Sample s{sd::blank(f.sectors, f.sector_len, f.full_boot), 0, 0};
  sd::Disk& d = s.disk;
  sd::add_file(d, sd::ROOT, "README.TXT", {'H', 'i', 0x9B, 't', 'h', 'e', 'r', 'e', 0x9B});
  s.games = sd::add_folder(d, sd::ROOT, "GAMES");
  sd::add_file(d, s.games, "PACMAN.COM", fixture::pattern(12000, 2));
  s.arcade = sd::add_folder(d, s.games, "ARCADE");
  sd::add_file(d, s.arcade, "ROCKS.COM", fixture::pattern(5200, 3), 0x08, {}, OLD);
  // 100,000 does not fit in 16 bits: a length read from two bytes would be 34,464.
  sd::add_file(d, sd::ROOT, "BIG.DAT", fixture::pattern(100000, 4));
  sd::add_file(d, sd::ROOT, "SPARSE.DAT", sparse_bytes(f.sector_len), 0x08, {1});
  sd::add_file(d, sd::ROOT, "GONE.DAT", fixture::pattern(50, 5), 0x18);
  sd::add_file(d, sd::ROOT, "HIDDEN.DAT", fixture::pattern(300, 6), 0x0A);
  sd::add_file(d, sd::ROOT, "KEEP.DAT", fixture::pattern(400, 7), 0x09);
  sd::add_file(d, sd::ROOT, "OPEN.TMP", fixture::pattern(20, 8), 0x88);
  return s;
}

std::string root_listing(const Form& f) {
  char tail[64];
  // Counted on a sample built afresh, as the number differs with the form. The newline in front
  // makes the blank line that ListingOfTheRootAndOfFolders searches for.
  std::snprintf(tail, sizeof tail, "\n%u of %u sectors free\n", sd::free_count(sample(f).disk), f.sectors);
  // Number 04 is missing because the deleted GONE.DAT keeps its place and the entries after it are
  // not renumbered. GAMES shows 69, a header of 23 bytes and two entries of 23.
  return "00   README   TXT        9 31-12-26 21:44\n"
         "01 : GAMES              69 31-12-26 21:44\n"
         "02   BIG      DAT   100000 31-12-26 21:44\n"
         "03   SPARSE   DAT " +
         std::string(f.sector_len == 128 ? "     384" : "     768") +
         " 31-12-26 21:44\n"
         "05 H HIDDEN   DAT      300 31-12-26 21:44\n"
         "06 L KEEP     DAT      400 31-12-26 21:44\n"
         "07 O OPEN     TMP       20 31-12-26 21:44\n" +
         tail;
}

// Paths relative to dir, folders included, in a set so that the order the file system gives them
// in does not matter. dir must not end in a slash, since the character after it is dropped as the
// separator.
std::set<std::string> tree(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    out.insert(e.path().string().substr(dir.size() + 1));
  return out;
}

TEST(Sparta, ListingOfTheRootAndOfFolders) {
  for (const Form& f : FORMS) {
    SCOPED_TRACE(f.name);
    TempDir dir;
    Sample s = sample(f);
    sd::save(s.disk, dir.path(f.file));
    // find stops at the newline that ends the last entry, so one further is the blank line. That
    // tail is the same below each folder listed, as the count is for the whole disk.
    const std::string free_line = root_listing(f).substr(root_listing(f).find("\n\n") + 1);
    struct Row {
      std::vector<std::string> names;
      std::string out;
      int status;
    };
    // Folders are found in lower case and with > in front or at the end. BIG.DAT exists but is a
    // file, so -p answers as for a missing name.
    const std::vector<Row> rows = {
        {{}, root_listing(f), 0},
        {{"GAMES"},
         "00   PACMAN   COM    12000 31-12-26 21:44\n01 : ARCADE             46 31-12-26 21:44\n" + free_line,
         0},
        {{"games>"},
         "00   PACMAN   COM    12000 31-12-26 21:44\n01 : ARCADE             46 31-12-26 21:44\n" + free_line,
         0},
        {{">GAMES>ARCADE"}, "00   ROCKS    COM     5200 09-08-87 07:06\n" + free_line, 0},
        {{"GAMES>NOPE"}, "File GAMES>NOPE not in Directory! \n", 10},
        {{"BIG.DAT"}, "File BIG.DAT not in Directory! \n", 10},
    };
    for (const Row& row : rows) {
      SCOPED_TRACE(row.names.empty() ? "root" : row.names[0]);
      std::vector<std::string> args = {"-p", f.file};
      args.insert(args.end(), row.names.begin(), row.names.end());
      Result r = davazar(args, "", dir.dir);
      EXPECT_EQ(r.out, row.out);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, row.status);
    }
  }
}

// Names, paths and patterns; hidden and protected files are read as the
// others, a file open for output, a deleted one and a folder are not.
TEST(Sparta, ExportsByNamePathAndPattern) {
  struct Row {
    const char* name;
    std::string out;
    int status;
    std::vector<std::pair<std::string, Bytes>> written;
  };
  for (const Form& f : FORMS) {
    SCOPED_TRACE(f.name);
    // In out/>GAMES>PACMAN.COM, out/ is the PC folder and the rest the path on the disk, whose
    // folders are not made on the PC. A plain name exports silently under the spelling given, as
    // keep.dat shows; a pattern prints a line for a file and takes its name from the directory.
    const std::vector<Row> rows = {
        {"BIG.DAT", "", 0, {{"BIG.DAT", fixture::pattern(100000, 4)}}},
        {"SPARSE.DAT", "", 0, {{"SPARSE.DAT", sparse_bytes(f.sector_len)}}},
        {"HIDDEN.DAT", "", 0, {{"HIDDEN.DAT", fixture::pattern(300, 6)}}},
        {"keep.dat", "", 0, {{"keep.dat", fixture::pattern(400, 7)}}},
        {"GAMES>ARCADE>ROCKS.COM", "", 0, {{"ROCKS.COM", fixture::pattern(5200, 3)}}},
        {"out/>GAMES>PACMAN.COM", "", 0, {{"out/PACMAN.COM", fixture::pattern(12000, 2)}}},
        {"GAMES>*.COM", "PACMAN  COM PACMAN.COM \n", 0, {{"PACMAN.COM", fixture::pattern(12000, 2)}}},
        {"out/*.DAT",
         "BIG     DAT out/BIG.DAT \nSPARSE  DAT out/SPARSE.DAT \nHIDDEN  DAT out/HIDDEN.DAT \n"
         "KEEP    DAT out/KEEP.DAT \n",
         0,
         {{"out/BIG.DAT", fixture::pattern(100000, 4)},
          {"out/SPARSE.DAT", sparse_bytes(f.sector_len)},
          {"out/HIDDEN.DAT", fixture::pattern(300, 6)},
          {"out/KEEP.DAT", fixture::pattern(400, 7)}}},
        {"OPEN.TMP", "File OPEN.TMP not in Directory! \n", 10, {}},
        {"GONE.DAT", "File GONE.DAT not in Directory! \n", 10, {}},
        {"GAMES", "File GAMES not in Directory! \n", 10, {}},
        {"GAMES>ROCKS.COM", "File GAMES>ROCKS.COM not in Directory! \n", 10, {}},
        {"NOPE>ROCKS.COM", "File NOPE>ROCKS.COM not in Directory! \n", 10, {}},
        {"GAMES>*.DAT", "File GAMES>*.DAT not in Directory! \n", 10, {}},
    };
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      // A new folder and disk for each row, so that files written by an earlier row cannot upset
      // the comparison of the tree.
      TempDir dir;
      std::filesystem::create_directory(dir.path("out"));
      sd::save(sample(f).disk, dir.path(f.file));
      Result r = davazar({"-e", f.file, row.name}, "", dir.dir);
      EXPECT_EQ(r.out, row.out);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, row.status);
      // The image and the empty folder are there before the export; a refused name must leave just
      // these two.
      std::set<std::string> expected = {f.file, "out"};
      for (const auto& w : row.written) {
        expected.insert(w.first);
        EXPECT_EQ(fixture::read_file(dir.path(w.first)), w.second) << w.first;
      }
      EXPECT_EQ(tree(dir.dir), expected);
    }
  }
}

TEST(Sparta, ExportOfTheWholeTree) {
  for (const Form& f : FORMS) {
    SCOPED_TRACE(f.name);
    TempDir dir;
    sd::save(sample(f).disk, dir.path(f.file));
    Result r = davazar({"-x", f.file, "out"}, "", dir.dir);
    // The files of a folder come before those of the folders in it: GAMES is entry 01, yet
    // PACMAN.COM follows KEEP.DAT, entry 06.
    EXPECT_EQ(r.out,
              "README  TXT out/README.TXT \n"
              "BIG     DAT out/BIG.DAT \n"
              "SPARSE  DAT out/SPARSE.DAT \n"
              "HIDDEN  DAT out/HIDDEN.DAT \n"
              "KEEP    DAT out/KEEP.DAT \n"
              "PACMAN  COM out/GAMES/PACMAN.COM \n"
              "ROCKS   COM out/GAMES/ARCADE/ROCKS.COM \n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(tree(dir.dir),
              (std::set<std::string>{f.file, "out", "out/README.TXT", "out/BIG.DAT", "out/SPARSE.DAT", "out/HIDDEN.DAT",
                                     "out/KEEP.DAT", "out/GAMES", "out/GAMES/PACMAN.COM", "out/GAMES/ARCADE",
                                     "out/GAMES/ARCADE/ROCKS.COM"}));
    EXPECT_EQ(fixture::read_file(dir.path("out/GAMES/ARCADE/ROCKS.COM")), fixture::pattern(5200, 3));
    EXPECT_EQ(fixture::read_file(dir.path("out/BIG.DAT")), fixture::pattern(100000, 4));
  }
}

TEST(Sparta, TextOfAFile) {
  for (const Form& f : FORMS) {
    SCOPED_TRACE(f.name);
    TempDir dir;
    sd::save(sample(f).disk, dir.path(f.file));
    Result r = davazar({"-t", f.file, "README.TXT"}, "", dir.dir);
    EXPECT_EQ(r.out, "Hi\nthere\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // With -t a refusal goes to standard error, because standard output carries the text; -e and
    // -p print the same message on standard output.
    r = davazar({"-t", f.file, ">GAMES>NONE.TXT"}, "", dir.dir);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "File >GAMES>NONE.TXT not in Directory! \n");
    EXPECT_EQ(r.status, 10);
  }
}

// Every changing verb refuses before a byte is written.
TEST(Sparta, ChangingVerbsRefused) {
  // The loop puts the image name after the verb, so the -r row runs as -r disk.atr BIG.DAT
  // NEW.DAT.
  const std::vector<std::vector<std::string>> verbs = {
      {"-a", "NOTE.TXT"},
      {"-d", "BIG.DAT"},
      {"-d", "*.*"},
      {"-i", "NOTE.TXT"},
      {"-l", "BIG.DAT"},
      {"-u", "KEEP.DAT"},
      {"-r", "BIG.DAT", "NEW.DAT"},
      {"-f"},
  };
  for (const Form& f : FORMS) {
    SCOPED_TRACE(f.name);
    TempDir dir;
    // Built in memory instead of through sd::save, to have the exact bytes to compare after each
    // verb. One folder serves the whole list, since no verb may change the image.
    const Bytes image = f.file == std::string("disk.atr") ? sd::atr(sample(f).disk) : sd::xfd(sample(f).disk);
    fixture::write_file(dir.path(f.file), image);
    fixture::write_file(dir.path("NOTE.TXT"), {'a', '\n'});
    for (const auto& verb : verbs) {
      SCOPED_TRACE(verb[0]);
      std::vector<std::string> args = {verb[0], f.file};
      args.insert(args.end(), verb.begin() + 1, verb.end());
      Result r = davazar(args, "", dir.dir);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, std::string("Read-only SpartaDOS image: ") + f.file + " \n");
      EXPECT_EQ(r.status, 5);
      EXPECT_EQ(fixture::read_file(dir.path(f.file)), image);
    }
    // The menu lists, then refuses to import and delete, and goes on.
    Result m = davazar({f.file}, "34x", dir.dir);
    EXPECT_EQ(fixture::read_file(dir.path(f.file)), image);
    const std::string refusal = std::string("Read-only SpartaDOS image: ") + f.file + " \n";
    // One refusal for key 3 and one for key 4. The status is still 0, as a refusal in the menu
    // does not end the program with an error.
    EXPECT_EQ(m.err, refusal + refusal);
    EXPECT_EQ(m.status, 0);
  }
}

// Damage ends a walk with today's message, the bytes before it kept; a
// folder is entered once, and none deeper than 16.
TEST(Sparta, BoundsOfAWalk) {
  struct Row {
    const char* name;
    // Damages the sample in memory, so it has to run after sample and before sd::save.
    std::function<void(Sample&)> change;
    std::vector<std::string> args;
    std::string out;
    int status;
  };
  const Form& f = FORMS[0];
  // The sector of map i of BIG.DAT. Its 100,000 bytes take 782 sectors of 128, and a 128-byte map
  // has room for at most 64 two-byte numbers, so maps 0, 1 and 3 exist; at would throw for one
  // that does not.
  const auto big_map = [](Sample& s, unsigned i) { return sd::chain_of(s.disk, sd::ROOT, 2).maps.at(i); };
  // The disk ends at sector 1040, so 1041 is the first number past it and 65535 the largest that
  // two bytes hold. With -x a damaged file is named by its PC path, a damaged folder by its path
  // on the disk.
  const std::vector<Row> rows = {
      {"a loop of maps",
       [&](Sample& s) { sd::set_map_next(s.disk, big_map(s, 3), big_map(s, 1)); },
       {"-e", f.file, "BIG.DAT"},
       "File BIG.DAT has a damaged sector chain! \n",
       10},
      {"a map past the disk",
       [&](Sample& s) { sd::set_map_next(s.disk, big_map(s, 0), 1041); },
       {"-e", f.file, "BIG.DAT"},
       "File BIG.DAT has a damaged sector chain! \n",
       10},
      {"a map past the disk, -x goes on",
       [&](Sample& s) { sd::set_map_next(s.disk, big_map(s, 0), 65535); },
       {"-x", f.file, "out"},
       "README  TXT out/README.TXT \n"
       "BIG     DAT out/BIG.DAT \n"
       "File out/BIG.DAT has a damaged sector chain! \n"
       "SPARSE  DAT out/SPARSE.DAT \n"
       "HIDDEN  DAT out/HIDDEN.DAT \n"
       "KEEP    DAT out/KEEP.DAT \n"
       "PACMAN  COM out/GAMES/PACMAN.COM \n"
       "ROCKS   COM out/GAMES/ARCADE/ROCKS.COM \n",
       10},
      {"a folder that holds itself",
       [](Sample& s) {
         // 0x28 is a folder in use, and its map is ARCADE's own first map, so SELF leads back to
         // the folder being read. ROCKS.COM must still be exported just once. 23 is the length of
         // a folder with a header and no entries.
         sd::add_entry(s.disk, s.arcade, 0x28, s.disk.folders[static_cast<std::size_t>(s.arcade)].chain.maps[0], 23,
                       "SELF");
       },
       {"-x", f.file, "out"},
       "README  TXT out/README.TXT \n"
       "BIG     DAT out/BIG.DAT \n"
       "SPARSE  DAT out/SPARSE.DAT \n"
       "HIDDEN  DAT out/HIDDEN.DAT \n"
       "KEEP    DAT out/KEEP.DAT \n"
       "PACMAN  COM out/GAMES/PACMAN.COM \n"
       "ROCKS   COM out/GAMES/ARCADE/ROCKS.COM \n"
       "File GAMES>ARCADE>SELF has a damaged sector chain! \n",
       10},
      {"a folder that holds its parent",
       [](Sample& s) {
         // UP leads back to GAMES, already entered on this path, so the walk must stop though UP
         // is only three folders deep.
         sd::add_entry(s.disk, s.arcade, 0x28, s.disk.folders[static_cast<std::size_t>(s.games)].chain.maps[0], 23,
                       "UP");
       },
       {"-p", f.file, "GAMES>ARCADE>UP"},
       "File GAMES>ARCADE>UP has a damaged sector chain! \n",
       10},
      {"a folder whose map is past the disk",
       [](Sample& s) { sd::add_entry(s.disk, s.games, 0x28, 2000, 23, "FAR"); },
       {"-e", f.file, "GAMES>FAR>A.DAT"},
       "File GAMES>FAR has a damaged sector chain! \n",
       10},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    Sample s = sample(f);
    row.change(s);
    sd::save(s.disk, dir.path(f.file));
    Result r = davazar(row.args, "", dir.dir);
    EXPECT_EQ(r.out, row.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, row.status);
  }
}

// Folders 17 deep: the one at depth 17 is not read.
TEST(Sparta, DepthSeventeenNotRead) {
  TempDir dir;
  sd::Disk d = sd::blank(720, 128);
  int folder = sd::ROOT;
  std::string path;
  for (int depth = 1; depth <= 17; depth++) {
    folder = sd::add_folder(d, folder, "D" + std::to_string(depth));
    // The one byte is the depth, so an exported F.DAT tells which folder it came from.
    sd::add_file(d, folder, "F.DAT", {static_cast<std::uint8_t>(depth)});
    path += (depth > 1 ? ">" : "") + ("D" + std::to_string(depth));
  }
  sd::save(d, dir.path("disk.atr"));
  const std::string at16 = path.substr(0, path.rfind('>'));
  Result r = davazar({"-e", "disk.atr", at16 + ">F.DAT"}, "", dir.dir);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(fixture::read_file(dir.path("F.DAT")), Bytes{16});
  // No chain on this disk is damaged; the limit on depth alone brings the message.
  r = davazar({"-p", "disk.atr", path}, "", dir.dir);
  EXPECT_EQ(r.out, "File " + path + " has a damaged sector chain! \n");
  EXPECT_EQ(r.status, 10);
  r = davazar({"-x", "disk.atr", "out"}, "", dir.dir);
  EXPECT_EQ(r.status, 10);
  // Searched for, not compared, as the output also has the lines of the files exported above that
  // depth.
  EXPECT_NE(r.out.find("File " + path + " has a damaged sector chain! \n"), std::string::npos) << r.out;
  std::string pc16 = at16;
  for (char& c : pc16)
    if (c == '>') c = '/';
  EXPECT_EQ(fixture::read_file(dir.path("out/" + pc16 + "/F.DAT")), Bytes{16});
  // The folder that is not read is not made on the PC either.
  EXPECT_FALSE(std::filesystem::exists(dir.path("out/" + pc16 + "/D17")));
}

}  // namespace
