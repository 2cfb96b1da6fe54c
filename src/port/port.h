// What differs between operating systems, behind a few calls: files by
// descriptor with positioned transfers, the image's lock, file identity, PC
// files, a whole new file, holding interruption and the terminal's keys.
// posix.cpp or win32.cpp implements them; the build picks one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Opens an existing file for reading and writing (update) or for reading
// only. The descriptor, or -1; *read_only, when given, tells whether opening
// failed because the file may only be read.
constexpr int PORT_UPDATE = 0;
constexpr int PORT_READ = 1;
int port_open(const char* path, int mode, bool* read_only);
void port_close(int fd);

// One positioned transfer of len bytes at pos. A short read leaves the rest of
// buf as it was, and gives how many bytes it read (0 at a failure); a write
// taken in part is continued, and one that can go no further is a failure
// (false).
std::int32_t port_read_at(int fd, long long pos, std::uint8_t* buf, std::int32_t len);
bool port_write_at(int fd, long long pos, const std::uint8_t* buf, std::int32_t len);

// The file's length, or -1; and the file cut back (or grown) to len bytes.
long long port_length(int fd);
void port_cut(int fd, long long len);

// A lock on the whole file, shared among readers or held alone, waited for
// while another process holds it. Only other lockers wait: reads and writes
// go on. A file system that refuses locks is worked on unlocked.
void port_lock(int fd, bool alone);
void port_unlock(int fd);

// Whether the two open descriptors are one file (through any link).
bool port_same_file(int fd_a, int fd_b);

// A PC file to read from: a regular file, never the file open as not_fd.
// The descriptor and its length in *size, or -1. port_read_pc reads up to
// len bytes, resumed after a signal and continued after a short read: their
// count, fewer only at the end of the file or on an error.
int port_open_pc(const char* path, int not_fd, long long* size);
std::size_t port_read_pc(int fd, std::uint8_t* buf, std::size_t len);

// A PC file to write to, never the file open as not_fd. One that did not
// exist is created, and removed again when an ending signal (a console
// event on Windows) ends the program before port_finish_pc. Exclusive
// creation leaves any file of that name alone and gives PORT_EXISTS.
// Otherwise an existing regular file stays whole while a new one is written
// beside it, in the same folder and with its permission bits, which
// port_finish_pc puts in its place once complete and an ending signal
// removes; anything else (a device, a pipe) is written as it is. The
// descriptor goes into *out (-1 when none was opened).
constexpr int PORT_DONE = 0;
constexpr int PORT_EXISTS = 1;
constexpr int PORT_FAILED = 2;
int port_create_pc(const char* path, bool exclusive, int not_fd, int* out);

// The len bytes written at the end of what the PC file of port_create_pc
// holds so far, whole: a write taken in part is continued. False when it
// could go no further.
bool port_write_pc(int out, const std::uint8_t* bytes, std::size_t len);

// Closes the file port_create_pc gave (-1: none was opened). A file
// written beside an existing one takes its place when complete, and is
// removed when not, the old file left whole. False when the close or that
// rename failed.
bool port_finish_pc(int out, bool complete);

// The guard of the PC files of one export, from port_guard_pcs to
// port_unguard_pcs: the ending signals caught once for all its files, each
// acting as it did before the guard except that a file half made is
// removed first. port_create_pc outside a guard sets one for its file.
void port_guard_pcs();
void port_unguard_pcs();

// A folder at path: made, with the permissions a new folder gets, when it is
// missing (its last part only), or taken as it is when a folder is there
// (through a link too). PORT_DONE, or PORT_FAILED when path is anything else
// or cannot be made.
int port_make_folder(const char* path);

// The same, except that a link at path (to a folder or not) is refused:
// PORT_FAILED unless a folder is made there or one is there itself.
int port_make_own_folder(const char* path);

// Creates path, which must not exist in any form (a dangling link included),
// and writes len bytes into it, whole or not at all: a failed write, or one
// of the ending signals (console events on Windows) while the file is half
// made, removes it again, the signal then acting as it would have.
// PORT_DONE, PORT_EXISTS when it cannot be created, PORT_FAILED when the
// write failed.
int port_create_whole(const char* path, const std::uint8_t* bytes, std::size_t len);

// Standard input, output and error made binary where the system would
// translate line ends; a write beyond the file-size limit made to fail
// rather than end the program.
void port_init_streams();

// Whether standard input, or standard output, is a terminal.
bool port_input_is_terminal();
bool port_output_is_terminal();

// Bytes of standard input, resumed after a signal: their count, 0 at end of
// input or on an error.
long port_read_input(char* buf, std::size_t len);

// One key straight from the terminal, without echo and without Enter, the
// terminal restored before the call returns and before an ending or stopping
// signal acts, and key mode set again when the program goes on. Standard
// output is flushed once the terminal is in key mode. The key, or -1.
int port_terminal_key();

// The ending signals (Ctrl-C, Ctrl-Break and closing the console on
// Windows) and the stop from the terminal held until port_release_signals,
// which lets one that came meanwhile act as it would have.
void port_hold_signals();
void port_release_signals();
