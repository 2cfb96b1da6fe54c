#include <cstdio>

#include "dos2/chain.h"
#include "dos2/directory.h"
#include "dos2/names.h"
#include "image/image.h"
#include "transfer/transfer.h"

namespace {

// Every sector of the chain gives the first n bytes of buffer0, n being its
// count byte taken as it stands: a count above the data bytes of a sector
// (125, or 253 on double density) also copies trailer bytes, and on a sector
// of 128 bytes a count above 128 the zeros that follow it in buffer0. A PC
// name that is the image itself is refused before anything is opened for
// writing.
int copy_out(const char* export_name) {
  char name[DISK_NAME_LEN];
  dirinfo dir;
  atari_name(export_name, name);
  if (getexistdir(&dir, name) == -1) {
    std::printf("File %s not in Directory! \n", export_name);
    return 0;
  }
  std::FILE* fout = is_image(export_name) ? nullptr : std::fopen(export_name, "wb");
  if (fout == nullptr) {
    std::printf("Can't create file %s on PC! \n", export_name);
    return 0;
  }
  bool written = true;
  const int count_at = layout.data_len + TRAILER_COUNT;
  for (std::uint16_t sector = chain_first(dir.start_sec); sector != 0; sector = chain_next(buffer0)) {
    read_sector(sector, buffer0);
    std::size_t n = buffer0[count_at];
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
