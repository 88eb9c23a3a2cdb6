// iProfile_HelpSystem: the help-system page of the program settings: the help address
// pattern, the start page and the browser that shows help. Offered from user mode 2
// ("Advanced") to 99; scriptable on its own ("DoModal" and the five values).
#pragma once
#include <string>
#include "automation/dispatch.h"
#include "settings/profilepage.h"

class iProfile_HelpSystem final : public tbProfilePage<bDispatch>, public biOptional {
 public:
  enum : UINT {
    kTemplate = 11710,
    kPattern = 102,
    kStartPage = 104,
    kDefaultBrowser = 105,
    kOtherBrowser = 106,
    kProgram = 107,
    kBrowse = 108,
    kParameters = 110,
    kWindowsHelp = 112,
  };
  enum : DISPID { kDoModal = 3, kContextURL, kStartPageMember, kBrowserTyp, kBrowserApp, kBrowserParams };

  iProfile_HelpSystem();

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  // ---- scripting ----
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;

  // ---- IOptionalElement: offered in user modes 2 to 99 ----
  HRESULT IsEnabled() override { return Offered() ? S_OK : S_FALSE; }
  HRESULT IsChecked() override { return Offered() ? S_OK : S_FALSE; }
  HRESULT IsAvailable() override { return S_OK; }

  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void OnCommand(WPARAM *wParam, LPARAM *lParam) override;

  // The controls from the values (texts, the type's radio button, enabled states).
  void ShowPass(HWND window);
  // The values from the controls (texts, the type from a checked radio button).
  void ReadPass(HWND window);

  std::u16string pattern, startPage, program, parameters;
  int browserType = 1;

 private:
  bool Offered() const { return userMode >= 2 && userMode <= 99; }
  void BrowseProgram();
};

HRESULT CreateHelpSystemPage(IPropertyPage **page);
