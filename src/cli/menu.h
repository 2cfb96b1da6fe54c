// The interactive menu, run until the user leaves with X or input ends.
#pragma once

#include "dos2/disk.h"

// Shows the menu, acts on one key press, and repeats. The disk's copies and
// buffers carry over from one choice to the next.
void menu(disk& d);
