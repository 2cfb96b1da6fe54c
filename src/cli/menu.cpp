#include "cli/menu.h"

#include <cstdio>

#include "console/console.h"
#include "dos2/names.h"
#include "transfer/transfer.h"

char file_name[FILE_NAME_LEN];

namespace {

// At the end of input the menu leaves as if X was pressed.
constexpr int KEY_EXIT = 'X';

int read_choice() {
  int c = console_key();
  return c < 0 ? KEY_EXIT : upcase(c);
}

// A name that cannot be read (input ended) leaves file_name as it was, and the
// operation still runs on it.
void prompt(const char* text) {
  std::printf("%s", text);
  console_word(file_name, sizeof file_name);
}

}  // namespace

void export_step() {
  prompt("Enter file to export:");
  export_file(file_name);
}

void import_step() {
  prompt("Enter file to import:");
  import_file(file_name);
}

void delete_step() {
  prompt("Enter file to delete:");
  delete_file(file_name);
}

void menu() {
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
      case '1': printdir(); break;
      case '2': export_step(); break;
      case '3': import_step(); break;
      case '4': delete_step(); break;
      default: break;
    }
  } while (c != KEY_EXIT);
}
