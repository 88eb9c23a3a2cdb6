// A scriptable test dialog with a menu bar, a value edit, OK and Cancel; a host that keeps a
// profile in memory; and a modal message source that runs a test's steps while it waits.
#pragma once
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include <win32/win32.h>

#include "interfaces/profile.h"
#include "menubar/menubar_rc.h"
#include "objects/unk.h"
#include "windows/menubar.h"
#include "windows/scriptdlg.h"

namespace mbtest {

// A template of the test program.
inline const DLGTEMPLATE *Template(UINT id) {
  HMODULE self = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(self, MAKEINTRESOURCEW(id), RT_DIALOG);
  // Resource memory belongs to the module and stays valid while it is loaded, so nothing is freed.
  // An unknown id gives nullptr.
  return found ? static_cast<const DLGTEMPLATE *>(LockResource(LoadResource(self, found))) : nullptr;
}

// The host: a profile with binary values in memory, found through the dialog's host look-up.
class CTestHost : public bUnk, public IProfileW {
 public:
  // Answers IProfileW itself and leaves the rest, including a null ppv, to bUnk. The pointer
  // handed out is counted, so the caller must release it.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IProfileW)) {
      *ppv = static_cast<IProfileW *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetBinary(const WCHAR *section, const WCHAR *entry, BYTE *data, ULONG *size) override {
    auto found = binaries.find({section, entry});
    if (found == binaries.end()) return E_FAIL;
    // The size goes both ways: room on entry, stored length on return. With 16 bytes stored and
    // room for 8 the caller gets S_FALSE and 16, and no data is copied.
    ULONG room = *size;
    *size = static_cast<ULONG>(found->second.size());
    if (*size > room) return S_FALSE;
    std::copy(found->second.begin(), found->second.end(), data);
    return S_OK;
  }
  HRESULT SetBinary(const WCHAR *section, const WCHAR *entry, const BYTE *data, ULONG *size) override {
    // Keeps a copy of the bytes and replaces an earlier value under the same section and entry.
    binaries[{section, entry}] = std::vector<BYTE>(data, data + *size);
    return S_OK;
  }
  HRESULT GetString(const WCHAR *, const WCHAR *, WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT SetString(const WCHAR *, const WCHAR *, const WCHAR *) override { return E_NOTIMPL; }
  HRESULT GetBinaryAlloc(IMalloc *, const WCHAR *, const WCHAR *, BYTE **, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetPath(const WCHAR *, WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetValue(DWORD, void *, ULONG) override { return E_NOTIMPL; }
  HRESULT GetPluginValue(REFCLSID, DWORD, DWORD *, ULONG *) override { return E_NOTIMPL; }

  // Writes the position the way the dialog reads it: left, top, right and bottom as four 32-bit
  // numbers, 16 bytes under the entry "wpos".
  void SetRect(const std::u16string &section, const RECT &r) {
    const int32_t values[4] = {r.left, r.top, r.right, r.bottom};
    auto *bytes = reinterpret_cast<const BYTE *>(values);
    binaries[{section, u"wpos"}] = std::vector<BYTE>(bytes, bytes + sizeof values);
  }
  bool GetRect(const std::u16string &section, RECT *r) const {
    auto found = binaries.find({section, u"wpos"});
    // A missing value or one of another length gives false and leaves the caller's rectangle as it
    // was.
    if (found == binaries.end() || found->second.size() != 16) return false;
    int32_t values[4];
    std::copy(found->second.begin(), found->second.end(), reinterpret_cast<BYTE *>(values));
    *r = RECT{values[0], values[1], values[2], values[3]};
    return true;
  }

  // Keyed by section and entry together, so dialogs with different sections keep separate
  // positions.
  std::map<std::pair<std::u16string, std::u16string>, std::vector<BYTE>> binaries;
};

// A bar whose menu loop runs steps at its idle turns (none left: the menu ends).
class CStepBar : public CMenuBar {
 public:
  // Takes the idle notice of a menu for itself and passes other messages on to CMenuBar, including
  // idle notices sent by dialogs.
  void RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) override {
    if (message != WM_ENTERIDLE || *wParam != MSGF_MENU) {
      CMenuBar::RouteMessage(message, wParam, lParam);
      return;
    }
    // The empty message wakes the menu loop, which then turns idle again and brings the next step.
    // Without it the loop would wait for real input.
    PostMessageW(hwnd, WM_NULL, 0, 0);
    if (steps.empty()) {
      // Ending the menu here keeps a test that has run out of steps from hanging in the menu loop.
      EndMenu();
      return;
    }
    auto step = steps.front();
    // Removed before it runs, so a step may queue more steps or cause another idle turn without
    // being started twice.
    steps.pop_front();
    step();
  }
  std::deque<std::function<void()>> steps;
};

constexpr UINT kOpenCommand = 201;

class CTestDialog : public biDlg {
 public:
  explicit CTestDialog(UINT id = IDD_SCRIPTED, bMultiLangModule *moduleTexts = nullptr)
      : biDlg(moduleTexts), templateId(id) {
    // The map and its entries are static and so shared by all test dialogs; each further object
    // links the same table again.
    LinkMessageMap(map_, entries_);
    // The section under which the tests store and read the position. A test that wants no stored
    // position sets the key to null.
    SetPlacementKey(u"TestDialog");
  }

  int DoModal(HWND owner) override { return DoModalIndirect(Template(templateId), owner); }
  // The hooks merely count, so tests can tell which way the dialog was closed and how often.
  void OnOK() override { ++oks; }
  void OnCancel() override { ++cancels; }
  const MessageMap *GetMessageMap() override { return &map_; }
  // The bar is asked first, so that Alt with a letter opens its popup. Before OnInitDialog has run
  // it has no window and is passed over.
  int TranslateAccelerator(MSG *msg) override {
    if (bar.GetHwnd() && bar.TranslateAccelerator(msg)) return 1;
    return biDlg::TranslateAccelerator(msg);
  }

  void OnInitDialog() override {
    HMENU menu = CreateMenu(), file = CreatePopupMenu();
    AppendMenuW(file, MF_STRING, kOpenCommand, u"&Open");
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(file), u"&File");
    bar.SetMenu(menu);
    RECT client{};
    GetClientRect(hwnd, &client);
    bar.Create(WS_CHILD | WS_VISIBLE, hwnd, 0, u"", 0, 0, client.right, 28, IDC_BAR, nullptr);
    if (foreign) {
      // A container made by another module, holding an edit.
      HINSTANCE other = reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(0x7A000000));
      // The edit below is a child of this box, not of the dialog, so it is reached only by
      // descending into the box. Both windows carry an instance handle that differs from the
      // program's.
      HWND box = CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, 5, 60, 100, 20, hwnd,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_FOREIGN)), other, nullptr);
      CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE, 0, 0, 90, 18, box,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_FOREIGN_EDIT)), other, nullptr);
    }
    // The base comes last, so that the bar and the foreign controls already exist when it does its
    // part.
    biDlg::OnInitDialog();
  }

  // The query is counted even when no CmdUI comes with it. Otherwise the text passes between the
  // edit and value, in the direction the caller asked for.
  void OnValueState(WPARAM *, LPARAM *lParam) {
    auto *ui = reinterpret_cast<CmdUI *>(*lParam);
    ++valueQueries;
    if (ui) ui->ExchangeText(value);
  }
  void OnForeignState(WPARAM *, LPARAM *) { ++foreignQueries; }
  // Changes the value first and then has the controls written, which comes back through
  // OnValueState. The length 7 is the six letters of "Opened" and the closing zero.
  void OnOpen(WPARAM *, LPARAM *) {
    value.SetSize(0);
    value.PutText(0, u"Opened", 7);
    UpdateControls(CMDUI_WRITE);
  }

  // The mask leaves copy or nothing: an offer of copy and move becomes copy, an offer of move
  // alone becomes none.
  HRESULT OnDragEnter(HWND, IDataObject *, DWORD, POINT, DWORD *effect) override {
    *effect &= DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT OnDragOver(HWND, DWORD, POINT, DWORD *effect) override {
    *effect &= DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT OnDrop(HWND child, IDataObject *data, DWORD, POINT, DWORD *effect) override {
    // The hook is optional; without one the drop still succeeds as a copy.
    if (drop) drop(child, data);
    *effect = DROPEFFECT_COPY;
    return S_OK;
  }

  UINT templateId;
  CStepBar bar;
  tArr<WCHAR> value;
  bool foreign = false;
  int oks = 0, cancels = 0, valueQueries = 0, foreignQueries = 0;
  std::function<void(HWND child, IDataObject *data)> drop;

 private:
  static inline MessageMap map_{};
  // Control states are keyed by control id and a placeholder, because the registered message
  // number does not exist at compile time. The command is keyed by its id and WM_COMMAND.
  static inline MessageMapEntry entries_[3] = {
      MapEntry(MessageKey(IDC_VALUE, kCmdUIPlaceholder), &CTestDialog::OnValueState),
      MapEntry(MessageKey(IDC_FOREIGN_EDIT, kCmdUIPlaceholder), &CTestDialog::OnForeignState),
      MapEntry(MessageKey(kOpenCommand, WM_COMMAND), &CTestDialog::OnOpen),
  };
};

// The modal loop's message source: the queue first; when it is empty the next step runs.
// With no step left the loop is told that nothing could be fetched, and ends.
inline std::deque<std::function<void()>> &Steps() {
  // A static inside an inline function is one queue for the whole program, so a test has to clear
  // what another may have left.
  static std::deque<std::function<void()>> steps;
  return steps;
}

// Answers like GetMessage: TRUE for a message, FALSE for WM_QUIT, -1 when nothing could be
// fetched.
inline BOOL SteppedGetMessage(MSG *msg, HWND window, UINT first, UINT last) {
  // A turn is used up only by running a step, so the limit stops steps that keep queueing new
  // ones.
  for (int turns = 0; turns < 100000; ++turns) {
    if (PeekMessageW(msg, window, first, last, PM_REMOVE)) return msg->message == WM_QUIT ? FALSE : TRUE;
    if (Steps().empty()) return -1;
    auto step = Steps().front();
    // Taken off the queue before it runs, because a step may enter another modal loop that comes
    // back to this function.
    Steps().pop_front();
    step();
  }
  return -1;
}

}  // namespace mbtest
