/* Vesk's plain entries for host programs, callable from C and from any
 * language that can call a C function (C#, Delphi, Python's ctypes). */
#ifndef VESK_SOUND_H_
#define VESK_SOUND_H_

/* Named, so that a host compiled with another default convention (MSVC's
 * /Gz, say) still calls it rightly. */
#if defined(_WIN32)
#define VESK_CDECL __cdecl
#else
#define VESK_CDECL
#endif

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

#ifdef __cplusplus
}
#endif

#endif /* VESK_SOUND_H_ */
