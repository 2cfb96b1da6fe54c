// The console: single key presses and typed words. The only module that knows
// about terminals. Standard output is flushed before any input is awaited.
#pragma once

#include <cstddef>

// Holds standard output until input is awaited, and makes standard input,
// output and error binary where the platform would translate line ends. Call
// once at start, before any output.
void console_init();

// One key press: on a terminal read at once, without echo and without Enter,
// the terminal restored afterwards (signals included); otherwise the next byte
// of standard input. Words pending from a typed line are not consumed.
// Returns the key (0-255), or -1 at end of input.
int console_key();

// One whitespace-delimited word of standard input, as typed (echoed, taken at
// Enter); what follows it on the line stays pending for the next word, and a
// line from other input is read as a terminal would deliver it. At most size - 1 characters
// are kept and the rest of a longer word is dropped. Returns 1, or 0 at end of
// input with word left as it was.
int console_word(char* word, std::size_t size);
