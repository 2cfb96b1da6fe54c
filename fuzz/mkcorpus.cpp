// Writes the fuzzer's seed corpus: disks made by the fixture builder, each
// paired with every operation.
// Usage: mkcorpus <folder>
#include <cstdio>
#include <string>

#include "fixture.h"
#include "fuzz_ops.h"

namespace {

using fixture::Image;

std::vector<std::pair<std::string, Image>> disks() {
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

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkcorpus <folder>\n");
    return 2;
  }
  const char* names[] = {"GAME.BAS", "A.B", "NEW.DAT", "F1.DAT"};
  for (const auto& d : disks()) {
    for (int op = 0; op < 4; op++) {
      for (bool atr : {false, true}) {
        std::vector<std::uint8_t> image = d.second;
        if (atr) image.insert(image.begin(), {0x96, 0x02, 0x80, 0x16, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        const char* name = names[(op + d.first.size()) % 4];
        std::vector<std::uint8_t> input = fuzz_input(op, atr, name, fixture::pattern(op == 3 ? 260 : 0), image);
        std::string path = std::string(argv[1]) + "/" + d.first + "-" + std::to_string(op) + (atr ? "-atr" : "-xfd");
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) return 1;
        std::fwrite(input.data(), 1, input.size(), f);
        std::fclose(f);
      }
    }
  }
  return 0;
}
