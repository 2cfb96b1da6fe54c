// A fault seam for the tests: they alone arm it, to see what each operation
// leaves when the image stops taking writes.
#pragma once

// From the k-th write to the image on (counted from 1 from this call), every
// write fails as a full host disk would. 0 disarms it.
void fail_writes_from(long k);

// Right after the k-th write to the image (counted from 1 from this call), the
// process sends itself sig. 0 disarms it.
void signal_after_write(long k, int sig);

// Every write to the image is made in pieces of at most n bytes, as a host
// may take a write in part. 0 writes whole.
void write_in_pieces(int n);
