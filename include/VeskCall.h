/* The calling convention of Vesk's C entries. Named, so that a host
 * compiled with another default convention (MSVC's /Gz, say) still calls
 * them rightly. */
#ifndef VESK_CALL_H_
#define VESK_CALL_H_

#if defined(_WIN32)
#define VESK_CDECL __cdecl
#else
#define VESK_CDECL
#endif

#endif /* VESK_CALL_H_ */
