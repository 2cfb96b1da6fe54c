// Nothing lost: the image named as its own PC file, a host disk that stops
// taking writes, and a run stopped by a signal in the middle of a change.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "fixture.h"
#include "harness.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The PC name of an export or an import that is the image itself, by its own
// name or through a link, is refused before anything is opened for writing.
TEST(Safety, TheImageIsNeverItsOwnPcFile) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"export by its own name", {"-e", "disk.xfd", "disk.xfd"}, "Can't create file disk.xfd on PC! \n"},
      {"export through a hard link", {"-e", "disk.xfd", "DISK.XFD"}, "Can't create file DISK.XFD on PC! \n"},
      {"export through a symbolic link", {"-e", "disk.xfd", "Disk.xfd"}, "Can't create file Disk.xfd on PC! \n"},
      {"import by its own name",
       {"-i", "disk.xfd", "disk.xfd"},
       "DISK    XFD disk.xfd \nCan't open file disk.xfd on PC! \n"},
      {"import through a hard link",
       {"-i", "disk.xfd", "DISK.XFD"},
       "DISK    XFD DISK.XFD \nCan't open file DISK.XFD on PC! \n"},
      {"import through a symbolic link",
       {"-i", "disk.xfd", "Disk.xfd"},
       "DISK    XFD Disk.xfd \nCan't open file Disk.xfd on PC! \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fixture::Image img = fixture::blank();
    fixture::add_file(img, 0, "DISK.XFD", fixture::pattern(3000));
    fixture::save(img, dir.path("disk.xfd"));
    ASSERT_EQ(link(dir.path("disk.xfd").c_str(), dir.path("DISK.XFD").c_str()), 0);
    ASSERT_EQ(symlink("disk.xfd", dir.path("Disk.xfd").c_str()), 0);
    const Bytes before = fixture::read_file(dir.path("disk.xfd"));
    Result r = davazar(c.args, "", dir.dir);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(fixture::read_file(dir.path("disk.xfd")), before);
  }
}

void limit_file_size() {
  struct rlimit limit = {368 * 128, 368 * 128};
  signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &limit);
}

// The image ends right after its directory and its free sectors all lie
// beyond that end: with the host refusing to make the file longer, the first
// data write fails and nothing else is written.
TEST(Safety, AWriteTheHostRefusesStopsTheImport) {
  TempDir dir;
  fixture::Image img = fixture::blank();
  for (unsigned s = 4; s <= 359; s++) fixture::set_free(img, s, false);
  fixture::set_free_count(img, 707 - 356);
  const Bytes cut(img.begin(), img.begin() + 368 * 128);
  fixture::write_file(dir.path("disk.xfd"), cut);
  fixture::write_file(dir.path("NEW.DAT"), fixture::pattern(1000));
  Running run = start({"-i", "disk.xfd", "NEW.DAT"}, "", dir.dir, limit_file_size);
  Result r = finish(run);
  EXPECT_EQ(r.out, "NEW     DAT NEW.DAT \nimport DIR:0 \nCan't write image disk.xfd! \n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(fixture::read_file(dir.path("disk.xfd")), cut);
}

// Waits until the run has written the delete of the old file (entry 0 marked
// deleted), or has ended. Returns whether it saw the delete.
bool saw_delete(const std::string& image, int pid) {
  int fd = open(image.c_str(), O_RDONLY);
  bool seen = false;
  for (;;) {
    std::uint8_t flag = 0;
    if (pread(fd, &flag, 1, 360 * 128) == 1 && flag == 0x80) {
      seen = true;
      break;
    }
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) break;
  }
  close(fd);
  return seen;
}

// Whenever a replace of a 707-sector file is stopped, the disk holds the old
// file or the new one, whole. Half the runs are stopped at a random moment
// from their start, half at a random moment after the old file's delete has
// reached the image.
TEST(Safety, AReplaceStoppedBySigtermLeavesOneWholeFile) {
  if (windows_build()) GTEST_SKIP() << "skipped on the Windows build: it has no POSIX signals";
  constexpr int ROUNDS = 40;
  const Bytes old_data = fixture::pattern(706 * 125, 1), new_data = fixture::pattern(706 * 125, 2);
  unsigned x = 99;
  int kept_old = 0, got_new = 0;
  for (int round = 0; round < ROUNDS; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDir dir;
    fixture::Image img = fixture::blank();
    fixture::add_file(img, 0, "BIG.DAT", old_data);
    fixture::save(img, dir.path("disk.xfd"));
    fixture::write_file(dir.path("BIG.DAT"), new_data);
    Running run = start({"-i", "disk.xfd", "BIG.DAT"}, "", dir.dir);
    x = x * 1103515245u + 12345u;
    if (round % 2 == 0) {
      usleep((x >> 16) % 3000);
    } else if (saw_delete(dir.path("disk.xfd"), run.pid)) {
      usleep((x >> 16) % 500);
    }
    kill(run.pid, SIGTERM);
    finish(run, true);

    fixture::Image after = fixture::load(dir.path("disk.xfd"));
    ASSERT_EQ(fixture::check(after), "");
    std::remove(dir.path("BIG.DAT").c_str());
    Result r = davazar({"-e", "disk.xfd", "BIG.DAT"}, "", dir.dir);
    ASSERT_EQ(r.out, "") << "a BIG.DAT is on the disk";
    Bytes exported = fixture::read_file(dir.path("BIG.DAT"));
    EXPECT_TRUE(exported == old_data || exported == new_data);
    (exported == old_data ? kept_old : got_new)++;
  }
  std::printf("%d runs kept the old file, %d stored the new one\n", kept_old, got_new);
}

}  // namespace
