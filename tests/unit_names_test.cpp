#include <gtest/gtest.h>

#include <cstring>

#include "dos2/names.h"

namespace {

struct NameCase {
  const char* pc;
  const char* disk;  // the 11 characters formed
};

TEST(DiskNames, FromPcNames) {
  const std::vector<NameCase> cases = {
      {"game.bas", "GAME    BAS"},
      {"C:\\ATARI\\GAME.BAS", "GAME    BAS"},
      {"README", "README     "},
      {"A.B", "A       B  "},
      {"NAME.", "NAME       "},
      {"A:GAME.BAS", "A:GAME  BAS"},
      {"A.B.C", "A       B.C"},
      {"", "           "},
      {"C:\\DIR\\", "           "},
      {".BAS", "        BAS"},
      {"sub/game.bas", "GAME    BAS"},  // a slash separates as a backslash does
      {"./hi.txt", "HI      TXT"},
      {"C:\\A/HI.TXT", "HI      TXT"},
      {"C:/A\\HI.TXT", "HI      TXT"},
      {"old.dir/readme", "README     "},
      {"/usr/", "           "},
      {"x\xE9z.b{1", "X\xE9Z     B{1"},
      {"longername.txt", "LONGERNATXT"},
      {"game.basic", "GAME    BAS"},
      {"abcdefghijklmnopqrstuvwxyz.abcdefgh", "ABCDEFGHABC"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.pc);
    char out[DISK_NAME_LEN + 4];
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(atari_name(c.pc, out), 1);
    EXPECT_EQ(std::string(out), c.disk);
    EXPECT_EQ(out[DISK_NAME_LEN], '#') << "written past the 12-byte array";
  }
}

}  // namespace
