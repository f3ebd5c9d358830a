// An Env that hands every service to another, for a test that replaces one
// service and keeps the rest (a failed open at the third call, a full disk).
#ifndef VESK_PLATFORM_ENV_WRAPPER_H_
#define VESK_PLATFORM_ENV_WRAPPER_H_

#include "env.h"

namespace vesk {

// Every service goes straight to target_, and nothing of its own is added, so a subclass overrides
// only the calls it changes and inherits the rest unchanged.
class EnvWrapper : public Env {
 public:
  // target is kept as given, never copied or owned; it must be non-null and outlive the wrapper,
  // since each forwarded call dereferences it.
  explicit EnvWrapper(Env* target) : target_(target) {}
  // Deletes nothing: the wrapped Env stays the caller's to free.
  virtual ~EnvWrapper() = default;
  // Copying is deleted, so two wrappers can never quietly share one target through a copy.
  EnvWrapper(const EnvWrapper&) = delete;
  EnvWrapper& operator=(const EnvWrapper&) = delete;

  // Lets an override fall back to the wrapped behaviour, for example to fail only the third open
  // and pass the others through to target().
  Env* target() const { return target_; }

  char separator() const override { return target_->separator(); }
  std::unique_ptr<NameCodec> openNameCodec(const std::string& charset) override {
    return target_->openNameCodec(charset);
  }
  std::string fromCallerForm(const std::string& path) override { return target_->fromCallerForm(path); }
  std::string toCallerForm(const std::string& path) override { return target_->toCallerForm(path); }
  std::unique_ptr<DirListing> listDirectory(const std::string& pattern) override {
    return target_->listDirectory(pattern);
  }
  bool createDirectory(const std::string& path) override { return target_->createDirectory(path); }
  std::unique_ptr<SequentialFile> openArchive(const std::string& path, ArchiveSource source) override {
    return target_->openArchive(path, source);
  }
  std::unique_ptr<ArchiveOutput> createArchive(const std::string& path, ArchiveWriting writing) override {
    return target_->createArchive(path, writing);
  }
  std::unique_ptr<InterruptCleanup> cleanUpOnInterrupt(bool ownThread) override {
    return target_->cleanUpOnInterrupt(ownThread);
  }
  bool isWritableFolder(const std::string& path) override { return target_->isWritableFolder(path); }
  std::unique_ptr<Destination> openDestination(const std::string& prefix) override {
    return target_->openDestination(prefix);
  }
  PrivateDirectory createPrivateDirectory(const std::string& path) override {
    return target_->createPrivateDirectory(path);
  }
  std::string createUnpredictableDirectory(const std::string& parent) override {
    return target_->createUnpredictableDirectory(parent);
  }
  std::string temporaryDirectory() override { return target_->temporaryDirectory(); }
  // The word is stored by the target, so the wrapper and the target read and write one word per
  // thread.
  uint32_t exchangeThreadWord(uint32_t value) override { return target_->exchangeThreadWord(value); }
  void releaseAtUnload() override { target_->releaseAtUnload(); }
  void pause() override { target_->pause(); }
  std::unique_ptr<File> openFile(const std::string& path, const char* mode) override {
    return target_->openFile(path, mode);
  }
  // The reason comes from the target's own reading of the last system error; an override that
  // fails without a system call reports whatever that error last held.
  std::string lastFailureReason() override { return target_->lastFailureReason(); }
  OutputTraits outputTraits() override { return target_->outputTraits(); }
  bool writeOutput(const char* text, size_t length, bool canBreak) override {
    return target_->writeOutput(text, length, canBreak);
  }
  std::unique_ptr<Monitor> newMonitor() override { return target_->newMonitor(); }
  std::unique_ptr<Crew> startCrew(unsigned threads, const std::function<void()>& body) override {
    return target_->startCrew(threads, body);
  }
  std::string localToTerminal(const std::string& local) override { return target_->localToTerminal(local); }

 private:
  // Non-owning pointer, fixed at construction.
  Env* target_;
};

}  // namespace vesk

#endif  // VESK_PLATFORM_ENV_WRAPPER_H_
