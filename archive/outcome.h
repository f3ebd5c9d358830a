// The results an operation can return, the first failure of a call, and
// where a call tells what it met as it happens.
#ifndef VESK_ARCHIVE_OUTCOME_H_
#define VESK_ARCHIVE_OUTCOME_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "VeskPack.h"

namespace vesk {

extern const VeskError kSuccess;
extern const VeskError kOpenFailed;      // archive, source or output would not open
extern const VeskError kWriteFailed;     // a write or a close failed
extern const VeskError kEntryNotPacked;  // left out, or changed while read
extern const VeskError kArchiveDamaged;  // cut short, damaged, or a refused name

// Hears of each problem of a call as it happens, for a caller that names
// them (the vesk tool). The exported members pass none: their results stay
// exactly what they are.
class Reporter {
 public:
  virtual ~Reporter() = default;
  // The failure a problem adds to the result; its subject, a path or a
  // stored name with its record; why, in the system's words or the
  // library's ("" when there is nothing to add).
  virtual void problem(const VeskError& failure, const std::string& subject, const std::string& why) = 0;
  // Each file record an extraction meets, and whether the filter chose it.
  virtual void fileMet(bool selected) = 0;
  // The archive holds no record of this format at all; why says what it
  // is instead ("it is empty").
  virtual void notAnArchive(const std::string& why) = 0;
  // Whether a source that won't open waits for a key, as the library does
  // to reach a host's user.
  virtual bool waitsForKey() const = 0;
  // Something left out on purpose, worth saying but no failure.
  virtual void notice(const std::string& subject, const std::string& why) {
    (void)subject;
    (void)why;
  }
  // Each entry stored or written whole, where the tool prints its progress
  // line (printed or not): its name in local form below the source folder
  // or the destination prefix, and its size, -1 for a folder.
  virtual void entryDone(const std::string& localName, int64_t size) {
    (void)localName;
    (void)size;
  }
};

class Outcome {
 public:
  explicit Outcome(Reporter* reporter = nullptr) : reporter_(reporter) {}

  // Keeps the first failure met.
  void note(const VeskError& error) {
    if (!result_.failed) result_ = error;
  }
  // Keeps it, and tells the reporter what it concerns and why.
  void note(const VeskError& error, const std::string& subject, const std::string& why) {
    note(error);
    if (reporter_ != nullptr) reporter_->problem(error, subject, why);
  }
  // Tells the reporter only: something the members pass over in silence,
  // their result unchanged.
  void tell(const VeskError& error, const std::string& subject, const std::string& why) {
    if (reporter_ != nullptr) reporter_->problem(error, subject, why);
  }
  void notice(const std::string& subject, const std::string& why) {
    if (reporter_ != nullptr) reporter_->notice(subject, why);
  }
  void entryDone(const std::string& localName, int64_t size) {
    if (reporter_ != nullptr) reporter_->entryDone(localName, size);
  }
  void notAnArchive(const std::string& why) {
    note(kArchiveDamaged);
    if (reporter_ != nullptr) reporter_->notAnArchive(why);
  }
  void stop(const VeskError& error, const std::string& subject, const std::string& why) {
    note(error, subject, why);
    stopped_ = true;
  }
  // Stops for a failure said already.
  void stop(const VeskError& error) {
    note(error);
    stopped_ = true;
  }
  bool stopped() const { return stopped_; }
  const VeskError& result() const { return result_; }
  Reporter* reporter() const { return reporter_; }
  bool waitsForKey() const { return reporter_ == nullptr || reporter_->waitsForKey(); }

 private:
  Reporter* reporter_;
  VeskError result_ = kSuccess;
  bool stopped_ = false;
};

// A stored name with the number of its record (counted from 1), as problems
// name it.
std::string recordSubject(std::string_view storedName, int64_t record);

}  // namespace vesk

#endif  // VESK_ARCHIVE_OUTCOME_H_
