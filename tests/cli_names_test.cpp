// Several names after the image: each is handled as a run with that name
// alone would handle it, in order, and a failing name stops none after it.
#include <gtest/gtest.h>

#include "fixture.h"
#include "harness.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The disk and PC files every row starts from: A.DAT and B.DAT on the disk,
// PC files NEW.DAT and PC.DAT, others of the names A.DAT and NEW.DAT in
// C:\WORK, and one too big for the disk.
void prepare(const TempDir& dir) {
  fixture::Image img = fixture::blank();
  fixture::add_file(img, 0, "A.DAT", fixture::pattern(300, 1));
  fixture::add_file(img, 1, "B.DAT", fixture::pattern(20, 2));
  for (unsigned s = 200; s <= 719; s++) fixture::set_free(img, s, false);
  unsigned free = 0;
  for (unsigned s = 1; s <= 719; s++) free += fixture::is_free(img, s) ? 1 : 0;
  fixture::set_free_count(img, free);
  fixture::save(img, dir.path("disk.atr"));
  fixture::write_file(dir.path("NEW.DAT"), fixture::pattern(1000, 3));
  fixture::write_file(host_path(dir.dir, "C:\\WORK\\A.DAT"), fixture::pattern(200, 4));
  fixture::write_file(host_path(dir.dir, "C:\\WORK\\NEW.DAT"), fixture::pattern(600, 7));
  fixture::write_file(dir.path("HUGE.DAT"), fixture::pattern(400 * 125, 5));
  fixture::write_file(dir.path("PC.DAT"), fixture::pattern(130, 6));
}

// Runs option on all names at once in one folder, and on each name in a run
// of its own in another, both made by prepare_dir: the messages, the image and
// the PC files pc_files must be the same, and the status of all at once is
// 10 when any run of one failed. Returns the disk of the first.
fixture::Image same_as_one_run_each(void (*prepare_dir)(const TempDir&), const std::string& option,
                                    const std::vector<std::string>& names, const std::vector<std::string>& pc_files) {
  TempDir together, apart;
  prepare_dir(together);
  prepare_dir(apart);
  std::vector<std::string> args = {option, "disk.atr"};
  args.insert(args.end(), names.begin(), names.end());
  Result all = davazar(args, "", together.dir);
  std::string one_by_one;
  int status = 0;
  for (const std::string& name : names) {
    Result r = davazar({option, "disk.atr", name}, "", apart.dir);
    EXPECT_EQ(r.status, failed(r.out));
    if (r.status != 0) status = r.status;
    one_by_one += r.out;
  }
  EXPECT_EQ(all.out, one_by_one);
  EXPECT_EQ(all.status, status) << "10 when any name failed";
  EXPECT_EQ(fixture::read_file(together.path("disk.atr")), fixture::read_file(apart.path("disk.atr")));
  for (const std::string& pc : pc_files)
    EXPECT_EQ(fixture::read_file(together.path(pc)), fixture::read_file(apart.path(pc))) << pc;
  return fixture::load(together.path("disk.atr"));
}

TEST(ListOfNames, SameAsOneRunForEachName) {
  struct Case {
    const char* name;
    std::string option;
    std::vector<std::string> names;
    std::vector<std::string> pc_files;  // compared afterwards
  };
  const std::vector<Case> cases = {
      {"imports, one replacing a file imported before it",
       "-i",
       {"NEW.DAT", "PC.DAT", "C:\\WORK\\NEW.DAT", "C:\\WORK\\A.DAT"},
       {}},
      {"exports", "-e", {"A.DAT", "B.DAT"}, {"A.DAT", "B.DAT"}},
      {"deletes", "-d", {"B.DAT", "A.DAT"}, {}},
      {"an import failing in the middle", "-i", {"NEW.DAT", "NONE.DAT", "HUGE.DAT", "PC.DAT"}, {}},
      {"an export failing in the middle", "-e", {"A.DAT", "NONE.DAT", "B.DAT"}, {"A.DAT", "B.DAT"}},
      {"a delete failing in the middle", "-d", {"A.DAT", "NONE.DAT", "B.DAT"}, {}},
      {"the same import twice", "-i", {"NEW.DAT", "NEW.DAT"}, {}},
      {"the same export twice", "-e", {"B.DAT", "B.DAT"}, {"B.DAT"}},
      {"the same delete twice", "-d", {"A.DAT", "A.DAT"}, {}},
      {"exports of patterns among names", "-e", {"A.DAT", "*.ZZZ", "B.*", "?.DAT"}, {"A.DAT", "B.DAT"}},
      {"deletes of patterns among names", "-d", {"B.*", "*.ZZZ", "A.DAT", "*.*"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fixture::check(same_as_one_run_each(prepare, c.option, c.names, c.pc_files)), "");
  }
}

// A damaged chain ends the walk of one name only, and nothing read for one
// name is left for the next: the sector of E.DAT lies beyond the end of the
// image file, and reading it gives nothing.
void prepare_damaged(const TempDir& dir) {
  fixture::Image img = fixture::blank();
  fixture::add_file(img, 0, "C.DAT", fixture::pattern(300, 1));  // sectors 4-6
  fixture::sector(img, 5)[126] = 4;                              // 5 links back to 4
  fixture::add_file(img, 1, "A.DAT", fixture::pattern(200, 2));
  fixture::set_entry(img, 2, 0x42, 1, 710, "E       DAT");
  fixture::save(img, dir.path("disk.atr"));
  std::vector<std::uint8_t> cut = fixture::read_file(dir.path("disk.atr"));
  cut.resize(16 + 700 * 128);
  fixture::write_file(dir.path("disk.atr"), cut);
  fixture::write_file(dir.path("C.DAT"), fixture::pattern(100, 3));
  fixture::write_file(dir.path("A.DAT"), fixture::pattern(150, 4));
}

TEST(ListOfNames, NothingCarriedFromOneNameToTheNext) {
  struct Case {
    const char* name;
    std::string option;
    std::vector<std::string> names;
    std::vector<std::string> pc_files;
  };
  const std::vector<Case> cases = {
      {"an export after a damaged chain", "-e", {"C.DAT", "A.DAT"}, {"C.DAT", "A.DAT"}},
      {"a delete after a damaged chain", "-d", {"C.DAT", "A.DAT"}, {}},
      {"a replace after a damaged chain", "-i", {"C.DAT", "A.DAT"}, {}},
      {"an export of a sector beyond the image after another", "-e", {"A.DAT", "E.DAT"}, {"A.DAT", "E.DAT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    same_as_one_run_each(prepare_damaged, c.option, c.names, c.pc_files);
  }
}

}  // namespace
