#include <cstdio>
#include <cstring>

#include "dos2/names.h"
#include "port/port.h"
#include "transfer/change.h"
#include "transfer/transfer.h"
#include "transfer/walk.h"

namespace {

// The bytes of a PC file on their way out, gathered into blocks: a file
// goes out in a few writes, whatever the size of its pieces.
constexpr std::size_t PC_BLOCK_LEN = 16384;
static_assert(PC_BLOCK_LEN >= 2 * FS_PIECE_MAX, "a block holds pieces");

// The file's pieces in order, each as the file system gives it (on the DOS
// 2 family the first n bytes of each sector of the chain, n being its count
// byte as it stands: a count above the data bytes of a sector, 125 or 253,
// also copies trailer bytes, and on a sector of 128 bytes a count above 128
// the bytes that follow it in the buffer). The PC file path is created
// afresh when exclusive, and a file of that name left alone; otherwise one
// there is replaced, or written over when it is no regular file
// (port_create_pc). Either way a PC file that is the image itself is refused
// before anything is written to it, and a file the export made is removed
// when a signal ends the run half way.
int copy_file(disk& d, const fs_entry& entry, const char* path, bool exclusive) {
  int fout = -1;
  int created = port_create_pc(path, exclusive, d.img.fd, &fout);
  if (created == PORT_EXISTS) {
    std::printf("File %s exists! \n", path);
    return 0;
  }
  if (created != PORT_DONE) {
    std::printf("Can't create file %s on PC! \n", path);
    return 0;
  }
  bool written = true;
  fs_reader reader;
  std::uint8_t block[PC_BLOCK_LEN];
  std::size_t len = 0, n;
  d.fs->read_begin(d, entry, &reader);
  while (d.fs->read_pieces(d, &reader, block + len, sizeof block - len, &n)) {
    len += n;
    if (sizeof block - len >= FS_PIECE_MAX) continue;
    if (!port_write_pc(fout, block, len)) written = false;
    len = 0;
  }
  if (len > 0 && !port_write_pc(fout, block, len)) written = false;
  if (!port_finish_pc(fout, written)) written = false;
  if (!written) {
    std::printf("Can't write file %s on PC! \n", path);
    return 0;
  }
  if (reader.damaged) {
    std::printf("File %s has a damaged sector chain! \n", path);
    return 0;
  }
  return 1;
}

// The PC path of each file of an export: the folder part, as given, then
// the PC name. No system takes a path whose folder part is longer.
constexpr std::size_t FOLDER_MAX = 4096;
struct pc_path {
  char text[FOLDER_MAX + 1 + PC_NAME_LEN];
  std::size_t folder_len;
};

// Takes the first len characters of folder, with a slash after them when
// slash is set and they end in none. False when they are too long.
bool set_folder(pc_path& path, const char* folder, std::size_t len, bool slash) {
  if (len > FOLDER_MAX) return false;
  std::memcpy(path.text, folder, len);
  if (slash && len > 0 && folder[len - 1] != '/') path.text[len++] = '/';
  path.folder_len = len;
  return true;
}

// The message of a folder that could not be entered, named by its disk path.
int damaged_folder(const char* shown) {
  std::printf("File %s has a damaged sector chain! \n", shown);
  return 0;
}

// A locked file is found as a normal one is, since a lock guards a file
// against change, not against being read; a file open for output is not
// found. The PC file is the one named, or on a disk with folders its last
// part in the PC folder named.
int copy_out(disk& d, const char* export_name) {
  fs_folder folder;
  const char* last;
  char shown[SHOWN_PATH_MAX];
  const int found = open_path(d, export_name, false, &folder, &last, shown);
  if (found == PATH_DAMAGED) return damaged_folder(shown);
  char name[FS_NAME_LEN + 1];
  fs_entry entry;
  d.fs->form_name(last, std::strlen(last), false, name);
  if (found == PATH_MISSING || !next_file(d, &folder, name, false, &entry)) {
    std::printf("File %s not in Directory! \n", export_name);
    return 0;
  }
  const char* proper = name_proper(export_name);
  if (last == proper) return copy_file(d, entry, export_name, false);
  pc_path path;
  if (!set_folder(path, export_name, static_cast<std::size_t>(proper - export_name), false)) {
    std::printf("Can't create file %s on PC! \n", export_name);
    return 0;
  }
  std::snprintf(path.text + path.folder_len, sizeof path.text - path.folder_len, "%s", last);
  return copy_file(d, entry, path.text, false);
}

// "%s %s \n": the disk name as the listing shows it, each field up to a zero
// byte and padded to its width, and the PC path; put as one line, without a
// format.
void announce(const fs_entry& entry, const pc_path& path) {
  char line[SHOWN_LEN + sizeof path.text + 2];
  char* end = put_shown(shown_stored(entry.name), line);
  const std::size_t len = std::strlen(path.text);
  std::memcpy(end, path.text, len);
  std::memcpy(end + len, " \n", 3);
  std::fputs(line, stdout);
}

// Every file of the folder that may be read and whose name matches pattern,
// in directory order, announced and copied into the PC file named by the
// folder of path followed by its PC name. That name holds no separator, so
// no name on the disk leads out of the folder; it is created exclusively,
// so that neither an earlier file nor one the disk holds twice is
// overwritten. *found tells whether any matched. 1 when each was copied
// whole.
int copy_matching(disk& d, fs_folder* folder, const char* pattern, pc_path& path, bool* found) {
  int all_done = 1;
  fs_entry entry;
  *found = false;
  while (next_file(d, folder, pattern, true, &entry)) {
    *found = true;
    pc_name_of(entry.name, path.text + path.folder_len);
    announce(entry, path);
    if (!copy_file(d, entry, path.text, true)) all_done = 0;
  }
  return all_done;
}

// The disk path of a folder of an export of all, for its messages.
struct disk_path {
  char text[SHOWN_PATH_MAX];
  std::size_t len;
};

constexpr const char* EVERY_FILE = "???????????";

// The files of the folder, then each of its folders in directory order,
// each a PC folder of its PC name in the folder of path (made when missing,
// never through a link), holding its own tree. A folder that cannot be
// entered, or whose PC folder cannot be made, is told and passed over. 1
// when each file of the tree was copied whole.
int copy_tree(disk& d, folder_walk* walk, const fs_folder& folder, int depth, pc_path& path, disk_path& shown) {
  fs_folder f = folder;
  bool found;
  int done = copy_matching(d, &f, EVERY_FILE, path, &found);
  f = folder;
  fs_entry entry;
  const std::size_t folder_len = path.folder_len, shown_len = shown.len;
  while (d.fs->next_entry(d, &f, &entry)) {
    if (entry.class_letter != ':') continue;
    char pc_name[PC_NAME_LEN];
    pc_name_of(entry.name, pc_name);
    std::snprintf(shown.text + shown_len, sizeof shown.text - shown_len, "%s%s", shown_len > 0 ? ">" : "", pc_name);
    shown.len = std::strlen(shown.text);
    fs_folder sub;
    if (!enter_folder(d, walk, entry, depth + 1, &sub)) {
      done = damaged_folder(shown.text);
    } else {
      std::snprintf(path.text + folder_len, sizeof path.text - folder_len, "%s", pc_name);
      if (folder_len + PC_NAME_LEN + 1 > FOLDER_MAX || port_make_own_folder(path.text) != PORT_DONE) {
        std::printf("Can't make folder %s! \n", path.text);
        done = 0;
      } else {
        path.folder_len = std::strlen(path.text);
        path.text[path.folder_len++] = '/';
        if (!copy_tree(d, walk, sub, depth + 1, path, shown)) done = 0;
        path.folder_len = folder_len;
      }
    }
    shown.len = shown_len;
    shown.text[shown_len] = '\0';
  }
  return done;
}

}  // namespace

int export_file(disk& d, const char* export_name) {
  port_guard_pcs();
  lock_image(d.img, false);
  int done = copy_out(d, export_name);
  unlock_image(d.img);
  port_unguard_pcs();
  return done;
}

// The folder is read once, under the one shared lock that the whole export
// holds; then each file's sectors.
int export_matching(disk& d, const char* pattern_name) {
  pc_path path;
  if (!set_folder(path, pattern_name, static_cast<std::size_t>(name_proper(pattern_name) - pattern_name), false)) {
    std::printf("Can't create file %s on PC! \n", pattern_name);
    return 0;
  }
  fs_folder folder;
  const char* last;
  char shown[SHOWN_PATH_MAX];
  char pattern[FS_NAME_LEN + 1];
  bool found = false;
  int done = 0;
  port_guard_pcs();
  lock_image(d.img, false);
  const int at = open_path(d, pattern_name, false, &folder, &last, shown);
  if (at == PATH_FOUND) {
    d.fs->form_name(last, std::strlen(last), true, pattern);
    done = copy_matching(d, &folder, pattern, path, &found);
  }
  unlock_image(d.img);
  port_unguard_pcs();
  if (at == PATH_DAMAGED) return damaged_folder(shown);
  if (found) return done;
  std::printf("File %s not in Directory! \n", pattern_name);
  return 0;
}

// The folder is made before the image is read.
int export_all(disk& d, const char* folder) {
  pc_path path;
  path.folder_len = 0;
  if (folder != nullptr &&
      (!set_folder(path, folder, std::strlen(folder), true) || port_make_folder(folder) != PORT_DONE)) {
    std::printf("Can't make folder %s! \n", folder);
    return 0;
  }
  fs_folder root;
  folder_walk walk;
  disk_path shown = {};
  port_guard_pcs();
  lock_image(d.img, false);
  d.fs->open_root(d, &root);
  walk_begin(&walk, root);
  int done = copy_tree(d, &walk, root, 0, path, shown);
  unlock_image(d.img);
  port_unguard_pcs();
  return done;
}
