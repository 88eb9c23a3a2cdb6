// The settings page of the page tests: a count in an edit and a check box, read from and
// written to "val" elements "count" and "check". It logs its hooks (L load, S save, F fill,
// R read, A activated, P apply), may mark itself dirty when the edit changes, and runs a
// script once per showing (posted from OnActivated, so that it runs inside a modal loop).
// Optionally it has a class identifier (IPersist), a frame template and a help file, and
// it counts the WM_HELP it gets.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <win32/win32.h>

#include "objects/unk.h"
#include "windows/proppage.h"
#include "windows/support.h"
#include "windows/windows_rc.h"

namespace wintest {

constexpr UINT kPageStep = WM_USER + 20;
constexpr UINT kPageAsk = WM_USER + 5;  // answered with wParam + 1000

class CTestPage : public bUnk, public biPropertyPage, public IPersist {
 public:
  CTestPage() : biPropertyPage(u"test.pages") { LinkMessageMap(map_, entries_); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && classId && IsEqualGuid(riid, IID_IPersist)) {
      *ppv = static_cast<IPersist *>(this);
      AddRef();
      return S_OK;
    }
    return biPropertyPage::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetClassID(CLSID *clsid) override {
    *clsid = classId ? *classId : GUID_NULL;
    return S_OK;
  }
  const DLGTEMPLATE *GetFrameTemplate(DWORD *size) override {
    return frameTemplate ? static_cast<const DLGTEMPLATE *>(TestTemplate(frameTemplate, size)) : nullptr;
  }
  bool Create(HWND parent) override {
    DWORD size = 0;
    const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
    return CreateFromTemplate(dialogTemplate, size, parent);
  }
  const DLGTEMPLATE *GetTemplate(DWORD *size) override {
    return static_cast<const DLGTEMPLATE *>(TestTemplate(IDD_SETTINGSPAGE, size));
  }
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override {
    *helpContext = 77;
    return lstrlenW(lstrcpynW(buffer, u"Page", capacity));
  }
  int GetHelpFile(WCHAR *buffer, int capacity) override {
    return lstrlenW(lstrcpynW(buffer, helpFile ? helpFile : u"", capacity));
  }
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *element) override {
    log += 'L';
    if (markDirtyOnLoad) SetDirty(true);
    ReadInt(element, u"count", &count);
    ReadInt(element, u"check", &check);
  }
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override {
    log += 'S';
    WriteInt(document, element, u"count", count);
    WriteInt(document, element, u"check", check);
  }
  void FillControls(HWND window) override {
    log += 'F';
    filling = true;
    SetDlgItemInt(window, IDC_PAGEEDIT, static_cast<UINT>(count), TRUE);
    CheckDlgButton(window, IDC_PAGECHECK, check ? BST_CHECKED : BST_UNCHECKED);
    filling = false;
  }
  void ReadControls(HWND window) override {
    log += 'R';
    count = static_cast<LONG>(GetDlgItemInt(window, IDC_PAGEEDIT, nullptr, TRUE));
    check = IsDlgButtonChecked(window, IDC_PAGECHECK) == BST_CHECKED;
  }
  void OnActivated(HWND window) override {
    log += 'A';
    if (script) PostMessageW(window, kPageStep, 0, 0);
  }
  HRESULT Apply() override {
    log += 'P';
    return failApply ? E_FAIL : biPropertyPage::Apply();
  }
  void EditChanged(WPARAM *, LPARAM *) {
    if (filling || !trackEdits) return;
    SetDirty(true);
    NotifyDirty();
  }
  void Step(WPARAM *, LPARAM *) {
    if (script) script(*this);
  }
  void Ask(WPARAM *wParam, LPARAM *) { SetResult(static_cast<LRESULT>(*wParam) + 1000); }
  void OkSeen(WPARAM *, LPARAM *) { ++okSeen; }
  void HelpAsked(WPARAM *, LPARAM *lParam) {
    const auto *info = reinterpret_cast<const HELPINFO *>(*lParam);
    helpAsked += info && info->iContextType == HELPINFO_WINDOW && info->hItemHandle == GetHwnd() ? 1 : 100;
    SetResult(55);
  }
  HWND Frame() const { return GetParent(GetHwnd()); }
  std::string TakeLog() { return std::exchange(log, std::string()); }

  LONG count = 0, check = 0;
  bool filling = false, failApply = false, trackEdits = false;
  bool markDirtyOnLoad = false;  // the load hook marks the page dirty
  const GUID *classId = nullptr;     // answers IPersist when set
  UINT frameTemplate = 0;            // a test template for the modal frame, 0: the built-in one
  const WCHAR *helpFile = nullptr;
  int helpAsked = 0;                 // WM_HELP for the page window (100 for a wrong record)
  int okSeen = 0;                    // IDOK commands passed on to the page
  std::string log;
  std::function<void(CTestPage &)> script;

 private:
  static MessageMap map_;
  static MessageMapEntry entries_[5];
};

// Defined after the class: the handlers' conversion to the base's member type needs it whole.
inline MessageMap CTestPage::map_{};
inline MessageMapEntry CTestPage::entries_[5] = {
    MapEntry(MessageKey(IDOK, WM_COMMAND), &CTestPage::OkSeen),
    MapEntry(MessageKey(IDC_PAGEEDIT, WM_NOTIFY), &CTestPage::EditChanged),
    MapEntry(kPageStep, &CTestPage::Step),
    MapEntry(kPageAsk, &CTestPage::Ask),
    MapEntry(WM_HELP, &CTestPage::HelpAsked),
};

}  // namespace wintest
