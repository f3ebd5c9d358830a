/* Vesk's plain entries for host programs, callable from C and from any
 * language that can call a C function (C#, Delphi, Python's ctypes). */
#ifndef VESK_SOUND_H_
#define VESK_SOUND_H_

#include "VeskCall.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Extracts every entry of the archive whose stored name contains ".mp3"
 * into a new folder in the temporary-files directory, and returns that
 * folder's path with its trailing separator. The text belongs to the
 * library and stays readable, unchanged, as long as the library is loaded.
 * A NULL archivePath counts as an archive that does not open. The empty
 * text where no folder could be had. */
const char* VESK_CDECL VeskSound_extract(const char* archivePath);

/* What VeskPack::pack and VeskPack::extract do, in the same shape: texts in,
 * a text out. The result is "" on success, else the failure's static
 * Windows-1252 text (VeskError's text); never freed. A NULL path counts as
 * one that does not open, and a NULL filter selects every file. */
const char* VESK_CDECL VeskArchive_pack(const char* sourceDirectory, const char* archivePath);
const char* VESK_CDECL VeskArchive_extract(const char* archivePath, const char* destinationPrefix,
                                           const char* filter, int verbose);

/* Hears each problem of a call as it happens. subject names what it
 * concerns: a path, or a stored name with its record ("record 3
 * (../evil)"), in local form (the locale's character set on POSIX, UTF-8
 * on Windows); failure is the static Windows-1252 text the problem adds to
 * the result; why says why, in the system's words or the library's ("" where
 * there is nothing to add). The texts last until the handler returns. */
typedef void(VESK_CDECL* VeskProblemHandler)(void* context, const char* subject, const char* failure,
                                             const char* why);

/* As VeskArchive_pack and VeskArchive_extract, with the names converted
 * between the archive's character set and local form as the vesk tool
 * converts them: charset as its --charset takes it ("CP1252", "CP932",
 * "UTF-8", "raw"), NULL for the library's own. No progress lines; nothing
 * waits for a key. The archive is replaced only when whole; a file that
 * changes while it is read is stored as it is or left out and named. The
 * filter is in local form, matched against names in local form (whole
 * characters), "/" and "\\" standing for the separator, NULL for every
 * file; one that selects no file of an archive that holds files is a
 * failure, named with the filter as its subject. The folder the prefix
 * ends in is made where missing, once the archive shows its first entry.
 * Extraction goes on past an entry it can't write (named, its data
 * skipped), and a file it could not write whole is removed. Every problem
 * goes to handler (unless NULL) with context; the result is the first
 * failure's text as VeskArchive_pack's, "" when there was none (records
 * that are no header of this format are passed over as VeskPack::extract
 * passes over them: told to the handler, the result unchanged). An unknown
 * charset is named to the handler, and nothing is done. */
const char* VESK_CDECL VeskArchive_packCharset(const char* sourceDirectory, const char* archivePath,
                                               const char* charset, VeskProblemHandler handler, void* context);
const char* VESK_CDECL VeskArchive_extractCharset(const char* archivePath, const char* destinationPrefix,
                                                  const char* filter, const char* charset,
                                                  VeskProblemHandler handler, void* context);

/* Hears each entry of a call as it is done: a folder stored or made (size
 * -1), a file stored or written whole (its size in bytes); where the vesk
 * tool prints its progress line, so a file left out, refused or removed
 * is never heard of. name is the entry's path below the source folder or
 * the destination prefix, in local form as a problem's subject is, with
 * the system's separator ("music/a.mp3", on Windows "music\\a.mp3"). The
 * text lasts until the handler returns. */
typedef void(VESK_CDECL* VeskProgressHandler)(void* context, const char* name, long long size);

/* As VeskArchive_packCharset and VeskArchive_extractCharset, with each
 * entry also told to progress (unless NULL), with the same context, on the
 * calling thread, in order among the problems. One more argument rather
 * than a struct of options: any host that calls the entries above calls
 * these, with no layout to copy into its own language. */
const char* VESK_CDECL VeskArchive_packProgress(const char* sourceDirectory, const char* archivePath,
                                                const char* charset, VeskProblemHandler handler, void* context,
                                                VeskProgressHandler progress);
const char* VESK_CDECL VeskArchive_extractProgress(const char* archivePath, const char* destinationPrefix,
                                                   const char* filter, const char* charset,
                                                   VeskProblemHandler handler, void* context,
                                                   VeskProgressHandler progress);

#ifdef __cplusplus
}
#endif

#endif /* VESK_SOUND_H_ */
