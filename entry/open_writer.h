// An archive written through the C writing API: the writer, the names
// written so far, and why the last call was refused.
#ifndef VESK_ENTRY_OPEN_WRITER_H_
#define VESK_ENTRY_OPEN_WRITER_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "env.h"
#include "handles.h"

namespace vesk {

class OpenWriter : public Handled {
 public:
  // archivePath "-" for standard output; charset nullptr for the
  // library's own.
  OpenWriter(const char* archivePath, const char* charset);
  // Abandons the archive unless close put it in place.
  ~OpenWriter() override;
  OpenWriter(const OpenWriter&) = delete;
  OpenWriter& operator=(const OpenWriter&) = delete;

  // As the VeskWriter_ entries: 0, or -1 with why in problem().
  int addDirectory(const char* name);
  int addFile(const char* name, long long size);
  int write(const char* data, size_t length);
  int close();

  const std::string& problem() const { return problem_; }

 private:
  // A name's stored form in *stored, and the folders on its way not yet
  // written in *folders; "" or why it is refused.
  std::string whyRefused(const char* name, std::string* stored, std::vector<std::string>* folders);
  // Checks a new entry and writes the folders on its way: its stored name,
  // or nullopt when refused.
  std::optional<std::string> beginEntry(const char* name);
  int refuse(const std::string& why);
  // A failed write leaves the archive unusable.
  bool writeFailed();

  Env& env_;
  std::string archivePath_;  // local form, as messages name it
  std::unique_ptr<NameCodec> codec_;
  std::vector<char> buffer_;  // the stream's, which it outlives
  std::unique_ptr<ArchiveOutput> output_;
  std::optional<ArchiveWriter> writer_;
  std::set<std::string> folders_;  // stored names written
  std::set<std::string> files_;
  std::string currentFile_;  // as the host named it
  std::string problem_;
  std::string unusable_;  // why every call is refused, once it is
};

}  // namespace vesk

#endif  // VESK_ENTRY_OPEN_WRITER_H_
