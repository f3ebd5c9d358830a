// Runs the vesk tool as people do: from a shell, in a scratch folder, and
// with a terminal where one matters.
#ifndef VESK_TESTS_TOOL_FIXTURE_H_
#define VESK_TESTS_TOOL_FIXTURE_H_

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace vesk_test {

class ToolTest : public ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    makeDirectory(path("src/music"));
    writeFile(path("src/readme.txt"), "read me");
    writeFile(path("src/music/a.mp3"), std::string(1000, 'a'));
  }

  // Runs vesk in the scratch folder (or a folder in it) with the given
  // arguments, behind runner (a command that runs it as another user, say).
  ToolRun vesk(const std::string& arguments, const std::string& folder = "", const std::string& runner = "") {
    return runTool(root_, arguments, folder, "", runner);
  }

  // Runs a command in the scratch folder with a terminal on standard input
  // (and on standard output too where asked, whose bytes are then the
  // run's out) and its output going to files; kills it if it has not ended
  // in 20 s.
  ToolRun onTerminal(const std::string& command, bool outputToo = false) {
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
      const std::string line = "cd '" + root_ + "' && LC_ALL=C.UTF-8 exec " + command +
                               (outputToo ? "" : " >'" + root_ + "stdout.txt'") + " 2>'" + root_ + "stderr.txt'";
      execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    (void)fcntl(terminal, F_SETFL, O_NONBLOCK);
    std::string shown;
    auto drain = [&] {
      char bytes[4096];
      for (ssize_t n; (n = read(terminal, bytes, sizeof bytes)) > 0;) shown.append(bytes, static_cast<size_t>(n));
    };
    int status = -1;
    for (int waited = 0; waited < 2000 && waitpid(child, &status, WNOHANG) == 0; ++waited) {
      drain();
      usleep(10000);
    }
    if (!WIFEXITED(status) && !WIFSIGNALED(status)) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      status = -1;
    }
    drain();
    close(terminal);
    ToolRun run{status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                outputToo ? shown : readFile(path("stdout.txt")), readFile(path("stderr.txt"))};
    std::remove(path("stdout.txt").c_str());
    std::remove(path("stderr.txt").c_str());
    return run;
  }

  // A runner (see vesk) that limits the size of the files vesk writes to
  // blocks of 512 bytes, as a nearly full disk does, with SIGXFSZ ignored
  // so that a write fails instead of ending the process.
  std::string limitedTo(int blocks) {
    writeFile(path("limit.sh"), "ulimit -f $1; shift; trap '' XFSZ; exec \"$@\"\n");
    return "sh '" + path("limit.sh") + "' " + std::to_string(blocks) + " ";
  }

  // Starts vesk in the scratch folder with the given standard input and
  // output, standard error going to stderr.txt; its process id.
  pid_t start(const std::vector<std::string>& arguments, int input, int output) {
    const pid_t child = fork();
    if (child == 0) {
      if (chdir(root_.c_str()) != 0) _exit(127);
      const int errors = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (dup2(input, 0) < 0 || dup2(output, 1) < 0 || errors < 0 || dup2(errors, 2) < 0) _exit(127);
      std::vector<char*> argv{const_cast<char*>(VESK_TOOL)};
      for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      execv(VESK_TOOL, argv.data());
      _exit(127);
    }
    return child;
  }

  // The wait status of child once it ends, killing it if it has not
  // within 20 s; meanwhile drain (when not -1) is read and its bytes
  // dropped, so that a child blocked writing there goes on.
  int waitFor(pid_t child, int drain = -1) {
    if (drain >= 0) (void)fcntl(drain, F_SETFL, O_NONBLOCK);
    int status = 0;
    for (int waited = 0; waited < 2000; ++waited) {
      if (waitpid(child, &status, WNOHANG) == child) return status;
      char bytes[4096];
      while (drain >= 0 && read(drain, bytes, sizeof bytes) > 0) {
      }
      usleep(10000);
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return status;
  }

  // Files in a folder of the scratch folder whose names tell an
  // unfinished archive.
  std::vector<std::string> unfinished(const std::string& folder = "") const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(root_ + folder)) {
      const std::string name = entry.path().filename().string();
      if (name.find(".unfinished-") != std::string::npos) found.push_back(name);
    }
    return found;
  }
};

}  // namespace vesk_test

#endif  // VESK_TESTS_TOOL_FIXTURE_H_
