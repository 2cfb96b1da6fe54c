// A fault seam for the tests: they alone arm it, to see what each operation
// leaves when the image stops taking writes.
#pragma once

// From the k-th write to the image on (counted from 1 from this call), every
// write fails as a full host disk would. 0 disarms it.
void fail_writes_from(long k);
