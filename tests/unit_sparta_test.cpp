// The SpartaDOS reader on disks the fixture builds: which images it takes,
// a file's bytes through its sector maps, a folder's entries and their
// listing lines, and where a walk ends at damage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "fixture.h"
#include "port/port.h"
#include "sparta/sparta.h"
#include "sparta_fixture.h"
#include "workdir.h"

namespace {

namespace sd = fixture::sparta;
using Bytes = std::vector<std::uint8_t>;

// Whether the image file's bytes are taken, as an open would read them:
// the header's sector size, sector 1's first 128 bytes, the body's length.
bool recognise(const Bytes& file, bool atr, sparta_geometry* g) {
  const std::size_t header = atr ? ATR_HEADER : 0;
  if (file.size() < header + SECTOR_LEN) return false;
  const std::int32_t atr_len = atr ? get16(file.data() + 4) : 0;
  return sparta_recognise(file.data() + header, atr ? 1 : 0, atr_len, static_cast<long long>(file.size() - header), g);
}

// A disk saved and opened as SpartaDOS, in the current folder.
struct Opened {
  image im;
  Opened(const sd::Disk& d, bool atr) {
    const char* path = atr ? "disk.atr" : "disk.xfd";
    sd::save(d, path);
    sparta_geometry g{};
    EXPECT_TRUE(recognise(fixture::read_file(path), atr, &g));
    im.fd = port_open(path, PORT_READ, nullptr);
    EXPECT_GE(im.fd, 0);
    im.name = path;
    im.layout = sparta_layout(g, atr ? ATR_HEADER : 0);
  }
  ~Opened() { image_close(&im); }
  Opened(const Opened&) = delete;
  Opened& operator=(const Opened&) = delete;
};

struct Read {
  Bytes bytes;
  bool damaged;
};

Read read_whole(image& im, std::uint16_t first_map, std::uint32_t length) {
  Read r{{}, false};
  sparta_reader walk;
  sparta_read_begin(&walk, first_map, length);
  std::uint8_t map[MAX_SECTOR_LEN], buf[MAX_SECTOR_LEN];
  for (std::int32_t n; (n = sparta_read_next(im, &walk, map, buf)) > 0;) r.bytes.insert(r.bytes.end(), buf, buf + n);
  r.damaged = walk.damaged;
  return r;
}

// The listing lines of a folder, and whether its walk ended at damage.
struct Listed {
  std::string lines;
  bool opened;
  bool damaged;
};

Listed list(image& im, std::uint16_t first_map) {
  Listed l{"", false, false};
  sparta_folder f;
  l.opened = sparta_folder_open(im, first_map, &f);
  sparta_entry e;
  while (l.opened && sparta_folder_next(im, &f, &e)) {
    char line[SPARTA_LINE_LEN];
    const std::string name(reinterpret_cast<const char*>(e.name), 8), ext(reinterpret_cast<const char*>(e.name) + 8, 3);
    sparta_line(e, name.c_str(), ext.c_str(), line);
    l.lines += line;
  }
  l.damaged = f.damaged;
  return l;
}

std::uint16_t root_map(image& im) { return sparta_read_facts(im).root_map; }

struct Size {
  const char* name;
  unsigned sectors;
  unsigned sector_len;
};
const Size SIZES[] = {{"720 x 128", 720, 128}, {"720 x 256", 720, 256}};

// 1. The image forms: an ATR of either sector size and any count of
//    sectors up to 65,535; an XFD of the four lengths SpartaDOS formats.
// 2. Every fact the boot sector gives must hold; one wrong refuses the disk.
TEST(SpartaRecognition, FormsAndBootSectorFacts) {
  struct Row {
    const char* name;
    unsigned sectors, sector_len;
    bool full_boot, atr;
    std::function<void(sd::Disk&)> change;
    bool taken;
    unsigned boot_len;  // when taken
  };
  const auto none = [](sd::Disk&) {};
  const auto boot_byte = [](int at, std::uint8_t v) { return [at, v](sd::Disk& d) { sd::boot(d)[at] = v; }; };
  const auto boot_word = [](int at, unsigned v) {
    return [at, v](sd::Disk& d) { put16(sd::boot(d) + at, static_cast<std::uint16_t>(v)); };
  };
  const std::vector<Row> rows = {
      {"atr 720 x 128", 720, 128, false, true, none, true, 128},
      {"xfd 720 x 128", 720, 128, false, false, none, true, 128},
      {"xfd 1040 x 128", 1040, 128, false, false, none, true, 128},
      {"xfd 1440 x 128", 1440, 128, false, false, none, true, 128},
      {"atr 720 x 256", 720, 256, false, true, none, true, 128},
      {"xfd 720 x 256", 720, 256, false, false, none, true, 128},
      {"atr 720 x 256, full boot sectors", 720, 256, true, true, none, true, 256},
      {"xfd 720 x 256, full boot sectors", 720, 256, true, false, none, true, 256},
      {"atr 3000 x 128", 3000, 128, false, true, none, true, 128},
      {"atr 2000 x 256", 2000, 256, false, true, none, true, 128},
      {"atr 65535 x 128", 65535, 128, false, true, none, true, 128},
      {"atr 30 x 128", 30, 128, false, true, none, true, 128},
      {"xfd 800 x 128: no length SpartaDOS formats", 800, 128, false, false, none, false, 0},
      {"xfd 2000 x 256", 2000, 256, false, false, none, false, 0},
      {"a DOS 2 jump, byte 7 0x14", 720, 128, false, true, boot_byte(SPARTA_MARK, 0x14), false, 0},
      {"version 0x11", 720, 128, false, true, boot_byte(SPARTA_VERSION, 0x11), false, 0},
      {"version 0x21", 720, 128, false, true, boot_byte(SPARTA_VERSION, 0x21), true, 128},
      {"512-byte sectors", 720, 128, false, true, boot_byte(SPARTA_SECTOR_SIZE, 0x01), false, 0},
      {"size byte 256 on 128-byte sectors", 720, 128, false, true, boot_byte(SPARTA_SECTOR_SIZE, 0x00), false, 0},
      {"size byte 128 on 256-byte sectors", 720, 256, false, true, boot_byte(SPARTA_SECTOR_SIZE, 0x80), false, 0},
      {"total one short", 720, 128, false, true, boot_word(SPARTA_TOTAL, 719), false, 0},
      {"total one over", 720, 128, false, true, boot_word(SPARTA_TOTAL, 721), false, 0},
      {"root map 0", 720, 128, false, true, boot_word(SPARTA_ROOT_MAP, 0), false, 0},
      {"root map the last sector", 720, 128, false, true, boot_word(SPARTA_ROOT_MAP, 720), true, 128},
      {"root map past the last", 720, 128, false, true, boot_word(SPARTA_ROOT_MAP, 721), false, 0},
      {"bitmap from 0", 720, 128, false, true, boot_word(SPARTA_BITMAP_FIRST, 0), false, 0},
      {"bitmap ends at the last sector", 720, 128, false, true,
       [](sd::Disk& d) {
         put16(sd::boot(d) + SPARTA_BITMAP_FIRST, 718);
         sd::boot(d)[SPARTA_BITMAP_COUNT] = 3;
       },
       true, 128},
      {"bitmap runs past the last", 720, 128, false, true,
       [](sd::Disk& d) {
         put16(sd::boot(d) + SPARTA_BITMAP_FIRST, 719);
         sd::boot(d)[SPARTA_BITMAP_COUNT] = 3;
       },
       false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    sd::Disk d = sd::blank(row.sectors, row.sector_len, row.full_boot);
    row.change(d);
    sparta_geometry g{};
    ASSERT_EQ(recognise(row.atr ? sd::atr(d) : sd::xfd(d), row.atr, &g), row.taken);
    if (!row.taken) continue;
    EXPECT_EQ(g.sectors, row.sectors);
    EXPECT_EQ(g.sector_len, static_cast<std::int32_t>(row.sector_len));
    EXPECT_EQ(g.boot_len, static_cast<std::int32_t>(row.boot_len));
  }
}

// An ATR whose body is no whole number of its sectors, and a DOS 2 disk of
// every layout, are not SpartaDOS.
TEST(SpartaRecognition, OtherImagesRefused) {
  sparta_geometry g{};
  Bytes cut = sd::atr(sd::blank(720, 128));
  cut.pop_back();
  EXPECT_FALSE(recognise(cut, true, &g));
  Bytes odd = sd::atr(sd::blank(720, 256));
  odd.resize(odd.size() + 128);
  EXPECT_FALSE(recognise(odd, true, &g));
  for (const fixture::Layout& l : fixture::every_layout()) {
    SCOPED_TRACE(l.name);
    const fixture::Image img = fixture::blank(l);
    EXPECT_FALSE(recognise(img, false, &g));
    EXPECT_FALSE(recognise(fixture::atr_file(img), true, &g));
  }
}

// Files of every shape read whole through their maps, on both sector sizes
// and both image forms: within a sector, whole sectors, across maps, beyond
// 64 KB, with sparse sectors (zeros), and empty.
TEST(SpartaFiles, ReadWholeThroughTheirMaps) {
  struct Row {
    const char* name;
    std::size_t length;
    std::set<unsigned> sparse;
  };
  const std::vector<Row> rows = {
      {"empty", 0, {}},
      {"one byte", 1, {}},
      {"a sector and one byte", 257, {}},
      {"two maps and a part", 128 * 130 + 5, {}},
      {"100,000 bytes", 100000, {}},
      {"first and a middle block sparse", 3000, {0, 5}},
      {"the last block sparse", 1000, {3}},
  };
  for (const Size& size : SIZES) {
    for (bool atr : {true, false}) {
      for (const Row& row : rows) {
        SCOPED_TRACE(std::string(size.name) + (atr ? " atr, " : " xfd, ") + row.name);
        WorkDir work;
        sd::Disk d = sd::blank(size.sector_len == 128 ? 1040 : 720, size.sector_len);
        Bytes data = fixture::pattern(row.length, 7);
        for (unsigned block : row.sparse)
          for (std::size_t i = block * size.sector_len; i < (block + 1) * size.sector_len && i < data.size(); i++)
            data[i] = 0;
        const unsigned slot = sd::add_file(d, sd::ROOT, "DATA.BIN", data, 0x08, row.sparse);
        const sd::Chain& chain = sd::chain_of(d, sd::ROOT, slot);
        for (unsigned block : row.sparse) ASSERT_EQ(chain.data.at(block), 0u);
        Opened o(d, atr);
        const Read r =
            read_whole(o.im, static_cast<std::uint16_t>(chain.maps[0]), static_cast<std::uint32_t>(data.size()));
        EXPECT_FALSE(r.damaged);
        EXPECT_EQ(r.bytes, data);
      }
    }
  }
}

// A walk ends at damage with the bytes read before it: a map or data sector
// the disk cannot hold there, a map whose back link names another, a loop of
// maps, maps that end before the length. A last map's next link past the
// length is never followed.
TEST(SpartaFiles, DamageEndsTheWalk) {
  struct Row {
    const char* name;
    unsigned length;  // of the entry; the file stores 3 maps' worth on 128-byte sectors
    std::function<void(sd::Disk&, const sd::Chain&)> change;
    std::size_t kept;  // bytes given before the damage
    bool damaged;
  };
  const unsigned stored = 128 * 62 * 2 + 128 * 10;  // two full maps and ten sectors of a third
  const std::vector<Row> rows = {
      {"sound", stored, [](sd::Disk&, const sd::Chain&) {}, stored, false},
      {"the last map's next ignored past the length", stored,
       [](sd::Disk& d, const sd::Chain& c) { sd::set_map_next(d, c.maps[2], 9999); }, stored, false},
      {"length beyond the last map", stored + 128 * 60, [](sd::Disk&, const sd::Chain&) {}, stored + 128 * 52, true},
      {"second map past the last sector", stored,
       [](sd::Disk& d, const sd::Chain& c) { sd::set_map_next(d, c.maps[0], 1041); }, 128 * 62, true},
      {"second map sector 0", stored, [](sd::Disk& d, const sd::Chain& c) { sd::set_map_next(d, c.maps[0], 0); },
       128 * 62, true},
      {"a data sector past the last", stored,
       [](sd::Disk& d, const sd::Chain& c) { sd::set_map_data(d, c.maps[1], 3, 5000); }, 128 * 65, true},
      {"a back link naming another map", stored,
       [](sd::Disk& d, const sd::Chain& c) { sd::set_map_prev(d, c.maps[2], c.maps[2]); }, 128 * 124, true},
      {"a first map with a back link", stored,
       [](sd::Disk& d, const sd::Chain& c) { sd::set_map_prev(d, c.maps[0], c.maps[1]); }, 0, true},
      {"a loop to the first map", 0xFFFFFF,
       [](sd::Disk& d, const sd::Chain& c) { sd::set_map_next(d, c.maps[2], c.maps[0]); }, 128 * 62 * 3, true},
      {"a loop to the second map", 0xFFFFFF,
       [](sd::Disk& d, const sd::Chain& c) { sd::set_map_next(d, c.maps[2], c.maps[1]); }, 128 * 62 * 3, true},
      {"a map naming itself next", 0xFFFFFF,
       [](sd::Disk& d, const sd::Chain& c) { sd::set_map_next(d, c.maps[0], c.maps[0]); }, 128 * 62, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WorkDir work;
    sd::Disk d = sd::blank(1040, 128);
    const Bytes data = fixture::pattern(stored, 3);
    const unsigned slot = sd::add_file(d, sd::ROOT, "DATA.BIN", data);
    const sd::Chain chain = sd::chain_of(d, sd::ROOT, slot);
    ASSERT_EQ(chain.maps.size(), 3u);
    row.change(d, chain);
    Opened o(d, true);
    const Read r = read_whole(o.im, static_cast<std::uint16_t>(chain.maps[0]), row.length);
    EXPECT_EQ(r.damaged, row.damaged);
    ASSERT_EQ(r.bytes.size(), row.kept);
    // What was read is the file's, a sector of it unread past the map beyond
    // the last (the third map's 52 slots after the ten stored are 0: zeros).
    const std::size_t same = std::min(row.kept, data.size());
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + static_cast<long>(same), r.bytes.begin()));
  }
}

// On 256-byte sectors, sectors 1-3 are short: no map or data sector lies
// there.
TEST(SpartaFiles, NoMapInTheShortSectors) {
  for (unsigned s : {1u, 3u}) {
    SCOPED_TRACE(s);
    WorkDir work;
    sd::Disk d = sd::blank(720, 256);
    const unsigned slot = sd::add_file(d, sd::ROOT, "DATA.BIN", fixture::pattern(600, 1));
    const sd::Chain chain = sd::chain_of(d, sd::ROOT, slot);
    sd::set_map_data(d, chain.maps[0], 1, s);
    Opened o(d, true);
    const Read r = read_whole(o.im, static_cast<std::uint16_t>(chain.maps[0]), 600);
    EXPECT_TRUE(r.damaged);
    EXPECT_EQ(r.bytes.size(), 256u);
    EXPECT_TRUE(read_whole(o.im, static_cast<std::uint16_t>(s), 600).damaged);
  }
}

// A listing line for each entry in use and not deleted, its slot counting
// every slot before it; the class from the status; names and lengths as
// stored, lengths beyond 64 KB whole.
TEST(SpartaFolders, ListingLinesOfEveryStatus) {
  for (const Size& size : SIZES) {
    SCOPED_TRACE(size.name);
    WorkDir work;
    sd::Disk d = sd::blank(size.sectors, size.sector_len);
    const sd::Stamp other = {{1, 2, 3}, {4, 5, 6}};
    sd::add_file(d, sd::ROOT, "PLAIN.COM", fixture::pattern(300, 1));
    sd::add_entry(d, sd::ROOT, 0x18, 0, 77, "GONE.DAT");        // deleted
    sd::add_entry(d, sd::ROOT, 0x02, 0, 77, "UNUSED.DAT");      // not in use
    sd::add_entry(d, sd::ROOT, 0x09, 0, 1, "KEEP.DAT", other);  // protected
    sd::add_entry(d, sd::ROOT, 0x0A, 0, 2, "SECRET");           // hidden
    sd::add_entry(d, sd::ROOT, 0x0B, 0, 3, "BOTH.X");           // protected and hidden
    sd::add_entry(d, sd::ROOT, 0x8B, 0, 4, "WRITE.TMP");        // open for output
    sd::add_entry(d, sd::ROOT, 0x0C, 0, 0x123456, "ARCH.BIG");  // archived, beyond 64 KB
    sd::add_folder(d, sd::ROOT, "GAMES");
    sd::add_entry(d, sd::ROOT, 0x2A, 0, 23, "HIDE");  // a hidden folder
    Opened o(d, true);
    const Listed l = list(o.im, root_map(o.im));
    EXPECT_TRUE(l.opened);
    EXPECT_FALSE(l.damaged);
    EXPECT_EQ(l.lines,
              "00   PLAIN    COM      300 31-12-26 21:44\n"
              "03 L KEEP     DAT        1 01-02-03 04:05\n"
              "04 H SECRET              2 31-12-26 21:44\n"
              "05 L BOTH     X          3 31-12-26 21:44\n"
              "06 O WRITE    TMP        4 31-12-26 21:44\n"
              "07   ARCH     BIG  1193046 31-12-26 21:44\n"
              "08 : GAMES              23 31-12-26 21:44\n"
              "09 : HIDE               23 31-12-26 21:44\n");
  }
}

// The folder ends at the header's length or at the first status 0,
// whichever comes first; a folder longer than its maps hold ends at damage
// after the entries they do hold.
TEST(SpartaFolders, WhereAFolderEnds) {
  struct Row {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> change;  // the folder's bytes, header first
    std::string lines;
    bool damaged;
  };
  const std::string three =
      "00   A        DAT       10 31-12-26 21:44\n"
      "01   B        DAT       10 31-12-26 21:44\n"
      "02   C        DAT       10 31-12-26 21:44\n";
  const auto length = [](std::vector<std::uint8_t>& c, unsigned n) {
    c[SPARTA_HEADER_LENGTH] = static_cast<std::uint8_t>(n & 0xFF);
    c[SPARTA_HEADER_LENGTH + 1] = static_cast<std::uint8_t>((n >> 8) & 0xFF);
    c[SPARTA_HEADER_LENGTH + 2] = static_cast<std::uint8_t>(n >> 16);
  };
  const std::vector<Row> rows = {
      {"as stored", [](std::vector<std::uint8_t>&) {}, three, false},
      {"header length two entries", [&](std::vector<std::uint8_t>& c) { length(c, 3 * 23); },
       "00   A        DAT       10 31-12-26 21:44\n01   B        DAT       10 31-12-26 21:44\n", false},
      {"header length short of the second entry's end", [&](std::vector<std::uint8_t>& c) { length(c, 3 * 23 - 1); },
       "00   A        DAT       10 31-12-26 21:44\n", false},
      {"header length the header alone", [&](std::vector<std::uint8_t>& c) { length(c, 23); }, "", false},
      {"header length 0", [&](std::vector<std::uint8_t>& c) { length(c, 0); }, "", false},
      {"status 0 at the second", [](std::vector<std::uint8_t>& c) { c[2 * 23] = 0; },
       "00   A        DAT       10 31-12-26 21:44\n", false},
      {"zeros after the last, header longer",
       [&](std::vector<std::uint8_t>& c) {
         c.resize(c.size() + 23, 0);
         length(c, static_cast<unsigned>(c.size()));
       },
       three, false},
      {"header longer, zeros after the last", [&](std::vector<std::uint8_t>& c) { length(c, 0xFFFFFF); }, three, false},
  };
  for (const Size& size : SIZES) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(size.name) + ", " + row.name);
      WorkDir work;
      sd::Disk d = sd::blank(size.sectors, size.sector_len);
      for (const char* name : {"A.DAT", "B.DAT", "C.DAT"}) sd::add_file(d, sd::ROOT, name, fixture::pattern(10, 1));
      std::vector<std::uint8_t> content = d.folders[sd::ROOT].content;
      row.change(content);
      sd::set_content(d, sd::ROOT, content);
      Opened o(d, size.sector_len == 256);
      const Listed l = list(o.im, root_map(o.im));
      EXPECT_TRUE(l.opened);
      EXPECT_EQ(l.damaged, row.damaged);
      EXPECT_EQ(l.lines, row.lines);
    }
  }
}

// A folder whose entries run on, in use, to the end of its maps ends at
// damage, after the entries they hold.
TEST(SpartaFolders, EntriesBeyondTheMaps) {
  for (const Size& size : SIZES) {
    SCOPED_TRACE(size.name);
    WorkDir work;
    sd::Disk d = sd::blank(size.sectors, size.sector_len);
    for (const char* name : {"A.DAT", "B.DAT", "C.DAT"}) sd::add_file(d, sd::ROOT, name, fixture::pattern(10, 1));
    std::vector<std::uint8_t> content = d.folders[sd::ROOT].content;
    content[SPARTA_HEADER_LENGTH] = content[SPARTA_HEADER_LENGTH + 1] = content[SPARTA_HEADER_LENGTH + 2] = 0xFF;
    sd::set_content(d, sd::ROOT, content);
    const sd::Chain root = d.folders[sd::ROOT].chain;
    ASSERT_EQ(root.data.size(), 1u);
    std::uint8_t* first = sd::sector(d, root.data[0]);
    std::memset(first + content.size(), 0x08, size.sector_len - content.size());
    const unsigned filler = root.data[0] + 40;
    std::memset(sd::sector(d, filler), 0x08, size.sector_len);
    for (unsigned i = 1; i < size.sector_len / 2 - 2; i++) sd::set_map_data(d, root.maps[0], i, filler);
    Opened o(d, true);
    const Listed l = list(o.im, root_map(o.im));
    EXPECT_TRUE(l.damaged);
    EXPECT_EQ(l.lines.substr(0, 3 * 42),
              "00   A        DAT       10 31-12-26 21:44\n"
              "01   B        DAT       10 31-12-26 21:44\n"
              "02   C        DAT       10 31-12-26 21:44\n");
  }
}

// A folder of many entries runs across sectors and maps, an entry across a
// sector's end; slots count on past 99.
TEST(SpartaFolders, ManyEntriesAcrossSectorsAndMaps) {
  for (const Size& size : SIZES) {
    SCOPED_TRACE(size.name);
    WorkDir work;
    sd::Disk d = sd::blank(size.sector_len == 128 ? 1040 : 720, size.sector_len);
    const unsigned count = size.sector_len == 128 ? 400 : 1500;  // past one map of 62 or 126 sectors
    std::string expected;
    for (unsigned i = 0; i < count; i++) {
      char name[16];
      std::snprintf(name, sizeof name, "F%u.DAT", i);
      sd::add_entry(d, sd::ROOT, 0x08, 0, i, name);
      if (i % 97 == 5) continue;
      char line[80];
      std::snprintf(line, sizeof line, "%02u   %-8.8s DAT %8u 31-12-26 21:44\n", i, ("F" + std::to_string(i)).c_str(),
                    i);
      expected += line;
    }
    for (unsigned i = 5; i < count; i += 97) {
      // Deleted afterwards, in place: their slots stay counted.
      std::vector<std::uint8_t> content = d.folders[sd::ROOT].content;
      content[(i + 1) * 23] = 0x18;
      sd::set_content(d, sd::ROOT, content);
    }
    ASSERT_GT(d.folders[sd::ROOT].chain.maps.size(), 1u);
    Opened o(d, true);
    const Listed l = list(o.im, root_map(o.im));
    EXPECT_FALSE(l.damaged);
    EXPECT_EQ(l.lines, expected);
  }
}

// A folder whose first map the disk cannot hold, or whose maps end before
// the header is read, does not open.
TEST(SpartaFolders, AFolderThatCannotOpen) {
  WorkDir work;
  sd::Disk d = sd::blank(720, 128);
  const int games = sd::add_folder(d, sd::ROOT, "GAMES");
  const unsigned map = d.folders[static_cast<std::size_t>(games)].chain.maps[0];
  sd::set_map_data(d, map, 0, 0);  // a sparse first sector: a header of zeros, length 0
  Opened o(d, true);
  for (unsigned first : {0u, 721u, 65535u}) {
    SCOPED_TRACE(first);
    const Listed l = list(o.im, static_cast<std::uint16_t>(first));
    EXPECT_FALSE(l.opened);
    EXPECT_TRUE(l.damaged);
  }
  const Listed sparse = list(o.im, static_cast<std::uint16_t>(map));
  EXPECT_TRUE(sparse.opened);
  EXPECT_EQ(sparse.lines, "");
}

// The header names the parent's first map; the boot sector gives the
// root's, the free count and the total.
TEST(SpartaFolders, ParentsAndBootFacts) {
  WorkDir work;
  sd::Disk d = sd::blank(720, 256);
  const int games = sd::add_folder(d, sd::ROOT, "GAMES");
  const int arcade = sd::add_folder(d, games, "ARCADE");
  Opened o(d, false);
  const sparta_facts facts = sparta_read_facts(o.im);
  EXPECT_EQ(facts.root_map, d.folders[sd::ROOT].chain.maps[0]);
  EXPECT_EQ(facts.total, 720u);
  EXPECT_EQ(facts.free, sd::free_count(d));
  EXPECT_EQ(sd::free_count(d), sd::free_bits(d));
  for (int f : {sd::ROOT, games, arcade}) {
    SCOPED_TRACE(f);
    sparta_folder walk;
    ASSERT_TRUE(sparta_folder_open(
        o.im, static_cast<std::uint16_t>(d.folders[static_cast<std::size_t>(f)].chain.maps[0]), &walk));
    const int parent = d.folders[static_cast<std::size_t>(f)].parent;
    EXPECT_EQ(walk.parent, parent < 0 ? 0u : d.folders[static_cast<std::size_t>(parent)].chain.maps[0]);
  }
}

}  // namespace
