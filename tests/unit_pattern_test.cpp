// DOS patterns: the pattern a PC name forms, and the stored names it matches.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dos2/pattern.h"

namespace {

TEST(Patterns, WhichNamesArePatterns) {
  struct Case {
    const char* pc;
    bool pattern;
  };
  const std::vector<Case> cases = {
      {"GAME.BAS", false},
      {"*.COM", true},
      {"G?ME", true},
      {"NAME.BA?", true},
      {"ABCDEFGHI*", true},  // a pattern though what it forms is one exact name
      {"dir*/GAME.BAS", false},
      {"C:\\A?\\GAME.BAS", false},
      {"a?/b\\*", true},
      {"old*/", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pc);
    EXPECT_EQ(is_pattern(c.pc), c.pattern);
  }
}

TEST(Patterns, FormedFromPcNames) {
  struct Case {
    const char* pc;
    const char* pattern;  // the 11 characters formed
  };
  const std::vector<Case> cases = {
      {"*.*", "???????????"},
      {"*.COM", "????????COM"},
      {"game.*", "GAME    ???"},
      {"*", "????????   "},  // no dot: a blank extension
      {"A*", "A???????   "},
      {"A*.", "A???????   "},
      {".*", "        ???"},
      {"g?me.b?s", "G?ME    B?S"},
      {"A*B.C*D", "A???????C??"},  // what follows a star in its field is dropped
      {"A*.B.C", "A???????B.C"},
      {"A.*.X", "A       ???"},
      {"ABCDEFGHI*", "ABCDEFGH   "},  // the star lies beyond the name field
      {"ABCDEFGH*.B*", "ABCDEFGHB??"},
      {"ABC.DEF*", "ABC     DEF"},
      {"ABC.DE*", "ABC     DE?"},
      {"C:\\ATARI\\*.BAS", "????????BAS"},
      {"old.dir/g*", "G???????   "},
      {"*.*/readme", "README     "},  // a star in the path is no pattern
      {"", "           "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pc);
    char out[DISK_NAME_LEN + 4];
    std::memset(out, '#', sizeof out);
    form_pattern(c.pc, out);
    EXPECT_EQ(std::string(out), c.pattern);
    EXPECT_EQ(out[DISK_NAME_LEN], '#') << "written past the 12-byte array";
  }
}

TEST(Patterns, MatchStoredNames) {
  struct Case {
    const char* pc;      // the pattern as given
    const char* stored;  // the 11 name bytes of an entry
    bool matches;
  };
  const std::vector<Case> cases = {
      {"*.*", "GAME    BAS", true},
      {"*.*", "README     ", true},
      {"*.*", "        BAS", true},
      {"*.*", "\x9B\x01\x7F\xFF\x00     \x80", true},
      {"*", "README     ", true},
      {"*", "GAME    BAS", false},  // no dot: only files without an extension
      {"GAME", "GAME    BAS", false},
      {"GAME", "GAME       ", true},
      {"GAME.*", "GAME    BAS", true},
      {"GAME.*", "GAME       ", true},
      {"GAME.*", "GAMES   BAS", false},
      {"G*", "GAMES   BAS", false},
      {"G*.*", "GAMES   BAS", true},
      {"G*.*", "AGAME   BAS", false},
      {"G?ME.BAS", "GOME    BAS", true},
      {"G?ME.BAS", "GME     BAS", false},
      {"GAM?.BAS", "GAM     BAS", true},  // '?' on a padding space
      {"GAME????.B??", "GAME    B  ", true},
      {"*.B?", "X       B  ", true},
      {"*.B?", "X       BA ", true},
      {"*.B?", "X       BAS", false},  // the third place is padding in the pattern
      {"G*X.BAS", "GAME    BAS", true},
      {"G*X.BAS", "G       BAS", true},
      {"????????.BAS", "GAME    BA ", false},
      {"ABCDEFGHI*", "ABCDEFGH   ", true},
      {"ABCDEFGHI*", "ABCDEFGHCOM", false},
      {"game.bas", "GAME    BAS", true},   // the pattern is upper-cased
      {"GAME.BAS", "game    bas", false},  // a stored name is not
      {"C:\\DOS\\*.COM", "AUTORUN COM", true},
      {"C:\\DOS\\*.COM", "DOS     SYS", false},
      {"x\xE9?", "X\xE9Z        ", true},
      {"x\xE9?", "X\xE8Z        ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pc << " against " << c.stored);
    char pattern[DISK_NAME_LEN];
    form_pattern(c.pc, pattern);
    EXPECT_EQ(pattern_matches(pattern, reinterpret_cast<const std::uint8_t*>(c.stored)), c.matches);
  }
}

}  // namespace
