// The user profile as every module reads it (IProfileW): texts and binary values by
// section and entry, named folders and typed values by number.
#pragma once
#include <win32/com.h>

#include "interfaces/helpsystem.h"

#ifndef TYPE_E_BUFFERTOOSMALL
#define TYPE_E_BUFFERTOOSMALL _HRESULT_TYPEDEF_(0x80028016L)
#endif

QV_DEFINE_GUID(IID_IProfileW, 0x72A0DB73, 0x207A, 0x461B, 0x91, 0xAB, 0x84, 0x54, 0xB7, 0x7B, 0xE6, 0x87);

// Numbers of the values GetValue reads (each 32 bits unless said otherwise).
enum : DWORD {
  QVPROF_USERMODE = 1,      // 0 default ... 5 admin+
  QVPROF_TABLEFONT = 2,
  QVPROF_APPOPTIONS = 3,    // the program's option word (QVOPT_*)
  QVPROF_APPLANGUAGE = 4,   // the user's interface language (LANGID)
  QVPROF_AUTOSAVETIME = 5,
  QVPROF_STATEOPTIONS = 6,  // how the states of findings may change (QVSTATE_*)
  QVPROF_LOGLEVEL = 7,
  QVPROF_LOGFILE = 8,
  QVPROF_ENUMEDITOR = 11,
  QVPROF_STARTPAGE = 14,
};

// Bits of the option word (QVPROF_APPOPTIONS).
enum : DWORD {
  QVOPT_REMEMBERFOLDERS = 0x800,  // every file dialog opens in the folder it last used
};

// Bits of the state-change options (QVPROF_STATEOPTIONS).
enum : DWORD {
  QVSTATE_MAYCHANGE = 0x1,      // states may be changed in the error list
  QVSTATE_ONLYUNDECIDED = 0x2,  // only findings that are still undecided change
};

// Sizes are in bytes for binary values and in characters for texts.
struct IProfileW : IUnknown {
  // Size in: the buffer's; out: the stored value's (S_FALSE when that is larger).
  virtual HRESULT GetBinary(const WCHAR *section, const WCHAR *entry, BYTE *data, ULONG *size) = 0;
  virtual HRESULT SetBinary(const WCHAR *section, const WCHAR *entry, const BYTE *data, ULONG *size) = 0;
  // Copies at most *size characters, not zero-terminated; *size: the number copied
  // (0 for a missing entry). A count that reaches the buffer's size means "grow and ask again".
  virtual HRESULT GetString(const WCHAR *section, const WCHAR *entry, WCHAR *buffer, ULONG *size) = 0;
  virtual HRESULT SetString(const WCHAR *section, const WCHAR *entry, const WCHAR *text) = 0;
  // The block comes from the allocator and is freed through it by the caller.
  virtual HRESULT GetBinaryAlloc(IMalloc *allocator, const WCHAR *section, const WCHAR *entry, BYTE **data,
                                 ULONG *size) = 0;
  // A named folder ("LanguageSettings", "WordLists", "Documents", ...), zero-terminated.
  virtual HRESULT GetPath(const WCHAR *name, WCHAR *buffer, ULONG *size) = 0;
  virtual HRESULT GetValue(DWORD id, void *buffer, ULONG bytes) = 0;
  virtual HRESULT GetPluginValue(REFCLSID clsid, DWORD which, DWORD *value, ULONG *size) = 0;
};

// The profile's further face: the extra tools of its external-tools page (its help service: helpsystem.h).
QV_DEFINE_GUID(IID_IToolCommands, 0x6019450E, 0x202B, 0x479F, 0xB7, 0x28, 0x33, 0x04, 0x13, 0x7B, 0x4D, 0x5E);
