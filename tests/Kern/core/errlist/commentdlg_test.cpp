// The comment dialog: the text it is given, what OK and Cancel leave.
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <interfaces/comments.h>
#include <win32/user.h>
#include "automation/dispcall.h"
#include "commentdlg.h"
#include "fakeframe.h"

namespace {

// Runs a step on the dialog at its first idle turn, then hands messages on.
std::function<void(HWND)> g_step;
// Called in place of the plain message fetch of the modal loop. The step is moved out and g_step
// emptied before it runs, so a fetch made while the step is running can't start it a second time.
// The message the step posts is then there for GetMessageW to return.
BOOL StepThenGet(MSG *msg, HWND window, UINT first, UINT last) {
  if (g_step) {
    HWND dialog = GetActiveWindow();
    auto step = std::move(g_step);
    g_step = nullptr;
    step(dialog);
  }
  return GetMessageW(msg, window, first, last);
}

struct DialogCase {
  const char *name;
  const WCHAR *given;  // null: none set
  const WCHAR *typed;  // null: the edit left as it is
  int button;
  const WCHAR *after;
};

class CommentDialog : public ::testing::TestWithParam<DialogCase> {
 protected:
  void SetUp() override { BindCoreTexts(); }
  // The message source is set on the class, not on one dialog, so it is reset here to keep it from
  // reaching later tests.
  void TearDown() override { bDlg::SetModalMessageSource(nullptr); }
};

TEST_P(CommentDialog, KeepsOrTakesTheText) {
  const DialogCase &c = GetParam();
  CDlgEditComment dialog(nullptr, nullptr);
  if (c.given) dialog.SetText(c.given);
  // A start value that no case expects, so a step that never ran fails the comparison even where
  // an empty edit is right.
  std::u16string shown = u"(not run)";
  // Capturing by reference is fine because DoModal returns before these locals end.
  g_step = [&](HWND window) {
    HWND edit = GetDlgItem(window, CDlgEditComment::kEdit);
    WCHAR text[256] = {};
    GetWindowTextW(edit, text, 256);
    shown = text;
    if (c.typed) SetWindowTextW(edit, c.typed);
    // Posted rather than sent, so the step finishes first and the dialog's own loop then handles
    // the button. The high word of zero stands for a click.
    PostMessageW(window, WM_COMMAND, static_cast<WPARAM>(c.button), 0);
  };
  bDlg::SetModalMessageSource(&StepThenGet);
  EXPECT_EQ(dialog.DoModal(nullptr), c.button);
  EXPECT_EQ(shown, std::u16string(c.given ? c.given : u""));
  EXPECT_EQ(dialog.Text(), std::u16string(c.after));
}

// Each row is text given, text typed, button, text afterwards. With "old" given and "new" typed,
// IDOK leaves "new" and IDCANCEL leaves "old"; an empty typed text counts as a real change, unlike
// null, which leaves the edit alone.
const DialogCase kDialogCases[] = {
    {"OkKeepsSeveralLines", u"first\r\nsecond", nullptr, IDOK, u"first\r\nsecond"},
    {"OkTakesTheTypedText", u"old", u"new", IDOK, u"new"},
    {"OkOnAnEmptyEditGivesTheEmptyText", u"old", u"", IDOK, u""},
    {"CancelKeepsTheTextAsSet", u"old", u"new", IDCANCEL, u"old"},
    {"NoTextSetShowsAnEmptyEdit", nullptr, nullptr, IDCANCEL, u""},
};

// The case name becomes part of the test name, so it may hold only letters, digits and underscores
// and must be unique in the table.
INSTANTIATE_TEST_SUITE_P(Cases, CommentDialog, ::testing::ValuesIn(kDialogCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- the list's comment edit ----

struct EditCase {
  const char *name;
  int button;
  // Calls EditComment on the object behind the list's Selection property instead of on the list.
  bool throughSelection;
  const WCHAR *comment;  // the entry's comment afterwards
  bool modified;
};

// FrameListTest already brings the gtest base, so only the parameter interface is added;
// TestWithParam would bring that base in twice.
class EditComment : public errtest::FrameListTest, public ::testing::WithParamInterface<EditCase> {
 protected:
  void TearDown() override {
    bDlg::SetModalMessageSource(nullptr);
    FrameListTest::TearDown();
  }
};

TEST_P(EditComment, StoresTheDialogsTextAndMarksTheListModified) {
  const EditCase &c = GetParam();
  ERROR_INFO info = Info(ERRINFO_SEGMENT | ERRINFO_ERRORTYPE);
  info.errorType = u"T";
  ASSERT_EQ(report->AddError(&info), S_OK);
  // Two equal entries, of which row 1 gets the comment and the selection. An edit that went to row
  // 0 would show something other than "before".
  ASSERT_EQ(report->AddError(&info), S_OK);
  list->Commit();
  list->RebuildTable();
  ASSERT_EQ(report->SetComment(1, u"before"), S_OK);
  const unsigned row = 1;
  static_cast<ITreeListEvents *>(list)->OnSelectionChanged(nullptr, &row, 1);
  // Cleared after the set-up, so that the flag checked at the end can come only from the edit.
  list->SetModified(false);
  std::u16string shown;
  g_step = [&](HWND window) {
    HWND edit = GetDlgItem(window, CDlgEditComment::kEdit);
    WCHAR text[64] = {};
    GetWindowTextW(edit, text, 64);
    shown = text;
    SetWindowTextW(edit, u"after");
    PostMessageW(window, WM_COMMAND, static_cast<WPARAM>(c.button), 0);
  };
  bDlg::SetModalMessageSource(&StepThenGet);
  IDispatch *me = nullptr;
  ASSERT_EQ(static_cast<IDataContainer *>(list)->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&me)), S_OK);
  IDispatch *target = me;
  const WCHAR *member = u"EditComment";
  VARIANT v;
  VariantInit(&v);
  if (c.throughSelection) {
    CDispProperty selection(me, u"Selection");
    target = selection.GetDispatch();
    // The property wrapper ends with this block, so target needs a reference of its own. Without
    // the selection, target is just me and gets no extra release.
    target->AddRef();
  }
  CDispCall call(target, member);
  call.AddInt(0);
  EXPECT_EQ(call.Call(), S_OK);
  if (c.throughSelection) target->Release();
  me->Release();
  EXPECT_EQ(shown, u"before");
  EXPECT_EQ(std::u16string(list->RowText(ECI_COMMENT, 1)), c.comment);
  EXPECT_EQ(list->Modified(), c.modified);
}

// Both IDOK rows end with "after" and a modified list, while IDCANCEL must leave "before" and the
// flag clear, although the step typed "after" there too.
const EditCase kEditCases[] = {
    {"OkStoresTheCommentOfTheCurrentEntry", IDOK, false, u"after", true},
    {"CancelChangesNothing", IDCANCEL, false, u"before", false},
    {"TheSelectionEditsItsFirstEntry", IDOK, true, u"after", true},
};

INSTANTIATE_TEST_SUITE_P(Cases, EditComment, ::testing::ValuesIn(kEditCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A comments module that makes no comment pane: the list's own dialog edits the comment.
class CCommentsWithoutPane final : public bUnk, public ICommentFiles, public IObjectCapabilites {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_ICommentFiles)) *ppv = static_cast<ICommentFiles *>(this);
    else if (IsEqualGuid(riid, IID_IObjectCapabilites)) *ppv = static_cast<IObjectCapabilites *>(this);
    else return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT CloseAll() override { return S_OK; }
  HRESULT IsModified() override { return S_FALSE; }
  HRESULT OpenFile(const WCHAR *, ULONG *file) override {
    if (file) *file = 0;
    return S_OK;
  }
  HRESULT SaveFile(const WCHAR *) override { return S_OK; }
  HRESULT SaveAll() override { return S_OK; }
  HRESULT SaveModified() override { return S_OK; }
  // Counts the request and refuses it, which is what makes the list fall back on its own dialog.
  HRESULT CreateObject(IUnknown *, REFIID, void **out) override {
    ++asked;
    *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT GetCapabilities(REFIID, DWORD, DWORD *) override { return E_NOTIMPL; }
  HRESULT Reserved() override { return E_NOTIMPL; }
  int asked = 0;
};

class EditCommentWithoutPane : public errtest::ListTest {
 protected:
  void TearDown() override {
    bDlg::SetModalMessageSource(nullptr);
    ListTest::TearDown();
  }
};

TEST_F(EditCommentWithoutPane, TheListsOwnDialogEditsTheComment) {
  BindCoreTexts();
  auto *comments = new CCommentsWithoutPane;
  list->SetHost(static_cast<ICommentFiles *>(comments));
  ASSERT_EQ(Add(2), S_OK);
  list->Commit();
  list->SetModified(false);
  bool shown = false;
  g_step = [&](HWND window) {
    // Becomes true only when the window has the comment edit of CDlgEditComment, which shows that
    // the list's own dialog came up.
    shown = GetDlgItem(window, CDlgEditComment::kEdit) != nullptr;
    SetWindowTextW(GetDlgItem(window, CDlgEditComment::kEdit), u"after");
    PostMessageW(window, WM_COMMAND, IDOK, 0);
  };
  bDlg::SetModalMessageSource(&StepThenGet);
  list->EditComment(0, nullptr);
  // The module must have been asked for a pane exactly once before the dialog was used.
  EXPECT_EQ(comments->asked, 1);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(list->Modified());
  // The list is pointed away from the comments object before the test gives up its reference to
  // it.
  list->SetHost(profile);
  comments->Release();
}

}  // namespace
