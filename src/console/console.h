// The console: single key presses and typed words. The only module that knows
// about terminals. Standard output is flushed before any input is awaited.
#pragma once

#include <cstddef>
#include <cstdint>

// Holds standard output until input is awaited, makes standard input, output
// and error binary where the platform would translate line ends, and has a
// write beyond the file-size limit fail rather than end the program. Call once
// at start, before any output.
void console_init();

// One key press: on a terminal read at once, without echo and without Enter,
// the terminal restored afterwards and before a signal ends or stops the
// program, and key mode set again when it goes on; otherwise the next byte
// of standard input. Words pending from a typed line are not consumed.
// Returns the key (0-255), or -1 at end of input.
int console_key();

// A pause of a listing: one key, read and dropped as console_key reads it.
// Skipped when standard input is a terminal and standard output is not, as
// nobody at the terminal sees what the pause holds back; with person_only,
// skipped unless both are terminals.
void console_pause(bool person_only);

// Whether console_pause reads a key, or is skipped.
bool console_pause_waits(bool person_only);

// One whitespace-delimited word of standard input, as typed (echoed, taken at
// Enter); what follows it on the line stays pending for the next word, and a
// line from other input is read as a terminal would deliver it. At most size - 1 characters
// are kept and the rest of a longer word is dropped. Returns 1, or 0 at end of
// input with word left as it was.
int console_word(char* word, std::size_t size);

// SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGTSTP (Ctrl-C, Ctrl-Break and closing
// the console on Windows) are held from hold_interrupts until
// release_interrupts, which lets one that arrived meanwhile act as it would
// have. Used around a change to the image, so that it is never left half done.
void hold_interrupts();
void release_interrupts();

// Writes out what standard output holds. The first time any output of the run
// could not be written, says "Can't write output! " on standard error; never
// again after that.
void console_flush();

// Whether some output of the run could not be written (told by console_flush).
bool console_output_failed();

// Text from the image shown as it stands when standard output is a file or a
// pipe; on a terminal every control byte (below 0x20, 0x7F and 0x80-0x9F) is
// shown as '?', so that a name cannot steer the terminal. Changes text in
// place, up to its terminating zero.
void console_safe_text(char* text);

// The same for len bytes of PC text, whose tabs and line feeds are kept.
void console_safe_lines(std::uint8_t* text, std::size_t len);
