#include <cstdio>

#include "dos2/chain.h"
#include "dos2/directory.h"
#include "dos2/names.h"
#include "port/port.h"
#include "transfer/transfer.h"

namespace {

// Every sector of the chain gives the first n bytes of the sector buffer, n
// being its count byte taken as it stands: a count above the data bytes of a
// sector (125, or 253 on double density) also copies trailer bytes, and on a
// sector of 128 bytes a count above 128 the bytes that follow it in the
// buffer. A locked file is found as a normal one is, since a lock guards a
// file against change, not against being read; a file open for output is not
// found. A PC name that is the image itself is refused before anything is
// written to it.
int copy_out(disk& d, const char* export_name) {
  char name[DISK_NAME_LEN];
  dir_entry entry;
  atari_name(export_name, name);
  read_directory(d);
  if (find_entry(d, name, " L", &entry) == -1) {
    std::printf("File %s not in Directory! \n", export_name);
    return 0;
  }
  std::FILE* fout = nullptr;
  if (port_create_pc(export_name, false, d.img.fd, &fout) != PORT_DONE) {
    std::printf("Can't create file %s on PC! \n", export_name);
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
    std::printf("Can't write file %s on PC! \n", export_name);
    return 0;
  }
  if (d.chain_damaged) {
    std::printf("File %s has a damaged sector chain! \n", export_name);
    return 0;
  }
  return 1;
}

}  // namespace

int export_file(disk& d, const char* export_name) {
  lock_image(d.img, false);
  int done = copy_out(d, export_name);
  unlock_image(d.img);
  return done;
}
