// The tests' way into an open disk: opened as a run of the program opens it,
// and, for the tests of faults alone, transfers that fail or signal on cue.
#pragma once

#include "dos2/disk.h"

// Opens the image file path (XFD, or ATR when atr is 1) into d as the program
// opens it: the layout decided, VTOC byte 0 checked. False when refused.
bool open_disk(disk& d, const char* path, int atr = 0);

// Transfers that stand in for the system's: each of the four below arms
// them, 0 disarms it.
extern const image_io SEAM_IO;

// From the k-th write to the image on (counted from 1 from this call), every
// write fails as a full host disk would.
void fail_writes_from(long k);

// Right after the k-th write to the image (counted from 1 from this call), the
// process sends itself sig.
void signal_after_write(long k, int sig);

// Right after the k-th read of the image (counted from 1 from this call),
// the process sends itself sig: an export then stops between two writes of
// its PC file.
void signal_after_read(long k, int sig);

// Every write to the image is made in pieces of at most n bytes, as a host
// may take a write in part.
void write_in_pieces(int n);
