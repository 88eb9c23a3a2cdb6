// iDlgAppSettings: the program settings dialog: the settings dialog filled with the pages
// of the user profile's settings tree, their values kept in the profile's document below
// config/Common. Also a script object: the interface language, saving, the selected page and
// every page by its title.
#pragma once
#include <interfaces/xmldom.h>
#include "settings/dlgsettings.h"

QV_DEFINE_GUID(CLSID_iDlgAppSettings, 0xD45B4EC1, 0x9915, 0x4A99, 0xB6, 0x97, 0x37, 0x75, 0x49, 0x55, 0x27, 0xE3);
// The help identity of the dialog itself.
QV_DEFINE_GUID(CLSID_iDlgAppSettingsHelp, 0x8B228A41, 0x9816, 0x470D, 0x9F, 0x0E, 0x17, 0xA0, 0xFC, 0x97, 0xCA, 0x23);

class iDlgAppSettings final : public bDlgSettings {
 public:
  static constexpr UINT kTemplate = 117;
  // DISPIDs of the own members (member index + 3); pages follow from kFirstPage.
  enum : DISPID { kDoModal = 6, kAppLanguage, kNoUI, kSave, kActivePage, kFirstPage = 11 };

  iDlgAppSettings();
  ~iDlgAppSettings() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDlgSettings::AddRef(); }
  ULONG Release() override { return bDlgSettings::Release(); }

  HRESULT GetClassID(CLSID *clsid) override;

  // ---- scripting ----
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  int GetMemberCount() override { return 3 + 105; }

  // ---- the dialog ----
  int DoModal(HWND owner) override;
  int LayoutPanes() override;
  HWND CreatePane(UINT id, HWND parent, const RECT *rect) override;
  HRESULT BuildSettingsTree(INode **root, int forDisplay) override;
  void AttachPages(INode *root) override;
  void OnInitDialog() override;
  void Close(int code) override;
  void OnNcDestroy() override;
  // A new program settings dialog as VT_DISPATCH.
  HRESULT NewObject(VARIANT *result);

  // The profile reloads its pages' values and the interface language is applied.
  void ReloadAndApplyLanguage(IUnknown *profile);
  // The core's texts, every plug-in and the language object switch to the language.
  void ApplyLanguage(DWORD language);

  IQVXmlDocument *ProfileDocument() const { return document; }
  DWORD ScriptFlags() const { return scriptFlags; }

 private:
  void EnsureProfileDocument();
  void ReleaseProfileDocument();
  HRESULT AppLanguageMember(WORD flags, DISPPARAMS *params, VARIANT *result);
  HRESULT ActivePageMember(DISPPARAMS *params, VARIANT *result);
  HRESULT PageMember(DISPID id, VARIANT *result);

  IQVXmlDocument *document = nullptr;
  DWORD scriptFlags = 0;  // bit 0: "NoUI"
};

// The application's creator: CLASS_E_NOAGGREGATION for an outer object.
HRESULT CreateAppSettingsDialog(IUnknown *outer, REFIID riid, void **ppv);
