// Where the sector transfers land in the image files of each layout, and how
// the layout is decided from the name's form and the file's bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "fixture.h"
#include "image/image.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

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
    std::FILE* f = std::tmpfile();
    Bytes file(l.file_len, 0xEE);
    std::fwrite(file.data(), 1, file.size(), f);
    std::fflush(f);
    fhand = f;
    layout = density_layout(l.density);
    layout.header = l.header;
    layout.boot_len = l.boot_len;
    const std::size_t len = static_cast<std::size_t>(layout.sector_len);

    std::uint8_t sec[256];
    std::memset(sec, 1, sizeof sec);
    write_sector(4, sec);
    std::memset(sec, 2, sizeof sec);
    write_sector(l.last, sec);
    std::memset(vtoc, 3, sizeof vtoc);
    std::memset(vtoc2, 0xF5, sizeof vtoc2);
    writevtoc();
    std::memset(dirtable, 4, sizeof dirtable);
    writedirtable();

    Bytes expected = file;
    fill(expected, l.sector4, len, 1);
    fill(expected, l.last_at, len, 2);
    fill(expected, l.vtoc, 128, 3);
    for (std::size_t i = 0; i < 8; i++) fill(expected, l.dir + i * l.dir_stride, 128, 4);
    if (l.vtoc2 != 0) {
      fill(expected, l.vtoc2, 84, 3);         // the repeat of the VTOC's bytes 16-99
      fill(expected, l.vtoc2 + 84, 1, 0x75);  // sector 720 in use
      fill(expected, l.vtoc2 + 85, 43, 0xF5);
    }
    std::fflush(f);
    Bytes out(l.file_len + 1);
    std::rewind(f);
    ASSERT_EQ(std::fread(out.data(), 1, out.size(), f), l.file_len) << "nothing is written past the last sector";
    out.pop_back();
    EXPECT_EQ(out, expected);

    std::memset(buffer1, 0, sizeof buffer1);
    read_sector(l.last, buffer1);
    EXPECT_EQ(buffer1[0], 2);
    EXPECT_EQ(buffer1[len - 1], 2);
    std::memset(vtoc, 0, sizeof vtoc);
    std::memset(vtoc2, 0, sizeof vtoc2);
    std::memset(dirtable, 0, sizeof dirtable);
    readvtoc();
    readdirtable();
    EXPECT_EQ(vtoc[127], 3);
    EXPECT_EQ(vtoc2[127], l.vtoc2 != 0 ? 0xF5 : 0) << "the second VTOC is read on enhanced density only";
    EXPECT_EQ(Bytes(dirtable, dirtable + sizeof dirtable), Bytes(1024, 4));
    std::fclose(f);
    fhand = nullptr;
  }
  layout = density_layout(DENSITY_SINGLE);
}

// What decide_layout makes of a file, by the form its name gives.
TEST(SectorAccess, LayoutDecidedFromNameAndBytes) {
  struct Case {
    const char* name;
    int atr;
    Bytes file;
    int result;
    int density;  // the rest is checked when the result is LAYOUT_DOS2
    std::int32_t header, boot_len, sector_len, data_len;
    std::uint16_t sectors;
  };
  const fixture::Image single = fixture::blank(DENSITY_SINGLE), enhanced = fixture::blank(DENSITY_ENHANCED),
                       dbl = fixture::blank(DENSITY_DOUBLE);
  Bytes short_single(single.begin(), single.begin() + 400 * 128);
  const std::vector<Case> cases = {
      {"single", 0, single, LAYOUT_DOS2, DENSITY_SINGLE, 0, 128, 128, 125, 720},
      {"single, atr", 1, fixture::atr_file(single), LAYOUT_DOS2, DENSITY_SINGLE, 16, 128, 128, 125, 720},
      {"single, short", 0, short_single, LAYOUT_DOS2, DENSITY_SINGLE, 0, 128, 128, 125, 720},
      {"enhanced", 0, enhanced, LAYOUT_DOS2, DENSITY_ENHANCED, 0, 128, 128, 125, 1040},
      {"enhanced, atr", 1, fixture::atr_file(enhanced), LAYOUT_DOS2, DENSITY_ENHANCED, 16, 128, 128, 125, 1040},
      {"double", 0, dbl, LAYOUT_DOS2, DENSITY_DOUBLE, 0, 128, 256, 253, 720},
      {"double, atr", 1, fixture::atr_file(dbl), LAYOUT_DOS2, DENSITY_DOUBLE, 16, 128, 256, 253, 720},
      {"double, full boot sectors", 0, fixture::full_boot_sectors(dbl), LAYOUT_DOS2, DENSITY_DOUBLE, 0, 256, 256, 253,
       720},
      {"not ATR", 1, single, LAYOUT_NOT_ATR, 0, 0, 0, 0, 0, 0},
      {"not XFD", 0, fixture::atr_file(single), LAYOUT_NOT_XFD, 0, 0, 0, 0, 0, 0},
      {"nothing", 0, {}, LAYOUT_NOT_DOS2, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::FILE* f = std::tmpfile();
    std::fwrite(c.file.data(), 1, c.file.size(), f);
    std::fflush(f);
    fhand = f;
    layout = density_layout(DENSITY_ENHANCED);  // whatever was there before
    EXPECT_EQ(decide_layout(c.atr), c.result);
    if (c.result == LAYOUT_DOS2) {
      EXPECT_EQ(layout.density, c.density);
      EXPECT_EQ(layout.header, c.header);
      EXPECT_EQ(layout.boot_len, c.boot_len);
      EXPECT_EQ(layout.sector_len, c.sector_len);
      EXPECT_EQ(layout.data_len, c.data_len);
      EXPECT_EQ(layout.sectors, c.sectors);
    } else {
      EXPECT_EQ(layout.density, DENSITY_ENHANCED) << "a refusal leaves the layout alone";
    }
    std::fclose(f);
    fhand = nullptr;
  }
  layout = density_layout(DENSITY_SINGLE);
}

}  // namespace
