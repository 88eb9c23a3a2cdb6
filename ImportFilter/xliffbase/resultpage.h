// CResultPage: the result page of the XLIFF-family filters, a property page over the
// module's dialog 102 that shows the open file and its two languages (text and number),
// with a button that opens the file in its default program. Each filter owns one; the
// filter base keeps it in step with open, check run and close.
// Also the two page helpers the modules' settings pages share with it.
#pragma once
#include <mutex>
#include <string>
#include "automation/dispatch.h"
#include "windows/proppage.h"

class bMultiLangModule;
class bXLIFFImportPlugin;

// A dialog template of the module whose texts are given, and its size (0 when there
// is none).
const DLGTEMPLATE *LoadModuleDialog(bMultiLangModule &texts, UINT number, DWORD *size);
// A page's title, without help context; the copied length.
int CopyPageTitle(const WCHAR *title, WCHAR *buffer, int capacity, DWORD *helpContext);

// The Word round trip of a filter that offers one, behind the page's script members
// OpenFile (3), SetSelection (4) and CleanFile (5); every call is guarded by the page.
class vReviewInWord {
 public:
  virtual HRESULT ReviewMember(DISPID id, DISPPARAMS *params, VARIANT *result) = 0;

 protected:
  ~vReviewInWord() = default;
};

// Its texts are set from any thread; a shown page refills its controls on its own thread.
class CResultPage final : public bDispatch, public biPropertyPage {
 public:
  // owner: the filter (a back pointer, cleared by Detach); section: the filter's settings
  // section, the page's name; texts: the module's interface texts, whose resources hold
  // the dialog; title: the page's fixed title.
  CResultPage(bXLIFFImportPlugin *owner, const WCHAR *section, bMultiLangModule *texts,
              const WCHAR *title = u"XLF Import");
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;

  void SetFileText(const WCHAR *path);
  std::u16string FileText() const;
  // side 0 source, 1 target: the language's name in the file and its number.
  void SetLanguage(int side, const WCHAR *text, LCID number);
  // Empties the language texts and their numbers.
  void ClearTexts();
  void Detach() {
    owner = nullptr;
    review = nullptr;
  }
  // The members' round trip (none: they fail); cleared by Detach.
  void SetReview(vReviewInWord *hooks) { review = hooks; }
  vReviewInWord *Review() const { return review; }
  // Opens the shown file in the program the desktop associates with it; a file that is
  // itself a program is refused (E_ACCESSDENIED), nothing to open gives S_FALSE.
  HRESULT OpenInDefaultProgram();

  // ---- the page ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void OnSaveValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void FillControls(HWND window) override;
  void ReadControls(HWND) override {}
  void OnInitDialog() override;
  void OnOpenButton(WPARAM *wParam, LPARAM *lParam);
  void OnRefresh(WPARAM *wParam, LPARAM *lParam);

 private:
  void Refresh();

  bXLIFFImportPlugin *owner;
  vReviewInWord *review = nullptr;
  bMultiLangModule *moduleTexts;
  const WCHAR *title;
  mutable std::mutex lock;
  std::u16string fileText;
  std::u16string languageTexts[2];
  LCID languageNumbers[2] = {};

  static MessageMap map_;
  static MessageMapEntry entries_[2];
};
