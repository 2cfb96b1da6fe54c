#include <cstdio>
#include <cstring>

#include "dos2/chain.h"
#include "dos2/directory.h"
#include "dos2/names.h"
#include "dos2/pattern.h"
#include "port/port.h"
#include "transfer/change.h"
#include "transfer/transfer.h"

namespace {

// Every sector of the chain gives the first n bytes of the sector buffer, n
// being its count byte taken as it stands: a count above the data bytes of a
// sector (125, or 253 on double density) also copies trailer bytes, and on a
// sector of 128 bytes a count above 128 the bytes that follow it in the
// buffer. The PC file path is created afresh when exclusive, and a file of
// that name left alone; otherwise one there is replaced, or written over
// when it is no regular file (port_create_pc). Either way a PC file that is
// the image itself is refused before anything is written to it, and a file
// the export made is removed when a signal ends the run half way.
int copy_file(disk& d, const dir_entry& entry, const char* path, bool exclusive) {
  std::FILE* fout = nullptr;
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
  for (std::uint16_t sector = chain_first(d, entry.first_sector); sector != 0; sector = chain_next(d, d.sector)) {
    read_sector(d.img, sector, d.sector);
    std::size_t n = trailer_count(d.img.layout, d.sector);
    if (std::fwrite(d.sector, 1, n, fout) != n) written = false;
  }
  if (!port_finish_pc(fout, written)) written = false;
  if (!written) {
    std::printf("Can't write file %s on PC! \n", path);
    return 0;
  }
  if (d.chain_damaged) {
    std::printf("File %s has a damaged sector chain! \n", path);
    return 0;
  }
  return 1;
}

// A locked file is found as a normal one is, since a lock guards a file
// against change, not against being read; a file open for output is not
// found.
int copy_out(disk& d, const char* export_name) {
  char name[DISK_NAME_LEN];
  dir_entry entry;
  atari_name(export_name, name);
  read_vtoc(d);
  read_directory(d);
  if (find_entry(d, name, " L", &entry) == -1) {
    std::printf("File %s not in Directory! \n", export_name);
    return 0;
  }
  return copy_file(d, entry, export_name, false);
}

// The PC path of each file of an export of many: the folder part, as given,
// then the PC name. No system takes a path whose folder part is longer.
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

// "%s %s \n": the disk name as the listing shows it, each field up to a zero
// byte and padded to its width, and the PC path; put without a format.
void announce(const dir_entry& entry, const char* path) {
  print_disk_name(entry);
  std::fputs(path, stdout);
  std::fputs(" \n", stdout);
}

// Every file of the directory copy that may be read and whose name matches
// pattern, in directory order, announced and copied into the PC file named
// by the folder of path followed by its PC name. That name holds no
// separator, so no name on the disk leads out of the folder; it is created
// exclusively, so that neither an earlier file nor one the disk holds twice
// is overwritten. *found tells whether any matched. 1 when each was copied
// whole.
int copy_matching(disk& d, const char* pattern, pc_path& path, bool* found) {
  int all_done = 1;
  dir_entry entry;
  *found = false;
  for (int i = find_match(d, pattern, " L", 0, &entry); i != -1; i = find_match(d, pattern, " L", i + 1, &entry)) {
    *found = true;
    entry_pc_name(entry, path.text + path.folder_len);
    announce(entry, path.text);
    if (!copy_file(d, entry, path.text, true)) all_done = 0;
  }
  return all_done;
}

}  // namespace

int export_file(disk& d, const char* export_name) {
  lock_image(d.img, false);
  int done = copy_out(d, export_name);
  unlock_image(d.img);
  return done;
}

// The directory is read once, under the one shared lock that the whole
// export holds; then each file's sectors.
int export_matching(disk& d, const char* pattern_name) {
  char pattern[DISK_NAME_LEN];
  pc_path path;
  form_pattern(pattern_name, pattern);
  if (!set_folder(path, pattern_name, static_cast<std::size_t>(name_proper(pattern_name) - pattern_name), false)) {
    std::printf("Can't create file %s on PC! \n", pattern_name);
    return 0;
  }
  bool found;
  lock_image(d.img, false);
  read_vtoc(d);
  read_directory(d);
  int done = copy_matching(d, pattern, path, &found);
  unlock_image(d.img);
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
  bool found;
  lock_image(d.img, false);
  read_vtoc(d);
  read_directory(d);
  int done = copy_matching(d, "???????????", path, &found);
  unlock_image(d.img);
  return done;
}
