// vesk mount: an archive as a read-only file system, its files read by
// offset straight from the archive.
#include <memory>
#include <string>

#include "archive_index.h"
#include "commands.h"
#include "console.h"
#include "env.h"
#include "mount.h"
#include "outcome.h"

namespace vesk_tool {
namespace {

using vesk::Env;

// Names each problem the index meets, as the other commands name them.
class MountReporter : public vesk::Reporter {
 public:
  explicit MountReporter(const std::string& archive) : archive_(archive) {}

  void problem(const VeskError& failure, const std::string& subject, const std::string& why) override {
    complain(Env::Default()->localToTerminal(subject),
             vesk::console::toTerminalEncoding(std::string(failure.text, failure.length)), why);
    ++problems_;
  }
  void fileMet(bool) override {}
  void notAnArchive(const std::string& why) override {
    complain(Env::Default()->localToTerminal(archive_), "not a vesk archive", why);
    notAnArchive_ = true;
  }
  bool waitsForKey() const override { return false; }

  int problems() const { return problems_; }
  bool sawNoArchive() const { return notAnArchive_; }

 private:
  std::string archive_;
  int problems_ = 0;
  bool notAnArchive_ = false;
};

}  // namespace

int mountCommand(const Invocation& call) {
  const std::string& archive = call.operands[0];
  Env* env = Env::Default();
  // Files are read by offset, long after the command has returned.
  if (archive == kStandardStream) {
    complain("", "standard input can't be mounted; a file named \"-\" is ./-");
    return 2;
  }
  const std::string unavailable = vesk::whyMountUnavailable();
  if (!unavailable.empty()) {
    complain("mount", unavailable);
    return 2;
  }
  const std::string local = env->fromCallerForm(archive);
  MountReporter reporter(local);
  const std::unique_ptr<vesk::SequentialFile> stream = env->openArchive(local, false);
  if (stream == nullptr) {
    reporter.problem(vesk::kOpenFailed, local, env->lastFailureReason());
    return 1;
  }
  const vesk::RandomAccessFile* byOffset = stream->byOffset();
  if (byOffset == nullptr) {
    complain(env->localToTerminal(local), "can't be read by offset", env->lastFailureReason());
    return 1;
  }
  vesk::Outcome outcome(&reporter);
  const std::unique_ptr<vesk::ArchiveIndex> index =
      vesk::ArchiveIndex::build(*env, *byOffset, stream->remaining(), call.codec, outcome);
  if (reporter.sawNoArchive()) return 1;
  // What could be read is mounted; the problems named make the status 1.
  vesk::MountRequest request;
  request.mountPoint = env->fromCallerForm(call.operands[1]);
  request.source = local;
  request.foreground = call.foreground;
  request.status = reporter.problems() > 0 ? 1 : 0;
  std::string failure;
  const int status = vesk::serveMount(*index, *byOffset, request, &failure);
  if (!failure.empty()) complain(env->localToTerminal(request.mountPoint), "can't be mounted", failure);
  return status;
}

}  // namespace vesk_tool
