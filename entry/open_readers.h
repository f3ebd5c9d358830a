// The readers hosts opened through the C reading API and left open.
#ifndef VESK_ENTRY_OPEN_READERS_H_
#define VESK_ENTRY_OPEN_READERS_H_

namespace vesk {

// Closes every reader still open; only when the library is unloaded.
void closeOpenReaders();

}  // namespace vesk

#endif  // VESK_ENTRY_OPEN_READERS_H_
