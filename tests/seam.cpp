/*
 * Routes an image's reads and writes through two functions that hand them to the port layer and,
 * when armed, make a write fail or raise a signal. The arming calls only set file-wide variables,
 * which start at zero and so disarmed, and which every disk opened here shares.
 */
#include "seam.h"

#include <csignal>

#include "port/port.h"

namespace {

long failing_write;
long writes_since_arming;
long signal_write;
long writes_since_signal_arming;
int signal_sig;
std::int32_t piece_len;
long signal_read;
long reads_since_signal_arming;
int read_sig;

std::int32_t seam_read(int fd, long long pos, std::uint8_t* buf, std::int32_t len) {
  const std::int32_t got = port_read_at(fd, pos, buf, len);
  if (signal_read != 0 && ++reads_since_signal_arming == signal_read) std::raise(read_sig);
  return got;
}

bool seam_write(int fd, long long pos, const std::uint8_t* buf, std::int32_t len) {
  // Tested before anything is written, so a failed write transfers no bytes and doesn't count
  // towards the signal.
  if (failing_write != 0 && ++writes_since_arming >= failing_write) return false;
  std::int32_t step = piece_len > 0 ? piece_len : len;
  // The last piece is cut to what remains: 128 bytes in pieces of 100 go as 100 and 28.
  for (std::int32_t done = 0; done < len; done += step)
    if (!port_write_at(fd, pos + done, buf + done, len - done < step ? len - done : step)) return false;
  if (signal_write != 0 && ++writes_since_signal_arming == signal_write) std::raise(signal_sig);
  return true;
}

}  // namespace

const image_io SEAM_IO = {seam_read, seam_write};

bool open_disk(disk& d, const char* path, int atr) {
  d = disk{};
  d.img.io = &SEAM_IO;
  if (image_open(&d.img, path, atr) != IMAGE_OPENED) return false;
  if (is_dos2(d)) return true;
  image_close(&d.img);
  return false;
}

void fail_writes_from(long k) {
  failing_write = k;
  writes_since_arming = 0;
}

void signal_after_write(long k, int sig) {
  signal_write = k;
  signal_sig = sig;
  writes_since_signal_arming = 0;
}

void signal_after_read(long k, int sig) {
  signal_read = k;
  read_sig = sig;
  reads_since_signal_arming = 0;
}

void write_in_pieces(int n) { piece_len = n; }
