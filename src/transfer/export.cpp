#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>

#include "dos2/chain.h"
#include "dos2/directory.h"
#include "dos2/names.h"
#include "image/image.h"
#include "transfer/transfer.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
int open_pc(const char* name) { return _open(name, _O_WRONLY | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE); }
bool cut_empty(int fd) { return _chsize_s(fd, 0) == 0; }
void close_pc(int fd) { _close(fd); }
std::FILE* stream_of(int fd) { return _fdopen(fd, "wb"); }
#else
int open_pc(const char* name) { return open(name, O_WRONLY | O_CREAT, 0666); }
bool cut_empty(int fd) { return ftruncate(fd, 0) == 0; }
void close_pc(int fd) { close(fd); }
std::FILE* stream_of(int fd) { return fdopen(fd, "wb"); }
#endif

// The PC file, opened for writing without being cut, compared with the image
// through the open descriptor and emptied only once it is known not to be the
// image: no name can change between the check and the use. Only a regular
// file has a length to cut; a device or a pipe is written as it is. nullptr
// when it cannot be opened or is the image.
std::FILE* create_pc_file(const char* export_name) {
  int fd = open_pc(export_name);
  if (fd < 0) return nullptr;
  struct stat st;
  bool usable = fstat(fd, &st) == 0 && !is_image(fd) && ((st.st_mode & S_IFMT) != S_IFREG || cut_empty(fd));
  std::FILE* f = usable ? stream_of(fd) : nullptr;
  if (f == nullptr) close_pc(fd);
  return f;
}

// Every sector of the chain gives the first n bytes of buffer0, n being its
// count byte taken as it stands: a count above 125 also copies trailer bytes,
// and above 128 the zeros that follow the sector in buffer0. A locked file is
// found as a normal one is, since a lock guards a file against change, not
// against being read; a file open for output is not found. A PC name that is
// the image itself is refused before anything is written to it.
int copy_out(const char* export_name) {
  char name[DISK_NAME_LEN];
  dirinfo dir;
  atari_name(export_name, name);
  if (getnameddir(&dir, name, " L") == -1) {
    std::printf("File %s not in Directory! \n", export_name);
    return 0;
  }
  std::FILE* fout = create_pc_file(export_name);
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
