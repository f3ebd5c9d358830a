// The archive files over a stdio stream, for the platforms' own use: the
// shared part in stream_files.cc, what each system does its own way in
// stream_files_posix.cc and stream_files_windows.cc.
#ifndef VESK_PLATFORM_STREAM_FILES_H_
#define VESK_PLATFORM_STREAM_FILES_H_

#include <cstdio>
#include <vector>

#include "archive_files.h"

namespace vesk {

class StreamReader : public SequentialFile, private RandomAccessFile {
 public:
  // Takes a stream of our own, just opened for reading.
  explicit StreamReader(FILE* stream);
  ~StreamReader() override;
  StreamReader(const StreamReader&) = delete;
  StreamReader& operator=(const StreamReader&) = delete;

  size_t read(char* buffer, size_t count) override;
  bool skip(int64_t count) override;
  int64_t position() override;
  int64_t remaining() override;
  uint64_t copyTo(File& to, uint64_t count) override;
  const RandomAccessFile* byOffset() override;

 private:
  size_t readAt(int64_t offset, char* buffer, size_t count) const override;
  uint64_t copyAt(int64_t offset, File& to, uint64_t count) const override;
  // What the system needs to read by offset beside the stream: Windows
  // keeps a handle of its own. False where it can't.
  bool openByOffset();
  void closeByOffset();

  FILE* stream_;
  std::vector<char> buffer_;
  bool byOffsetTried_ = false;
  bool byOffsetOpen_ = false;
  void* byOffsetHandle_ = nullptr;
};

class StreamWriter : public WritableFile {
 public:
  // owned: a stream of our own, just opened, given a large buffer and closed
  // with this object; else a caller's, used as it stands and left open.
  StreamWriter(FILE* stream, bool owned);
  ~StreamWriter() override;
  StreamWriter(const StreamWriter&) = delete;
  StreamWriter& operator=(const StreamWriter&) = delete;

  void append(const char* data, size_t count) override;
  uint64_t appendFrom(File& from, uint64_t count) override;
  bool isAt(const std::string& path) override;
  bool failed() override;
  bool flush() override;
  bool close() override;
  // Cuts the file back to its first length bytes, where the next write
  // goes; false where it can't.
  bool truncate(uint64_t length);

 private:
  // Writes past the buffer, after what it holds, in one call where the
  // system allows; how many bytes it wrote.
  size_t writePastBuffer(const char* data, size_t count);

  FILE* stream_;
  bool owned_;
  std::vector<char> buffer_;
};

}  // namespace vesk

#endif  // VESK_PLATFORM_STREAM_FILES_H_
