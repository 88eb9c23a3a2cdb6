// iProfile_FontColors: the fonts page of the program settings: the error table's font and
// the edit boxes' font, each a complete LOGFONTW in the profile.
#pragma once
#include "settings/profilepage.h"
#include "windows/fontholder.h"

class iProfile_FontColors final : public bProfilePage {
 public:
  enum : UINT { kTemplate = 11702, kTableSample = 101, kTableChoose = 102, kEditSample = 103, kEditChoose = 104 };

  iProfile_FontColors();

  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void FillControls(HWND window) override;
  void ReadControls(HWND) override {}
  void OnCommand(WPARAM *wParam, LPARAM *lParam) override;

  CLogFont &TableFont() { return tableFont; }
  CLogFont &EditFont() { return editFont; }

 private:
  // The font dialog for one of the fonts; the sample follows a chosen font.
  void ChooseInto(CLogFont &font, UINT sample);

  CLogFont tableFont;
  CLogFont editFont;
};

HRESULT CreateFontsPage(IPropertyPage **page);
