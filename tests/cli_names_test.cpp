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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir together, apart;
    prepare(together);
    prepare(apart);
    std::vector<std::string> args = {c.option, "disk.atr"};
    args.insert(args.end(), c.names.begin(), c.names.end());
    Result all = davazar(args, "", together.dir);
    EXPECT_EQ(all.status, 0);
    std::string one_by_one;
    for (const std::string& name : c.names) {
      Result r = davazar({c.option, "disk.atr", name}, "", apart.dir);
      EXPECT_EQ(r.status, 0);
      one_by_one += r.out;
    }
    EXPECT_EQ(all.out, one_by_one);
    EXPECT_EQ(fixture::read_file(together.path("disk.atr")), fixture::read_file(apart.path("disk.atr")));
    EXPECT_EQ(fixture::check(fixture::load(together.path("disk.atr"))), "");
    for (const std::string& pc : c.pc_files)
      EXPECT_EQ(fixture::read_file(together.path(pc)), fixture::read_file(apart.path(pc))) << pc;
  }
}

}  // namespace
