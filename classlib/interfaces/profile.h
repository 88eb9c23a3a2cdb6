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
  QVPROF_DEFAULTCLSID = 9,    // the default term source's class identifier (16 bytes)
  QVPROF_OPENCOMMAND = 10,    // its connection text
  QVPROF_ENUMEDITOR = 11,
  QVPROF_HELPURLFILTER = 13,  // the help address pattern (%CLSID%, %HELPFILE%)
  QVPROF_STARTPAGE = 14,
  QVPROF_BROWSERAPP = 15,
  QVPROF_BROWSERPARAM = 16,
  QVPROF_USEBROWSER = 17,     // 0 the help viewer, 1 the default browser, 2 the other browser
};

// Where documents open (QVPROF_ENUMEDITOR); a profile without the value gives the tab page.
enum : DWORD {
  kEditorOfImportFilter = 0,
  kEditorInOwnWindow = 1,
  kEditorOnTabPage = 2,
};

// Bits of the option word (QVPROF_APPOPTIONS).
enum : DWORD {
  QVOPT_REMEMBERFOLDERS = 0x800,     // every file dialog opens in the folder it last used
  QVOPT_REGISTERFILETYPES = 0x1000,  // the system's file types are registered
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
// Tool i is started by GetCommandInfo (the record's texts from the allocator), the object's
// IContextMenu::InvokeCommand with that record, then FreeCommandInfo. The record is a
// CMINVOKECOMMANDINFOEX (win32/shellapi.h) of at least 104 bytes.
struct _CMINVOKECOMMANDINFOEX;
struct IToolCommands : IUnknown {
  virtual HRESULT GetCount(DWORD *count) = 0;
  virtual HRESULT GetCommandInfo(DWORD index, IMalloc *allocator, _CMINVOKECOMMANDINFOEX *info, DWORD size) = 0;
  virtual HRESULT FreeCommandInfo(IMalloc *allocator, _CMINVOKECOMMANDINFOEX *info) = 0;
};

// A hook on the profile's reads (one object at a time, the project settings dialog while it
// is open): after a read succeeded with S_OK, the profile calls the matching after-operation
// with the caller's arguments, unless IsSuspended answers non-zero.
QV_DEFINE_GUID(IID_IProfileHookW, 0x363E6499, 0xA68B, 0xDD99, 0xBE, 0xE9, 0x57, 0xE3, 0x9D, 0x8F, 0x76, 0x01);
struct IProfileHookW : IUnknown {
  virtual HRESULT Reserved1() = 0;  // never called by the profile
  virtual HRESULT Reserved2() = 0;  // never called by the profile
  virtual HRESULT IsSuspended() = 0;
  virtual HRESULT Reserved3() = 0;  // never called by the profile
  virtual HRESULT AfterGetBinary(const WCHAR *section, const WCHAR *entry, BYTE *data, ULONG *size) = 0;
  virtual HRESULT AfterSetBinary(const WCHAR *section, const WCHAR *entry, const BYTE *data, ULONG *size) = 0;
  virtual HRESULT AfterGetString(const WCHAR *section, const WCHAR *entry, WCHAR *buffer, ULONG *size) = 0;
  virtual HRESULT AfterSetString(const WCHAR *section, const WCHAR *entry, const WCHAR *text) = 0;
  virtual HRESULT AfterGetBinaryAlloc(IMalloc *allocator, const WCHAR *section, const WCHAR *entry, BYTE **data,
                                      ULONG *size) = 0;
  virtual HRESULT AfterGetPath(const WCHAR *name, WCHAR *buffer, ULONG *size) = 0;
  virtual HRESULT AfterGetValue(DWORD id, void *buffer, ULONG bytes) = 0;
  virtual HRESULT AfterGetPluginValue(REFCLSID clsid, DWORD which, DWORD *value, ULONG *size) = 0;
};

// Setting and removing the profile's hook (callers ignore the results).
QV_DEFINE_GUID(IID_IInterfaceHookeable, 0xDF08DD67, 0x7FD5, 0x2207, 0x9E, 0x1B, 0xB1, 0x88, 0x20, 0x18, 0x8E, 0x46);
struct IInterfaceHookeable : IUnknown {
  // Keeps the object's IProfileHookW (when it has one) in place of the current hook.
  virtual HRESULT SetHook(IUnknown *object) = 0;
  // Lets go of the current hook, whichever object is passed.
  virtual HRESULT RemoveHook(IUnknown *object) = 0;
};

// Objects the profile makes from its values; kind 9: the default term source.
enum : DWORD { PROFILE_OBJECT_TERMSOURCE = 9 };
QV_DEFINE_GUID(IID_IProfileObjectCreator, 0x58043D93, 0xEF39, 0x4268, 0xB2, 0xFD, 0x0F, 0x2E, 0x1B, 0x16, 0xA9, 0xFA);
struct IProfileObjectCreator : IUnknown {
  virtual HRESULT CreateObject(IUnknown *host, DWORD kind, REFIID riid, void **out) = 0;
};
