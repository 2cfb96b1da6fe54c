/*
 * Checks the conversions between PC file names and the 11 name bytes of a directory entry, 8 for
 * the name and 3 for the extension, padded with spaces. atari_name takes a PC path to those
 * characters, and pc_name_of turns stored bytes into a name that fits in a folder. Tables pair
 * inputs with expected results, compared as C strings, so a missing terminating zero shows as
 * well. The last test replaces chosen examples with a sweep of byte values through pc_name_of.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dos2/names.h"

namespace {

struct NameCase {
  const char* pc;
  const char* disk;  // the 11 characters formed
};

// The last '/' or '\\' ends the path, but a colon does not: A:GAME.BAS keeps its A: in the name
// field. The first dot after the path parts the fields, so A.B.C gives the extension B.C, and what
// exceeds 8 or 3 characters is dropped.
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
      {"a*.b?", "A*      B? "},  // a plain name keeps '*' and '?' as they are
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.pc);
    char out[DISK_NAME_LEN + 4];
    // DISK_NAME_LEN counts the terminating zero, so out[DISK_NAME_LEN] is the first byte past the
    // result and must still be '#' afterwards.
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(atari_name(c.pc, out), 1);
    EXPECT_EQ(std::string(out), c.disk);
    EXPECT_EQ(out[DISK_NAME_LEN], '#') << "written past the 12-byte array";
  }
}

struct PcNameCase {
  const char* name;
  const char* stored;  // the 11 name bytes of an entry
  const char* pc;
};

// Only spaces at the end of a field are padding; others become '_', as a dot inside a field does,
// since the one dot allowed is the separator. A device name gets its '_' at the end of the name
// field, before the extension: con.txt becomes con_.txt.
TEST(PcNames, FromStoredNames) {
  const std::vector<PcNameCase> cases = {
      {"both fields", "GAME    BAS", "GAME.BAS"},
      {"no extension, no dot", "README     ", "README"},
      {"full fields", "ABCDEFGHIJK", "ABCDEFGH.IJK"},
      {"case stays", "Game    bAs", "Game.bAs"},
      {"inner and leading spaces", " A B    C D", "_A_B.C_D"},
      {"short extension", "A       B  ", "A.B"},
      {"extension padded in front", "A        B ", "A._B"},
      {"empty name field", "        BAS", "_.BAS"},
      {"all padding", "           ", "_"},
      {"a dot alone", ".          ", "_"},
      {"dot dot", "..         ", "__"},
      {"dots in both fields", ".       .  ", "_._"},
      {"dot dot in the extension", "X       .. ", "X.__"},
      {"slash byte", "A/B     ../", "A_B.___"},
      {"backslash and colon", "C:\\X       ", "C__X"},
      {"characters Windows refuses", "*?\"<>|     ", "______"},
      {"control bytes", "\x01\x1B\x7F\tA   \x0D\x0A ", "____A.__"},
      {"byte 0x9B", "LINE\x9B   TXT", "LINE_.TXT"},
      {"bytes 0x80 and up", "\x80\xA0\xFF     \xE9  ", "___._"},
      {"zero bytes are not padding", "AB\0\0\0\0\0\0TXT", "AB______.TXT"},
      {"CON", "CON        ", "CON_"},
      {"con.txt", "con     txt", "con_.txt"},
      {"PRN, AUX, NUL any case", "pRn        ", "pRn_"},
      {"AUX with extension", "AUX     C  ", "AUX_.C"},
      {"NUL", "NUL        ", "NUL_"},
      {"COM1", "COM1       ", "COM1_"},
      {"com9 with extension", "com9    ABC", "com9_.ABC"},
      {"LPT9", "LPT9       ", "LPT9_"},
      {"lpt1", "lpt1    DAT", "lpt1_.DAT"},
      {"COM0", "COM0       ", "COM0_"},
      {"LPT0", "LPT0    TXT", "LPT0_.TXT"},
      {"CONIN$", "CONIN$     ", "CONIN$_"},
      {"conout$ with extension", "conout$ LOG", "conout$_.LOG"},
      {"CONIN is not a device", "CONIN      ", "CONIN"},
      {"CONOUT$X is not a device", "CONOUT$X   ", "CONOUT$X"},
      {"COM alone is not a device", "COM        ", "COM"},
      {"COM10 is not a device", "COM10      ", "COM10"},
      {"CONS is not a device", "CONS       ", "CONS"},
      {"CON as extension", "X       CON", "X.CON"},
      {"device name cut by a space", "CO N       ", "CO_N"},
  };
  for (const PcNameCase& c : cases) {
    SCOPED_TRACE(c.name);
    char out[PC_NAME_LEN + 4];
    std::memset(out, '#', sizeof out);
    // No length is passed, and all 11 bytes count: in the row with zero bytes, TXT follows six
    // zeros, where string functions would have stopped.
    pc_name_of(reinterpret_cast<const std::uint8_t*>(c.stored), out);
    EXPECT_EQ(std::string(out), c.pc);
    EXPECT_EQ(out[PC_NAME_LEN], '#') << "written past the 14-byte array";
  }
}

// Whatever bytes a disk holds, the name formed is one plain name: it cannot
// name a parent, the folder itself or another folder, on any system.
TEST(PcNames, NoStoredNameLeavesTheFolder) {
  for (int b = 0; b < 256; b++) {
    // at 0-10: the byte there amid padding; at 11: the byte in all 11 places.
    for (int at = 0; at <= 11; at++) {
      SCOPED_TRACE(testing::Message() << "byte " << b << " at " << at);
      std::uint8_t stored[11];
      std::memset(stored, at == 11 ? b : ' ', sizeof stored);
      if (at < 11) stored[at] = static_cast<std::uint8_t>(b);
      char out[PC_NAME_LEN];
      pc_name_of(stored, out);
      std::string pc(out);
      // A dot passes the character test below, so the names "." and ".." have to be ruled out
      // here.
      EXPECT_FALSE(pc.empty() || pc == "." || pc == "..") << pc;
      for (char ch : pc) {
        std::uint8_t u = static_cast<std::uint8_t>(ch);
        EXPECT_TRUE(u >= 0x21 && u <= 0x7E && std::strchr("/\\:*?\"<>|", ch) == nullptr) << pc;
      }
    }
  }
}

}  // namespace
