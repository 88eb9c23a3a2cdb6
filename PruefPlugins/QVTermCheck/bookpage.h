// The page "tbook": the configurations of the term books, one book at a time (combo box
// 6003), with the Source and Target blocks (dialogs 1003, 1007) as collapsible panels. It
// is the one child of the terminology check's node and an optional element the check
// switches on with "Single configuration".
#pragma once
#include <vector>
#include "behaviour.h"
#include "objects/node.h"
#include "objects/unk.h"
#include "windows/blind.h"
#include "windows/cmdui.h"
#include "windows/proppage.h"

class CBlindGroupBox;
class CDataSources;
class CmdUI;

// The behaviour controls of a Source or Target block (k = id - 3000 or id - 7000, 1 to 8)
// over a behaviour, in the direction of the walk; hidden when not shown.
void ExchangeBehaviourControl(CmdUI *ui, CLangTermBehaviour &behaviour, UINT k, bool shown);

class iBookConfiguration : public bUnk,
                           public biOptional,
                           public biNode,
                           public biPropertyPage,
                           public vBlindDelegate,
                           public vUIwnd {
 public:
  // Over the check's configurations and its term books (both outlive the links, or
  // Detach clears them first).
  iBookConfiguration(CBookConfigurations *configs, CDataSources *books);
  ~iBookConfiguration() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  void Detach();

  // ---- the page ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *, int) override { return 0; }
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void OnSaveValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void OnInitDialog() override;
  void OnNcDestroy() override;
  // ---- vBlindDelegate ----
  void PaintPanel(HWND panel) override;
  void PanelHidden(HWND panel) override;
  void PanelShown(HWND panel, BOOL firstTime) override;
  // ---- the page's map ----
  void ExchangeBookControl(WPARAM *wParam, LPARAM *lParam);
  void OnBookNotify(WPARAM *wParam, LPARAM *lParam);

  // The term books changed (new word-book entries): their configurations exist, the list
  // and the blocks of a shown page follow.
  void Refresh();
  int SelectedBook() const { return selected; }
  CBlindGroupBox *Panels() const { return blind; }
  HWND Item(UINT id) const;

 private:
  void FillBookList();
  void FollowSelection();
  CBookConfiguration *Selected() const;

  CBookConfigurations *configs;
  CDataSources *books;
  int selected = -1;
  int panels[2] = {-1, -1};
  std::vector<BYTE> panelState;
  CBlindGroupBox *blind = nullptr;
  bool built = false;
};
