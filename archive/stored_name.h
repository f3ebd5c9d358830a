// Stored names separate their components with '\\'; local paths with the
// platform's separator, in the local character set.
#ifndef VESK_ARCHIVE_STORED_NAME_H_
#define VESK_ARCHIVE_STORED_NAME_H_

#include <string>
#include <string_view>

#include "env.h"
#include "outcome.h"

namespace vesk {

constexpr char kStoredSeparator = '\\';

std::string toStoredName(std::string_view localPath, char localSeparator);
std::string toLocalPath(std::string_view storedName, char localSeparator);

// Whether a stored name may be extracted here: "" with its local path in
// *local, else why not (no form in the local character set, a name that
// would lead outside or that this system can't hold, or one too long
// here). *failure, where given, is what the refusal adds to the result: a
// name too long here is no damage, but a file that won't open.
std::string whyNotExtractable(Env& env, std::string_view storedName, NameCodec& codec, std::string* local,
                              const VeskError** failure = nullptr);

// A filter typed in local form as it is matched against local names: its
// "/" and "\\" both stand for the separator, on Windows as elsewhere.
std::string localFilter(std::string filter, char localSeparator);

// A stored name as a problem names it: in local form where asked and where
// it has one, else its bytes with local separators where asked.
std::string shownName(Env& env, std::string_view storedName, NameCodec& codec, bool shownLocal);

// A name in a progress line: as stored, or its local form as the terminal
// shows it, escaped as list shows it.
std::string lineName(Env& env, std::string_view storedName, const std::string& localName, bool shownLocal);

}  // namespace vesk

#endif  // VESK_ARCHIVE_STORED_NAME_H_
