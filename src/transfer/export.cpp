#include <cstdio>

#include "dos2/chain.h"
#include "dos2/directory.h"
#include "dos2/names.h"
#include "image/image.h"
#include "transfer/transfer.h"

namespace {

// Every sector of the chain gives the first n bytes of buffer0, n being its
// count byte taken as it stands: a count above 125 also copies trailer bytes,
// and above 128 the zeros that follow the sector in buffer0. A locked file is
// found as a normal one is, since a lock guards a file against change, not
// against being read; a file open for output is not found. A PC name that is
// the image itself is refused before anything is opened for writing.
int copy_out(const char* export_name) {
  char name[DISK_NAME_LEN];
  dirinfo dir;
  atari_name(export_name, name);
  if (getnameddir(&dir, name, " L") == -1) {
    std::printf("File %s not in Directory! \n", export_name);
    return 0;
  }
  std::FILE* fout = is_image(export_name) ? nullptr : std::fopen(export_name, "wb");
  if (fout == nullptr) {
    std::printf("Can't create file %s on PC! \n", export_name);
    return 0;
  }
  bool written = true;
  for (std::uint16_t sector = chain_first(dir.start_sec); sector != 0; sector = chain_next(buffer0)) {
    read_sector(sector, buffer0);
    std::size_t n = buffer0[DATA_COUNT];
    if (std::fwrite(buffer0, 1, n, fout) != n) written = false;
  }
  if (std::fclose(fout) != 0) written = false;
  if (!written) {
    std::printf("Can't write file %s on PC! \n", export_name);
    return 0;
  }
  if (chain_damaged()) {
    std::printf("File %s has a damaged sector chain! \n", export_name);
    return 0;
  }
  return 1;
}

}  // namespace

int export_file(const char* export_name) {
  lock_image(IMAGE_READ);
  int done = copy_out(export_name);
  unlock_image();
  return done;
}
