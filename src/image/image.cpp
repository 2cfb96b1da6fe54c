#include "image/image.h"

#include <cstring>

#include "port/port.h"

const image_io SYSTEM_IO = {port_read_at, port_write_at};

namespace {

// The layouts as DOS formats them, in an XFD file.
constexpr disk_layout SINGLE_LAYOUT = {DENSITY_SINGLE, 0, 128, 128, 125, 720, 1, 719, 720, 0};
constexpr disk_layout ENHANCED_LAYOUT = {DENSITY_ENHANCED, 0, 128, 128, 125, 1040, 1, 1023, 1023, 1024};
constexpr disk_layout DOUBLE_LAYOUT = {DENSITY_DOUBLE, 0, 128, 256, 253, 720, 4, 719, 720, 0};

// A data sector ends in a trailer of three bytes after its data bytes.
static_assert(SINGLE_LAYOUT.data_len + 3 == SINGLE_LAYOUT.sector_len, "125 data bytes and the trailer");
static_assert(ENHANCED_LAYOUT.data_len + 3 == ENHANCED_LAYOUT.sector_len, "125 data bytes and the trailer");
static_assert(DOUBLE_LAYOUT.data_len + 3 == DOUBLE_LAYOUT.sector_len, "253 data bytes and the trailer");
static_assert(DOUBLE_LAYOUT.sector_len <= MAX_SECTOR_LEN, "a sector fits a sector buffer");

// Lengths of the body, the file after its ATR header, of each layout.
constexpr long long SINGLE_BODY_BELOW = 1024 * 128;  // single density: shorter than 1,024 sectors
constexpr long long ENHANCED_BODY = 1040 * 128;
constexpr long long DOUBLE_BODY = 3 * 128 + 717 * 256;  // sectors 1-3 of 128 bytes
constexpr long long DOUBLE_FULL_BODY = 720 * 256;       // sectors 1-3 of 256 bytes, the first 128 counting

// The layout whose sector size and body length these are, in *l; false when
// no layout of the family has them.
bool layout_of_body(std::int32_t sector_len, long long body, disk_layout* l) {
  if (sector_len == SECTOR_LEN && body < SINGLE_BODY_BELOW) {
    *l = SINGLE_LAYOUT;
  } else if (sector_len == SECTOR_LEN && body == ENHANCED_BODY) {
    *l = ENHANCED_LAYOUT;
  } else if (sector_len == MAX_SECTOR_LEN && (body == DOUBLE_BODY || body == DOUBLE_FULL_BODY)) {
    *l = DOUBLE_LAYOUT;
    if (body == DOUBLE_FULL_BODY) l->boot_len = MAX_SECTOR_LEN;
  } else {
    return false;
  }
  return true;
}

constexpr std::uint8_t ATR_SIGNATURE[2] = {0x96, 0x02};

// The ATR signature must be there exactly when the name says ATR.
int check_signature(image* im, int atr) {
  std::uint8_t head[ATR_HEADER] = {};
  im->io->read_at(im->fd, 0, head, ATR_HEADER);
  bool signature = head[0] == ATR_SIGNATURE[0] && head[1] == ATR_SIGNATURE[1];
  if (atr && !signature) return IMAGE_NOT_ATR;
  if (!atr && signature) return IMAGE_NOT_XFD;
  return IMAGE_OPENED;
}

// 1. The sector size is the ATR header's (bytes 4-5); for XFD it is 256 for
//    the two lengths of a double-density disk, else 128.
// 2. The body's length, never the header's length fields, gives the density.
int decide_layout(image* im, int atr) {
  long long body = image_body_len(*im);
  if (body < 0) return IMAGE_NOT_DOS2;
  std::int32_t header = atr ? ATR_HEADER : 0;
  std::int32_t sector_len = SECTOR_LEN;
  if (atr)
    sector_len = image_atr_sector_len(*im);
  else if (body == DOUBLE_BODY || body == DOUBLE_FULL_BODY)
    sector_len = MAX_SECTOR_LEN;
  if (layout_of_body(sector_len, body, &im->layout)) {
    im->layout.header = header;
    return IMAGE_OPENED;
  }
  if (sized_layout(sector_len, header, body, &im->layout)) return IMAGE_OPENED;
  return IMAGE_NOT_DOS2;
}

// A write that fails leaves the file its length of before: the part of a
// sector that a file-size limit let through is cut off again.
bool write_at(image& im, long long pos, const std::uint8_t* buf, std::int32_t len) {
  if (im.write_failed) return false;
  if (im.length_before < 0) im.length_before = port_length(im.fd);
  if (!im.io->write_at(im.fd, pos, buf, len)) {
    im.write_failed = true;
    if (im.length_before >= 0) port_cut(im.fd, im.length_before);
    return false;
  }
  if (im.length_before >= 0 && pos + len > im.length_before) im.length_before = pos + len;
  return true;
}

}  // namespace

disk_layout density_layout(int density) {
  if (density == DENSITY_ENHANCED) return ENHANCED_LAYOUT;
  if (density == DENSITY_DOUBLE) return DOUBLE_LAYOUT;
  return SINGLE_LAYOUT;
}

// The sectors from 4 on follow sectors 1-3 in one run: the count is the
// body's length past them over the sector size, when that divides it.
bool sized_layout(std::int32_t sector_len, std::int32_t header, long long body, disk_layout* l) {
  if (sector_len != SECTOR_LEN && sector_len != MAX_SECTOR_LEN) return false;
  std::int32_t boot_len = sector_len;
  long long rest = body - BOOT_SECTORS * static_cast<long long>(sector_len);
  if (sector_len == MAX_SECTOR_LEN && body % MAX_SECTOR_LEN != 0) {
    boot_len = SECTOR_LEN;
    rest = body - BOOT_SECTORS * SECTOR_LEN;
  }
  if (rest < 0 || rest % sector_len != 0) return false;
  const long long sectors = BOOT_SECTORS + rest / sector_len;
  if (sectors < SIZED_FIRST || sectors > 0xFFFF) return false;
  const auto n = static_cast<std::uint16_t>(sectors);
  *l = {DENSITY_SIZED, header, boot_len, sector_len, sector_len - 3, n, BOOT_SECTORS + 1, n, n, 0};
  return true;
}

std::size_t image_file_len(const disk_layout& l) {
  return static_cast<std::size_t>(sector_pos(l, static_cast<std::uint16_t>(l.sectors + 1)));
}

void write_atr_header(const disk_layout& l, std::uint8_t* header) {
  const std::size_t paragraphs = (image_file_len(l) - static_cast<std::size_t>(l.header)) / 16;
  std::memset(header, 0, ATR_HEADER);
  header[0] = ATR_SIGNATURE[0];
  header[1] = ATR_SIGNATURE[1];
  put16(header + 2, static_cast<std::uint16_t>(paragraphs & 0xFFFF));
  put16(header + 4, static_cast<std::uint16_t>(l.sector_len));
  header[6] = static_cast<std::uint8_t>(paragraphs >> 16);
}

// A PC name may carry a path of either kind, and no DOS 2 name can hold a
// separator. A drive colon is part of the name proper.
const char* name_proper(const char* path) {
  const char* proper = path;
  for (const char* p = path; *p != '\0'; p++)
    if (*p == '/' || *p == '\\') proper = p + 1;
  return proper;
}

namespace {

// Whether extension is lower, a word of lower-case letters, with its ASCII
// letters in any case.
bool extension_is(const char* extension, const char* lower) {
  for (; *lower != '\0'; extension++, lower++) {
    char c = *extension >= 'A' && *extension <= 'Z' ? static_cast<char>(*extension - 'A' + 'a') : *extension;
    if (c != *lower) return false;
  }
  return *extension == '\0';
}

}  // namespace

// 1. The name proper is taken: folders may hold dots of their own.
// 2. Its last dot begins the extension; a name proper that is nothing but
//    the extension (".atr"), or has no dot, names no image.
// 3. The extension is atr or xfd, its letters in any case.
int image_form(const char* name) {
  const char* proper = name_proper(name);
  const char* dot = std::strrchr(proper, '.');
  if (dot == nullptr || dot == proper) return -1;
  if (extension_is(dot + 1, "atr")) return 1;
  if (extension_is(dot + 1, "xfd")) return 0;
  return -1;
}

int image_open_file(image* im, const char* path, int atr, bool may_read) {
  im->name = path;
  bool read_only = false;
  im->fd = port_open(path, PORT_UPDATE, &read_only);
  im->read_only = false;
  if (im->fd < 0 && read_only && may_read) {
    im->fd = port_open(path, PORT_READ, nullptr);
    im->read_only = true;
  }
  if (im->fd < 0) return IMAGE_CANT_OPEN;
  im->layout = SINGLE_LAYOUT;
  im->layout.header = atr ? ATR_HEADER : 0;
  int kind = check_signature(im, atr);
  if (kind != IMAGE_OPENED) image_close(im);
  return kind;
}

int image_decide_layout(image* im, int atr) {
  int kind = decide_layout(im, atr);
  if (kind != IMAGE_OPENED) image_close(im);
  return kind;
}

int image_open(image* im, const char* path, int atr, bool may_read) {
  int kind = image_open_file(im, path, atr, may_read);
  if (kind != IMAGE_OPENED) return kind;
  return image_decide_layout(im, atr);
}

std::int32_t image_atr_sector_len(image& im) {
  if (im.layout.header != ATR_HEADER) return 0;
  std::uint8_t head[ATR_HEADER] = {};
  im.io->read_at(im.fd, 0, head, ATR_HEADER);
  return get16(head + 4);
}

void image_close(image* im) {
  if (im->fd >= 0) port_close(im->fd);
  im->fd = -1;
}

bool image_reopen_for_reading(image* im) {
  image_close(im);
  im->fd = port_open(im->name, PORT_READ, nullptr);
  im->read_only = true;
  return im->fd >= 0;
}

long long image_body_len(const image& im) {
  const long long length = port_length(im.fd);
  if (length < 0) return -1;
  return length > im.layout.header ? length - im.layout.header : 0;
}

bool image_holds_head(const image& im, std::uint16_t sector) {
  return port_length(im.fd) >= sector_pos(im.layout, sector) + SECTOR_LEN;
}

// The last sector whose end lies within the file, sought by halves.
std::uint16_t image_sectors_held(const image& im) {
  const long long length = port_length(im.fd);
  std::uint16_t lo = 0, hi = im.layout.sectors;
  while (lo < hi) {
    std::uint16_t mid = static_cast<std::uint16_t>((lo + hi + 1) / 2);
    if (sector_pos(im.layout, static_cast<std::uint16_t>(mid + 1)) <= length)
      lo = mid;
    else
      hi = static_cast<std::uint16_t>(mid - 1);
  }
  return lo;
}

bool write_sector(image& im, std::uint16_t sector, const std::uint8_t* buf) {
  return write_at(im, sector_pos(im.layout, sector), buf, im.layout.sector_len);
}

namespace {

// On double density each head is the first half of its sector: the heads go
// in or out sector by sector (on a failed write, no further). Kept out of
// line, so that the one-block transfer stays as short as it is.
[[gnu::noinline]] bool heads_by_sectors(image& im, std::uint16_t first, int count, std::uint8_t* in,
                                        const std::uint8_t* out) {
  for (int i = 0; i < count; i++) {
    long long pos = sector_pos(im.layout, static_cast<std::uint16_t>(first + i));
    if (in != nullptr)
      im.io->read_at(im.fd, pos, in + i * SECTOR_LEN, SECTOR_LEN);
    else if (!write_at(im, pos, out + i * SECTOR_LEN, SECTOR_LEN))
      return false;
  }
  return true;
}

}  // namespace

// Heads of whole sectors in a row, on double density: one read of the
// sectors, each head taken from it as far as the read reached, so that the
// rest of a head stays as it was, as a read of that head alone leaves it.
constexpr int HEADS_AT_ONCE = 8;

void read_heads(image& im, std::uint16_t first, int count, std::uint8_t* buf) {
  const std::int32_t len = im.layout.sector_len;
  if (len == SECTOR_LEN || count == 1) {
    im.io->read_at(im.fd, sector_pos(im.layout, first), buf, count * SECTOR_LEN);
    return;
  }
  if (first <= BOOT_SECTORS || count > HEADS_AT_ONCE) {
    heads_by_sectors(im, first, count, buf, nullptr);
    return;
  }
  std::uint8_t whole[HEADS_AT_ONCE * MAX_SECTOR_LEN];
  const std::int32_t got = im.io->read_at(im.fd, sector_pos(im.layout, first), whole, count * len);
  for (int i = 0; i < count; i++) {
    const std::int32_t reached = got - i * len;
    if (reached >= SECTOR_LEN)
      std::memcpy(buf + i * SECTOR_LEN, whole + i * len, SECTOR_LEN);
    else if (reached > 0)
      std::memcpy(buf + i * SECTOR_LEN, whole + i * len, static_cast<std::size_t>(reached));
  }
}

bool write_heads(image& im, std::uint16_t first, int count, const std::uint8_t* buf) {
  if (im.layout.sector_len != SECTOR_LEN && count > 1) return heads_by_sectors(im, first, count, nullptr, buf);
  return write_at(im, sector_pos(im.layout, first), buf, count * SECTOR_LEN);
}

void start_writes(image& im) {
  im.write_failed = false;
  im.length_before = -1;
}

void lock_image(image& im, bool alone) { port_lock(im.fd, alone); }

void unlock_image(image& im) { port_unlock(im.fd); }

bool is_image(const image& im, int fd) { return port_same_file(fd, im.fd); }
