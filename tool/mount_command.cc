// vesk mount: an archive as a read-only file system, its files read by
// offset straight from the archive.
#include <memory>
#include <string>

#include "archive_index.h"
#include "command_support.h"
#include "commands.h"
#include "env.h"
#include "mount.h"
#include "outcome.h"

namespace vesk_tool {
namespace {

using vesk::Env;

// Tells an archive that is none, which is not mounted.
class MountReporter : public ToolReporter {
 public:
  using ToolReporter::ToolReporter;
  void notAnArchive(const std::string& why) override {
    ToolReporter::notAnArchive(why);
    none_ = true;
  }
  bool sawNoArchive() const { return none_; }

 private:
  bool none_ = false;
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
  MountReporter reporter(archive);
  // A regular file only: its bytes are read by offset.
  const std::unique_ptr<vesk::SequentialFile> stream = env->openArchive(local, vesk::ArchiveSource::kRegularFile);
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
