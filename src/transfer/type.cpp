// A disk file shown as PC text on standard output.
#include <cstdio>

#include "console/console.h"
#include "dos2/chain.h"
#include "dos2/directory.h"
#include "dos2/names.h"
#include "dos2/pattern.h"
#include "dos2/text.h"
#include "transfer/transfer.h"

namespace {

// The most a chain can give: each of the sectors a link can name once, each
// with a count byte of at most 255.
constexpr std::size_t CHAIN_MAX_BYTES = LINK_SECTORS * 255;

// One file read whole: its bytes along the chain, as export copies them, and
// whether the chain was damaged.
struct read_file {
  char pc_name[PC_NAME_LEN];
  std::size_t len;
  bool damaged;
  std::uint8_t bytes[CHAIN_MAX_BYTES];
};

void read_chain(disk& d, const dir_entry& entry, read_file* file) {
  file->len = 0;
  for (std::uint16_t sector = chain_first(d, entry.first_sector); sector != 0; sector = chain_next(d, d.sector)) {
    read_sector(d.img, sector, d.sector);
    const std::size_t n = trailer_count(d.img.layout, d.sector);
    for (std::size_t i = 0; i < n; i++) file->bytes[file->len + i] = d.sector[i];
    file->len += n;
  }
  file->damaged = d.chain_damaged;
}

// The next normal or locked file from entry from on that pattern takes, read
// under the shared lock, the directory read afresh; its entry, or -1 when
// there is none. Files open for output are passed over.
int read_next(disk& d, const char* pattern, int from, read_file* file) {
  dir_entry entry;
  lock_image(d.img, false);
  read_vtoc(d);
  read_directory(d);
  int found = find_match(d, pattern, " L", from, &entry);
  if (found != -1) {
    entry_pc_name(entry, file->pc_name);
    read_chain(d, entry, file);
  }
  unlock_image(d.img);
  return found;
}

// The file's bytes as PC text, written out; a failed write is told when
// the output is flushed.
void write_text(read_file* file) {
  text_to_pc(file->bytes, file->len);
  console_safe_lines(file->bytes, file->len);
  std::fwrite(file->bytes, 1, file->len, stdout);
}

}  // namespace

// A plain name takes the first file of that name, a pattern each file it
// matches in directory order. Each is written once the lock is released, so
// that a pager left open holds up no other run. Messages go to standard
// error, after the text written so far, so that none lands in a saved text.
int type_file(disk& d, const char* name) {
  static_assert(sizeof(read_file) < 300 * 1024, "a file read whole fits the stack");
  read_file file;
  char pattern[DISK_NAME_LEN];
  form_pattern(name, pattern);
  const bool many = is_pattern(name);
  int done = 1, found = 0;
  for (int i = read_next(d, pattern, 0, &file); i != -1; i = many ? read_next(d, pattern, i + 1, &file) : -1) {
    found++;
    write_text(&file);
    if (!file.damaged) continue;
    console_flush();
    std::fprintf(stderr, "File %s has a damaged sector chain! \n", many ? file.pc_name : name);
    done = 0;
  }
  if (found > 0) return done;
  console_flush();
  std::fprintf(stderr, "File %s not in Directory! \n", name);
  return 0;
}
