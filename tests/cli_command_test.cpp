// The command line: the image name, its kind, the option letter, exit statuses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fixture.h"
#include "harness.h"

namespace {

// A new single-density disk has 707 free sectors, and HELLO.BAS with its two bytes takes one of
// them, so 706 are left. A test that stores another file on its image needs another text.
const std::string LISTING = "00   HELLO    BAS 001\n\n706 of 707 sectors free\n";

// One run of the program: the arguments after its name and the exact text expected on each output
// stream. The name appears only in the trace of a failure.
struct CommandCase {
  const char* name;
  std::vector<std::string> args;
  std::string out;
  std::string err;
  int status;
};

// The exit status tells the kind of failure. 20 comes with the usage text on standard output, 5
// with an image that can't be opened and is named on standard error, and 10 with a file operation
// that failed and said so on standard output. A letter that is no option ends with 0 and prints
// nothing, but only after the image's name has been accepted.
TEST(CommandLine, StatusesAndUsage) {
  const std::string usage = usage_text();
  const std::vector<CommandCase> cases = {
      {"no arguments", {}, usage, "", 20},
      {"option alone", {"-p"}, usage, "", 20},
      {"no dot", {"-p", "disk"}, usage, "", 20},
      {"nothing before the dot", {"-p", ".atr"}, usage, "", 20},
      {"a folder's name", {"-p", "sub/"}, usage, "", 20},
      {"a folder's name, backslash", {"-p", "sub\\"}, usage, "", 20},
      {"an extension after the image's", {"-p", "disk.atr.bak"}, usage, "", 20},
      {"a dot at the end", {"-p", "disk."}, usage, "", 20},
      {"an extension that begins with xfd", {"-p", "disk.xfdx"}, usage, "", 20},
      {"an extension that begins with atr", {"-p", "disk.atrx"}, usage, "", 20},
      {"an extension that ends with xfd", {"-p", "disk.axfd"}, usage, "", 20},
      {"delete without a name", {"-d", "disk.xfd"}, usage, "", 20},
      {"export without a name", {"-e", "disk.xfd"}, usage, "", 20},
      {"import without a name", {"-i", "disk.xfd"}, usage, "", 20},
      {"lock without a name", {"-l", "disk.xfd"}, usage, "", 20},
      {"unlock without a name", {"-u", "disk.xfd"}, usage, "", 20},
      {"rename without names", {"-r", "disk.xfd"}, usage, "", 20},
      {"rename with one name", {"-r", "disk.xfd", "HELLO.BAS"}, usage, "", 20},
      {"rename with three names", {"-r", "disk.xfd", "HELLO.BAS", "A.BAS", "B.BAS"}, usage, "", 20},
      {"rename with two names, of a missing image", {"-r", "missing.xfd", "HELLO.BAS", "A.BAS"}, "",
       "Can't open file: missing.xfd \n", 5},
      {"list", {"-p", "disk.xfd"}, LISTING, "", 0},
      {"only the second character counts", {"-print", "disk.xfd"}, LISTING, "", 0},
      {"list ignores what follows the image", {"-p", "disk.xfd", "HELLO.BAS", "x"}, LISTING, "", 0},
      {"list an ATR image", {"-p", "disk.atr"}, LISTING, "", 0},
      {"capital option", {"-P", "disk.xfd"}, "", "", 0},
      {"unknown option", {"-q", "disk.xfd"}, "", "", 0},
      {"export all, two folders", {"-x", "disk.xfd", "a", "b"}, usage, "", 20},
      {"export all into a folder", {"-x", "disk.xfd", "out"}, "HELLO   BAS out/HELLO.BAS \n", "", 0},
      {"export all onto a file", {"-x", "disk.xfd", "disk.atr"}, "Can't make folder disk.atr! \n", "", 10},
      {"lone minus", {"-", "disk.xfd"}, "", "", 0},
      {"option taken as an image name", {"-disk.xfd"}, usage, "", 20},
      {"missing image", {"-p", "missing.xfd"}, "", "Can't open file: missing.xfd \n", 5},
      {"image is a folder", {"-p", "folder.atr"}, "", "Can't open file: folder.atr \n", 5},
      {"export of a missing file", {"-e", "disk.xfd", "NOFILE"}, "File NOFILE not in Directory! \n", "", 10},
      {"export", {"-e", "disk.xfd", "HELLO.BAS"}, "", "", 0},
      {"delete of a missing file", {"-d", "disk.xfd", "NOFILE"}, "file NOFILE not in directory!\n", "", 10},
      {"import of a missing PC file", {"-i", "disk.xfd", "NOFILE"}, "NOFILE      NOFILE \nCan't open file NOFILE on PC! \n",
       "", 10},
  };
  // Each row gets its own folder and images, so a row that leaves files behind, such as the export
  // of HELLO.BAS, can't change the outcome of a later one.
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fixture::Image img = fixture::blank();
    fixture::add_file(img, 0, "HELLO.BAS", {'1', '0'});
    // The same disk is stored in both forms, because the rows name either one. The copy named .atr
    // also serves as the plain file that stands where export all wants to make its folder.
    fixture::save(img, dir.path("disk.xfd"));
    fixture::save(img, dir.path("disk.atr"));
    // The folder has an extension that passes the check of the name, so the run gets as far as
    // opening the image and ends with 5 instead of the usage text and 20.
    mkdir(dir.path("folder.atr").c_str(), 0755);
    // The program runs inside the temporary folder, which is why the rows can use bare names such
    // as disk.xfd. Its input is empty, as no row gets to the menu.
    Result r = davazar(c.args, "", dir.dir);
    EXPECT_EQ(r.signal, "");
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
    // No row may change the disk: those that get past the usage check only read it, or fail before
    // they would write to it.
    EXPECT_EQ(fixture::load(dir.path("disk.xfd")), img);
  }
}

// The extension follows the last dot of the name proper, in any case.
TEST(CommandLine, ImageNamesTaken) {
  // Each name is a trap for a simple search for a dot: one inside the title, one that begins the
  // path, one in a folder's name. The spellings also mix capitals and small letters.
  for (const char* name : {"GAMES.ATR", "Title 2.1.atr", "./here.Xfd", "../v1.0/up.xfd", "v1.0/in.aTr"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    ASSERT_EQ(mkdir(dir.path("v1.0").c_str(), 0755), 0);
    // The program is started in work, so that ../v1.0/up.xfd leads to the outer v1.0 folder and
    // v1.0/in.aTr to the one inside work. Both folders must exist before the image is written.
    ASSERT_EQ(mkdir(dir.path("work").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.path("work/v1.0").c_str(), 0755), 0);
    fixture::Image img = fixture::blank();
    fixture::add_file(img, 0, "HELLO.BAS", {'1', '0'});
    std::string path = dir.path("work/" + std::string(name));
    // The last three characters of the path decide which form is written, so each name in the list
    // must end in an extension of three letters.
    std::string form = path.substr(path.size() - 3);
    // The comparison covers just the ATR spellings used in the list above. A new spelling, such as
    // Atr, has to be added here too, or its file is written without the ATR header and the program
    // refuses it.
    if (form == "ATR" || form == "atr" || form == "aTr")
      fixture::write_file(path, fixture::atr_file(img));
    else
      fixture::write_file(path, img);
    Result r = davazar({"-p", name}, "", dir.path("work"));
    EXPECT_EQ(r.out, LISTING);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

// Without an option letter the first argument is the image and the program shows its menu. The
// words after it must neither cause a usage error nor be taken as keys.
TEST(CommandLine, MenuModeIgnoresArgumentsAfterTheImage) {
  TempDir dir;
  fixture::save(fixture::blank(), dir.path("disk.xfd"));
  Result r = davazar({"disk.xfd", "extra", "more"}, "x", dir.dir);
  EXPECT_EQ(r.status, 0);
  // A search with rfind from position 0 can match only at the very start, so the result 0 means
  // that the output begins with the title line. The rest of the menu is left unchecked.
  EXPECT_EQ(r.out.rfind("*** DAVAZAR V1.0 by Vuzidiv\n", 0), 0u);
  // The single x was read and ended the menu.
  EXPECT_EQ(r.consumed, 1);
}

TEST(CommandLine, AtrHeaderIsNeverWritten) {
  TempDir dir;
  fixture::Image img = fixture::blank();
  fixture::add_file(img, 0, "HELLO.BAS", {'1', '0'});
  fixture::save(img, dir.path("disk.atr"));
  // The file is read back as raw bytes, header included, since the comparison below is about the
  // header and not about the disk inside.
  std::vector<std::uint8_t> before = fixture::read_file(dir.path("disk.atr"));
  Result r = davazar({"-d", "disk.atr", "HELLO.BAS"}, "", dir.dir);
  EXPECT_EQ(r.status, 0);
  std::vector<std::uint8_t> after = fixture::read_file(dir.path("disk.atr"));
  // The sizes must agree before the bytes are compared: a shorter file would make the reads below
  // run past its end, so the test stops here if they differ.
  ASSERT_EQ(after.size(), before.size());
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + 16, after.begin()));
  // Sector 361 starts 360 * 128 = 46080 bytes into the disk, which is byte 46096 of the file. The
  // first byte there is the flag of entry 0, and 0x80 marks it deleted. A program that forgot the
  // header would have written 16 bytes too early.
  EXPECT_EQ(after[16 + 360 * 128], 0x80) << "the directory is 16 bytes into the file";
}

using Bytes = std::vector<std::uint8_t>;

// A disk with HELLO.BAS on it, of density.
fixture::Image hello(int density) {
  fixture::Image img = fixture::blank(density);
  fixture::add_file(img, 0, "HELLO.BAS", {'1', '0'});
  return img;
}

// The image comes in by value, so the change stays in the returned copy. The VTOC is found through
// the fixture, which makes this usable for each density, unlike with_vtoc_total below.
Bytes with_vtoc_kind(fixture::Image img, std::uint8_t kind) {
  fixture::vtoc(img)[0] = kind;
  return img;
}

// Sets the VTOC's count of usable sectors, low byte first: 721 is 0x02D1 and is stored as 0xD1,
// 0x02. The offset assumes 128-byte sectors and no ATR header, so call it on a single-density
// image before atr_file wraps it.
Bytes with_vtoc_total(Bytes img, std::uint16_t total) {
  img[359 * 128 + 1] = static_cast<std::uint8_t>(total & 0xFF);
  img[359 * 128 + 2] = static_cast<std::uint8_t>(total >> 8);
  return img;
}

// Bytes 4 and 5 of the ATR header give the sector size, low byte first, so 256 is stored as 0, 1.
// Only the header changes; the data behind it keeps its length, and that is how the rows make the
// two disagree.
Bytes with_sector_size(Bytes atr, unsigned size) {
  atr[4] = static_cast<std::uint8_t>(size & 0xFF);
  atr[5] = static_cast<std::uint8_t>(size >> 8);
  return atr;
}

// The position must lie inside the bytes, because nothing checks it here.
Bytes with_byte(Bytes bytes, std::size_t at, std::uint8_t value) {
  bytes[at] = value;
  return bytes;
}

// Cuts the bytes to n, or fills up with zeros when n is larger. A byte more or less than a valid
// length is made this way.
Bytes resized(Bytes bytes, std::size_t n) {
  bytes.resize(n, 0);
  return bytes;
}

// Every image that is not a disk of the DOS 2 family, or whose name says
// another form, is refused before anything is printed or written, whatever
// the option, and in the menu before the menu is shown.
TEST(CommandLine, RefusesWhatIsNoDos2Disk) {
  struct Case {
    const char* name;
    std::string image;
    Bytes bytes;
    std::string err;
  };
  const std::string not_atr = "Not an ATR image: disk.atr \n";
  const std::string not_xfd = "Not an XFD image: disk.xfd \n";
  const std::string not_dos2_xfd = "Not an Atari DOS 2 image: disk.xfd \n";
  const std::string not_dos2_atr = "Not an Atari DOS 2 image: disk.atr \n";
  // The lengths are 720 * 128 = 92160 bytes, 1040 * 128 = 133120 bytes, and 3 * 128 + 717 * 256 =
  // 183936 bytes, as sectors 1-3 of double density are short here. The rows below step just beside
  // these numbers.
  const Bytes single = hello(DENSITY_SINGLE), enhanced = hello(DENSITY_ENHANCED), dbl = hello(DENSITY_DOUBLE);
  // A file whose form contradicts its extension gets the ATR or XFD message; the DOS 2 message is
  // for a form that fits its name. The counts in the VTOC are tested on both sides: 721 is one
  // more than the 720 sectors there are, and 705 is one less than the 706 sectors that hello
  // leaves free.
  const std::vector<Case> cases = {
      {"an XFD image named .atr", "disk.atr", single, not_atr},
      {"an empty file named .atr", "disk.atr", {}, not_atr},
      {"an ATR signature whose first byte is wrong", "disk.atr", with_byte(fixture::atr_file(single), 0, 0x97), not_atr},
      {"an ATR signature whose second byte is wrong", "disk.atr", with_byte(fixture::atr_file(single), 1, 0x03),
       not_atr},
      {"an ATR image named .xfd", "disk.xfd", fixture::atr_file(single), not_xfd},
      {"a double-density ATR image named .xfd", "disk.xfd", fixture::atr_file(dbl), not_xfd},
      {"an empty file", "disk.xfd", {}, not_dos2_xfd},
      {"a zero-filled file", "disk.xfd", Bytes(720 * 128, 0), not_dos2_xfd},
      {"a zero-filled ATR image", "disk.atr", fixture::atr_file(Bytes(720 * 128, 0)), not_dos2_atr},
      {"VTOC byte 0 is 0 (SpartaDOS)", "disk.xfd", with_vtoc_kind(hello(DENSITY_SINGLE), 0), not_dos2_xfd},
      {"VTOC byte 0 is 3, a total above the sectors", "disk.atr",
       fixture::atr_file(with_vtoc_total(with_vtoc_kind(hello(DENSITY_SINGLE), 3), 721)), not_dos2_atr},
      {"VTOC byte 0 is 3, a free count above the total", "disk.atr",
       fixture::atr_file(with_vtoc_total(with_vtoc_kind(hello(DENSITY_SINGLE), 3), 705)), not_dos2_atr},
      {"VTOC byte 0 is 0x42, a total above the sectors", "disk.xfd",
       with_vtoc_total(with_vtoc_kind(hello(DENSITY_SINGLE), 0x42), 0xFFFF), not_dos2_xfd},
      {"enhanced density, VTOC byte 0 is 0", "disk.xfd", with_vtoc_kind(hello(DENSITY_ENHANCED), 0), not_dos2_xfd},
      {"double density, VTOC byte 0 is 0", "disk.atr", fixture::atr_file(with_vtoc_kind(hello(DENSITY_DOUBLE), 0)),
       not_dos2_atr},
      {"cut before the VTOC", "disk.xfd", resized(single, 359 * 128), not_dos2_xfd},
      {"cut inside the VTOC", "disk.xfd", resized(single, 359 * 128 + 1), not_dos2_xfd},
      {"ATR of 256-byte sectors, single-density length", "disk.atr", with_sector_size(fixture::atr_file(single), 256),
       not_dos2_atr},
      {"ATR of 512-byte sectors", "disk.atr", with_sector_size(fixture::atr_file(single), 512), not_dos2_atr},
      {"ATR of 0-byte sectors", "disk.atr", with_sector_size(fixture::atr_file(single), 0), not_dos2_atr},
      {"1,024 sectors of 128 bytes", "disk.xfd", resized(single, 1024 * 128), not_dos2_xfd},
      {"enhanced length and a byte", "disk.xfd", resized(enhanced, 1040 * 128 + 1), not_dos2_xfd},
      {"enhanced length less a byte", "disk.xfd", resized(enhanced, 1040 * 128 - 1), not_dos2_xfd},
      {"enhanced length as ATR of 256-byte sectors", "disk.atr", with_sector_size(fixture::atr_file(enhanced), 256),
       not_dos2_atr},
      {"double-density length as ATR of 128-byte sectors", "disk.atr", with_sector_size(fixture::atr_file(dbl), 128),
       not_dos2_atr},
      {"double-density length less a byte", "disk.xfd", resized(dbl, 183935), not_dos2_xfd},
      {"double-density ATR with a byte more", "disk.atr", resized(fixture::atr_file(dbl), 16 + 183937), not_dos2_atr},
  };
  // IMAGE stands for the row's file name and is replaced before the run. The last entry has no
  // option and so goes to the menu, with two keys waiting that must stay unread.
  const std::vector<std::pair<std::vector<std::string>, std::string>> runs = {
      {{"-p", "IMAGE"}, ""},
      {{"-d", "IMAGE", "HELLO.BAS"}, ""},
      {{"-e", "IMAGE", "OUT.BAS"}, ""},
      {{"-i", "IMAGE", "NEW.BAS"}, ""},
      {{"-l", "IMAGE", "HELLO.BAS"}, ""},
      {{"-r", "IMAGE", "HELLO.BAS", "NEW.BAS"}, ""},
      {{"-u", "IMAGE", "HELLO.BAS"}, ""},
      {{"-x", "IMAGE", "OUT.BAS"}, ""},
      {{"-q", "IMAGE"}, ""},
      {{"IMAGE"}, "1x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& run : runs) {
      // The arguments are copied, since runs is used again for the next image, which may have the
      // other extension.
      std::vector<std::string> args = run.first;
      for (std::string& a : args)
        if (a == "IMAGE") a = c.image;
      SCOPED_TRACE(args[0]);
      TempDir dir;
      fixture::write_file(dir.path(c.image), c.bytes);
      // The import finds its PC file, so a refusal can only come from the image and not from a
      // missing NEW.BAS.
      fixture::write_file(dir.path("NEW.BAS"), {'2', '0'});
      Result r = davazar(args, run.second, dir.dir);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, c.err);
      EXPECT_EQ(r.status, 5);
      EXPECT_EQ(r.consumed, 0) << "no key is read";
      EXPECT_EQ(fixture::read_file(dir.path(c.image)), c.bytes);
      // OUT.BAS is the folder that export all would make. A result other than 0 from stat means
      // that nothing of that name exists.
      struct stat st;
      EXPECT_NE(stat(dir.path("OUT.BAS").c_str(), &st), 0) << "no PC file or folder is made";
    }
  }
}

// The disks of the family are read whatever their form and density; the
// ATR header's length fields are not consulted.
TEST(CommandLine, ReadsEveryDiskOfTheFamily) {
  struct Case {
    const char* name;
    std::string image;
    Bytes bytes;
    std::string out;
  };
  const std::string sd = "00   HELLO    BAS 001\n\n706 of 707 sectors free\n";
  // Enhanced density adds the 303 sectors above 720 to the usual 707, which gives 1010. HELLO.BAS
  // takes one sector, so the listing has to add up the counts of both VTOCs to print 1009.
  const std::string ed = "00   HELLO    BAS 001\n\n1009 of 1010 sectors free\n";
  // The header is made to give the length of a smaller disk: 0x1680 units of 16 bytes are 92160
  // bytes, while 133120 follow. The listing must still show 1010 sectors.
  Bytes lying_header = fixture::atr_file(hello(DENSITY_ENHANCED));
  lying_header[2] = 0x80;  // 720 sectors of 128 bytes
  lying_header[3] = 0x16;
  // The odd lengths mark where acceptance ends. One byte below 1,024 sectors is still read as
  // single density, though the full 1,024 are refused above. An image that ends right after sector
  // 360 has no directory left, so it lists no file but still gives the free count from its VTOC.
  const std::vector<Case> cases = {
      {"single density", "disk.xfd", hello(DENSITY_SINGLE), sd},
      {"single density, ATR", "disk.atr", fixture::atr_file(hello(DENSITY_SINGLE)), sd},
      {"a DOS 1 disk (VTOC byte 0 is 1)", "disk.xfd", with_vtoc_kind(hello(DENSITY_SINGLE), 1), sd},
      {"1,024 sectors less a byte", "disk.xfd", resized(hello(DENSITY_SINGLE), 1024 * 128 - 1), sd},
      {"cut after the VTOC", "disk.xfd", resized(hello(DENSITY_SINGLE), 360 * 128), "\n706 of 707 sectors free\n"},
      {"enhanced density", "disk.xfd", hello(DENSITY_ENHANCED), ed},
      {"enhanced density, ATR", "disk.atr", fixture::atr_file(hello(DENSITY_ENHANCED)), ed},
      {"enhanced density, ATR whose header gives another length", "disk.atr", lying_header, ed},
      {"double density", "disk.xfd", hello(DENSITY_DOUBLE), sd},
      {"double density, ATR", "disk.atr", fixture::atr_file(hello(DENSITY_DOUBLE)), sd},
      {"double density, sectors 1-3 of 256 bytes", "disk.xfd", fixture::full_boot_sectors(hello(DENSITY_DOUBLE)), sd},
      {"double density, sectors 1-3 of 256 bytes, ATR", "disk.atr",
       fixture::atr_file(fixture::full_boot_sectors(hello(DENSITY_DOUBLE))), sd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fixture::write_file(dir.path(c.image), c.bytes);
    Result r = davazar({"-p", c.image}, "", dir.dir);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // A second run with a letter that is no option shows that the image is accepted there too, and
    // silently. The two streams are joined so that one check covers both.
    r = davazar({"-q", c.image}, "", dir.dir);
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(fixture::read_file(dir.path(c.image)), c.bytes);
  }
}

}  // namespace
