#include "dos2/check.h"

#include <cstring>

#include "dos2/chain.h"
#include "dos2/directory.h"
#include "dos2/sectormap.h"

namespace {

constexpr std::uint16_t TOTAL_701 = 701;  // a total worth a note: DOS goes by the bits, never by the total
constexpr std::int8_t NO_OWNER = -1;

// How a walk along a chain ended.
constexpr int END_LINK_0 = 0;   // at a link of 0: the file's last sector
constexpr int END_OUTSIDE = 1;  // at a first sector or link to a sector no file may hold
constexpr int END_LOOP = 2;     // at a link back to a sector already walked
constexpr int END_PAST = 3;     // at a sector the image does not hold

// The sectors of one walk, in order, with the entry number and count byte of
// each one's trailer.
struct chain_walk {
  std::uint16_t sector[LINK_SECTORS];
  std::uint8_t number[LINK_SECTORS];
  std::uint8_t count[LINK_SECTORS];
  unsigned length;
  int end;
  std::uint16_t to;  // the first sector or link that ended the walk, 0 at a link of 0
};

// The shared walk, as export follows a chain. Where it stops at damage, the
// link it stopped at tells the kind: one to a sector a file may hold was
// already passed (a loop); any other names a sector no file may hold.
void walk_chain(disk& d, std::uint16_t held, std::uint16_t first, chain_walk* w) {
  const disk_layout& l = d.img.layout;
  w->length = 0;
  w->end = END_LINK_0;
  w->to = 0;
  for (std::uint16_t s = chain_first(d, first); s != 0; s = chain_next(d, d.sector)) {
    if (s > held) {
      w->end = END_PAST;
      w->to = s;
      return;
    }
    read_sector(d.img, s, d.sector);
    w->sector[w->length] = s;
    w->number[w->length] = trailer_entry(l, d.sector);
    w->count[w->length] = trailer_count(l, d.sector);
    w->length++;
  }
  if (!d.chain_damaged) return;
  w->to = w->length == 0 ? first : trailer_link(l, d.sector);
  w->end = w->length > 0 && may_hold_file(d, w->to) ? END_LOOP : END_OUTSIDE;
}

bool enhanced(const disk& d) { return d.img.layout.vtoc2 != 0; }

const std::uint8_t* second_map(const disk& d) { return enhanced(d) ? d.vtoc2 : nullptr; }

bool marked_free(const disk& d, unsigned sector) {
  return map_free(d.vtoc, second_map(d), static_cast<std::uint16_t>(sector));
}

// The last sector whose bit is the VTOC's: 720, or 719 where the second VTOC
// holds the bits from 720 on.
unsigned last_in_vtoc(const disk& d) { return enhanced(d) ? HIGH_LAST : DISK_SECTORS; }

// The last sector with a bit: 720, or the last of the second bitmap.
unsigned last_mapped(const disk& d) { return enhanced(d) ? d.img.layout.last_data : DISK_SECTORS; }

// The last sector the VTOC's free count counts: 719, or 720 in the 708 form.
unsigned last_counted(const disk_survey& s) { return s.form_708 ? DISK_SECTORS : HIGH_LAST; }

// Sectors with a bit that no file may hold: 0, the boot sectors 1-3, the
// VTOC and the directory 360-368, and 720 outside the 708 form.
bool reserved(const disk& d, unsigned sector) {
  return sector <= last_mapped(d) && !may_hold_file(d, sector);
}

unsigned free_bits(const disk& d, unsigned first, unsigned last) {
  unsigned n = 0;
  for (unsigned sector = first; sector <= last; sector++) n += marked_free(d, sector) ? 1 : 0;
  return n;
}

// The sectors 0-719 whose bit in the second VTOC's repeat differs from the
// VTOC's: the VTOC read as the repeat gives its bytes 16-99.
sector_set repeat_differs(const std::uint8_t* vtoc, const std::uint8_t* vtoc2) {
  std::uint8_t repeated[SECTOR_LEN];
  std::memcpy(repeated, vtoc, SECTOR_LEN);
  std::memcpy(repeated + VTOC2_REPEAT_FROM, vtoc2, VTOC2_REPEAT_LEN);
  sector_set out;
  for (std::uint16_t sector = 0; sector <= HIGH_LAST; sector++)
    if (map_free(vtoc, nullptr, sector) != map_free(repeated, nullptr, sector)) out[sector] = true;
  return out;
}

// The sectors of first-last that a file may hold, in use, reached by no live walk.
sector_set unowned(const disk& d, const disk_survey& s, unsigned first, unsigned last) {
  sector_set out;
  for (unsigned sector = first; sector <= last; sector++)
    if (may_hold_file(d, sector) && !marked_free(d, sector) && s.owner[sector] == NO_OWNER) out[sector] = true;
  return out;
}

}  // namespace

void survey_disk(disk& d, disk_survey* s) {
  read_vtoc(d);
  s->held = image_sectors_held(d.img);
  s->total = get16(d.vtoc + VTOC_TOTAL);
  s->files = d.vtoc[VTOC_KIND] == VTOC_DOS2;
  s->form_708 = in_708_form(d);
  s->first_unused = -1;
  s->unknown = -1;
  std::memset(s->owner, NO_OWNER, sizeof s->owner);
  if (!s->files) return;
  read_directory(d);
  chain_walk w;
  for (int dir_no = 0; dir_no < DIR_ENTRIES; dir_no++) {
    const std::uint8_t flag = entry_bytes(d, dir_no)[ENTRY_FLAG];
    const std::uint8_t c = class_of(d, dir_no);
    if (flag == 0 && s->first_unused == -1) s->first_unused = dir_no;
    if (flag != 0 && c == '*' && s->unknown == -1) s->unknown = dir_no;
    if (!live_class(c)) continue;
    walk_chain(d, s->held, get16(entry_bytes(d, dir_no) + ENTRY_START), &w);
    for (unsigned i = 0; i < w.length; i++)
      if (s->owner[w.sector[i]] == NO_OWNER) s->owner[w.sector[i]] = static_cast<std::int8_t>(dir_no);
  }
}

void check_map(const disk& d, const disk_survey& s, map_check* m) {
  *m = map_check{};
  m->dos1 = d.vtoc[VTOC_KIND] == VTOC_DOS1;
  m->total_701 = s.total == TOTAL_701;
  m->free_count = get16(d.vtoc + VTOC_FREE);
  m->free_bits = free_bits(d, 0, last_counted(s));
  for (unsigned sector = 0; sector <= last_in_vtoc(d); sector++)
    if (reserved(d, sector) && marked_free(d, sector)) m->reserved_free[sector] = true;
  if (s.files) m->unowned = unowned(d, s, 0, last_in_vtoc(d));
  if (!enhanced(d)) return;
  m->repeat_differs = repeat_differs(d.vtoc, d.vtoc2);
  m->free_count2 = get16(d.vtoc2 + VTOC2_FREE);
  m->free_bits2 = free_bits(d, TOP_FIRST, last_mapped(d));
  m->free_720 = marked_free(d, VTOC2_FIRST);
  if (s.files) m->unowned2 = unowned(d, s, TOP_FIRST, last_mapped(d));
}

namespace {

// The entry itself: its place after a never-used entry, its name, its count.
void check_fields(const disk& d, const disk_survey& s, int dir_no, entry_check* e) {
  const std::uint8_t* entry = entry_bytes(d, dir_no);
  e->flag = entry[ENTRY_FLAG];
  e->count = get16(entry + ENTRY_COUNT);
  e->first = get16(entry + ENTRY_START);
  e->after_unused = s.first_unused != -1 && s.first_unused < dir_no ? s.first_unused : -1;
  e->same_name = -1;
  for (int earlier = 0; earlier < dir_no && e->same_name == -1; earlier++)
    if (live_class(class_of(d, earlier)) &&
        std::memcmp(entry_bytes(d, earlier) + ENTRY_NAME, entry + ENTRY_NAME, NAME_LEN) == 0)
      e->same_name = earlier;
  e->count_above = e->count > s.total;
  e->first_outside = !may_hold_file(d, e->first);
}

// How the walk ended: at a link to a sector a file may not hold, at a loop,
// past the image's end or at a link of 0.
void check_course(const chain_walk& w, entry_check* e) {
  const std::uint16_t last = w.length > 0 ? w.sector[w.length - 1] : 0;
  if (w.end == END_OUTSIDE && w.length > 0) {
    e->link_outside = true;
    e->outside_from = last;
    e->outside_to = w.to;
  }
  e->loop = w.end == END_LOOP;
  e->past_end = w.end == END_PAST;
  if (e->loop) {
    e->loop_from = last;
    e->loop_to = w.to;
  }
  if (e->past_end) {
    e->past_from = last;
    e->past_to = w.to;
  }
  e->whole = w.end == END_LINK_0 && !e->first_outside && !e->link_outside;
}

// What each sector a file may hold shows.
void check_sectors(const disk& d, const disk_survey& s, int dir_no, const chain_walk& w, entry_check* e) {
  const unsigned data_len = static_cast<unsigned>(d.img.layout.data_len);
  bool high = false;
  for (unsigned i = 0; i < w.length; i++) {
    const std::uint16_t sector = w.sector[i];
    if (!may_hold_file(d, sector)) continue;
    if (sector >= TOP_FIRST && enhanced(d)) high = true;
    if (w.number[i] != dir_no) e->other_number[sector] = true;
    if (w.count[i] > data_len) e->overfull[sector] = true;
    if (i + 1 < w.length && w.count[i] < data_len) e->short_sector[sector] = true;
    if (marked_free(d, sector)) e->marked_free[sector] = true;
    if (s.owner[sector] != dir_no && s.owner[sector] != NO_OWNER) {
      e->shared[sector] = true;
      e->sharers[static_cast<std::size_t>(s.owner[sector])] = true;
    }
  }
  e->empty_last = e->whole && w.length > 0 && w.count[w.length - 1] == 0;
  e->flag_low = high && (e->flag == FLAG_NEW_FILE || e->flag == (FLAG_NEW_FILE | FLAG_LOCKED));
}

}  // namespace

void check_entry(disk& d, const disk_survey& s, int dir_no, entry_check* e) {
  *e = entry_check{};
  const std::uint8_t c = class_of(d, dir_no);
  if (!live_class(c)) {
    e->kind = entry_bytes(d, dir_no)[ENTRY_FLAG] != 0 && c == '*' ? ENTRY_UNKNOWN : ENTRY_PASSED;
    e->flag = entry_bytes(d, dir_no)[ENTRY_FLAG];
    return;
  }
  e->kind = ENTRY_LIVE;
  e->open = c == 'O';
  check_fields(d, s, dir_no, e);
  chain_walk w;
  walk_chain(d, s.held, e->first, &w);
  e->length = w.length;
  check_course(w, e);
  check_sectors(d, s, dir_no, w, e);
}

int repair_refusal(const disk& d, const disk_survey& s) {
  if (s.held < d.img.layout.sectors) return REPAIR_SHORT;
  if (!s.files) return REPAIR_DOS1;
  if (s.unknown != -1) return REPAIR_UNKNOWN;
  return REPAIR_MAY;
}

namespace {

// The sectors a deleted entry's walk reaches that a file may hold, that
// carry its number and that no live walk reaches: what a delete stopped
// before its VTOC was written leaves in use.
sector_set leftovers(disk& d, const disk_survey& s) {
  sector_set out;
  chain_walk w;
  for (int dir_no = 0; dir_no < DIR_ENTRIES; dir_no++) {
    if (class_of(d, dir_no) != 'D') continue;
    walk_chain(d, s.held, get16(entry_bytes(d, dir_no) + ENTRY_START), &w);
    for (unsigned i = 0; i < w.length; i++) {
      const std::uint16_t sector = w.sector[i];
      if (may_hold_file(d, sector) && w.number[i] == dir_no && s.owner[sector] == NO_OWNER) out[sector] = true;
    }
  }
  return out;
}

// The bits of first-last that were free in the old copies and are in use in
// the disk's, and the other way round.
void changed_bits(const disk& d, const std::uint8_t* vtoc, const std::uint8_t* vtoc2, unsigned first, unsigned last,
                  sector_set* taken, sector_set* freed) {
  for (unsigned sector = first; sector <= last; sector++) {
    const bool was = map_free(vtoc, vtoc2, static_cast<std::uint16_t>(sector));
    if (was && !marked_free(d, sector)) (*taken)[sector] = true;
    if (!was && marked_free(d, sector)) (*freed)[sector] = true;
  }
}

}  // namespace

// A sector a live walk reaches stays in use even when a deleted entry's walk
// also reaches it with that entry's number.
void repair_map(disk& d, const disk_survey& s, map_repair* r) {
  *r = map_repair{};
  std::uint8_t vtoc[SECTOR_LEN], vtoc2[SECTOR_LEN];
  std::memcpy(vtoc, d.vtoc, SECTOR_LEN);
  std::memcpy(vtoc2, d.vtoc2, SECTOR_LEN);
  const sector_set freed = leftovers(d, s);
  for (unsigned sector = 0; sector <= last_mapped(d); sector++) {
    if (reserved(d, sector) || s.owner[sector] != NO_OWNER)
      mark_sector(d, static_cast<std::uint16_t>(sector), false);
    else if (freed[sector])
      mark_sector(d, static_cast<std::uint16_t>(sector), true);
  }
  r->count_was = get16(d.vtoc + VTOC_FREE);
  r->count_now = free_bits(d, 0, last_counted(s));
  put16(d.vtoc + VTOC_FREE, static_cast<std::uint16_t>(r->count_now));
  changed_bits(d, vtoc, second_map(d) != nullptr ? vtoc2 : nullptr, 0, last_in_vtoc(d), &r->taken, &r->freed);
  if (enhanced(d)) {
    r->repeat_mended = repeat_differs(vtoc, vtoc2);
    repeat_vtoc(d.vtoc, d.vtoc2);
    r->count2_was = get16(d.vtoc2 + VTOC2_FREE);
    r->count2_now = free_bits(d, TOP_FIRST, last_mapped(d));
    put16(d.vtoc2 + VTOC2_FREE, static_cast<std::uint16_t>(r->count2_now));
    changed_bits(d, vtoc, vtoc2, VTOC2_FIRST, last_mapped(d), &r->taken2, &r->freed2);
  }
  r->changed =
      std::memcmp(vtoc, d.vtoc, SECTOR_LEN) != 0 || (enhanced(d) && std::memcmp(vtoc2, d.vtoc2, SECTOR_LEN) != 0);
}
