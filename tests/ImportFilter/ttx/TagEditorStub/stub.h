// A stand-in for the external TTX editor's automation server, for tests: its objects
// answer IDispatch with the members the TTX filter uses and record every call.
#pragma once
#include <win32/oleauto.h>

// The stand-in's class; tests register it under the ProgID "TagEditor.Application".
QV_DEFINE_GUID(CLSID_TagEditorStub, 0x5B1E5C0A, 0x7A44, 0x4C1B, 0x9E, 0x21, 0x3D, 0x80, 0x11, 0x6F, 0x42, 0x9C);

// Exports of the module (found with GetProcAddress):
//   const WCHAR *TagEditorStubCalls()              every call so far, one per line
//   void TagEditorStubReset()                      forgets the calls, options back to defaults
//   void TagEditorStubSet(const WCHAR *name, int)  an option:
//     "IsSaved"        what a document's IsSaved answers (default -1)
//     "RewriteOnSave"  1: SaveBilingual appends a line to the opened file (default 0)
//     "NoVisible"      the next n applications do not know "Visible" (default 0)
//     "MoveToFails"    1: Selection.MoveTo fails (default 0)
//     "OpenFails"      1: Documents.Open fails with exception information (default 0)
typedef const WCHAR *(*PFN_STUBCALLS)();
typedef void (*PFN_STUBRESET)();
typedef void (*PFN_STUBSET)(const WCHAR *name, int value);
