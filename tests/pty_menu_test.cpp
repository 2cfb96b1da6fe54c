// The menu on a real terminal: keys act at once and are not echoed, typed
// names are, and the terminal is left as it was found on every way out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>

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

// The program running on the slave side of a pseudo-terminal; its standard
// output goes to out_fd instead, when given.
struct Session {
  int master = -1;
  pid_t pid = -1;
  std::string seen;   // everything the terminal showed so far
  termios initial{};  // the settings the terminal was made with

  Session(const std::string& cwd, const std::vector<std::string>& args, int out_fd = -1) {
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
    pid = forkpty(&master, nullptr, &initial, nullptr);
    if (pid == 0) {
      if (chdir(cwd.c_str()) != 0) _exit(127);
      if (out_fd >= 0 && dup2(out_fd, STDOUT_FILENO) < 0) _exit(127);
      alarm(30);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  ~Session() {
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
    std::string script;  // the same run from a script, its pauses included
  };
  const std::vector<Case> cases = {
      {"option mode", {"-p", "disk.xfd"}, "", "ab"},
      {"from the menu", {"disk.xfd"}, "1x", "1abx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fixture::Image img = fixture::blank();
    for (int i = 0; i < 21; i++) fixture::set_entry(img, i, 0x42, 0, 0, "F" + std::to_string(i));
    fixture::save(img, dir.path("disk.xfd"));
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    Session s(dir.dir, c.args, out[1]);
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
    EXPECT_EQ(script.consumed, static_cast<long>(c.script.size()));
    EXPECT_NE(script.out.find("20   F20          000\n\n707 of 707 sectors free\n"), std::string::npos);
    EXPECT_EQ(piped, script.out);
  }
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
                                         {"Ctrl-D, a key like any other", 0, "\x04"}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fixture::save(fixture::blank(), dir.path("disk.xfd"));
    Session s(dir.dir, {"disk.xfd"});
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

}  // namespace
