// The settings page of the page tests: a count in an edit and a check box, read from and
// written to "val" elements "count" and "check". It logs its hooks (L load, S save, F fill,
// R read, A activated, P apply), may mark itself dirty when the edit changes, and runs a
// script once per showing (posted from OnActivated, so that it runs inside a modal loop).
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

class CTestPage : public bUnk, public biPropertyPage {
 public:
  CTestPage() : biPropertyPage(u"test.pages") { LinkMessageMap(map_, entries_); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return biPropertyPage::QueryInterface(riid, ppv); }
  QV_UNK_FORWARD(bUnk)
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
  int GetHelpFile(WCHAR *buffer, int) override {
    buffer[0] = 0;
    return 0;
  }
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *element) override {
    log += 'L';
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
  HWND Frame() const { return GetParent(GetHwnd()); }
  std::string TakeLog() { return std::exchange(log, std::string()); }

  LONG count = 0, check = 0;
  bool filling = false, failApply = false, trackEdits = false;
  std::string log;
  std::function<void(CTestPage &)> script;

 private:
  static MessageMap map_;
  static MessageMapEntry entries_[3];
};

// Defined after the class: the handlers' conversion to the base's member type needs it whole.
inline MessageMap CTestPage::map_{};
inline MessageMapEntry CTestPage::entries_[3] = {
    MapEntry(MessageKey(IDC_PAGEEDIT, WM_NOTIFY), &CTestPage::EditChanged),
    MapEntry(kPageStep, &CTestPage::Step),
    MapEntry(kPageAsk, &CTestPage::Ask),
};

}  // namespace wintest
