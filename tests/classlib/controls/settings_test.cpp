// A settings dialog of the kind the system's pages are: a mini-markup heading with a text
// place filled by a variable, a check list without header and a check-box tree; the user
// presses space on two selected items, clicks a state image and double-clicks a label, and
// the states read back are the new ones. The dialog's look is kept as a golden capture.
#include <gtest/gtest.h>

#include <vector>
#include <win32/qvtest.h>

#include "controls.h"
#include "controls_rc.h"
#include "lang/multilang.h"
#include "user/golden.h"
#include "windows/checklist.h"
#include "windows/dlg.h"
#include "windows/mmlstatic.h"
#include "windows/support.h"

namespace {
using namespace controltest;

const WCHAR *const kOptions[] = {u"Numbers", u"Tags", u"Spaces", u"Terms"};
const WCHAR *const kLevel0[] = {u"A", u"A", u"B"};
const WCHAR *const kLevel1[] = {u"x", u"y", u"z"};
const WCHAR *const *const kRows[] = {kLevel0, kLevel1};

class CImportSettings : public bDlg {
 public:
  explicit CImportSettings(bMultiLangModule *texts) : heading(texts) { LinkMessageMap(map_, entries_); }

  void OnInitDialog() override {
    bDlg::OnInitDialog();
    list = GetDlgItem(hwnd, IDC_CHECKS);
    tree = GetDlgItem(hwnd, IDC_TREE);
    heading.Attach(GetDlgItem(hwnd, IDC_HEADING));
    heading.SetTextId(IDS_IMPORTHEADING);
    heading.SetVariable(u"ProjectName", u"Manuals 2027");
    ListViewPrepareChecks(list, nullptr, FALSE);
    const DWORD checks[4] = {1, 0, 0, 0};
    ListViewFillChecks(list, kOptions, checks, 4, nullptr);
    TreeViewPrepareChecks(tree, nullptr, 0);
    const DWORD states[3] = {1, 0, 1};
    items = TreeViewFillCheckTree(tree, states, kRows, 2, 3, 1);
    SetTimer(hwnd, 1, 10, nullptr);
  }

  void ListNotify(WPARAM *, LPARAM *lParam) {
    BOOL changed = FALSE;
    SetResult(ListViewOnNotifyChecks(list, reinterpret_cast<NMHDR *>(*lParam), &changed));
    if (changed) ++listChanges;
  }
  void TreeNotify(WPARAM *, LPARAM *lParam) {
    BOOL changed = FALSE;
    if (TreeViewCheckNotify(tree, reinterpret_cast<NMHDR *>(*lParam), &changed)) SetResult(1);
    if (changed) ++treeChanges;
  }

  HTREEITEM Child(HTREEITEM parent, int n) {
    HTREEITEM item = TreeItem(tree, parent, parent ? TVGN_CHILD : TVGN_ROOT);
    while (item && n--) item = TreeItem(tree, item, TVGN_NEXT);
    return item;
  }

  void Step(WPARAM *, LPARAM *) {
    switch (step++) {
      case 0:  // two selected options, space
        ListView_SetItemState(list, 0, 0, LVIS_SELECTED);
        ListView_SetItemState(list, 1, LVIS_SELECTED, LVIS_SELECTED);
        ListView_SetItemState(list, 2, LVIS_SELECTED, LVIS_SELECTED);
        SetFocus(list);
        qvtest::ui::Press(VK_SPACE);
        break;
      case 1: {  // the state image of the last option
        POINT at = ListPoint(list, 3, LVHT_ONITEMSTATEICON);
        qvtest::ui::Click(at.x, at.y);
        break;
      }
      case 2: {  // the label of y, twice
        POINT at = TreePoint(tree, Child(Child(nullptr, 0), 1), TVHT_ONITEMLABEL);
        qvtest::ui::DoubleClick(at.x, at.y);
        break;
      }
      case 3: {  // the state image of B
        POINT at = TreePoint(tree, Child(nullptr, 1), TVHT_ONITEMSTATEICON);
        qvtest::ui::Click(at.x, at.y);
        break;
      }
      case 4:
        KillTimer(hwnd, 1);
        SetFocus(GetDlgItem(hwnd, IDOK));
        usertest::ExpectMatchesGolden(hwnd, "classlib_import_settings");
        listRead = ListViewGetCheckStates(list, listStates, 4, &listChanged);
        treeRead = TreeViewReadChecks(tree, treeStates, 3, &treeChanged);
        EndModal(hwnd, IDOK);
        break;
      default:
        break;
    }
  }

  CMMLStatic heading;
  HWND list = nullptr, tree = nullptr;
  int items = 0, step = 0, listChanges = 0, treeChanges = 0, listRead = 0, treeRead = 0;
  DWORD listStates[4] = {1, 0, 0, 0};
  DWORD treeStates[3] = {1, 0, 1};
  BOOL listChanged = FALSE, treeChanged = FALSE;

 private:
  static MessageMap map_;
  static MessageMapEntry entries_[3];
};

MessageMap CImportSettings::map_{};
MessageMapEntry CImportSettings::entries_[3] = {
    MapEntry(MessageKey(IDC_CHECKS, WM_NOTIFY), &CImportSettings::ListNotify),
    MapEntry(MessageKey(IDC_TREE, WM_NOTIFY), &CImportSettings::TreeNotify),
    MapEntry(MessageKey(1, WM_TIMER), &CImportSettings::Step),
};

TEST(ImportSettings, UserTogglesOptionsAndTheStatesReadBack) {
  bMultiLangModule texts;
  texts.Bind(GetModuleHandleW(nullptr));
  CImportSettings dialog(&texts);
  DWORD size = 0;
  const void *resource = wintest::TestTemplate(IDD_IMPORTSETTINGS, &size);
  ASSERT_NE(resource, nullptr);
  EXPECT_EQ(dialog.DoModalIndirect(static_cast<const DLGTEMPLATE *>(resource), nullptr), IDOK);
  EXPECT_EQ(dialog.items, 5);
  EXPECT_EQ(dialog.listRead, 4);
  EXPECT_EQ(std::vector<DWORD>(dialog.listStates, dialog.listStates + 4), (std::vector<DWORD>{1, 1, 1, 1}));
  EXPECT_TRUE(dialog.listChanged);
  EXPECT_EQ(dialog.listChanges, 2);
  EXPECT_EQ(dialog.treeRead, 3);
  // y checked by the double click, B (with z) unchecked by the click on its box.
  EXPECT_EQ(std::vector<DWORD>(dialog.treeStates, dialog.treeStates + 3), (std::vector<DWORD>{1, 1, 0}));
  EXPECT_TRUE(dialog.treeChanged);
  EXPECT_EQ(dialog.treeChanges, 2);
  const WCHAR *project = nullptr;
  int length = 0;
  ASSERT_TRUE(dialog.heading.GetData(u"ProjectName", &project, &length, nullptr));
  EXPECT_EQ(std::u16string(project, static_cast<size_t>(length)), u"Manuals 2027");
}

}  // namespace
