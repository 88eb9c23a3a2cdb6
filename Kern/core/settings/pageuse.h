// iPageUsePlugins: the active plug-ins page. One list with a check box per segment check of
// the host's plug-in collection; a change is written straight into the plug-in's checked
// state. The same object serves the buttons of a client tool bar ("Previous error", "Next
// error", "All checks" and one toggle per check) and is scriptable ("NoUI").
#pragma once
#include <set>
#include <string>
#include <vector>
#include <interfaces/frame.h>
#include <interfaces/plugin.h>
#include <win32/proppage.h>
#include "objects/hostdepends.h"
#include "windows/scriptdlg.h"

// {E46EC80D-CA4F-4FE2-96ED-94693616A47B}: the page's own identity (its scriptable part).
QV_DEFINE_GUID(IID_IPageUsePlugins, 0xE46EC80D, 0xCA4F, 0x4FE2, 0x96, 0xED, 0x94, 0x69, 0x3B, 0x16, 0xA4, 0x7B);

// {6D3B8E41-2F7A-4C95-B0D6-8A1E5C4F9B27}: told by the active plug-ins page each time it has
// written the checked states into the plug-ins (the application switches the list form).
QV_DEFINE_GUID(IID_IActiveChecksSink, 0x6D3B8E41, 0x2F7A, 0x4C95, 0xB0, 0xD6, 0x8A, 0x1E, 0x5C, 0x4F, 0x9B, 0x27);
struct IActiveChecksSink : IUnknown {
  virtual HRESULT ActiveChecksChanged() = 0;
};

// One record of the client tool bar's buffer (the 64-bit TBBUTTON layout).
#pragma pack(push, 1)
struct ClientBarRecord {
  INT32 image;
  INT32 command;
  BYTE state;
  BYTE style;
  BYTE reserved[6];
  UINT64 data;
  UINT64 text;  // byte offset of the button's text from the start of the buffer
};
#pragma pack(pop)
static_assert(sizeof(ClientBarRecord) == 32, "the record layout of the client bar");

class iPageUsePlugins : public biDlg, public IPropertyPage, public IFrameClient {
 public:
  enum : UINT {
    kTemplate = 112,
    kList = 101,
    kAllChecks = 100,
    kNextError = 212,
    kPreviousError = 213,
    kFirstPlugIn = 300,
    kFixedButtons = 5,
  };

  iPageUsePlugins();
  ~iPageUsePlugins() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return biDlg::AddRef(); }
  ULONG Release() override { return biDlg::Release(); }

  // ---- scripting: the dialog's members and "NoUI" ----
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  int GetMemberCount() override { return biDlg::GetMemberCount() + 1; }
  // A new active plug-ins page as VT_DISPATCH.
  virtual HRESULT NewObject(VARIANT *result);
  // Asks the client bar for its buttons' states again.
  virtual void RefreshBar() { RefreshClientBar(); }

  // ---- IPropertyPage ----
  HRESULT SetPageSite(IPropertyPageSite *) override { return E_NOTIMPL; }
  HRESULT Activate(HWND parent, LPCRECT rect, BOOL modal) override;
  HRESULT Deactivate() override;
  HRESULT GetPageInfo(PROPPAGEINFO *info) override;
  HRESULT SetObjects(ULONG, IUnknown **) override { return E_NOTIMPL; }
  HRESULT Show(UINT command) override;
  HRESULT Move(LPCRECT rect) override;
  HRESULT IsPageDirty() override;
  HRESULT Apply() override;
  HRESULT Help(LPCOLESTR) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG *msg) override;

  // ---- IHostDepends / IFrameClient ----
  HRESULT SetHost(IUnknown *host) override;
  HRESULT SetFrameHost(IUnknown *host) override { return SetHost(host); }
  HRESULT GetMenu(HMENU *) override { return E_NOTIMPL; }
  HRESULT OnCommand(IUnknown *window, UINT id) override;
  HRESULT GetCommandState(IUnknown *window, UINT id, ICommandState2 *state) override;
  HRESULT QueryClose() override { return S_OK; }
  HRESULT IsBusy() override { return S_OK; }
  HRESULT Start() override { return S_OK; }
  HRESULT ApplySettings() override;
  HRESULT ProcessCommandLine(const WCHAR *) override { return E_NOTIMPL; }

  // ---- the rows ----
  // Collects the check plug-ins again: titles, images, flags, the bar and the list.
  void Fill();
  // Reads the list's check boxes into the flags: true when any differed.
  bool ReadChecks();
  bool AllEnabledChecked() const;
  // Checks every enabled plug-in, or clears them; the number of rows changed.
  int SetAllChecks(bool check);
  void UpdateList();

  const std::vector<int> &CheckedFlags() const { return checked; }
  const std::vector<int> &EnabledFlags() const { return enabled; }
  const std::vector<const WCHAR *> &Titles() const { return titles; }
  int ImageCount() const { return imageCount; }
  HBITMAP ImageStrip() const { return strip; }
  DWORD ScriptFlags() const { return scriptFlags; }

  // The five fixed records followed by their texts from offset 160 (the cells they use are
  // added to the strip).
  std::vector<BYTE> BuildFixedButtons();
  // The whole buffer: the fixed records, one per title, then the texts in record order.
  std::vector<BYTE> BuildBarBuffer();

  // ---- the dialog part ----
  const MessageMap *GetMessageMap() override { return &map_; }
  void OnInitDialog() override;
  void OnListNotify(WPARAM *wParam, LPARAM *lParam);

 private:
  class UseWalk;
  IClientToolBar *ClientBar();
  void BuildBar();
  void ConnectBar(IClientToolBar *bar);
  void DisconnectBar();
  void RefreshClientBar();
  int AddStripImage(HICON icon);
  void AddPlugInImage(IUnknown *plugIn);
  void DeleteStrip();
  INode *PlugInTree();
  const WCHAR *PoolText(const std::u16string &text);

  CHostConn::iHostConnector *link = nullptr;
  std::vector<int> checked;
  std::vector<int> enabled;
  std::vector<const WCHAR *> titles;
  HBITMAP strip = nullptr;
  int imageCount = 0;
  std::set<std::u16string> pool;
  DWORD scriptFlags = 0;

  static MessageMap map_;
  static MessageMapEntry entries_[1];
};

// The class's creator: CLASS_E_NOAGGREGATION for an outer object, E_OUTOFMEMORY.
HRESULT CreatePageUsePlugins(IUnknown *outer, REFIID riid, void **ppv);

// Asks the active plug-ins page behind the object (found by its identity) to refresh its
// bar; nothing for another object.
void RefreshUsePluginsBar(IUnknown *object);
