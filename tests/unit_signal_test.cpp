// Signals that arrive during a change of the image, sent at a chosen write:
// the seam has the process signal itself right after its k-th write, in a
// child that runs the transfers as a run of the program would.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <set>
#include <string>

#include "console/console.h"
#include "fixture.h"
#include "seam.h"
#include "transfer/transfer.h"
#include "workdir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// How a child ended: by a signal (sig), stopped by one (stopped), or by
// exit (status).
struct End {
  int sig = 0;
  int stopped = 0;
  int status = -1;
};

End end_of(int ws) {
  End e;
  if (WIFSIGNALED(ws)) e.sig = WTERMSIG(ws);
  if (WIFSTOPPED(ws)) e.stopped = WSTOPSIG(ws);
  if (WIFEXITED(ws)) e.status = WEXITSTATUS(ws);
  return e;
}

// Starts a child in the current folder that gives sig the disposition at start,
// writes its standard output to the file out, opens disk.xfd and runs body
// with the seam set to send sig right after write number k. The child is a
// process group of its own, as a job started by a shell is.
pid_t start_child(int sig, void (*disposition)(int), long k, const std::function<void(disk&)>& body) {
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid != 0) return pid;
  setpgid(0, 0);
  struct rlimit no_core = {0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  signal(sig, disposition);
  int out = open("out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(out, STDOUT_FILENO);
  console_init();
  disk d;
  if (!open_disk(d, "disk.xfd")) _exit(2);
  signal_after_write(k, sig);
  body(d);
  std::fflush(stdout);
  _exit(0);
}

End wait_child(pid_t pid, int options = 0) {
  int ws = 0;
  waitpid(pid, &ws, options);
  return end_of(ws);
}

std::string output() {
  Bytes b = fixture::read_file("out");
  return std::string(b.begin(), b.end());
}

// The data of the live file of 11 stored characters name11, read along its
// chain; "none" when there is no such file.
Bytes stored_file(fixture::Image& img, const std::string& name11) {
  for (int slot = 0; slot < 64; slot++) {
    const std::uint8_t* e = fixture::entry(img, slot);
    if ((e[0] & 0x40) == 0 || (e[0] & 0x80) != 0 || std::string(e + 5, e + 16) != name11) continue;
    Bytes data;
    for (unsigned s = e[3] | (e[4] << 8u), steps = 0; s != 0 && steps < 720; steps++) {
      const std::uint8_t* p = fixture::sector(img, s);
      data.insert(data.end(), p, p + p[127]);
      s = ((p[125] & 3u) << 8) | p[126];
    }
    return data;
  }
  return {'n', 'o', 'n', 'e'};
}

// Two names in one run: A.DAT replaces the file of that name (writes 1-5: the
// delete's directory and VTOC, one data sector, VTOC, directory), then B.DAT
// is imported anew (writes 6-8). A signal at any of them acts once the change
// it came in is done: left at its default it ends the run there, with every
// message printed so far written out; ignored at start it changes nothing.
TEST(Signals, HeldUntilTheChangeEndsThenActAsAtStart) {
  struct Case {
    const char* name;
    int sig;
    bool ignored;
  };
  const std::vector<Case> cases = {
      {"SIGINT at its default", SIGINT, false},   {"SIGINT ignored", SIGINT, true},
      {"SIGTERM at its default", SIGTERM, false}, {"SIGTERM ignored", SIGTERM, true},
      {"SIGHUP at its default", SIGHUP, false},   {"SIGHUP ignored", SIGHUP, true},
      {"SIGQUIT at its default", SIGQUIT, false}, {"SIGQUIT ignored", SIGQUIT, true},
  };
  const Bytes old_a = fixture::pattern(100, 1), new_a = fixture::pattern(90, 2), b = fixture::pattern(50, 3);
  fixture::Image before = fixture::blank();
  fixture::add_file(before, 0, "A.DAT", old_a);
  fixture::Image after_a = fixture::blank();
  fixture::add_file(after_a, 0, "A.DAT", new_a);
  fixture::Image after_both = after_a;
  fixture::add_file(after_both, 1, "B.DAT", b);
  const std::string out_a = "A       DAT A.DAT \nimport DIR:0 \n";
  const std::string out_b = "B       DAT B.DAT \nimport DIR:1 \n";

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (long k = 1; k <= 8; k++) {
      SCOPED_TRACE("signal after write " + std::to_string(k));
      WorkDir work;
      fixture::save(before, "disk.xfd");
      fixture::write_file("A.DAT", new_a);
      fixture::write_file("B.DAT", b);
      pid_t pid = start_child(c.sig, c.ignored ? SIG_IGN : SIG_DFL, k, [](disk& d) {
        import_file(d, "A.DAT");
        forget_contents(&d);
        import_file(d, "B.DAT");
      });
      End e = wait_child(pid);
      bool ends_after_a = !c.ignored && k <= 5;
      if (c.ignored) {
        EXPECT_EQ(e.sig, 0);
        EXPECT_EQ(e.status, 0);
      } else {
        EXPECT_EQ(e.sig, c.sig);
      }
      EXPECT_EQ(output(), ends_after_a ? out_a : out_a + out_b);
      EXPECT_EQ(fixture::load("disk.xfd"), ends_after_a ? after_a : after_both);
    }
  }
}

// A SIGTERM after each write of a replace of a 707-sector file in turn. The
// delete of the old entry is the replace's first write, so every run is
// stopped after it and must end with the new file whole, never with neither
// file; the disk stays consistent.
TEST(Signals, SigtermAfterEveryWriteOfAReplace) {
  const Bytes old_data = fixture::pattern(706 * 125, 1), new_data = fixture::pattern(706 * 125, 2);
  fixture::Image before = fixture::blank();
  fixture::add_file(before, 0, "BIG.DAT", old_data);
  WorkDir work;
  fixture::write_file("BIG.DAT", new_data);
  long k = 1;
  for (;; k++) {
    SCOPED_TRACE("SIGTERM after write " + std::to_string(k));
    fixture::save(before, "disk.xfd");
    End e = wait_child(start_child(SIGTERM, SIG_DFL, k, [](disk& d) { import_file(d, "BIG.DAT"); }));
    fixture::Image after = fixture::load("disk.xfd");
    ASSERT_EQ(fixture::check(after), "");
    Bytes stored = stored_file(after, "BIG     DAT");
    EXPECT_TRUE(stored == old_data || stored == new_data) << "neither file is on the disk";
    EXPECT_TRUE(stored == new_data) << "stopped after the old entry's delete";
    if (e.sig == 0) break;
    ASSERT_EQ(e.sig, SIGTERM);
    ASSERT_LT(k, 800) << "the replace never ended without the signal";
  }
  EXPECT_EQ(k, 707 + 4 + 1) << "the delete's two writes, 707 data sectors, VTOC and directory";
}

// A pattern deletes each file in a change of its own: the directory, then
// the VTOC, two writes a file. A signal at any write ends the run once the
// delete it came in is whole, and leaves the files after it as they were.
TEST(Signals, APatternDeletesEachFileInAChangeOfItsOwn) {
  fixture::Image before = fixture::blank();
  std::vector<std::vector<unsigned>> chains;
  for (const char* name : {"A.DAT", "KEEP.BAS", "B.DAT", "C.DAT"})
    chains.push_back(fixture::add_file(before, static_cast<int>(chains.size()), name, fixture::pattern(200)));
  const int dat_slots[] = {0, 2, 3};
  const char* const lines[] = {"A       DAT \n", "B       DAT \n", "C       DAT \n"};
  for (long k = 1; k <= 6; k++) {
    SCOPED_TRACE("SIGTERM after write " + std::to_string(k));
    WorkDir work;
    fixture::save(before, "disk.xfd");
    End e = wait_child(start_child(SIGTERM, SIG_DFL, k, [](disk& d) { delete_matching(d, "*.DAT"); }));
    EXPECT_EQ(e.sig, SIGTERM);
    fixture::Image expected = before;
    std::string out;  // each file is named as its change begins, and so only when it is deleted whole
    for (long n = 0; n < (k + 1) / 2; n++) {
      out += lines[n];
      const int slot = dat_slots[n];
      fixture::entry(expected, slot)[0] = 0x80;
      for (unsigned s : chains[static_cast<std::size_t>(slot)]) fixture::set_free(expected, s, true);
      fixture::set_free_count(expected, fixture::free_count(expected) + 2);
    }
    EXPECT_EQ(fixture::load("disk.xfd"), expected);
    EXPECT_EQ(output(), out);
  }
}

// Ctrl-Z in a change stops the program only after the change's last write,
// with the image unlocked and the messages written out; it goes on when
// continued.
TEST(Signals, StopHeldUntilTheChangeEnds) {
  for (long k = 1; k <= 3; k++) {
    SCOPED_TRACE("SIGTSTP after write " + std::to_string(k));
    WorkDir work;
    fixture::Image img = fixture::blank();
    fixture::save(img, "disk.xfd");
    fixture::write_file("NEW.DAT", fixture::pattern(60, 5));
    pid_t pid = start_child(SIGTSTP, SIG_DFL, k, [](disk& d) { import_file(d, "NEW.DAT"); });
    End e = wait_child(pid, WUNTRACED);
    ASSERT_EQ(e.stopped, SIGTSTP);
    fixture::add_file(img, 0, "NEW.DAT", fixture::pattern(60, 5));
    EXPECT_EQ(fixture::load("disk.xfd"), img) << "the import is whole before the stop";
    EXPECT_EQ(output(), "NEW     DAT NEW.DAT \nimport DIR:0 \n");
    int fd = open("disk.xfd", O_RDONLY);
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0) << "the stopped run holds no lock";
    close(fd);
    kill(pid, SIGCONT);
    e = wait_child(pid);
    EXPECT_EQ(e.status, 0);
  }
}

// Standard output that cannot be written is told before a signal held during
// the change ends the run, which never reaches its end.
TEST(Signals, UnwritableOutputToldBeforeAHeldSignalActs) {
  WorkDir work;
  fixture::save(fixture::blank(), "disk.xfd");
  fixture::write_file("NEW.DAT", fixture::pattern(60, 5));
  pid_t pid = start_child(SIGTERM, SIG_DFL, 1, [](disk& d) {
    int err = open("err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, STDERR_FILENO);
    int full = open("/dev/full", O_WRONLY);
    dup2(full, STDOUT_FILENO);
    import_file(d, "NEW.DAT");
    import_file(d, "NEW.DAT");
  });
  End e = wait_child(pid);
  EXPECT_EQ(e.sig, SIGTERM);
  Bytes err = fixture::read_file("err");
  EXPECT_EQ(std::string(err.begin(), err.end()), "Can't write output! \n");
}

// The names in folder, "." and ".." left out.
std::set<std::string> names_in(const std::string& folder) {
  std::set<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  closedir(dir);
  return names;
}

// An export ended by SIGTERM after each read of the image, and so between
// any two writes of its PC file, leaves each PC file whole or not there: a
// file it made is removed, one it replaces stays whole with its permission
// bits until the new one is complete, and nothing else is left in the
// folder. The last k is the first at which the export ends before the
// signal, with every file whole.
TEST(Signals, AnInterruptedExportLeavesNoShortFile) {
  struct Case {
    const char* name;
    std::function<void(disk&)> body;
    std::string folder;             // where the PC files go
    std::vector<std::string> files; // in the order they are written
    bool old_file;                  // A.DAT is there before, mode 0640
  };
  const std::vector<Case> cases = {
      {"every file into a folder", [](disk& d) { export_all(d, "pc"); }, "pc", {"A.DAT", "B.DAT"}, false},
      {"a pattern", [](disk& d) { export_matching(d, "*.DAT"); }, ".", {"A.DAT", "B.DAT"}, false},
      {"a plain name, made", [](disk& d) { export_file(d, "A.DAT"); }, ".", {"A.DAT"}, false},
      {"a plain name over a file", [](disk& d) { export_file(d, "A.DAT"); }, ".", {"A.DAT"}, true},
  };
  fixture::Image img = fixture::blank();
  const Bytes a = fixture::pattern(9000, 1), b = fixture::pattern(7000, 2), old = fixture::pattern(300, 3);
  fixture::add_file(img, 0, "A.DAT", a);
  fixture::add_file(img, 1, "B.DAT", b);
  for (const Case& c : cases) {
    bool finished = false;
    for (long k = 1; k <= 400 && !finished; k++) {
      SCOPED_TRACE(std::string(c.name) + ", SIGTERM after read " + std::to_string(k));
      WorkDir work;
      fixture::save(img, "disk.xfd");
      mkdir("pc", 0755);
      if (c.old_file) {
        fixture::write_file("A.DAT", old);
        chmod("A.DAT", 0640);
      }
      const std::function<void(disk&)> body = c.body;
      End e = wait_child(start_child(SIGTERM, SIG_DFL, 0, [k, body](disk& d) {
        signal_after_read(k, SIGTERM);
        body(d);
      }));
      finished = e.sig == 0;
      if (!finished) {
        EXPECT_EQ(e.sig, SIGTERM);
      }
      std::set<std::string> expected_names = c.folder == "." ? std::set<std::string>{"disk.xfd", "out", "pc"}
                                                               : std::set<std::string>{};
      bool later_absent = false;
      for (const std::string& name : c.files) {
        const std::string path = c.folder + "/" + name;
        struct stat st;
        const bool there = stat(path.c_str(), &st) == 0;
        if (there) {
          EXPECT_FALSE(later_absent) << name << " written before the file ahead of it";
          expected_names.insert(name);
          const Bytes got = fixture::read_file(path);
          const Bytes& whole = name == "A.DAT" ? a : b;
          if (c.old_file && got == old) {
            EXPECT_FALSE(finished);
          } else {
            EXPECT_EQ(got, whole);
          }
          if (c.old_file) {
            EXPECT_EQ(st.st_mode & 07777, 0640u);
          }
        } else {
          EXPECT_FALSE(c.old_file) << "the old file went";
          EXPECT_FALSE(finished);
          later_absent = true;
        }
      }
      EXPECT_EQ(names_in(c.folder), expected_names);
    }
    EXPECT_TRUE(finished) << c.name;
  }
}

}  // namespace
