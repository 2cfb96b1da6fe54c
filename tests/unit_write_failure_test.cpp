// A host disk that stops taking writes part way through an operation: from
// the k-th write on, every write to the image fails. Whatever k, the operation
// says so and the disk keeps every live file on sectors marked used.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "fixture.h"
#include "seam.h"
#include "transfer/transfer.h"
#include "workdir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string FAILED = "Can't write image disk.xfd! \n";

// Runs op on the image file disk.xfd with writes failing from the k-th on
// (k = 0: none fail). Returns what it printed.
std::string run_failing_from(long k, const std::function<void(disk&)>& op) {
  disk d;
  EXPECT_TRUE(open_disk(d, "disk.xfd"));
  fail_writes_from(k);
  testing::internal::CaptureStdout();
  op(d);
  std::fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  fail_writes_from(0);
  image_close(&d.img);
  return out;
}

// The VTOC, with the second VTOC on enhanced density, and the directory.
Bytes vtoc_of(fixture::Image img) {
  Bytes out(fixture::vtoc(img), fixture::vtoc(img) + 128);
  if (fixture::vtoc2(img) != nullptr) out.insert(out.end(), fixture::vtoc2(img), fixture::vtoc2(img) + 128);
  return out;
}

Bytes directory_of(fixture::Image img) {
  Bytes out;
  for (int slot = 0; slot < 64; slot += 8)
    out.insert(out.end(), fixture::entry(img, slot), fixture::entry(img, slot) + 128);
  return out;
}

// The disk as the VTOC gives it. A write stopped between the VTOC and the
// second VTOC leaves the second VTOC's repeat of the bitmap a step behind:
// it marks used the sectors a delete has freed, or free those of an import
// not yet in the directory, so that no live file lies on a sector it marks
// free either.
fixture::Image as_read(fixture::Image img) {
  if (fixture::vtoc2(img) != nullptr) std::copy(fixture::vtoc(img) + 16, fixture::vtoc(img) + 100, fixture::vtoc2(img));
  return img;
}

// A new import writes its data sectors, the VTOC (then the second VTOC), then
// the directory: 5 data sectors of 125 bytes or 2 of 253. For each write
// made to fail in turn, from the first: whether the VTOCs and the directory
// are as they were. Of the directory only the sector of the new entry goes
// out.
struct Writes {
  const char* layout;
  std::vector<bool> vtoc_kept, directory_kept;
};

const Writes& writes_of(const fixture::Layout& l) {
  static const std::vector<Writes> rows = {
      {"single density", {1, 1, 1, 1, 1, 1, 0}, {1, 1, 1, 1, 1, 1, 1}},
      {"enhanced density", {1, 1, 1, 1, 1, 1, 0, 0}, {1, 1, 1, 1, 1, 1, 1, 1}},
      {"double density", {1, 1, 1, 0}, {1, 1, 1, 1}},
      {"double density, sectors 1-3 of 256 bytes", {1, 1, 1, 0}, {1, 1, 1, 1}},
  };
  for (const Writes& w : rows)
    if (std::string(w.layout) == l.name) return w;
  throw std::runtime_error("no writes for this layout");
}

// The operations that write, each on a disk of a few files, with a PC file
// GAME.BAS to import. A replace whose delete of the old file fails stops
// there: no entry is taken for the new one.
struct Operation {
  const char* name;
  bool new_file;  // no GAME.BAS on the disk beforehand
  std::function<void(disk&)> op;
};

const std::vector<Operation> operations = {
    {"new import", true, [](disk& d) { import_file(d, "GAME.BAS"); }},
    {"replace", false, [](disk& d) { import_file(d, "GAME.BAS"); }},
    {"delete", false, [](disk& d) { delete_file(d, "GAME.BAS"); }},
};

fixture::Image disk_before(const fixture::Layout& l, const Operation& c) {
  fixture::Image img = fixture::blank(l);
  fixture::add_file(img, 0, "KEEP.DAT", fixture::pattern(400, 1));
  // On enhanced density the old file lies across 720: 717-719, 721-722.
  unsigned from = l.density == DENSITY_ENHANCED ? 717 : 1;
  if (!c.new_file) fixture::add_file(img, 1, "GAME.BAS", fixture::pattern(600, 2), fixture::DOS_FLAG, from);
  fixture::add_file(img, 2, "MORE.DAT", fixture::pattern(200, 3));
  fixture::write_file("GAME.BAS", fixture::pattern(500, 4));
  return img;
}

TEST(WriteFailure, EveryWriteOfAnOperationInTurn) {
  for (const fixture::Layout& l : fixture::every_layout()) {
    for (const Operation& c : operations) {
      SCOPED_TRACE(std::string(l.name) + ": " + c.name);
      WorkDir work;
      const fixture::Image img = disk_before(l, c);

      fixture::save(img, "disk.xfd");
      const std::string normal = run_failing_from(0, c.op);
      const fixture::Image done = fixture::load("disk.xfd");
      ASSERT_EQ(normal.find(FAILED), std::string::npos);

      std::vector<bool> vtoc_kept, directory_kept;  // for each k from 1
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
        EXPECT_EQ(out.find(FAILED), out.size() - FAILED.size()) << "the failure is told once, and ends the operation";
        EXPECT_EQ(fixture::check(as_read(after)), "");
        vtoc_kept.push_back(vtoc_of(after) == vtoc_of(img));
        directory_kept.push_back(directory_of(after) == directory_of(img));
        ASSERT_LT(k, 50) << "every write of the operation has failed in turn";
      }
      EXPECT_GT(k, 2) << "at least two writes were made to fail";
      // Only once the VTOC is out does it show sectors used that no file
      // owns; the directory holds the new file only once its sector is out.
      if (c.new_file) {
        EXPECT_EQ(vtoc_kept, writes_of(l).vtoc_kept);
        EXPECT_EQ(directory_kept, writes_of(l).directory_kept);
      }
    }
  }
}

// A host may take a write in part. The rest goes where it belongs, and the
// write counts as done only once it is whole: each operation leaves the same
// image and says the same as with whole writes.
TEST(WriteFailure, WritesTakenInPartAreContinued) {
  for (const fixture::Layout& l : fixture::every_layout()) {
    for (const Operation& c : operations) {
      SCOPED_TRACE(std::string(l.name) + ": " + c.name);
      WorkDir work;
      const fixture::Image img = disk_before(l, c);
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
}

}  // namespace

// A rename and a lock by pattern write nothing but the directory, each entry
// in a change of its own; every write fails in turn from the k-th on. Each
// change writes the directory sector of its entry alone, in one write, on
// every density. GAME.BAS lies in entry 1 (the directory's first
// sector) and DEMO.BAS in entry 9 (its second). Whatever fails, each entry is
// as it was or as it becomes, never half: the states after each k from 1 on
// are 'o' (every entry as it was), '1' (the first change made: DEMO.BAS
// renamed, or GAME.BAS locked) and '2' (DEMO.BAS locked as well), until a
// run whose writes all go through.
TEST(WriteFailure, EachEntryOldOrNew) {
  struct Row {
    const char* layout;
    const char* op;
    std::string states;
  };
  const std::vector<Row> rows = {
      {"single density", "rename", "o"},
      {"enhanced density", "rename", "o"},
      {"double density", "rename", "o"},
      {"double density, sectors 1-3 of 256 bytes", "rename", "o"},
      {"single density", "lock", "o1"},
      {"enhanced density", "lock", "o1"},
      {"double density", "lock", "o1"},
      {"double density, sectors 1-3 of 256 bytes", "lock", "o1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.layout) + ": " + row.op);
    const bool rename = std::string(row.op) == "rename";
    const std::function<void(disk&)> op = [rename](disk& d) {
      if (rename)
        rename_file(d, "DEMO.BAS", "PLAY.BAS");
      else
        lock_file(d, "*.BAS");
    };
    WorkDir work;
    const fixture::Layout* layout = nullptr;
    for (const fixture::Layout& l : fixture::every_layout())
      if (std::string(l.name) == row.layout) layout = &l;
    ASSERT_NE(layout, nullptr);
    fixture::Image img = fixture::blank(*layout);
    fixture::add_file(img, 0, "KEEP.DAT", fixture::pattern(400, 1));
    fixture::add_file(img, 1, "GAME.BAS", fixture::pattern(600, 2));
    fixture::add_file(img, 9, "DEMO.BAS", fixture::pattern(200, 3));
    fixture::reach_slot(img, 9);
    fixture::Image first = img;
    if (rename)
      std::memcpy(fixture::entry(first, 9) + 5, "PLAY    BAS", 11);
    else
      fixture::entry(first, 1)[0] = 0x62;
    fixture::Image both = first;
    if (!rename) fixture::entry(both, 9)[0] = 0x62;
    std::string states;
    for (long k = 1; k < 40; k++) {
      fixture::save(img, "disk.xfd");
      std::string out = run_failing_from(k, op);
      fixture::Image after = fixture::load("disk.xfd");
      if (out.empty()) {
        EXPECT_EQ(after, both) << "no write failed, so the operation is complete";
        break;
      }
      EXPECT_NE(out.find(FAILED), std::string::npos) << out;
      states += after == img ? 'o' : after == first ? '1' : after == both ? '2' : '?';
    }
    EXPECT_EQ(states, row.states);
  }
}
