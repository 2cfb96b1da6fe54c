// Line ends and tabs between Atari text and PC text.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "dos2/text.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct TextCase {
  const char* name;
  Bytes in;
  Bytes out;
};

TEST(Text, ToPc) {
  const std::vector<TextCase> cases = {
      {"empty", {}, {}},
      {"line ends", {'1', '0', 0x9B, '2', '0', 0x9B}, {'1', '0', 0x0A, '2', '0', 0x0A}},
      {"tabs", {0x7F, 'L', 'D', 'A', 0x7F, 0x7F}, {0x09, 'L', 'D', 'A', 0x09, 0x09}},
      {"empty lines", {0x9B, 0x9B}, {0x0A, 0x0A}},
      {"PC line ends and tabs already there", {0x0D, 0x0A, 0x09, 0x9B}, {0x0D, 0x0A, 0x09, 0x0A}},
      {"other bytes kept",
       {0x00, 0x1B, 0x1F, 0x7E, 0x80, 0x9A, 0x9C, 0xFB, 0xFF},
       {0x00, 0x1B, 0x1F, 0x7E, 0x80, 0x9A, 0x9C, 0xFB, 0xFF}},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = c.in;
    text_to_pc(bytes.data(), bytes.size());
    EXPECT_EQ(bytes, c.out);
  }
}

TEST(Text, FromPc) {
  const std::vector<TextCase> cases = {
      {"empty", {}, {}},
      {"LF", {'A', 0x0A, 'B', 0x0A}, {'A', 0x9B, 'B', 0x9B}},
      {"CR LF", {'A', 0x0D, 0x0A, 'B', 0x0D, 0x0A}, {'A', 0x9B, 'B', 0x9B}},
      {"CR LF and LF mixed", {0x0D, 0x0A, 0x0A, 'X', 0x0D, 0x0A}, {0x9B, 0x9B, 'X', 0x9B}},
      {"tabs", {0x09, 'A', 0x09, 0x09}, {0x7F, 'A', 0x7F, 0x7F}},
      {"lone CR", {'A', 0x0D, 'B'}, {'A', 0x0D, 'B'}},
      {"CR CR LF", {'A', 0x0D, 0x0D, 0x0A}, {'A', 0x0D, 0x9B}},
      {"LF CR", {'A', 0x0A, 0x0D, 'B'}, {'A', 0x9B, 0x0D, 'B'}},
      {"CR at the very end", {'A', 0x0D, 0x0A, 0x0D}, {'A', 0x9B, 0x0D}},
      {"CR alone", {0x0D}, {0x0D}},
      {"CR before a tab", {0x0D, 0x09}, {0x0D, 0x7F}},
      {"0x9B and 0x7F already there", {0x9B, 'A', 0x7F, 0x0D, 0x9B}, {0x9B, 'A', 0x7F, 0x0D, 0x9B}},
      {"other bytes kept", {0x00, 0x1B, 0x7E, 0x80, 0x8D, 0x8A, 0xFF}, {0x00, 0x1B, 0x7E, 0x80, 0x8D, 0x8A, 0xFF}},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = c.in;
    std::size_t len = text_from_pc(bytes.data(), bytes.size());
    bytes.resize(len);
    EXPECT_EQ(bytes, c.out);
  }
}

// A caller may convert part of a buffer: a CR that ends the part stays a CR
// even when the byte after the part is an LF, and that byte is left alone.
TEST(Text, FromPcReadsNothingPastLen) {
  Bytes bytes = {'A', 0x0D, 0x0A};
  EXPECT_EQ(text_from_pc(bytes.data(), 2), 2u);
  EXPECT_EQ(bytes, (Bytes{'A', 0x0D, 0x0A}));
}

// Out to the PC and back in gives the disk file again, except for the bytes
// that the PC side cannot tell from a converted line end or tab.
TEST(Text, RoundTrip) {
  const std::vector<TextCase> cases = {
      {"a listed program",
       {'1', '0', ' ', 'R', 'E', 'M', 0x9B, 0x7F, 'L', 'D', 'A', 0x9B, 0x9B},
       {'1', '0', ' ', 'R', 'E', 'M', 0x9B, 0x7F, 'L', 'D', 'A', 0x9B, 0x9B}},
      {"lone CR and control bytes", {0x0D, 'A', 0x1B, 0x00, 0xFF}, {0x0D, 'A', 0x1B, 0x00, 0xFF}},
      {"LF comes back as 0x9B", {'A', 0x0A}, {'A', 0x9B}},
      {"tab comes back as 0x7F", {0x09, 'A'}, {0x7F, 'A'}},
      {"CR before 0x9B comes back as one 0x9B", {'A', 0x0D, 0x9B, 'B'}, {'A', 0x9B, 'B'}},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = c.in;
    text_to_pc(bytes.data(), bytes.size());
    bytes.resize(text_from_pc(bytes.data(), bytes.size()));
    EXPECT_EQ(bytes, c.out);
  }
}

}  // namespace
