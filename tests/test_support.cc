/*
 * Helpers the tests share for files, archives, output capture, threads, child processes and
 * scratch space. ArchiveBuilder lays out archive bytes in 128-byte records for the record and
 * extraction tests. ScratchTest gives each test its own folder under the system temporary path,
 * named through uniqueName so that parallel processes never meet, and TemporaryDirectoryOverride
 * changes an environment variable for the span of a test. Parts chosen by _WIN32 run bodies on
 * threads, start the tool with redirected streams and hold files open; on POSIX the holding is
 * done by a forked child.
 */
#include "test_support.h"

#include <fcntl.h>
#if defined(_WIN32)
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#endif

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "env.h"

namespace fs = std::filesystem;

namespace vesk_test {

// Read in binary mode, so line endings come back exactly as stored.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// The non-throwing overload is used, and symlink_status examines a link itself, so a dangling link
// still counts as existing.
bool exists(const std::string& path) {
  std::error_code ignored;
  return fs::symlink_status(path, ignored).type() != fs::file_type::not_found;
}

void makeDirectory(const std::string& path) { fs::create_directories(path); }

std::vector<std::string> treeListing(const std::string& root) {
  std::vector<std::string> lines;
  // The iteration order is unspecified, so the lines are sorted before returning. Relative generic
  // paths use forward slashes, so expected listings match on every platform. Each file line
  // carries the file's whole content.
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    std::string name = fs::relative(item.path(), root).generic_string();
    if (item.is_directory()) {
      lines.push_back("d " + name);
    } else {
      lines.push_back("f " + name + " " + readFile(item.path().string()));
    }
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

ArchiveBuilder& ArchiveBuilder::header(const std::string& tag, const std::string& size,
                                       const std::string& name) {
  // A header is 128 bytes: the tag at 0 (8 bytes), the size text at 8 (20 bytes) and the name at
  // 28 (100 bytes). Longer texts are cut, and the rest stays NUL, so a text that fills its width
  // has no terminator.
  std::string record(128, '\0');
  record.replace(0, std::min<size_t>(tag.size(), 8), tag.substr(0, 8));
  record.replace(8, std::min<size_t>(size.size(), 20), size.substr(0, 20));
  record.replace(28, std::min<size_t>(name.size(), 100), name.substr(0, 100));
  bytes_ += record;
  return *this;
}

ArchiveBuilder& ArchiveBuilder::file(const std::string& name, const std::string& content) {
  header("file", std::to_string(content.size()), name);
  // Empty content still gets one zero-filled data record, matching dataRecordCount(0) == 1.
  return data(content.empty() ? std::string(128, '\0') : content);
}

ArchiveBuilder& ArchiveBuilder::data(const std::string& bytes) {
  bytes_ += bytes;
  // Pads to the next multiple of 128. For 300 bytes, (128 - 300 % 128) % 128 = 84 NULs are added,
  // giving 384. The outer % 128 adds nothing when the length is already aligned.
  bytes_.append((128 - bytes.size() % 128) % 128, '\0');
  return *this;
}

ArchiveBuilder& ArchiveBuilder::raw(const std::string& bytes) {
  bytes_ += bytes;
  return *this;
}

namespace {

// A name no other test process or call uses.
std::string uniqueName(const std::string& stem) {
  // The counter is shared by every call in the process and is atomic, because tests call
  // uniqueName from several threads.
  static std::atomic<int> counter{0};
  // Process numbers come round again (quickly under Wine): a token drawn
  // once per process keeps names apart from what an earlier one left.
  static const unsigned token = std::random_device{}();
  // The process number, the per-process token and the counter together separate names across
  // processes, across runs and across calls.
  return stem + std::to_string(getpid()) + "-" + std::to_string(token) + "-" + std::to_string(counter++);
}

}  // namespace

// On POSIX, the prompt text must directly follow the line. On Windows, any output after the line
// counts as the pause.
bool pausedAfter(const std::string& output, const std::string& line) {
  size_t at = output.find(line);
  if (at == std::string::npos) return false;
#if defined(_WIN32)
  return output.size() > at + line.size();
#else
  static const std::string kPrompt = "Weiter mit einer beliebigen Taste . . . \n";
  return output.compare(at + line.size(), kPrompt.size(), kPrompt) == 0;
#endif
}

const std::string& scratchBase() {
  // Computed once, so a later change to the temporary-directory variable by
  // TemporaryDirectoryOverride does not move scratch files.
  static const std::string base = fs::temp_directory_path().string();
  return base;
}

std::string captureStdout(const std::function<void()>& body) {
  // Flushing here sends earlier buffered text to the real standard output. The flush after body
  // makes everything it printed reach the capture file before descriptor 1 is restored.
  std::fflush(stdout);
  const std::string name = (fs::path(scratchBase()) / uniqueName("vesk-stdout-")).string();
  #if !defined(O_BINARY)
// O_BINARY exists only on Windows. Defining it as 0 elsewhere lets one open call serve both
// platforms.
#define O_BINARY 0
#endif
  int capture = open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_BINARY, 0600);
  int saved = dup(1);
  // Only descriptor 1 is redirected. The stdout FILE keeps its own buffer, which the flushes on
  // either side of body leave empty at each switch.
  dup2(capture, 1);
  body();
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  close(capture);
  std::string text = readFile(name);
  std::remove(name.c_str());
#if defined(_WIN32)
  // Standard output is in text mode there: each "\n" went out as "\r\n".
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
#endif
  return text;
}

#if defined(_WIN32)

std::wstring widened(const std::string& ansi) {
  std::wstring wide(ansi.size(), L'\0');
  // The buffer is first sized to the byte count, since an ANSI code-page conversion never gives
  // more wide characters than bytes. It is then cut to the count MultiByteToWideChar returns,
  // which is 0 on failure.
  wide.resize(static_cast<size_t>(MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()),
                                                      &wide[0], static_cast<int>(wide.size()))));
  return wide;
}

static DWORD WINAPI runBody(void* body) {
  (*static_cast<const std::function<void()>*>(body))();
  return 0;
}

void runOnThreads(const std::vector<std::function<void()>>& bodies) {
  std::vector<HANDLE> threads;
  for (const auto& body : bodies) {
    threads.push_back(CreateThread(nullptr, 0, runBody, const_cast<std::function<void()>*>(&body), 0, nullptr));
  }
  // Every thread is started before any is waited for, so the bodies run at the same time.
  for (HANDLE thread : threads) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
}

ToolRun runTool(const std::string& root, const std::string& arguments, const std::string& folder,
                const std::string& input, const std::string&) {
  // The tool's place as seen from this program's, which CMake tells.
  wchar_t self[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  const fs::path tool = (fs::path(std::wstring(self, length)).parent_path() / VESK_TOOL).lexically_normal();
  std::wstring line = L"\"" + tool.wstring() + L"\" " + widened(arguments);
  // Handles created with these attributes are inheritable, so the child can take them as its
  // standard streams.
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  const std::string outName = root + "stdout.txt", errName = root + "stderr.txt";
  auto create = [&](const std::string& name) {
    return CreateFileW(widened(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS, 0, nullptr);
  };
  STARTUPINFOW start = {};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  // With no input file given, the NUL device gives the tool empty input.
  start.hStdInput = CreateFileW(input.empty() ? L"NUL" : widened(input).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, nullptr);
  start.hStdOutput = create(outName);
  start.hStdError = create(errName);
  PROCESS_INFORMATION child = {};
  int status = -1;
  if (CreateProcessW(tool.c_str(), &line[0], nullptr, nullptr, TRUE, 0, nullptr, widened(root + folder).c_str(),
                     &start, &child)) {
    DWORD code = 0;
    // Waits at most 120 seconds. On timeout, or when the exit code cannot be read, the child is
    // ended and waited for, and status stays -1.
    if (WaitForSingleObject(child.hProcess, 120000) == WAIT_OBJECT_0 && GetExitCodeProcess(child.hProcess, &code)) {
      status = static_cast<int>(code);
    } else {
      TerminateProcess(child.hProcess, 1);
      WaitForSingleObject(child.hProcess, INFINITE);
    }
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
  }
  for (HANDLE handle : {start.hStdInput, start.hStdOutput, start.hStdError}) CloseHandle(handle);
  // Its standard streams are in text mode: each "\n" went out as "\r\n".
  auto lines = [](std::string text) {
    // Only the \r of each \r\n pair is erased. The search resumes at the same index, where the \n
    // now stands.
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
    return text;
  };
  ToolRun run{status, lines(readFile(outName)), lines(readFile(errName))};
  std::remove(outName.c_str());
  std::remove(errName.c_str());
  return run;
}

// Windows' sharing holds between two opens in one process, so the holder
// needs no process of its own.
HeldFile::HeldFile(const std::string& path, const char* mode)
    : file_(vesk::Env::Default()->openFile(path, mode)), held_(file_ != nullptr) {}

HeldFile::~HeldFile() = default;

#else

void runOnThreads(const std::vector<std::function<void()>>& bodies) {
  std::vector<std::thread> threads;
  // Each std::function is copied into its thread. All threads start before the first join, so the
  // bodies run at the same time.
  for (const auto& body : bodies) threads.emplace_back(body);
  for (std::thread& thread : threads) thread.join();
}

ToolRun runTool(const std::string& root, const std::string& arguments, const std::string& folder,
                const std::string& input, const std::string& runner) {
  // The tool runs in root+folder with TMPDIR set to root and the C.UTF-8 locale. Its streams are
  // redirected to files that are read back below. runner is placed before the quoted tool path as
  // it stands, so it may carry its own arguments and a trailing space.
  const std::string command = "cd '" + root + folder + "' && LC_ALL=C.UTF-8 TMPDIR='" + root + "' " + runner + "'" +
                              VESK_TOOL + "' " + arguments + " >'" + root + "stdout.txt' 2>'" + root +
                              "stderr.txt' <'" + (input.empty() ? "/dev/null" : input) + "'";
  const int status = std::system(command.c_str());
  // A tool ended by a signal reports -1.
  ToolRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(root + "stdout.txt"),
              readFile(root + "stderr.txt")};
  std::remove((root + "stdout.txt").c_str());
  std::remove((root + "stderr.txt").c_str());
  return run;
}

bool refuseSystemCall(long number, int argument, uint32_t value) {
  const auto nr = static_cast<uint32_t>(number);
  // The filter first loads the system call number from the seccomp data.
  std::vector<sock_filter> rules = {BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
  if (argument < 0) {
    // On a match the filter falls through to the ENOSYS return; otherwise it skips one instruction
    // to ALLOW.
    rules.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nr, 0, 1));
  } else {
    // On a mismatch the filter skips three instructions (the argument load, its compare and the
    // ENOSYS return) to reach ALLOW.
    rules.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nr, 0, 3));
    // The argument's low 32 bits, which hold every value asked for here.
    rules.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS,
                             static_cast<uint32_t>(offsetof(seccomp_data, args) + 8 * static_cast<size_t>(argument))));
    // Only a call whose argument equals value is refused with ENOSYS; any other value skips to
    // ALLOW.
    rules.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 0, 1));
  }
  rules.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS));
  rules.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  sock_fprog program = {static_cast<unsigned short>(rules.size()), rules.data()};
  // PR_SET_NO_NEW_PRIVS is set first, because a process without privileges may install a seccomp
  // filter only once it is set. The && stops at the first failure and reports false.
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Flushing before fork keeps buffered output from being written twice. The child leaves through
// _exit with body's result, which skips exit handlers and stdio flushing. A child ended by a
// signal reports 128 plus the signal number.
int runInChild(const std::function<int()>& body) {
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The child opens the file and reports 'y' or 'n' through ready. It then blocks reading release
// until the parent closes its end, so the file stays held for the HeldFile's lifetime. If a pipe
// cannot be made, no child is forked.
HeldFile::HeldFile(const std::string& path, const char* mode) {
  int ready[2], release[2];
  if (pipe(ready) != 0 || pipe(release) != 0) return;
  std::fflush(stdout);
  pid_ = fork();
  if (pid_ == 0) {
    close(ready[0]);
    close(release[1]);
    const std::unique_ptr<vesk::File> file = vesk::Env::Default()->openFile(path, mode);
    char answer = file != nullptr ? 'y' : 'n';
    if (write(ready[1], &answer, 1) != 1) _exit(1);
    char ignored;
    while (read(release[0], &ignored, 1) > 0) {
    }
    _exit(0);
  }
  close(ready[1]);
  close(release[0]);
  release_ = release[1];
  char answer = 'n';
  // A child that ends before answering gives a failed read, which counts as not held.
  held_ = read(ready[0], &answer, 1) == 1 && answer == 'y';
  close(ready[0]);
}

HeldFile::~HeldFile() {
  if (release_ >= 0) close(release_);
  // Closing release gives the child end of file and ends its wait. Waiting reaps the child, so its
  // file is closed before the test goes on.
  if (pid_ > 0) waitpid(pid_, nullptr, 0);
}

#endif

TemporaryDirectoryOverride::TemporaryDirectoryOverride(const std::string& directory) {
  // The constructor records whether the variable existed, so the destructor can remove it instead
  // of leaving it set. On Windows, _putenv_s with an empty value removes it.
  const char* old = std::getenv(kVariable);
  hadOld_ = old != nullptr;
  if (hadOld_) old_ = old;
  set(directory);
}

TemporaryDirectoryOverride::~TemporaryDirectoryOverride() {
  if (hadOld_) {
    set(old_);
  } else {
#if defined(_WIN32)
    _putenv_s(kVariable, "");
#else
    unsetenv(kVariable);
#endif
  }
}

void TemporaryDirectoryOverride::set(const std::string& directory) {
#if defined(_WIN32)
  _putenv_s(kVariable, directory.c_str());
#else
  setenv(kVariable, directory.c_str(), 1);
#endif
}

VeskError pack(const std::string& source, const std::string& archive) {
  // The texts are copied into local strings because pack and extract take writable char pointers.
  std::string sourceText = source, archiveText = archive;
  return VeskPack().pack(sourceText.data(), archiveText.data());
}

VeskError extract(const std::string& archive, const std::string& prefix,
                  const std::string& filter, bool verbose) {
  std::string archiveText = archive, filterText = filter;
  return VeskPack().extract(archiveText.data(), prefix.c_str(), filterText.data(), verbose);
}

// The text is taken by its length, not up to a NUL.
std::string errorText(const VeskError& error) {
  return std::string(error.text, static_cast<size_t>(error.length));
}

void ScratchTest::SetUp() {
  // create_directory returns false when the name already exists, so the assertion keeps a test
  // from reusing another's folder.
  fs::path root = fs::path(scratchBase()) / uniqueName("vesk-test-");
  ASSERT_TRUE(fs::create_directory(root));
  // root_ ends with the separator, so the path helpers can append names directly.
  root_ = root.string() + vesk::Env::Default()->separator();
}

void ScratchTest::TearDown() {
  std::error_code ignored;
  // Removal errors are ignored so that teardown never fails a test.
  fs::remove_all(root_, ignored);
}

}  // namespace vesk_test
