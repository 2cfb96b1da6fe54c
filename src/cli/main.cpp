// davazar: lists, exports, imports, deletes, renames, locks and unlocks the
// files of an Atari DOS 2 disk image in single, enhanced (DOS 2.5) or double
// density (DOS 2.0D), as XFD or as ATR with its 16-byte header.
#include <cstdio>

#include "cli/menu.h"
#include "console/console.h"
#include "dos2/disk.h"
#include "dos2/pattern.h"
#include "transfer/transfer.h"
#include "transfer/walk.h"

namespace {

constexpr int EXIT_FAILED = 10;
constexpr int EXIT_OPEN = 5;
constexpr int EXIT_USAGE = 20;

int usage() {
  std::printf("Usage: davazar [-acdefilprtux] <file.XFD | ATR> \n");
  std::printf("               -a import text file\n");
  std::printf("               -c check disk\n");
  std::printf("               -d delete file\n");
  std::printf("               -e export file\n");
  std::printf("               -f fix sector map\n");
  std::printf("               -i import file\n");
  std::printf("               -l lock file\n");
  std::printf("               -p print directory\n");
  std::printf("               -r rename file\n");
  std::printf("               -t type text file\n");
  std::printf("               -u unlock file\n");
  std::printf("               -x export all files\n");
  return 1;
}

// Output that could not be written (to a full disk, say) is told once, at
// the latest at the end of the run.
int end_run(int status) {
  console_flush();
  return status;
}

// The refusal of an image that cannot be opened or is no DOS 2 disk.
int refuse(int kind, const char* path) {
  switch (kind) {
    case IMAGE_CANT_OPEN: std::fprintf(stderr, "Can't open file: %s \n", path); break;
    case IMAGE_NOT_ATR: std::fprintf(stderr, "Not an ATR image: %s \n", path); break;
    case IMAGE_NOT_XFD: std::fprintf(stderr, "Not an XFD image: %s \n", path); break;
    default: std::fprintf(stderr, "Not an Atari DOS 2 image: %s \n", path); break;
  }
  return end_run(EXIT_OPEN);
}

// What open_image gives beside image_open's results: a disk of a file
// system the changing verbs refuse, opened for reading only.
constexpr int IMAGE_READ_ONLY_FS = 100;

// Opens the image and finds its file system (open_file_system). A file
// that may only be read is opened for reading, but when an update is wanted
// it is refused as one that cannot be opened, unless it holds a system the
// changing verbs refuse in any case. Such a disk is opened for reading only.
int open_image(disk& d, const char* path, int atr, bool update) {
  const int kind = open_file_system(d, path, atr, true);
  if (kind == IMAGE_OPENED && d.fs->read_only != nullptr) {
    if (!d.img.read_only && !image_reopen_for_reading(&d.img)) return IMAGE_CANT_OPEN;
    return IMAGE_READ_ONLY_FS;
  }
  if (update && d.img.read_only && kind != IMAGE_CANT_OPEN) {
    image_close(&d.img);
    return IMAGE_CANT_OPEN;
  }
  return kind;
}

// Every name after the image, in order, each handled as by a run of its own:
// from copies and buffers as they are at start, whatever the names before
// it met. A name of -e or -d that is a DOS pattern stands for every file
// that matches it. 1 when each was done whole.
int each_name(disk& d, char option, int first, int argc, char* argv[]) {
  int all_done = 1;
  for (int n = first; n < argc; n++) {
    if (n > first) forget_contents(&d);
    int done = 1;
    switch (option) {
      case 'i': done = import_file(d, argv[n]); break;
      case 'e': done = last_is_pattern(d, argv[n]) ? export_matching(d, argv[n]) : export_file(d, argv[n]); break;
      case 'd': done = is_pattern(argv[n]) ? delete_matching(d, argv[n]) : delete_file(d, argv[n]); break;
      case 'a': done = import_text_file(d, argv[n]); break;
      case 't': done = type_file(d, argv[n]); break;
      case 'l': done = lock_file(d, argv[n]); break;
      case 'u': done = unlock_file(d, argv[n]); break;
      default: break;
    }
    if (!done) all_done = 0;
  }
  return all_done;
}

// The letters that change the image; the others read it, and may read an
// image that can only be read.
bool changes(char option) {
  return option == 'a' || option == 'd' || option == 'f' || option == 'i' || option == 'l' || option == 'r' ||
         option == 'u';
}

// The letters that need a name after the image.
bool needs_names(char option) {
  return option == 'a' || option == 'd' || option == 'e' || option == 'i' || option == 'l' || option == 't' ||
         option == 'u';
}

}  // namespace

int main(int argc, char* argv[]) {
  console_init();
  int arg = 1;
  if (argc > 1 && argv[1][0] == '-') arg = 2;
  if (arg >= argc) {
    usage();
    return end_run(EXIT_USAGE);
  }
  const char* path = argv[arg];
  char option = arg == 2 ? argv[1][1] : '\0';
  if (needs_names(option) && arg + 1 >= argc) {
    usage();
    return end_run(EXIT_USAGE);
  }
  if (option == 'r' && argc - arg != 3) {  // the image, OLD and NEW
    usage();
    return end_run(EXIT_USAGE);
  }
  if (option == 'x' && arg + 2 < argc) {  // one folder at most
    usage();
    return end_run(EXIT_USAGE);
  }
  int atr = image_form(path);
  if (atr < 0) {
    usage();
    return end_run(EXIT_USAGE);
  }

  // The layout and the file system are decided once, whatever the option,
  // before anything is printed or written. The menu may change the image.
  const bool menu_mode = arg == 1;
  // Of static storage, so that its copies and buffers (the chain walk's
  // byte for each of 65,536 sectors among them) start zeroed without a pass;
  // initialised by constants alone, so that no guard of a local static
  // brings in the C++ runtime.
  static disk d{};
  int kind = open_image(d, path, atr, menu_mode || changes(option));
  if (kind == IMAGE_READ_ONLY_FS && changes(option)) {
    std::fprintf(stderr, "Read-only %s image: %s \n", d.fs->read_only, path);
    image_close(&d.img);
    return end_run(EXIT_OPEN);
  }
  if (kind != IMAGE_OPENED && kind != IMAGE_READ_ONLY_FS) return refuse(kind, path);

  int done = 1;
  if (menu_mode) {
    menu(d);
  } else if (option == 'p') {
    done = list_directory(d, true, arg + 1 < argc ? argv[arg + 1] : nullptr);
  } else if (option == 'c') {
    done = check_image(d);
  } else if (option == 'f') {
    done = fix_image(d);
  } else if (option == 'r') {
    done = rename_file(d, argv[arg + 1], argv[arg + 2]);
  } else if (option == 'x') {
    done = export_all(d, arg + 1 < argc ? argv[arg + 1] : nullptr);
  } else {
    done = each_name(d, option, arg + 1, argc, argv);
  }
  image_close(&d.img);
  console_flush();
  // The menu ends with 0 whatever its choices met; option mode with 10 when
  // an operation, or the output, did not do all it should.
  if (menu_mode) return 0;
  return done && !console_output_failed() ? 0 : EXIT_FAILED;
}
