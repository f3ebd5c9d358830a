// Packing and extracting with a reporter: what VeskPack's members do, for a
// caller inside the project (the vesk tool, the C entries) that names each
// problem, never waits for a key, chooses the archive's character set, and
// may ask for an archive written whole or not at all. The members pass no
// reporter, the exported members' own set, and names shown as stored.
#ifndef VESK_ARCHIVE_OPERATIONS_H_
#define VESK_ARCHIVE_OPERATIONS_H_

#include <cstdio>
#include <functional>

#include "VeskPack.h"
#include "env.h"
#include "meter.h"
#include "outcome.h"
#include "selection.h"

namespace vesk {

// How names are shown and failures met, made by naming whose ways to keep.
struct Handling {
  // The exported members' ways: names as stored, stop at a file that won't
  // open, a line for every record.
  static Handling forMembers(Env& env, NameCodec& codec) { return Handling(env, codec); }
  // The vesk tool's: local names, carrying on past failures.
  static Handling forTool(Env& env, NameCodec& codec) {
    Handling handling(env, codec);
    handling.shownLocal = true;
    handling.carriesOn = true;
    return handling;
  }
  // The C entries for programs: the tool's, without progress lines.
  static Handling forPrograms(Env& env, NameCodec& codec) {
    Handling handling = forTool(env, codec);
    handling.packLines = false;
    return handling;
  }

  // The system's services, chosen by the caller at its edge (a test's
  // may inject faults).
  Env& env;
  NameCodec& codec;  // between the archive's character set and local names
  // Progress lines and problems show names in local form, as the terminal
  // shows them ("/" between folders on POSIX); else as they are stored.
  bool shownLocal = false;
  // Extraction goes on past an entry it can't write, removes a file it
  // could not write whole (also when a signal ends the process), and
  // prints a line only for what it writes or makes. Else it keeps the
  // members' ways: it stops at a file that won't open, keeps what it
  // wrote, and prints a line for every file record.
  // Packing stores a file as it is, or not at all: one that changes while
  // read is taken back out where the archive allows it, else what was
  // stored is said; a line is printed only for what is stored. Else the
  // members' ways: the size the listing told, a line for every file.
  bool carriesOn = false;
  // Packing prints its progress lines (extraction's are asked for by its
  // verbose); the C entries for programs print none.
  bool packLines = true;
  // The tool's further choices. Where given, selection chooses the files to
  // extract in place of the filter, in the form names are matched in, and
  // packing leaves out the entries it excludes, a folder with its tree.
  Selection* selection = nullptr;
  // Packing takes each folder's entries in byte order of their stored
  // names, not in the listing's: the same tree gives the same archive
  // anywhere.
  bool sortedByName = false;
  // Hears of each entry done.
  Meter* meter = nullptr;

 private:
  Handling(Env& services, NameCodec& names) : env(services), codec(names) {}
};

// Paths are in the callers' form (Env::fromCallerForm). packTree writes the
// archive in place, as VeskPack::pack does; packTreeWhole replaces it only
// once it is whole, and not at all when the source folder can't be listed.
// With more than one job, threads read the files ahead of the packing,
// which still reads, writes and says everything on the calling thread,
// byte for byte as with one.
VeskError packTree(const char* sourceDirectory, const char* archivePath, Reporter* reporter,
                   const Handling& handling);
VeskError packTreeWhole(const char* sourceDirectory, const char* archivePath, Reporter* reporter,
                        const Handling& handling, unsigned jobs = 1);
// Into a file that stays open (standard output); archiveName names it in
// messages.
VeskError packTreeInto(WritableFile& archive, const char* archiveName, const char* sourceDirectory, Reporter* reporter,
                       const Handling& handling, unsigned jobs = 1);

// Makes the destination once the archive shows its first entry, so that
// one that shows none (no archive at all) makes nothing; false where it
// can't, with why said: nothing is extracted then.
using DestinationMaker = std::function<bool()>;

// Makes the folder a destination prefix ends in (the prefix itself where it
// ends with the separator), and every folder above it; whether it stands
// and may be written, with the system's reason where not.
bool makeDestinationFolder(Env* env, const std::string& localPrefix);

// VeskPack::extract's work on an archive its caller has just opened for
// reading (Env::openArchive, standard input) and read nothing from yet. Where names are shown in local
// form, the filter is in local form too and matched against local names
// (see localFilter); else its bytes are matched against stored names.
// makeDestination, where given, runs before the first entry. Where the caller carries on
// and asks for more than one job, that many threads write the files, with
// the same result, lines and messages in the same order.
VeskError extractOpenedArchive(SequentialFile& archive, const char* destinationPrefix, const char* filter, bool verbose,
                               Reporter* reporter, const Handling& handling, unsigned jobs,
                               DestinationMaker makeDestination = nullptr);

}  // namespace vesk

#endif  // VESK_ARCHIVE_OPERATIONS_H_
