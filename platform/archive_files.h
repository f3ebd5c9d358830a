// An archive's own input and output as objects that do their own I/O, as
// the files that are packed and extracted do theirs.
#ifndef VESK_PLATFORM_ARCHIVE_FILES_H_
#define VESK_PLATFORM_ARCHIVE_FILES_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace vesk {

class File;

// What an archive opened for reading may be: a regular file, or a pipe or
// a device too, read as it comes.
enum class ArchiveSource { kRegularFile, kAnyKind };

// How an archive is written: beside its name and put in place once whole,
// or where it stands.
enum class ArchiveWriting { kWhole, kInPlace };

// An archive read by offset, from several threads at once: the position of
// the SequentialFile it belongs to is neither used nor moved.
class RandomAccessFile {
 public:
  virtual ~RandomAccessFile() = default;
  // Up to count bytes from offset; fewer only at the end or on a failure.
  virtual size_t readAt(int64_t offset, char* buffer, size_t count) const = 0;
  // Copies up to count bytes from offset to to's position, in the kernel,
  // and moves to on by what it copied. Returns that: 0 where the system or
  // the file systems can't, or where it would be slower than the caller's
  // own copy of the rest.
  virtual uint64_t copyAt(int64_t offset, File& to, uint64_t count) const = 0;
};

// An archive read front to back: a regular file, a pipe, a device. Closed
// when destroyed.
class SequentialFile {
 public:
  virtual ~SequentialFile() = default;
  // Up to count bytes; fewer only at the end or where a read fails.
  virtual size_t read(char* buffer, size_t count) = 0;
  // Moves on by count bytes, past them without reading where it can; false
  // where it can't.
  virtual bool skip(int64_t count) = 0;
  // The position from the file's start; -1 where it has none (a pipe).
  virtual int64_t position() = 0;
  // The bytes between the position and the file's end; -1 where that
  // can't be told.
  virtual int64_t remaining() = 0;
  // Copies up to count bytes from the position to to's in the kernel and
  // moves both on, as RandomAccessFile::copyAt does.
  virtual uint64_t copyTo(File& to, uint64_t count) = 0;
  // The same file read by offset, living as long as this one; nullptr where
  // it can't be (a pipe).
  virtual const RandomAccessFile* byOffset() = 0;
};

// An archive written front to back. Buffered: records go out in large
// writes, and large pieces pass the buffer.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  // Writes all count bytes; a failure shows in flush and close.
  virtual void append(const char* data, size_t count) = 0;
  // Copies up to count bytes from from's position to the end of this file
  // in the kernel and moves both on, as RandomAccessFile::copyAt does.
  virtual uint64_t appendFrom(File& from, uint64_t count) = 0;
  // Whether path names this file (through links too).
  virtual bool isAt(const std::string& path) = 0;
  // Whether a write so far failed; the buffer may hold a failure to come.
  virtual bool failed() = 0;
  // Writes out what the buffer holds; false when any write so far failed.
  virtual bool flush() = 0;
  // Flushes, and closes the file where it is its own; false when a write
  // or the close failed, with the system's reason for the first failure.
  virtual bool close() = 0;
};

// A caller's stream, for the members that take one: written from where it
// stands, as it is buffered, and left open.
std::unique_ptr<WritableFile> writeToCallersStream(FILE* stream);

}  // namespace vesk

#endif  // VESK_PLATFORM_ARCHIVE_FILES_H_
