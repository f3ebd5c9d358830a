// Shared helpers of the tests: scratch folders, files, hand-made archives,
// captured standard output and child processes.
#ifndef VESK_TESTS_TEST_SUPPORT_H_
#define VESK_TESTS_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "VeskPack.h"
#include "env.h"

namespace vesk_test {

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);
bool exists(const std::string& path);
void makeDirectory(const std::string& path);

// Every regular file and directory below root, as "d name" or
// "f name <content>", sorted; the fingerprint of a tree.
std::vector<std::string> treeListing(const std::string& root);

// Writes an archive record by record.
class ArchiveBuilder {
 public:
  ArchiveBuilder& header(const std::string& tag, const std::string& size, const std::string& name);
  ArchiveBuilder& directory(const std::string& name) { return header("ordner", "", name); }
  // A file record and its data records, the last padded with zeros.
  ArchiveBuilder& file(const std::string& name, const std::string& content);
  ArchiveBuilder& data(const std::string& bytes);  // zero-padded to whole records
  ArchiveBuilder& raw(const std::string& bytes);
  ArchiveBuilder& end() { return header("end", "", ""); }
  const std::string& bytes() const { return bytes_; }
  void writeTo(const std::string& path) const { writeFile(path, bytes_); }

 private:
  std::string bytes_;
};

// Whether output holds line directly followed by the prompt of "pause": ours
// on POSIX, the command processor's own (in the system's language) on Windows.
bool pausedAfter(const std::string& output, const std::string& line);

// The folder for scratch files, fixed when the tests start.
const std::string& scratchBase();

// Runs body with standard output going to a file; returns what it printed.
std::string captureStdout(const std::function<void()>& body);

// Runs each body on a new thread of its own, all at once, and waits for all.
// (The library's Windows build has no std::thread.)
void runOnThreads(const std::vector<std::function<void()>>& bodies);

#if defined(_WIN32)
// An ANSI text as Windows' Unicode services take it.
std::wstring widened(const std::string& ansi);
#else
// Runs body in a forked child; returns its exit status, or 128 + signal.
int runInChild(const std::function<int()>& body);

// Makes a system call fail with ENOSYS in this process from now on, as on a
// kernel that lacks it (a seccomp filter); with argument at least 0, only
// where that argument is value. False if it can't.
bool refuseSystemCall(long number, int argument = -1, uint32_t value = 0);

// Whether the library makes Linux's own calls (openat2, splice,
// copy_file_range), which tests refuse to try what stands in for them. A
// build with VESK_PORTABLE_POSIX makes none, so has none to refuse.
#if defined(VESK_PORTABLE_POSIX)
constexpr bool kLinuxCalls = false;
#else
constexpr bool kLinuxCalls = true;
#endif
#endif

struct ToolRun {
  int status;  // -1 when it did not exit (Windows ends it after two minutes)
  std::string out, err;
};

// Runs the vesk tool in root + folder with the given arguments (a command
// line as a shell splits it at spaces), standard input read from the file
// input or else ended, its output caught in files in root; on POSIX with
// TMPDIR at root and behind runner (a command that runs it: as another
// user, say).
ToolRun runTool(const std::string& root, const std::string& arguments, const std::string& folder = "",
                const std::string& input = "", const std::string& runner = "");

// Holds path open through the library's files until destroyed: from
// another process where the system allows it.
class HeldFile {
 public:
  HeldFile(const std::string& path, const char* mode);
  ~HeldFile();
  bool held() const { return held_; }

 private:
#if defined(_WIN32)
  std::unique_ptr<vesk::File> file_;
#else
  int pid_ = -1;
  int release_ = -1;
#endif
  bool held_ = false;
};

// Points the library's temporary-files directory elsewhere for a while.
class TemporaryDirectoryOverride {
 public:
  explicit TemporaryDirectoryOverride(const std::string& directory);
  ~TemporaryDirectoryOverride();

 private:
#if defined(_WIN32)
  static constexpr const char* kVariable = "TMP";
#else
  static constexpr const char* kVariable = "TMPDIR";
#endif
  void set(const std::string& directory);
  std::string old_;
  bool hadOld_ = false;
};

// The library's calls take mutable texts; these wrap them for std::string.
VeskError pack(const std::string& source, const std::string& archive);
VeskError extract(const std::string& archive, const std::string& prefix,
                  const std::string& filter = "*", bool verbose = false);

std::string errorText(const VeskError& error);

// A fresh folder per test, removed afterwards.
class ScratchTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string path(const std::string& name) const { return root_ + name; }
  std::string root_;  // ends with the separator
};

}  // namespace vesk_test

#endif  // VESK_TESTS_TEST_SUPPORT_H_
