// Writes the sample image: a formatted DOS 2 disk with a few small files; or
// with --mydos a MyDOS disk of 2,000 sectors with folders (an ATR); or with
// --sparta a SpartaDOS disk of 720 sectors of 256 bytes with folders.
// Usage: mksample [--mydos | --sparta] <image.atr | image.xfd>
#include <cstdio>
#include <string>

#include "fixture.h"
#include "sparta_fixture.h"

namespace {

std::vector<std::uint8_t> text(const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }

}  // namespace

// README.TXT, GAMES>PAC.COM, GAMES>ARCADE>ROCK.COM, GAMES>MAZE.BAS and the
// empty folder TOOLS.
int mydos_sample(const char* path) {
  fixture::MyDos d = fixture::mydos(2000);
  d.add_file(361, 0, "README.TXT", text("A MyDOS disk made by the davazar sample tool.\x9B"));
  const unsigned games = d.add_folder(361, 1, "GAMES");
  d.add_folder(361, 2, "TOOLS");
  d.add_file(games, 0, "PAC.COM", fixture::pattern(300, 1));
  const unsigned arcade = d.add_folder(games, 1, "ARCADE");
  d.add_file(games, 2, "MAZE.BAS", fixture::pattern(40, 2));
  d.add_file(arcade, 0, "ROCK.COM", fixture::pattern(130, 3));
  fixture::write_file(path, d.file(true));
  return 0;
}

// README.TXT, HIDDEN.DAT (hidden), KEEP.DAT (protected), GAMES>PAC.COM and
// GAMES>ARCADE>ROCK.COM.
int sparta_sample(const char* path) {
  namespace sd = fixture::sparta;
  sd::Disk d = sd::blank(720, 256);
  sd::add_file(d, sd::ROOT, "README.TXT", text("A SpartaDOS disk made by the davazar sample tool.\x9B"));
  const int games = sd::add_folder(d, sd::ROOT, "GAMES");
  sd::add_file(d, sd::ROOT, "HIDDEN.DAT", fixture::pattern(20, 1), 0x0A);
  sd::add_file(d, sd::ROOT, "KEEP.DAT", fixture::pattern(30, 2), 0x09);
  sd::add_file(d, games, "PAC.COM", fixture::pattern(300, 3));
  const int arcade = sd::add_folder(d, games, "ARCADE");
  sd::add_file(d, arcade, "ROCK.COM", fixture::pattern(130, 4));
  sd::save(d, path);
  return 0;
}

int main(int argc, char* argv[]) {
  if (argc == 3 && std::string(argv[1]) == "--mydos") return mydos_sample(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "--sparta") return sparta_sample(argv[2]);
  if (argc != 2) {
    std::fprintf(stderr, "usage: mksample [--mydos | --sparta] <image.atr | image.xfd>\n");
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
