// MyDOS: how a disk is told from the DOS 2 family, and the rules in which
// it differs: the VTOC's sectors (file_ranges gives where a file may lie),
// the classes of its entries. Folders and files are read through MYDOS_FACE.
#pragma once

#include <cstdint>

#include "dos2/disk.h"

constexpr std::uint16_t MYDOS_FIRST_DATA = 4;    // sectors 1-3 hold the boot record
constexpr std::uint16_t MYDOS_TOTAL_720 = 708;   // the VTOC total of a 720-sector MyDOS disk
constexpr std::uint16_t MYDOS_WIDE_FROM = 1024;  // the fewest sectors of a disk whose links may have 16 bits

// Which disk the open image holds, by the rules of the manual's "Disks":
// DISK_DOS2, DISK_MYDOS_SHARED, DISK_MYDOS or DISK_NONE; for DISK_MYDOS the
// image's layout becomes that of the disk, and d.vtoc_sectors its count of
// VTOC sectors. Reads sector 360's first bytes (and, for the XFD of 184,320
// bytes, those of its 128-byte sector 360) and for a 720-sector disk of
// total 708 the root folder.
int recognise_mydos(disk& d);

// The VTOC's sectors of a MyDOS disk of sectors sectors of sector_len bytes:
// its 10-byte head and a bit for each of the sectors 0 to sectors.
std::uint16_t mydos_vtoc_sectors(unsigned sectors, unsigned sector_len);

// The lowest sector of the VTOC (360 and down): the first that no file may
// hold below the root folder.
std::uint16_t mydos_reserved_first(const disk& d);

// Whether the eight sectors of a folder from first on are all sectors a
// file may hold (file_ranges).
bool mydos_folder_inside(const disk& d, std::uint32_t first);

// Whether sector is free by the MyDOS bitmap, one run of bits from VTOC byte
// 10 on through sectors 360, 359 and down, read from the image.
bool mydos_map_free(disk& d, std::uint16_t sector);

// The class of a MyDOS flag byte: ':' a folder (0x10, 0x30), else the DOS 2
// class of the flag without its 0x04 bit.
std::uint8_t mydos_class(std::uint8_t flag);
