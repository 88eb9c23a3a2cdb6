// The per-user data protection (CryptProtectData, CryptUnprotectData) and the Base64 forms
// of binary data (CryptBinaryToStringW, CryptStringToBinaryW).
// A protected blob is sealed with a random key of the user, made once below $QUORVIX_HOME
// (crypt/protect.key, mode 0600); an optional entropy is bound in, so the same entropy is
// needed to unprotect. A blob sealed under another key, altered, or with other entropy fails
// with ERROR_INVALID_DATA. Output blocks are LocalAlloc blocks: LocalFree them.
#pragma once
#include "types.h"

typedef struct _CRYPTOAPI_BLOB {
  DWORD cbData;
  BYTE *pbData;
} DATA_BLOB, *PDATA_BLOB, CRYPT_DATA_BLOB, *PCRYPT_DATA_BLOB;

typedef struct _CRYPTPROTECT_PROMPTSTRUCT {
  DWORD cbSize;
  DWORD dwPromptFlags;
  HWND hwndApp;
  LPCWSTR szPrompt;
} CRYPTPROTECT_PROMPTSTRUCT, *PCRYPTPROTECT_PROMPTSTRUCT;

// Protection never asks the user anything; the flag is accepted for callers that say so.
#define CRYPTPROTECT_UI_FORBIDDEN 0x1
#define CRYPTPROTECT_LOCAL_MACHINE 0x4

// Every protected blob begins with these bytes: a reader can tell a blob that fails (another
// user's, altered) from data that was never protected.
#define QV_PROTECTED_BLOB_HEADER "QVDP\x01"
#define QV_PROTECTED_BLOB_HEADER_BYTES 5

#define CRYPT_STRING_BASE64 0x00000001
#define CRYPT_STRING_NOCRLF 0x40000000
#define CRYPT_STRING_NOCR 0x80000000

QV_BEGIN_EXTERN_C
// `descr` (may be null) is kept in the blob and handed back by CryptUnprotectData.
// The prompt struct must be null or carry no prompt flags; CRYPTPROTECT_LOCAL_MACHINE is
// refused (ERROR_NOT_SUPPORTED).
QV_PLATFORM_API BOOL CryptProtectData(DATA_BLOB *in, LPCWSTR descr, DATA_BLOB *entropy, PVOID reserved,
                                      CRYPTPROTECT_PROMPTSTRUCT *prompt, DWORD flags, DATA_BLOB *out);
// `descr` (may be null) receives the description as a LocalAlloc block.
QV_PLATFORM_API BOOL CryptUnprotectData(DATA_BLOB *in, LPWSTR *descr, DATA_BLOB *entropy, PVOID reserved,
                                        CRYPTPROTECT_PROMPTSTRUCT *prompt, DWORD flags, DATA_BLOB *out);

// CRYPT_STRING_BASE64, optionally with CRYPT_STRING_NOCRLF (one line) or CRYPT_STRING_NOCR
// (LF line ends); otherwise lines of 64 characters, each ended by CR LF. With a null
// `text`, *chars is set to the size needed with the terminating zero; else, when it fits,
// to the characters written without it (a short buffer: ERROR_MORE_DATA).
QV_PLATFORM_API BOOL CryptBinaryToStringW(const BYTE *data, DWORD bytes, DWORD flags, LPWSTR text, DWORD *chars);
// CRYPT_STRING_BASE64 only. `chars` 0: zero-terminated. White space is skipped; anything
// else that is no Base64 fails with ERROR_INVALID_DATA. With a null `data`, *bytes gets the
// size needed; a short buffer: ERROR_MORE_DATA with *bytes the size needed. `skip` and
// `usedFlags` (may be null) get 0 and CRYPT_STRING_BASE64.
QV_PLATFORM_API BOOL CryptStringToBinaryW(LPCWSTR text, DWORD chars, DWORD flags, BYTE *data, DWORD *bytes,
                                          DWORD *skip, DWORD *usedFlags);
QV_END_EXTERN_C
