// The operating-system services the library uses. Everything that touches the
// OS goes through Env; one implementation per system is picked by the build.
#ifndef VESK_PLATFORM_ENV_H_
#define VESK_PLATFORM_ENV_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "archive_files.h"

namespace vesk {

// Converts names between an archive's character set and the local form that
// the services here take: the locale's character set on POSIX, UTF-8 on
// Windows. Every conversion is exact: never a look-alike, never a "?".
class NameCodec {
 public:
  virtual ~NameCodec() = default;
  // False where the name has no exact form on the other side.
  virtual bool toLocal(std::string_view stored, std::string* local) = 0;
  virtual bool toStored(std::string_view local, std::string* stored) = 0;
  // The two sides' names, for messages: "CP1252", "UTF-8".
  virtual const std::string& archiveCharset() const = 0;
  virtual const std::string& localCharset() const = 0;
};

enum class EntryKind {
  kFile,
  kDirectory,
  kUnsupported,  // devices, FIFOs, sockets, links to directories, dangling links
};

struct DirEntry {
  std::string name;
  EntryKind kind = EntryKind::kUnsupported;
  const char* unsupportedBecause = "";  // why, for kUnsupported
  // A file's size. Where the listing can't tell it without asking the file
  // (sizeKnown false), reading the file tells it, or sizeOf.
  uint64_t size = 0;
  bool sizeKnown = true;
};

class File;

class DirListing {
 public:
  virtual ~DirListing() = default;
  // Stores the next entry in *entry; false when the listing has no more.
  virtual bool next(DirEntry* entry) = 0;
  // The size of a file of this listing: what the listing told, else asked
  // of the file now; 0 when it can't be told.
  virtual uint64_t sizeOf(const DirEntry& entry) = 0;
  // Opens path as Env::openFile does in mode "rb"; where path lies in the
  // listed folder, relative to it where the system allows, which spares
  // walking the whole path again. Where path names entry itself, what the
  // listing told of it spares asking again. nullptr on failure.
  virtual std::unique_ptr<File> openFile(const std::string& path, const DirEntry& entry) = 0;
};

// A file whose bytes are packed or extracted. Unbuffered: its bytes move in
// large chunks. Closed when destroyed, if close() was not called.
class File {
 public:
  virtual ~File() = default;
  // Its size when it was opened, or, for a listed file whose size the
  // listing could not tell, when it is asked.
  virtual uint64_t size() const = 0;
  // Reads up to count bytes, in one call to the system where it can. Fewer
  // than count only where the file ends or a read fails.
  virtual size_t read(char* buffer, size_t count) = 0;
  // Whether a read failed, rather than met the file's end.
  virtual bool readFailed() const = 0;
  // Asks the system to read count bytes from offset into memory in the
  // background, for a read soon to come. False where asking would not
  // help: the system can't be asked, or their first page is in memory
  // already (and so, most likely, the file).
  virtual bool willNeed(uint64_t offset, uint64_t count) {
    (void)offset;
    (void)count;
    return false;
  }
  // Writes all count bytes; false when they could not all be written.
  virtual bool write(const char* data, size_t count) = 0;
  // False when a write or the close failed.
  virtual bool close() = 0;
};

enum class PrivateDirectory {
  kCreated,
  kReused,  // existed already as our own directory that only we may write
  kTaken,   // something else stands there: someone else's, or a link
  kFailed,  // could not be made for another reason (no such parent, full disk)
};

enum class Placed {
  kDone,
  kRefused,  // a link stands in the part of the path that comes from the archive
  kFailed,   // anything else: a missing folder, a file held by another, a full disk
};

// A destination prefix held for one extraction. Names (in local form) are
// joined to the prefix as they stand, and what they add to its path is
// resolved beneath it without following a link; the prefix's own part is the
// caller's and may hold links.
class Destination {
 public:
  virtual ~Destination() = default;

  // Creates the directory prefix + name, one level. kDone when a directory
  // stands there afterwards; a link at that path is replaced by one.
  virtual Placed createDirectory(const std::string& name) = 0;

  // Creates prefix + name as a file held as "wb+" holds it, or truncates the
  // file there. A link, or a file with other hard links, is removed and a new
  // file made: what it led to is never touched. nullptr on failure, with why
  // in *placed.
  virtual std::unique_ptr<File> createFile(const std::string& name, Placed* placed) = 0;

  // Removes the file prefix + name that createFile made, once its File is
  // closed: one that could not be written whole.
  virtual bool removeFile(const std::string& name) = 0;
};

// An archive being written where the caller named it. Where a regular file
// stands, or nothing, it is written as a new file beside it (created
// exclusively) and put in its place only once whole; a link leads to the
// file that is replaced, and stays. Anything else (a FIFO, a device) is
// written in place.
class ArchiveOutput {
 public:
  // Removes the new file, unless it was put in place.
  virtual ~ArchiveOutput() = default;
  virtual WritableFile& file() = 0;
  // Whether path, a file of size bytes, is the archive being replaced or
  // the new file: neither may be packed into itself. Cheap where it is
  // neither.
  virtual bool replaces(const std::string& path, uint64_t size) = 0;
  // Cuts what was written back to its first length bytes, where the next
  // write goes: an entry taken back. False where the output is written in
  // place and can't go back.
  virtual bool dropFrom(uint64_t length) = 0;
  // Closes the file and puts the new archive in place, with the
  // permission bits of the one it replaces. False when a write, the close
  // or the replacing failed: the new file is removed, the old one left as
  // it was.
  virtual bool commit() = 0;
};

// Files to remove should SIGINT, SIGTERM or SIGHUP end the process: each is
// removed before the signal takes its usual effect. Only while the process
// leaves a signal's effect to the system; a host that handles one itself
// keeps it as it was. Windows has no such signals; there it does nothing.
class InterruptCleanup {
 public:
  virtual ~InterruptCleanup() = default;
  // Called before path, in local form, is created: from then on such a
  // signal removes it, in place of the one watched before. Never returns
  // once a signal is ending the process, so that nothing more is made.
  virtual void watch(const std::string& path) = 0;
  // Called once the creating is over: whether the file stands.
  virtual void created(bool stands) = 0;
  // The file is whole or removed: a signal leaves it.
  virtual void forget() = 0;
};

// A lock with one condition, for threads that share a queue.
class Monitor {
 public:
  virtual ~Monitor() = default;
  virtual void lock() = 0;
  virtual void unlock() = 0;
  // Called locked: unlocks, waits for notifyAll (or wakes spuriously), and
  // locks again.
  virtual void wait() = 0;
  virtual void notifyAll() = 0;
};

// Threads that run one body each; destroying the crew waits for them all.
class Crew {
 public:
  virtual ~Crew() = default;
};

struct OutputTraits {
  // Writing could raise a signal that ends the process: a pipe or socket
  // whose reader may go away.
  bool canBreak = false;
  // Someone watches it, so each line must show at once: a terminal.
  bool interactive = false;
};

class Env {
 public:
  // The environment of this operating system. It holds no state, so it is
  // neither built when the library loads nor destroyed when it unloads.
  static Env* Default();

  // The separator of local paths. Stored names always use '\\'.
  virtual char separator() const = 0;

  // The character set of an archive's names: a name the system's converter
  // knows ("CP1252", "CP932", "UTF-8"), or "raw" for bytes as they stand;
  // "" for the exported members' own (POSIX: raw; Windows: the ANSI code
  // page, as the Parts have it). nullptr when the name is unknown.
  virtual std::unique_ptr<NameCodec> openNameCodec(const std::string& charset) = 0;

  // A path as callers of the library give it (the system's 8-bit code page)
  // in the local form the services take, and back; "" where it has no exact
  // form there. On POSIX both are the bytes as they stand.
  virtual std::string fromCallerForm(const std::string& path) = 0;
  virtual std::string toCallerForm(const std::string& path) = 0;

  // Lists the directory named by pattern without its last component; that
  // component is a wildcard ("*" any run, "?" one character) the names must
  // match. The "." and ".." entries are delivered when the system has them.
  // nullptr when the directory cannot be listed.
  virtual std::unique_ptr<DirListing> listDirectory(const std::string& pattern) = 0;

  // Creates one directory level. True when a directory stands at path
  // afterwards, made now or before.
  virtual bool createDirectory(const std::string& path) = 0;

  // Opens an archive to read front to back, shared for reading only, of
  // the kinds source allows. A folder fails with the system's reason.
  // nullptr on failure.
  virtual std::unique_ptr<SequentialFile> openArchive(const std::string& path, ArchiveSource source) = 0;

  // The archive at path, to be written whole or not at all (see
  // ArchiveOutput); kInPlace: a regular file written where it stands,
  // truncated once nobody else holds it. nullptr on failure, with the
  // reason in lastFailureReason.
  virtual std::unique_ptr<ArchiveOutput> createArchive(const std::string& path, ArchiveWriting writing) = 0;

  // The cleanup of this call's files on an interrupting signal. ownThread:
  // the calling thread is one the library started, which leaves the signals
  // to the others while the cleanup lasts.
  virtual std::unique_ptr<InterruptCleanup> cleanUpOnInterrupt(bool ownThread) = 0;

  // Whether a directory stands at path and this process may create files
  // in it.
  virtual bool isWritableFolder(const std::string& path) = 0;

  // The destination for an extraction under prefix.
  virtual std::unique_ptr<Destination> openDestination(const std::string& prefix) = 0;

  // Creates a directory only its owner can use, or accepts one of ours
  // that is already there.
  virtual PrivateDirectory createPrivateDirectory(const std::string& path) = 0;

  // Creates a new private directory with a name nobody can predict inside
  // parent (which ends with the separator); its path with the separator, or
  // "" when none could be made.
  virtual std::string createUnpredictableDirectory(const std::string& parent) = 0;

  // The directory for temporary files, ending with the separator, in the
  // callers' form, as a host gets it; "" where the system gives no path
  // that names it exactly there.
  virtual std::string temporaryDirectory() = 0;

  // One 32-bit word per thread, 0 until the thread stores one: stores value
  // and returns the word it replaces. Nothing needs doing when a thread
  // ends, so threads may outlive the library.
  virtual uint32_t exchangeThreadWord(uint32_t value) = 0;

  // Gives back what the library took from the system for the process; called
  // by the load entry when the library is unloaded.
  virtual void releaseAtUnload() = 0;

  // Shows a prompt and waits for one key; returns at once on ended input.
  virtual void pause() = 0;

  // Opens a file whose bytes are packed or extracted as a buffered binary
  // stream would be in mode "rb", "wb", "rb+" or "wb+". "rb" shares reading
  // only; the others share nothing. An open that conflicts with another
  // holder fails without touching the file. nullptr on failure.
  virtual std::unique_ptr<File> openFile(const std::string& path, const char* mode) = 0;

  // The system's words for why the call just made failed.
  virtual std::string lastFailureReason() = 0;

  // What standard output is, asked once per call.
  virtual OutputTraits outputTraits() = 0;

  // Writes text to standard output in one piece; dropped when there is none.
  // With canBreak, a reader that has gone away costs the line, not the host.
  // False when it could not be written (a full disk, a closed pipe).
  virtual bool writeOutput(const char* text, size_t length, bool canBreak) = 0;

  // Threads for the vesk tool's own work; the exported members start none.
  // A monitor and a crew of threads running body, or nullptr where they
  // can't be had (then body runs on no thread).
  virtual std::unique_ptr<Monitor> newMonitor() = 0;
  virtual std::unique_ptr<Crew> startCrew(unsigned threads, const std::function<void()>& body) = 0;

  // A local name or path as the user's terminal shows it.
  virtual std::string localToTerminal(const std::string& local) = 0;

 protected:
  // Never deleted through this interface, and trivially destroyed, so that
  // the one instance needs no clean-up at exit or unload.
  ~Env() = default;
};

}  // namespace vesk

#endif  // VESK_PLATFORM_ENV_H_
