// QVUiText: the interface-text module. It holds no texts of its own yet, so every
// export answers 0 and the modules fall back to their own texts and the platform's
// locale data.
#include <win32/module.h>
#include <win32/types.h>

QV_EXPORT int QVGetLocaleInfoW(DWORD, LCID, LCTYPE, WCHAR *, int) { return 0; }

QV_EXPORT int QVCodePageInfoW(DWORD, DWORD, WCHAR *, int) { return 0; }

QV_EXPORT int QVTranslateW(DWORD, DWORD, const WCHAR *, WCHAR *, int *) { return 0; }
