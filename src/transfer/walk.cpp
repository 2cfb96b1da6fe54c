/*
 * Turns a path inside a disk image into an open folder and a last name, then hands out the files
 * of that folder. open_path opens the root, begins a folder_walk and goes down one part at a time
 * through step, which finds the folder's entry and passes it to enter_folder. One fs_folder serves
 * the whole descent, each level replacing its parent. The walk's bit map, one bit a handle, is
 * what stops a folder that leads back. What differs between file systems stays behind d.fs.
 */
#include "transfer/walk.h"

#include <cstring>

#include "dos2/pattern.h"
#include "image/image.h"
#include "sparta/face.h"

namespace {

// Handle 361 is bit 1 of byte 45, as 361 = 45 * 8 + 1. The mask keeps the index inside the array.
bool seen(const folder_walk* w, std::uint32_t handle) {
  return (w->entered[(handle >> 3) & (sizeof w->entered - 1)] >> (handle & 7) & 1u) != 0;
}

void mark(folder_walk* w, std::uint32_t handle) {
  std::uint8_t& byte = w->entered[(handle >> 3) & (sizeof w->entered - 1)];
  byte = static_cast<std::uint8_t>(byte | (1u << (handle & 7)));
}

// The last separator of name, or nullptr.
const char* last_separator(const disk& d, const char* name) {
  return d.fs->folders ? std::strrchr(name, d.fs->separator) : nullptr;
}

// The folder named part (len bytes) in *f, entered into *f.
int step(disk& d, folder_walk* w, const char* part, std::size_t len, int depth, fs_folder* f) {
  char formed[FS_NAME_LEN + 1];
  d.fs->form_name(part, len, false, formed);
  fs_entry e;
  // The first folder of that name decides: *f is both the cursor here and the target of
  // enter_folder, so the search cannot go on after it.
  while (d.fs->next_entry(d, f, &e)) {
    if (e.class_letter != ':' || !d.fs->matches(e, formed, false)) continue;
    return enter_folder(d, w, e, depth, f) ? PATH_FOUND : PATH_DAMAGED;
  }
  return PATH_MISSING;
}

}  // namespace

int open_file_system(disk& d, const char* path, int atr, bool may_read) {
  int kind = image_open_file(&d.img, path, atr, may_read);
  const bool sparta = kind == IMAGE_OPENED && open_sparta(d);
  if (kind == IMAGE_OPENED && !sparta) kind = image_decide_layout(&d.img, atr);
  if (kind == IMAGE_OPENED && !sparta && !is_dos2(d)) {
    image_close(&d.img);
    kind = IMAGE_NOT_DOS2;
  }
  return kind;
}

void walk_begin(folder_walk* w, const fs_folder& root) {
  std::memset(w->entered, 0, sizeof w->entered);
  mark(w, root.handle);
}

bool enter_folder(disk& d, folder_walk* w, const fs_entry& e, int depth, fs_folder* f) {
  // The range test must precede seen, whose mask would fold a larger handle onto another folder's
  // bit.
  if (depth > FOLDER_DEPTH_MAX || e.handle >= WIDE_SECTORS || seen(w, e.handle)) return false;
  mark(w, e.handle);
  return d.fs->open_folder(d, e, f);
}

// Each part between separators names a folder of the one before it, from
// the root.
int open_path(disk& d, const char* path, bool whole, fs_folder* f, const char** last, char shown[SHOWN_PATH_MAX]) {
  const char* name = name_proper(path);
  d.fs->open_root(d, f);
  shown[0] = '\0';
  *last = name;
  if (!d.fs->folders) return PATH_FOUND;
  const char* end = last_separator(d, name);
  *last = end != nullptr ? end + 1 : name;
  if (whole) {
    end = name + std::strlen(name);
    *last = end;
  }
  if (end == nullptr) return PATH_FOUND;
  folder_walk w;
  walk_begin(&w, *f);
  const char* part = name;
  // For "\PAC.COM" end is the leading separator itself, so part now lies past it, the loop is
  // skipped and the root stays open.
  if (*part == d.fs->separator) part++;
  int depth = 0;
  while (part < end) {
    const char* stop = std::strchr(part, d.fs->separator);
    if (stop == nullptr || stop > end) stop = end;
    const int found = step(d, &w, part, static_cast<std::size_t>(stop - part), ++depth, f);
    if (found == PATH_DAMAGED) {
      const std::size_t n = static_cast<std::size_t>(stop - name) < SHOWN_PATH_MAX - 1
                                ? static_cast<std::size_t>(stop - name)
                                : SHOWN_PATH_MAX - 1;
      std::memcpy(shown, name, n);
      shown[n] = '\0';
    }
    if (found != PATH_FOUND) return found;
    part = stop < end ? stop + 1 : stop;
  }
  return PATH_FOUND;
}

bool last_is_pattern(const disk& d, const char* path) {
  const char* name = name_proper(path);
  const char* end = last_separator(d, name);
  return is_pattern(end != nullptr ? end + 1 : name);
}

bool next_file(disk& d, fs_folder* f, const char* formed, bool pattern, fs_entry* e) {
  while (d.fs->next_entry(d, f, e))
    if ((e->class_letter == ' ' || e->class_letter == 'L' || e->class_letter == 'H') &&
        d.fs->matches(*e, formed, pattern))
      return true;
  return false;
}
