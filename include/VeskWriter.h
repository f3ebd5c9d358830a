/* Writing a Vesk archive entry by entry, for C and for any language that
 * can call a C function (Python's ctypes, C#, Delphi):
 *
 *   VeskWriter* writer = VeskWriter_create("album.vsk", NULL);
 *   VeskWriter_addDirectory(writer, "intro");
 *   VeskWriter_addFile(writer, "intro/theme.mp3", size);
 *   VeskWriter_write(writer, bytes, size);   (in as many pieces as wanted)
 *   if (VeskWriter_close(writer) != 0) ... the old archive stands ...
 *
 * The archive is written beside its final name and takes its place only
 * when VeskWriter_close finds it whole; until then, and after
 * VeskWriter_abandon, an archive already there stays as it was. A handle is
 * used by one thread at a time. */
#ifndef VESK_WRITER_H_
#define VESK_WRITER_H_

#include <stddef.h>

#include "VeskCall.h"

#ifdef __cplusplus
extern "C" {
#endif

/* An archive being written: a number the library hands out, never a
 * pointer to follow. One that is NULL, closed, or never handed out is
 * refused. */
typedef struct VeskWriter VeskWriter;

/* Starts an archive at archivePath (the system's 8-bit code page on
 * Windows, as the other entries take paths), or on standard output for
 * "-". charset names the archive's character set as VeskReader_open takes
 * it; NULL is the library's own. Returns a handle even when the archive
 * can't be created: VeskWriter_problem says why, and every call then
 * returns -1. NULL only when no memory is left. Every handle returned must
 * be ended with VeskWriter_close or VeskWriter_abandon. */
VeskWriter* VESK_CDECL VeskWriter_create(const char* archivePath, const char* charset);

/* Names are in local form (the locale's character set on POSIX, UTF-8 on
 * Windows), '/' between folders, and are stored converted to the charset.
 * A folder not yet written is written before what it holds, so that every
 * archive a writer makes extracts. Refused (-1, and VeskWriter_problem says
 * why), leaving the archive as it was: a name that is empty, absolute, holds
 * a "." or ".." component, has no form in the charset, is longer than 99
 * bytes stored, or that extraction would refuse here; a name already
 * written (a folder written on the way included, bytes compared as stored);
 * any entry while the previous file still lacks bytes. 0 when written. */
int VESK_CDECL VeskWriter_addDirectory(VeskWriter* writer, const char* name);

/* A file of size bytes (0 to 2147483647), which must then come, exactly
 * that many, through VeskWriter_write. 0, or -1 as VeskWriter_addDirectory. */
int VESK_CDECL VeskWriter_addFile(VeskWriter* writer, const char* name, long long size);

/* The current file's next length bytes. 0, or -1 for bytes beyond the size
 * its VeskWriter_addFile said, with no file begun, or where the archive
 * could not be written. */
int VESK_CDECL VeskWriter_write(VeskWriter* writer, const void* data, size_t length);

/* Why the last call that returned -1 did, as one text ("music/a.mp3: a name
 * already written"); "" where none has. Once the archive can't be written
 * (not created, a write failed) every call returns -1 with that reason.
 * The text belongs to the writer and stays until its next call; for a
 * handle that is not open it is a static text. */
const char* VESK_CDECL VeskWriter_problem(VeskWriter* writer);

/* Writes the end record and puts the archive in place. 0 when it is whole
 * and in place, and the writer is freed; -1 where a file still lacks
 * bytes, a write failed, or the writer had a problem that left its archive
 * unusable: then an archive that was there before stays as it was, and the
 * writer stays open so that VeskWriter_problem can say why (a file that
 * lacks bytes may still get them and close again); end it with
 * VeskWriter_abandon. */
int VESK_CDECL VeskWriter_close(VeskWriter* writer);

/* Gives the archive up: one that was there before stays byte for byte, and
 * nothing is left beside it (on standard output what went out stays out).
 * Frees the writer. */
void VESK_CDECL VeskWriter_abandon(VeskWriter* writer);

#ifdef __cplusplus
}
#endif

#endif /* VESK_WRITER_H_ */
