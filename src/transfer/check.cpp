// The check of a disk and the repair of its sector map: the lines each
// prints. Every line is "<subject>: <text> " and a newline, the subject being
// image, VTOC, VTOC2, directory, or an entry as the listing shows its number,
// name and extension.
#include "dos2/check.h"

#include <cstdio>

#include "dos2/directory.h"
#include "transfer/change.h"
#include "transfer/transfer.h"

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
void print_sectors(const sector_set& set) {
  std::printf(set.count() == 1 ? "sector " : "sectors ");
  const char* comma = "";
  for (unsigned a = 0; a < LINK_SECTORS; a++) {
    if (!set[a]) continue;
    unsigned b = a;
    while (b + 1 < LINK_SECTORS && set[b + 1]) b++;
    if (b > a)
      std::printf("%s%u-%u", comma, a, b);
    else
      std::printf("%s%u", comma, a);
    comma = ",";
    a = b;
  }
}

// A line that names sectors: "<subject>: <before><sectors><after> ".
void sectors_line(tally* t, bool note, const char* subject, const char* before, const sector_set& set,
                  const char* after) {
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
  for (unsigned n = 0; n < DIR_ENTRIES; n++) {
    if (!set[n]) continue;
    std::printf("%s%02u", comma, n);
    comma = ",";
  }
}

const char* sectors_word(unsigned n) { return n == 1 ? "sector" : "sectors"; }

// The entry as the listing shows it, without its class: "NN NAME     EXT".
// A name is printed up to a zero byte in it, made safe for a terminal.
void entry_subject(const disk& d, int dir_no, char* subject, std::size_t size) {
  const shown_fields shown = shown_name(read_entry(d, dir_no));
  std::snprintf(subject, size, "%2.2u %-8.8s %-3.3s", static_cast<unsigned>(dir_no), shown.name, shown.ext);
}

// The lines that are also the repair's reasons to refuse.
void short_image_line(const disk& d, const disk_survey& s, tally* t) {
  begin_line(t, false, "image");
  std::printf("holds %u of %u sectors", static_cast<unsigned>(s.held), static_cast<unsigned>(d.img.layout.sectors));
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
  if (s.held < d.img.layout.sectors) short_image_line(d, s, t);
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

// Where a live entry's walk went and how it ended.
void print_course(const char* subject, const entry_check& e, tally* t) {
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
void print_sectors_found(const disk& d, const char* subject, const entry_check& e, tally* t) {
  if (e.other_number.any()) sectors_line(t, false, subject, "another entry number in ", e.other_number, "");
  if (e.overfull.any()) {
    char before[32];
    std::snprintf(before, sizeof before, "count byte above %u in ", static_cast<unsigned>(d.img.layout.data_len));
    sectors_line(t, false, subject, before, e.overfull, "");
  }
  if (e.marked_free.any()) sectors_line(t, false, subject, "", e.marked_free, " marked free");
  if (e.shared.any()) {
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
  if (e.short_sector.any()) sectors_line(t, true, subject, "", e.short_sector, " short before the last");
  if (e.empty_last) {
    begin_line(t, true, subject);
    std::printf("empty last sector");
    end_line();
  }
}

void print_entry(disk& d, const disk_survey& s, int dir_no, tally* t) {
  entry_check e;
  check_entry(d, s, dir_no, &e);
  if (e.kind == ENTRY_UNKNOWN) unknown_flag_line(dir_no, e.flag, t);
  if (e.kind != ENTRY_LIVE) return;
  char subject[32];
  entry_subject(d, dir_no, subject, sizeof subject);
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
    std::printf("count %u above the total of %u", static_cast<unsigned>(e.count), static_cast<unsigned>(s.total));
    end_line();
  }
  print_course(subject, e, t);
  print_sectors_found(d, subject, e, t);
}

// Every line of the check, read afresh from the image, then the counts.
// Returns the problems.
unsigned report(disk& d) {
  disk_survey s;
  survey_disk(d, &s);
  tally t = {0, 0};
  print_map(d, s, &t);
  if (s.files)
    for (int dir_no = 0; dir_no < DIR_ENTRIES; dir_no++) print_entry(d, s, dir_no, &t);
  std::printf("%u problems, %u notes \n", t.problems, t.notes);
  return t.problems;
}

void print_cause(const disk& d, const disk_survey& s, int refusal) {
  if (refusal == REPAIR_SHORT) short_image_line(d, s, nullptr);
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
  return report(d) == 0 ? 1 : 0;
}

}  // namespace

int check_image(disk& d) {
  lock_image(d.img, false);
  const unsigned problems = report(d);
  unlock_image(d.img);
  return problems == 0 ? 1 : 0;
}

int fix_image(disk& d) {
  begin_change(d);
  const int done = fix_in_change(d);
  end_change(d);
  return done;
}
