// SpartaDOS behind the face of the verbs, read only, and how an open image
// is found to hold it.
#pragma once

#include "dos2/disk.h"
#include "fs/face.h"

extern const fs_ops SPARTA_FACE;

// Whether the image that image_open_file opened holds a SpartaDOS disk
// (sparta_recognise); if so its layout becomes the disk's, d.system
// DISK_SPARTA and d.fs SPARTA_FACE. Reads the ATR header, the file's length
// and the first 128 bytes of sector 1.
bool open_sparta(disk& d);
