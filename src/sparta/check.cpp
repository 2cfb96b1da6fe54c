/*
 * Walks the folder tree of a disk image and gathers what is wrong with its entries and with its
 * bitmap of free sectors. sparta_survey_disk loads the bitmap and records which entry first holds
 * a sector; a later pass of sparta_next with surveying false, and sparta_check_map, compare the
 * disk with that record. Owners are known by ordinal alone, so both passes must meet the entries
 * in the same order and the disk must not change between them.
 */
#include "sparta/check.h"

#include <cstring>

namespace {

// A sector the entry in hand holds, a map or a data sector. The survey
// notes its first holder; the report finds it marked free or held first
// by another entry. Either finds a sector the walk in hand held already.
void hold(sparta_survey* s, bool surveying, unsigned sector, bool map, sparta_entry_check* e) {
  // A stamp is twice the walk's number, plus 1 for a map: in walk 3 a data sector gets 6 and a map
  // 7. The count starts at 1 and runs on from the survey into the report, so zero means not yet
  // met and stamps need no clearing between walks.
  const std::uint32_t walk = s->walks * 2;
  if ((s->stamp[sector] & ~1u) == walk && !surveying) e->shared.add(sector);
  // A map met again as data keeps its map stamp, since the loop test in walk_maps depends on it.
  if ((s->stamp[sector] & ~1u) != walk || map) s->stamp[sector] = walk + (map ? 1u : 0u);
  if (surveying) {
    if (s->owner[sector] == NO_ORDINAL) s->owner[sector] = e->ordinal;
    return;
  }
  if (sparta_marked_free(*s, sector)) e->marked_free.add(sector);
  // If entries 3 and 7 both hold sector 40, the survey makes 3 its owner, and the report lists 40
  // as shared under 7 only.
  if (s->owner[sector] != e->ordinal && s->owner[sector] != NO_ORDINAL) e->shared.add(sector);
}

// The maps are walked to the end of their chain; of their data sectors,
// those the length needs. A map already passed in this walk ends it as a
// loop.
void walk_maps(disk& d, sparta_survey* s, bool surveying, sparta_entry_check* e) {
  const disk_layout& l = d.img.layout;
  s->walks++;
  if (!sparta_may_hold(l, e->first)) {
    e->first_outside = true;
    return;
  }
  const std::uint32_t slots = static_cast<std::uint32_t>(sparta_map_slots(l));
  const std::uint32_t ss = static_cast<std::uint32_t>(l.sector_len);
  // Rounded up: 257 bytes in sectors of 256 need 2. The sum is made in 64 bits because a length
  // near the 32-bit limit would wrap.
  const std::uint32_t need = static_cast<std::uint32_t>((std::uint64_t{e->length} + ss - 1) / ss);
  std::uint8_t map[MAX_SECTOR_LEN];
  std::uint16_t at = e->first, before = 0;
  std::uint32_t taken = 0, maps = 0;
  bool damaged = false;
  for (;;) {
    hold(s, surveying, at, true, e);
    std::memset(map, 0, sizeof map);
    read_sector(d.img, at, map);
    maps++;
    const std::uint16_t named = get16(map + SPARTA_MAP_PREV);
    if (named != before && !e->wrong_previous) {
      e->wrong_previous = true;
      e->previous_map = at;
      e->previous_named = named;
      e->previous_means = before;
    }
    for (std::uint32_t i = 0; i < slots && taken < need; i++, taken++) {
      const std::uint16_t data = get16(map + SPARTA_MAP_DATA + SPARTA_MAP_SLOT * i);
      // An empty slot holds no sector but still counts towards the length, so a file with gaps is
      // not taken to be short.
      if (data == 0) continue;
      if (sparta_may_hold(l, data)) {
        hold(s, surveying, data, false, e);
      } else if (!e->names_outside) {
        e->names_outside = true;
        e->outside_map = at;
        e->outside_to = data;
      }
    }
    const std::uint16_t next = get16(map + SPARTA_MAP_NEXT);
    if (next == 0) break;
    // Stays set if either break below is taken, so a chain cut off by a bad link is not also
    // reported as too short for its length.
    damaged = true;
    if (!sparta_may_hold(l, next)) {
      if (!e->names_outside) {
        e->names_outside = true;
        e->outside_map = at;
        e->outside_to = next;
      }
      break;
    }
    if (s->stamp[next] == s->walks * 2 + 1) {
      e->loop = true;
      e->loop_map = at;
      e->loop_to = next;
      break;
    }
    damaged = false;
    before = at;
    at = next;
  }
  if (!damaged && taken < need) {
    e->beyond = true;
    // With 60 slots to a map and sectors of 256 bytes, 2 maps hold 30720 bytes.
    e->maps_hold = maps * slots * ss;
  }
}

// The folder of entry e, at level depth + 1: where it leads back to, and
// its header read into *walk.
bool open_folder(disk& d, const sparta_cursor& c, sparta_entry_check* e, sparta_folder* walk) {
  // Levels are counted from 1 here, the root being 1, so that 0 can mean the entry leads back to
  // no folder above it.
  for (int k = 0; k <= c.depth; k++)
    if (c.level[k].first_map == e->first) e->leads_back = k + 1;
  e->too_deep = e->leads_back == 0 && c.depth + 1 > CHECK_DEPTH_MAX;
  if (e->leads_back != 0) return false;
  if (!sparta_folder_open(d.img, e->first, walk)) return false;
  e->length = walk->length;
  const std::uint16_t parent = c.depth < 0 ? 0 : c.level[c.depth].first_map;
  if (walk->parent != parent) {
    e->wrong_parent = true;
    e->parent_named = walk->parent;
    e->parent_means = parent;
  }
  return true;
}

// An entry's facts afresh, the sets of sectors empty.
void begin_entry(sparta_entry_check* e) {
  // Only the flags and sets are reset. Details such as loop_map or parent_named keep older values
  // and mean something only while their flag is set.
  e->first_outside = e->names_outside = e->loop = e->wrong_previous = e->wrong_parent = e->beyond = false;
  e->too_deep = false;
  e->leads_back = 0;
  e->length = 0;
  e->marked_free.clear();
  e->shared.clear();
}

}  // namespace

bool sparta_marked_free(const sparta_survey& s, unsigned sector) {
  // A set bit means free, the highest bit coming first: sector 10 is bit 5 of byte 1.
  return (s.bitmap[sector / 8] >> (7 - sector % 8) & 1u) != 0;
}

void sparta_cursor_begin(sparta_cursor* c) {
  c->depth = -1;
  c->enter = false;
  c->ordinal = NO_ORDINAL;
  c->entered = wide_set{};
}

bool sparta_next(disk& d, sparta_survey* s, bool surveying, sparta_cursor* c, sparta_entry_check* e) {
  const bool facts = s != nullptr;
  sparta_folder walk;
  if (c->depth < 0) {
    begin_entry(e);
    e->root = e->folder = true;
    e->ordinal = ++c->ordinal;
    e->first = sparta_read_facts(d.img).root_map;
    sparta_level& root = c->level[0];
    // The root is returned as an entry even if its header cannot be opened; its walk is then
    // marked as ended.
    if (!open_folder(d, *c, e, &root.walk)) root.walk.ended = true;
    root.first_map = e->first;
    root.slot = 0;
    std::memset(root.name, 0, sizeof root.name);
    c->entered.add(e->first);
    c->depth = 0;
    if (facts) walk_maps(d, s, surveying, e);
    return true;
  }
  // The descent waits for the call after the one that returned the folder, so the caller still
  // sees the cursor at the level holding that entry.
  if (c->enter) {
    c->enter = false;
    c->depth++;
  }
  for (;;) {
    sparta_level& level = c->level[c->depth];
    sparta_entry found;
    if (!sparta_folder_next(d.img, &level.walk, &found)) {
      if (c->depth == 0) return false;
      c->depth--;
      continue;
    }
    begin_entry(e);
    e->root = false;
    e->slot = found.slot;
    e->ordinal = ++c->ordinal;
    e->first = found.first_map;
    e->length = found.length;
    e->folder = (found.status & SPARTA_FOLDER) != 0;
    std::memcpy(e->name, found.name, sizeof e->name);
    // open_folder has to run first, as it sets too_deep, which keeps the index depth + 1 within
    // bounds. The entered set stops a folder named by two entries from being listed twice.
    if (e->folder && open_folder(d, *c, e, &walk) && !e->too_deep && !c->entered[e->first]) {
      sparta_level& inner = c->level[c->depth + 1];
      inner.walk = walk;
      inner.first_map = e->first;
      inner.slot = found.slot;
      std::memcpy(inner.name, found.name, sizeof inner.name);
      c->entered.add(e->first);
      c->enter = true;
    }
    // The sectors of a folder that leads back were already walked under the folder above; walking
    // them again would report them all as shared.
    if (facts && e->leads_back == 0) walk_maps(d, s, surveying, e);
    return true;
  }
}

void sparta_survey_disk(disk& d, sparta_survey* s) {
  std::uint8_t boot[SECTOR_LEN] = {};
  read_heads(d.img, 1, 1, boot);
  std::memset(s->bitmap, 0, sizeof s->bitmap);
  const std::uint16_t first = get16(boot + SPARTA_BITMAP_FIRST);
  const unsigned ss = static_cast<unsigned>(d.img.layout.sector_len);
  // Sectors count from 1 and bit 0 is unused, so 720 sectors need bits up to 720, which is 91
  // bytes.
  const unsigned bytes = static_cast<unsigned>(d.img.layout.sectors) / 8u + 1u;
  std::uint8_t sector[MAX_SECTOR_LEN];
  for (unsigned k = 0; k < boot[SPARTA_BITMAP_COUNT] && k * ss < bytes; k++) {
    std::memset(sector, 0, sizeof sector);
    read_sector(d.img, static_cast<std::uint16_t>(first + k), sector);
    const unsigned n = bytes - k * ss < ss ? bytes - k * ss : ss;
    std::memcpy(s->bitmap + k * ss, sector, n);
  }
  // Filling with zero bytes marks sectors as unowned only as long as NO_ORDINAL is zero.
  std::memset(s->owner, 0, sizeof s->owner);
  std::memset(s->stamp, 0, sizeof s->stamp);
  s->walks = 0;
  sparta_cursor c;
  sparta_cursor_begin(&c);
  sparta_entry_check e;
  while (sparta_next(d, s, true, &c, &e)) {
  }
}

void sparta_check_map(disk& d, const sparta_survey& s, sparta_map_check* m) {
  *m = sparta_map_check{};
  std::uint8_t boot[SECTOR_LEN] = {};
  read_heads(d.img, 1, 1, boot);
  m->free_count = get16(boot + SPARTA_FREE);
  const unsigned first = get16(boot + SPARTA_BITMAP_FIRST);
  const unsigned last = first + boot[SPARTA_BITMAP_COUNT];
  const unsigned n = static_cast<unsigned>(d.img.layout.sectors);
  for (unsigned sector = 1; sector <= n; sector++) {
    const bool free = sparta_marked_free(s, sector);
    // The bitmap's own sectors have no owner in the tree, so they are told apart here: starting at
    // 4 with a count of 2, sectors 4 and 5 are reserved.
    const bool reserved = sector <= BOOT_SECTORS || (sector >= first && sector < last);
    m->free_bits += free ? 1 : 0;
    if (reserved && free) m->reserved_free.add(sector);
    if (!reserved && !free && s.owner[sector] == NO_ORDINAL) m->unowned.add(sector);
  }
}
