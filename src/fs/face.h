// The face a file system shows the verbs: its entries, a cursor on a folder,
// a cursor on a file's bytes, and the table of operations that one system
// fills in. The verbs reach every file system through the table of the open
// disk (disk.fs) and never ask which system it is; what differs between
// systems (where a file may lie, how a name is split and formed, how an
// entry is listed) lives in each system's own files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct disk;

constexpr int FS_NAME_LEN = 11;        // the stored name bytes of an entry: 8 name, 3 extension
constexpr int FS_FOLDER_BYTES = 1024;  // what a cursor on a folder holds of it at most

// One entry of a folder, as a system gives it. handle is what opens it as a
// folder or reads it as a file; the system alone knows what it means (a
// first sector, a first sector map).
struct fs_entry {
  int slot;                        // the entry's number in its folder
  std::uint8_t flag;               // the stored flag or status byte
  std::uint8_t class_letter;       // ' ' file, 'L' locked, 'O' open for output, 'D' deleted, ':' folder,
                                   // 'H' hidden; '*' an entry a listing passes over
  std::uint8_t name[FS_NAME_LEN];  // as stored, space padded
  std::uint16_t sectors;           // the sector count the entry gives
  std::uint32_t length;            // the length in bytes, where the system stores one (else 0)
  std::uint8_t date[3], time[3];   // day, month, year and hour, minute, second, where stored
  std::uint32_t handle;
  bool wide_links;  // what the system reads the file's links with
};

// A cursor on one folder: its handle, the bytes of it read when it was
// opened (read once, however often it is walked), and the next entry.
struct fs_folder {
  std::uint32_t handle;
  int next;
  int entries;
  std::uint32_t state[4];  // the system's own
  std::uint8_t bytes[FS_FOLDER_BYTES];
};

// A cursor on a file's bytes, read in order.
constexpr int FS_HELD_LEN = 256;  // a sector of the largest size
struct fs_reader {
  std::uint32_t next;      // the next sector, 0 at the end
  std::uint32_t state[4];  // the system's own
  bool damaged;            // the walk ended at damage
  std::uint8_t held[FS_HELD_LEN];  // the system's own: a sector it keeps from piece to piece
};

// The most bytes one piece of a file holds: a sector buffer.
constexpr std::size_t FS_PIECE_MAX = 256;

// read_pieces made of a system's read_next, which it calls in line.
template <bool (*read_next)(disk&, fs_reader*, const std::uint8_t**, std::size_t*)>
bool read_pieces_of(disk& d, fs_reader* r, std::uint8_t* out, std::size_t room, std::size_t* n) {
  const std::uint8_t* bytes;
  std::size_t k;
  *n = 0;
  if (!read_next(d, r, &bytes, &k)) return false;
  do {
    std::memcpy(out + *n, bytes, k);
    *n += k;
  } while (room - *n >= FS_PIECE_MAX && read_next(d, r, &bytes, &k));
  return true;
}

// The operations of one file system on the open disk.
struct fs_ops {
  // The system's name when the changing verbs refuse its disks ("Read-only
  // %s image"), else nullptr.
  const char* read_only;
  // Whether names on the disk hold folders, and the byte that parts them.
  // Without folders a name is formed whole, the separator an ordinary byte.
  bool folders;
  char separator;

  // The root folder opened into *f, its bytes read from the image.
  void (*open_root)(disk& d, fs_folder* f);
  // The folder of entry e (class ':') opened into *f; false when its place
  // on the disk is none a folder may take (nothing read then).
  bool (*open_folder)(disk& d, const fs_entry& e, fs_folder* f);
  // The folder's bytes read afresh from the image (after a pause), where it
  // was opened; f->next kept.
  void (*refresh)(disk& d, fs_folder* f);
  // The folder's next entry into *e, from f->next on; false at the end of
  // the folder. Reads nothing from the image on a system whose folders
  // open whole; a folder that is a file of any length (SpartaDOS) is read
  // as its entries are taken.
  bool (*next_entry)(disk& d, fs_folder* f, fs_entry* e);

  // One part of a disk name (len bytes of text, no separator in it) formed
  // as the system stores a name, zero terminated; with pattern, its '*'
  // and '?' as wildcards. And whether entry e's name is the formed name
  // (byte for byte), or with pattern matches the formed pattern.
  void (*form_name)(const char* text, std::size_t len, bool pattern, char formed[FS_NAME_LEN + 1]);
  bool (*matches)(const fs_entry& e, const char* formed, bool pattern);

  // Starts reading file e into *r.
  void (*read_begin)(disk& d, const fs_entry& e, fs_reader* r);
  // The next piece of the file, in order: *bytes points at its *n bytes (in
  // the disk's sector buffer, valid until the next call). False at the end
  // of the file or at damage, r->damaged telling which.
  bool (*read_next)(disk& d, fs_reader* r, const std::uint8_t** bytes, std::size_t* n);
  // The file's next pieces in order, as read_next gives them, copied to
  // out one after another while room (at least FS_PIECE_MAX) holds another
  // piece of the largest size: *n bytes in all, at least one piece. False
  // when none was left, nothing copied (read_pieces_of).
  bool (*read_pieces)(disk& d, fs_reader* r, std::uint8_t* out, std::size_t room, std::size_t* n);

  // The listing line of e printed on standard output, its line feed
  // included, name and ext being its fields as they are to be shown (zero
  // terminated).
  void (*print_entry)(const fs_entry& e, const char* name, const char* ext);
  // The free and the total sectors the listing ends with, read afresh.
  void (*counts)(disk& d, unsigned* free, unsigned* total);
};
