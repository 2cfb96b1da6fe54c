#include <cstdio>

#include "dos2/chain.h"
#include "dos2/directory.h"
#include "dos2/names.h"
#include "dos2/sectormap.h"
#include "image/image.h"
#include "transfer/transfer.h"

// The free count rises by the sectors actually walked, not by the count in the
// entry. A damaged chain is freed up to the damage. The data sectors are left
// as they are. The directory goes out before the VTOC: stopped between the
// two, the disk has sectors marked used that no file owns, never a live file
// on sectors marked free.
int delete_in_change(const char* pc_name) {
  char name[DISK_NAME_LEN];
  dirinfo dir;
  readvtoc();
  atari_name(pc_name, name);
  int dir_no = getexistdir(&dir, name);
  if (dir_no == -1) {
    std::printf("file %s not in directory!\n", pc_name);
    return 0;
  }
  dirtable[dir_no * ENTRY_LEN + ENTRY_FLAG] = FLAG_DELETED;

  std::uint16_t freed = free_chain(dir.start_sec);
  put16(vtoc + VTOC_FREE, static_cast<std::uint16_t>(get16(vtoc + VTOC_FREE) + freed));
  if (!writedirtable() || !writevtoc()) return image_write_error();
  if (chain_damaged()) std::printf("File %s has a damaged sector chain! \n", pc_name);
  return 1;
}

int delete_file(const char* pc_name) {
  begin_change();
  int done = delete_in_change(pc_name);
  end_change();
  return done;
}
