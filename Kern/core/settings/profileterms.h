// iProfile_Terminologie: the terminology page of the program settings. It chooses the
// user's default term source (a term-exchange module and its connection text, profile
// values 9 and 10), shows that module's own settings page inside its group, and keeps the
// named aliases of module and connection ("Predefined"/"DataSource").
#pragma once
#include <string>
#include <vector>
#include <interfaces/exchange.h>
#include <interfaces/plugin.h>
#include "objects/alloc.h"
#include "settings/predefaliases.h"
#include "settings/profilepage.h"
#include "windows/blindgroup.h"
#include "windows/embedded.h"

QV_DEFINE_GUID(CLSID_iProfile_Terminologie, 0x14BACF3D, 0x4B02, 0x435E, 0xB2, 0x8F, 0x09, 0x94, 0xA5, 0xA1, 0x29,
               0x9A);

class iProfile_Terminologie final : public bProfilePage, public IPropertyPageSite {
 public:
  enum : UINT {
    kTemplate = 11708,
    kSourceGroup = 8001,
    kModuleGroup = 8002,
    kFallbackGroup = 8003,
    kAliasGroup = 8004,
    kSources = 201,
    kAliases = 202,
    kAliasName = 203,
    kNewAlias = 204,
    kDeleteAlias = 205,
    kUpdateAlias = 206,
    kAliasConnection = 207,
    kConnection = 301,
    kChoose = 302,
    kGroups = 1000,
    kRefreshTimer = 300,
    kRefreshMessage = 0x8001,
  };
  enum : DWORD { kBuilt = 2, kShown = 4 };

  iProfile_Terminologie();
  ~iProfile_Terminologie() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }

  // ---- IPropertyPageSite of the hosted module page ----
  HRESULT OnStatusChange(DWORD flags) override;
  HRESULT GetLocaleID(LCID *) override { return E_NOTIMPL; }
  HRESULT GetPageContainer(IUnknown **) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG *msg) override { return biPropertyPage::TranslateAccelerator(msg); }

  HRESULT Show(UINT command) override;
  HRESULT SetHost(IUnknown *host) override;

  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void OnCommand(WPARAM *wParam, LPARAM *lParam) override;
  void OnTimer(WPARAM *wParam, LPARAM *lParam) override;
  void OnNcDestroy() override;
  // The private refresh message (kRefreshMessage).
  void OnRefreshMessage(WPARAM *wParam, LPARAM *lParam);

  // The data-source and alias combo boxes filled again, the current module selected.
  void Refresh();
  // Module i (an index into the collected modules, -1 for none) becomes current.
  void SelectModule(int index);
  void ApplyAlias(int position);
  // "New alias" (204), "Delete alias" (205), "Update alias" (206).
  void NewAlias();
  void DeleteAlias();
  void UpdateAlias();

  HWND Control(UINT id) const;
  PredefinedAliases &Aliases() { return aliases; }
  const CLSID &DefaultId() const { return defaultId; }
  const std::u16string &Connection() const { return connection; }
  IPropertyPage *HostedPage() const { return hosted; }
  int ModuleCount() const { return static_cast<int>(modules.size()); }
  int Current() const { return current; }

 private:
  void CollectModules();
  void ReleaseModules();
  void DropHostedPage();
  // The connection text of the default module, after pulling the hosted page's state; false
  // without a default module.
  bool CurrentConnection(std::u16string &text);
  void FillAliases(int selected);
  void ChooseSource();
  int ModuleIndex(REFCLSID clsid) const;
  bool HasDefault() const;

  CBlindGroupBox *groups = nullptr;
  dlgPropPage moduleHost;
  std::vector<IExchangeData *> modules;
  std::vector<CLSID> moduleIds;
  int current = -1;
  CLSID defaultId{};
  IPropertyPage *hosted = nullptr;
  std::u16string connection;
  CLSID connectionId{};
  DWORD flags = 0;
  PredefinedAliases aliases;
  iMallocHeap *heap;
  bool inStatusChange = false;

  static MessageMap map_;
  static MessageMapEntry entries_[1];
};

// Field 207 shows a connection text with the values of password keys ("PWD=",
// "Password=", any case) masked.
std::u16string MaskConnectionSecrets(const std::u16string &text);

HRESULT CreateTerminologyPage(IPropertyPage **page);
