// The core's command-state object.
#include "cmdstate.h"

#include "objects/guarded.h"

HRESULT iCmdStateHere::QueryInterface(REFIID riid, void **ppv) {
  // The state has no interface identifier of its own: it is only handed over as a pointer.
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT iCmdStateHere::Set(DWORD bit, BOOL on) {
  flags = on ? (flags | bit) : (flags & ~bit);
  return S_OK;
}

HRESULT iCmdStateHere::SetText(const WCHAR *value) {
  return Guarded([&] {
    text = value ? value : u"";
    return S_OK;
  });
}

HRESULT iCmdStateHere::SetToolTip(const WCHAR *value) {
  return Guarded([&] {
    tip = value ? value : u"";
    return S_OK;
  });
}

void iCmdStateHere::Reset() {
  flags = kEnabled;
  text.clear();
  tip.clear();
}
