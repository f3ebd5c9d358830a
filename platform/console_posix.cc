/*
 * Forwards the console entries to the POSIX stream helpers, wrapping each returned FILE* in a
 * StreamReader or StreamWriter, counts the online processors for worker threads, and converts
 * Windows-1252 text to the locale's charset through iconv.
 */
#include <iconv.h>
#include <unistd.h>

#include "console.h"
#include "posix_interrupts.h"
#include "posix_names.h"
#include "posix_streams.h"
#include "stream_files.h"

namespace vesk {
namespace console {

FILE* silence() { return silencePosixStreams(); }
std::unique_ptr<SequentialFile> standardInput() {
  FILE* stream = posixStandardInput();
  return stream == nullptr ? nullptr : std::unique_ptr<SequentialFile>(new StreamReader(stream));
}
std::unique_ptr<WritableFile> takeStandardOutput() {
  FILE* stream = takePosixStandardOutput();
  return stream == nullptr ? nullptr : std::unique_ptr<WritableFile>(new StreamWriter(stream, true));
}
bool isTerminal(FILE* stream) { return isatty(fileno(stream)) == 1; }

void holdInterruptsOncePacked() { holdInterruptsOnceArchived(); }

unsigned onlineProcessors() {
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf gives -1 where the count is unknown, so the tool falls back to one thread.
  return online > 0 ? static_cast<unsigned>(online) : 1;
}

std::string toTerminalEncoding(const std::string& windows1252) {
  iconv_t converter = iconv_open((localCharset() + "//TRANSLIT").c_str(), "WINDOWS-1252");
  // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open's documented failure value
  if (converter == reinterpret_cast<iconv_t>(-1)) return windows1252;
  std::string input = windows1252;
  // Four output bytes per input byte plus four: 10 input bytes get a 44-byte buffer.
  std::string output(input.size() * 4 + 4, '\0');
  char* in = input.data();
  char* out = output.data();
  size_t inLeft = input.size(), outLeft = output.size();
  size_t converted = iconv(converter, &in, &inLeft, &out, &outLeft);
  iconv_close(converter);
  // On any conversion failure, a full buffer included, the text goes out unconverted.
  if (converted == static_cast<size_t>(-1)) return windows1252;
  // outLeft is the unused tail: 44 reserved with 30 left keeps 14 bytes.
  output.resize(output.size() - outLeft);
  return output;
}

}  // namespace console
}  // namespace vesk
