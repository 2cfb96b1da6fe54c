// Where the sector transfers land in XFD and ATR image files.
#include <gtest/gtest.h>

#include <cstring>

#include "fixture.h"
#include "image/image.h"

namespace {

struct Layout {
  const char* name;
  std::int32_t offset;
};

TEST(SectorAccess, PositionsInXfdAndAtrImages) {
  for (const Layout& l : std::vector<Layout>{{"xfd", 0}, {"atr", 16}}) {
    SCOPED_TRACE(l.name);
    std::vector<std::uint8_t> file(16 + 720 * 128, 0xEE);
    std::FILE* f = std::tmpfile();
    std::fwrite(file.data(), 1, file.size() - 16 + static_cast<std::size_t>(l.offset), f);
    std::fflush(f);
    fhand = f;
    atr_offset = l.offset;

    std::uint8_t sec[128];
    std::memset(sec, 1, sizeof sec);
    write_sector(1, sec);
    std::memset(sec, 2, sizeof sec);
    write_sector(720, sec);
    std::memset(vtoc, 3, sizeof vtoc);
    writevtoc();
    std::memset(dirtable, 4, sizeof dirtable);
    writedirtable();

    std::fflush(f);
    std::vector<std::uint8_t> out(file.size() - 16 + static_cast<std::size_t>(l.offset));
    std::rewind(f);
    ASSERT_EQ(std::fread(out.data(), 1, out.size(), f), out.size());
    const std::size_t o = static_cast<std::size_t>(l.offset);
    for (std::size_t i = 0; i < o; i++) EXPECT_EQ(out[i], 0xEE) << "header byte " << i;
    EXPECT_EQ(out[o], 1);
    EXPECT_EQ(out[o + 127], 1);
    EXPECT_EQ(out[o + 128], 0xEE);
    EXPECT_EQ(out[o + 359 * 128 - 1], 0xEE);
    EXPECT_EQ(out[o + 359 * 128], 3);
    EXPECT_EQ(out[o + 360 * 128 - 1], 3);
    EXPECT_EQ(out[o + 360 * 128], 4);
    EXPECT_EQ(out[o + 368 * 128 - 1], 4);
    EXPECT_EQ(out[o + 368 * 128], 0xEE);
    EXPECT_EQ(out[o + 719 * 128 - 1], 0xEE);
    EXPECT_EQ(out[o + 719 * 128], 2);
    EXPECT_EQ(out.size(), o + 720 * 128) << "sector 720 is the end of the file";

    std::memset(buffer1, 0, 128);
    read_sector(720, buffer1);
    EXPECT_EQ(buffer1[0], 2);
    std::memset(vtoc, 0, sizeof vtoc);
    readvtoc();
    EXPECT_EQ(vtoc[127], 3);
    std::fclose(f);
    fhand = nullptr;
  }
}

}  // namespace
