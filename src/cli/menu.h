// The interactive menu, run until the user leaves with X or input ends.
#pragma once

constexpr int FILE_NAME_LEN = 100;
extern char file_name[FILE_NAME_LEN];  // the name typed at the last prompt

// Shows the menu, acts on one key press, and repeats.
void menu();

// The prompt steps: ask for a file name, run the operation on it.
void export_step();
void import_step();
void delete_step();
