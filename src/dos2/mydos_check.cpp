#include "dos2/mydos_check.h"

#include <cstring>

#include "dos2/chain.h"
#include "dos2/directory.h"
#include "dos2/mydos.h"
#include "dos2/sectormap.h"

namespace {

constexpr std::uint16_t TOTAL_LESS = 11;  // the boot record (3) and the root folder (8)

unsigned disk_sectors(const disk& d) { return static_cast<unsigned>(d.img.layout.sectors); }

// What the walk does with the sectors an entry holds: notes the first
// holder of each (the survey), or finds those marked free and those another
// entry holds first (the report).
struct holding {
  mydos_survey* survey;       // the survey being made, or nullptr
  const mydos_survey* found;  // the survey made, for the report, or nullptr
};

void hold(const holding& h, unsigned sector, mydos_entry_check* e) {
  if (h.survey != nullptr) {
    if (h.survey->owner[sector] == NO_ORDINAL) h.survey->owner[sector] = e->ordinal;
    return;
  }
  if (h.found == nullptr) return;
  if (mydos_marked_free(*h.found, sector)) e->marked_free.add(sector);
  const std::uint32_t owner = h.found->owner[sector];
  if (owner != e->ordinal && owner != NO_ORDINAL) e->shared.add(sector);
}

// A file's chain, as the DOS 2 check walks one. Only the sectors a file may
// hold are held; the walk ends at a sector the image does not hold whole
// (above held).
void walk_file(disk& d, const holding& h, std::uint16_t held, mydos_entry_check* e) {
  const disk_layout& l = d.img.layout;
  const unsigned data_len = static_cast<unsigned>(l.data_len);
  const bool numbered = (e->flag & FLAG_WIDE) == 0;
  const bool wide = !numbered && l.sectors >= MYDOS_WIDE_FROM;
  std::uint16_t last = 0;
  std::uint8_t last_count = 0;
  bool past = false;
  for (std::uint16_t s = chain_first(d, e->first, wide); s != 0; s = chain_next(d, d.sector)) {
    if (s > held) {
      e->past_end = true;
      e->past_from = last;
      e->past_to = s;
      past = true;
      break;
    }
    read_sector(d.img, s, d.sector);
    if (last != 0 && last_count < data_len) e->short_sector.add(last);
    const std::uint8_t count = trailer_count(l, d.sector);
    if (numbered && trailer_entry(l, d.sector) != e->slot) e->other_number.add(s);
    if (count > data_len) e->overfull.add(s);
    hold(h, s, e);
    e->length++;
    last = s;
    last_count = count;
  }
  if (!past && d.chain_damaged) {
    const std::uint16_t to = e->length == 0 ? e->first
                             : wide         ? trailer_wide_link(l, d.sector)
                                            : trailer_link(l, d.sector);
    if (e->length > 0 && may_hold_file(d, to)) {
      e->loop = true;
      e->loop_from = last;
      e->loop_to = to;
    } else if (e->length > 0) {
      e->link_outside = true;
      e->outside_from = last;
      e->outside_to = to;
    }
  }
  e->whole = !past && !d.chain_damaged && !e->first_outside;
  e->empty_last = e->whole && e->length > 0 && last_count == 0;
}

// A folder whose first sector no folder may hold is none, as a file whose
// first sector is outside holds no sector.
void walk_folder(const disk& d, const holding& h, mydos_entry_check* e) {
  e->length = DIR_SECTORS;
  for (unsigned s = e->first; s < e->first + unsigned{DIR_SECTORS} && s < WIDE_SECTORS && !e->first_outside; s++) {
    if (!may_hold_file(d, s))
      e->outside.add(s);
    else
      hold(h, s, e);
  }
  e->whole = !e->first_outside && !e->outside.any();
}

bool live_or_folder(std::uint8_t c) { return live_class(c) || c == ':'; }

// The entry's own fields against its folder's other entries.
void check_fields(const mydos_level& level, std::uint16_t total, mydos_entry_check* e) {
  const std::uint8_t* entry = level.bytes + e->slot * ENTRY_LEN;
  e->count = get16(entry + ENTRY_COUNT);
  e->first = get16(entry + ENTRY_START);
  e->after_unused = level.first_unused != -1 && level.first_unused < e->slot ? level.first_unused : -1;
  e->same_name = -1;
  for (int earlier = 0; earlier < e->slot && e->same_name == -1; earlier++) {
    const std::uint8_t* other = level.bytes + earlier * ENTRY_LEN;
    if (live_or_folder(mydos_class(other[ENTRY_FLAG])) &&
        std::memcmp(other + ENTRY_NAME, entry + ENTRY_NAME, NAME_LEN) == 0)
      e->same_name = earlier;
  }
  e->count_above = e->count > total;
}

void open_level(disk& d, mydos_level* level, std::uint16_t folder) {
  level->folder = folder;
  level->next = 0;
  level->first_unused = -1;
  std::memset(level->bytes, 0, sizeof level->bytes);
  read_heads(d.img, folder, DIR_SECTORS, level->bytes);
  for (int i = 0; i < DIR_ENTRIES && level->first_unused == -1; i++)
    if (level->bytes[i * ENTRY_LEN + ENTRY_FLAG] == 0) level->first_unused = i;
}

// The folder entry in hand: whether it leads back, lies too deep, or is to
// be entered.
void place_folder(const disk& d, mydos_cursor* c, mydos_entry_check* e) {
  for (int k = 1; k <= c->depth; k++)
    if (c->level[k].folder == e->first) e->leads_back = k;
  e->too_deep = e->leads_back == 0 && c->depth + 1 > CHECK_DEPTH_MAX;
  c->enter = e->leads_back == 0 && !e->too_deep && mydos_folder_inside(d, e->first) && !c->entered[e->first];
}

// An entry's facts afresh, the sets of sectors empty.
void begin_entry(mydos_entry_check* e) {
  e->open = e->first_outside = e->link_outside = e->loop = e->past_end = e->whole = e->empty_last = false;
  e->count_above = e->too_deep = false;
  e->length = 0;
  e->leads_back = 0;
  e->outside.clear();
  e->other_number.clear();
  e->overfull.clear();
  e->marked_free.clear();
  e->shared.clear();
  e->short_sector.clear();
}

bool next_entry(disk& d, const holding& h, mydos_cursor* c, mydos_entry_check* e) {
  if (c->enter) {
    const mydos_level& parent = c->level[c->depth];
    mydos_level& level = c->level[c->depth + 1];
    const std::uint8_t* entry = parent.bytes + (parent.next - 1) * ENTRY_LEN;
    c->enter = false;
    c->depth++;
    c->entered.add(get16(entry + ENTRY_START));
    open_level(d, &level, get16(entry + ENTRY_START));
    std::memcpy(level.name, entry + ENTRY_NAME, NAME_LEN);
    level.slot = parent.next - 1;
  }
  for (;;) {
    mydos_level& level = c->level[c->depth];
    if (level.next >= DIR_ENTRIES) {
      if (c->depth == 0) return false;
      c->depth--;
      continue;
    }
    const int slot = level.next++;
    const std::uint8_t flag = level.bytes[slot * ENTRY_LEN + ENTRY_FLAG];
    if (flag == 0) continue;
    const std::uint8_t cls = mydos_class(flag);
    begin_entry(e);
    e->slot = slot;
    e->flag = flag;
    e->ordinal = ++c->ordinal;
    e->kind = cls == ':' ? ENTRY_FOLDER : live_class(cls) ? ENTRY_LIVE : cls == '*' ? ENTRY_UNKNOWN : ENTRY_PASSED;
    if (e->kind == ENTRY_LIVE || e->kind == ENTRY_FOLDER) {
      check_fields(level, get16(d.vtoc + VTOC_TOTAL), e);
      e->first_outside = !may_hold_file(d, e->first);
    }
    if (e->kind == ENTRY_FOLDER) place_folder(d, c, e);
    if (h.survey == nullptr && h.found == nullptr) return true;
    if (e->kind == ENTRY_LIVE) {
      e->open = cls == 'O';
      walk_file(d, h, c->held, e);
    }
    if (e->kind == ENTRY_FOLDER && e->leads_back == 0) walk_folder(d, h, e);
    return true;
  }
}

}  // namespace

bool mydos_marked_free(const mydos_survey& s, unsigned sector) {
  const unsigned k = VTOC_BITMAP + sector / 8u;
  return (s.map[k] >> (7 - sector % 8) & 1u) != 0;
}

void mydos_cursor_begin(disk& d, mydos_cursor* c) {
  read_vtoc(d);
  c->depth = 0;
  c->enter = false;
  c->ordinal = NO_ORDINAL;
  c->held = image_sectors_held(d.img);
  c->entered = wide_set{};
  open_level(d, &c->level[0], DIR_FIRST);
  std::memset(c->level[0].name, 0, NAME_LEN);
  c->level[0].slot = -1;
}

bool mydos_next(disk& d, const mydos_survey* s, mydos_cursor* c, mydos_entry_check* e) {
  return next_entry(d, holding{nullptr, s}, c, e);
}

// The run of bitmap bytes lies in sector 360 from byte 0 (the head and
// then the bits from byte 10), then in 359 and down.
void mydos_survey_disk(disk& d, mydos_survey* s) {
  read_vtoc(d);
  s->held = image_sectors_held(d.img);
  s->total = get16(d.vtoc + VTOC_TOTAL);
  std::memset(s->map, 0, sizeof s->map);
  const unsigned ss = static_cast<unsigned>(d.img.layout.sector_len);
  for (unsigned k = 0; k < d.vtoc_sectors && (k + 1) * ss <= sizeof s->map; k++)
    read_sector(d.img, static_cast<std::uint16_t>(VTOC_SECTOR - k), s->map + k * ss);
  std::memset(s->owner, 0, sizeof s->owner);
  mydos_cursor c;
  mydos_cursor_begin(d, &c);
  mydos_entry_check e;
  while (next_entry(d, holding{s, nullptr}, &c, &e)) {
  }
}

void mydos_check_map(const disk& d, const mydos_survey& s, mydos_map_check* m) {
  *m = mydos_map_check{};
  const unsigned n = disk_sectors(d);
  m->free_count = get16(d.vtoc + VTOC_FREE);
  m->total_means = n - TOTAL_LESS - d.vtoc_sectors;
  m->total_differs = s.total != m->total_means && s.total + 1u != m->total_means;
  for (unsigned sector = 0; sector <= n; sector++) {
    const bool free = mydos_marked_free(s, sector);
    const bool holdable = may_hold_file(d, sector);
    m->free_bits += free ? 1 : 0;
    if (!holdable && free) m->reserved_free.add(sector);
    if (holdable && !free && s.owner[sector] == NO_ORDINAL) m->unowned.add(sector);
  }
}
