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

// The tool extracts on one thread here: this runtime has no threads of the
// language, and Wine, where Windows builds are tested, tells nothing of how
// fast Windows creates files side by side.
unsigned onlineProcessors() { return 1; }

std::string toTerminalEncoding(const std::string& windows1252) {
  const UINT codePage = GetConsoleOutputCP();
  if (codePage == 0 || codePage == 1252) return windows1252;
  std::wstring wide;
  (void)fromCodePage(1252, windows1252, false, &wide);
  return shownIn(codePage, wide);
}

}  // namespace console
}  // namespace vesk
