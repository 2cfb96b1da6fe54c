// Several runs on one image at once: imports, deletes and listings started
// together must each see and leave a whole disk.
#include <gtest/gtest.h>

#include "fixture.h"
#include "harness.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// How the runs overlap is left to chance, so the whole scene is repeated.
constexpr int ROUNDS = 12;
// Must be no less than DELETES and LISTINGS, whose runs are started inside the import loop. The
// imports need 368 sectors and the old files 48, so all fit in 707 even if no delete comes first.
constexpr int IMPORTS = 8;
constexpr int DELETES = 3;
constexpr int LISTINGS = 3;

std::string import_name(int i) { return "F" + std::to_string(i) + ".DAT"; }
std::string delete_name(int i) { return "OLD" + std::to_string(i) + ".DAT"; }

TEST(Concurrent, ImportsDeletesAndListingsAtOnce) {
  for (int round = 0; round < ROUNDS; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDir dir;
    fixture::Image img = fixture::blank();
    for (int i = 0; i < DELETES; i++) fixture::add_file(img, i, delete_name(i), fixture::pattern(2000, 50 + i));
    fixture::save(img, dir.path("disk.atr"));
    std::vector<Bytes> data;
    for (int i = 0; i < IMPORTS; i++) {
      // Sizes and contents differ, so a mixed-up or partly overwritten import shows. round * 16 +
      // i stays distinct while IMPORTS is at most 16.
      data.push_back(fixture::pattern(4000 + 500 * static_cast<std::size_t>(i), static_cast<unsigned>(round * 16 + i)));
      fixture::write_file(dir.path(import_name(i)), data.back());
    }

    // Interleaved so that every kind of run overlaps the others.
    std::vector<Running> runs;
    std::vector<std::string> kinds;
    for (int i = 0; i < IMPORTS; i++) {
      runs.push_back(start({"-i", "disk.atr", import_name(i)}, "", dir.dir));
      kinds.push_back("import");
      if (i < DELETES) {
        runs.push_back(start({"-d", "disk.atr", delete_name(i)}, "", dir.dir));
        kinds.push_back("delete");
      }
      if (i < LISTINGS) {
        runs.push_back(start({"-p", "disk.atr"}, "", dir.dir));
        kinds.push_back("list");
      }
    }
    // Waiting begins only after every run is started; kinds holds the kind of the run at the same
    // index.
    for (std::size_t r = 0; r < runs.size(); r++) {
      Result res = finish(runs[r]);
      EXPECT_EQ(res.status, 0) << kinds[r];
      EXPECT_EQ(res.err, "") << kinds[r];
      if (kinds[r] == "delete") {
        EXPECT_EQ(res.out, "") << "every file to delete is found";
      } else if (kinds[r] == "list") {
        // What is listed depends on the moment, so only the closing line is sought.
        EXPECT_NE(res.out.find(" sectors free\n"), std::string::npos) << res.out;
      }
    }

    fixture::Image after = fixture::load(dir.path("disk.atr"));
    ASSERT_EQ(fixture::check(after), "");
    // An import may have reused a deleted slot, so the old names are sought among live entries in
    // all 64.
    for (int slot = 0; slot < 64; slot++) {
      const std::uint8_t* e = fixture::entry(after, slot);
      std::string stored(e + 5, e + 16);
      for (int i = 0; i < DELETES; i++)
        EXPECT_FALSE((e[0] & 0x40) != 0 && stored == fixture::dosname(delete_name(i))) << delete_name(i) << " is gone";
    }
    for (int i = 0; i < IMPORTS; i++) {
      SCOPED_TRACE(import_name(i));
      // Without this, an export that wrote nothing would leave the original file to be compared
      // with itself.
      std::remove(dir.path(import_name(i)).c_str());
      Result r = davazar({"-e", "disk.atr", import_name(i)}, "", dir.dir);
      EXPECT_EQ(r.out, "") << "the import landed";
      EXPECT_EQ(fixture::read_file(dir.path(import_name(i))), data[static_cast<std::size_t>(i)]);
    }
  }
}

}  // namespace
