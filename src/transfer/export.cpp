#include <cstdio>
#include <cstring>
#include <string>

#include "console/console.h"
#include "dos2/chain.h"
#include "dos2/directory.h"
#include "dos2/names.h"
#include "dos2/pattern.h"
#include "port/port.h"
#include "transfer/transfer.h"

namespace {

// Every sector of the chain gives the first n bytes of the sector buffer, n
// being its count byte taken as it stands: a count above the data bytes of a
// sector (125, or 253 on double density) also copies trailer bytes, and on a
// sector of 128 bytes a count above 128 the bytes that follow it in the
// buffer. The PC file path is created afresh when exclusive, and a file of
// that name left alone; otherwise one there is emptied. Either way a PC file
// that is the image itself is refused before anything is written to it.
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
  if (std::fclose(fout) != 0) written = false;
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
  read_directory(d);
  if (find_entry(d, name, " L", &entry) == -1) {
    std::printf("File %s not in Directory! \n", export_name);
    return 0;
  }
  return copy_file(d, entry, export_name, false);
}

// "%s %s \n": the disk name as the listing shows it, each field up to a zero
// byte and padded to its width, and the PC path; put without a format.
void announce(const dir_entry& entry, const std::string& path) {
  char shown[DISK_NAME_LEN];
  std::snprintf(shown, sizeof shown, "%-8.8s%-3.3s", entry.name, entry.ext);
  console_safe_text(shown);
  std::fputs(shown, stdout);
  std::putchar(' ');
  std::fputs(path.c_str(), stdout);
  std::fputs(" \n", stdout);
}

// Every file of the directory copy that may be read and whose name matches
// pattern, in directory order, announced and copied into the PC file named
// by folder followed by its PC name. That name holds no separator, so no
// name on the disk leads out of folder; it is created exclusively, so that
// neither an earlier file nor one the disk holds twice is overwritten.
// *found tells whether any matched. 1 when each was copied whole.
int copy_matching(disk& d, const char* pattern, const std::string& folder, bool* found) {
  int all_done = 1;
  dir_entry entry;
  char pc_name[PC_NAME_LEN];
  std::string path;
  *found = false;
  for (int i = find_match(d, pattern, " L", 0, &entry); i != -1; i = find_match(d, pattern, " L", i + 1, &entry)) {
    *found = true;
    entry_pc_name(entry, pc_name);
    path = folder;
    path += pc_name;
    announce(entry, path);
    if (!copy_file(d, entry, path.c_str(), true)) all_done = 0;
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
  form_pattern(pattern_name, pattern);
  const std::string folder(pattern_name, name_proper(pattern_name));
  bool found;
  lock_image(d.img, false);
  read_directory(d);
  int done = copy_matching(d, pattern, folder, &found);
  unlock_image(d.img);
  if (found) return done;
  std::printf("File %s not in Directory! \n", pattern_name);
  return 0;
}

// The folder is made before the image is read. A folder that ends in a
// slash is not given a second one.
int export_all(disk& d, const char* folder) {
  std::string prefix;
  if (folder != nullptr) {
    if (port_make_folder(folder) != PORT_DONE) {
      std::printf("Can't make folder %s! \n", folder);
      return 0;
    }
    prefix = folder;
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  }
  bool found;
  lock_image(d.img, false);
  read_directory(d);
  int done = copy_matching(d, "???????????", prefix, &found);
  unlock_image(d.img);
  return done;
}
