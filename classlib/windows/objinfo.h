// biObjectInfo: the answer of a window to the object-identity query, in which a tool asks
// which object and module stand behind the window.
#pragma once
#include <win32/win32.h>

// The query: the low word of lParam is a global atom naming, as braced text, the class of
// the asking object, which runs as an active object of this process. The answer is given
// to that object as its properties "PersistID" (the class of the object behind the window)
// and "Module" (the module's file), each keyed by the window handle.
class biObjectInfo {
 public:
  virtual ~biObjectInfo() = default;
  // The owner's interfaces: WritePersistIDEntry asks it for IPersist.
  virtual HRESULT QueryInterface(REFIID riid, void **ppv) = 0;

  // The registered number of the query message.
  static UINT GetQueryMessage();
  // WritePersistID with the owner's IPersist.
  LRESULT WritePersistIDEntry(HWND window, WPARAM *wParam, LPARAM *lParam);
};

// Answers the query for object behind window: 0 and nothing sent when lParam is 0, the
// object is null or answers no IPersist, the message came from another process, or the
// atom does not name a braced class identifier; else the result of the last property set
// (E_FAIL when none could be).
LRESULT WritePersistID(IUnknown *object, HWND window, WPARAM *wParam, LPARAM *lParam);
// The same answer under any key (the window form's is the window handle), the atom in the
// low word of *atomHolder: 0 and nothing sent when the object or the atom is missing, the
// query came from another process or the atom names no braced class identifier; E_FAIL
// when the object answers no IPersist; else the result of the last property set.
HRESULT WritePersistID(IUnknown *object, ULONGLONG key, const LPARAM *atomHolder);
