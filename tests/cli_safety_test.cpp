// Nothing lost: the image named as its own PC file, a host disk that stops
// taking writes, and standard output that cannot be written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>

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
    EXPECT_EQ(r.status, 10);
    EXPECT_EQ(fixture::read_file(dir.path("disk.xfd")), before);
  }
}

// The image ends right after its directory and its free sectors all lie
// beyond that end. With the host refusing to make the file longer, at a
// sector's end or inside a sector written, that data write fails and nothing
// else is written; the part of a sector the limit let through is cut off
// again, and the whole sectors written before it stay. SIGXFSZ is left as a shell leaves it, except for the Windows
// build: Windows has no such signal, but Wine, which runs it, would die of it.
template <long LIMIT>
void limit_file_size() {
  struct rlimit limit = {LIMIT, LIMIT};
  setrlimit(RLIMIT_FSIZE, &limit);
  if (windows_build()) signal(SIGXFSZ, SIG_IGN);
}

TEST(Safety, AWriteTheHostRefusesStopsTheImport) {
  struct Case {
    const char* name;
    void (*in_child)();
    std::size_t kept;  // bytes of the image file afterwards
  };
  const std::vector<Case> cases = {
      {"limit at the end of the directory", limit_file_size<368 * 128>, 368 * 128},
      {"limit inside the first data sector", limit_file_size<368 * 128 + 64>, 368 * 128},
      {"limit inside the third data sector", limit_file_size<370 * 128 + 64>, 370 * 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fixture::Image img = fixture::blank();
    for (unsigned s = 4; s <= 359; s++) fixture::set_free(img, s, false);
    fixture::set_free_count(img, 707 - 356);
    const Bytes cut(img.begin(), img.begin() + 368 * 128);
    fixture::write_file(dir.path("disk.xfd"), cut);
    fixture::write_file(dir.path("NEW.DAT"), fixture::pattern(1000));
    Running run = start({"-i", "disk.xfd", "NEW.DAT"}, "", dir.dir, c.in_child);
    Result r = finish(run);
    EXPECT_EQ(r.out, "NEW     DAT NEW.DAT \nimport DIR:0 \nCan't write image disk.xfd! \n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 10);
    const Bytes after = fixture::read_file(dir.path("disk.xfd"));
    EXPECT_EQ(after.size(), c.kept);
    EXPECT_EQ(Bytes(after.begin(), after.begin() + static_cast<long>(std::min(after.size(), cut.size()))), cut);
  }
}

// A failed write ends the change of that name alone: the next name is a change
// of its own, and is written. The limit lets sectors 369-370 through, and
// SMALL.DAT needs only those.
TEST(Safety, ANameAfterAFailedWriteIsStored) {
  struct Case {
    const char* option;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"-i",
       "NEW     DAT NEW.DAT \nimport DIR:0 \nCan't write image disk.xfd! \nSMALL   DAT SMALL.DAT \nimport DIR:0 \n"},
      {"-a",
       "NEW     DAT NEW.DAT \nimport DIR:0 \nCan't write image disk.xfd! \nSMALL   DAT SMALL.DAT \nimport DIR:0 \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    TempDir dir;
    fixture::Image img = fixture::blank();
    for (unsigned s = 4; s <= 359; s++) fixture::set_free(img, s, false);
    fixture::set_free_count(img, 707 - 356);
    fixture::write_file(dir.path("disk.xfd"), Bytes(img.begin(), img.begin() + 368 * 128));
    fixture::write_file(dir.path("NEW.DAT"), Bytes(1000, 'n'));
    fixture::write_file(dir.path("SMALL.DAT"), Bytes(200, 's'));
    Running run = start({c.option, "disk.xfd", "NEW.DAT", "SMALL.DAT"}, "", dir.dir, limit_file_size<370 * 128 + 64>);
    Result r = finish(run);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 10);
    EXPECT_EQ(fixture::add_file(img, 0, "SMALL.DAT", Bytes(200, 's')), (std::vector<unsigned>{369, 370}));
    EXPECT_EQ(fixture::read_file(dir.path("disk.xfd")), Bytes(img.begin(), img.begin() + 370 * 128));
  }
}

// A PC file on another file system may bear the image's inode number: it is
// another file all the same, exported to and imported from. The first file
// made on each of three fresh tmpfs mounts, in a private mount namespace,
// gets the same number. Where no such namespace can be made, the unit test
// FileIdentity.TheDeviceAndTheInodeBoth still compares two files of one
// inode number on two devices.
TEST(Safety, AFileOnAnotherFileSystemWithTheImagesInodeNumber) {
  if (windows_build()) GTEST_SKIP() << "file identity of the POSIX build";
  TempDir dir;
  fixture::Image img = fixture::blank();
  const Bytes old_data = fixture::pattern(300, 1), new_data = fixture::pattern(200, 2);
  fixture::add_file(img, 0, "OLD.DAT", old_data);
  fixture::save(img, dir.path("disk.xfd"));
  fixture::write_file(dir.path("NEW.DAT"), new_data);
  for (const char* folder : {"a", "b", "c"}) ASSERT_EQ(mkdir(dir.path(folder).c_str(), 0755), 0);
  const std::string script =
      "cd '" + dir.dir +
      "' && mount -t tmpfs tmpfs a && mount -t tmpfs tmpfs b && mount -t tmpfs tmpfs c"
      " && cp disk.xfd a/ && echo junk >b/OLD.DAT && cp NEW.DAT c/"
      " && stat -c %i a/disk.xfd b/OLD.DAT c/NEW.DAT >inodes"
      " && '" DAVAZAR_EXE "' -e a/disk.xfd b/OLD.DAT >export.out"
      " && '" DAVAZAR_EXE "' -i a/disk.xfd c/NEW.DAT >import.out"
      " && cp a/disk.xfd after.xfd && cp b/OLD.DAT OLD.DAT";
  if (std::system(("unshare -rm sh -c \"" + script + "\" 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "no private mount namespace with tmpfs mounts here";
  const Bytes inodes = fixture::read_file(dir.path("inodes"));
  std::string first(inodes.begin(), std::find(inodes.begin(), inodes.end(), '\n'));
  if (std::string(inodes.begin(), inodes.end()) != first + "\n" + first + "\n" + first + "\n")
    GTEST_SKIP() << "the three files' inode numbers differ here";

  const Bytes export_out = fixture::read_file(dir.path("export.out"));
  const Bytes import_out = fixture::read_file(dir.path("import.out"));
  EXPECT_EQ(std::string(export_out.begin(), export_out.end()), "");
  EXPECT_EQ(std::string(import_out.begin(), import_out.end()), "NEW     DAT c/NEW.DAT \nimport DIR:1 \n");
  EXPECT_EQ(fixture::read_file(dir.path("OLD.DAT")), old_data);
  fixture::add_file(img, 1, "NEW.DAT", new_data);
  EXPECT_EQ(fixture::load(dir.path("after.xfd")), img);
}

// An image that may only be read is listed, checked and exported from as any
// other (so is one opened with an unknown letter); the letters and the menu that
// change it refuse it as an image that cannot be opened.
TEST(Safety, AnImageThatMayOnlyBeRead) {
  if (windows_build() && geteuid() == 0)
    GTEST_SKIP() << "skipped on the Windows build run as root: the Wine server opens files with root's privilege";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
  };
  const std::string refused = "Can't open file: disk.xfd \n";
  const std::vector<Case> cases = {
      {"list", {"-p", "disk.xfd"}, "00   HELLO    BAS 001\n\n706 of 707 sectors free\n", "", 0},
      {"export", {"-e", "disk.xfd", "HELLO.BAS"}, "", "", 0},
      {"export all", {"-x", "disk.xfd", "out"}, "HELLO   BAS out/HELLO.BAS \n", "", 0},
      {"an unknown letter", {"-q", "disk.xfd"}, "", "", 0},
      {"check", {"-c", "disk.xfd"}, "0 problems, 0 notes \n", "", 0},
      {"repair", {"-f", "disk.xfd"}, "", refused, 5},
      {"type", {"-t", "disk.xfd", "HELLO.BAS"}, "10", "", 0},
      {"import", {"-i", "disk.xfd", "NEW.BAS"}, "", refused, 5},
      {"import a text", {"-a", "disk.xfd", "NEW.BAS"}, "", refused, 5},
      {"delete", {"-d", "disk.xfd", "HELLO.BAS"}, "", refused, 5},
      {"lock", {"-l", "disk.xfd", "HELLO.BAS"}, "", refused, 5},
      {"rename", {"-r", "disk.xfd", "HELLO.BAS", "NEW.BAS"}, "", refused, 5},
      {"unlock", {"-u", "disk.xfd", "HELLO.BAS"}, "", refused, 5},
      {"the menu", {"disk.xfd"}, "", refused, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fixture::Image img = fixture::blank();
    fixture::add_file(img, 0, "HELLO.BAS", {'1', '0'});
    fixture::save(img, dir.path("disk.xfd"));
    fixture::write_file(dir.path("NEW.BAS"), {'2', '0'});
    ASSERT_EQ(chmod(dir.path("disk.xfd").c_str(), 0444), 0);
    Running run = start(c.args, "x", dir.dir, without_override);
    Result r = finish(run);
    if (r.status == 77) GTEST_SKIP() << "skipped: running as root, the privilege to write anywhere cannot be dropped";
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(fixture::load(dir.path("disk.xfd")), img);
    if (c.args[0] == "-e") {
      EXPECT_EQ(fixture::read_file(dir.path("HELLO.BAS")), (Bytes{'1', '0'}));
    }
    if (c.args[0] == "-x") {
      EXPECT_EQ(fixture::read_file(dir.path("out/HELLO.BAS")), (Bytes{'1', '0'}));
    }
  }
}

// Standard output a pipe that nobody reads: SIGPIPE keeps its default and
// ends the run, as it ends cat; ignored when the run starts, the write fails
// and is told, and the run ends with 10.
void output_to_a_closed_pipe() {
  int ends[2];
  if (pipe(ends) != 0) _exit(126);
  close(ends[0]);
  dup2(ends[1], STDOUT_FILENO);
  close(ends[1]);
}

void output_to_a_closed_pipe_sigpipe_ignored() {
  signal(SIGPIPE, SIG_IGN);
  output_to_a_closed_pipe();
}

TEST(Safety, OutputToAPipeNobodyReads) {
  if (windows_build()) GTEST_SKIP() << "POSIX signals";
  TempDir dir;
  fixture::Image img = fixture::blank();
  fixture::add_file(img, 0, "HELLO.BAS", {'1', '0'});
  fixture::save(img, dir.path("disk.xfd"));
  Running run = start({"-p", "disk.xfd"}, "", dir.dir, output_to_a_closed_pipe);
  Result r = finish_by(run, SIGPIPE);
  EXPECT_EQ(r.signal, strsignal(SIGPIPE));
  Running ignored = start({"-p", "disk.xfd"}, "", dir.dir, output_to_a_closed_pipe_sigpipe_ignored);
  r = finish(ignored);
  EXPECT_EQ(r.err, "Can't write output! \n");
  EXPECT_EQ(r.status, 10);
}

void output_to_full_disk() {
  int fd = open("/dev/full", O_WRONLY);
  dup2(fd, STDOUT_FILENO);
  close(fd);
}

// Standard output that cannot be written is told once on standard error at
// the end of the run, whatever the run did; option mode then ends with 10,
// the menu with 0 and the usage text with 20.
TEST(Safety, OutputThatCannotBeWrittenIsTold) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    int status;
  };
  const std::vector<Case> cases = {
      {"list", {"-p", "disk.xfd"}, "", 10},
      {"import", {"-i", "disk.xfd", "NEW.DAT", "NEW.DAT"}, "", 10},
      {"export of a missing file", {"-e", "disk.xfd", "NONE.DAT"}, "", 10},
      {"delete, then one of a missing file", {"-d", "disk.xfd", "OLD.DAT", "OLD.DAT"}, "", 10},
      {"menu", {"disk.xfd"}, "1 2NONE\nx", 0},
      {"usage", {"-p"}, "", 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fixture::Image img = fixture::blank();
    fixture::add_file(img, 0, "OLD.DAT", fixture::pattern(300));
    fixture::save(img, dir.path("disk.xfd"));
    fixture::write_file(dir.path("NEW.DAT"), fixture::pattern(200));
    Running run = start(c.args, c.input, dir.dir, output_to_full_disk);
    Result r = finish(run);
    EXPECT_EQ(r.err, "Can't write output! \n");
    EXPECT_EQ(r.status, c.status);
  }
}

}  // namespace
