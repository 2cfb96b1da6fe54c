// Writes the sample image: a formatted DOS 2 disk with a few small files.
// Usage: mksample <image.atr | image.xfd>
#include <cstdio>
#include <string>

#include "fixture.h"

namespace {

std::vector<std::uint8_t> text(const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mksample <image.atr | image.xfd>\n");
    return 2;
  }
  fixture::Image img = fixture::blank();
  fixture::add_file(img, 0, "README.TXT",
                    text("This disk was made by the davazar sample tool.\x9B"
                         "Try: davazar -e sample.atr HELLO.BAS\x9B"));
  fixture::add_file(img, 1, "HELLO.BAS",
                    text("10 PRINT \"HELLO, ATARI\"\x9B"
                         "20 GOTO 10\x9B"));
  fixture::add_file(img, 2, "DATA.BIN", fixture::pattern(1000));
  fixture::add_file(img, 3, "EMPTY.DAT", {});
  fixture::save(img, argv[1]);
  return 0;
}
