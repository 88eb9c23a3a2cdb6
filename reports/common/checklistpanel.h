// CDlgCheckList: a panel holding one check-box list whose items stand for control
// identifiers. The page's ordinary control-state handlers decide each item's check state
// and whether it is listed, and read the user's changes back, as they would for real
// check boxes with those identifiers.
#pragma once
#include <vector>
#include "objects/strpool.h"
#include "windows/cmdui.h"
#include "windows/dlgstatic.h"

// The state record handed to a handler for one item of a check list.
class uiCheck : public CmdUI {
 public:
  uiCheck(UINT id, int check, DWORD pass);
  UINT GetId() override { return id; }
  int Enable(int on) override;
  int Show(int on) override;
  int GetCheck() override { return checked; }
  void SetCheck(int check) override { checked = check ? 1 : 0; }
  int GetValue() override { return checked; }
  void SetValue(int value) override { checked = value ? 1 : 0; }
  bool Listed() const { return enabled && shown; }

  int checked;
  bool enabled = true;  // the handler's enable operation
  bool shown = true;    // its operation for locked controls
};

class CDlgCheckList : public CDlgStatic {
 public:
  static constexpr int kListId = 101;

  CDlgCheckList();

  void AddItem(UINT id, const WCHAR *text, int check);
  void Clear();
  // The control-state exchange of the host window's handlers: pass CMDUI_WRITE fills.
  void Update(HWND hostWindow, DWORD pass);
  void SetDrawFrame(IDrawFrame *frame) { drawFrame = frame; }  // not held

  UINT Count() const { return static_cast<UINT>(ids.size()); }
  bool IsListed(UINT i) const { return listed[i] != 0; }
  int CheckOf(UINT i) const { return static_cast<int>(checks[i]); }
  UINT IdOf(UINT i) const { return ids[i]; }
  HWND List() const { return hwnd ? GetDlgItem(hwnd, kListId) : nullptr; }

  void OnInitDialog() override;
  void OnListNotify(WPARAM *wParam, LPARAM *lParam);

 private:
  void Refill();
  void ReadChecks();

  std::vector<const WCHAR *> texts;
  std::vector<DWORD> checks;
  std::vector<UINT> ids;
  std::vector<BYTE> listed;
  tStrPool<WCHAR> pool;
  IDrawFrame *drawFrame = nullptr;

  static MessageMap map_;
  static MessageMapEntry entries_[1];
};
