// The menu on a real terminal: keys act at once and are not echoed, typed
// names are, and the terminal is left as it was found on every way out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>

#include "fixture.h"
#include "harness.h"

namespace {

using Clock = std::chrono::steady_clock;

// Appends what fd gives to into, for up to ms milliseconds, until text
// appears after position from; an empty text waits for the end of fd.
// Returns whether it came.
bool read_until(int fd, std::string& into, const std::string& text, std::size_t from, int ms) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (text.empty() || into.find(text, from) == std::string::npos) {
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, left) <= 0) return false;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return text.empty() && n == 0;
    into.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

// The program running on the slave side of a pseudo-terminal. in_child, when
// given, runs in the program's process just before it starts. As a job, the
// program is started the way a shell with job control starts it: the first
// process holds the terminal as the session's leader and waits, and the
// program runs in a process group of its own, in the foreground, so that
// Ctrl-Z stops it; pid is then the leader's and job the program's. Its
// standard output goes to out_fd instead, when given.
struct Session {
  int master = -1;
  pid_t pid = -1;
  pid_t job = -1;
  std::string seen;   // everything the terminal showed so far
  termios initial{};  // the settings the terminal was made with

  Session(const std::string& cwd, const std::vector<std::string>& args, void (*in_child)() = nullptr,
          bool as_job = false, int out_fd = -1) {
    std::vector<std::string> argv_s = {DAVAZAR_EXE};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    int m = -1, sl = -1;
    if (openpty(&m, &sl, nullptr, nullptr, nullptr) == 0) {
      tcgetattr(sl, &initial);
      close(m);
      close(sl);
    }
    initial.c_lflag |= ICANON | ECHO | ISIG;
    int job_pipe[2] = {-1, -1};
    if (as_job && pipe(job_pipe) != 0) return;
    pid = forkpty(&master, nullptr, &initial, nullptr);
    if (pid == 0) {
      if (chdir(cwd.c_str()) != 0) _exit(127);
      if (out_fd >= 0 && dup2(out_fd, STDOUT_FILENO) < 0) _exit(127);
      alarm(30);
      if (as_job) lead_job(job_pipe[1]);
      if (in_child != nullptr) in_child();
      execv(argv[0], argv.data());
      _exit(127);
    }
    if (as_job) {
      close(job_pipe[1]);
      if (read(job_pipe[0], &job, sizeof job) != static_cast<ssize_t>(sizeof job)) job = -1;
      close(job_pipe[0]);
    }
  }

  // In the session's leader: starts the job, gives it the terminal, tells its
  // process id and waits for its end. Returns only in the job.
  static void lead_job(int report) {
    signal(SIGTTOU, SIG_IGN);
    pid_t child = fork();
    if (child == 0) {
      setpgid(0, 0);
      tcsetpgrp(STDIN_FILENO, getpid());
      signal(SIGTTOU, SIG_DFL);
      close(report);
      return;
    }
    setpgid(child, child);
    tcsetpgrp(STDIN_FILENO, child);
    if (write(report, &child, sizeof child) != static_cast<ssize_t>(sizeof child)) _exit(126);
    int ws = 0;
    while (waitpid(child, &ws, 0) < 0 && errno == EINTR) {
    }
    _exit(WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws));
  }
  ~Session() {
    if (job > 0) kill(job, SIGKILL);
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (master >= 0) close(master);
  }

  // Reads what the terminal shows for up to ms milliseconds, or until text
  // appears after position from. Returns whether it did.
  bool wait_for(const std::string& text, std::size_t from, int ms = 5000) {
    return read_until(master, seen, text, from, ms);
  }

  // Whatever arrives within ms milliseconds.
  std::string drain(int ms) {
    std::size_t from = seen.size();
    wait_for(std::string(1, '\0'), from, ms);
    return seen.substr(from);
  }

  void type(const std::string& keys) {
    ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // The exit status, as exit_status gives it, if the program ends within ms
  // milliseconds; else -1.
  int ends_within(int ms) {
    for (int waited = 0; waited <= ms; waited += 10) {
      int ws = 0;
      if (waitpid(pid, &ws, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
      }
      usleep(10000);
    }
    return -1;
  }

  int exit_status() {
    int ws = 0;
    waitpid(pid, &ws, 0);
    pid = -1;
    return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  }
};

bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag && a.c_cflag == b.c_cflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

const char* const PROMPT_END = "Please select: \r\n\r\n";

#define SKIP_ON_WINDOWS_BUILD() \
  if (windows_build()) GTEST_SKIP() << "skipped on the Windows build: Wine gives it no pseudo-terminal console"

TEST(Terminal, MenuKeysNamesAndPauses) {
  SKIP_ON_WINDOWS_BUILD();
  TempDir dir;
  fixture::Image img = fixture::blank();
  fixture::add_file(img, 0, "HELLO.BAS", {'1', '0'});
  fixture::add_file(img, 1, "OTHER.BAS", {'2', '0'});
  fixture::save(img, dir.path("disk.xfd"));
  Session s(dir.dir, {"disk.xfd"});
  ASSERT_TRUE(s.wait_for(PROMPT_END, 0)) << "the menu shows before a key is pressed:\n" << s.seen;
  termios waiting;
  ASSERT_EQ(tcgetattr(s.master, &waiting), 0);
  EXPECT_EQ(waiting.c_lflag & (ICANON | ECHO), 0u) << "a key is read at once, without echo";

  std::size_t mark = s.seen.size();
  s.type("2");
  ASSERT_TRUE(s.wait_for("Enter file to export:", mark)) << s.seen;
  EXPECT_EQ(s.seen.substr(mark), "Enter file to export:") << "the key is not echoed";
  EXPECT_EQ(s.drain(200), "");

  mark = s.seen.size();
  s.type("hello.bas other.bas\n");
  ASSERT_TRUE(s.wait_for(PROMPT_END, mark)) << s.seen;
  EXPECT_EQ(s.seen.substr(mark, 21), "hello.bas other.bas\r\n") << "the typed name is echoed";

  mark = s.seen.size();
  s.type("4");
  ASSERT_TRUE(s.wait_for(PROMPT_END, mark)) << "the second word answers the next prompt at once:\n" << s.seen;
  EXPECT_EQ(s.seen.substr(mark, 21), "Enter file to delete:");

  mark = s.seen.size();
  s.type("1");
  ASSERT_TRUE(s.wait_for("706 of 707 sectors free\r\n", mark)) << s.seen;
  EXPECT_NE(s.seen.find("01 D OTHER    BAS 001", mark), std::string::npos) << s.seen;
  EXPECT_EQ(s.drain(300), "") << "the listing waits for a key";
  mark = s.seen.size();
  s.type("q");
  ASSERT_TRUE(s.wait_for(PROMPT_END, mark)) << s.seen;

  s.type("x");
  EXPECT_EQ(s.exit_status(), 0);
  termios after;
  ASSERT_EQ(tcgetattr(s.master, &after), 0);
  EXPECT_TRUE(same_settings(s.initial, after));
  EXPECT_EQ(fixture::read_file(dir.path("hello.bas")), (std::vector<std::uint8_t>{'1', '0'}));
}

// A menu waiting for a key, or a listing waiting at a pause, holds no lock on
// the image: other runs change it meanwhile, and the menu sees their changes.
TEST(Terminal, NoLockWhileAKeyIsAwaited) {
  SKIP_ON_WINDOWS_BUILD();
  TempDir dir;
  fixture::Image img = fixture::blank();
  fixture::add_file(img, 0, "HELLO.BAS", {'1', '0'});
  fixture::save(img, dir.path("disk.xfd"));
  fixture::write_file(dir.path("NEW.BAS"), {'2', '0'});
  Session s(dir.dir, {"disk.xfd"});
  ASSERT_TRUE(s.wait_for(PROMPT_END, 0)) << s.seen;

  Result r = davazar({"-i", "disk.xfd", "NEW.BAS"}, "", dir.dir);
  EXPECT_EQ(r.out, "NEW     BAS NEW.BAS \nimport DIR:1 \n");
  std::size_t mark = s.seen.size();
  s.type("1");
  ASSERT_TRUE(s.wait_for("705 of 707 sectors free\r\n", mark)) << s.seen;
  EXPECT_NE(s.seen.find("01   NEW      BAS 001", mark), std::string::npos) << s.seen;

  r = davazar({"-d", "disk.xfd", "HELLO.BAS"}, "", dir.dir);  // while the listing pauses
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
  mark = s.seen.size();
  s.type("q");
  ASSERT_TRUE(s.wait_for(PROMPT_END, mark)) << s.seen;
  s.type("x");
  EXPECT_EQ(s.exit_status(), 0);
  fixture::Image after = fixture::load(dir.path("disk.xfd"));
  EXPECT_EQ(fixture::entry(after, 0)[0], 0x80);
}

// On a terminal a name cannot carry escape sequences or other control bytes
// to it: each shows as '?', in the same columns.
TEST(Terminal, ControlBytesOfNamesShowAsQuestionMarks) {
  SKIP_ON_WINDOWS_BUILD();
  TempDir dir;
  fixture::Image img = fixture::blank();
  fixture::set_entry(img, 0, 0x42, 1, 81,
                     "\x1b[2J\x9b\x7f\x01"
                     "A\x1b\x9fZ");
  fixture::set_entry(img, 1, 0x42, 2, 82, "PLAIN   \xa0\xff ");
  fixture::save(img, dir.path("disk.xfd"));
  Session s(dir.dir, {"-p", "disk.xfd"});
  ASSERT_TRUE(s.wait_for("sectors free\r\n", 0)) << s.seen;
  EXPECT_EQ(s.seen,
            "00   ?[2J???A ??Z 001\r\n"
            "01   PLAIN    \xa0\xff  002\r\n"
            "\r\n707 of 707 sectors free\r\n");
  s.type("q");
  EXPECT_EQ(s.exit_status(), 0);
}

// The line -x gives before each file shows its disk name as the listing
// does; the PC name holds none of those bytes.
TEST(Terminal, ExportAllShowsDiskNamesAsTheListingDoes) {
  SKIP_ON_WINDOWS_BUILD();
  TempDir dir;
  fixture::Image img = fixture::blank();
  fixture::set_entry(img, 0, 0x42, 1, 81,
                     "\x1b[2J\x9b\x7f\x01"
                     "A\x1b\x9fZ");
  fixture::set_entry(img, 1, 0x42, 2, 82, "PLAIN   \xa0\xff ");
  fixture::save(img, dir.path("disk.xfd"));
  Session s(dir.dir, {"-x", "disk.xfd", "out"});
  ASSERT_TRUE(s.wait_for("PLAIN.__ \r\n", 0)) << s.seen;
  EXPECT_EQ(s.seen,
            "?[2J???A??Z out/_[2J___A.__Z \r\n"
            "PLAIN   \xa0\xff  out/PLAIN.__ \r\n");
  EXPECT_EQ(s.exit_status(), 0);
}

// The check names an entry as the listing does, control bytes as '?'.
TEST(Terminal, ControlBytesOfCheckedNamesShowAsQuestionMarks) {
  SKIP_ON_WINDOWS_BUILD();
  TempDir dir;
  fixture::Image img = fixture::blank();
  fixture::add_file(img, 0, "X.DAT", {1, 2, 3});
  std::memcpy(fixture::entry(img, 0) + 5,
              "\x1b[2J\x9b\x7f\x01"
              "A\x1b\x9fZ",
              11);
  put16(fixture::entry(img, 0) + 1, 2);
  fixture::save(img, dir.path("disk.xfd"));
  Session s(dir.dir, {"-c", "disk.xfd"});
  ASSERT_TRUE(s.wait_for("notes \r\n", 0)) << s.seen;
  EXPECT_EQ(s.seen,
            "00 ?[2J???A ??Z: chain of 1 sector, entry says 2 \r\n"
            "1 problems, 0 notes \r\n");
  EXPECT_EQ(s.exit_status(), 10);
}

// Keys typed at the terminal while the output goes to a pipe: the listing's
// pauses, which nobody would see, are skipped after the twentieth line and
// after the counts. The listing in option mode ends without a key; from the
// menu it goes straight back to the menu, which still takes its keys. What
// the pipe receives is what a run fed from a script writes.
TEST(Terminal, NoPausesWhenTheOutputGoesToAPipe) {
  SKIP_ON_WINDOWS_BUILD();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string keys;    // typed once the menu shows, one at a time
    std::string script;  // the same run from a script
    long consumed;       // of it: the menu's pauses read it, option mode's do not
  };
  const std::vector<Case> cases = {
      {"option mode", {"-p", "disk.xfd"}, "", "ab", 0},
      {"from the menu", {"disk.xfd"}, "1x", "1abx", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fixture::Image img = fixture::blank();
    for (int i = 0; i < 21; i++) fixture::set_entry(img, i, 0x42, 0, 0, "F" + std::to_string(i));
    fixture::save(img, dir.path("disk.xfd"));
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    Session s(dir.dir, c.args, nullptr, false, out[1]);
    close(out[1]);
    std::string piped;
    std::size_t from = 0;
    for (char key : c.keys) {
      const std::string prompt = "Please select: \n\n";
      ASSERT_TRUE(read_until(out[0], piped, prompt, from, 5000)) << "the menu shows without a key:\n" << piped;
      from = piped.find(prompt, from) + prompt.size();
      s.type(std::string(1, key));
    }
    ASSERT_TRUE(read_until(out[0], piped, "", 0, 5000)) << "the run ends without a key:\n" << piped;
    close(out[0]);
    EXPECT_EQ(s.exit_status(), 0);
    EXPECT_EQ(s.drain(100), "") << "nothing shows on the terminal";
    Result script = davazar(c.args, c.script, dir.dir);
    EXPECT_EQ(script.consumed, c.consumed);
    EXPECT_NE(script.out.find("20   F20          000\n\n707 of 707 sectors free\n"), std::string::npos);
    EXPECT_EQ(piped, script.out);
  }
}

void no_core_file() {
  struct rlimit none = {0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

// Stopped while it waits for a key, the program still gives the terminal back.
TEST(Terminal, RestoredWhenStoppedDuringAKeyRead) {
  SKIP_ON_WINDOWS_BUILD();
  struct Case {
    const char* name;
    int sig;           // sent to the program, or 0
    std::string keys;  // typed instead
  };
  for (const Case& c : std::vector<Case>{{"Ctrl-C", 0, "\x03"},
                                         {"SIGTERM", SIGTERM, ""},
                                         {"SIGHUP", SIGHUP, ""},
                                         {"SIGQUIT", SIGQUIT, ""},
                                         {"Ctrl-\\", 0, "\x1c"},
                                         {"Ctrl-D, a key like any other", 0, "\x04"}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fixture::save(fixture::blank(), dir.path("disk.xfd"));
    Session s(dir.dir, {"disk.xfd"}, no_core_file);
    ASSERT_TRUE(s.wait_for(PROMPT_END, 0)) << s.seen;
    s.type("1");
    ASSERT_TRUE(s.wait_for("sectors free\r\n", 0)) << s.seen;
    s.drain(100);  // now in the key read of the listing's pause
    if (c.sig != 0) kill(s.pid, c.sig);
    if (!c.keys.empty()) s.type(c.keys);
    if (c.keys == "\x04") s.type("x");
    s.exit_status();
    termios after;
    ASSERT_EQ(tcgetattr(s.master, &after), 0);
    EXPECT_TRUE(same_settings(s.initial, after));
  }
}

template <int SIG>
void ignored_at_start() {
  signal(SIG, SIG_IGN);
}

// A signal ignored when the program starts (under nohup, say) stays ignored
// while the menu waits for a key: the menu goes on, still in key mode.
TEST(Terminal, SignalsIgnoredAtStartStayIgnored) {
  SKIP_ON_WINDOWS_BUILD();
  struct Case {
    const char* name;
    int sig;
    void (*in_child)();
  };
  const std::vector<Case> cases = {
      {"SIGHUP", SIGHUP, ignored_at_start<SIGHUP>},    {"SIGINT", SIGINT, ignored_at_start<SIGINT>},
      {"SIGTERM", SIGTERM, ignored_at_start<SIGTERM>}, {"SIGQUIT", SIGQUIT, ignored_at_start<SIGQUIT>},
      {"SIGTSTP", SIGTSTP, ignored_at_start<SIGTSTP>},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fixture::save(fixture::blank(), dir.path("disk.xfd"));
    Session s(dir.dir, {"disk.xfd"}, c.in_child);
    ASSERT_TRUE(s.wait_for(PROMPT_END, 0)) << s.seen;
    kill(s.pid, c.sig);
    EXPECT_EQ(s.drain(200), "");
    std::size_t mark = s.seen.size();
    s.type("1");
    ASSERT_TRUE(s.wait_for("sectors free\r\n", mark)) << s.seen;
    EXPECT_EQ(s.seen.substr(mark), "\r\n707 of 707 sectors free\r\n") << "the key acts at once, unechoed";
    s.type("qx");
    EXPECT_EQ(s.exit_status(), 0);
  }
}

// The state letter of a process in /proc: 'T' when it is stopped.
char process_state(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  std::size_t end = line.rfind(')');
  return end != std::string::npos && end + 2 < line.size() ? line[end + 2] : '?';
}

// Waits up to five seconds for what holds to be true.
bool eventually(const std::function<bool()>& holds) {
  for (int i = 0; i < 500; i++) {
    if (holds()) return true;
    usleep(10000);
  }
  return holds();
}

bool in_key_mode(int master) {
  termios t;
  return tcgetattr(master, &t) == 0 && (t.c_lflag & (ICANON | ECHO)) == 0;
}

// Stopped in the menu and continued, as with Ctrl-Z and fg: the terminal is
// put back before the stop (Ctrl-Z), and key mode is set again when the
// program goes on, even after the shell put its own settings back meanwhile.
TEST(Terminal, StoppedInTheMenuAndContinued) {
  SKIP_ON_WINDOWS_BUILD();
  struct Case {
    const char* name;
    std::string keys;  // typed to stop the program
    int sig;           // or sent to it
    bool put_back;     // the terminal is as it was found while the program is stopped
  };
  const std::vector<Case> cases = {
      {"Ctrl-Z", "\x1a", 0, true},
      {"SIGTSTP", "", SIGTSTP, true},
      {"SIGSTOP", "", SIGSTOP, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fixture::save(fixture::blank(), dir.path("disk.xfd"));
    Session s(dir.dir, {"disk.xfd"}, nullptr, true);
    ASSERT_GT(s.job, 0);
    ASSERT_TRUE(s.wait_for(PROMPT_END, 0)) << s.seen;
    ASSERT_TRUE(eventually([&] { return in_key_mode(s.master); }));
    if (!c.keys.empty()) s.type(c.keys);
    if (c.sig != 0) kill(s.job, c.sig);
    ASSERT_TRUE(eventually([&] { return process_state(s.job) == 'T'; })) << "the program is stopped";
    termios stopped;
    ASSERT_EQ(tcgetattr(s.master, &stopped), 0);
    if (c.put_back) {
      EXPECT_TRUE(same_settings(s.initial, stopped)) << "the terminal is put back before the stop";
    }
    ASSERT_EQ(tcsetattr(s.master, TCSANOW, &s.initial), 0);  // the shell's own settings

    kill(s.job, SIGCONT);  // fg
    EXPECT_TRUE(eventually([&] { return in_key_mode(s.master); })) << "key mode again";
    std::size_t mark = s.seen.size();
    s.type("1");
    ASSERT_TRUE(s.wait_for("sectors free\r\n", mark)) << "the key acts without Enter:\n" << s.seen;
    EXPECT_EQ(s.seen.substr(mark), "\r\n707 of 707 sectors free\r\n") << "the key is not echoed";
    s.type("qx");
    EXPECT_EQ(s.exit_status(), 0);
    termios after;
    ASSERT_EQ(tcgetattr(s.master, &after), 0);
    EXPECT_TRUE(same_settings(s.initial, after));
  }
}

// Whether another run could take the image for a change at once.
bool image_free(const std::string& image) {
  int fd = open(image.c_str(), O_RDONLY);
  bool free = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (fd >= 0) close(fd);
  return free;
}

// A listing paused in the middle of its entries holds no lock: an import and a
// delete by other runs complete meanwhile, and the rest of the listing, read
// afresh, shows them.
TEST(Terminal, ChangesWhileTheListingPausesInItsMiddle) {
  SKIP_ON_WINDOWS_BUILD();
  TempDir dir;
  fixture::Image img = fixture::blank();
  for (int i = 0; i < 30; i++) fixture::add_file(img, i, "F" + std::to_string(i) + ".DAT", {'x'});
  fixture::save(img, dir.path("disk.xfd"));
  fixture::write_file(dir.path("NEW.DAT"), {'y'});
  Session s(dir.dir, {"-p", "disk.xfd"});
  ASSERT_TRUE(s.wait_for("19   F19      DAT 001\r\n", 0)) << s.seen;
  EXPECT_EQ(s.drain(200), "") << "the listing pauses after 20 lines";
  EXPECT_TRUE(image_free(dir.path("disk.xfd")));

  Result r = davazar({"-i", "disk.xfd", "NEW.DAT"}, "", dir.dir);
  EXPECT_EQ(r.out, "NEW     DAT NEW.DAT \nimport DIR:30 \n");
  r = davazar({"-d", "disk.xfd", "F25.DAT"}, "", dir.dir);
  EXPECT_EQ(r.out, "");
  std::size_t mark = s.seen.size();
  s.type("q");
  ASSERT_TRUE(s.wait_for("sectors free\r\n", mark)) << s.seen;
  std::string rest;
  for (int i = 20; i < 30; i++)
    rest += std::to_string(i) + (i == 25 ? " D F" : "   F") + std::to_string(i) + "      DAT 001\r\n";
  EXPECT_EQ(s.seen.substr(mark), rest + "30   NEW      DAT 001\r\n\r\n677 of 707 sectors free\r\n");
  s.type("q");
  EXPECT_EQ(s.exit_status(), 0);
}

// Wherever a key is awaited after the image was worked on (the menu after an
// export, an import or a delete, the middle pause of a listing), no lock is
// held and interruption is not held back: Ctrl-C ends the run at once.
TEST(Terminal, NothingHeldWhileAKeyIsAwaited) {
  SKIP_ON_WINDOWS_BUILD();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string keys;   // typed at the menu
    std::string shown;  // then shown once the key is awaited
  };
  const std::vector<Case> cases = {
      {"menu after an export", {"disk.xfd"}, "2F1.DAT\n", PROMPT_END},
      {"menu after an import", {"disk.xfd"}, "3NEW.DAT\n", "import DIR:30 \r\n"},
      {"menu after a delete", {"disk.xfd"}, "4F1.DAT\n", PROMPT_END},
      {"middle pause of a listing", {"-p", "disk.xfd"}, "", "19   F19      DAT 001\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fixture::Image img = fixture::blank();
    for (int i = 0; i < 30; i++) fixture::add_file(img, i, "F" + std::to_string(i) + ".DAT", {'x'});
    fixture::save(img, dir.path("disk.xfd"));
    fixture::write_file(dir.path("NEW.DAT"), {'y'});
    Session s(dir.dir, c.args);
    std::size_t mark = 0;
    if (!c.keys.empty()) {
      ASSERT_TRUE(s.wait_for(PROMPT_END, 0)) << s.seen;
      mark = s.seen.size();
      s.type(c.keys);
    }
    ASSERT_TRUE(s.wait_for(c.shown, mark)) << s.seen;
    ASSERT_TRUE(s.wait_for(c.keys.empty() ? c.shown : PROMPT_END, mark)) << s.seen;
    EXPECT_TRUE(image_free(dir.path("disk.xfd"))) << "no lock is held";
    s.type("\x03");
    EXPECT_EQ(s.ends_within(5000), 128 + SIGINT) << "Ctrl-C ends the run";
  }
}

// Whether names are made safe depends on standard output alone: the control
// bytes at the edges of the ranges show as '?' on a terminal, whatever
// standard input is, and go as stored to a file, even with the keys read from
// the terminal.
void input_from_nothing() {
  int fd = open("/dev/null", O_RDONLY);
  dup2(fd, STDIN_FILENO);
  close(fd);
}

void output_to_file() {
  int fd = open("listing", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(fd, STDOUT_FILENO);
  close(fd);
}

TEST(Terminal, OnlyOutputToATerminalIsMadeSafe) {
  SKIP_ON_WINDOWS_BUILD();
  TempDir dir;
  fixture::Image img = fixture::blank();
  fixture::set_entry(img, 0, 0x42, 1, 81, "\x1f\x20\x7e\x7f\x80\x9f\xa0\x1f   ");
  fixture::save(img, dir.path("disk.xfd"));
  {
    SCOPED_TRACE("input from a file, output to the terminal");
    Session s(dir.dir, {"-p", "disk.xfd"}, input_from_nothing);
    ASSERT_TRUE(s.wait_for("sectors free\r\n", 0)) << s.seen;
    EXPECT_EQ(s.seen, "00   ? ~???\xa0?     001\r\n\r\n707 of 707 sectors free\r\n");
    EXPECT_EQ(s.exit_status(), 0);
  }
  {
    SCOPED_TRACE("a text to the terminal");
    fixture::Image text = fixture::blank();
    fixture::add_file(text, 0, "T.TXT", {'A', 0x1b, '[', '2', 'J', 0x7f, 0x01, 0x9b, 'B', 0x80, 0x9f, 0xa0, 0x09});
    fixture::save(text, dir.path("text.xfd"));
    Session s(dir.dir, {"-t", "text.xfd", "T.TXT"}, input_from_nothing);
    ASSERT_TRUE(s.wait_for("\xa0\t", 0)) << s.seen;
    EXPECT_EQ(s.seen, "A?[2J\t?\r\nB??\xa0\t");
    EXPECT_EQ(s.exit_status(), 0);
  }
  {
    SCOPED_TRACE("keys from the terminal, output to a file");
    Session s(dir.dir, {"-p", "disk.xfd"}, output_to_file);
    s.drain(300);
    if (write(s.master, "q", 1) != 1) {
    }  // the pause after the counts, if there is one
    EXPECT_EQ(s.exit_status(), 0);
    std::vector<std::uint8_t> listing = fixture::read_file(dir.path("listing"));
    EXPECT_EQ(std::string(listing.begin(), listing.end()),
              "00   \x1f \x7e\x7f\x80\x9f\xa0\x1f     001\n\n707 of 707 sectors free\n");
  }
}

}  // namespace
