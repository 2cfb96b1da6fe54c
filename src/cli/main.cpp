// davazar: lists, exports, imports and deletes the files of an Atari DOS 2
// disk image in single, enhanced (DOS 2.5) or double density (DOS 2.0D), as
// XFD or as ATR with its 16-byte header.
#include <cstdio>

#include "cli/menu.h"
#include "console/console.h"
#include "image/image.h"
#include "transfer/transfer.h"

namespace {

constexpr int EXIT_OPEN = 5;
constexpr int EXIT_USAGE = 20;

// Output that could not be written (to a full disk, say) is told once, at
// the latest at the end of the run; the exit status stays that of the run.
int end_run(int status) {
  console_flush();
  return status;
}

// What an image that decide_layout does not take is said not to be.
const char* refusal(int kind) {
  switch (kind) {
    case LAYOUT_NOT_ATR: return "Not an ATR image";
    case LAYOUT_NOT_XFD: return "Not an XFD image";
    default: return "Not an Atari DOS 2 image";
  }
}

}  // namespace

int error() {
  std::printf("Usage: davazar [-deip] <file.XFD | ATR> \n");
  std::printf("               -d delete file\n");
  std::printf("               -e export file\n");
  std::printf("               -i import file\n");
  std::printf("               -p print directory\n");
  return 1;
}

int main(int argc, char* argv[]) {
  console_init();
  int arg = 1;
  if (argc > 1 && argv[1][0] == '-') arg = 2;
  if (arg >= argc) {
    error();
    return end_run(EXIT_USAGE);
  }
  const char* str = argv[arg];
  char option = arg == 2 ? argv[1][1] : '\0';
  if ((option == 'd' || option == 'e' || option == 'i') && arg + 1 >= argc) {
    error();
    return end_run(EXIT_USAGE);
  }

  int atr = image_form(str);
  if (atr < 0) {
    error();
    return end_run(EXIT_USAGE);
  }

  image_name = str;
  fhand = std::fopen(str, "r+b");
  if (fhand == nullptr) {
    std::fprintf(stderr, "Can't open file: %s \n", str);
    return end_run(EXIT_OPEN);
  }
  // The layout is decided once, whatever the option, before anything is
  // printed or written.
  int kind = decide_layout(atr);
  if (kind != LAYOUT_DOS2) {
    std::fprintf(stderr, "%s: %s \n", refusal(kind), str);
    std::fclose(fhand);
    return end_run(EXIT_OPEN);
  }

  if (arg == 1) {
    menu();
  } else if (option == 'p') {
    printdir();
  } else {
    // Every name after the image, in order, each handled as by a run of its own.
    for (int n = arg + 1; n < argc; n++) {
      if (n > arg + 1) reset_buffers();
      switch (option) {
        case 'i': import_file(argv[n]); break;
        case 'e': export_file(argv[n]); break;
        case 'd': delete_file(argv[n]); break;
        default: break;
      }
    }
  }
  std::fclose(fhand);
  return end_run(0);
}
