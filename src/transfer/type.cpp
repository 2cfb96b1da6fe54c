// A disk file shown as PC text on standard output.
#include <cstdio>
#include <vector>

#include "console/console.h"
#include "dos2/chain.h"
#include "dos2/directory.h"
#include "dos2/names.h"
#include "dos2/pattern.h"
#include "dos2/text.h"
#include "transfer/transfer.h"

namespace {

// One file read whole: its bytes along the chain, as export copies them, and
// whether the chain was damaged.
struct read_file {
  char pc_name[PC_NAME_LEN];
  std::vector<std::uint8_t> bytes;
  bool damaged;
};

void read_chain(disk& d, const dir_entry& entry, read_file* file) {
  for (std::uint16_t sector = chain_first(d, entry.first_sector); sector != 0; sector = chain_next(d, d.sector)) {
    read_sector(d.img, sector, d.sector);
    file->bytes.insert(file->bytes.end(), d.sector, d.sector + trailer_count(d.img.layout, d.sector));
  }
  file->damaged = d.chain_damaged;
}

// Every file the name takes, read under the shared lock: a plain name the
// first normal or locked file of that name, a pattern each in directory
// order. Files open for output are passed over.
std::vector<read_file> read_named(disk& d, const char* name) {
  char pattern[DISK_NAME_LEN];
  form_pattern(name, pattern);
  const bool many = is_pattern(name);
  std::vector<read_file> files;
  lock_image(d.img, false);
  read_directory(d);
  dir_entry entry;
  for (int i = find_match(d, pattern, " L", 0, &entry); i != -1; i = find_match(d, pattern, " L", i + 1, &entry)) {
    files.emplace_back();
    pc_name_of(stored_name(d, i), files.back().pc_name);
    read_chain(d, entry, &files.back());
    if (!many) break;
  }
  unlock_image(d.img);
  return files;
}

}  // namespace

// The files are written once the lock is released, so that a pager left open
// holds up no other run. Messages go to standard error, after the text
// written so far, so that none lands in a saved text.
int type_file(disk& d, const char* name) {
  std::vector<read_file> files = read_named(d, name);
  if (files.empty()) {
    console_flush();
    std::fprintf(stderr, "File %s not in Directory! \n", name);
    return 0;
  }
  int done = 1;
  for (read_file& file : files) {
    text_to_pc(file.bytes.data(), file.bytes.size());
    console_safe_lines(file.bytes.data(), file.bytes.size());
    std::fwrite(file.bytes.data(), 1, file.bytes.size(), stdout);
    if (!file.damaged) continue;
    console_flush();
    std::fprintf(stderr, "File %s has a damaged sector chain! \n", is_pattern(name) ? file.pc_name : name);
    done = 0;
  }
  return done;
}
