#include "dos2/check.h"

#include <cstring>

#include "dos2/chain.h"
#include "dos2/directory.h"
#include "dos2/sectormap.h"

namespace {

constexpr std::uint16_t TOTAL_701 = 701;  // a total worth a note: DOS goes by the bits, never by the total
constexpr std::int8_t NO_OWNER = -1;

bool enhanced(const disk& d) { return d.img.layout.vtoc2 != 0; }

// The last sector whose bit is the VTOC's: 720, or 719 where the second VTOC
// holds the bits from 720 on.
unsigned last_in_vtoc(const disk& d) { return enhanced(d) ? HIGH_LAST : DISK_SECTORS; }

// The last sector with a bit: 720, or the last of the second bitmap.
unsigned last_mapped(const disk& d) { return enhanced(d) ? d.img.layout.last_data : DISK_SECTORS; }

// The last sector the VTOC's free count counts: 719, or 720 in the 708 form.
unsigned last_counted(const disk_survey& s) { return s.form_708 ? DISK_SECTORS : HIGH_LAST; }

// The bits of the disk's copies as one set of the sectors marked free: the
// VTOC's bytes from 10 on, and on enhanced density from sector 720 on the
// second VTOC's bitmap (map_free's rule, a byte at a time).
sector_set free_set(const disk& d) {
  sector_set out;
  constexpr unsigned low_bytes = VTOC2_FIRST / 8;
  if (enhanced(d)) {
    std::memcpy(out.bits, d.vtoc + VTOC_BITMAP, low_bytes);
    std::memcpy(out.bits + low_bytes, d.vtoc2 + VTOC2_BITMAP, VTOC2_FREE - VTOC2_BITMAP);
  } else {
    std::memcpy(out.bits, d.vtoc + VTOC_BITMAP, SECTOR_LEN - VTOC_BITMAP);
  }
  return out;
}

// The sectors of first-last.
sector_set span(unsigned first, unsigned last) {
  sector_set out;
  unsigned s = first;
  for (; s <= last && (s & 7) != 0; s++) out.add(s);
  if (s + 7 <= last) {
    std::memset(out.bits + (s >> 3), 0xFF, (last + 1 - s) >> 3);
    s += (last + 1 - s) & ~7u;
  }
  for (; s <= last; s++) out.add(s);
  return out;
}

void put_word(sector_set* set, std::size_t k, std::uint64_t w) { std::memcpy(set->bits + 8 * k, &w, sizeof w); }

// a & ~b & c, and a | b, a word at a time.
sector_set and_not(const sector_set& a, const sector_set& b, const sector_set& c) {
  sector_set out;
  for (std::size_t k = 0; k < LINK_SECTORS / 64; k++) put_word(&out, k, a.word(k) & ~b.word(k) & c.word(k));
  return out;
}

sector_set unite(const sector_set& a, const sector_set& b) {
  sector_set out;
  for (std::size_t k = 0; k < LINK_SECTORS / 64; k++) put_word(&out, k, a.word(k) | b.word(k));
  return out;
}

// How many sectors of a set lie in first-last.
unsigned count_in(const sector_set& set, unsigned first, unsigned last) {
  return static_cast<unsigned>(and_not(set, sector_set{}, span(first, last)).count());
}

// The sectors 0-719 whose bit in the second VTOC's repeat differs from the
// VTOC's: the VTOC read as the repeat gives its bytes 16-99.
sector_set repeat_differs(const std::uint8_t* vtoc, const std::uint8_t* vtoc2) {
  sector_set out;
  for (int i = VTOC2_REPEAT_FROM; i < VTOC2_REPEAT_FROM + VTOC2_REPEAT_LEN; i++)
    out.bits[i - VTOC_BITMAP] = static_cast<std::uint8_t>(vtoc[i] ^ vtoc2[i - VTOC2_REPEAT_FROM]);
  return out;
}

// The names of the live entries by a hash of their 11 characters, each
// bucket's first the earliest: the earlier entry of the same name in one
// look at a bucket or two.
constexpr unsigned NAME_BUCKETS = 128;

unsigned name_hash(const std::uint8_t* name) {
  std::uint64_t a;
  std::memcpy(&a, name, sizeof a);
  const std::uint64_t b = name[8] | name[9] << 8 | name[10] << 16;
  return static_cast<unsigned>(((a ^ (b << 40) ^ (b >> 11)) * 0x9E3779B97F4A7C15u) >> 57);
}

struct name_table {
  std::int8_t head[NAME_BUCKETS];
  std::int8_t next[DIR_ENTRIES];
};

// The earliest live entry before dir_no with its name, or -1; dir_no goes
// into the table when it is the first of its name.
int same_name(const disk& d, name_table* t, int dir_no) {
  const std::uint8_t* name = d.directory + dir_no * ENTRY_LEN + ENTRY_NAME;
  std::int8_t* at = &t->head[name_hash(name)];
  for (; *at != -1; at = &t->next[*at])
    if (std::memcmp(d.directory + *at * ENTRY_LEN + ENTRY_NAME, name, NAME_LEN) == 0) return *at;
  *at = static_cast<std::int8_t>(dir_no);
  t->next[dir_no] = -1;
  return -1;
}

// The sectors a survey has read last, so that a chain that runs through
// sectors in a row is read a run at a time. Nothing changes the image while
// the check holds its lock.
constexpr unsigned WINDOW_SECTORS = 64;
struct sector_window {
  std::uint16_t first = 0;  // 0 while it holds none
  std::uint16_t count = 0;
  std::uint8_t bytes[WINDOW_SECTORS * MAX_SECTOR_LEN];
};

// The bytes of sector (one the image holds whole), from the window, which
// takes it and the sectors after it that the image holds when it is not
// there; a boot sector is read alone into d.sector.
const std::uint8_t* sector_bytes(disk& d, sector_window* win, std::uint16_t sector, std::uint16_t held) {
  const unsigned k = static_cast<unsigned>(sector - win->first);
  if (win->first != 0 && k < win->count) return win->bytes + k * static_cast<unsigned>(d.img.layout.sector_len);
  if (sector <= BOOT_SECTORS) {
    read_sector(d.img, sector, d.sector);
    return d.sector;
  }
  const unsigned left = held - sector + 1u;
  const unsigned n = left < WINDOW_SECTORS ? left : WINDOW_SECTORS;
  read_run(d.img, sector, static_cast<int>(n), win->bytes);
  win->first = sector;
  win->count = static_cast<std::uint16_t>(n);
  return win->bytes;
}

// The shared walk, as export follows a chain, of entry dir_no from first.
// Where it stops at damage, the link it stopped at tells the kind: one to a
// sector a file may hold was already passed (a loop); any other names a
// sector no file may hold. Each sector no earlier walk reached becomes
// dir_no's, its trailer kept; the others are shared.
// Gives the bytes of the last sector walked (d.sector when none was).
const std::uint8_t* walk_chain(disk& d, disk_survey* s, sector_window* win, int dir_no, std::uint16_t first,
                               entry_walk* w) {
  const disk_layout& l = d.img.layout;
  const unsigned data_len = static_cast<unsigned>(l.data_len);
  const std::uint16_t held = s->held;
  const std::uint8_t* buf = d.sector;
  // Gathered without a branch: the numbers that differ from dir_no, the
  // largest count, the short sectors, the highest sector.
  unsigned length = 0, last = 0, last_count = 0, other = 0, most = 0, shorts = 0, top = 0;
  bool shared = false;
  w->shared.clear();
  w->end = WALK_LINK_0;
  w->to = 0;
  for (std::uint16_t sector = chain_first(d, first); sector != 0; sector = chain_next(d, buf)) {
    if (sector > held) {
      w->end = WALK_PAST;
      w->to = sector;
      break;
    }
    buf = sector_bytes(d, win, sector, held);
    const unsigned number = trailer_entry(l, buf);
    const unsigned count = trailer_count(l, buf);
    other |= number ^ static_cast<unsigned>(dir_no);
    most = count > most ? count : most;
    shorts += count < data_len ? 1u : 0u;
    top = sector > top ? sector : top;
    if (s->owner[sector] == NO_OWNER) {
      s->owner[sector] = static_cast<std::int8_t>(dir_no);
      s->reached.add(sector);
      s->number[sector] = static_cast<std::uint8_t>(number);
      s->count[sector] = static_cast<std::uint8_t>(count);
    } else {
      w->shared.add(sector);
      shared = true;
    }
    length++;
    last = sector;
    last_count = count;
  }
  if (length > 0 && last_count < data_len) shorts--;
  w->length = static_cast<std::uint16_t>(length);
  w->last = static_cast<std::uint16_t>(last);
  w->found = static_cast<std::uint8_t>((other != 0 ? FOUND_OTHER_NUMBER : 0) | (most > data_len ? FOUND_OVERFULL : 0) |
                                       (shorts != 0 ? FOUND_SHORT : 0) | (shared ? FOUND_SHARED : 0));
  w->high = top >= TOP_FIRST && enhanced(d);
  if (w->end == WALK_PAST || !d.chain_damaged) return buf;
  w->to = length == 0 ? first : trailer_link(l, buf);
  w->end = length > 0 && may_hold_file(d, w->to) ? WALK_LOOP : WALK_OUTSIDE;
  return buf;
}

// A live entry in which nothing is found, told in one go: in its place
// and alone with its name, its first sector one a file may hold, its walk
// whole to a link of 0 with as many sectors as it says, the last one not
// empty, the trailers naming it, none of its sectors reached before, and on
// enhanced density its flag right. (That none is marked free is the map's.)
bool sound(const disk& d, const disk_survey& s, int dir_no) {
  const entry_walk& w = s.walk[dir_no];
  const std::uint8_t* entry = d.directory + dir_no * ENTRY_LEN;
  const std::uint16_t count = get16(entry + ENTRY_COUNT), first = get16(entry + ENTRY_START);
  const std::uint8_t flag = entry[ENTRY_FLAG];
  return w.found == 0 && w.end == WALK_LINK_0 && w.length == count && count <= s.total &&
         w.same_name == -1 && s.class_letter[dir_no] != 'O' && (s.first_unused == -1 || s.first_unused > dir_no) &&
         first < LINK_SECTORS && s.holdable[first] && (w.length == 0 || s.count[w.last] != 0) &&
         !(w.high && (flag == FLAG_NEW_FILE || flag == (FLAG_NEW_FILE | FLAG_LOCKED)));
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
  std::memset(s->sound, 0, sizeof s->sound);
  s->reached = sector_set{};
  s->holdable = sector_set{};
  sector_range ranges[FILE_RANGES];
  const int n = file_ranges(d, ranges);
  for (int i = 0; i < n; i++) s->holdable = unite(s->holdable, span(ranges[i].first, ranges[i].last));
  if (!s->files) return;
  read_directory(d);
  name_table names;
  std::memset(names.head, -1, sizeof names.head);
  sector_window win;
  const std::uint8_t* last = d.sector;
  for (int dir_no = 0; dir_no < DIR_ENTRIES; dir_no++) {
    const std::uint8_t* entry = d.directory + dir_no * ENTRY_LEN;
    const std::uint8_t flag = entry[ENTRY_FLAG];
    const std::uint8_t c = flag_class(flag, d.img.layout.density);
    s->class_letter[dir_no] = c;
    if (flag == 0 && s->first_unused == -1) s->first_unused = dir_no;
    if (flag != 0 && c == '*' && s->unknown == -1) s->unknown = dir_no;
    if (!live_class(c)) continue;
    entry_walk& w = s->walk[dir_no];
    w.same_name = static_cast<std::int8_t>(same_name(d, &names, dir_no));
    last = walk_chain(d, s, &win, dir_no, get16(entry + ENTRY_START), &w);
    s->sound[dir_no] = sound(d, *s, dir_no);
  }
  if (last != d.sector) std::memcpy(d.sector, last, static_cast<std::size_t>(d.img.layout.sector_len));
}

void check_map(const disk& d, const disk_survey& s, map_check* m) {
  *m = map_check{};
  const sector_set free = free_set(d);
  const sector_set in_vtoc = span(0, last_in_vtoc(d));
  m->dos1 = d.vtoc[VTOC_KIND] == VTOC_DOS1;
  m->total_701 = s.total == TOTAL_701;
  m->free_count = get16(d.vtoc + VTOC_FREE);
  m->free_bits = count_in(free, 0, last_counted(s));
  m->reserved_free = and_not(free, s.holdable, in_vtoc);
  if (s.files) m->unowned = and_not(and_not(s.holdable, free, in_vtoc), s.reached, in_vtoc);
  if (!enhanced(d)) return;
  const sector_set top = span(TOP_FIRST, last_mapped(d));
  m->repeat_differs = repeat_differs(d.vtoc, d.vtoc2);
  m->free_count2 = get16(d.vtoc2 + VTOC2_FREE);
  m->free_bits2 = count_in(free, TOP_FIRST, last_mapped(d));
  m->free_720 = free[VTOC2_FIRST];
  if (s.files) m->unowned2 = and_not(and_not(s.holdable, free, top), s.reached, top);
}

namespace {

// The entry itself: its place after a never-used entry, its name, its count.
void check_fields(const disk& d, const disk_survey& s, int dir_no, entry_check* e) {
  const std::uint8_t* entry = entry_bytes(d, dir_no);
  e->flag = entry[ENTRY_FLAG];
  e->count = get16(entry + ENTRY_COUNT);
  e->first = get16(entry + ENTRY_START);
  e->after_unused = s.first_unused != -1 && s.first_unused < dir_no ? s.first_unused : -1;
  e->same_name = s.walk[dir_no].same_name;
  e->count_above = e->count > s.total;
  e->first_outside = e->first >= LINK_SECTORS || !s.holdable[e->first];
}

// How the walk ended: at a link to a sector a file may not hold, at a loop,
// past the image's end or at a link of 0.
void check_course(const entry_walk& w, entry_check* e) {
  if (w.end == WALK_OUTSIDE && w.length > 0) {
    e->link_outside = true;
    e->outside_from = w.last;
    e->outside_to = w.to;
  }
  e->loop = w.end == WALK_LOOP;
  e->past_end = w.end == WALK_PAST;
  if (e->loop) {
    e->loop_from = w.last;
    e->loop_to = w.to;
  }
  if (e->past_end) {
    e->past_from = w.last;
    e->past_to = w.to;
  }
  e->whole = w.end == WALK_LINK_0 && !e->first_outside && !e->link_outside;
}

}  // namespace

map_now map_as_now(const disk& d, const disk_survey& s) {
  map_now m;
  m.free = free_set(d);
  m.reached_free = false;
  for (std::size_t k = 0; k < sizeof m.free.bits / 8; k++)
    if ((m.free.word(k) & s.reached.word(k)) != 0) m.reached_free = true;
  return m;
}

namespace {

// What one sector of the walk shows; free is the map as it is now.
void check_sector(const disk& d, const disk_survey& s, int dir_no, const entry_walk& w, unsigned sector,
                  const sector_set& free, entry_check* e) {
  const unsigned data_len = static_cast<unsigned>(d.img.layout.data_len);
  if ((w.found & FOUND_OTHER_NUMBER) != 0 && s.number[sector] != dir_no) e->other_number.add(sector);
  if ((w.found & FOUND_OVERFULL) != 0 && s.count[sector] > data_len) e->overfull.add(sector);
  if ((w.found & FOUND_SHORT) != 0 && sector != w.last && s.count[sector] < data_len) e->short_sector.add(sector);
  if (free[sector]) e->marked_free.add(sector);
}

// The sets of the sectors walked, filled where the walk found something or
// a sector it reached is marked free now.
void check_sectors(const disk& d, const disk_survey& s, const map_now& m, int dir_no, const entry_walk& w,
                   entry_check* e) {
  const sector_set& free = m.free;
  e->found = w.found;
  bool shared_free = false;
  for (std::size_t k = 0; k < LINK_SECTORS / 64 && w.shared.any(); k++)
    shared_free = shared_free || (free.word(k) & set_word(w.shared.bits, k)) != 0;
  if (m.reached_free || shared_free)
    e->found |= FOUND_MARKED_FREE;
  if (e->found != 0) {
    e->other_number = e->overfull = e->marked_free = e->short_sector = e->shared = sector_set{};
    e->sharers = number_set<DIR_ENTRIES>{};
    for (unsigned sector = 0; sector < LINK_SECTORS; sector++)
      if (s.owner[sector] == dir_no) check_sector(d, s, dir_no, w, sector, free, e);
    if ((w.found & FOUND_SHARED) != 0) {
      for (std::size_t sector = w.shared.next(0); sector < LINK_SECTORS; sector = w.shared.next(sector + 1)) {
        check_sector(d, s, dir_no, w, static_cast<unsigned>(sector), free, e);
        e->sharers.add(static_cast<std::size_t>(s.owner[sector]));
      }
      std::memcpy(e->shared.bits, w.shared.bits, sizeof e->shared.bits);
    }
    if (!e->marked_free.any()) e->found = static_cast<std::uint8_t>(e->found & ~FOUND_MARKED_FREE);
  }
  e->empty_last = e->whole && w.length > 0 && s.count[w.last] == 0;
  e->flag_low = w.high && (e->flag == FLAG_NEW_FILE || e->flag == (FLAG_NEW_FILE | FLAG_LOCKED));
}

}  // namespace

void check_entry(const disk& d, const disk_survey& s, const map_now& m, int dir_no, entry_check* e) {
  const std::uint8_t c = s.class_letter[dir_no];
  const bool live = live_class(c);
  if (entry_sound(s, m, dir_no)) {
    e->kind = ENTRY_SOUND;
    return;
  }
  e->flag = d.directory[dir_no * ENTRY_LEN + ENTRY_FLAG];
  if (!live) {
    e->kind = e->flag != 0 && c == '*' ? ENTRY_UNKNOWN : ENTRY_PASSED;
    return;
  }
  const entry_walk& w = s.walk[dir_no];
  e->kind = ENTRY_LIVE;
  e->open = c == 'O';
  e->link_outside = e->loop = e->past_end = false;
  check_fields(d, s, dir_no, e);
  e->length = w.length;
  check_course(w, e);
  check_sectors(d, s, m, dir_no, w, e);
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
  const disk_layout& l = d.img.layout;
  for (int dir_no = 0; dir_no < DIR_ENTRIES; dir_no++) {
    if (s.class_letter[dir_no] != 'D') continue;
    const std::uint16_t first = get16(entry_bytes(d, dir_no) + ENTRY_START);
    for (std::uint16_t sector = chain_first(d, first); sector != 0 && sector <= s.held;
         sector = chain_next(d, d.sector)) {
      read_sector(d.img, sector, d.sector);
      if (trailer_entry(l, d.sector) == dir_no && s.owner[sector] == NO_OWNER) out.add(sector);
    }
  }
  return out;
}

// The bits of sectors 0 to the last with a bit, in the disk's copies, from
// the set of the sectors marked free (free_set's bytes the other way).
void put_free(disk& d, const sector_set& free) {
  constexpr unsigned low_bytes = VTOC2_FIRST / 8;
  const unsigned last = last_mapped(d);
  for (unsigned k = 0; k <= last / 8; k++) {
    const unsigned mask = k < last / 8 ? 0xFFu : 0xFFu << (7 - last % 8) & 0xFFu;
    std::uint8_t* byte = k < low_bytes || !enhanced(d) ? d.vtoc + VTOC_BITMAP + k : d.vtoc2 + VTOC2_BITMAP + (k - low_bytes);
    *byte = static_cast<std::uint8_t>((*byte & ~mask) | (free.bits[k] & mask));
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
  const sector_set was = free_set(d);
  const sector_set mapped = span(0, last_mapped(d));
  // Free now: what was free and is neither reserved nor reached, and the leftovers.
  sector_set now = and_not(and_not(was, s.reached, s.holdable), sector_set{}, mapped);
  const sector_set freed = leftovers(d, s);
  now = unite(now, freed);
  put_free(d, now);
  const sector_set in_vtoc = span(0, last_in_vtoc(d));
  r->count_was = get16(d.vtoc + VTOC_FREE);
  r->count_now = count_in(now, 0, last_counted(s));
  put16(d.vtoc + VTOC_FREE, static_cast<std::uint16_t>(r->count_now));
  r->taken = and_not(was, now, in_vtoc);
  r->freed = and_not(now, was, in_vtoc);
  if (enhanced(d)) {
    r->repeat_mended = repeat_differs(vtoc, vtoc2);
    repeat_vtoc(d.vtoc, d.vtoc2);
    const sector_set after = free_set(d);
    const sector_set top = span(VTOC2_FIRST, last_mapped(d));
    r->count2_was = get16(d.vtoc2 + VTOC2_FREE);
    r->count2_now = count_in(after, TOP_FIRST, last_mapped(d));
    put16(d.vtoc2 + VTOC2_FREE, static_cast<std::uint16_t>(r->count2_now));
    r->taken2 = and_not(was, after, top);
    r->freed2 = and_not(after, was, top);
  }
  r->changed =
      std::memcmp(vtoc, d.vtoc, SECTOR_LEN) != 0 || (enhanced(d) && std::memcmp(vtoc2, d.vtoc2, SECTOR_LEN) != 0);
}
