// The repair of the sector map stopped by a write that fails. The VTOC goes
// out before the second VTOC: stopped between them, the second VTOC is left
// a step behind, and the next repair mends it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"
#include "seam.h"
#include "transfer/transfer.h"
#include "workdir.h"

namespace {

const std::string FAILED = "Can't write image disk.xfd! \n";

// Runs the repair on disk.xfd with writes failing from the k-th on (k = 0:
// none fail). Returns what it printed.
std::string fix_failing_from(long k) {
  disk d;
  EXPECT_TRUE(open_disk(d, "disk.xfd"));
  fail_writes_from(k);
  testing::internal::CaptureStdout();
  fix_image(d);
  std::fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  fail_writes_from(0);
  image_close(&d.img);
  return out;
}

std::string lines(const std::vector<std::string>& text) {
  std::string out;
  for (const std::string& line : text) out += line + " \n";
  return out;
}

// A delete stopped after its directory write: GONE.DAT (300 bytes, from
// sector 717, or 718 on enhanced density, where it reaches 721) deleted,
// its sectors still in use.
fixture::Image interrupted_delete(const fixture::Layout& l) {
  fixture::Image img = fixture::blank(l);
  fixture::add_file(img, 0, "KEEP.DAT", fixture::pattern(300, 1));
  fixture::add_file(img, 1, "GONE.DAT", fixture::pattern(300, 2), fixture::DOS_FLAG,
                    l.density == DENSITY_ENHANCED ? 718 : 717);
  fixture::entry(img, 1)[0] = 0x80;
  return img;
}

struct Row {
  const char* layout;
  long failing;                   // the write made to fail, and every one after it
  std::vector<std::string> fix;   // what the repair changes
  std::vector<std::string> next;  // what the next repair, with no write failing, changes
};

TEST(FixWriteFailure, EachWriteInTurnAndTheNextRepair) {
  const std::vector<std::string> single = {"VTOC: sectors 717-719 marked free", "VTOC: free count 701 set to 704"};
  const std::vector<std::string> enhanced = {"VTOC: sectors 718-719 marked free", "VTOC: free count 702 set to 704",
                                             "VTOC2: sector 721 marked free", "VTOC2: free count 302 set to 303"};
  const std::vector<std::string> doubled = {"VTOC: sectors 717-718 marked free", "VTOC: free count 703 set to 705"};
  const std::vector<Row> rows = {
      {"single density", 1, single, single},
      {"enhanced density", 1, enhanced, enhanced},
      {"enhanced density",
       2,
       enhanced,
       {"VTOC2: repeat of the VTOC mended at sectors 718-719", "VTOC2: sector 721 marked free",
        "VTOC2: free count 302 set to 303"}},
      {"double density", 1, doubled, doubled},
      {"double density, sectors 1-3 of 256 bytes", 1, doubled, doubled},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.layout) + ", writes failing from the " + std::to_string(row.failing) + "th");
    const fixture::Layout* layout = nullptr;
    for (const fixture::Layout& l : fixture::every_layout())
      if (std::string(l.name) == row.layout) layout = &l;
    ASSERT_NE(layout, nullptr);
    WorkDir work;
    const fixture::Image img = interrupted_delete(*layout);
    fixture::save(img, "disk.xfd");
    EXPECT_EQ(fix_failing_from(0), lines(row.fix) + lines({"0 problems, 0 notes"}));
    const fixture::Image fixed = fixture::load("disk.xfd");
    EXPECT_EQ(fixture::check(fixed), "");

    fixture::save(img, "disk.xfd");
    EXPECT_EQ(fix_failing_from(row.failing), lines(row.fix) + FAILED);
    if (row.failing == 1) {
      EXPECT_EQ(fixture::load("disk.xfd"), img) << "nothing was written";
    }
    EXPECT_EQ(fix_failing_from(0), lines(row.next) + lines({"0 problems, 0 notes"}));
    EXPECT_EQ(fixture::load("disk.xfd"), fixed);
  }
}

// The write after the last one the repair makes never fails it: a repair
// that needs nothing makes no write at all.
TEST(FixWriteFailure, NothingToMendWritesNothing) {
  WorkDir work;
  fixture::save(fixture::system_disk(), "disk.xfd");
  EXPECT_EQ(fix_failing_from(1), lines({"0 problems, 0 notes"}));
  EXPECT_EQ(fixture::load("disk.xfd"), fixture::system_disk());
}

}  // namespace
