// Writes the images and the PC file that bench/measure runs davazar on.
// Usage: mkbench <folder>
#include <cstdint>
#include <string>
#include <vector>

#include "fixture.h"
#include "sparta_fixture.h"

int main(int argc, char* argv[]) {
  if (argc != 2) return 2;
  std::string dir = argv[1];
  fixture::Image list = fixture::blank();
  for (int i = 0; i < 58; i++)
    fixture::add_file(list, i, "FILE" + std::to_string(i) + ".DAT", fixture::pattern(100 + i));
  fixture::save(list, dir + "/list.xfd");
  fixture::save(fixture::blank(), dir + "/blank.xfd");
  fixture::Image full = fixture::blank();
  fixture::add_file(full, 0, "BIG.DAT", fixture::pattern(706 * 125));
  fixture::save(full, dir + "/full.xfd");
  fixture::write_file(dir + "/BIG.DAT", fixture::pattern(706 * 125));
  // A full disk: 64 files in its 707 sectors, 63 of 11 sectors and one of 14.
  fixture::Image many = fixture::blank();
  for (int i = 0; i < 64; i++)
    fixture::add_file(many, i, "FILE" + std::to_string(i) + ".DAT",
                      fixture::pattern(i < 63 ? 11 * 125 - 1 : 14 * 125 - 1, static_cast<unsigned>(i)));
  fixture::save(many, dir + "/many.xfd");
  // A SpartaDOS disk of 1,040 sectors of 128 bytes, nearly full: a file of
  // 70,000 bytes and small files in the root, in two folders and in a
  // folder inside one of them.
  namespace sd = fixture::sparta;
  sd::Disk sparta = sd::blank(1040, 128);
  sd::add_file(sparta, sd::ROOT, "BIG.DAT", fixture::pattern(70000, 1));
  const int a = sd::add_folder(sparta, sd::ROOT, "A");
  const int b = sd::add_folder(sparta, a, "B");
  const int c = sd::add_folder(sparta, sd::ROOT, "C");
  const int folders[4] = {sd::ROOT, a, b, c};
  for (int i = 0; i < 34; i++)
    sd::add_file(sparta, folders[i % 4], "FILE" + std::to_string(i) + ".DAT",
                 fixture::pattern(1500, static_cast<unsigned>(i)));
  sd::save(sparta, dir + "/sparta.atr");
  // A full MyDOS disk of 2,000 sectors with folders: eight folders of 32
  // files of 7 sectors in the root, one of them holding a ninth of 12 files,
  // and the root's own files filling the rest.
  fixture::MyDos tree = fixture::mydos(2000);
  for (int f = 0; f < 8; f++) {
    const unsigned folder = tree.add_folder(361, f, "DIR" + std::to_string(f));
    for (int i = 0; i < 32; i++)
      tree.add_file(folder, i, "FILE" + std::to_string(i) + ".DAT",
                    fixture::pattern(7 * 125 - 1, static_cast<unsigned>(f * 32 + i)));
    if (f != 0) continue;
    const unsigned inner = tree.add_folder(folder, 32, "INNER");
    for (int i = 0; i < 12; i++)
      tree.add_file(inner, i, "FILE" + std::to_string(i) + ".DAT", fixture::pattern(7 * 125 - 1, 300u + i));
  }
  for (int i = 8; get16(tree.sector(360) + 3) >= 7; i++)
    tree.add_file(361, i, "ROOT" + std::to_string(i) + ".DAT", fixture::pattern(7 * 125 - 1, 400u + i));
  fixture::write_file(dir + "/tree.xfd", tree.file(false));
  for (int i = 0; i < 20; i++)
    fixture::write_file(dir + "/S" + std::to_string(i) + ".DAT",
                        fixture::pattern(300 + 10 * static_cast<std::size_t>(i)));
  // For each density (s, e, d), ATR images: a blank disk; a full disk of 64
  // files (the free sectors shared out, the last file taking what is left);
  // the same with every file locked; a full disk of 4 large files.
  const char letters[] = {'s', 'e', 'd'};
  const int densities[] = {DENSITY_SINGLE, DENSITY_ENHANCED, DENSITY_DOUBLE};
  for (int k = 0; k < 3; k++) {
    const std::string at = dir + "/" + letters[k];
    const fixture::Image blank = fixture::blank(densities[k]);
    const std::size_t data = fixture::sector_len(blank) - 3;
    const unsigned free = fixture::free_count(blank) + fixture::free_count2(blank);
    fixture::save(blank, at + "blank.atr");
    for (int files : {64, 4}) {
      fixture::Image img = blank;
      const unsigned each = free / static_cast<unsigned>(files);
      for (int i = 0; i < files; i++) {
        const unsigned n = i < files - 1 ? each : free - each * static_cast<unsigned>(files - 1);
        fixture::add_file(img, i, "FILE" + std::to_string(i) + ".DAT",
                          fixture::pattern(n * data - 1, static_cast<unsigned>(i)));
      }
      fixture::save(img, at + (files == 64 ? "full.atr" : "large.atr"));
      if (files != 64) continue;
      for (int i = 0; i < files; i++) fixture::entry(img, i)[0] |= 0x20;
      fixture::save(img, at + "locked.atr");
    }
  }
  // A PC text of 10 KB: lines of 60 characters, ending in LF, every fourth
  // in CR LF, with a tab in each.
  std::vector<std::uint8_t> text;
  for (int line = 0; text.size() < 10240; line++) {
    for (int col = 0; col < 58; col++)
      text.push_back(col == 20 ? '\t' : static_cast<std::uint8_t>('A' + (line + col) % 26));
    if (line % 4 == 3) text.push_back('\r');
    text.push_back('\n');
  }
  fixture::write_file(dir + "/TEXT.TXT", text);
  return 0;
}
