// The file open/save dialog driven like a user would (typing, clicking, Enter) and through
// queued answers: filters, default extension, multiple selection, buffer size, hook order,
// prompts, folders.
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

#include <win32/dlgs.h>

#include "recorder.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;

// Steps run one per WM_ENTERIDLE of the owner while the dialog waits.
std::vector<std::function<void(HWND)>> g_steps;
// Index of the next step to run. SetUp resets it, and the loop in
// FilterIndexAndDefaultExtensionName does so again for each call because every case installs a new
// list.
size_t g_step = 0;

// The owner's message tap. A modal dialog with an empty queue sends its owner WM_ENTERIDLE with
// the dialog's handle in lParam, and that handle is what each step receives. Other messages leave
// `handled` untouched.
LRESULT RunSteps(HWND, UINT m, WPARAM, LPARAM l, bool *handled) {
  if (m != WM_ENTERIDLE) return 0;
  *handled = true;
  // The index moves on before the step is called, so an idle message arriving while a step is
  // still running would start the next step, not repeat this one. Idles after the last step do
  // nothing.
  if (g_step < g_steps.size()) g_steps[g_step++](reinterpret_cast<HWND>(l));
  return 0;
}

// Replaces the content instead of appending: EM_SETSEL with 0 and -1 selects everything, Delete
// clears it, and the text then goes to the focused edit as keystrokes.
void TypeInto(HWND dialog, int id, const std::u16string &text) {
  HWND edit = GetDlgItem(dialog, id);
  SetFocus(edit);
  SendMessageW(edit, EM_SETSEL, 0, -1);
  qvtest::ui::Press(VK_DELETE);
  qvtest::ui::Type(text);
}

void TypeAndEnter(HWND dialog, const std::u16string &text) {
  TypeInto(dialog, edt1, text);
  qvtest::ui::Press(VK_RETURN);
}

// Reads at most 1023 characters; longer text comes back cut.
std::u16string Text(HWND window) {
  WCHAR buffer[1024] = {};
  GetWindowTextW(window, buffer, 1024);
  return buffer;
}

// The user picks entry `index` of a combo box: the selection and its notification.
void PickCombo(HWND dialog, int id, int index) {
  HWND combo = GetDlgItem(dialog, id);
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  // CB_SETCURSEL does not raise CBN_SELCHANGE by itself, so the notification is sent by hand. Both
  // calls are synchronous: when this returns, the dialog and its hook have already reacted and a
  // step can check the result at once.
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

void ClickListEntry(HWND dialog, const std::u16string &text) {
  HWND list = GetDlgItem(dialog, lst1);
  LRESULT index =
      SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
  // A fatal assertion in a helper leaves only the helper; the step that called it carries on
  // without the click.
  ASSERT_GE(index, 0) << qv::ToUtf8(text);
  RECT r;
  SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
  // A point 5 pixels inside the left edge and halfway down the row. The item rectangle is in list
  // client coordinates, while the click takes screen coordinates, hence the conversion.
  POINT p{r.left + 5, (r.top + r.bottom) / 2};
  ClientToScreen(list, &p);
  qvtest::ui::Click(p.x, p.y);
}

class FileDialogTest : public ::testing::Test {
 protected:
  // Builds the folder afresh for every test: a.txt, b.txt, c.doc and an empty sub. GoogleTest
  // creates a new fixture object per test, so ofn_ and file_ start zeroed and a test sets only the
  // fields it cares about.
  void SetUp() override {
    folder_ = fs::path(qvtest::Home()) / "files";
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "sub");
    for (const char *name : {"a.txt", "b.txt", "c.doc"}) std::ofstream(folder_ / name) << "x";
    folder16_ = qv::FromUtf8(folder_.string());
    owner_ = usertest::MakeTop(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    usertest::SetTap(RunSteps);
    g_steps.clear();
    g_step = 0;
    ofn_.lStructSize = sizeof ofn_;
    ofn_.hwndOwner = owner_;
    ofn_.lpstrFile = file_;
    ofn_.nMaxFile = 512;
    // Points into folder16_, which must stay unchanged while ofn_ is in use.
    ofn_.lpstrInitialDir = folder16_.c_str();
  }
  // The tap goes first, so destroying the owner and pumping the remaining messages cannot run
  // leftover steps, whose captured locals are already gone. Clearing the queues keeps unused
  // answers from reaching the next test.
  void TearDown() override {
    usertest::SetTap(nullptr);
    DestroyWindow(owner_);
    qvtest::ui::ClearCommonDialogAnswers();
    qvtest::ui::ClearMessageBoxAnswers();
    qvtest::ui::Pump();
  }
  std::u16string In(const char16_t *name) const { return folder16_ + u'/' + name; }

  fs::path folder_;
  std::u16string folder16_;
  HWND owner_ = nullptr;
  WCHAR file_[512] = {};
  OPENFILENAMEW ofn_{};
};

// One save call: the filter and its 1-based index, the default extension, the name typed and the
// name that should come back, relative to the test folder.
struct ExtensionCase {
  const char16_t *filter;
  DWORD index;
  const char16_t *defExt;
  const char16_t *typed;
  const char16_t *expected;
};

TEST_F(FileDialogTest, FilterIndexAndDefaultExtensionName) {
  // A typed extension is kept (notes.csv). Otherwise a concrete filter pattern wins over
  // lpstrDefExt, so report under *.doc gives report.doc although the default is txt. Under *.* the
  // default applies, and with a null default the name stays bare. The last row uses NUL
  // separators; the literal's own terminator supplies the second closing NUL.
  const ExtensionCase cases[] = {
      {u"Text (*.txt)|*.txt|All files|*.*||", 1, u"txt", u"report", u"report.txt"},
      {u"Text (*.txt)|*.txt|All files|*.*||", 2, u"txt", u"report", u"report.txt"},
      {u"Documents|*.doc|All files|*.*||", 1, u"txt", u"report", u"report.doc"},
      {u"Documents|*.doc|All files|*.*||", 2, u"txt", u"notes.csv", u"notes.csv"},
      {u"Documents|*.doc|All files|*.*||", 2, nullptr, u"plain", u"plain"},
      {u"Documents\0*.doc\0All files\0*.*\0", 2, u"md", u"readme", u"readme.md"},
  };
  for (const ExtensionCase &c : cases) {
    SCOPED_TRACE(qv::ToUtf8(c.typed));
    // The previous case left its full path here, and the buffer is also an input: it would be
    // taken as the initial name.
    file_[0] = 0;
    ofn_.lpstrFilter = c.filter;
    ofn_.nFilterIndex = c.index;
    ofn_.lpstrDefExt = c.defExt;
    ofn_.Flags = OFN_EXPLORER | OFN_HIDEREADONLY;
    g_steps = {[&](HWND dialog) {
      // nFilterIndex counts from 1, the combo box from 0.
      EXPECT_EQ(SendDlgItemMessageW(dialog, cmb1, CB_GETCURSEL, 0, 0), static_cast<LRESULT>(c.index - 1));
      EXPECT_EQ(SendDlgItemMessageW(dialog, cmb1, CB_GETCOUNT, 0, 0), 2);
      TypeAndEnter(dialog, c.typed);
    }};
    g_step = 0;
    ASSERT_TRUE(GetSaveFileNameW(&ofn_));
    std::u16string expected = In(c.expected);
    EXPECT_EQ(std::u16string(file_), expected);
    EXPECT_EQ(ofn_.nFilterIndex, c.index);
    EXPECT_EQ(ofn_.nFileOffset, folder16_.size() + 1);
    // With a folder of F characters, report.txt starts at F + 1, its dot is at F + 7 and
    // nFileExtension is F + 8. A name without a dot expects the index of the terminating NUL. The
    // comparison with the folder's length ignores a dot that belongs to a folder name.
    size_t dot = expected.rfind(u'.');
    EXPECT_EQ(ofn_.nFileExtension, dot != std::u16string::npos && dot > folder16_.size() ? dot + 1 : expected.size());
  }
}

// Reads the list before and after a change of type. Folders appear under both filters, with a
// trailing slash and ahead of the files; only the files are filtered.
TEST_F(FileDialogTest, ListShowsFoldersAndFilesOfTheChosenType) {
  ofn_.lpstrFilter = u"Text|*.txt|Documents|*.doc;*.rtf||";
  ofn_.Flags = OFN_EXPLORER;
  std::vector<std::u16string> first, second;
  auto entries = [](HWND dialog) {
    std::vector<std::u16string> out;
    HWND list = GetDlgItem(dialog, lst1);
    for (LRESULT i = 0; i < SendMessageW(list, LB_GETCOUNT, 0, 0); ++i) {
      WCHAR text[256];
      SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      out.push_back(text);
    }
    return out;
  };
  g_steps = {[&](HWND dialog) {
    first = entries(dialog);
    PickCombo(dialog, cmb1, 1);
    second = entries(dialog);
    // Posted rather than sent, so the step finishes before the dialog handles the cancel.
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  }};
  EXPECT_FALSE(GetOpenFileNameW(&ofn_));
  // Zero is what tells a cancel from a failure, since both return FALSE.
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(first, (std::vector<std::u16string>{u"..", u"sub/", u"a.txt", u"b.txt"}));
  EXPECT_EQ(second, (std::vector<std::u16string>{u"..", u"sub/", u"c.doc"}));
}

TEST_F(FileDialogTest, MultipleSelectionLayout) {
  ofn_.Flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST;
  g_steps = {[](HWND dialog) { TypeAndEnter(dialog, u"\"a.txt\" \"c.doc\""); }};
  ASSERT_TRUE(GetOpenFileNameW(&ofn_));
  // Several files come back as folder, NUL, each name with its NUL, and one more NUL to end the
  // list. The comparison passes an explicit length because building a string from the bare pointer
  // would stop after the folder.
  std::u16string expected = folder16_ + u'\0' + u"a.txt" + u'\0' + u"c.doc" + u'\0' + u'\0';
  EXPECT_EQ(std::u16string(file_, expected.size()), expected);
  // The offset points just past the folder's NUL, at the first name. No single extension exists,
  // so that field is 0.
  EXPECT_EQ(ofn_.nFileOffset, folder16_.size() + 1);
  EXPECT_EQ(ofn_.nFileExtension, 0);
}

// Even with OFN_ALLOWMULTISELECT, a single choice returns an ordinary full path, not the
// NUL-separated layout.
TEST_F(FileDialogTest, MultipleSelectionFromTheListAndOneFile) {
  ofn_.Flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST;
  g_steps = {[](HWND dialog) { ClickListEntry(dialog, u"b.txt"); },
             [](HWND dialog) {
               EXPECT_EQ(Text(GetDlgItem(dialog, edt1)), u"b.txt");
               qvtest::ui::Press(VK_RETURN);
             }};
  ASSERT_TRUE(GetOpenFileNameW(&ofn_));
  EXPECT_EQ(std::u16string(file_), In(u"b.txt"));
  EXPECT_EQ(ofn_.nFileOffset, folder16_.size() + 1);
  // After F folder characters come the slash at F, b at F + 1, the dot at F + 2 and the extension
  // at F + 3.
  EXPECT_EQ(ofn_.nFileExtension, folder16_.size() + 3);
}

TEST_F(FileDialogTest, BufferTooSmallReportsTheSizeNeeded) {
  ofn_.Flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT;
  ofn_.nMaxFile = 8;
  qvtest::ui::QueueFileDialogAnswer(u"\"a.txt\" \"b.txt\"");
  EXPECT_FALSE(GetOpenFileNameW(&ofn_));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
  // The folder and its NUL, two names of 5 characters plus NUL each, and the closing NUL. A folder
  // of 20 characters needs 20 + 1 + 6 + 6 + 1 = 34.
  size_t needed = folder16_.size() + 1 + 6 + 6 + 1;
  // The needed size is returned in the buffer itself, low 16 bits in the first character and high
  // 16 bits in the second.
  EXPECT_EQ(file_[0] | (file_[1] << 16), static_cast<int>(needed));
}

// What RecordingHook observed. It is global because the hook is a plain function pointer and
// cannot capture test locals.
struct HookSeen {
  std::vector<UINT> events;  // WM_INITDIALOG or a CDN_ code
  LPARAM initParam = 0;
  HWND parentOfHook = nullptr;
  std::vector<DWORD> typeIndexes;  // nFilterIndex as each CDN_TYPECHANGE saw it
  std::u16string folderAtOk, specAtOk, pathAtOk;
  // How many CDN_FILEOK notifications are still to be refused. The hook counts it down, so the
  // test must reset the record before use.
  int vetoes = 1;
};
HookSeen g_hook;

// An Explorer-style hook gets a window of its own, a child of the dialog. That is why the dialog
// is reached through GetParent and the CommDlg_OpenSave calls are given the parent.
UINT_PTR CALLBACK RecordingHook(HWND hook, UINT message, WPARAM, LPARAM l) {
  if (message == WM_INITDIALOG) {
    g_hook.events.push_back(WM_INITDIALOG);
    g_hook.initParam = l;
    g_hook.parentOfHook = GetParent(hook);
    return TRUE;
  }
  if (message != WM_NOTIFY) return 0;
  auto *n = reinterpret_cast<OFNOTIFYW *>(l);
  g_hook.events.push_back(n->hdr.code);
  HWND dialog = GetParent(hook);
  EXPECT_EQ(n->hdr.hwndFrom, dialog);
  if (n->hdr.code == CDN_TYPECHANGE) g_hook.typeIndexes.push_back(n->lpOFN->nFilterIndex);
  // Acts only on the second filter, so the test can see a hook's changes in the dialog and then
  // switch back to the first filter without triggering them again.
  if (n->hdr.code == CDN_TYPECHANGE && n->lpOFN->nFilterIndex == 2) {
    CommDlg_OpenSave_SetControlText(dialog, edt1, u"changed.doc");
    CommDlg_OpenSave_HideControl(dialog, chx1);
  }
  if (n->hdr.code == CDN_FILEOK) {
    WCHAR buffer[512];
    CommDlg_OpenSave_GetFolderPath(dialog, buffer, 512);
    g_hook.folderAtOk = buffer;
    // The returned length counts the NUL: 5 characters of a.txt plus 1 gives 6.
    EXPECT_EQ(CommDlg_OpenSave_GetSpec(dialog, buffer, 512), static_cast<int>(std::u16string(u"a.txt").size() + 1));
    g_hook.specAtOk = buffer;
    CommDlg_OpenSave_GetFilePath(dialog, buffer, 512);
    g_hook.pathAtOk = buffer;
    if (g_hook.vetoes > 0) {
      --g_hook.vetoes;
      // Refusing OK takes both parts: a nonzero DWLP_MSGRESULT on the hook window and a TRUE
      // return. The dialog then stays open.
      SetWindowLongPtrW(hook, DWLP_MSGRESULT, 1);
      return TRUE;
    }
  }
  return 0;
}

// The first step changes the type twice and clicks a file, giving two CDN_TYPECHANGE and one
// CDN_SELCHANGE. The first Enter raises a CDN_FILEOK that the hook refuses; the dialog idles
// again, and the second Enter raises the one that is accepted.
TEST_F(FileDialogTest, HookSeesItsMessagesInOrderAndVetoesOk) {
  g_hook = HookSeen{};
  ofn_.lpstrFilter = u"Text|*.txt|Documents|*.doc||";
  ofn_.Flags = OFN_EXPLORER | OFN_ENABLEHOOK;
  ofn_.lpfnHook = RecordingHook;
  HWND seenDialog = nullptr;
  g_steps = {[&](HWND dialog) {
               seenDialog = dialog;
               PickCombo(dialog, cmb1, 1);
               EXPECT_EQ(Text(GetDlgItem(dialog, edt1)), u"changed.doc");
               EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, chx1)));
               PickCombo(dialog, cmb1, 0);
               ClickListEntry(dialog, u"a.txt");
             },
             [](HWND) { qvtest::ui::Press(VK_RETURN); },
             [](HWND dialog) {
               EXPECT_TRUE(IsWindowVisible(dialog));
               qvtest::ui::Press(VK_RETURN);
             }};
  ASSERT_TRUE(GetOpenFileNameW(&ofn_));
  // WM_INITDIALOG carries the caller's own record, not a copy.
  EXPECT_EQ(g_hook.initParam, reinterpret_cast<LPARAM>(&ofn_));
  EXPECT_EQ(g_hook.parentOfHook, seenDialog);
  const std::vector<UINT> expected = {WM_INITDIALOG,  CDN_FOLDERCHANGE, CDN_INITDONE, CDN_TYPECHANGE,
                                      CDN_TYPECHANGE, CDN_SELCHANGE,    CDN_FILEOK,   CDN_FILEOK};
  EXPECT_EQ(g_hook.events, expected);
  EXPECT_EQ(g_hook.typeIndexes, (std::vector<DWORD>{2, 1}));
  EXPECT_EQ(g_hook.folderAtOk, folder16_);
  EXPECT_EQ(g_hook.specAtOk, u"a.txt");
  EXPECT_EQ(g_hook.pathAtOk, In(u"a.txt"));
  EXPECT_EQ(std::u16string(file_), In(u"a.txt"));
  EXPECT_EQ(ofn_.nFilterIndex, 1u);
}

UINT_PTR CALLBACK DefExtHook(HWND hook, UINT message, WPARAM, LPARAM l) {
  if (message == WM_NOTIFY && reinterpret_cast<NMHDR *>(l)->code == CDN_INITDONE)
    CommDlg_OpenSave_SetDefExt(GetParent(hook), u"log");
  return 0;
}

// lpstrDefExt stays null, so the .log ending can only come from the hook. It also shows that a
// queued answer still lets the hook see CDN_INITDONE.
TEST_F(FileDialogTest, HookSetsTheDefaultExtension) {
  ofn_.Flags = OFN_EXPLORER | OFN_ENABLEHOOK;
  ofn_.lpfnHook = DefExtHook;
  qvtest::ui::QueueFileDialogAnswer(u"out");
  ASSERT_TRUE(GetSaveFileNameW(&ofn_));
  EXPECT_EQ(std::u16string(file_), In(u"out.log"));
}

// At CDN_INITDONE: the size asked with no room, a buffer one byte short, then a full one.
struct FolderListSeen {
  int sizeAsked = 0, sizeShort = 0, sizeFull = 0;
  // Zeroed so that a first byte still 0 afterwards shows the short call wrote nothing there.
  BYTE shortBuffer[1024] = {};
  std::u16string path;
};
FolderListSeen g_folderList;

// Makes its three size queries once the dialog is initialised, then cancels it, so the test needs
// no steps.
UINT_PTR CALLBACK FolderListHook(HWND hook, UINT message, WPARAM, LPARAM l) {
  if (message != WM_NOTIFY || reinterpret_cast<NMHDR *>(l)->code != CDN_INITDONE) return 0;
  FolderListSeen &s = g_folderList;
  HWND dialog = GetParent(hook);
  s.sizeAsked = CommDlg_OpenSave_GetFolderIDList(dialog, nullptr, 0);
  s.sizeShort = CommDlg_OpenSave_GetFolderIDList(dialog, s.shortBuffer, s.sizeAsked - 1);
  // Filled with a nonzero byte so the list and its terminator must come from the call and not from
  // a cleared buffer. The max keeps a negative result from turning into a huge size.
  std::vector<BYTE> full(static_cast<size_t>(std::max(s.sizeAsked, 0)) + 8, 0xCC);
  s.sizeFull = CommDlg_OpenSave_GetFolderIDList(dialog, full.data(), static_cast<int>(full.size()));
  WCHAR path[MAX_PATH] = {};
  if (SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(full.data()), path)) s.path = path;
  PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  return 0;
}

TEST_F(FileDialogTest, HookGetsTheFolderIdList) {
  g_folderList = FolderListSeen{};
  ofn_.Flags = OFN_EXPLORER | OFN_ENABLEHOOK;
  ofn_.lpfnHook = FolderListHook;
  EXPECT_FALSE(GetOpenFileNameW(&ofn_));
  PIDLIST_ABSOLUTE expected = ILCreateFromPathW(folder16_.c_str());
  ASSERT_NE(expected, nullptr);
  // ILGetSize counts bytes including the terminator. A call with too little room is expected to
  // report this same full size.
  EXPECT_EQ(g_folderList.sizeAsked, static_cast<int>(ILGetSize(expected)));
  ILFree(expected);
  EXPECT_EQ(g_folderList.sizeShort, g_folderList.sizeAsked);
  EXPECT_EQ(g_folderList.shortBuffer[0], 0);  // nothing copied
  EXPECT_EQ(g_folderList.sizeFull, g_folderList.sizeAsked);
  EXPECT_EQ(g_folderList.path, folder16_);
}

// Client coordinates make positions comparable before and after a resize. MapWindowPoints treats
// the rectangle as two points.
RECT ClientRectOf(HWND dialog, int id) {
  RECT r;
  GetWindowRect(GetDlgItem(dialog, id), &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&r), 2);
  return r;
}

// Growing the window by 100 by 50 must enlarge the list by exactly that much and shift OK by the
// same distance.
TEST_F(FileDialogTest, SizingGrowsTheListAndMovesTheButtons) {
  ofn_.Flags = OFN_EXPLORER | OFN_ENABLESIZING;
  g_steps = {[](HWND dialog) {
    EXPECT_TRUE(GetWindowLongW(dialog, GWL_STYLE) & WS_THICKFRAME);
    RECT list = ClientRectOf(dialog, lst1), ok = ClientRectOf(dialog, IDOK), frame;
    GetWindowRect(dialog, &frame);
    SetWindowPos(dialog, nullptr, 0, 0, frame.right - frame.left + 100, frame.bottom - frame.top + 50,
                 SWP_NOMOVE | SWP_NOZORDER);
    RECT list2 = ClientRectOf(dialog, lst1), ok2 = ClientRectOf(dialog, IDOK);
    EXPECT_EQ(list2.right - list2.left, list.right - list.left + 100);
    EXPECT_EQ(list2.bottom - list2.top, list.bottom - list.top + 50);
    EXPECT_EQ(ok2.left, ok.left + 100);
    EXPECT_EQ(ok2.top, ok.top + 50);
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  }};
  EXPECT_FALSE(GetOpenFileNameW(&ofn_));
  // The call also returns FALSE when it fails early, so this confirms that the step with the
  // checks really ran.
  EXPECT_EQ(g_step, 1u);
}

HWND g_oldHookWindow = nullptr;
LPARAM g_oldHookParam = 0;

UINT_PTR CALLBACK OldStyleHook(HWND dialog, UINT message, WPARAM, LPARAM l) {
  if (message == WM_INITDIALOG) {
    g_oldHookWindow = dialog;
    g_oldHookParam = l;
  }
  return 0;
}

// Without OFN_EXPLORER no child window is made for the hook: it receives the dialog's own handle,
// the same one the idle step sees.
TEST_F(FileDialogTest, OldStyleHookIsTheDialogItself) {
  ofn_.Flags = OFN_ENABLEHOOK;
  ofn_.lpfnHook = OldStyleHook;
  HWND seen = nullptr;
  g_steps = {[&](HWND dialog) {
    seen = dialog;
    TypeAndEnter(dialog, u"a.txt");
  }};
  ASSERT_TRUE(GetOpenFileNameW(&ofn_));
  EXPECT_EQ(g_oldHookWindow, seen);
  EXPECT_EQ(g_oldHookParam, reinterpret_cast<LPARAM>(&ofn_));
}

TEST_F(FileDialogTest, OverwritePromptKeepsTheDialogOnNo) {
  ofn_.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT;
  // Answers are used in order. The first Enter on the existing a.txt gets No and leaves the dialog
  // open; the second step submits the same text again and gets Yes.
  qvtest::ui::QueueMessageBoxAnswer(IDNO);
  qvtest::ui::QueueMessageBoxAnswer(IDYES);
  int shown = 0;
  g_steps = {[&](HWND dialog) { TypeAndEnter(dialog, u"a.txt"); },
             [&](HWND dialog) {
               EXPECT_TRUE(IsWindowVisible(dialog));
               ++shown;
               qvtest::ui::Press(VK_RETURN);
             }};
  ASSERT_TRUE(GetSaveFileNameW(&ofn_));
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(std::u16string(file_), In(u"a.txt"));
}

TEST_F(FileDialogTest, FileMustExistRefusesAMissingName) {
  ofn_.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST;
  // Answers the message box that reports the missing file; the dialog then idles again and the
  // second step types an existing name.
  qvtest::ui::QueueMessageBoxAnswer(IDOK);
  g_steps = {[](HWND dialog) { TypeAndEnter(dialog, u"missing.txt"); },
             [](HWND dialog) {
               EXPECT_TRUE(IsWindowVisible(dialog));
               TypeAndEnter(dialog, u"c.doc");
             }};
  ASSERT_TRUE(GetOpenFileNameW(&ofn_));
  EXPECT_EQ(std::u16string(file_), In(u"c.doc"));
}

// The character < is not allowed in Windows file names, and the name is refused even with no flags
// set.
TEST_F(FileDialogTest, InvalidNameIsRefused) {
  qvtest::ui::QueueMessageBoxAnswer(IDOK);
  g_steps = {[](HWND dialog) { TypeAndEnter(dialog, u"a<b.txt"); },
             [](HWND dialog) {
               EXPECT_TRUE(IsWindowVisible(dialog));
               TypeAndEnter(dialog, u"ab.txt");
             }};
  ASSERT_TRUE(GetSaveFileNameW(&ofn_));
  EXPECT_EQ(std::u16string(file_), In(u"ab.txt"));
}

// Enter on the name of an existing folder moves the dialog there instead of closing it, so the
// next name is resolved inside sub.
TEST_F(FileDialogTest, TypedFolderOpensIt) {
  g_steps = {[](HWND dialog) { TypeAndEnter(dialog, u"sub"); },
             [&](HWND dialog) {
               WCHAR folder[512];
               CommDlg_OpenSave_GetFolderPath(dialog, folder, 512);
               EXPECT_EQ(std::u16string(folder), In(u"sub"));
               TypeAndEnter(dialog, u"new.txt");
             }};
  ASSERT_TRUE(GetSaveFileNameW(&ofn_));
  EXPECT_EQ(std::u16string(file_), In(u"sub/new.txt"));
}

TEST_F(FileDialogTest, CurrentFolderFollowsTheChoiceUnlessNoChangeDir) {
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep);
    file_[0] = 0;
    // The current folder belongs to the whole process, so each round starts from a known place.
    fs::current_path(qvtest::Home());
    ofn_.Flags = OFN_EXPLORER | (keep ? OFN_NOCHANGEDIR : 0);
    qvtest::ui::QueueFileDialogAnswer(u"sub/x.txt");
    ASSERT_TRUE(GetSaveFileNameW(&ofn_));
    EXPECT_EQ(fs::current_path(), keep ? fs::path(qvtest::Home()) : folder_ / "sub");
  }
}

// With lpstrInitialDir null, the starting folder has to come from the path in the buffer. A folder
// /h/files is passed as C:\h\files\b.txt; the edit shows only b.txt, and the result comes back
// with forward slashes and no drive.
TEST_F(FileDialogTest, WindowsStyleInitialFolderAndNameInTheBuffer) {
  std::u16string windows = u"C:" + folder16_;
  for (auto &c : windows)
    if (c == u'/') c = u'\\';
  ofn_.lpstrInitialDir = nullptr;
  std::u16string initial = windows + u"\\b.txt";
  initial.copy(file_, initial.size());
  // u16string::copy does not write a terminator.
  file_[initial.size()] = 0;
  g_steps = {[](HWND dialog) {
    EXPECT_EQ(Text(GetDlgItem(dialog, edt1)), u"b.txt");
    qvtest::ui::Press(VK_RETURN);
  }};
  ASSERT_TRUE(GetOpenFileNameW(&ofn_));
  EXPECT_EQ(std::u16string(file_), In(u"b.txt"));
}

TEST_F(FileDialogTest, QueuedAnswersAndHeadlessCancel) {
  ofn_.Flags = OFN_EXPLORER;
  // The shorter record size of older callers must be accepted as well.
  ofn_.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
  qvtest::ui::QueueFileDialogAnswer(u"b.txt");
  ASSERT_TRUE(GetOpenFileNameW(&ofn_));
  EXPECT_EQ(std::u16string(file_), In(u"b.txt"));
  qvtest::ui::QueueFileDialogAnswer(u"", IDCANCEL);
  EXPECT_FALSE(GetOpenFileNameW(&ofn_));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  // With no tap and no queued answer nobody can drive the dialog. The call must return as a plain
  // cancel instead of waiting forever.
  usertest::SetTap(nullptr);
  EXPECT_FALSE(GetOpenFileNameW(&ofn_));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
}

// Each record breaks one rule: a size that is not accepted, a hook flag with a null lpfnHook, a
// template flag with no template given. A null record has its own error.
TEST_F(FileDialogTest, BadRecordsFailWithTheirError) {
  struct Case {
    DWORD size, flags;
    DWORD error;
  };
  const Case cases[] = {
      {100, 0, CDERR_STRUCTSIZE},
      {sizeof(OPENFILENAMEW), OFN_ENABLEHOOK, CDERR_NOHOOK},
      {sizeof(OPENFILENAMEW), OFN_ENABLETEMPLATE, CDERR_NOTEMPLATE},
  };
  for (const Case &c : cases) {
    ofn_.lStructSize = c.size;
    ofn_.Flags = c.flags;
    EXPECT_FALSE(GetOpenFileNameW(&ofn_));
    EXPECT_EQ(CommDlgExtendedError(), c.error);
  }
  EXPECT_FALSE(GetOpenFileNameW(nullptr));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_INITIALIZATION));
}

// Zero means success, and the extension is kept. A positive result is the size needed with the
// NUL, 10 + 1 = 11 for report.txt in a buffer of 4. A negative result marks an invalid name such
// as an empty one.
TEST(FileTitle, LastPartOfAPath) {
  WCHAR buffer[16];
  EXPECT_EQ(GetFileTitleW(u"C:\\data\\report.txt", buffer, 16), 0);
  EXPECT_EQ(std::u16string(buffer), u"report.txt");
  EXPECT_EQ(GetFileTitleW(u"/a/report.txt", buffer, 4), 11);
  EXPECT_EQ(GetFileTitleW(u"", buffer, 16), -1);
}

}  // namespace
