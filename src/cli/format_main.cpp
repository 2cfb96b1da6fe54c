// davazar-format: creates a freshly formatted, empty Atari DOS 2 disk image
// of single, enhanced or double density, as XFD or ATR.
#include <cstdio>
#include <cstring>

#include "cli/create.h"
#include "console/console.h"
#include "dos2/format.h"
#include "image/image.h"

namespace {

constexpr int EXIT_CREATE = 5;
constexpr int EXIT_USAGE = 20;

std::uint8_t image[FORMAT_MAX_BYTES];

int usage() {
  std::printf("Usage: davazar-format [-s | -e | -d] <file.XFD | ATR> \n");
  return 1;
}

// The density that flag asks for, or -1 when it is not -s, -e or -d.
int density_of(const char* flag) {
  if (std::strcmp(flag, "-s") == 0) return DENSITY_SINGLE;
  if (std::strcmp(flag, "-e") == 0) return DENSITY_ENHANCED;
  if (std::strcmp(flag, "-d") == 0) return DENSITY_DOUBLE;
  return -1;
}

}  // namespace

// Every argument that begins with a minus is a flag: at most one, then
// exactly one image name.
int main(int argc, char* argv[]) {
  console_init();
  int density = DENSITY_SINGLE;
  int arg = 1;
  if (argc > 1 && argv[1][0] == '-') {
    density = density_of(argv[1]);
    arg = 2;
  }
  if (density < 0 || argc != arg + 1 || argv[arg][0] == '-') {
    usage();
    return EXIT_USAGE;
  }
  const char* name = argv[arg];
  const int atr = image_form(name);
  if (atr < 0) {
    usage();
    return EXIT_USAGE;
  }
  const std::size_t len = format_disk(density, atr, image);
  if (!create_image(name, image, len)) return EXIT_CREATE;
  return 0;
}
