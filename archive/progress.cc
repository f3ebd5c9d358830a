#include "progress.h"

#include <charconv>

namespace vesk {
namespace {

// A write of at most this much reaches a pipe in one piece (PIPE_BUF on
// Linux), so lines from several writers never tear.
constexpr size_t kBlockBytes = 4096;

}  // namespace

Progress::Progress(Env* env, Reporter* reporter, bool shown)
    : env_(env), reporter_(reporter), output_(shown ? env->outputTraits() : OutputTraits()), shown_(shown) {}

Progress::~Progress() { flush(); }

void Progress::flush() {
  if (held_.empty()) return;
  const bool written = env_->writeOutput(held_.data(), held_.size(), output_.canBreak);
  held_.clear();
  if (written || lost_) return;
  lost_ = true;
  if (reporter_ != nullptr) reporter_->problem(kWriteFailed, "standard output", env_->lastFailureReason());
}

void Progress::line(std::initializer_list<std::string_view> parts) {
  if (!shown_) return;
  size_t length = 0;
  for (std::string_view part : parts) length += part.size();
  if (held_.size() + length > kBlockBytes) flush();
  for (std::string_view part : parts) held_.append(part);
  if (output_.interactive || length > kBlockBytes) flush();
}

Decimal::Decimal(int64_t value) {
  length_ = static_cast<size_t>(std::to_chars(digits_, digits_ + sizeof digits_, value).ptr - digits_);
}

}  // namespace vesk
