// A host disk that stops taking writes part way through an operation: from
// the k-th write on, every write to the image fails. Whatever k, the operation
// says so and the disk keeps every live file on sectors marked used.
#include <gtest/gtest.h>

#include <functional>

#include "fixture.h"
#include "image/image.h"
#include "image/seam.h"
#include "transfer/transfer.h"
#include "workdir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string FAILED = "Can't write image disk.xfd! \n";

// Runs op on the image file disk.xfd with writes failing from the k-th on
// (k = 0: none fail). Returns what it printed.
std::string run_failing_from(long k, const std::function<void()>& op) {
  atr_offset = 0;
  image_name = "disk.xfd";
  fhand = std::fopen("disk.xfd", "r+b");
  EXPECT_NE(fhand, nullptr);
  fail_writes_from(k);
  testing::internal::CaptureStdout();
  op();
  std::fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  fail_writes_from(0);
  std::fclose(fhand);
  fhand = nullptr;
  return out;
}

Bytes vtoc_of(const fixture::Image& img) { return Bytes(img.begin() + 359 * 128, img.begin() + 360 * 128); }
Bytes directory_of(const fixture::Image& img) { return Bytes(img.begin() + 360 * 128, img.begin() + 368 * 128); }

// The operations that write, each on a disk of a few files, with a PC file
// GAME.BAS to import.
struct Operation {
  const char* name;
  bool new_file;  // no GAME.BAS on the disk beforehand
  std::function<void()> op;
};

const std::vector<Operation> operations = {
    {"new import", true, [] { import_file("GAME.BAS"); }},
    {"replace", false, [] { import_file("GAME.BAS"); }},
    {"delete", false, [] { delete_file("GAME.BAS"); }},
};

fixture::Image disk_before(const Operation& c) {
  fixture::Image img = fixture::blank();
  fixture::add_file(img, 0, "KEEP.DAT", fixture::pattern(400, 1));
  if (!c.new_file) fixture::add_file(img, 1, "GAME.BAS", fixture::pattern(600, 2));
  fixture::add_file(img, 2, "MORE.DAT", fixture::pattern(200, 3));
  fixture::write_file("GAME.BAS", fixture::pattern(500, 4));
  return img;
}

TEST(WriteFailure, EveryWriteOfAnOperationInTurn) {
  for (const Operation& c : operations) {
    SCOPED_TRACE(c.name);
    WorkDir work;
    const fixture::Image img = disk_before(c);

    fixture::save(img, "disk.xfd");
    const std::string normal = run_failing_from(0, c.op);
    const fixture::Image done = fixture::load("disk.xfd");
    ASSERT_EQ(normal.find(FAILED), std::string::npos);

    std::vector<bool> vtoc_kept;  // for each k from 1
    long k = 1;
    for (;; k++) {
      SCOPED_TRACE("writes fail from the " + std::to_string(k) + "th");
      fixture::save(img, "disk.xfd");
      std::string out = run_failing_from(k, c.op);
      fixture::Image after = fixture::load("disk.xfd");
      if (out == normal) {
        EXPECT_EQ(after, done) << "no write failed, so the operation is complete";
        break;
      }
      EXPECT_EQ(out.substr(out.size() - std::min(out.size(), FAILED.size())), FAILED) << out;
      EXPECT_EQ(fixture::check(after), "");
      if (c.new_file) {
        EXPECT_EQ(directory_of(after), directory_of(img)) << "the directory as it was";
        vtoc_kept.push_back(vtoc_of(after) == vtoc_of(img));
      }
      ASSERT_LT(k, 50) << "every write of the operation has failed in turn";
    }
    EXPECT_GT(k, 2) << "at least two writes were made to fail";
    // The VTOC goes out before the directory: only when the directory write,
    // the last, fails does the VTOC show sectors used that no file owns.
    if (c.new_file) {
      std::vector<bool> expected(static_cast<std::size_t>(k - 1), true);
      expected.back() = false;
      EXPECT_EQ(vtoc_kept, expected);
    }
  }
}

// A host may take a write in part. The rest goes where it belongs, and the
// write counts as done only once it is whole: each operation leaves the same
// image and says the same as with whole writes.
TEST(WriteFailure, WritesTakenInPartAreContinued) {
  for (const Operation& c : operations) {
    SCOPED_TRACE(c.name);
    WorkDir work;
    const fixture::Image img = disk_before(c);
    fixture::save(img, "disk.xfd");
    const std::string whole_out = run_failing_from(0, c.op);
    const fixture::Image whole = fixture::load("disk.xfd");
    for (int piece : {1, 50, 127}) {
      SCOPED_TRACE("pieces of " + std::to_string(piece) + " bytes");
      fixture::save(img, "disk.xfd");
      write_in_pieces(piece);
      std::string out = run_failing_from(0, c.op);
      write_in_pieces(0);
      EXPECT_EQ(out, whole_out);
      EXPECT_EQ(fixture::load("disk.xfd"), whole);
    }
  }
}

}  // namespace
