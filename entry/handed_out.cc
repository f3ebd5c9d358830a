#include "handed_out.h"

#include <atomic>

namespace vesk {
namespace {

struct HandedOut {
  HandedOut* next;
  std::string text;
};

// Pushed onto without a lock, and constant-initialized, so that neither a
// lock nor the list costs anything when the library loads or a thread ends.
std::atomic<HandedOut*> handedOut{nullptr};

}  // namespace

const char* handOut(const std::string& text) {
  auto* kept = new HandedOut{handedOut.load(std::memory_order_relaxed), text};
  while (!handedOut.compare_exchange_weak(kept->next, kept, std::memory_order_release,
                                          std::memory_order_relaxed)) {
  }
  return kept->text.c_str();
}

void releaseHandedOut() {
  HandedOut* kept = handedOut.exchange(nullptr, std::memory_order_acquire);
  while (kept != nullptr) {
    HandedOut* next = kept->next;
    delete kept;
    kept = next;
  }
}

}  // namespace vesk
