// The texts VeskSound_extract hands to hosts. A host may keep every one it
// got: each stays readable and unchanged for as long as the library is
// loaded, whatever the thread that got it does later.
#ifndef VESK_ENTRY_HANDED_OUT_H_
#define VESK_ENTRY_HANDED_OUT_H_

#include <string>

namespace vesk {

// A lasting copy of text.
const char* handOut(const std::string& text);

// Frees every text handed out; only when the library is unloaded.
void releaseHandedOut();

}  // namespace vesk

#endif  // VESK_ENTRY_HANDED_OUT_H_
