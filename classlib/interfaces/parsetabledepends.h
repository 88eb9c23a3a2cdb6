// The interface of every language settings page: the language selection page tells each
// page through it to show the settings of the current language or to write them back.
#pragma once
#include <win32/com.h>
#include "interfaces/language.h"

QV_DEFINE_GUID(IID_IParseTableDepends, 0x8CCE594D, 0x8DA9, 0x4AD0, 0x81, 0xF1, 0x0D, 0x2D, 0xF6, 0x95, 0xBB, 0xA2);

struct IParseTableDepends : IUnknown {
  // S_OK when the controls were written into the page's language; S_FALSE for a null
  // language, before the page window exists, or (pages that load first) before a load.
  virtual HRESULT SaveSettings(IParseTable *language) = 0;
  // S_OK when the controls were filled from the page's language; S_FALSE otherwise.
  virtual HRESULT LoadSettings(IParseTable *language) = 0;
};
