// Where the sector transfers land in the image files of each layout, how
// the layout is decided from the name's form and the file's bytes, and how a
// file is known to be the image.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "dos2/disk.h"
#include "fixture.h"
#include "port/port.h"
#include "seam.h"
#include "workdir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One row of expected positions, as plain numbers, so the test does not repeat the arithmetic it
// checks. They follow from three boot sectors of boot_len bytes and full sectors after them: in
// "double, xfd" the VTOC, sector 360, lies at 3 * 128 + 356 * 256 = 91520.
struct Layout {
  const char* name;
  int density;
  std::int32_t header;
  std::int32_t boot_len;
  std::size_t file_len;
  std::size_t sector4;  // file offsets
  std::size_t vtoc;
  std::size_t dir;  // of sector 361; the others follow every dir_stride bytes
  std::size_t dir_stride;
  std::uint16_t last;  // the last sector, at last_at
  std::size_t last_at;
  std::size_t vtoc2;  // 0: none
};

const std::vector<Layout>& layouts() {
  static const std::vector<Layout> rows = {
      {"single, xfd", DENSITY_SINGLE, 0, 128, 92160, 384, 45952, 46080, 128, 720, 92032, 0},
      {"single, atr", DENSITY_SINGLE, 16, 128, 92176, 400, 45968, 46096, 128, 720, 92048, 0},
      {"enhanced, xfd", DENSITY_ENHANCED, 0, 128, 133120, 384, 45952, 46080, 128, 1040, 132992, 130944},
      {"enhanced, atr", DENSITY_ENHANCED, 16, 128, 133136, 400, 45968, 46096, 128, 1040, 133008, 130960},
      {"double, xfd", DENSITY_DOUBLE, 0, 128, 183936, 384, 91520, 91776, 256, 720, 183680, 0},
      {"double, atr", DENSITY_DOUBLE, 16, 128, 183952, 400, 91536, 91792, 256, 720, 183696, 0},
      {"double, full boot sectors, xfd", DENSITY_DOUBLE, 0, 256, 184320, 768, 91904, 92160, 256, 720, 184064, 0},
      {"double, full boot sectors, atr", DENSITY_DOUBLE, 16, 256, 184336, 784, 91920, 92176, 256, 720, 184080, 0},
  };
  return rows;
}

void fill(Bytes& b, std::size_t at, std::size_t n, std::uint8_t v) { std::memset(b.data() + at, v, n); }

TEST(SectorAccess, PositionsInEveryLayout) {
  for (const Layout& l : layouts()) {
    SCOPED_TRACE(l.name);
    WorkDir work;
    // None of the writes below uses this filler, so a stray or overlong write shows when the whole
    // file is compared.
    Bytes file(l.file_len, 0xEE);
    fixture::write_file("disk.img", file);
    disk d{};
    // The file holds nothing but filler to decide a layout from, so it is opened through the port
    // and the layout set by hand, header and boot_len on top of what the density gives.
    d.img.fd = port_open("disk.img", PORT_UPDATE, nullptr);
    ASSERT_GE(d.img.fd, 0);
    d.img.layout = density_layout(l.density);
    d.img.layout.header = l.header;
    d.img.layout.boot_len = l.boot_len;
    const std::size_t len = static_cast<std::size_t>(d.img.layout.sector_len);

    std::uint8_t sec[256];
    std::memset(sec, 1, sizeof sec);
    // Sector 4 is the first past the boot sectors, so its place depends on boot_len; the last
    // sector tests the end of the file.
    write_sector(d.img, 4, sec);
    std::memset(sec, 2, sizeof sec);
    write_sector(d.img, l.last, sec);
    std::memset(d.vtoc, 3, sizeof d.vtoc);
    // A value other than the VTOC's tells which bytes of the second VTOC write_vtoc replaces and
    // which it leaves.
    std::memset(d.vtoc2, 0xF5, sizeof d.vtoc2);
    write_vtoc(d);
    std::memset(d.directory, 4, sizeof d.directory);
    write_directory(d);

    Bytes expected = file;
    fill(expected, l.sector4, len, 1);
    fill(expected, l.last_at, len, 2);
    fill(expected, l.vtoc, 128, 3);
    // Eight pieces of 128 bytes make up the 1024 of d.directory. On double density they lie 256
    // apart, and the upper half of each sector, like that of the VTOC's, must keep its 0xEE.
    for (std::size_t i = 0; i < 8; i++) fill(expected, l.dir + i * l.dir_stride, 128, 4);
    if (l.vtoc2 != 0) {
      fill(expected, l.vtoc2, 84, 3);         // the repeat of the VTOC's bytes 16-99
      // 0xF5 with its top bit cleared is 0x75; the other seven bits, for sectors 721-727, stay as
      // they were.
      fill(expected, l.vtoc2 + 84, 1, 0x75);  // sector 720 in use
      fill(expected, l.vtoc2 + 85, 43, 0xF5);
    }
    EXPECT_EQ(fixture::read_file("disk.img"), expected) << "nothing is written past the last sector";

    std::memset(d.held_back, 0, sizeof d.held_back);
    read_sector(d.img, l.last, d.held_back);
    EXPECT_EQ(d.held_back[0], 2);
    EXPECT_EQ(d.held_back[len - 1], 2);
    // The buffers still hold what was just written: unless emptied first, they would pass the
    // checks below without a read. The 0 expected in vtoc2 where it is not read depends on this
    // too.
    forget_contents(&d);
    read_vtoc(d);
    read_directory(d);
    EXPECT_EQ(d.vtoc[127], 3);
    EXPECT_EQ(d.vtoc2[127], l.vtoc2 != 0 ? 0xF5 : 0) << "the second VTOC is read on enhanced density only";
    EXPECT_EQ(Bytes(d.directory, d.directory + sizeof d.directory), Bytes(1024, 4));
    image_close(&d.img);
  }
}

// What opening makes of a file, by the form its name gives: the layout from
// the name's form, the header and the length, then VTOC byte 0.
TEST(SectorAccess, LayoutDecidedFromNameAndBytes) {
  struct Case {
    const char* name;
    int atr;
    Bytes file;
    int result;
    int density;  // the rest is checked when the result is IMAGE_OPENED
    std::int32_t header, boot_len, sector_len, data_len;
    std::uint16_t sectors;
  };
  const fixture::Image single = fixture::blank(DENSITY_SINGLE), enhanced = fixture::blank(DENSITY_ENHANCED),
                       dbl = fixture::blank(DENSITY_DOUBLE);
  // Cut after sector 400, beyond the VTOC and directory in sectors 360-368; the layout expected is
  // still that of 720 sectors.
  Bytes short_single(single.begin(), single.begin() + 400 * 128);
  const std::vector<Case> cases = {
      {"single", 0, single, IMAGE_OPENED, DENSITY_SINGLE, 0, 128, 128, 125, 720},
      {"single, atr", 1, fixture::atr_file(single), IMAGE_OPENED, DENSITY_SINGLE, 16, 128, 128, 125, 720},
      {"single, short", 0, short_single, IMAGE_OPENED, DENSITY_SINGLE, 0, 128, 128, 125, 720},
      {"enhanced", 0, enhanced, IMAGE_OPENED, DENSITY_ENHANCED, 0, 128, 128, 125, 1040},
      {"enhanced, atr", 1, fixture::atr_file(enhanced), IMAGE_OPENED, DENSITY_ENHANCED, 16, 128, 128, 125, 1040},
      {"double", 0, dbl, IMAGE_OPENED, DENSITY_DOUBLE, 0, 128, 256, 253, 720},
      {"double, atr", 1, fixture::atr_file(dbl), IMAGE_OPENED, DENSITY_DOUBLE, 16, 128, 256, 253, 720},
      {"double, full boot sectors", 0, fixture::full_boot_sectors(dbl), IMAGE_OPENED, DENSITY_DOUBLE, 0, 256, 256,
       253, 720},
      {"not ATR", 1, single, IMAGE_NOT_ATR, 0, 0, 0, 0, 0, 0},
      {"not XFD", 0, fixture::atr_file(single), IMAGE_NOT_XFD, 0, 0, 0, 0, 0, 0},
      {"nothing", 0, {}, IMAGE_NOT_DOS2, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDir work;
    fixture::write_file("disk.img", c.file);
    disk d{};
    int result = image_open(&d.img, "disk.img", c.atr);
    // The same two steps as in open_disk, with a refusal by the second turned into a result code,
    // so the outcome is the same whichever step refuses the empty file.
    if (result == IMAGE_OPENED && !is_dos2(d)) {
      image_close(&d.img);
      result = IMAGE_NOT_DOS2;
    }
    EXPECT_EQ(result, c.result);
    if (c.result == IMAGE_OPENED) {
      EXPECT_EQ(d.img.layout.density, c.density);
      EXPECT_EQ(d.img.layout.header, c.header);
      EXPECT_EQ(d.img.layout.boot_len, c.boot_len);
      EXPECT_EQ(d.img.layout.sector_len, c.sector_len);
      EXPECT_EQ(d.img.layout.data_len, c.data_len);
      EXPECT_EQ(d.img.layout.sectors, c.sectors);
    } else {
      EXPECT_EQ(d.img.fd, -1) << "a refused image is closed";
    }
    // Reached after a refusal as well, so image_close has to accept an image whose fd is already
    // -1.
    image_close(&d.img);
  }
}

// The folders where file systems are mounted, as this process sees them.
// The root of many a file system bears the same small inode number (1 on
// proc, sysfs, devpts and tmpfs, 2 on ext4), each on a device of its own.
std::vector<std::string> mount_points() {
  std::vector<std::string> out;
  std::ifstream in("/proc/self/mountinfo");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point;
    fields >> id >> parent >> device >> root >> point;
    if (!point.empty() && point.find('\\') == std::string::npos) out.push_back(point);
  }
  return out;
}

// One file is one device and one inode: a second name of a file is that
// file, another file on the same device is not, and neither is a file of
// another device that bears the same inode number.
TEST(FileIdentity, TheDeviceAndTheInodeBoth) {
  WorkDir work;
  fixture::write_file("a", {1});
  fixture::write_file("b", {2});
  ASSERT_EQ(link("a", "a2"), 0);
  const int a = open("a", O_RDONLY), a2 = open("a2", O_RDONLY), b = open("b", O_RDONLY);
  EXPECT_TRUE(port_same_file(a, a2));
  EXPECT_FALSE(port_same_file(a, b));

  std::vector<int> fds;
  for (const std::string& point : mount_points()) {
    int fd = open(point.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) fds.push_back(fd);
  }
  int pairs = 0;
  for (std::size_t i = 0; i < fds.size(); i++) {
    for (std::size_t j = i + 1; j < fds.size(); j++) {
      struct stat x, y;
      if (fstat(fds[i], &x) != 0 || fstat(fds[j], &y) != 0 || x.st_ino != y.st_ino || x.st_dev == y.st_dev) continue;
      pairs++;
      EXPECT_FALSE(port_same_file(fds[i], fds[j])) << "inode " << x.st_ino << " on devices " << x.st_dev << " and "
                                                   << y.st_dev;
    }
  }
  EXPECT_GT(pairs, 0) << "no two mount points of one inode number on two devices were found";
  for (int fd : fds) close(fd);
  for (int fd : {a, a2, b}) close(fd);
}

}  // namespace
