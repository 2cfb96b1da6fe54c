/* Runs a command and prints the peak resident memory of the program it runs
 * (VmHWM, read at its exit, so that nothing of this tool is counted).
 *   peakrss COMMAND [ARGS...]  -> "<KiB>" on standard error */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  pid_t pid = fork();
  if (pid == 0) {
    ptrace(PTRACE_TRACEME, 0, NULL, NULL);
    execv(argv[1], argv + 1);
    _exit(127);
  }
  int ws;
  waitpid(pid, &ws, 0); /* stopped after exec */
  ptrace(PTRACE_SETOPTIONS, pid, NULL, (void*)PTRACE_O_TRACEEXIT);
  ptrace(PTRACE_CONT, pid, NULL, NULL);
  long hwm = -1;
  for (;;) {
    if (waitpid(pid, &ws, 0) < 0 || WIFEXITED(ws) || WIFSIGNALED(ws)) break;
    if (WIFSTOPPED(ws) && (ws >> 8) == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      char path[64], line[256];
      snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
      FILE* f = fopen(path, "r");
      while (f != NULL && fgets(line, sizeof line, f) != NULL)
        if (strncmp(line, "VmHWM:", 6) == 0) hwm = atol(line + 6);
      if (f != NULL) fclose(f);
      ptrace(PTRACE_CONT, pid, NULL, NULL);
    } else {
      int sig = WIFSTOPPED(ws) ? WSTOPSIG(ws) : 0;
      ptrace(PTRACE_CONT, pid, NULL, (void*)(long)(sig == SIGTRAP ? 0 : sig));
    }
  }
  fprintf(stderr, "%ld\n", hwm);
  return 0;
}
