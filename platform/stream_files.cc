#include "stream_files.h"

namespace vesk {
namespace {

// Records move through the streams in pieces of this size.
constexpr size_t kBufferBytes = size_t{64} * 1024;

void giveBuffer(FILE* stream, std::vector<char>& buffer) {
  buffer.resize(kBufferBytes);
  // Should it fail, the stream keeps its default buffer, which works too.
  (void)std::setvbuf(stream, buffer.data(), _IOFBF, buffer.size());
}

}  // namespace

StreamReader::StreamReader(FILE* stream) : stream_(stream) { giveBuffer(stream_, buffer_); }

StreamReader::~StreamReader() {
  closeByOffset();
  (void)std::fclose(stream_);  // only read
}

size_t StreamReader::read(char* buffer, size_t count) { return std::fread(buffer, 1, count, stream_); }

const RandomAccessFile* StreamReader::byOffset() {
  if (!byOffsetTried_) {
    byOffsetTried_ = true;
    byOffsetOpen_ = position() >= 0 && remaining() >= 0 && openByOffset();
  }
  return byOffsetOpen_ ? this : nullptr;
}

StreamWriter::StreamWriter(FILE* stream, bool owned) : stream_(stream), owned_(owned) {
  if (owned_) giveBuffer(stream_, buffer_);
}

StreamWriter::~StreamWriter() {
  if (owned_ && stream_ != nullptr) (void)std::fclose(stream_);
}

void StreamWriter::append(const char* data, size_t count) {
  // A piece as large as the buffer goes past it, which saves a copy and a
  // second write.
  const size_t written = count >= kBufferBytes ? writePastBuffer(data, count) : 0;
  (void)std::fwrite(data + written, 1, count - written, stream_);  // failures show in the error flag
}

std::unique_ptr<WritableFile> writeToCallersStream(FILE* stream) {
  return std::unique_ptr<WritableFile>(new StreamWriter(stream, false));
}

bool StreamWriter::failed() { return std::ferror(stream_) != 0; }

bool StreamWriter::flush() { return std::fflush(stream_) == 0 && std::ferror(stream_) == 0; }

}  // namespace vesk
