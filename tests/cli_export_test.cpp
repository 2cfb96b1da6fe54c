// Export: the PC file receives the data bytes of every sector of the chain.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "fixture.h"
#include "harness.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Taking the first list by value leaves the caller's list as it was and lets calls nest. It also
// makes cat(a, a) valid: the inserted range then lies in the original, not in the vector that is
// growing, which insert does not allow.
Bytes cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// stat follows links, so a link that points nowhere counts as absent, as does a path that stat
// fails on for another reason. A folder counts as existing.
bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// A one-sector file in slot 5 whose count byte says count; the trailer of the
// sector is 0x14 (slot 5), 0x00 (no link), count.
TEST(Export, CountByteTakenAsItStands) {
  const Bytes data = fixture::pattern(125);
  struct Case {
    int count;
    Bytes expected;
  };
  const std::vector<Case> cases = {
      {0, {}},
      {1, Bytes(data.begin(), data.begin() + 1)},
      {125, data},
      {126, cat(data, {0x14})},
      {127, cat(data, {0x14, 0x00})},
      {128, cat(data, {0x14, 0x00, 128})},
      {129, cat(data, {0x14, 0x00, 129, 0x00})},
      {255, cat(cat(data, {0x14, 0x00, 255}), Bytes(127, 0))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    TempDir dir;
    fixture::Image img = fixture::blank();
    fixture::set_entry(img, 5, 0x42, 1, 40, "GAME    BAS");
    fixture::reach_slot(img, 5);
    fixture::set_data(img, 40, 5, 0, data, c.count);
    fixture::save(img, dir.path("disk.xfd"));
    Result r = davazar({"-e", "disk.xfd", "game.bas"}, "", dir.dir);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(fixture::read_file(dir.path("game.bas")), c.expected);
    EXPECT_EQ(fixture::load(dir.path("disk.xfd")), img);
  }
}

TEST(Export, FollowsTheChainInLinkOrder) {
  TempDir dir;
  fixture::Image img = fixture::blank();
  const Bytes a = fixture::pattern(125, 1), b = fixture::pattern(7, 2);
  fixture::set_entry(img, 1, 0x42, 99, 50, "GAME    BAS");  // the count in the entry is not consulted
  fixture::set_data(img, 50, 1, 700, a);
  fixture::set_data(img, 700, 1, 20, {}, 0);  // no data bytes, but its link is followed
  fixture::set_data(img, 20, 1, 0, b);
  fixture::set_entry(img, 2, 0x42, 0, 0, "EMPTY   BAS");  // first sector 0
  fixture::reach_slot(img, 2);
  fixture::save(img, dir.path("disk.atr"));
  fixture::write_file(dir.path("EMPTY.BAS"), {1, 2, 3});

  Result r = davazar({"-e", "disk.atr", "GAME.BAS"}, "", dir.dir);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(fixture::read_file(dir.path("GAME.BAS")), cat(a, b));
  r = davazar({"-e", "disk.atr", "EMPTY.BAS"}, "", dir.dir);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(fixture::read_file(dir.path("EMPTY.BAS")), Bytes{}) << "an existing PC file is overwritten";
  EXPECT_EQ(fixture::load(dir.path("disk.atr")), img);
}

// A single-density image that ends inside a file's sector: the bytes the
// file does not hold read as those of the sector before, its trailer among
// them, which here links back to the sector itself, a loop.
TEST(Export, ASectorTheImageHoldsInPart) {
  TempDir dir;
  fixture::Image img = fixture::blank();
  const Bytes a = fixture::pattern(125, 1), b = fixture::pattern(125, 2);
  fixture::set_entry(img, 0, 0x42, 2, 400, "GAME    BAS");
  fixture::set_data(img, 400, 0, 401, a);
  fixture::set_data(img, 401, 0, 0, b, 50);
  img.resize(400 * 128 + 60);
  fixture::write_file(dir.path("disk.xfd"), img);

  Result r = davazar({"-e", "disk.xfd", "GAME.BAS", "GAME.BAS"}, "", dir.dir);
  EXPECT_EQ(r.out, "File GAME.BAS has a damaged sector chain! \nFile GAME.BAS has a damaged sector chain! \n");
  EXPECT_EQ(r.status, 10);
  const Bytes held(b.begin(), b.begin() + 60), rest(a.begin() + 60, a.end());
  EXPECT_EQ(fixture::read_file(dir.path("GAME.BAS")), cat(a, cat(held, rest)));
  EXPECT_EQ(fixture::read_file(dir.path("disk.xfd")), img);
}

// Each entry has a proper chain behind it, so only its flag or the case of its stored name can
// keep it from being found. The argument is folded to upper case, the stored name is not, hence
// the last row finds nothing.
TEST(Export, DeletedOrOpenFilesAndOtherCaseAreNotFound) {
  struct Case {
    const char* name;
    std::uint8_t flag;
    std::string stored;
  };
  const std::vector<Case> cases = {
      {"deleted", 0x80, "GAME    BAS"},
      {"open for output", 0x43, "GAME    BAS"},
      {"lower-case name stored", 0x42, "game    bas"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fixture::Image img = fixture::blank();
    fixture::add_file(img, 0, c.stored, {1, 2, 3}, c.flag);
    fixture::save(img, dir.path("disk.xfd"));
    Result r = davazar({"-e", "disk.xfd", "GAME.BAS"}, "", dir.dir);
    EXPECT_EQ(r.out, "File GAME.BAS not in Directory! \n");
    EXPECT_EQ(r.status, 10);
    // The search must fail before the PC file is created, or an empty file would be left behind.
    EXPECT_FALSE(exists(dir.path("GAME.BAS")));
  }
}

TEST(Export, FindsTheFirstLiveEntryAfterDeletedOnes) {
  TempDir dir;
  fixture::Image img = fixture::blank();
  fixture::add_file(img, 3, "GAME.BAS", {1});
  fixture::add_file(img, 9, "GAME.BAS", {2});
  fixture::reach_slot(img, 9);
  fixture::save(img, dir.path("disk.xfd"));
  davazar({"-e", "disk.xfd", "GAME.BAS"}, "", dir.dir);
  EXPECT_EQ(fixture::read_file(dir.path("GAME.BAS")), Bytes{1});
}

// A failed export says so, and the image is never changed.
TEST(Export, Failures) {
  struct Case {
    const char* name;
    std::string pc_name;
    std::string stored;
    unsigned first;
    unsigned link;  // the link of the first sector
    std::string out;
    Bytes kept;  // what the PC file holds afterwards
  };
  const Bytes a = fixture::pattern(125, 3);
  const std::vector<Case> cases = {
      {"cannot create", "GAME.BAS", "GAME    BAS", 40, 0, "Can't create file GAME.BAS on PC! \n", {}},
      {"cannot write", "/dev/full", "FULL       ", 40, 0, "Can't write file /dev/full on PC! \n", {}},
      {"first sector beyond the disk",
       "GAME.DAT",
       "GAME    DAT",
       721,
       0,
       "File GAME.DAT has a damaged sector chain! \n",
       {}},
      {"first sector 65535", "GAME.DAT", "GAME    DAT", 65535, 0, "File GAME.DAT has a damaged sector chain! \n", {}},
      {"link beyond the disk", "GAME.DAT", "GAME    DAT", 40, 1023, "File GAME.DAT has a damaged sector chain! \n", a},
      {"link to itself", "GAME.DAT", "GAME    DAT", 40, 40, "File GAME.DAT has a damaged sector chain! \n", a},
      {"loop back", "GAME.DAT", "GAME    DAT", 40, 41, "File GAME.DAT has a damaged sector chain! \n", cat(a, a)},
      {"a link to sector 720 is damage", "GAME.DAT", "GAME    DAT", 40, 720,
       "File GAME.DAT has a damaged sector chain! \n", a},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.pc_name == "/dev/full" && windows_build()) {
      std::printf("skipped on the Windows build: \"%s\" needs /dev/full\n", c.name);
      continue;
    }
    TempDir dir;
    fixture::Image img = fixture::blank();
    fixture::set_entry(img, 0, 0x42, 2, c.first, c.stored);
    fixture::set_data(img, 40, 0, c.link, a);
    fixture::set_data(img, 41, 0, 40, a);
    fixture::save(img, dir.path("disk.xfd"));
    mkdir(dir.path("GAME.BAS").c_str(), 0755);
    Result r = davazar({"-e", "disk.xfd", c.pc_name}, "", dir.dir);
    EXPECT_EQ(r.signal, "");
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, c.out.empty() ? 0 : 10);
    if (c.pc_name == "GAME.DAT") {
      EXPECT_EQ(fixture::read_file(dir.path("GAME.DAT")), c.kept);
    }
    EXPECT_EQ(fixture::load(dir.path("disk.xfd")), img);
  }
}

// Every file of every layout exports byte for byte: files of one block and
// around it (125 bytes, 253 on double density), long ones, and on enhanced
// density files above sector 719 and across it, a locked one among them.
TEST(Export, FilesOfEveryLayout) {
  struct File {
    std::string name;
    std::size_t size;
    unsigned from;  // the file goes into the lowest free sectors from here on
    int flag;
  };
  for (const fixture::Layout& l : fixture::every_layout()) {
    SCOPED_TRACE(l.name);
    TempDir dir;
    fixture::Image img = fixture::blank(l);
    // The three bytes taken off are the sector's trailer: 128 - 3 = 125, 256 - 3 = 253.
    const std::size_t block = fixture::sector_len(img) - 3;
    // Sizes of block - 1, block and block + 1 lie on both sides of the step from one sector to
    // two. The order matters: the index is the directory slot, and the checks below rely on these
    // six taking 0 to 5.
    std::vector<File> files = {
        {"EMPTY.DAT", 0, 1, fixture::DOS_FLAG},         {"ONE.DAT", 1, 1, fixture::DOS_FLAG},
        {"SHORT.DAT", block - 1, 1, fixture::DOS_FLAG}, {"BLOCK.DAT", block, 1, fixture::DOS_FLAG},
        {"OVER.DAT", block + 1, 1, fixture::DOS_FLAG},  {"LONG.DAT", 20000, 1, fixture::DOS_FLAG},
    };
    if (l.density == DENSITY_ENHANCED) {
      files.push_back({"ACROSS.DAT", 1000, 715, fixture::DOS_FLAG});  // 715-719, 721-724
      files.push_back({"HIGH.DAT", 20000, 800, fixture::DOS_FLAG});
      files.push_back({"LOCKED.DAT", 500, 900, 0x23});
    }
    std::vector<std::vector<unsigned>> chains;
    // The index is passed to pattern here and again in the check after the export, so the expected
    // bytes are built anew instead of being kept.
    for (std::size_t i = 0; i < files.size(); i++)
      chains.push_back(fixture::add_file(img, static_cast<int>(i), files[i].name,
                                         fixture::pattern(files[i].size, static_cast<unsigned>(i)), files[i].flag,
                                         files[i].from));
    // Stops here if the fixture built an inconsistent disk, so that a later mismatch speaks of the
    // export.
    ASSERT_EQ(fixture::check(img), "");
    // Slot 6 is ACROSS.DAT and slot 7 HIGH.DAT. The chain must step over 720, which is not given
    // to files. Byte 0 of an entry is its flag: 0x03 is expected for files that reach above 719,
    // and the locked file's 0x23 is the same with 0x20 added.
    if (l.density == DENSITY_ENHANCED) {
      EXPECT_EQ(chains[6], (std::vector<unsigned>{715, 716, 717, 718, 719, 721, 722, 723, 724}));
      EXPECT_EQ(fixture::entry(img, 6)[0], 0x03);
      EXPECT_EQ(fixture::entry(img, 7)[0], 0x03);
      EXPECT_EQ(chains[7].front(), 800u);
    }
    fixture::save(img, dir.path("disk.atr"));
    for (std::size_t i = 0; i < files.size(); i++) {
      SCOPED_TRACE(files[i].name);
      Result r = davazar({"-e", "disk.atr", files[i].name}, "", dir.dir);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(fixture::read_file(dir.path(files[i].name)), fixture::pattern(files[i].size, static_cast<unsigned>(i)));
    }
    EXPECT_EQ(fixture::load(dir.path("disk.atr")), img);
  }
}

// The count byte is the sector's last, whatever its size: above the data
// bytes it copies trailer bytes, and the zeros after a 128-byte sector.
TEST(Export, CountByteOfEveryLayout) {
  struct Case {
    int density;
    int count;
    std::size_t data;  // bytes of the pattern copied before the rest
    Bytes rest;
  };
  const std::vector<Case> cases = {
      {DENSITY_SINGLE, 125, 125, {}},
      {DENSITY_ENHANCED, 127, 125, {0x14, 0x00}},
      {DENSITY_ENHANCED, 130, 125, {0x14, 0x00, 130, 0x00, 0x00}},
      {DENSITY_DOUBLE, 126, 126, {}},
      {DENSITY_DOUBLE, 253, 253, {}},
      {DENSITY_DOUBLE, 254, 253, {0x14}},
      {DENSITY_DOUBLE, 255, 253, {0x14, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.density) + ": count " + std::to_string(c.count));
    TempDir dir;
    fixture::Image img = fixture::blank(c.density);
    const Bytes data = fixture::pattern(253);
    fixture::set_entry(img, 5, 0x42, 1, 40, "GAME    BAS");
    fixture::reach_slot(img, 5);
    fixture::set_data(img, 40, 5, 0, data, c.count);
    fixture::save(img, dir.path("disk.xfd"));
    Result r = davazar({"-e", "disk.xfd", "game.bas"}, "", dir.dir);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(fixture::read_file(dir.path("game.bas")),
              cat(Bytes(data.begin(), data.begin() + static_cast<long>(c.data)), c.rest));
  }
}

// A file may hold 4-359 and 369-719, 721-1,023 on enhanced density and 720
// in the 708 form only. A first sector or link to any other ends the chain as
// damage under export, delete, the replace of an import and the check: the
// sectors before it are kept, it is never read as data nor freed. A reserved
// sector is left as the blank disk holds it, so that reading it as data would
// show.
TEST(Export, ReservedSectorsEndTheChainUnderEveryVerb) {
  struct Case {
    const char* name;
    int density;
    unsigned first, link;
    unsigned total;   // the VTOC's total: 708 makes 720 a data sector on single and double density
    std::string line; // the check's line for the entry; "" when the chain is whole
  };
  const std::vector<Case> cases = {
      {"single, first sector 1", DENSITY_SINGLE, 1, 0, 707, "first sector 1 outside the data sectors"},
      {"single, link 1", DENSITY_SINGLE, 40, 1, 707, "sector 40 links to 1, outside the data sectors"},
      {"single, link 3", DENSITY_SINGLE, 40, 3, 707, "sector 40 links to 3, outside the data sectors"},
      {"single, link 360", DENSITY_SINGLE, 40, 360, 707, "sector 40 links to 360, outside the data sectors"},
      {"single, first sector 360", DENSITY_SINGLE, 360, 0, 707, "first sector 360 outside the data sectors"},
      {"single, link 361", DENSITY_SINGLE, 40, 361, 707, "sector 40 links to 361, outside the data sectors"},
      {"single, link 368", DENSITY_SINGLE, 40, 368, 707, "sector 40 links to 368, outside the data sectors"},
      {"single, link 720", DENSITY_SINGLE, 40, 720, 707, "sector 40 links to 720, outside the data sectors"},
      {"single, 708 form, link 720", DENSITY_SINGLE, 40, 720, 708, ""},
      {"single, link 721", DENSITY_SINGLE, 40, 721, 707, "sector 40 links to 721, outside the data sectors"},
      {"enhanced, link 2", DENSITY_ENHANCED, 40, 2, 1010, "sector 40 links to 2, outside the data sectors"},
      {"enhanced, link 364", DENSITY_ENHANCED, 40, 364, 1010, "sector 40 links to 364, outside the data sectors"},
      {"enhanced, link 720", DENSITY_ENHANCED, 40, 720, 1010, "sector 40 links to 720, outside the data sectors"},
      {"enhanced, total 708, link 720", DENSITY_ENHANCED, 40, 720, 708,
       "sector 40 links to 720, outside the data sectors"},
      {"enhanced, link 1023", DENSITY_ENHANCED, 40, 1023, 1010, ""},
      {"enhanced, first sector 1024", DENSITY_ENHANCED, 1024, 0, 1010, "first sector 1024 outside the data sectors"},
      {"double, first sector 3", DENSITY_DOUBLE, 3, 0, 707, "first sector 3 outside the data sectors"},
      {"double, link 3", DENSITY_DOUBLE, 40, 3, 707, "sector 40 links to 3, outside the data sectors"},
      {"double, first sector 4", DENSITY_DOUBLE, 4, 0, 707, ""},
      {"double, link 367", DENSITY_DOUBLE, 40, 367, 707, "sector 40 links to 367, outside the data sectors"},
      {"double, link 720", DENSITY_DOUBLE, 40, 720, 707, "sector 40 links to 720, outside the data sectors"},
      {"double, 708 form, link 720", DENSITY_DOUBLE, 40, 720, 708, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool damaged = !c.line.empty();
    fixture::Image img = fixture::blank(c.density);
    const Bytes a = fixture::pattern(fixture::sector_len(img) - 3, 1), b = fixture::pattern(50, 2);
    fixture::vtoc(img)[1] = static_cast<std::uint8_t>(c.total & 0xFF);
    fixture::vtoc(img)[2] = static_cast<std::uint8_t>(c.total >> 8);
    // The file's sectors, marked in use; the walk may take only those.
    std::vector<unsigned> walked;
    if (!damaged || c.link != 0) walked.push_back(c.first);
    if (!damaged && c.link != 0) walked.push_back(c.link);
    const std::uint8_t flag = c.density == DENSITY_ENHANCED && walked.size() > 1 && c.link > 720 ? 0x03 : 0x42;
    fixture::set_entry(img, 0, flag, static_cast<unsigned>(walked.size()), c.first, "GAME    DAT");
    if (!walked.empty()) fixture::set_data(img, c.first, 0, c.link, a);
    if (walked.size() > 1) fixture::set_data(img, c.link, 0, 0, b);
    for (unsigned s : walked) {
      if (!fixture::is_free(img, s)) continue;
      fixture::set_free(img, s, false);
      if (c.density == DENSITY_ENHANCED && s > 720)
        fixture::set_free_count2(img, fixture::free_count2(img) - 1);
      else
        fixture::set_free_count(img, fixture::free_count(img) - 1);
    }
    const std::string damage = damaged ? "File GAME.DAT has a damaged sector chain! \n" : "";

    TempDir dir;
    fixture::save(img, dir.path("disk.xfd"));
    Result r = davazar({"-e", "disk.xfd", "GAME.DAT"}, "", dir.dir);
    EXPECT_EQ(r.out, damage);
    EXPECT_EQ(r.status, damaged ? 10 : 0);
    EXPECT_EQ(fixture::read_file(dir.path("GAME.DAT")),
              walked.empty() ? Bytes{} : walked.size() > 1 ? cat(a, b) : a);
    EXPECT_EQ(fixture::load(dir.path("disk.xfd")), img);

    r = davazar({"-c", "disk.xfd"}, "", dir.dir);
    EXPECT_EQ(r.out, damaged ? "00 GAME     DAT: " + c.line + " \n1 problems, 0 notes \n" : "0 problems, 0 notes \n");

    // The delete frees what the walk reached, nothing else.
    fixture::Image after = img;
    fixture::entry(after, 0)[0] = 0x80;
    for (unsigned s : walked) {
      fixture::set_free(after, s, true);
      if (c.density == DENSITY_ENHANCED && s > 720)
        fixture::set_free_count2(after, fixture::free_count2(after) + 1);
      else
        fixture::set_free_count(after, fixture::free_count(after) + 1);
    }
    r = davazar({"-d", "disk.xfd", "GAME.DAT"}, "", dir.dir);
    EXPECT_EQ(r.out, damage);
    EXPECT_EQ(r.status, damaged ? 10 : 0);
    EXPECT_EQ(fixture::load(dir.path("disk.xfd")), after);

    // The replace of an import deletes the same way, then stores the new file.
    fixture::save(img, dir.path("disk.xfd"));
    fixture::write_file(dir.path("GAME.DAT"), b);
    r = davazar({"-i", "disk.xfd", "GAME.DAT"}, "", dir.dir);
    EXPECT_EQ(r.out, "GAME    DAT GAME.DAT \n" + damage + "import DIR:0 \n");
    EXPECT_EQ(r.status, damaged ? 10 : 0);
    fixture::Image replaced = after;
    fixture::add_file(replaced, 0, "GAME.DAT", b, fixture::DOS_FLAG, 4);
    EXPECT_EQ(fixture::load(dir.path("disk.xfd")), replaced);
  }
}

// -e of a plain name over an existing regular file writes the new one
// beside it and puts it in place once complete: the old one's permission
// bits stay, and nothing else is left in the folder. A link is written
// through, and a device as it is.
TEST(Export, OverAnExistingFile) {
  struct Case {
    const char* name;
    std::string pc_name;
    unsigned link;  // of the file's first sector, 360 for damage
    std::string out;
  };
  const Bytes a = fixture::pattern(125, 1), b = fixture::pattern(80, 2), old = fixture::pattern(2000, 3);
  const std::vector<Case> cases = {
      {"a regular file", "GAME.BAS", 41, ""},
      {"a regular file, the chain damaged: the bytes before the damage", "GAME.BAS", 360,
       "File GAME.BAS has a damaged sector chain! \n"},
      {"a link to a regular file", "LINK.BAS", 41, ""},
      {"a device", "/dev/null", 41, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (windows_build() && c.pc_name != "GAME.BAS") continue;  // no links or /dev there
    TempDir dir;
    fixture::Image img = fixture::blank();
    const std::string stored = c.pc_name == "/dev/null" ? "NULL       " : c.pc_name.substr(0, 4) + "    BAS";
    fixture::set_entry(img, 0, 0x42, 2, 40, stored);
    fixture::set_data(img, 40, 0, c.link, a);
    fixture::set_data(img, 41, 0, 0, b);
    fixture::save(img, dir.path("disk.xfd"));
    fixture::write_file(dir.path("GAME.BAS"), old);
    ASSERT_EQ(chmod(dir.path("GAME.BAS").c_str(), 0640), 0);
    std::set<std::string> names = {"disk.xfd", "GAME.BAS"};
    if (c.pc_name == "LINK.BAS") {
      ASSERT_EQ(symlink("GAME.BAS", dir.path("LINK.BAS").c_str()), 0);
      names.insert("LINK.BAS");
    }
    Result r = davazar({"-e", "disk.xfd", c.pc_name}, "", dir.dir);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, c.out.empty() ? 0 : 10);
    std::set<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(dir.dir)) found.insert(e.path().filename().string());
    EXPECT_EQ(found, names);
    struct stat st;
    if (c.pc_name == "/dev/null") {
      ASSERT_EQ(stat("/dev/null", &st), 0);
      EXPECT_TRUE(S_ISCHR(st.st_mode));
      EXPECT_EQ(fixture::read_file(dir.path("GAME.BAS")), old);
      continue;
    }
    EXPECT_EQ(fixture::read_file(dir.path("GAME.BAS")), c.link == 41 ? cat(a, b) : a);
    ASSERT_EQ(stat(dir.path("GAME.BAS").c_str(), &st), 0);
    if (!windows_build()) {
      EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
    if (c.pc_name == "LINK.BAS") {
      ASSERT_EQ(lstat(dir.path("LINK.BAS").c_str(), &st), 0);
      EXPECT_TRUE(S_ISLNK(st.st_mode));
    }
  }
}

}  // namespace
