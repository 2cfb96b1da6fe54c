// davazar-format: creates a freshly formatted, empty Atari DOS 2 disk image
// of single, enhanced or double density, as XFD or ATR.
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "dos2/format.h"
#include "image/image.h"
#include "port/port.h"

namespace {

constexpr int EXIT_CREATE = 5;
constexpr int EXIT_USAGE = 20;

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

// The image file is created whole or not at all: a name that exists in any
// form is refused, and a failed write leaves no file behind.
int create(const char* path, const std::uint8_t* bytes, std::size_t len) {
  int done = port_create_whole(path, bytes, len);
  if (done == PORT_EXISTS) std::fprintf(stderr, "Can't create image: %s \n", path);
  if (done == PORT_FAILED) std::fprintf(stderr, "Can't write image %s! \n", path);
  return done == PORT_DONE ? 0 : EXIT_CREATE;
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
  static std::uint8_t image_bytes[FORMAT_MAX_BYTES];
  const std::size_t len = format_disk(density, atr, image_bytes);
  return create(name, image_bytes, len);
}
