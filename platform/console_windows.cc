#include <windows.h>

#include "console.h"
#include "stream_files.h"
#include "windows_services.h"

namespace vesk {
namespace console {

FILE* silence() { return silenceWindowsStreams(); }
std::unique_ptr<SequentialFile> standardInput() {
  FILE* stream = windowsStandardInput();
  return stream == nullptr ? nullptr : std::unique_ptr<SequentialFile>(new StreamReader(stream));
}
std::unique_ptr<WritableFile> takeStandardOutput() {
  FILE* stream = takeWindowsStandardOutput();
  return stream == nullptr ? nullptr : std::unique_ptr<WritableFile>(new StreamWriter(stream, true));
}
bool isTerminal(FILE* stream) { return isWindowsTerminal(stream); }

void holdInterruptsOncePacked() {}

// Those of the process's affinity: a process runs in one processor group
// unless it asks for more, and this mask is that group's.
unsigned onlineProcessors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 1;
  unsigned count = 0;
  for (; process != 0; process &= process - 1) ++count;
  return count > 0 ? count : 1;
}

std::string toTerminalEncoding(const std::string& windows1252) {
  const UINT codePage = GetConsoleOutputCP();
  if (codePage == 0 || codePage == 1252) return windows1252;
  std::wstring wide;
  (void)fromCodePage(1252, windows1252, false, &wide);
  return shownIn(codePage, wide);
}

}  // namespace console
}  // namespace vesk
