/*
 * Starts a program in a forked child whose standard input, output and error are files in a folder
 * of its own, then gathers what it left there. start() and start_format() hand back a Running that
 * owns the process, the input descriptor and that folder; finish() or finish_by() waits for it,
 * fills a Result and records a test failure for an unexpected signal or a sanitizer report.
 * davazar() and davazar_format() join the two and repeat a run once when Wine failed to start it.
 * Environment variables can name the executables and the runner.
 */
#include "harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// alarm() is set in the child before exec and stays pending across it, so the limit holds without
// the program's help.
constexpr unsigned HANG_SECONDS = 30;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string exe() {
  const char* env = std::getenv("DAVAZAR_EXE");
  return env != nullptr ? env : DAVAZAR_EXE;
}

// davazar-format of the same build: DAVAZAR_FORMAT_EXE, or the one beside a
// DAVAZAR_EXE that is given (davazar-format.exe beside davazar.exe).
std::string format_exe() {
  const char* env = std::getenv("DAVAZAR_FORMAT_EXE");
  if (env != nullptr) return env;
  if (std::getenv("DAVAZAR_EXE") == nullptr) return DAVAZAR_FORMAT_EXE;
  const std::string davazar = exe();
  const std::size_t slash = davazar.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : davazar.substr(0, slash + 1);
  const bool windows = davazar.size() > 4 && davazar.compare(davazar.size() - 4, 4, ".exe") == 0;
  return dir + (windows ? "davazar-format.exe" : "davazar-format");
}

// A program to run the executable with, such as wine64 for a Windows build.
std::string runner() {
  const char* env = std::getenv("DAVAZAR_RUNNER");
  return env != nullptr ? env : "";
}

}  // namespace

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base != nullptr ? base : "/tmp") + "/davazar-test-XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  // mkdtemp() writes the chosen name over the X's, so it needs a writable, null-terminated buffer.
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp");
  dir = buf.data();
}

TempDir::~TempDir() {
  std::string cmd = "rm -rf '" + dir + "'";
  if (std::system(cmd.c_str()) != 0) {
  }
}

Running::Running(Running&& other) noexcept : pid(other.pid), in_fd(other.in_fd), io(other.io) {
  // Emptying the source keeps its destructor from killing, closing or deleting what the new object
  // now owns.
  other.pid = -1;
  other.in_fd = -1;
  other.io = nullptr;
}

Running::~Running() {
  // The test on pid matters: kill() with -1 would signal every process the user may signal.
  // Waiting reaps the child, so it is gone before its folder is deleted.
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  if (in_fd >= 0) close(in_fd);
  delete io;
}

namespace {

Running start_program(const std::string& executable, const std::vector<std::string>& args, const std::string& input,
                      const std::string& cwd, void (*in_child)()) {
  Running run;
  run.io = new TempDir;
  std::string in_path = run.io->path("stdin"), out_path = run.io->path("stdout"), err_path = run.io->path("stderr");
  {
    // The block closes the stream, which flushes the input before the file is opened for reading.
    std::ofstream in(in_path, std::ios::binary);
    in << input;
  }
  // Opened before fork(), so parent and child share one file offset; finish_by() reads from it how
  // far the program got.
  run.in_fd = open(in_path.c_str(), O_RDONLY);
  std::string program = runner().empty() ? executable : runner();
  std::vector<std::string> argv_s = {program};
  if (!runner().empty()) argv_s.push_back(executable);
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);

  run.pid = fork();
  if (run.pid == 0) {
    // Opened before chdir(), as the folder's path is relative when TMPDIR is.
    int out_fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (chdir(cwd.c_str()) != 0) _exit(127);
    dup2(run.in_fd, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    if (in_child != nullptr) in_child();
    alarm(HANG_SECONDS);  // a hang ends as SIGALRM
    // execv() searches no PATH and the child has moved to cwd, so a relative path of the program
    // or runner is taken from there.
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  return run;
}

}  // namespace

Running start(const std::vector<std::string>& args, const std::string& input, const std::string& cwd,
              void (*in_child)()) {
  return start_program(exe(), args, input, cwd, in_child);
}

Running start_format(const std::vector<std::string>& args, const std::string& cwd, void (*in_child)()) {
  return start_program(format_exe(), args, "", cwd, in_child);
}

Result finish(Running& run, bool may_be_killed) { return finish_by(run, may_be_killed ? SIGTERM : 0); }

Result finish_by(Running& run, int expected_signal) {
  Result r;
  int ws = 0;
  waitpid(run.pid, &ws, 0);
  // The process is reaped and its number may be reused, so the destructor must not kill it. A
  // second call would wait for any child, so finish a run once.
  run.pid = -1;
  r.consumed = lseek(run.in_fd, 0, SEEK_CUR);
  if (WIFEXITED(ws)) r.status = WEXITSTATUS(ws);
  if (WIFSIGNALED(ws)) r.signal = strsignal(WTERMSIG(ws));
  r.out = slurp(run.io->path("stdout"));
  r.err = slurp(run.io->path("stderr"));
  // A crash, a hang or a sanitizer's report fails the test, whatever it checks.
  bool own_signal = expected_signal != 0 && WIFSIGNALED(ws) && WTERMSIG(ws) == expected_signal;
  if (!r.signal.empty() && !own_signal) ADD_FAILURE() << "davazar ended by " << r.signal << "\n" << r.err;
  // The undefined-behaviour sanitizer by default reports and lets the program go on, so the exit
  // status alone would not show it.
  if (r.err.find("Sanitizer") != std::string::npos || r.err.find("runtime error") != std::string::npos)
    ADD_FAILURE() << r.err;
  return r;
}

namespace {

// Under Wine, a start of the program that Wine itself fails now and then
// ends with status 1 before the program has read, printed or written a
// byte. Neither program ever ends so (their statuses are 0, 5, 10 and 20),
// so such a run is no result of the program's: it is made again, once.
bool wine_failed_to_start(const Result& r) {
  return windows_build() && r.status == 1 && r.out.empty() && r.err.empty() && r.consumed == 0;
}

}  // namespace

Result davazar(const std::vector<std::string>& args, const std::string& input, const std::string& cwd) {
  Running run = start(args, input, cwd);
  Result r = finish(run);
  if (!wine_failed_to_start(r)) return r;
  Running again = start(args, input, cwd);
  return finish(again);
}

Result davazar_format(const std::vector<std::string>& args, const std::string& cwd) {
  Running run = start_format(args, cwd);
  Result r = finish(run);
  if (!wine_failed_to_start(r)) return r;
  Running again = start_format(args, cwd);
  return finish(again);
}

bool windows_build() { return !runner().empty(); }

std::string host_path(const std::string& cwd, const std::string& pc_name) {
  if (!windows_build()) return cwd + "/" + pc_name;
  std::string rest = pc_name, base = cwd;
  if (rest.size() > 2 && rest[1] == ':' && (rest[0] == 'C' || rest[0] == 'c')) {
    const char* prefix = std::getenv("WINEPREFIX");
    const char* home = std::getenv("HOME");
    base = prefix != nullptr ? prefix : std::string(home != nullptr ? home : "") + "/.wine";
    base += "/drive_c";
    // C:\DIR\A.TXT loses its first three characters and becomes drive_c/DIR/A.TXT under the
    // prefix.
    rest = rest.substr(3);
  }
  for (char& c : rest)
    if (c == '\\') c = '/';
  std::string path = base + "/" + rest;
  std::string dir = path.substr(0, path.rfind('/'));
  // The folder is made on the Windows build only, so a caller can put a file at the path at once.
  if (std::system(("mkdir -p '" + dir + "'").c_str()) != 0) throw std::runtime_error("mkdir " + dir);
  return path;
}

std::string usage_text() {
  return "Usage: davazar [-acdefilprtux] <file.XFD | ATR> \n"
         "               -a import text file\n"
         "               -c check disk\n"
         "               -d delete file\n"
         "               -e export file\n"
         "               -f fix sector map\n"
         "               -i import file\n"
         "               -l lock file\n"
         "               -p print directory\n"
         "               -r rename file\n"
         "               -t type text file\n"
         "               -u unlock file\n"
         "               -x export all files\n";
}

int failed(const std::string& out) { return out.find('!') == std::string::npos ? 0 : 10; }

void without_override() {
  // The bounding set limits what root gains at exec, so the drop takes effect when the child
  // starts the program; other users skip it.
  if (geteuid() == 0 && prctl(PR_CAPBSET_DROP, 1 /* CAP_DAC_OVERRIDE */, 0, 0, 0) != 0) _exit(77);
}
