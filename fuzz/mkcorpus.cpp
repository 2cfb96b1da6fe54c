// Writes the fuzzer's seed corpus: disks of every layout made by the fixture
// builder, and images that must be refused, each paired with every operation,
// names and patterns.
// Usage: mkcorpus <folder>
#include <algorithm>
#include <cstdio>
#include <string>

#include "fixture.h"
#include "fuzz_ops.h"
#include "sparta_fixture.h"

namespace {

using fixture::Image;
using Bytes = std::vector<std::uint8_t>;

std::vector<std::pair<std::string, Image>> single_disks() {
  std::vector<std::pair<std::string, Image>> out;
  Image blank = fixture::blank();
  out.push_back({"blank", blank});

  Image full = fixture::blank();
  fixture::add_file(full, 0, "GAME.BAS", fixture::pattern(706 * 125));
  out.push_back({"full", full});

  Image many = fixture::blank();
  for (int i = 0; i < 64; i++) fixture::add_file(many, i, "F" + std::to_string(i) + ".DAT", fixture::pattern(i * 7));
  out.push_back({"64-entries", many});

  Image chains = fixture::blank();
  fixture::add_file(chains, 0, "GAME.BAS", fixture::pattern(40000));
  fixture::add_file(chains, 1, "A.B", fixture::pattern(300), 0x80);
  fixture::add_file(chains, 2, "A.B", fixture::pattern(200));
  out.push_back({"long-chains-deleted", chains});

  Image namesakes = fixture::blank();  // two live files of one name, a locked one of another
  fixture::add_file(namesakes, 0, "A.B", fixture::pattern(400));
  fixture::add_file(namesakes, 1, "A.B", fixture::pattern(700, 2));
  fixture::add_file(namesakes, 2, "GAME.BAS", fixture::pattern(100), 0x62);
  fixture::add_file(namesakes, 3, "GAME.BAS", fixture::pattern(200, 3));
  out.push_back({"namesakes", namesakes});

  Image dos1 = fixture::blank();
  fixture::add_file(dos1, 0, "GAME.BAS", fixture::pattern(900));
  fixture::add_file(dos1, 1, "A.B", fixture::pattern(100));
  fixture::vtoc(dos1)[0] = 1;
  out.push_back({"dos1", dos1});

  Image loop = fixture::blank();
  fixture::add_file(loop, 0, "GAME.BAS", fixture::pattern(500));
  fixture::sector(loop, 8)[126] = 5;  // the last sector links back
  out.push_back({"loop", loop});

  Image high = fixture::blank();
  fixture::add_file(high, 0, "GAME.BAS", fixture::pattern(300));
  fixture::sector(high, 5)[125] |= 3;  // link 0x3xx, above 720
  out.push_back({"link-above-720", high});

  for (unsigned first : {944u, 65535u}) {
    Image img = fixture::blank();
    fixture::set_entry(img, 0, 0x42, 3, first, "GAME    BAS");
    out.push_back({"first-" + std::to_string(first), img});
  }

  Image flags = fixture::blank();
  for (int i = 0; i < 64; i++)
    fixture::set_entry(flags, i, static_cast<std::uint8_t>(i * 4 + 2), 1, 4 + i, "GAME    BAS");
  out.push_back({"flags-a", flags});
  for (int i = 0; i < 64; i++) fixture::entry(flags, i)[0] = static_cast<std::uint8_t>(i * 4 + 1);
  out.push_back({"flags-b", flags});

  Image truncated(blank.begin(), blank.begin() + 360 * 128);
  out.push_back({"truncated", truncated});
  return out;
}

std::vector<std::pair<std::string, Image>> other_disks() {
  std::vector<std::pair<std::string, Image>> out;
  out.push_back({"ed-blank", fixture::blank(DENSITY_ENHANCED)});

  Image ed = fixture::blank(DENSITY_ENHANCED);
  fixture::add_file(ed, 0, "GAME.BAS", fixture::pattern(2000));
  fixture::add_file(ed, 1, "A.B", fixture::pattern(1000), fixture::DOS_FLAG, 715);  // across 720: 0x03
  fixture::add_file(ed, 2, "NEW.DAT", fixture::pattern(600), 0x23, 900);            // locked, above 720
  fixture::add_file(ed, 3, "F1.DAT", fixture::pattern(300), fixture::DOS_FLAG, 1000);
  out.push_back({"ed-files", ed});

  Image ed_full = fixture::blank(DENSITY_ENHANCED);
  // One byte short of a multiple of 125, so the last of the 1010 sectors holds 124 bytes and no
  // empty one follows.
  fixture::add_file(ed_full, 0, "GAME.BAS", fixture::pattern(1010 * 125 - 1));
  out.push_back({"ed-full", ed_full});

  Image ed_tool = ed;  // as a tool that ignores the second VTOC leaves it
  std::fill(fixture::vtoc2(ed_tool), fixture::vtoc2(ed_tool) + 84, 0);
  fixture::vtoc2(ed_tool)[84] |= 0x80;
  out.push_back({"ed-second-vtoc-ignored", ed_tool});

  Image ed_720 = fixture::blank(DENSITY_ENHANCED);
  // The chain is laid by hand, one byte in each sector: 719 to 720 to 721, whose link of 0 ends
  // it.
  fixture::set_entry(ed_720, 0, 0x03, 3, 719, "GAME    BAS");
  fixture::set_data(ed_720, 719, 0, 720, {1});
  fixture::set_data(ed_720, 720, 0, 721, {2});
  fixture::set_data(ed_720, 721, 0, 0, {3});
  out.push_back({"ed-chain-through-720", ed_720});

  out.push_back({"dd-blank", fixture::blank(DENSITY_DOUBLE)});
  Image dd = fixture::blank(DENSITY_DOUBLE);
  fixture::add_file(dd, 0, "GAME.BAS", fixture::pattern(5000));
  // 253 bytes are exactly the data of one double-density sector, 256 less the 3 bytes at its end.
  fixture::add_file(dd, 1, "A.B", fixture::pattern(253));
  fixture::add_file(dd, 2, "NEW.DAT", fixture::pattern(100), 0x80);
  out.push_back({"dd-files", dd});
  out.push_back({"dd-full-boot-files", fixture::full_boot_sectors(dd)});

  Image dd_short = dd;  // a link to a short boot sector
  // Byte 254 is the low part of the link in a 256-byte sector, so the file's first sector now
  // leads to sector 2.
  fixture::sector(dd_short, 4)[254] = 2;
  out.push_back({"dd-link-to-sector-2", dd_short});
  return out;
}

// MyDOS disks: of 720 sectors shared with DOS 2, of 943 with a file beyond
// 720, of 1,440 (the XFD of 184,320 bytes) and of 2,000 of 128 and of 256
// bytes with 16-bit links, each with folders two deep; and the bounds of the
// walks: a loop, a folder in itself, a folder named twice, one 17 deep.
struct MyDosSeed {
  std::string name;
  fixture::MyDos disk;
};

fixture::MyDos mydos_tree(unsigned sectors, unsigned sector_len, unsigned from) {
  fixture::MyDos d = fixture::mydos(sectors, sector_len);
  d.add_file(361, 0, "README.TXT", fixture::pattern(40, 1), from);
  const unsigned games = d.add_folder(361, 1, "GAMES");
  d.add_file(games, 0, "PAC.COM", fixture::pattern(700, 2), from);
  const unsigned arcade = d.add_folder(games, 1, "ARCADE");
  d.add_file(arcade, 0, "ROCK.COM", fixture::pattern(300, 3), from);
  return d;
}

std::vector<MyDosSeed> mydos_disks() {
  std::vector<MyDosSeed> out = {
      {"mydos-720", mydos_tree(720, 128, 4)},
      {"mydos-943", mydos_tree(943, 128, 721)},
      {"mydos-1440", mydos_tree(1440, 128, 1000)},
      {"mydos-2000", mydos_tree(2000, 128, 1030)},
      {"mydos-2000-dd", mydos_tree(2000, 256, 500)},
  };
  fixture::MyDos bounds = mydos_tree(2000, 128, 1030);
  const std::vector<unsigned> loop = bounds.add_file(361, 2, "LOOP.DAT", fixture::pattern(400, 4), 1100);
  bounds.set_link(loop[2], 2, loop[0], true);
  bounds.set_entry(361, 3, 0x10, 8, 361, fixture::dosname("ROOT"));
  bounds.set_entry(361, 4, 0x30, 8, 369, fixture::dosname("TWIN"));
  unsigned folder = bounds.add_folder(361, 5, "DEEP", 400);
  for (int depth = 2; depth <= 17; depth++) folder = bounds.add_folder(folder, 0, "D" + std::to_string(depth), 400);
  out.push_back({"mydos-bounds", bounds});
  return out;
}

namespace sd = fixture::sparta;

// A SpartaDOS tree: GAMES>ARCADE>ROCK.COM, a file beyond 64 KB (on 128-byte
// sectors), a sparse one, a hidden, a protected, a deleted and an open one.
sd::Disk sparta_tree(unsigned sectors, unsigned sector_len, bool full_boot) {
  sd::Disk d = sd::blank(sectors, sector_len, full_boot);
  sd::add_file(d, sd::ROOT, "GAME.BAS", fixture::pattern(sector_len == 128 ? 70000 : 3000, 1));
  const int games = sd::add_folder(d, sd::ROOT, "GAMES");
  const int arcade = sd::add_folder(d, games, "ARCADE");
  sd::add_file(d, arcade, "ROCK.COM", fixture::pattern(700, 2));
  sd::add_file(d, games, "PAC.COM", fixture::pattern(300, 3));
  sd::add_file(d, sd::ROOT, "A.B", Bytes(3 * sector_len, 0), 0x08, {1});
  sd::add_file(d, sd::ROOT, "NEW.DAT", fixture::pattern(40, 4), 0x0A);
  sd::add_file(d, sd::ROOT, "F1.DAT", fixture::pattern(50, 5), 0x09);
  sd::add_file(d, sd::ROOT, "OLD.DAT", fixture::pattern(60, 6), 0x18);
  sd::add_file(d, sd::ROOT, "OPEN.DAT", fixture::pattern(70, 7), 0x88);
  return d;
}

std::vector<std::pair<std::string, sd::Disk>> sparta_disks() {
  std::vector<std::pair<std::string, sd::Disk>> out = {
      {"sparta-1040", sparta_tree(1040, 128, false)},
      {"sparta-720-dd", sparta_tree(720, 256, false)},
      {"sparta-720-dd-full-boot", sparta_tree(720, 256, true)},
  };
  sd::Disk bounds = sparta_tree(1040, 128, false);
  const sd::Chain& game = sd::chain_of(bounds, sd::ROOT, 0);
  sd::set_map_next(bounds, game.maps[1], game.maps[0]);  // a loop of maps
  const sd::Chain& rock = sd::chain_of(bounds, 2, 0);
  sd::set_map_data(bounds, rock.maps[0], 2, 5000);                            // a data sector outside the disk
  sd::add_entry(bounds, 2, 0x28, bounds.folders[1].chain.maps[0], 23, "UP");  // GAMES inside ARCADE
  int folder = sd::add_folder(bounds, sd::ROOT, "DEEP");
  for (int depth = 2; depth <= 17; depth++) folder = sd::add_folder(bounds, folder, "D" + std::to_string(depth));
  out.push_back({"sparta-bounds", bounds});
  return out;
}

// Images that must be refused, with the form of their name (1: .atr).
std::vector<std::pair<std::string, std::pair<Bytes, bool>>> refused() {
  Image single = fixture::blank();
  fixture::add_file(single, 0, "GAME.BAS", fixture::pattern(300));
  Image sparta = single;
  fixture::vtoc(sparta)[0] = 0;
  Bytes big_sectors = fixture::atr_file(single);
  big_sectors[4] = 0;
  big_sectors[5] = 2;  // 512 bytes
  Bytes dd_as_128 = fixture::atr_file(fixture::blank(DENSITY_DOUBLE));
  // The header now claims 128-byte sectors over a body of 183936 bytes, which would be 1437 of
  // them.
  dd_as_128[4] = 128;
  dd_as_128[5] = 0;
  Bytes ed_long = fixture::blank(DENSITY_ENHANCED);
  ed_long.push_back(0);
  return {
      {"refused-zeros", {Bytes(720 * 128, 0), false}},
      {"refused-vtoc-byte-0", {sparta, true}},
      {"refused-atr-named-xfd", {fixture::atr_file(single), false}},
      {"refused-xfd-named-atr", {single, true}},
      {"refused-512-byte-sectors", {big_sectors, true}},
      {"refused-dd-as-128-byte-sectors", {dd_as_128, true}},
      {"refused-ed-and-a-byte", {ed_long, false}},
  };
}

// A disk of enhanced or double density goes in without the zeros at its end,
// which the fuzz target puts back.
int trim(Bytes& file, bool atr) {
  std::size_t body = file.size() - (atr ? 16 : 0);
  int pad = body == 1040 * 128             ? PAD_ENHANCED
            : body == 3 * 128 + 717 * 256  ? PAD_DOUBLE
            : body == 720 * 256            ? PAD_DOUBLE_FULL
            : body == 943 * 128            ? PAD_MYDOS_943
            : body == 2000 * 128           ? PAD_MYDOS_2000
            : body == 3 * 128 + 1997 * 256 ? PAD_MYDOS_2000_DOUBLE
                                           : PAD_NONE;
  if (pad == PAD_NONE) return pad;
  while (!file.empty() && file.back() == 0) file.pop_back();
  return pad;
}

// The cases each disk is paired with: every operation, on a name of the disk
// or a pattern where the operation takes one, and the paths of the folders
// of the MyDOS and SpartaDOS seeds. For a rename the PC file's
// bytes give the new name.
struct Seed {
  int op;
  const char* name;
  Bytes pc_file;
};

std::vector<Seed> seeds(std::size_t turn) {
  static const char* names[] = {"GAME.BAS", "A.B", "NEW.DAT", "F1.DAT"};
  const char* name = names[turn % 4];
  const std::string text = "10 PRINT \"HELLO\"\n20 GOTO 10\r\n\tEND\n";
  const Bytes text_file(text.begin(), text.end());
  return {
      {OP_LIST, "", {}},
      {OP_EXPORT, name, {}},
      {OP_EXPORT, "*.*", {}},
      {OP_DELETE, name, {}},
      {OP_DELETE, "?.B", {}},
      {OP_IMPORT, name, fixture::pattern(260)},
      {OP_RENAME, name, name_bytes("RENAMED.X")},
      {OP_RENAME, "A.B", name_bytes("GAME.BAS")},
      {OP_LOCK, name, {}},
      {OP_LOCK, "*.*", {}},
      {OP_UNLOCK, name, {}},
      {OP_UNLOCK, "G*.*", {}},
      {OP_TYPE, name, {}},
      {OP_TYPE, "*.BA?", {}},
      {OP_CHECK, "", {}},
      {OP_FIX, "", {}},
      {OP_TEXT, name, text_file},
      {OP_EXPORT_ALL, "", {}},
      {OP_EXPORT_ALL, name, {}},
      {OP_EXPORT, "GAMES>ARCADE>ROCK.COM", {}},
      {OP_EXPORT, "GAMES>*.COM", {}},
      {OP_TYPE, "GAMES>ARCADE>ROCK.COM", {}},
      {OP_LIST_FOLDER, "GAMES>ARCADE", {}},
  };
}

bool write_seeds(const std::string& folder, const std::string& name, const Bytes& file, bool atr, int pad) {
  const std::vector<Seed> cases = seeds(name.size());
  for (std::size_t i = 0; i < cases.size(); i++) {
    Bytes input = fuzz_input(cases[i].op, atr, cases[i].name, cases[i].pc_file, file, pad);
    std::string path = folder + "/" + name + "-" + std::to_string(i) + (atr ? "-atr" : "-xfd");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    std::fwrite(input.data(), 1, input.size(), f);
    std::fclose(f);
  }
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkcorpus <folder>\n");
    return 2;
  }
  std::vector<std::pair<std::string, Image>> disks = single_disks();
  for (auto& d : other_disks()) disks.push_back(d);
  for (const auto& d : disks) {
    for (bool atr : {false, true}) {
      Bytes file = atr ? fixture::atr_file(d.second) : d.second;
      int pad = trim(file, atr);
      if (!write_seeds(argv[1], d.first, file, atr, pad)) return 1;
    }
  }
  for (const MyDosSeed& m : mydos_disks()) {
    for (bool atr : {false, true}) {
      Bytes file = m.disk.file(atr);
      int pad = trim(file, atr);
      if (!write_seeds(argv[1], m.name, file, atr, pad)) return 1;
    }
  }
  for (const auto& s : sparta_disks()) {
    for (bool atr : {false, true}) {
      Bytes file = atr ? sd::atr(s.second) : sd::xfd(s.second);
      int pad = trim(file, atr);
      if (!write_seeds(argv[1], s.first, file, atr, pad)) return 1;
    }
  }
  for (const auto& r : refused()) {
    Bytes file = r.second.first;
    int pad = trim(file, r.second.second);
    if (!write_seeds(argv[1], r.first, file, r.second.second, pad)) return 1;
  }
  return 0;
}
