// VeskArchive_pack and VeskArchive_extract: VeskPack's work for hosts that
// can only call plain C functions; and the same with a character set for
// names, for programs that want every problem named and each entry told.
#include <memory>
#include <string>

#include "VeskPack.h"
#include "VeskSound.h"
#include "env.h"
#include "operations.h"
#include "outcome.h"

namespace {

// Hands each problem, and each entry done, to the caller's handlers; never
// waits for a key.
class HandlerReporter : public vesk::Reporter {
 public:
  HandlerReporter(VeskProblemHandler handler, void* context, std::string archive,
                  VeskProgressHandler progress = nullptr)
      : handler_(handler), progress_(progress), context_(context), archive_(std::move(archive)) {}

  void problem(const VeskError& failure, const std::string& subject, const std::string& why) override {
    if (handler_ != nullptr) handler_(context_, subject.c_str(), failure.text, why.c_str());
  }
  void fileMet(bool selected) override {
    ++files_;
    if (selected) ++selected_;
  }
  void notAnArchive(const std::string& why) override {
    problem(vesk::kArchiveDamaged, archive_, "not a vesk archive: " + why);
  }
  bool waitsForKey() const override { return false; }
  void entryDone(const std::string& localName, int64_t size) override {
    if (progress_ != nullptr) progress_(context_, localName.c_str(), size);
  }

  // Whether files were met and the filter chose none of them.
  bool noneSelected() const { return files_ > 0 && selected_ == 0; }

 private:
  VeskProblemHandler handler_;
  VeskProgressHandler progress_;
  int files_ = 0;
  int selected_ = 0;
  void* context_;
  std::string archive_;  // in local form
};

// The codec for charset, or nullptr with the handler told.
std::unique_ptr<vesk::NameCodec> openCodec(const char* charset, HandlerReporter& reporter) {
  std::unique_ptr<vesk::NameCodec> codec = vesk::Env::Default()->openNameCodec(charset != nullptr ? charset : "");
  if (codec == nullptr) reporter.problem(vesk::kOpenFailed, charset, "unknown character set");
  return codec;
}

}  // namespace

// Nothing may cross into a host that may not be C++; a path that can't even
// be copied counts as one that does not open.
extern "C" VESK_API const char* VESK_CDECL VeskArchive_pack(const char* sourceDirectory, const char* archivePath) {
  try {
    if (sourceDirectory == nullptr || archivePath == nullptr) return vesk::kOpenFailed.text;
    // As VeskPack::pack, except that the archive there is replaced only by
    // a whole one: a failure leaves it as it was.
    const std::unique_ptr<vesk::NameCodec> codec = vesk::Env::Default()->openNameCodec("");
    return vesk::packTreeWhole(sourceDirectory, archivePath, nullptr, vesk::Handling::forMembers(*vesk::Env::Default(), *codec)).text;
  } catch (...) {
    return vesk::kOpenFailed.text;
  }
}

extern "C" VESK_API const char* VESK_CDECL VeskArchive_extract(const char* archivePath, const char* destinationPrefix,
                                                              const char* filter, int verbose) {
  try {
    if (archivePath == nullptr || destinationPrefix == nullptr) return vesk::kOpenFailed.text;
    std::string archive = archivePath, selection = filter != nullptr ? filter : "*";
    return VeskPack().extract(archive.data(), destinationPrefix, selection.data(), verbose != 0).text;
  } catch (...) {
    return vesk::kOpenFailed.text;
  }
}

extern "C" VESK_API const char* VESK_CDECL VeskArchive_packCharset(const char* sourceDirectory,
                                                                  const char* archivePath, const char* charset,
                                                                  VeskProblemHandler handler, void* context) {
  return VeskArchive_packProgress(sourceDirectory, archivePath, charset, handler, context, nullptr);
}

extern "C" VESK_API const char* VESK_CDECL VeskArchive_extractCharset(const char* archivePath,
                                                                     const char* destinationPrefix,
                                                                     const char* filter, const char* charset,
                                                                     VeskProblemHandler handler, void* context) {
  return VeskArchive_extractProgress(archivePath, destinationPrefix, filter, charset, handler, context, nullptr);
}

extern "C" VESK_API const char* VESK_CDECL VeskArchive_packProgress(const char* sourceDirectory,
                                                                   const char* archivePath, const char* charset,
                                                                   VeskProblemHandler handler, void* context,
                                                                   VeskProgressHandler progress) {
  try {
    HandlerReporter reporter(handler, context, "", progress);
    if (sourceDirectory == nullptr || archivePath == nullptr) {
      reporter.problem(vesk::kOpenFailed, "", "no path given");
      return vesk::kOpenFailed.text;
    }
    const std::unique_ptr<vesk::NameCodec> codec = openCodec(charset, reporter);
    if (codec == nullptr) return vesk::kOpenFailed.text;
    const vesk::Handling handling = vesk::Handling::forPrograms(*vesk::Env::Default(), *codec);
    return vesk::packTreeWhole(sourceDirectory, archivePath, &reporter, handling).text;
  } catch (...) {
    return vesk::kOpenFailed.text;
  }
}

extern "C" VESK_API const char* VESK_CDECL VeskArchive_extractProgress(const char* archivePath,
                                                                      const char* destinationPrefix,
                                                                      const char* filter, const char* charset,
                                                                      VeskProblemHandler handler, void* context,
                                                                      VeskProgressHandler progress) {
  try {
    vesk::Env* env = vesk::Env::Default();
    if (archivePath == nullptr || destinationPrefix == nullptr) {
      HandlerReporter(handler, context, "").problem(vesk::kOpenFailed, "", "no path given");
      return vesk::kOpenFailed.text;
    }
    const std::string archive = env->fromCallerForm(archivePath);
    HandlerReporter reporter(handler, context, archive, progress);
    const std::unique_ptr<vesk::NameCodec> codec = openCodec(charset, reporter);
    if (codec == nullptr) return vesk::kOpenFailed.text;
    const std::unique_ptr<vesk::SequentialFile> stream = env->openArchive(archive, vesk::ArchiveSource::kAnyKind);
    if (stream == nullptr) {
      reporter.problem(vesk::kOpenFailed, archive, env->lastFailureReason());
      return vesk::kOpenFailed.text;
    }
    const vesk::Handling handling = vesk::Handling::forPrograms(*env, *codec);
    const std::string prefix = env->fromCallerForm(destinationPrefix);
    // The prefix's folder is made only for an archive that shows an entry.
    auto makeDestination = [&] {
      if (vesk::makeDestinationFolder(env, prefix)) return true;
      const bool named = prefix.size() > 1 && prefix.back() == env->separator();
      reporter.problem(vesk::kOpenFailed, named ? prefix.substr(0, prefix.size() - 1) : prefix,
                       env->lastFailureReason());
      return false;
    };
    const VeskError result = vesk::extractOpenedArchive(*stream, destinationPrefix, filter != nullptr ? filter : "*",
                                                        false, &reporter, handling, 1, makeDestination);
    if (filter == nullptr || !reporter.noneSelected()) return result.text;
    // As the tool exits 1: a filter that selects nothing is a failure.
    reporter.problem(vesk::kOpenFailed, filter, "no file of " + archive + " matches this filter");
    return result.failed ? result.text : vesk::kOpenFailed.text;
  } catch (...) {
    return vesk::kOpenFailed.text;
  }
}
