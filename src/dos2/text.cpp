#include "dos2/text.h"

namespace {

constexpr std::uint8_t PC_LF = 0x0A;
constexpr std::uint8_t PC_CR = 0x0D;
constexpr std::uint8_t PC_TAB = 0x09;

}  // namespace

void text_to_pc(std::uint8_t* bytes, std::size_t len) {
  for (std::size_t i = 0; i < len; i++) {
    if (bytes[i] == ATASCII_EOL) {
      bytes[i] = PC_LF;
    } else if (bytes[i] == ATASCII_TAB) {
      bytes[i] = PC_TAB;
    }
  }
}

// A PC text may end its lines with LF or with CR LF, and a file may mix both:
// either is one Atari end of line. A CR before anything but LF is a byte of
// the text. The text only shrinks, so the bytes are written behind the ones
// still to be read, and nothing beyond len is looked at. A byte above CR,
// the most of a text, is none of the three and goes as it is.
std::size_t text_from_pc(std::uint8_t* bytes, std::size_t len) {
  std::size_t out = 0;
  for (std::size_t i = 0; i < len; i++) {
    std::uint8_t c = bytes[i];
    if (c > PC_CR) {
      bytes[out++] = c;
      continue;
    }
    if (c == PC_CR && i + 1 < len && bytes[i + 1] == PC_LF) continue;
    if (c == PC_LF) {
      c = ATASCII_EOL;
    } else if (c == PC_TAB) {
      c = ATASCII_TAB;
    }
    bytes[out++] = c;
  }
  return out;
}
