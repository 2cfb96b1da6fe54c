// Directory entries: the flag a lock and an unlock give.
#include <gtest/gtest.h>

#include "dos2/directory.h"

namespace {

disk with_flag(int density, std::uint8_t flag) {
  disk d{};
  d.img.layout = density_layout(density);
  d.directory[ENTRY_FLAG] = flag;
  return d;
}

// A lock sets bit 0x20 and an unlock clears it, every other bit kept, on
// every flag with bit 0x40 or 0x20; 0x20 and 0x22 unlock to 0x40 and 0x42.
TEST(Directory, LockAndUnlockChangeBit0x20Alone) {
  struct Case {
    std::uint8_t flag, locked, unlocked;
  };
  const std::vector<Case> cases = {
      {0x42, 0x62, 0x42}, {0x62, 0x62, 0x42}, {0x03, 0x23, 0x03}, {0x23, 0x23, 0x03}, {0x20, 0x20, 0x40},
      {0x22, 0x22, 0x42}, {0xEE, 0xEE, 0xCE}, {0x60, 0x60, 0x40}, {0x43, 0x63, 0x43}, {0xC2, 0xE2, 0xC2},
      {0x21, 0x21, 0x01}, {0xFF, 0xFF, 0xDF},
  };
  for (int density : {DENSITY_SINGLE, DENSITY_ENHANCED, DENSITY_DOUBLE}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "density " << density << ", flag " << static_cast<int>(c.flag));
      const disk d = with_flag(density, c.flag);
      EXPECT_EQ(lock_flag(d, 0, true), c.locked);
      EXPECT_EQ(lock_flag(d, 0, false), c.unlocked);
    }
    for (int flag = 0; flag < 256; flag++) {
      if ((flag & 0x60) == 0 || flag == 0x20 || flag == 0x22) continue;
      SCOPED_TRACE(testing::Message() << "density " << density << ", flag " << flag);
      const disk d = with_flag(density, static_cast<std::uint8_t>(flag));
      EXPECT_EQ(lock_flag(d, 0, true) ^ flag, flag & 0x20 ? 0 : 0x20);
      EXPECT_EQ(lock_flag(d, 0, false) ^ flag, flag & 0x20);
    }
  }
}

}  // namespace
