// biTextsPage: a property page made from one module's interface texts: its dialog template
// and, when it names one, the module icon it hands out (the large size in the low word of
// the sizes, the small one in the high word) are resources of that module; its title is
// the derived page's choice of text. It has no help file. Values and controls stay the
// derived page's.
#pragma once
#include "windows/proppage.h"

class bMultiLangModule;

class biTextsPage : public biPropertyPage {
 public:
  // icon 0: no icon of its own (Extract answers E_NOTIMPL).
  biTextsPage(const WCHAR *pageName, bMultiLangModule &texts, UINT dialog, UINT icon = 0);

  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  // The title into the buffer (cut at the capacity); 0 without a buffer.
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  HRESULT Extract(LPCWSTR file, UINT index, HICON *large, HICON *small, UINT sizes) override;

 protected:
  // The page's title, a text of the module.
  virtual const WCHAR *Title() = 0;
  bMultiLangModule &PageTexts() const { return pageTexts; }

 private:
  bMultiLangModule &pageTexts;
  UINT dialog, icon;
};
