// A disk file shown as PC text on standard output.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "dos2/names.h"
#include "dos2/text.h"
#include "transfer/transfer.h"
#include "transfer/walk.h"

namespace {

// One file read whole: its bytes in order, as export copies them (len of
// them, in a block of room bytes that grows as it fills), and whether its
// walk was damaged.
struct read_file {
  char pc_name[PC_NAME_LEN];
  bool damaged;
  std::uint8_t* bytes;
  std::size_t len, room;
};

// Room in the block for another piece of the largest size, the block grown
// when it has none. Memory that cannot be had ends the read as damage
// would: what was read is written, and the run ends with 10.
bool make_room(read_file* file) {
  if (file->room - file->len >= FS_PIECE_MAX) return true;
  const std::size_t room = file->room == 0 ? 64 * 1024 : 2 * file->room;
  auto* grown = static_cast<std::uint8_t*>(std::realloc(file->bytes, room));
  if (grown == nullptr) return false;
  file->bytes = grown;
  file->room = room;
  return true;
}

// The pieces go straight into the block, as an export's into its own.
void read_whole(disk& d, const fs_entry& entry, read_file* file) {
  fs_reader reader;
  std::size_t n;
  bool room = true;
  file->len = 0;
  d.fs->read_begin(d, entry, &reader);
  while ((room = make_room(file)) &&
         d.fs->read_pieces(d, &reader, file->bytes + file->len, file->room - file->len, &n))
    file->len += n;
  file->damaged = reader.damaged || !room;
}

constexpr int NONE_LEFT = -1;
constexpr int FOLDER_DAMAGED = -2;

// The next normal or locked file from entry from on of the folder that name
// names, that the pattern of its last part takes, read under the shared
// lock, the folder read afresh; its entry, NONE_LEFT when there is none, or
// FOLDER_DAMAGED (shown naming the folder) when a folder of the name could
// not be entered. Files open for output are passed over.
int read_next(disk& d, const char* name, int from, read_file* file, char shown[SHOWN_PATH_MAX]) {
  fs_folder folder;
  fs_entry entry;
  const char* last;
  char pattern[FS_NAME_LEN + 1];
  int found = NONE_LEFT;
  lock_image(d.img, false);
  const int at = open_path(d, name, false, &folder, &last, shown);
  if (at == PATH_DAMAGED) found = FOLDER_DAMAGED;
  if (at == PATH_FOUND) {
    d.fs->form_name(last, std::strlen(last), true, pattern);
    while (next_file(d, &folder, pattern, true, &entry)) {
      if (entry.slot < from) continue;
      found = entry.slot;
      pc_name_of(entry.name, file->pc_name);
      read_whole(d, entry, file);
      break;
    }
  }
  unlock_image(d.img);
  return found;
}

// The file's bytes as PC text, written out; a failed write is told when
// the output is flushed.
void write_text(read_file* file) {
  if (file->len == 0) return;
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
  read_file file = {};
  char shown[SHOWN_PATH_MAX];
  const bool many = last_is_pattern(d, name);
  int done = 1, found = 0;
  int i = read_next(d, name, 0, &file, shown);
  for (; i >= 0; i = many ? read_next(d, name, i + 1, &file, shown) : NONE_LEFT) {
    found++;
    write_text(&file);
    if (!file.damaged) continue;
    console_flush();
    std::fprintf(stderr, "File %s has a damaged sector chain! \n", many ? file.pc_name : name);
    done = 0;
  }
  std::free(file.bytes);
  if (i == FOLDER_DAMAGED) {
    console_flush();
    std::fprintf(stderr, "File %s has a damaged sector chain! \n", shown);
    return 0;
  }
  if (found > 0) return done;
  console_flush();
  std::fprintf(stderr, "File %s not in Directory! \n", name);
  return 0;
}
