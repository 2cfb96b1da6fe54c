// The check (-c) of MyDOS and SpartaDOS disks: sound disks of each size
// check clean, each fault put into a sound disk gives its line, and no
// check changes a byte of the image.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fixture.h"
#include "harness.h"
#include "sparta_fixture.h"

namespace {

namespace sd = fixture::sparta;
using Bytes = std::vector<std::uint8_t>;

// Runs -c on an image file and checks that it left the file as it was.
Result check(const Bytes& image, const std::string& file) {
  // The file's extension goes to the program with the image, so the caller has to pair the name
  // with the form of the bytes. The expectations here do not stop the test: a changed image or
  // text on stderr is recorded, and the caller still gets the result to compare.
  TempDir dir;
  fixture::write_file(dir.path(file), image);
  Result r = davazar({"-c", file}, "", dir.dir);
  EXPECT_EQ(fixture::read_file(dir.path(file)), image) << "the check changed the image";
  EXPECT_EQ(r.err, "");
  return r;
}

// Whether each expected line is one of the output's.
void expect_lines(const Result& r, const std::vector<std::string>& lines) {
  // The blank and newline added to each line tie the text to the end of an output line. Lines
  // beyond the expected ones are allowed, as one change to a disk can bring several messages; a
  // test that must rule them out compares r.out as a whole.
  for (const std::string& line : lines)
    EXPECT_NE(r.out.find(line + " \n"), std::string::npos) << "no line \"" << line << "\" in:\n" << r.out;
}

// ---- MyDOS ----

// HELLO.TXT and the folder GAMES in the root; PAC.COM, the folder ARCADE and
// ZAP.COM in GAMES; ROCK.COM in ARCADE.
struct MySample {
  fixture::MyDos disk;
  // First sectors of the two folders, which also serve as the folder argument of add_file and
  // set_entry. A folder takes eight sectors in a row, so games + 3 is still inside GAMES.
  unsigned games, arcade;
  // The sectors of each file in chain order: pac[0] is where the entry points, pac[1] is what
  // pac[0] links to.
  std::vector<unsigned> hello, pac, zap, rock;
};

// 361 is the first sector of the root folder, and the second argument of each add call is the slot
// the entry takes. PAC.COM needs more than one sector at either length, since rows below use
// pac[1]: 300 bytes take three sectors of 125 data bytes or two of 253. ROCK.COM takes two sectors
// of 128 bytes but only one of 256.
MySample my_sample(unsigned sectors, unsigned sector_len, bool full_boot = false) {
  MySample s{fixture::mydos(sectors, sector_len, full_boot), 0, 0, {}, {}, {}, {}};
  fixture::MyDos& d = s.disk;
  s.hello = d.add_file(361, 0, "HELLO.TXT", {'H', 'I', 0x9B});
  s.games = d.add_folder(361, 1, "GAMES");
  s.pac = d.add_file(s.games, 0, "PAC.COM", fixture::pattern(300, 1));
  s.arcade = d.add_folder(s.games, 1, "ARCADE");
  s.zap = d.add_file(s.games, 2, "ZAP.COM", fixture::pattern(5, 2));
  s.rock = d.add_file(s.arcade, 0, "ROCK.COM", fixture::pattern(130, 3));
  return s;
}

unsigned free_sectors(const fixture::MyDos& d) {
  unsigned n = 0;
  // Starts at 4 because sectors 1 to 3 are the boot sectors.
  for (unsigned s = 4; s <= d.sectors; s++) n += d.is_free(s) ? 1 : 0;
  return n;
}

// The sample, and one file more in the root that takes every free sector,
// its last sector one byte short of full.
MySample my_full(unsigned sectors, unsigned sector_len) {
  MySample s = my_sample(sectors, sector_len);
  const unsigned n = free_sectors(s.disk);
  // Three bytes of each sector hold the link. With 100 free sectors of 128 bytes the file has 100
  // * 125 - 1 = 12499 bytes, which still needs all 100. The count has to be taken before this
  // call, which uses the sectors up.
  s.disk.add_file(361, 2, "FILL.DAT", fixture::pattern(n * (sector_len - 3) - 1, 4));
  return s;
}

struct MySize {
  unsigned sectors, sector_len;
  bool full_boot;
};
// Sizes on both sides of 1023 sectors, the largest number a ten-bit link can hold: three stay at
// or below it, and the five above it use 16-bit links.
const MySize MY_SIZES[] = {
    {720, 128, false}, {720, 256, false},  {943, 128, false},  {1040, 128, false},
    {1040, 256, true}, {2000, 256, false}, {4000, 128, false}, {1440, 128, false},
};

std::string my_name(const MySize& z) {
  return std::to_string(z.sectors) + " x " + std::to_string(z.sector_len) + (z.full_boot ? ", full boot" : "");
}

// Sound MyDOS disks check clean: blank (but for 720 sectors, which is then
// DOS 2's), with folders, and full.
TEST(CheckMyDos, SoundDisksClean) {
  for (const MySize& z : MY_SIZES) {
    SCOPED_TRACE(my_name(z));
    std::vector<std::pair<const char*, fixture::MyDos>> disks = {
        {"folders", my_sample(z.sectors, z.sector_len, z.full_boot).disk},
        {"full", my_full(z.sectors, z.sector_len).disk},
    };
    if (z.sectors != 720) disks.push_back({"blank", fixture::mydos(z.sectors, z.sector_len, z.full_boot)});
    for (auto& [what, d] : disks) {
      SCOPED_TRACE(what);
      for (bool atr : {true, false}) {
        // The form with an ATR header runs for each size, the one without it only for 720 and 1440
        // sectors.
        if (!atr && z.sectors != 720 && z.sectors != 1440) continue;
        const Result r = check(d.file(atr), atr ? "disk.atr" : "disk.xfd");
        // The whole output is compared, so a single stray note on a sound disk fails the test.
        EXPECT_EQ(r.out, "0 problems, 0 notes \n");
        EXPECT_EQ(r.status, 0);
      }
    }
  }
}

// Builds the text that names an entry in a message: path, ">", the slot in two digits, then name
// and extension parted by a blank. name11 has to come padded to 11 characters, as substr(8) throws
// on fewer than 8; a folder without an extension therefore ends in blanks, which are part of the
// expected text. An entry of the root has no path and no ">".
std::string subject(const std::string& path, int slot, const std::string& name11) {
  char own[32];
  std::snprintf(own, sizeof own, "%02d %s %s", slot, name11.substr(0, 8).c_str(), name11.substr(8).c_str());
  return path.empty() ? own : path + ">" + own;
}

// The slots in these subjects repeat those my_sample gives its entries, so the two have to change
// together.
const std::string HELLO = subject("", 0, "HELLO   TXT");
const std::string GAMES = subject("", 1, "GAMES      ");
const std::string PAC = subject("GAMES", 0, "PAC     COM");
const std::string ARCADE = subject("GAMES", 1, "ARCADE     ");
const std::string ZAP = subject("GAMES", 2, "ZAP     COM");
const std::string ROCK = subject("GAMES>ARCADE", 0, "ROCK    COM");

// The last argument chooses the 16-bit form of the link by the size of the disk, so no row has to.
// With to as 0 the sector becomes the last of its chain.
void relink(fixture::MyDos& d, unsigned s, int slot, unsigned to) { d.set_link(s, slot, to, d.sectors > 1023); }

// Folders F3 to F17, each inside the one before, from ARCADE on: F17 too
// deep, in the first slot of F16.
void nest(MySample& s, std::string* path) {
  unsigned folder = s.arcade;
  *path = "GAMES>ARCADE";
  for (int depth = 3; depth <= 17; depth++) {
    const std::string name = "F" + std::to_string(depth);
    // GAMES is at depth 1 and ARCADE at 2, so the first folder made here is at 3. It goes into
    // slot 1, because ROCK.COM holds slot 0 of ARCADE; each later one is the first entry of a new
    // folder.
    folder = s.disk.add_folder(folder, depth == 3 ? 1 : 0, name);
    // F17 stays out of the path: it is the entry complained of, and its subject adds the name
    // after the path of F16.
    if (depth < 17) *path += ">" + name;
  }
}

// More chain walks in one run than the walk's marks count before they
// start again: 320 files in five folders, the last one's chain looping
// back. Only that loop is found.
TEST(CheckMyDos, MoreWalksThanMarks) {
  fixture::MyDos d = fixture::mydos(2000);
  // Overwritten by each file, so that after the loops it holds the chain of F63.DAT in DIR4. That
  // file alone matters: at 125 data bytes a sector its 200 bytes take two sectors, which gives the
  // link back a place to start and one to lead to.
  std::vector<unsigned> last;
  for (int f = 0; f < 5; f++) {
    const unsigned folder = d.add_folder(361, f, "DIR" + std::to_string(f));
    for (int i = 0; i < 64; i++)
      last = d.add_file(folder, i, "F" + std::to_string(i) + ".DAT", fixture::pattern(i == 63 ? 200 : 10, f * 64u + i));
  }
  relink(d, last[1], 63, last[0]);
  // Compared whole below: a mark left from an earlier walk and taken for one of the present walk
  // would show as an extra problem.
  const Result r = check(d.file(true), "disk.atr");
  EXPECT_EQ(r.out, subject("DIR4", 63, "F63     DAT") + ": sector " + std::to_string(last[1]) + " links back to " +
                       std::to_string(last[0]) + ", a loop \n1 problems, 0 notes \n");
}

// Each fault, put into the sample with folders, and the lines it gives.
TEST(CheckMyDos, Faults) {
  struct Row {
    const char* name;
    MySize size;
    std::function<void(MySample&)> change;
    // Called after change, on the same sample, so the expected text can be worked out from the
    // sectors the fixture happened to assign.
    std::function<std::vector<std::string>(MySample&)> lines;
    // 10 for rows that report a problem. A wrong total and a sector in use in no file print a line
    // too, but leave the status at 0.
    int status;
  };
  // shared has links with the entry number in them, large has 16-bit links. On large the VTOC
  // takes sectors 359 and 360, so the right total is 2000 less 3 boot sectors, 8 of the root
  // folder and 2 of the VTOC: 1987. A total of 1986 is accepted as well.
  const MySize shared = {720, 128, false}, large = {2000, 256, false};
  // Where a row moves a folder, the expected range follows from its eight sectors. From 356 they
  // reach 363, and 360 to 363 are the VTOC and the start of the root folder; from 1996 they reach
  // 2003, three past the end of a disk of 2000.
  const std::vector<Row> rows = {
      {"free count", large, [](MySample& s) { put16(s.disk.sector(360) + 3, 5); },
       [](MySample& s) {
         // Only the count at offset 3 of the VTOC was changed, so counting the bits still gives
         // the true number.
         return std::vector<std::string>{"VTOC: free count 5, " + std::to_string(free_sectors(s.disk)) +
                                         " sectors marked free"};
       },
       10},
      {"total off by more than one", large, [](MySample& s) { put16(s.disk.sector(360) + 1, 1985); },
       [](MySample&) { return std::vector<std::string>{"VTOC: total 1985, not 1987"}; }, 0},
      {"total one less is MyDOS's", large, [](MySample& s) { put16(s.disk.sector(360) + 1, 1986); },
       [](MySample&) { return std::vector<std::string>{"0 problems, 0 notes"}; }, 0},
      {"a VTOC sector below 360 marked free", large, [](MySample& s) { s.disk.set_free(359, true); },
       [](MySample&) { return std::vector<std::string>{"VTOC: reserved sector 359 marked free"}; }, 10},
      {"boot and root sectors marked free", shared,
       [](MySample& s) {
         // Sector 2 is a boot sector, and 365 lies in the root folder, which runs from 361 to 368.
         // Being apart, the two appear in one line with a comma, where neighbours would be joined
         // by a dash.
         s.disk.set_free(2, true);
         s.disk.set_free(365, true);
       },
       [](MySample&) { return std::vector<std::string>{"VTOC: reserved sectors 2,365 marked free"}; }, 10},
      {"a sector in use in no file", large, [](MySample& s) { s.disk.set_free(1999, false); },
       [](MySample&) { return std::vector<std::string>{"VTOC: sector 1999 in use but in no file"}; }, 0},
      {"a folder's sector marked free", shared, [](MySample& s) { s.disk.set_free(s.games + 3, true); },
       [](MySample& s) {
         return std::vector<std::string>{GAMES + ": sector " + std::to_string(s.games + 3) + " marked free"};
       },
       10},
      {"a file in a folder marked free", large, [](MySample& s) { s.disk.set_free(s.pac[1], true); },
       [](MySample& s) {
         return std::vector<std::string>{PAC + ": sector " + std::to_string(s.pac[1]) + " marked free"};
       },
       10},
      {"a file in a folder shares a root file's sector", shared,
       [](MySample& s) { s.disk.set_entry(s.arcade, 0, 0x42, 2, s.hello[0], "ROCK    COM"); },
       [](MySample& s) {
         // HELLO.TXT and ROCK.COM both hold slot 0 of their folders, so an entry number in the
         // shared sector suits both. What remains is the sharing, and a count of 2 against the
         // single sector of HELLO.TXT.
         return std::vector<std::string>{ROCK + ": sector " + std::to_string(s.hello[0]) + " also in entry 00",
                                         ROCK + ": chain of 1 sector, entry says 2"};
       },
       10},
      {"a sharer named by its path", large,
       [](MySample& s) { s.disk.set_entry(s.games, 2, 0x46, 1, s.rock[0], "ZAP     COM"); },
       [](MySample& s) {
         // ARCADE is in slot 1 and ZAP.COM in slot 2, and the walk goes into a folder when it
         // meets it. ROCK.COM therefore has the sector first, and the line stands under ZAP.COM.
         return std::vector<std::string>{ZAP + ": sector " + std::to_string(s.rock[0]) +
                                         " also in entry GAMES>ARCADE>00"};
       },
       10},
      {"sharers in the order of the walk", large,
       [](MySample& s) {
         // ZAP.COM's only sector now leads on into PAC.COM, which makes a chain of zap[0], pac[0]
         // and pac[1]: the three sectors that MERGE.DAT's entry counts.
         relink(s.disk, s.zap[0], 2, s.pac[0]);
         s.disk.set_entry(361, 2, 0x46, 3, s.zap[0], "MERGE   DAT");
       },
       [](MySample& s) {
         // The expected line has one range from pac[0] to zap[0], which holds only while the
         // fixture puts ZAP.COM right after PAC.COM. A change of that layout shows here first.
         EXPECT_EQ(s.pac[1] + 1, s.zap[0]);
         return std::vector<std::string>{subject("", 2, "MERGE   DAT") + ": sectors " + std::to_string(s.pac[0]) + "-" +
                                         std::to_string(s.zap[0]) + " also in entries GAMES>00,GAMES>02"};
       },
       10},
      {"a folder's sectors in another folder", shared,
       [](MySample& s) { s.disk.set_entry(s.games, 1, 0x10, 8, s.games, "ARCADE     "); },
       [](MySample&) { return std::vector<std::string>{ARCADE + ": folder leads back to GAMES"}; }, 10},
      {"a folder leading back two up", large,
       [](MySample& s) { s.disk.set_entry(s.arcade, 1, 0x10, 8, s.games, "BACK       "); },
       [](MySample&) {
         // BACK lies in ARCADE and names the first sector of GAMES, a folder above it. That is
         // reported as leading back, and the walk must not enter it again.
         return std::vector<std::string>{subject("GAMES>ARCADE", 1, "BACK       ") + ": folder leads back to GAMES"};
       },
       10},
      {"a folder held twice", large, [](MySample& s) { s.disk.set_entry(361, 2, 0x10, 8, s.arcade, "AGAIN      "); },
       [](MySample& s) {
         // ARCADE is not above AGAIN, which lies in the root, so this counts as shared sectors and
         // not as leading back. The range covers the eight sectors of the folder.
         return std::vector<std::string>{subject("", 2, "AGAIN      ") + ": sectors " + std::to_string(s.arcade) + "-" +
                                         std::to_string(s.arcade + 7) + " also in entry GAMES>01"};
       },
       10},
      {"a folder nested deeper than 16", shared,
       [](MySample& s) {
         std::string path;
         nest(s, &path);
       },
       [](MySample&) {
         std::string path;
         // nest gives the path only while it builds the folders, and the sample passed in already
         // has them. A second sample is nested just to get the text.
         MySample again = my_sample(720, 128);
         nest(again, &path);
         return std::vector<std::string>{subject(path, 0, "F17        ") + ": folder nested deeper than 16"};
       },
       10},
      {"a folder across the VTOC", shared, [](MySample& s) { s.disk.set_entry(361, 1, 0x10, 8, 356, "GAMES      "); },
       [](MySample&) { return std::vector<std::string>{GAMES + ": sectors 360-363 outside the data sectors"}; }, 10},
      {"a folder in the boot sectors", large, [](MySample& s) { s.disk.set_entry(361, 1, 0x10, 8, 2, "GAMES      "); },
       [](MySample&) { return std::vector<std::string>{GAMES + ": first sector 2 outside the data sectors"}; }, 10},
      {"a folder past the disk's end", large,
       [](MySample& s) { s.disk.set_entry(361, 1, 0x10, 8, 1996, "GAMES      "); },
       [](MySample&) { return std::vector<std::string>{GAMES + ": sectors 2001-2003 outside the data sectors"}; }, 10},
      {"a folder's count", shared, [](MySample& s) { s.disk.set_entry(361, 1, 0x10, 7, s.games, "GAMES      "); },
       [](MySample&) { return std::vector<std::string>{GAMES + ": chain of 8 sectors, entry says 7"}; }, 10},
      {"a 16-bit link back, a loop", large, [](MySample& s) { relink(s.disk, s.pac[1], 0, s.pac[0]); },
       [](MySample& s) {
         // PAC.COM has just two sectors at this length, so the changed link is the one that ended
         // its chain.
         return std::vector<std::string>{PAC + ": sector " + std::to_string(s.pac[1]) + " links back to " +
                                         std::to_string(s.pac[0]) + ", a loop"};
       },
       10},
      {"a 16-bit link past the disk", large, [](MySample& s) { relink(s.disk, s.pac[0], 0, 2001); },
       [](MySample& s) {
         // 2001 is the lowest number past the end of a disk of 2000 sectors.
         return std::vector<std::string>{PAC + ": sector " + std::to_string(s.pac[0]) +
                                         " links to 2001, outside the data sectors"};
       },
       10},
      {"a link into the VTOC", large, [](MySample& s) { relink(s.disk, s.pac[0], 0, 359); },
       [](MySample& s) {
         // 359 is reserved only because the VTOC of the large disk has a second sector. On the
         // 720-sector disk it is a data sector, and this row would not hold there.
         return std::vector<std::string>{PAC + ": sector " + std::to_string(s.pac[0]) +
                                         " links to 359, outside the data sectors"};
       },
       10},
      {"another entry number in a folder's file", shared, [](MySample& s) { relink(s.disk, s.zap[0], 1, 0); },
       [](MySample& s) {
         // ZAP.COM is in slot 2, and the link was written with number 1. It still ends the chain,
         // so nothing but the number is wrong.
         return std::vector<std::string>{ZAP + ": another entry number in sector " + std::to_string(s.zap[0])};
       },
       10},
      {"no entry number with flag 0x04", shared,
       [](MySample& s) {
         // The same change as in the row before. The entry then gets flag 0x46 in place of 0x42,
         // and with bit 0x04 set the number in the sector is not held against the file.
         relink(s.disk, s.zap[0], 1, 0);
         s.disk.set_entry(s.games, 2, 0x46, 1, s.zap[0], "ZAP     COM");
       },
       [](MySample&) { return std::vector<std::string>{"0 problems, 0 notes"}; }, 0},
      {"a flag MyDOS does not write, in a folder", shared,
       [](MySample& s) { s.disk.set_entry(s.arcade, 1, 0x08, 0, 0, "ODD        "); },
       [](MySample&) { return std::vector<std::string>{"GAMES>ARCADE: entry 01 has flag 0x08, not a MyDOS file"}; },
       10},
      {"the same name twice in a folder", large,
       [](MySample& s) { s.disk.set_entry(s.games, 2, 0x46, 1, s.zap[0], "PAC     COM"); },
       [](MySample&) {
         // The entry keeps ZAP.COM's own sector and count, so the name is all that clashes.
         return std::vector<std::string>{subject("GAMES", 2, "PAC     COM") + ": same name as entry 00"};
       },
       10},
      {"an entry after a never-used one in a folder", shared,
       [](MySample& s) { s.disk.set_entry(s.games, 5, 0x42, 1, s.zap[0], "LATE    COM"); },
       [](MySample& s) {
         // GAMES uses slots 0 to 2, which makes 3 the first never-used one. DOS stops there, but
         // the check reads on to slot 5 and follows its chain too, hence the second line about
         // ZAP.COM's sector.
         return std::vector<std::string>{
             subject("GAMES", 5, "LATE    COM") + ": after never-used entry 03, not seen by DOS",
             subject("GAMES", 5, "LATE    COM") + ": sector " + std::to_string(s.zap[0]) + " also in entry GAMES>02"};
       },
       10},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new sample for each row, so that no change carries over into the next.
    MySample s = my_sample(row.size.sectors, row.size.sector_len, row.size.full_boot);
    row.change(s);
    const Result r = check(s.disk.file(true), "disk.atr");
    expect_lines(r, row.lines(s));
    EXPECT_EQ(r.status, row.status);
  }
}

// ---- SpartaDOS ----

struct SpSize {
  unsigned sectors, sector_len;
  bool full_boot;
};
const SpSize SP_SIZES[] = {
    {720, 128, false}, {1040, 128, false}, {720, 256, false}, {720, 256, true}, {1440, 128, false}, {3000, 256, false},
};

// README.TXT, GAMES (PACMAN.COM and ARCADE, which holds ROCKS.COM), a file
// beyond 64 KB where it fits, a sparse one, a hidden, a protected and one open for output.
struct SpSample {
  sd::Disk disk;
  // Indexes into disk.folders, not sector numbers as in MySample. The root is folder 0.
  int games, arcade;
};

// add_file and add_folder take no slot here: entries get theirs in the order of the calls. README,
// BIG and the other slot constants below rest on that order, so a new file belongs at the end of
// its folder.
SpSample sp_sample(const SpSize& z) {
  SpSample s{sd::blank(z.sectors, z.sector_len, z.full_boot), 0, 0};
  sd::Disk& d = s.disk;
  sd::add_file(d, sd::ROOT, "README.TXT", {'H', 'i', 0x9B});
  s.games = sd::add_folder(d, sd::ROOT, "GAMES");
  sd::add_file(d, s.games, "PACMAN.COM", fixture::pattern(12000, 2));
  s.arcade = sd::add_folder(d, s.games, "ARCADE");
  sd::add_file(d, s.arcade, "ROCKS.COM", fixture::pattern(5200, 3));
  // Only the disk of 3000 sectors of 256 bytes passes 200000 bytes and gets the file beyond 64 KB;
  // the next largest has 184320. Even 40000 bytes need more than one map, as a map covers 7936
  // bytes at 128 a sector and 32256 at 256. The rows that change maps[1] depend on this.
  sd::add_file(d, sd::ROOT, "BIG.DAT", fixture::pattern(z.sectors * z.sector_len > 200000 ? 100000 : 40000, 4));
  Bytes sparse = fixture::pattern(3 * z.sector_len, 9);
  // Zeroes the second of the three sectors, the one {1} names in the call below, so that the bytes
  // agree with the gap in the file.
  std::fill(sparse.begin() + z.sector_len, sparse.begin() + 2 * z.sector_len, 0);
  sd::add_file(d, sd::ROOT, "SPARSE.DAT", sparse, 0x08, {1});
  // In the flags 0x08 marks an entry in use, to which 0x02 adds hidden, 0x01 protected and 0x80
  // open for output.
  sd::add_file(d, sd::ROOT, "HIDDEN.DAT", fixture::pattern(300, 6), 0x0A);
  sd::add_file(d, sd::ROOT, "KEEP.DAT", fixture::pattern(400, 7), 0x09);
  sd::add_file(d, sd::ROOT, "OPEN.TMP", fixture::pattern(20, 8), 0x88);
  return s;
}

// The sample and files that take every free sector: each the most its
// free sectors hold with its maps.
SpSample sp_full(const SpSize& z) {
  SpSample s = sp_sample(z);
  // A map is a sector of 16-bit words, two of which link it to the next and the previous map. That
  // leaves 62 data sectors a map at 128 bytes and 126 at 256.
  const unsigned slots = z.sector_len / 2 - 2;
  // Stops at three free sectors, because left would then be 1, the map would take it, and the file
  // would have no data.
  for (int i = 0; sd::free_bits(s.disk) > 3; i++) {
    const unsigned left = sd::free_bits(s.disk) - 2;  // room for the folder to grow
    // Takes off one map for each slots + 1 sectors, rounded up. With left at 130 and 62 slots that
    // is 192 / 63 = 3 maps and 127 data sectors, which do need three maps.
    const unsigned data = left - (left + slots) / (slots + 1);
    try {
      sd::add_file(s.disk, s.games, "FILL" + std::to_string(i) + ".DAT", fixture::pattern(data * z.sector_len, 5));
    } catch (...) {
      // The break is needed: after a failed add the free count need not fall, and the loop might
      // not end.
      ADD_FAILURE() << "full at " << left << " " << data << " " << sd::free_bits(s.disk);
      break;
    }
  }
  return s;
}

Bytes sp_image(const sd::Disk& d, bool atr) { return atr ? sd::atr(d) : sd::xfd(d); }

TEST(CheckSparta, SoundDisksClean) {
  for (const SpSize& z : SP_SIZES) {
    SCOPED_TRACE(std::to_string(z.sectors) + " x " + std::to_string(z.sector_len) + (z.full_boot ? ", full boot" : ""));
    const std::vector<std::pair<const char*, sd::Disk>> disks = {
        {"blank", sd::blank(z.sectors, z.sector_len, z.full_boot)},
        {"folders", sp_sample(z).disk},
        {"full", sp_full(z).disk},
    };
    for (const auto& [what, d] : disks) {
      SCOPED_TRACE(what);
      for (bool atr : {true, false}) {
        // The largest size is tried with the ATR header only.
        if (!atr && z.sectors == 3000) continue;
        const Result r = check(sp_image(d, atr), atr ? "disk.atr" : "disk.xfd");
        EXPECT_EQ(r.out, "0 problems, 0 notes \n");
        EXPECT_EQ(r.status, 0);
      }
    }
  }
}

std::string sp_subject(const std::string& path, unsigned slot, const std::string& name11) {
  return subject(path, static_cast<int>(slot), name11);
}

// The slots of the sample's entries.
constexpr unsigned README = 0, BIG = 2, PACMAN = 0, ARCADE_SLOT = 1, ROCKS = 0;

// Entry slot of folder's 23 bytes, changed where they lie on the disk.
void set_entry_word(sd::Disk& d, int folder, unsigned slot, unsigned at, unsigned value, unsigned bytes) {
  const sd::Chain& c = d.folders[static_cast<std::size_t>(folder)].chain;
  // The folder's header takes the first 23 bytes, hence slot + 1. The first map of BIG, slot 2 and
  // at 1, lies at 3 * 23 + 1 = 70.
  const unsigned offset = (slot + 1) * 23 + at;
  for (unsigned i = 0; i < bytes; i++) {
    const unsigned o = offset + i;
    // Entries may cross a sector's end: at 128 bytes slot 4 covers bytes 115 to 137. Each byte
    // therefore looks up its own sector, the low byte of value first.
    sd::sector(d, c.data[o / d.sector_len])[o % d.sector_len] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

// The bytes one map holds.
unsigned maps_hold(const sd::Disk& d) { return (d.sector_len / 2 - 2) * d.sector_len; }

unsigned first_map(const sd::Disk& d, int folder, unsigned slot) { return sd::chain_of(d, folder, slot).maps[0]; }

TEST(CheckSparta, Faults) {
  // Without a size, unlike the MyDOS rows: each row runs on two disks of different sector length.
  // Numbers in the expected text are either worked out from the sample or wrong on both disks.
  struct Row {
    const char* name;
    std::function<void(SpSample&)> change;
    std::function<std::vector<std::string>(SpSample&)> lines;
    int status;
  };
  const std::string readme = sp_subject("", README, "README  TXT");
  const std::string big = sp_subject("", BIG, "BIG     DAT");
  const std::string pacman = sp_subject("GAMES", PACMAN, "PACMAN  COM");
  const std::string arcade = sp_subject("GAMES", ARCADE_SLOT, "ARCADE     ");
  const std::string rocks = sp_subject("GAMES>ARCADE", ROCKS, "ROCKS   COM");
  const std::vector<Row> rows = {
      {"free count", [](SpSample& s) { put16(sd::boot(s.disk) + 13, 3); },
       [](SpSample& s) {
         // Offset 13 of the boot sector holds the count. The bitmap was left alone and still gives
         // the true number.
         return std::vector<std::string>{"boot sector: free count 3, " + std::to_string(sd::free_bits(s.disk)) +
                                         " sectors marked free"};
       },
       10},
      {"the bitmap's sector and a boot sector marked free",
       [](SpSample& s) {
         // The highest bit of a byte stands for its lowest sector, so in the first byte 0x80 is
         // sector 0, and 0x40 and 0x20 are 1 and 2.
         sd::sector(s.disk, 4)[0] |= 0x60;  // sectors 1 and 2
         sd::sector(s.disk, 4)[0] |= 0x08;  // sector 4
       },
       [](SpSample&) { return std::vector<std::string>{"bitmap: reserved sectors 1-2,4 marked free"}; }, 10},
      {"a data sector in a folder marked free",
       [](SpSample& s) {
         const unsigned data = sd::chain_of(s.disk, s.arcade, ROCKS).data[2];
         // Looks only in the first sector of the bitmap, which at 128 bytes covers sectors 0 to
         // 1023. ROCKS.COM is written early enough to lie within it.
         sd::sector(s.disk, 4)[data / 8] |= static_cast<std::uint8_t>(0x80 >> (data % 8));
         // The count goes up with the bit, so that it still agrees with the bitmap and does not
         // add a line of its own.
         put16(sd::boot(s.disk) + 13, static_cast<std::uint16_t>(sd::free_count(s.disk) + 1));
       },
       [rocks](SpSample& s) {
         return std::vector<std::string>{
             rocks + ": sector " + std::to_string(sd::chain_of(s.disk, s.arcade, ROCKS).data[2]) + " marked free"};
       },
       10},
      {"a sector in use in no file",
       [](SpSample& s) {
         const unsigned last = s.disk.sectors, byte = last / 8;
         // On the disk of 1040 sectors byte is 130, which is byte 2 of the bitmap's second sector,
         // 5. On the one of 720 it is 90, still in sector 4. Both last sectors divide by 8, so the
         // bit is 0x80.
         sd::sector(s.disk, 4 + byte / s.disk.sector_len)[byte % s.disk.sector_len] &=
             static_cast<std::uint8_t>(~(0x80 >> (last % 8)));
         // Without this the free count would be off by one, which is a problem with status 10,
         // while the row expects a mere note and 0.
         put16(sd::boot(s.disk) + 13, static_cast<std::uint16_t>(sd::free_count(s.disk) - 1));
       },
       [](SpSample& s) {
         return std::vector<std::string>{"bitmap: sector " + std::to_string(s.disk.sectors) + " in use but in no file"};
       },
       0},
      {"a map's next map outside the disk",
       [](SpSample& s) { sd::set_map_next(s.disk, sd::chain_of(s.disk, sd::ROOT, BIG).maps[1], 5000); },
       [big](SpSample& s) {
         return std::vector<std::string>{big + ": map " + std::to_string(sd::chain_of(s.disk, sd::ROOT, BIG).maps[1]) +
                                         " names 5000, outside the disk"};
       },
       10},
      {"a data sector outside the disk",
       [](SpSample& s) { sd::set_map_data(s.disk, first_map(s.disk, s.games, PACMAN), 3, 1041); },
       [pacman](SpSample& s) {
         // 1041 is one past the end of the larger of the two disks, so it lies outside both.
         return std::vector<std::string>{pacman + ": map " + std::to_string(first_map(s.disk, s.games, PACMAN)) +
                                         " names 1041, outside the disk"};
       },
       10},
      {"a loop of maps",
       [](SpSample& s) {
         const sd::Chain& c = sd::chain_of(s.disk, sd::ROOT, BIG);
         sd::set_map_next(s.disk, c.maps[1], c.maps[0]);
       },
       [big](SpSample& s) {
         const sd::Chain& c = sd::chain_of(s.disk, sd::ROOT, BIG);
         // The link back is found at the second map, whose next map is now the first; any later
         // maps of BIG.DAT are cut off.
         return std::vector<std::string>{big + ": map " + std::to_string(c.maps[1]) + " links back to " +
                                         std::to_string(c.maps[0]) + ", a loop"};
       },
       10},
      {"a map naming the wrong previous",
       [](SpSample& s) { sd::set_map_prev(s.disk, sd::chain_of(s.disk, sd::ROOT, BIG).maps[1], 7); },
       [big](SpSample& s) {
         // Going forward the chain is whole. Only the link back from the second map, which should
         // name the first, was changed.
         const sd::Chain& c = sd::chain_of(s.disk, sd::ROOT, BIG);
         return std::vector<std::string>{big + ": map " + std::to_string(c.maps[1]) + " names 7 as previous, not " +
                                         std::to_string(c.maps[0])};
       },
       10},
      {"a folder header naming the wrong parent",
       [](SpSample& s) {
         sd::Disk& d = s.disk;
         // The folder's header opens its first data sector, and the word at offset 1 names the
         // first map of the parent. The root has no parent and holds 0 there, which the next row
         // relies on.
         put16(sd::sector(d, d.folders[static_cast<std::size_t>(s.arcade)].chain.data[0]) + 1, 99);
       },
       [arcade](SpSample& s) {
         return std::vector<std::string>{
             arcade + ": folder header names parent map 99, not " +
             std::to_string(s.disk.folders[static_cast<std::size_t>(s.games)].chain.maps[0])};
       },
       10},
      {"the root's header naming a parent",
       [](SpSample& s) { put16(sd::sector(s.disk, s.disk.folders[0].chain.data[0]) + 1, 5); },
       [](SpSample&) { return std::vector<std::string>{"directory: folder header names parent map 5, not 0"}; }, 10},
      {"a length beyond the maps",
       [](SpSample& s) { set_entry_word(s.disk, sd::ROOT, README, 3, maps_hold(s.disk) + 1, 3); },
       [readme](SpSample& s) {
         // README.TXT has a single map, so the length set is the shortest that cannot fit: 7937 at
         // 128 bytes a sector, 32257 at 256.
         return std::vector<std::string>{readme + ": length " + std::to_string(maps_hold(s.disk) + 1) + " beyond the " +
                                         std::to_string(maps_hold(s.disk)) + " bytes its maps hold"};
       },
       10},
      {"a file sharing another's map",
       [](SpSample& s) { set_entry_word(s.disk, sd::ROOT, BIG, 1, first_map(s.disk, s.arcade, ROCKS), 2); },
       [big](SpSample& s) {
         // GAMES stands before BIG.DAT in the root, so the walk has met ROCKS.COM by then and
         // names it as the other owner. The range runs from its one map to its last data sector,
         // as the fixture lays them out in a row.
         const sd::Chain& c = sd::chain_of(s.disk, s.arcade, ROCKS);
         std::string sectors = std::to_string(c.maps[0]);
         return std::vector<std::string>{big + ": sectors " + sectors + "-" + std::to_string(c.data.back()) +
                                         " also in entry GAMES>ARCADE>00"};
       },
       10},
      {"a folder leading back to the root",
       [](SpSample& s) { sd::add_entry(s.disk, s.arcade, 0x28, s.disk.folders[0].chain.maps[0], 23, "BACK"); },
       [](SpSample&) {
         // A lone ">" stands for the root, which has no name. BACK gets slot 1, after ROCKS.COM.
         return std::vector<std::string>{sp_subject("GAMES>ARCADE", 1, "BACK       ") + ": folder leads back to >"};
       },
       10},
      {"a folder leading back to its parent",
       [](SpSample& s) {
         sd::add_entry(s.disk, s.arcade, 0x28, s.disk.folders[static_cast<std::size_t>(s.games)].chain.maps[0], 23,
                       "UP");
       },
       [](SpSample&) {
         return std::vector<std::string>{sp_subject("GAMES>ARCADE", 1, "UP         ") + ": folder leads back to GAMES"};
       },
       10},
      {"a folder nested deeper than 16",
       [](SpSample& s) {
         int f = s.arcade;
         for (int depth = 3; depth <= 17; depth++) f = sd::add_folder(s.disk, f, "F" + std::to_string(depth));
       },
       [](SpSample&) {
         std::string path = "GAMES>ARCADE";
         // Ends at F16, the deepest folder that is read; F17 is the entry the line is about.
         for (int depth = 3; depth <= 16; depth++) path += ">F" + std::to_string(depth);
         return std::vector<std::string>{sp_subject(path, 0, "F17        ") + ": folder nested deeper than 16"};
       },
       10},
      {"a first map outside the disk", [](SpSample& s) { sd::add_entry(s.disk, s.games, 0x08, 2000, 10, "BAD.DAT"); },
       [](SpSample&) {
         // 2000 is past the end of both disks. The entry follows PACMAN.COM and ARCADE, which
         // gives it slot 2.
         return std::vector<std::string>{sp_subject("GAMES", 2, "BAD     DAT") +
                                         ": first sector 2000 outside the data sectors"};
       },
       10},
  };
  // Picked by position: 1040 sectors of 128 bytes, and 720 of 256 with a full boot. A new size put
  // before them in SP_SIZES would change what runs here.
  for (const SpSize& z : {SP_SIZES[1], SP_SIZES[3]}) {
    SCOPED_TRACE(std::to_string(z.sector_len));
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      SpSample s = sp_sample(z);
      row.change(s);
      const Result r = check(sp_image(s.disk, true), "disk.atr");
      expect_lines(r, row.lines(s));
      EXPECT_EQ(r.status, row.status);
    }
  }
}

}  // namespace
