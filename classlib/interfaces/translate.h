// The user's own translations of interface texts (ITranslateStringW), served by the
// interface tailoring module and reached through a host chain.
#pragma once
#include <win32/com.h>

QV_DEFINE_GUID(IID_ITranslateStringW, 0x84EB6877, 0xA9F2, 0x4C1F, 0x82, 0x53, 0xE6, 0x8C, 0x64, 0x6C, 0x23, 0xAB);

struct ITranslateStringW : IUnknown {
  // The first two operations belong to the tailoring module's own editor; the class
  // library never calls them.
  virtual HRESULT Reserved1() = 0;
  virtual HRESULT Reserved2() = 0;
  // S_OK: *translation is the user's text for text within group (the text itself when its
  // stored translation is empty), owned by the translator while it lives. Any other
  // answer: no translation, *translation untouched.
  virtual HRESULT Translate(const WCHAR *text, const WCHAR *group, const WCHAR **translation) = 0;
};
