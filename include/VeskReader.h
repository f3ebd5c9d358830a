/* Reading a Vesk archive entry by entry, for C and for any language that
 * can call a C function (Python's ctypes, C#, Delphi):
 *
 *   VeskReader* reader = VeskReader_open("album.vsk", NULL);
 *   VeskEntry entry;
 *   entry.structSize = sizeof entry;
 *   while (VeskReader_next(reader, &entry) == 1) { ... VeskReader_read ... }
 *   ... VeskReader_problem(reader, &record) names what stopped it ...
 *   VeskReader_close(reader);
 *
 * A handle is used by one thread at a time; handles of their own may be
 * used on several threads at once. */
#ifndef VESK_READER_H_
#define VESK_READER_H_

#include <stddef.h>

#include "VeskCall.h"

#ifdef __cplusplus
extern "C" {
#endif

/* An open archive: a number the library hands out, never a pointer to
 * follow. One that is NULL, closed, or never handed out is refused. */
typedef struct VeskReader VeskReader;

enum { VESK_DIRECTORY = 1, VESK_FILE = 2 };

/* One entry, as VeskReader_next fills it in. Its texts belong to the
 * reader and stay until the next call of VeskReader_next or
 * VeskReader_close. Later versions add fields only at its end. */
typedef struct VeskEntry {
  size_t structSize;     /* the caller sets sizeof(VeskEntry) before
                            VeskReader_next; the library fills only the
                            fields that fit, and refuses (-1) a size smaller
                            than this first version's */
  int kind;              /* VESK_DIRECTORY or VESK_FILE */
  const char* name;      /* as stored: bytes in the archive's character set,
                            '\\' between folders, NUL-terminated */
  int nameLength;        /* at most 99 */
  const char* localName; /* the name converted from the reader's character
                            set, '/' between folders; in the locale's
                            character set on POSIX, UTF-8 on Windows; NULL
                            where the name has no form there */
  long long size;        /* a file's size in bytes; 0 for a folder */
  long long record;      /* the number of its header record, from 1; what
                            VeskReader_seek takes */
} VeskEntry;

/* Reads up to capacity bytes into buffer: how many, 0 at the end, -1 on
 * failure. */
typedef long long(VESK_CDECL* VeskReadFunction)(void* context, void* buffer, size_t capacity);
/* Moves to offset bytes from the start: 0, or -1 on failure. */
typedef int(VESK_CDECL* VeskSeekFunction)(void* context, long long offset);

/* Opens the archive at archivePath (the system's 8-bit code page on
 * Windows, as the other entries take paths) to read front to back. charset
 * names the archive's character set as the vesk tool's --charset does
 * ("CP1252", "CP932", "UTF-8", "raw"); NULL is the library's own, as
 * its other entries take names (the bytes as they stand on POSIX, the ANSI
 * code page on Windows). Returns a handle
 * even when the archive does not open: VeskReader_problem says why, and
 * VeskReader_next returns -1. NULL only when no memory is left. Every
 * handle returned must be closed with VeskReader_close. */
VeskReader* VESK_CDECL VeskReader_open(const char* archivePath, const char* charset);

/* As VeskReader_open, reading the archive through read (and seek) with
 * context; the archive begins where read first reads, and seek's offsets
 * count from there. seek may be NULL: then VeskReader_seek
 * returns -1. Neither is called once VeskReader_close has returned. */
VeskReader* VESK_CDECL VeskReader_openCallbacks(VeskReadFunction read, VeskSeekFunction seek, void* context,
                                                const char* charset);

/* Moves so that the next VeskReader_next returns the entry whose header is
 * record (VeskEntry.record). 0, or -1 for an archive that can't seek, or a
 * record that is no header of a folder or file (checked when seeking); the
 * reader then stays where it was, usable. */
int VESK_CDECL VeskReader_seek(VeskReader* reader, long long record);

/* Steps to the next entry, past whatever is left of the current file's
 * data, and fills in *entry. Returns 1 for an entry; 0 at the end of a
 * whole archive; -1 where the archive is not whole: it does not open, is
 * no archive, ends early, holds a damaged header or records that are no
 * header of this format (skipped: the entries after them still come, and
 * -1 comes at the end instead of 0), or the handle or entry is NULL or not
 * open, or entry->structSize is smaller than the first VeskEntry's. After
 * -1, VeskReader_problem names the first problem met. */
int VESK_CDECL VeskReader_next(VeskReader* reader, VeskEntry* entry);

/* Copies up to capacity bytes of the current file's data into buffer.
 * Returns how many (at most capacity); 0 once all of its data has come (and
 * for a folder, or a capacity of 0); -1 where the archive ends inside the
 * data, or the handle or buffer is NULL or not open. */
long long VESK_CDECL VeskReader_read(VeskReader* reader, void* buffer, size_t capacity);

/* The first problem met, as one text ("record 9: the archive ends before
 * its end record"), "" where there was none; in *record (where record is
 * not NULL) the number of the record it concerns, 0 where it concerns none.
 * The text belongs to the reader and stays until VeskReader_close; for a
 * handle that is not open it is a static text. */
const char* VESK_CDECL VeskReader_problem(VeskReader* reader, long long* record);

/* Closes the archive and frees the reader. 0, or -1 for a handle that is
 * NULL or not open (closed already). */
int VESK_CDECL VeskReader_close(VeskReader* reader);

#ifdef __cplusplus
}
#endif

#endif /* VESK_READER_H_ */
