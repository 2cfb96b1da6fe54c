// Damaged images: each kind of damage, what the program says and what the
// image holds afterwards. None of them may crash, hang or spill outside the
// image's sectors.
#include <gtest/gtest.h>

#include <functional>

#include "fixture.h"
#include "harness.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using fixture::Image;

// The images are functions, so each is built only when its row runs. The expected result is worked
// out from the image before the run, so a row states just what the command may change.
struct DamageCase {
  const char* name;
  std::function<Bytes()> image;  // the image file's bytes (XFD)
  std::vector<std::string> args;
  std::string out;
  std::function<Bytes(Bytes)> after;  // the image file expected afterwards, from the one before
};

// Stores a sound file and then bends its chain: first becomes the start sector in its entry, and
// link the sector that follows sector 5. The bitmap and the free count stay as add_file left them,
// so sectors that the chain no longer reaches are still marked in use.
Image game_with_chain(unsigned first, unsigned link) {
  Image img = fixture::blank();
  fixture::add_file(img, 0, "GAME.BAS", fixture::pattern(250));  // sectors 4, 5, 6
  fixture::entry(img, 0)[3] = static_cast<std::uint8_t>(first & 0xFF);
  fixture::entry(img, 0)[4] = static_cast<std::uint8_t>(first >> 8);
  // A sector's link has ten bits, the upper two in byte 125 and the lower eight in byte 126. The
  // other six bits of byte 125 hold the entry number, which is 0 here, so the whole byte can be
  // replaced. A link to 360 (0x168) would be stored as 1, 0x68.
  fixture::sector(img, 5)[125] = static_cast<std::uint8_t>((link >> 8) & 3);
  fixture::sector(img, 5)[126] = static_cast<std::uint8_t>(link & 0xFF);
  return img;
}

// For rows whose command must leave the image as it was.
Bytes same(Bytes b) { return b; }

TEST(DamagedImage, Table) {
  const std::string damaged = "File GAME.BAS has a damaged sector chain! \n";
  const std::vector<DamageCase> cases = {
      {"cut before the directory, list",
       [] {
         Image img = fixture::blank();
         // 360 * 128 bytes end with the VTOC, just before the first directory sector. The listing
         // is empty, yet its last line still comes from the VTOC.
         return Bytes(img.begin(), img.begin() + 360 * 128);
       },
       {"-p", "disk.xfd"},
       "\n707 of 707 sectors free\n",
       same},
      {"cut inside the directory, export",
       [] {
         Image img = fixture::blank();
         fixture::add_file(img, 0, "GAME.BAS", {1});
         // Eight bytes are half of a 16-byte entry: the flag, the counts and only three letters of
         // the name. Such an entry must not be matched.
         return Bytes(img.begin(), img.begin() + 360 * 128 + 8);
       },
       {"-e", "disk.xfd", "GAME.BAS"},
       "File GAME.BAS not in Directory! \n",
       same},
      {"bitmap free only for VTOC, directory and 720",
       [] {
         Image img = fixture::blank();
         fixture::fill_disk(img);
         for (unsigned s = 360; s <= 368; s++) fixture::set_free(img, s, true);
         fixture::set_free(img, 720, true);
         fixture::set_free(img, 0, true);
         // Nine sectors from 360 to 368, then 720 and 0, make 11. The count promises room, but
         // none of these sectors may hold a file, so the import has to refuse.
         fixture::set_free_count(img, 11);
         return img;
       },
       {"-i", "disk.xfd", "GAME.BAS"},
       "GAME    BAS GAME.BAS \nNo space on disk left for GAME.BAS! \n",
       same},
      {"boot sectors marked free: the import lands from 4 on",
       [] {
         Image img = fixture::blank();
         for (unsigned s = 1; s <= 3; s++) fixture::set_free(img, s, true);
         // The usual 707 and the three boot sectors.
         fixture::set_free_count(img, 710);
         return img;
       },
       {"-i", "disk.xfd", "GAME.BAS"},
       "GAME    BAS GAME.BAS \nimport DIR:0 \n",
       [](Bytes b) {
         Image img = b;
         // The last argument makes the expected file start its search at sector 4, as 1-3 are
         // marked free in this image and would be taken otherwise.
         fixture::add_file(img, 0, "GAME.BAS", fixture::pattern(200, 8), fixture::DOS_FLAG, 4);
         return img;
       }},
      {"boot sectors and 720 free, the rest full: no space",
       [] {
         Image img = fixture::blank();
         fixture::fill_disk(img);
         for (unsigned s : {1u, 2u, 3u, 720u}) fixture::set_free(img, s, true);
         fixture::set_free_count(img, 4);
         return img;
       },
       {"-i", "disk.xfd", "GAME.BAS"},
       "GAME    BAS GAME.BAS \nNo space on disk left for GAME.BAS! \n",
       same},
      {"replacing a file whose chain loops",
       [] { return game_with_chain(4, 4); },
       {"-i", "disk.xfd", "GAME.BAS"},
       "GAME    BAS GAME.BAS \n" + damaged + "import DIR:0 \n",
       [](Bytes b) {
         Image img = b;
         // 4 and 5 walked and freed, 6 stays occupied; the new file takes 4, 5, 7.
         fixture::entry(img, 0)[0] = 0x80;
         // The walk goes 4, 5 and back to 4, where it stops, so each sector is counted once. They
         // must be free before add_file runs, because it places the new file in free sectors.
         fixture::set_free(img, 4, true);
         fixture::set_free(img, 5, true);
         fixture::set_free_count(img, fixture::free_count(img) + 2);
         fixture::add_file(img, 0, "GAME.BAS", fixture::pattern(200, 8));
         return img;
       }},
      {"deleting a file that starts in the VTOC, which is never freed",
       [] { return game_with_chain(360, 0); },
       {"-d", "disk.xfd", "GAME.BAS"},
       damaged,
       [](Bytes b) {
         Image img = b;
         // Only the flag changes. The walk ends at its first sector, 360, so nothing is freed and
         // the count stays.
         fixture::entry(img, 0)[0] = 0x80;
         return img;
       }},
      {"a free count below the free bits",
       [] {
         Image img = fixture::blank();
         // The bits still show free sectors, and the import goes by them and not by the count.
         fixture::set_free_count(img, 0);
         return img;
       },
       {"-i", "disk.xfd", "GAME.BAS"},
       "GAME    BAS GAME.BAS \nimport DIR:0 \n",
       [](Bytes b) {
         Image img = b;
         fixture::add_file(img, 0, "GAME.BAS", fixture::pattern(200, 8));
         // The 200 bytes need two sectors of 125, and 0 - 2 is 0xFFFE in 16 bits. This comes after
         // add_file so that it has the last word on the count.
         fixture::set_free_count(img, 0xFFFE);  // the count wraps at 16 bits
         return img;
       }},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Bytes before = c.image();
    fixture::write_file(dir.path("disk.xfd"), before);
    // The PC file has the name of the file on the disk, so that an import replaces it where it
    // exists. Rows that don't import ignore it.
    fixture::write_file(dir.path("GAME.BAS"), fixture::pattern(200, 8));
    Result r = davazar(c.args, "", dir.dir);
    EXPECT_EQ(r.signal, "");
    // The expected status is derived from what the program printed, so a row needs no field for
    // it. Damage is reported on standard output, which is why the error stream stays empty.
    EXPECT_EQ(r.status, failed(r.out));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(fixture::read_file(dir.path("disk.xfd")), c.after(before));
  }
}

}  // namespace
