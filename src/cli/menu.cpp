#include "cli/menu.h"

#include <cstdio>

#include "console/console.h"
#include "dos2/names.h"
#include "transfer/transfer.h"

namespace {

// At the end of input the menu leaves as if X was pressed.
constexpr int KEY_EXIT = 'X';

constexpr int FILE_NAME_LEN = 100;

int read_choice() {
  int c = console_key();
  return c < 0 ? KEY_EXIT : upcase(c);
}

// A name that cannot be read (input ended) leaves file_name as it was, and the
// operation still runs on it.
void prompt(const char* text, char* file_name) {
  std::printf("%s", text);
  console_word(file_name, FILE_NAME_LEN);
}

// A disk the changing verbs refuse is said to be one, and nothing asked.
bool refused(const disk& d) {
  if (d.fs->read_only == nullptr) return false;
  console_flush();
  std::fprintf(stderr, "Read-only %s image: %s \n", d.fs->read_only, d.img.name);
  return true;
}

}  // namespace

// The name typed at the last prompt stays for the next, as the prompt keeps
// it when input ends.
void menu(disk& d) {
  char file_name[FILE_NAME_LEN] = {};
  unsigned char c;
  do {
    std::printf("*** DAVAZAR V1.0 by Vuzidiv\n");
    std::printf("1) Directory \n");
    std::printf("2) Xfd ==> DOS \n");
    std::printf("3) DOS ==> Xfd \n");
    std::printf("4) Delete from Xfd \n");
    std::printf("X) Exit \n\n");
    std::printf("Please select: \n\n");
    c = static_cast<unsigned char>(read_choice());
    switch (c) {
      case '1': list_directory(d, false); break;
      case '2':
        prompt("Enter file to export:", file_name);
        export_file(d, file_name);
        break;
      case '3':
        if (refused(d)) break;
        prompt("Enter file to import:", file_name);
        import_file(d, file_name);
        break;
      case '4':
        if (refused(d)) break;
        prompt("Enter file to delete:", file_name);
        delete_file(d, file_name);
        break;
      default: break;
    }
  } while (c != KEY_EXIT);
}
