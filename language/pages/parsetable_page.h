// iParseTable_Page: the base of the language settings pages. A page is bound to one
// language object, which outlives it, and shows or writes back that language's settings
// when the selection page asks it through IParseTableDepends. The binding helpers move
// one value between a control of the page and a setting key.
#pragma once
#include <string>
#include <win32/win32.h>
#include "interfaces/parsetabledepends.h"
#include "objects/node.h"
#include "objects/unk.h"
#include "windows/fontholder.h"
#include "windows/proppage.h"

class iParseTable;

class iParseTable_Page : public bUnk,
                         public biPropertyPage,
                         public biNode,
                         public IParseTableDepends,
                         public IPersist {
 public:
  // What tells the pages apart: template and icon number, title key and text number,
  // class identifier.
  struct Kind {
    UINT templateId;
    const WCHAR *titleKey;
    UINT titleText;
    const GUID *classId;
  };

  iParseTable_Page(iParseTable *language, const Kind &kind);
  ~iParseTable_Page() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // ---- IParseTableDepends: every page answers both ----
  HRESULT SaveSettings(IParseTable *) override { return E_NOTIMPL; }
  HRESULT LoadSettings(IParseTable *) override { return E_NOTIMPL; }
  // ---- IPersist ----
  HRESULT GetClassID(CLSID *clsid) override;
  // ---- IExtractIconW: the icon of the template's number ----
  HRESULT Extract(LPCWSTR file, UINT iconIndex, HICON *large, HICON *small, UINT iconSize) override;

  // ---- the page hooks ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  // The title key through the host's translation (group "parser"), else the key itself;
  // the title's text number in *textNumber.
  int GetTitle(WCHAR *buffer, int capacity, DWORD *textNumber) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void OnSaveValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void OnInitDialog() override;
  // Anchors, limits, spin ranges and fixed lists of the page.
  virtual void InitControls() {}

  iParseTable *Language() const { return language; }
  bool ValuesLoaded() const { return valuesLoaded != 0; }
  const CLogFont &LanguageFont() const { return languageFont; }

  // ---- binding helpers: nothing happens without the page window or the control ----
  void PutText(int control, DWORD key);
  void PutInt(int control, DWORD key);
  void PutCheck(int control, DWORD key);
  void PutComboData(int control, DWORD key);
  void ShowText(int control, DWORD key, const WCHAR *defaultText);
  void ShowInt(int control, DWORD key, int defaultValue);
  void ShowComboData(int control, DWORD key, int defaultValue);
  void SetControlText(int control, const WCHAR *text, int length);
  void ShowLocaleDefault(int control, DWORD key);
  int GetLocaleDefaultInt(DWORD key);
  void ShowLocaleDefaultInt(int control, DWORD key);

 protected:
  HWND Control(int control) const;
  // The language's display font from its font setting; the default font (and false)
  // when the setting is missing or shorter than a font record.
  bool LoadLanguageFont();
  // The default font: Arial of height -17, or the interface font of the frame-drawing
  // object the page's host (else the module) gives.
  void ResetLanguageFont();
  void SetControlFont(int control);
  void SetEditLimit(int control, int limit);
  void SetSpinRange(int spin, int low, int high);
  void FillCombo(int control, const WCHAR *const *items, int count);
  // The locale default of the key for the language's LCID (up to 256 characters).
  std::u16string LocaleDefault(DWORD key);

  iParseTable *language;
  DWORD valuesLoaded = 0;
  CLogFont languageFont;
  const Kind kind;
};

