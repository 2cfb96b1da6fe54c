// The check of a disk and the repair of its sector map: the lines each
// prints. Every line is "<subject>: <text> " and a newline, the subject being
// image, VTOC, VTOC2, directory, or an entry as the listing shows its number,
// name and extension; on MyDOS also a folder's path, on SpartaDOS boot
// sector and bitmap, and an entry in a folder after the folder's path.
#include "dos2/check.h"

#include <cstdio>
#include <cstring>

#include "dos2/directory.h"
#include "dos2/mydos_check.h"
#include "sparta/check.h"
#include "transfer/change.h"
#include "transfer/transfer.h"
#include "transfer/walk.h"

namespace {

// The problems and notes of a check, counted as their lines are printed; a
// line of the repair counts as neither (no tally).
struct tally {
  unsigned problems;
  unsigned notes;
};

void begin_line(tally* t, bool note, const char* subject) {
  if (t != nullptr) (note ? t->notes : t->problems)++;
  std::printf("%s: ", subject);
}

void end_line() { std::printf(" \n"); }

// "sector 21" or "sectors 4-9,21,400-404".
template <class Set>
void print_sectors(const Set& set) {
  std::printf(set.count() == 1 ? "sector " : "sectors ");
  const char* comma = "";
  for (std::size_t a = set.next(0); a < Set::size; a = set.next(a + 1)) {
    std::size_t b = a;
    while (b + 1 < Set::size && set[b + 1]) b++;
    if (b > a)
      std::printf("%s%u-%u", comma, static_cast<unsigned>(a), static_cast<unsigned>(b));
    else
      std::printf("%s%u", comma, static_cast<unsigned>(a));
    comma = ",";
    a = b;
  }
}

// A line that names sectors: "<subject>: <before><sectors><after> ".
template <class Subject, class Set>
void sectors_line(tally* t, bool note, Subject& subject, const char* before, const Set& set, const char* after) {
  begin_line(t, note, subject);
  std::printf("%s", before);
  print_sectors(set);
  std::printf("%s", after);
  end_line();
}

// "entry 00" or "entries 00,01".
void print_entries(const number_set<DIR_ENTRIES>& set) {
  std::printf(set.count() == 1 ? "entry " : "entries ");
  const char* comma = "";
  for (std::size_t n = set.next(0); n < DIR_ENTRIES; n = set.next(n + 1)) {
    std::printf("%s%02u", comma, static_cast<unsigned>(n));
    comma = ",";
  }
}

const char* sectors_word(unsigned n) { return n == 1 ? "sector" : "sectors"; }

// The entry as the listing shows it, without its class: "NN NAME     EXT".
// A name is printed up to a zero byte in it, made safe for a terminal.
// It is made when the first of its lines is printed.
struct entry_subject {
  const disk& d;
  int dir_no;
  bool made;
  char text[32];
};

void begin_line(tally* t, bool note, entry_subject& subject) {
  if (!subject.made) {
    const shown_fields shown = shown_name(read_entry(subject.d, subject.dir_no));
    std::snprintf(subject.text, sizeof subject.text, "%2.2u %-8.8s %-3.3s", static_cast<unsigned>(subject.dir_no),
                  shown.name, shown.ext);
    subject.made = true;
  }
  begin_line(t, note, subject.text);
}

// The lines that are also the repair's reasons to refuse.
void short_image_line(const disk& d, unsigned held, tally* t) {
  begin_line(t, false, "image");
  std::printf("holds %u of %u sectors", held, static_cast<unsigned>(d.img.layout.sectors));
  end_line();
}

void dos1_line(tally* t) {
  begin_line(t, true, "VTOC");
  std::printf("DOS 1 disk, files not checked");
  end_line();
}

void unknown_flag_line(int dir_no, std::uint8_t flag, tally* t) {
  begin_line(t, false, "directory");
  std::printf("entry %02d has flag 0x%02X, not a DOS 2 file", dir_no, static_cast<unsigned>(flag));
  end_line();
}

void free_count_line(tally* t, const char* subject, unsigned count, unsigned bits) {
  begin_line(t, false, subject);
  std::printf("free count %u, %u %s marked free", count, bits, sectors_word(bits));
  end_line();
}

// The image, the VTOC and the second VTOC.
void print_map(const disk& d, const disk_survey& s, tally* t) {
  map_check m;
  check_map(d, s, &m);
  if (s.held < d.img.layout.sectors) short_image_line(d, s.held, t);
  if (m.dos1) dos1_line(t);
  if (m.total_701) {
    begin_line(t, true, "VTOC");
    std::printf("total of 701 sectors");
    end_line();
  }
  if (m.free_count != m.free_bits) free_count_line(t, "VTOC", m.free_count, m.free_bits);
  if (m.reserved_free.any()) sectors_line(t, false, "VTOC", "reserved ", m.reserved_free, " marked free");
  if (m.unowned.any()) sectors_line(t, true, "VTOC", "", m.unowned, " in use but in no file");
  if (d.img.layout.vtoc2 == 0) return;
  if (m.repeat_differs.any()) sectors_line(t, false, "VTOC2", "repeat of the VTOC differs at ", m.repeat_differs, "");
  if (m.free_count2 != m.free_bits2) free_count_line(t, "VTOC2", m.free_count2, m.free_bits2);
  if (m.free_720) {
    begin_line(t, false, "VTOC2");
    std::printf("reserved sector 720 marked free");
    end_line();
  }
  if (m.unowned2.any()) sectors_line(t, true, "VTOC2", "", m.unowned2, " in use but in no file");
}

// The lines of an entry's own fields, alike on DOS 2 and MyDOS: its place
// after a never-used entry, open for output, a name held twice, a count
// above the total.
template <class Subject, class Check>
void print_fields(Subject& subject, const Check& e, unsigned total, tally* t) {
  if (e.after_unused != -1) {
    begin_line(t, false, subject);
    std::printf("after never-used entry %02d, not seen by DOS", e.after_unused);
    end_line();
  }
  if (e.open) {
    begin_line(t, false, subject);
    std::printf("open for output");
    end_line();
  }
  if (e.same_name != -1) {
    begin_line(t, false, subject);
    std::printf("same name as entry %02d", e.same_name);
    end_line();
  }
  if (e.count_above) {
    begin_line(t, false, subject);
    std::printf("count %u above the total of %u", static_cast<unsigned>(e.count), total);
    end_line();
  }
}

// "<subject>: count byte above <data bytes> in <sectors> ", on DOS 2 and
// MyDOS.
template <class Subject, class Set>
void overfull_line(const disk& d, tally* t, Subject& subject, const Set& set) {
  char before[32];
  std::snprintf(before, sizeof before, "count byte above %u in ", static_cast<unsigned>(d.img.layout.data_len));
  sectors_line(t, false, subject, before, set, "");
}

// Where a live entry's walk went and how it ended.
template <class Subject, class Check>
void print_course(Subject& subject, const Check& e, tally* t) {
  if (e.first_outside) {
    begin_line(t, false, subject);
    std::printf("first sector %u outside the data sectors", static_cast<unsigned>(e.first));
    end_line();
  }
  if (e.link_outside) {
    begin_line(t, false, subject);
    std::printf("sector %u links to %u, outside the data sectors", static_cast<unsigned>(e.outside_from),
                static_cast<unsigned>(e.outside_to));
    end_line();
  }
  if (e.loop) {
    begin_line(t, false, subject);
    std::printf("sector %u links back to %u, a loop", static_cast<unsigned>(e.loop_from),
                static_cast<unsigned>(e.loop_to));
    end_line();
  }
  if (e.past_end) {
    begin_line(t, false, subject);
    if (e.past_from == 0)
      std::printf("first sector %u past the end of the image", static_cast<unsigned>(e.past_to));
    else
      std::printf("sector %u links to %u, past the end of the image", static_cast<unsigned>(e.past_from),
                  static_cast<unsigned>(e.past_to));
    end_line();
  }
}

// What the sectors of a live entry's chain show, and the notes on it.
void print_sectors_found(const disk& d, entry_subject& subject, const entry_check& e, tally* t) {
  if ((e.found & FOUND_OTHER_NUMBER) != 0) sectors_line(t, false, subject, "another entry number in ", e.other_number, "");
  if ((e.found & FOUND_OVERFULL) != 0) overfull_line(d, t, subject, e.overfull);
  if ((e.found & FOUND_MARKED_FREE) != 0) sectors_line(t, false, subject, "", e.marked_free, " marked free");
  if ((e.found & FOUND_SHARED) != 0) {
    begin_line(t, false, subject);
    print_sectors(e.shared);
    std::printf(" also in ");
    print_entries(e.sharers);
    end_line();
  }
  if (e.whole && e.length != e.count) {
    begin_line(t, false, subject);
    std::printf("chain of %u %s, entry says %u", e.length, sectors_word(e.length), static_cast<unsigned>(e.count));
    end_line();
  }
  if (e.flag_low) {
    begin_line(t, true, subject);
    std::printf("flag 0x%02X on a file above 719, DOS 2.5 writes 0x%02X", static_cast<unsigned>(e.flag),
                static_cast<unsigned>(FLAG_HIGH_FILE | (e.flag & FLAG_LOCKED)));
    end_line();
  }
  if ((e.found & FOUND_SHORT) != 0) sectors_line(t, true, subject, "", e.short_sector, " short before the last");
  if (e.empty_last) {
    begin_line(t, true, subject);
    std::printf("empty last sector");
    end_line();
  }
}

void print_entry(const disk& d, const disk_survey& s, const map_now& m, int dir_no, entry_check* check, tally* t) {
  entry_check& e = *check;
  check_entry(d, s, m, dir_no, &e);
  if (e.kind == ENTRY_UNKNOWN) unknown_flag_line(dir_no, e.flag, t);
  if (e.kind != ENTRY_LIVE) return;
  entry_subject subject{d, dir_no, false, {}};
  print_fields(subject, e, s.total, t);
  print_course(subject, e, t);
  print_sectors_found(d, subject, e, t);
}

// Every line of the check of the disk survey_disk surveyed, on the map the
// disk's copies hold now, then the counts. Returns the problems.
unsigned report(const disk& d, const disk_survey& s) {
  tally t = {0, 0};
  print_map(d, s, &t);
  if (s.files) {
    const map_now m = map_as_now(d, s);
    entry_check e;
    for (int dir_no = 0; dir_no < DIR_ENTRIES; dir_no++)
      if (!entry_sound(s, m, dir_no)) print_entry(d, s, m, dir_no, &e, &t);
  }
  std::printf("%u problems, %u notes \n", t.problems, t.notes);
  return t.problems;
}

unsigned dos2_report(disk& d) {
  disk_survey s;
  survey_disk(d, &s);
  return report(d, s);
}

// The checks of disks with folders. A folder's path is its parts as the
// listing shows their names, "NAME" or "NAME.EXT", joined by '>'; an entry
// in a folder is named by that path, '>' and the entry's subject.
static_assert(CHECK_DEPTH_MAX == FOLDER_DEPTH_MAX, "the check enters the folders the walks enter");
constexpr std::size_t SUBJECT_LEN = 512;

void append(char* out, const char* text) {
  const std::size_t n = std::strlen(out);
  std::snprintf(out + n, SUBJECT_LEN - n, "%s", text);
}

void trim(char* field) {
  std::size_t n = std::strlen(field);
  while (n > 0 && field[n - 1] == ' ') field[--n] = '\0';
}

// One part of a path, from the 11 name bytes an entry stores.
void append_part(char* out, const std::uint8_t* stored) {
  shown_fields shown = shown_stored(stored);
  trim(shown.name);
  trim(shown.ext);
  if (out[0] != '\0') append(out, ">");
  append(out, shown.name);
  if (shown.ext[0] != '\0') {
    append(out, ".");
    append(out, shown.ext);
  }
}

// "NN NAME     EXT" after the path, or the path's own "NN" for a sharer.
void append_entry(char* out, unsigned slot, const std::uint8_t* stored, bool with_name) {
  char own[64];
  if (with_name) {
    const shown_fields shown = shown_stored(stored);
    std::snprintf(own, sizeof own, "%2.2u %-8.8s %-3.3s", slot, shown.name, shown.ext);
  } else {
    std::snprintf(own, sizeof own, "%2.2u", slot);
  }
  if (out[0] != '\0') append(out, ">");
  append(out, own);
}

template <class Cursor>
void path_of(const Cursor& c, int depth, char* out) {
  out[0] = '\0';
  for (int k = 1; k <= depth; k++) append_part(out, c.level[k].name);
}

// The least ordinal above after of the first holders of a set of sectors,
// or NO_ORDINAL.
template <class Survey>
std::uint32_t next_sharer(const filled_set& shared, const Survey& s, std::uint32_t after) {
  std::uint32_t least = NO_ORDINAL;
  for (unsigned byte = 0; byte < WIDE_SECTORS / 8; byte++) {
    if (shared.bits[byte] == 0) continue;
    for (unsigned sector = byte * 8; sector < byte * 8 + 8; sector++)
      if (shared[sector] && s.owner[sector] > after && (least == NO_ORDINAL || s.owner[sector] < least))
        least = s.owner[sector];
  }
  return least;
}

// "<subject>: <sectors> also in entry GAMES>03 " ("entries 00,GAMES>03"):
// the first holders of the sectors in the order of the walk, each named by
// its path and number, found by one walk more that reads no chain. name
// gives, for the cursor and the entry of that walk in hand, the name.
template <class Survey, class Cursor, class Check, class Begin, class Next, class Name>
void shared_line(tally* t, const char* subject, const filled_set& shared, const Survey& s, Begin begin, Next next,
                 Name name) {
  begin_line(t, false, subject);
  print_sectors(shared);
  unsigned n = 0;
  for (std::uint32_t o = next_sharer(shared, s, NO_ORDINAL); o != NO_ORDINAL; o = next_sharer(shared, s, o)) n++;
  std::printf(n == 1 ? " also in entry " : " also in entries ");
  Cursor c;
  Check e;
  begin(&c);
  const char* comma = "";
  std::uint32_t wanted = next_sharer(shared, s, NO_ORDINAL);
  while (wanted != NO_ORDINAL && next(&c, &e)) {
    if (e.ordinal != wanted) continue;
    char shown[SUBJECT_LEN];
    name(c, e, shown);
    std::printf("%s%s", comma, shown);
    comma = ",";
    wanted = next_sharer(shared, s, wanted);
  }
  end_line();
}

void folder_lines(tally* t, const char* subject, int leads_back, const char* back, bool too_deep) {
  if (leads_back != 0) {
    begin_line(t, false, subject);
    std::printf("folder leads back to %s", back);
    end_line();
  }
  if (too_deep) {
    begin_line(t, false, subject);
    std::printf("folder nested deeper than %d", CHECK_DEPTH_MAX);
    end_line();
  }
}

// MyDOS: the VTOC, then every entry.
void print_mydos_map(const disk& d, const mydos_survey& s, tally* t) {
  mydos_map_check m;
  mydos_check_map(d, s, &m);
  if (s.held < d.img.layout.sectors) short_image_line(d, s.held, t);
  if (m.total_differs) {
    begin_line(t, true, "VTOC");
    std::printf("total %u, not %u", static_cast<unsigned>(s.total), m.total_means);
    end_line();
  }
  if (m.free_count != m.free_bits) free_count_line(t, "VTOC", m.free_count, m.free_bits);
  if (m.reserved_free.any()) sectors_line(t, false, "VTOC", "reserved ", m.reserved_free, " marked free");
  if (m.unowned.any()) sectors_line(t, true, "VTOC", "", m.unowned, " in use but in no file");
}

void print_mydos_entry(disk& d, const mydos_survey& s, const mydos_cursor& c, const mydos_entry_check& e, tally* t) {
  const mydos_level& level = c.level[c.depth];
  char subject[SUBJECT_LEN];
  path_of(c, c.depth, subject);
  if (e.kind == ENTRY_UNKNOWN) {
    if (subject[0] == '\0') append(subject, "directory");
    begin_line(t, false, subject);
    std::printf("entry %02d has flag 0x%02X, not a MyDOS file", e.slot, static_cast<unsigned>(e.flag));
    end_line();
  }
  if (e.kind != ENTRY_LIVE && e.kind != ENTRY_FOLDER) return;
  append_entry(subject, static_cast<unsigned>(e.slot), level.bytes + e.slot * ENTRY_LEN + ENTRY_NAME, true);
  print_fields(subject, e, s.total, t);
  print_course(subject, e, t);
  if (e.outside.any()) sectors_line(t, false, subject, "", e.outside, " outside the data sectors");
  char back[SUBJECT_LEN];
  path_of(c, e.leads_back, back);
  folder_lines(t, subject, e.leads_back, back, e.too_deep);
  if (e.other_number.any()) sectors_line(t, false, subject, "another entry number in ", e.other_number, "");
  if (e.overfull.any()) overfull_line(d, t, subject, e.overfull);
  if (e.marked_free.any()) sectors_line(t, false, subject, "", e.marked_free, " marked free");
  if (e.shared.any())
    shared_line<mydos_survey, mydos_cursor, mydos_entry_check>(
        t, subject, e.shared, s, [&d](mydos_cursor* cursor) { mydos_cursor_begin(d, cursor); },
        [&d](mydos_cursor* cursor, mydos_entry_check* found) { return mydos_next(d, nullptr, cursor, found); },
        [](const mydos_cursor& cursor, const mydos_entry_check& found, char* name) {
          path_of(cursor, cursor.depth, name);
          append_entry(name, static_cast<unsigned>(found.slot), nullptr, false);
        });
  if (e.whole && e.length != e.count) {
    begin_line(t, false, subject);
    std::printf("chain of %u %s, entry says %u", e.length, sectors_word(e.length), static_cast<unsigned>(e.count));
    end_line();
  }
  if (e.short_sector.any()) sectors_line(t, true, subject, "", e.short_sector, " short before the last");
  if (e.empty_last) {
    begin_line(t, true, subject);
    std::printf("empty last sector");
    end_line();
  }
}

// The survey of the disk in hand, one check at a time: its tables of a
// number for each 16-bit sector (256 KB and more) lie outside the stack.
union survey_tables {
  mydos_survey mydos;
  sparta_survey sparta;
};
survey_tables& surveys() {
  static survey_tables tables;
  return tables;
}

unsigned mydos_report(disk& d) {
  mydos_survey& s = surveys().mydos;
  mydos_survey_disk(d, &s);
  tally t = {0, 0};
  print_mydos_map(d, s, &t);
  mydos_cursor c;
  mydos_cursor_begin(d, &c);
  mydos_entry_check e;
  while (mydos_next(d, &s, &c, &e)) print_mydos_entry(d, s, c, e, &t);
  std::printf("%u problems, %u notes \n", t.problems, t.notes);
  return t.problems;
}

// SpartaDOS: the boot sector and the bitmap, then the root's maps and
// every entry.
void print_sparta_map(disk& d, const sparta_survey& s, tally* t) {
  sparta_map_check m;
  sparta_check_map(d, s, &m);
  if (m.free_count != m.free_bits) free_count_line(t, "boot sector", m.free_count, m.free_bits);
  if (m.reserved_free.any()) sectors_line(t, false, "bitmap", "reserved ", m.reserved_free, " marked free");
  if (m.unowned.any()) sectors_line(t, true, "bitmap", "", m.unowned, " in use but in no file");
}

void sparta_subject(const sparta_cursor& c, int depth, const sparta_entry_check& e, const std::uint8_t* stored,
                    bool with_name, char* out) {
  if (e.root) {
    std::snprintf(out, SUBJECT_LEN, "directory");
    return;
  }
  path_of(c, depth, out);
  append_entry(out, e.slot, stored, with_name);
}

void print_sparta_entry(disk& d, const sparta_survey& s, const sparta_cursor& c, const sparta_entry_check& e,
                        tally* t) {
  char subject[SUBJECT_LEN];
  sparta_subject(c, c.depth, e, e.name, true, subject);
  if (e.first_outside) {
    begin_line(t, false, subject);
    std::printf("first sector %u outside the data sectors", static_cast<unsigned>(e.first));
    end_line();
  }
  if (e.names_outside) {
    begin_line(t, false, subject);
    std::printf("map %u names %u, outside the disk", static_cast<unsigned>(e.outside_map),
                static_cast<unsigned>(e.outside_to));
    end_line();
  }
  if (e.loop) {
    begin_line(t, false, subject);
    std::printf("map %u links back to %u, a loop", static_cast<unsigned>(e.loop_map), static_cast<unsigned>(e.loop_to));
    end_line();
  }
  if (e.wrong_previous) {
    begin_line(t, false, subject);
    std::printf("map %u names %u as previous, not %u", static_cast<unsigned>(e.previous_map),
                static_cast<unsigned>(e.previous_named), static_cast<unsigned>(e.previous_means));
    end_line();
  }
  if (e.wrong_parent) {
    begin_line(t, false, subject);
    std::printf("folder header names parent map %u, not %u", static_cast<unsigned>(e.parent_named),
                static_cast<unsigned>(e.parent_means));
    end_line();
  }
  if (e.beyond) {
    begin_line(t, false, subject);
    std::printf("length %u beyond the %u bytes its maps hold", static_cast<unsigned>(e.length),
                static_cast<unsigned>(e.maps_hold));
    end_line();
  }
  char back[SUBJECT_LEN];
  path_of(c, e.leads_back - 1, back);
  if (e.leads_back == 1) std::snprintf(back, sizeof back, ">");
  folder_lines(t, subject, e.leads_back, back, e.too_deep);
  if (e.marked_free.any()) sectors_line(t, false, subject, "", e.marked_free, " marked free");
  if (e.shared.any())
    shared_line<sparta_survey, sparta_cursor, sparta_entry_check>(
        t, subject, e.shared, s, [](sparta_cursor* cursor) { sparta_cursor_begin(cursor); },
        [&d](sparta_cursor* cursor, sparta_entry_check* found) {
          return sparta_next(d, nullptr, false, cursor, found);
        },
        [](const sparta_cursor& cursor, const sparta_entry_check& found, char* name) {
          sparta_subject(cursor, cursor.depth, found, nullptr, false, name);
        });
}

unsigned sparta_report(disk& d) {
  sparta_survey& s = surveys().sparta;
  sparta_survey_disk(d, &s);
  tally t = {0, 0};
  print_sparta_map(d, s, &t);
  sparta_cursor c;
  sparta_cursor_begin(&c);
  sparta_entry_check e;
  while (sparta_next(d, &s, false, &c, &e)) print_sparta_entry(d, s, c, e, &t);
  std::printf("%u problems, %u notes \n", t.problems, t.notes);
  return t.problems;
}

void print_cause(const disk& d, const disk_survey& s, int refusal) {
  if (refusal == REPAIR_SHORT) short_image_line(d, s.held, nullptr);
  if (refusal == REPAIR_DOS1) dos1_line(nullptr);
  if (refusal == REPAIR_UNKNOWN) unknown_flag_line(s.unknown, d.directory[s.unknown * ENTRY_LEN + ENTRY_FLAG], nullptr);
}

void count_change(const char* subject, unsigned was, unsigned now) {
  if (was == now) return;
  begin_line(nullptr, false, subject);
  std::printf("free count %u set to %u", was, now);
  end_line();
}

void print_changes(const disk& d, const map_repair& r) {
  if (r.taken.any()) sectors_line(nullptr, false, "VTOC", "", r.taken, " marked in use");
  if (r.freed.any()) sectors_line(nullptr, false, "VTOC", "", r.freed, " marked free");
  count_change("VTOC", r.count_was, r.count_now);
  if (d.img.layout.vtoc2 == 0) return;
  if (r.repeat_mended.any())
    sectors_line(nullptr, false, "VTOC2", "repeat of the VTOC mended at ", r.repeat_mended, "");
  if (r.taken2.any()) sectors_line(nullptr, false, "VTOC2", "", r.taken2, " marked in use");
  if (r.freed2.any()) sectors_line(nullptr, false, "VTOC2", "", r.freed2, " marked free");
  count_change("VTOC2", r.count2_was, r.count2_now);
}

// The VTOC goes out before the second VTOC: stopped between them, the second
// VTOC is left as it was, a step behind, and the next repair mends it.
int fix_in_change(disk& d) {
  disk_survey s;
  survey_disk(d, &s);
  const int refusal = repair_refusal(d, s);
  if (refusal != REPAIR_MAY) {
    print_cause(d, s, refusal);
    return 0;
  }
  map_repair r;
  repair_map(d, s, &r);
  print_changes(d, r);
  if (r.changed && !write_vtoc(d)) return image_write_error(d);
  return report(d, s) == 0 ? 1 : 0;
}

}  // namespace

int check_image(disk& d) {
  lock_image(d.img, false);
  const unsigned problems = d.system == DISK_SPARTA ? sparta_report(d)
                            : d.system == DISK_DOS2 ? dos2_report(d)
                                                    : mydos_report(d);
  unlock_image(d.img);
  return problems == 0 ? 1 : 0;
}

int fix_image(disk& d) {
  begin_change(d);
  const int done = fix_in_change(d);
  end_change(d);
  return done;
}
