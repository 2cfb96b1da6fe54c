// Runs the built program as a user would: arguments, standard input, a working
// folder; collects its output, exit status and how much input it consumed.
#pragma once

#include <string>
#include <vector>

struct Result {
  std::string out;
  std::string err;
  int status = -1;     // exit status, or -1 when it did not exit normally
  std::string signal;  // the signal that ended it, if any (a crash or a hang)
  long consumed = 0;   // bytes of standard input read
};

// A fresh, empty folder removed again at the end of the test.
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path(const std::string& name) const { return dir + "/" + name; }
  std::string dir;
};

// Runs davazar with args in folder cwd, input as its standard input.
Result davazar(const std::vector<std::string>& args, const std::string& input, const std::string& cwd);

// The same, started and left running: finish() waits for it. in_child, when
// given, runs in the new process just before the program starts (to set a
// resource limit, say).
struct Running {
  Running() = default;
  Running(Running&& other) noexcept;
  Running& operator=(Running&&) = delete;
  ~Running();
  int pid = -1;
  int in_fd = -1;
  TempDir* io = nullptr;  // standard input, output and error files
};
Running start(const std::vector<std::string>& args, const std::string& input, const std::string& cwd,
              void (*in_child)() = nullptr);
// The same for davazar-format.
Running start_format(const std::vector<std::string>& args, const std::string& cwd, void (*in_child)() = nullptr);
// A run the test kills itself passes may_be_killed: only its own signals are
// then no failure.
Result finish(Running& run, bool may_be_killed = false);
// The same for a run that expected_signal may end.
Result finish_by(Running& run, int expected_signal);

// For in_child: root may read and write any file; without that privilege it
// is held to the permission bits as any user is. A child that cannot drop it
// exits with 77 before the program starts.
void without_override();

// Runs davazar-format with args in folder cwd, with no standard input.
Result davazar_format(const std::vector<std::string>& args, const std::string& cwd);

std::string usage_text();

// The status of an option-mode run that printed out: 10 when it holds a
// message of failure (each ends in '!'), else 0.
int failed(const std::string& out);

// Whether the executable under test is the Windows build (run through
// DAVAZAR_RUNNER, with DAVAZAR_EXE naming it, and DAVAZAR_FORMAT_EXE or else
// the davazar-format.exe beside it naming the format program).
bool windows_build();

// Where the program under test, run in folder cwd, finds the PC file pc_name:
// on Linux a backslash is part of a file name; on the Windows build it
// separates folders, and C: is the drive of the Wine prefix.
std::string host_path(const std::string& cwd, const std::string& pc_name);
