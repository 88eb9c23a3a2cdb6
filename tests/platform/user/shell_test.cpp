// Shell functions: ID lists of paths, the desktop folder's parsing, dropped-file blocks and
// the folder picker with its callback and queued answers.
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <win32/qvtest_shell.h>

#include "gdi/surface_dc.h"
#include "recorder.h"
#include "support/test_env.h"
#include "golden.h"

namespace {

using usertest::ExpectMatchesGolden;

std::u16string Home() { return qv::FromUtf8(qvtest::Home()); }

// root/a, root/b/c under the test's home.
std::u16string MakeTree() {
  // mkdir makes one level at a time, so the list names each parent before its child, starting with
  // the root itself. Its results are ignored, so a second call on a tree that already stands does
  // no harm. The dot folder is there for the test of what the picker's tree leaves out.
  std::string root = qvtest::Home() + "/tree";
  for (const char *dir : {"", "/a", "/b", "/b/c", "/.hidden"}) mkdir((root + dir).c_str(), 0700);
  return qv::FromUtf8(root);
}

// stat follows symbolic links, so a link to a folder counts as one. A missing path gives false,
// which lets a test check that nothing was left behind.
bool IsFolder(const std::u16string &path) {
  struct stat st {};
  return stat(qv::ToUtf8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A list that is no path gives a marker without a leading slash, so it can't be mistaken for an
// absolute path in a comparison.
std::u16string PathOf(PCIDLIST_ABSOLUTE idl) {
  char16_t path[MAX_PATH];
  return SHGetPathFromIDListW(idl, path) ? std::u16string(path) : u"<none>";
}

TEST(IdList, PathsGoInAndComeBack) {
  std::u16string root = MakeTree();
  // Backslashes and a "." step go in, and the path read back has forward slashes and no dot:
  // root\b\.\c becomes root/b/c.
  PIDLIST_ABSOLUTE idl = ILCreateFromPathW((root + u"\\b\\.\\c").c_str());
  ASSERT_NE(idl, nullptr);
  EXPECT_EQ(PathOf(idl), root + u"/b/c");
  // The clone is a separate block with the same bytes, so each of the two needs its own ILFree.
  PIDLIST_ABSOLUTE copy = ILClone(idl);
  EXPECT_EQ(ILGetSize(copy), ILGetSize(idl));
  EXPECT_EQ(PathOf(copy), root + u"/b/c");
  ILFree(copy);
  ILFree(idl);
  // A path must exist and be absolute to become a list; otherwise the result is null and there is
  // nothing to free.
  EXPECT_EQ(ILCreateFromPathW((root + u"/missing").c_str()), nullptr);
  EXPECT_EQ(ILCreateFromPathW(u"relative/path"), nullptr);

  PIDLIST_ABSOLUTE folder = ILCreateFromPathW(root.c_str()), full = ILCreateFromPathW((root + u"/a").c_str());
  // ILFindLastID returns a pointer into the list it is given, not a copy. So child is never freed
  // itself, and full must stay alive until the last use of child below.
  PCUITEMID_CHILD child = ILFindLastID(full);
  // Two bytes of length field, four bytes of content and the two-byte zero that ends the list make
  // eight.
  EXPECT_EQ(ILGetSize(child), 2u + 4u + 2u);
  PIDLIST_ABSOLUTE both = ILCombine(folder, child);
  EXPECT_EQ(PathOf(both), root + u"/a");
  EXPECT_EQ(PathOf(child), u"/a");  // a child alone reads as a path from the root
  ILFree(both);
  ILFree(full);

  // Lists come from the shell's task allocator, so its IMalloc can free one just as ILFree does.
  // The folder list is kept until here to show that.
  IMalloc *malloc = nullptr;
  ASSERT_EQ(SHGetMalloc(&malloc), S_OK);
  malloc->Free(folder);
  malloc->Release();
}

TEST(IdList, SpecialFoldersAndTheDesktop) {
  PIDLIST_ABSOLUTE desktop = nullptr;
  ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktop), S_OK);
  // The desktop is the empty list: nothing but the two-byte end mark. Even so it reads as a path,
  // the one of the desktop directory.
  EXPECT_EQ(ILGetSize(desktop), 2u);
  char16_t expected[MAX_PATH];
  // CSIDL_FLAG_DONT_VERIFY returns the path even if the folder has not been made in the test's
  // home.
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY | CSIDL_FLAG_DONT_VERIFY, nullptr, 0, expected), S_OK);
  EXPECT_EQ(PathOf(desktop), expected);
  CoTaskMemFree(desktop);

  PIDLIST_ABSOLUTE docs = nullptr;
  // CSIDL_FLAG_CREATE makes the folder if it is missing, so the test does not depend on Documents
  // being there beforehand.
  ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, &docs), S_OK);
  EXPECT_EQ(PathOf(docs), Home() + u"/Documents");
  ILFree(docs);
  // docs still holds the pointer freed above. The failing call has to overwrite it with null, or a
  // caller that frees its result after an error would free it twice.
  EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, 0x7F, &docs), E_INVALIDARG);
  EXPECT_EQ(docs, nullptr);

  // Items made elsewhere are no path.
  const BYTE foreign[] = {6, 0, 0x1F, 0x50, 1, 2, 0, 0};
  EXPECT_EQ(PathOf(reinterpret_cast<PCIDLIST_ABSOLUTE>(foreign)), u"<none>");
}

TEST(DesktopFolder, ParsesExistingPaths) {
  std::u16string root = MakeTree();
  IShellFolder *desktop = nullptr;
  ASSERT_EQ(SHGetDesktopFolder(&desktop), S_OK);
  std::u16string name = root + u"\\b";
  PIDLIST_RELATIVE idl = nullptr;
  // attributes works both ways: it goes in as the set of flags asked about and comes back with
  // those reported. Three are asked for and two come back; SFGAO_HASSUBFOLDER is dropped although
  // b holds c.
  ULONG eaten = 0, attributes = SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_HASSUBFOLDER;
  ASSERT_EQ(desktop->ParseDisplayName(nullptr, nullptr, name.data(), &eaten, &idl, &attributes), S_OK);
  EXPECT_EQ(PathOf(idl), root + u"/b");
  // The whole name is consumed, so the count equals its length in UTF-16 units, without the null.
  EXPECT_EQ(eaten, name.size());
  EXPECT_EQ(attributes, ULONG{SFGAO_FOLDER | SFGAO_FILESYSTEM});
  ILFree(idl);
  std::u16string missing = root + u"/nothing";
  // The counter and the attributes may be null. idl holds a freed pointer at this point, and the
  // failure must reset it.
  EXPECT_EQ(desktop->ParseDisplayName(nullptr, nullptr, missing.data(), nullptr, &idl, nullptr),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(idl, nullptr);
  // A count of zero shows that the parsing above left no extra reference on the folder object.
  EXPECT_EQ(desktop->Release(), 0u);
}

// Builds the block a file drop carries: a DROPFILES header, then the names one after another, each
// with its null, then one more null to end the list. The caller owns the handle and gives it up
// through DragFinish.
HDROP DropBlock(bool wide, const std::vector<std::string> &names, POINT pt, BOOL nc) {
  std::vector<BYTE> bytes(sizeof(DROPFILES));
  // The first field is the offset from the start of the block to the first name. The names follow
  // the header directly, so it equals the header's size.
  DROPFILES head{sizeof(DROPFILES), pt, nc, wide};
  std::memcpy(bytes.data(), &head, sizeof head);
  for (const std::string &name : names) {
    if (wide) {
      std::u16string w = qv::FromUtf8(name);
      auto p = reinterpret_cast<const BYTE *>(w.c_str());
      // Lengths here are in bytes and include the null: "/a" takes (2 + 1) * 2 = 6.
      bytes.insert(bytes.end(), p, p + (w.size() + 1) * 2);
    } else {
      bytes.insert(bytes.end(), name.begin(), name.end());
      bytes.push_back(0);
    }
  }
  // Two zero bytes make one closing null for wide names. For narrow names the first closes the
  // list and the second is spare.
  bytes.insert(bytes.end(), {0, 0});
  // Moveable memory yields a handle, not an address, so the bytes can be copied in only between
  // GlobalLock and GlobalUnlock.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
  GlobalUnlock(h);
  return h;
}

TEST(DroppedFiles, CountsNamesBuffersAndPoint) {
  // The same expectations hold for both encodings, as the W function converts narrow names and
  // counts in UTF-16 units.
  for (bool wide : {true, false}) {
    SCOPED_TRACE(wide);
    HDROP drop = DropBlock(wide, {"/tmp/one.txt", "/tmp/second.xml"}, {12, 34}, FALSE);
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    EXPECT_EQ(DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0), 2u);
    // Without a buffer the call returns the length needed, not counting the null: "/tmp/" is 5 and
    // "second.xml" is 10, so 15.
    EXPECT_EQ(DragQueryFileW(drop, 1, nullptr, 0), 15u);
    char16_t buffer[8];
    EXPECT_EQ(DragQueryFileW(drop, 1, buffer, 8), 7u);  // cut, with its null
    EXPECT_EQ(std::u16string(buffer), u"/tmp/se");
    // Two names have the indexes 0 and 1, so 2 is past the end and gives 0.
    EXPECT_EQ(DragQueryFileW(drop, 2, buffer, 8), 0u);
    POINT pt{};
    // The result tells whether the point lies in the client area. The block was built with nc
    // FALSE, so it is true here; the block below has TRUE and gives false.
    EXPECT_TRUE(DragQueryPoint(drop, &pt));
    EXPECT_EQ(pt.x, 12);
    EXPECT_EQ(pt.y, 34);
    DragFinish(drop);
  }
  // A list without its closing null gives the names that are complete.
  HDROP cut = DropBlock(true, {"/a"}, {0, 0}, TRUE);
  // Four bytes after the header hold just the two characters of "/a", without its null, so no name
  // is complete and the count is 0. Reallocating may change the handle, hence the assignment.
  cut = static_cast<HDROP>(GlobalReAlloc(cut, sizeof(DROPFILES) + 4, GMEM_MOVEABLE));
  EXPECT_EQ(DragQueryFileW(cut, 0xFFFFFFFF, nullptr, 0), 0u);
  POINT pt;
  EXPECT_FALSE(DragQueryPoint(cut, &pt));
  DragFinish(cut);
}

// ---- the folder picker ------------------------------------------------------------------------
struct Seen {
  // One entry is made for each callback message, in order of arrival.
  UINT message;
  // What this holds depends on the message: the selected folder for BFFM_SELCHANGED, the rejected
  // text as typed for BFFM_VALIDATEFAILEDW, and empty for the others.
  std::u16string path;
  std::u16string caret;  // the tree's selected label at BFFM_SELCHANGED
  std::u16string edit;   // and the edit box
};

// The tree copies the label into the caller's buffer, up to cchTextMax units. If the item can't be
// read, for example because nothing is selected, the result is a marker instead of an empty label.
std::u16string Label(HWND tree, HTREEITEM item) {
  char16_t text[MAX_PATH] = {};
  TVITEMW get{};
  get.mask = TVIF_HANDLE | TVIF_TEXT;
  get.hItem = item;
  get.pszText = text;
  get.cchTextMax = MAX_PATH;
  return SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&get)) ? text : u"<none>";
}

// The root and the caret are found without a starting item, so item may be left out for them.
// Child, next and parent need one.
HTREEITEM TreeNext(HWND tree, UINT how, HTREEITEM item = nullptr) {
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
}

// Carries a test's wishes into the callback and the callback's findings back out. seen grows over
// every pick that shares the script, so a test that picks again and counts messages must first
// assign a fresh Script.
struct Script {
  std::vector<Seen> seen;
  std::u16string select;      // BFFM_SETSELECTIONW at BFFM_INITIALIZED
  std::u16string typed;       // put into the edit box at BFFM_INITIALIZED
  bool pressOk = true;        // then OK is posted
  // The callback's reply to BFFM_VALIDATEFAILEDW: zero lets the dialog close, anything else keeps
  // it open.
  int validateAnswer = 0;
  std::u16string status;      // the status line as SELCHANGED left it
  // Starts as true so that a false can come only from the callback having seen the button
  // disabled.
  bool okEnabledAfterInit = true;
  std::function<void(HWND)> atInit;  // more steps at BFFM_INITIALIZED, before OK
};

// Runs for every message of the dialog. Each one is logged, BFFM_SELCHANGED also sets and reads
// the status line, and BFFM_INITIALIZED drives the rest of the dialog from the script. data is the
// lParam of the BROWSEINFOW and must point to a Script.
int CALLBACK Record(HWND dialog, UINT message, LPARAM lParam, LPARAM data) {
  auto *s = reinterpret_cast<Script *>(data);
  std::u16string path;
  if (message == BFFM_SELCHANGED) {
    path = PathOf(reinterpret_cast<PCIDLIST_ABSOLUTE>(lParam));
    SendMessageW(dialog, BFFM_SETSTATUSTEXTW, 0, reinterpret_cast<LPARAM>(path.c_str()));
    // Undoes the disabling done at BFFM_INITIALIZED, so the button is usable once a folder has
    // been selected.
    SendMessageW(dialog, BFFM_ENABLEOK, 0, 1);
    // The text is read back from the control rather than taken from path, so the script records
    // what the dialog really shows.
    char16_t status[MAX_PATH];
    GetDlgItemTextW(dialog, IDC_BROWSE_STATUS, status, MAX_PATH);
    s->status = status;
  }
  if (message == BFFM_VALIDATEFAILEDW) path = reinterpret_cast<const char16_t *>(lParam);
  HWND tree = GetDlgItem(dialog, IDC_BROWSE_FOLDERS);
  char16_t edit[MAX_PATH] = {};
  GetDlgItemTextW(dialog, IDC_BROWSE_EDIT, edit, MAX_PATH);
  // Logged before any of the steps below. A selection made there can call this function again, and
  // BFFM_INITIALIZED still stays first in seen.
  s->seen.push_back({message, path, Label(tree, TreeNext(tree, TVGN_CARET)), edit});
  if (message != BFFM_INITIALIZED) return message == BFFM_VALIDATEFAILEDW ? s->validateAnswer : 0;
  // The button's state is sampled right away, because the selection that follows leads to
  // BFFM_SELCHANGED, which enables it again.
  SendMessageW(dialog, BFFM_ENABLEOK, 0, 0);
  s->okEnabledAfterInit = IsWindowEnabled(GetDlgItem(dialog, IDOK));
  // TRUE in wParam says that lParam is a path string and not an ID list.
  if (!s->select.empty()) {
    EXPECT_TRUE(SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(s->select.c_str())));
  }
  // Comes after the selection, because selecting a folder puts its label into the edit box and
  // would replace the typed text.
  if (!s->typed.empty()) SetDlgItemTextW(dialog, IDC_BROWSE_EDIT, s->typed.c_str());
  if (s->atInit) s->atInit(dialog);
  // Posted and not sent, so the dialog handles OK after this callback has returned and not in the
  // middle of its own initialising.
  if (s->pressOk) PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  return 0;
}

class FolderPicker : public ::testing::Test {
 protected:
  void SetUp() override {
    root = MakeTree();
    // info only borrows this list. It has to outlive every Pick of the test and is freed in
    // TearDown.
    rootList = ILCreateFromPathW(root.c_str());
    info.pidlRoot = rootList;
    info.pszDisplayName = name;
    info.lpszTitle = u"Import folder";
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_VALIDATE | BIF_NEWDIALOGSTYLE;
    info.lpfn = Record;
    // The address of the member stays the same when a test assigns script = Script{}, so info
    // needs no update between picks.
    info.lParam = reinterpret_cast<LPARAM>(&script);
  }
  void TearDown() override {
    ILFree(rootList);
    // Queued answers are held outside the fixture. One left over would otherwise be taken by the
    // next test that opens a picker.
    qvtest::ui::ClearFolderPickerAnswers();
  }
  // Runs the whole dialog; the callback and its script do their work inside this call. A null
  // result means cancelled and becomes a marker that can't equal a path. ILFree accepts null, so
  // one path serves both outcomes.
  std::u16string Pick() {
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
    std::u16string path = chosen ? PathOf(chosen) : u"<cancelled>";
    ILFree(chosen);
    return path;
  }
  std::u16string root;
  PIDLIST_ABSOLUTE rootList = nullptr;
  // The picker writes the chosen folder's label here. The starting text differs from each label
  // the tests expect.
  char16_t name[MAX_PATH] = u"unchanged";
  BROWSEINFOW info{};
  Script script;
};

// The selection made by the callback is reported once and the root is not reported before it, so
// exactly two messages arrive. Path, tree, edit box and status line must all agree on the folder.
TEST_F(FolderPicker, CallbackSelectsAndAnswersMessages) {
  script.select = root + u"/b/c";
  EXPECT_EQ(Pick(), root + u"/b/c");
  EXPECT_EQ(std::u16string(name), u"c");
  ASSERT_EQ(script.seen.size(), 2u);
  EXPECT_EQ(script.seen[0].message, UINT{BFFM_INITIALIZED});
  EXPECT_EQ(script.seen[1].message, UINT{BFFM_SELCHANGED});
  EXPECT_EQ(script.seen[1].path, root + u"/b/c");
  EXPECT_EQ(script.seen[1].caret, u"c");
  EXPECT_EQ(script.seen[1].edit, u"c");
  EXPECT_EQ(script.status, root + u"/b/c");
  EXPECT_FALSE(script.okEnabledAfterInit);
}

// With nothing selected by the callback, the dialog selects the root itself after BFFM_INITIALIZED
// and reports it like any other choice.
TEST_F(FolderPicker, WithoutSelectionTheRootIsChosen) {
  EXPECT_EQ(Pick(), root);
  ASSERT_EQ(script.seen.size(), 2u);
  EXPECT_EQ(script.seen[1].message, UINT{BFFM_SELCHANGED});
  EXPECT_EQ(script.seen[1].path, root);
  EXPECT_EQ(std::u16string(name), u"tree");
}

TEST_F(FolderPicker, TypedFolderWinsAndUnknownOneIsValidated) {
  struct Typed {
    std::u16string select, typed, result;
  };
  // Below the selected folder, beside it, or absolute.
  for (const Typed &t : {Typed{u"", u"a", root + u"/a"}, Typed{root + u"/b", u"c", root + u"/b/c"},
                         Typed{root + u"/b", u"a", root + u"/a"}, Typed{u"", root + u"/b/c", root + u"/b/c"}}) {
    // A new script drops the messages and the selection of the previous round.
    script = Script{};
    // In order: "a" with the root selected is root/a; "c" with b selected is b/c; "a" with b
    // selected has no b/a, so the sibling root/a is taken; an absolute path is used as it stands.
    script.select = t.select;
    script.typed = t.typed;
    EXPECT_EQ(Pick(), t.result) << qv::ToUtf8(t.typed);
  }
  // The loop above ended on c. This pick leaves "a" in the name buffer, which the last check of
  // the test relies on.
  script = Script{};
  script.typed = u"a";
  EXPECT_EQ(Pick(), root + u"/a");

  struct Case {
    int validateAnswer;
    std::u16string result;
  };
  // The outcome is the same for both replies, but for different reasons: with 0 the dialog closes
  // without a folder, with 1 it stays open.
  for (const Case &c : {Case{0, u"<cancelled>"}, Case{1, u"<cancelled>"}}) {
    script = Script{};
    script.typed = u"nothere";
    script.validateAnswer = c.validateAnswer;
    // Kept open by the callback, the headless picker then ends with Cancel.
    EXPECT_EQ(Pick(), c.result);
    // The three are BFFM_INITIALIZED, the selection of the root, and the failed validation, which
    // carries the text as typed and not a full path.
    ASSERT_EQ(script.seen.size(), 3u);
    EXPECT_EQ(script.seen[2].message, UINT{BFFM_VALIDATEFAILEDW});
    EXPECT_EQ(script.seen[2].path, u"nothere");
  }
  // The picks that ended without a folder have not touched the caller's buffer.
  EXPECT_EQ(std::u16string(name), u"a");
}

TEST_F(FolderPicker, QueuedAnswersChooseOrCancel) {
  // The callback must not post OK here, since the queued answer is what ends the dialog.
  script.pressOk = false;
  qvtest::ui::QueueFolderPickerAnswer(root + u"/b");
  // An empty answer stands for Cancel. Each Pick takes one answer from the front of the queue.
  qvtest::ui::QueueFolderPickerAnswer(u"");
  EXPECT_EQ(Pick(), root + u"/b");
  // Checked before the next Pick, because the script is not reset in this test and seen would go
  // on growing.
  ASSERT_EQ(script.seen.size(), 3u);
  EXPECT_EQ(script.seen[1].path, root);
  EXPECT_EQ(script.seen[2].path, root + u"/b");
  EXPECT_EQ(Pick(), u"<cancelled>");
  // Above the root nothing is shown: the answer leaves the selection where it was.
  qvtest::ui::QueueFolderPickerAnswer(qv::FromUtf8(qvtest::Home()));
  // The home folder is the parent of root, so it can't be reached in a tree that starts at root,
  // and the root remains chosen.
  EXPECT_EQ(Pick(), root);
}

TEST_F(FolderPicker, TreeOpensLazilyAndHidesDotFolders) {
  std::vector<std::u16string> top, underB;
  // Captures by reference, which works because the function runs inside Pick while both vectors
  // are alive. They are compared after the dialog has gone.
  script.atInit = [&](HWND dialog) {
    HWND tree = GetDlgItem(dialog, IDC_BROWSE_FOLDERS);
    HTREEITEM rootItem = TreeNext(tree, TVGN_ROOT);
    EXPECT_EQ(TreeNext(tree, TVGN_NEXT, rootItem), nullptr);  // pidlRoot: the one top item
    for (HTREEITEM i = TreeNext(tree, TVGN_CHILD, rootItem); i; i = TreeNext(tree, TVGN_NEXT, i))
      top.push_back(Label(tree, i));
    // The folders are listed as a, b, so the sibling of the first child is b.
    HTREEITEM b = TreeNext(tree, TVGN_NEXT, TreeNext(tree, TVGN_CHILD, rootItem));
    EXPECT_EQ(TreeNext(tree, TVGN_CHILD, b), nullptr);  // not listed until opened
    TVITEMW get{};
    get.mask = TVIF_HANDLE | TVIF_CHILDREN;
    get.hItem = b;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&get));
    // The tree already knows that b can be opened, and so can offer to open it, although it holds
    // no child items yet.
    EXPECT_EQ(get.cChildren, 1);
    SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(b));
    for (HTREEITEM i = TreeNext(tree, TVGN_CHILD, b); i; i = TreeNext(tree, TVGN_NEXT, i)) underB.push_back(Label(tree, i));
    EXPECT_TRUE(SendMessageW(dialog, BFFM_SETEXPANDED, TRUE, reinterpret_cast<LPARAM>((root + u"/b/c").c_str())));
    // The message takes the item in wParam and a mask of states in lParam, and returns the states
    // within that mask. b must be open for its child c to be shown.
    EXPECT_EQ(SendMessageW(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(b), TVIS_EXPANDED), TVIS_EXPANDED);
    // A folder the listing leaves out is still reached when named.
    EXPECT_TRUE(SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>((root + u"/.hidden").c_str())));
    // A path that doesn't exist is refused and leaves the selection on the dot folder, which is
    // what Pick then returns.
    EXPECT_FALSE(SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(u"/no/such/folder")));
  };
  EXPECT_EQ(Pick(), root + u"/.hidden");
  // The vector was filled before the dot folder was selected by name, so it shows the plain
  // listing.
  EXPECT_EQ(top, (std::vector<std::u16string>{u"a", u"b"}));
  EXPECT_EQ(underB, (std::vector<std::u16string>{u"c"}));
}

TEST_F(FolderPicker, KeyboardWalksTheTree) {
  script.atInit = [](HWND dialog) {
    SetFocus(GetDlgItem(dialog, IDC_BROWSE_FOLDERS));
    // From the root, Down goes to a and then b. The first Right opens b without moving, and the
    // second steps into c.
    for (WORD key : {VK_DOWN, VK_DOWN, VK_RIGHT, VK_RIGHT}) qvtest::ui::Press(key);
    // The keys must be worked off before the callback goes on to post OK, or the dialog could
    // close on an earlier folder.
    qvtest::ui::Pump();
  };
  EXPECT_EQ(Pick(), root + u"/b/c");
  std::vector<std::u16string> changes;
  for (const Seen &s : script.seen)
    if (s.message == BFFM_SELCHANGED) changes.push_back(s.caret);
  // Four keys give three changes, as opening b does not change the selection.
  EXPECT_EQ(changes, (std::vector<std::u16string>{u"a", u"b", u"c"}));
}

TEST_F(FolderPicker, NewFolderIsMadeAndNamedInTheTree) {
  script.select = root + u"/b";
  script.atInit = [](HWND dialog) {
    // A failing ASSERT leaves just this lambda. The callback still posts OK afterwards, so the
    // dialog ends and the test does not hang.
    ASSERT_NE(GetDlgItem(dialog, IDC_BROWSE_NEWFOLDER), nullptr);
    // Sent rather than posted, so the new item and its label editor exist when the call returns.
    SendMessageW(dialog, WM_COMMAND, IDC_BROWSE_NEWFOLDER, 0);
    HWND tree = GetDlgItem(dialog, IDC_BROWSE_FOLDERS);
    HWND edit = reinterpret_cast<HWND>(SendMessageW(tree, TVM_GETEDITCONTROL, 0, 0));
    ASSERT_NE(edit, nullptr);
    SetWindowTextW(edit, u"Fresh");
    // wParam FALSE accepts the edited label; TRUE would cancel it. Accepting is what gives the
    // folder on disk its typed name.
    SendMessageW(tree, TVM_ENDEDITLABELNOW, FALSE, 0);
  };
  EXPECT_EQ(Pick(), root + u"/b/Fresh");
  EXPECT_TRUE(IsFolder(root + u"/b/Fresh"));
  EXPECT_FALSE(IsFolder(root + u"/b/New Folder"));
  // The last message carries the final name, so a caller that follows BFFM_SELCHANGED is not left
  // with the provisional one.
  EXPECT_EQ(script.seen.back().path, root + u"/b/Fresh");

  info.ulFlags |= BIF_NONEWFOLDERBUTTON;
  script = Script{};
  script.atInit = [](HWND dialog) { EXPECT_EQ(GetDlgItem(dialog, IDC_BROWSE_NEWFOLDER), nullptr); };
  // The result doesn't matter here; the check is made inside the callback.
  Pick();
}

RECT RectIn(HWND dialog, int id) {
  RECT r;
  GetWindowRect(GetDlgItem(dialog, id), &r);
  // The rectangle is mapped from the screen to the dialog as two points, so positions taken before
  // and after the sizing can be compared wherever the dialog stands.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&r), 2);
  return r;
}

TEST_F(FolderPicker, SizingGivesTheTreeTheRoom) {
  script.atInit = [](HWND dialog) {
    EXPECT_TRUE(GetWindowLongW(dialog, GWL_STYLE) & WS_THICKFRAME);
    // Everything is measured before the sizing, as the checks below compare differences and not
    // fixed positions.
    RECT frame, tree = RectIn(dialog, IDC_BROWSE_FOLDERS), ok = RectIn(dialog, IDOK);
    GetWindowRect(dialog, &frame);
    int cx = frame.right - frame.left, cy = frame.bottom - frame.top;
    // The tree takes up the whole growth of 100 by 50, while OK moves by the same amount and so
    // stays in its corner.
    SetWindowPos(dialog, nullptr, 0, 0, cx + 100, cy + 50, SWP_NOMOVE | SWP_NOZORDER);
    RECT bigTree = RectIn(dialog, IDC_BROWSE_FOLDERS), bigOk = RectIn(dialog, IDOK);
    EXPECT_EQ(bigTree.right - bigTree.left, tree.right - tree.left + 100);
    EXPECT_EQ(bigTree.bottom - bigTree.top, tree.bottom - tree.top + 50);
    EXPECT_EQ(bigOk.left, ok.left + 100);
    EXPECT_EQ(bigOk.top, ok.top + 50);
    MINMAXINFO limits{};
    SendMessageW(dialog, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    // The size at opening is also the smallest allowed, so the controls can't be squeezed below
    // their first layout.
    EXPECT_EQ(limits.ptMinTrackSize.x, cx);
    EXPECT_EQ(limits.ptMinTrackSize.y, cy);
  };
  EXPECT_EQ(Pick(), root);
}

// Without a root the file system's root and the home folder are the top items.
TEST_F(FolderPicker, WithoutRootTheFileSystemAndHomeAreOnTop) {
  // The home folder becomes b before the picker opens, so its top item has a known label and the
  // selected b/c lies both below it and below "/".
  setenv("HOME", qv::ToUtf8(root + u"/b").c_str(), 1);
  info.pidlRoot = nullptr;
  std::vector<std::u16string> top;
  script.select = root + u"/b/c";
  script.atInit = [&](HWND dialog) {
    HWND tree = GetDlgItem(dialog, IDC_BROWSE_FOLDERS);
    for (HTREEITEM i = TreeNext(tree, TVGN_ROOT); i; i = TreeNext(tree, TVGN_NEXT, i)) top.push_back(Label(tree, i));
    // The home folder's own item leads to what lies in it.
    EXPECT_EQ(TreeNext(tree, TVGN_PARENT, TreeNext(tree, TVGN_CARET)), TreeNext(tree, TVGN_NEXT, TreeNext(tree, TVGN_ROOT)));
  };
  EXPECT_EQ(Pick(), root + u"/b/c");
  EXPECT_EQ(top, (std::vector<std::u16string>{u"/", u"b"}));
}

// Here data is the root path and not a Script, so lpfn and lParam have to be changed together.
int CALLBACK ForCapture(HWND dialog, UINT message, LPARAM, LPARAM data) {
  // The selection made below causes further messages. They return here, so the picture is taken
  // once.
  if (message != BFFM_INITIALIZED) return 0;
  auto *root = reinterpret_cast<const std::u16string *>(data);
  SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>((*root + u"/b/c").c_str()));
  SendMessageW(dialog, BFFM_SETSTATUSTEXTW, 0, reinterpret_cast<LPARAM>(u"Scanning c"));
  ShowWindow(dialog, SW_SHOW);
  ExpectMatchesGolden(dialog, "folder_picker");
  // The picture is all that is wanted. Posting Cancel ends the dialog once the callback has
  // returned.
  PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  return 0;
}

TEST_F(FolderPicker, LooksAsBefore) {
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE | BIF_STATUSTEXT;
  info.lpfn = ForCapture;
  info.lParam = reinterpret_cast<LPARAM>(&root);
  EXPECT_EQ(Pick(), u"<cancelled>");
}

// ---- shortcuts ------------------------------------------------------------------------------
// The file as written, its name with '/' for the platform's '\\'.
std::string FileText(std::u16string path) {
  // path is a copy, so the replacement doesn't reach the caller's string. A file that can't be
  // opened gives an empty text.
  std::replace(path.begin(), path.end(), u'\\', u'/');
  std::ifstream in(qv::ToUtf8(path));
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class Shortcuts : public ::testing::Test {
 protected:
  void SetUp() override {
    // S_OK and not S_FALSE: COM must not be initialised on this thread yet, which also shows that
    // earlier tests balanced their calls.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                               reinterpret_cast<void **>(&link)),
              S_OK);
    // Both pointers lead to the same object: the fields are set through link, and the file is
    // written and read through file.
    ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file)), S_OK);
  }
  void TearDown() override {
    // Both interfaces have to be released while COM is still initialised.
    file->Release();
    link->Release();
    CoUninitialize();
  }
  // Taking the getter as a member pointer lets one function read arguments, working directory and
  // description, which share a signature.
  std::u16string Get(HRESULT (IShellLinkW::*getter)(LPWSTR, int), IShellLinkW *from) {
    char16_t buffer[MAX_PATH];
    EXPECT_EQ((from->*getter)(buffer, MAX_PATH), S_OK);
    return buffer;
  }
  IShellLinkW *link = nullptr;
  IPersistFile *file = nullptr;
};

TEST_F(Shortcuts, WrittenAsDesktopEntryAndReadBack) {
  // The path goes in with a backslash, and GetCurFile below must return it in exactly this form.
  std::u16string path = Home() + u"\\tool_x.lnk";
  ASSERT_EQ(link->SetPath(u"/usr/bin/tool x"), S_OK);
  ASSERT_EQ(link->SetArguments(u"-o \"out file.txt\" 100%"), S_OK);
  ASSERT_EQ(link->SetWorkingDirectory(u"/work dir"), S_OK);
  ASSERT_EQ(link->SetDescription(u"Line one\nline two \u00E9"), S_OK);
  ASSERT_EQ(link->SetIconLocation(u"/icons/tool.png", 3), S_OK);
  ASSERT_EQ(link->SetShowCmd(SW_SHOWMINNOACTIVE), S_OK);
  EXPECT_EQ(file->IsDirty(), S_OK);
  // TRUE makes the file the link's current one and clears the dirty state that the setters raised.
  ASSERT_EQ(file->Save(path.c_str(), TRUE), S_OK);
  EXPECT_EQ(file->IsDirty(), S_FALSE);

  std::string text = FileText(path);
  // rfind with position 0 matches at the start only, so this checks that the text begins this way.
  // Name is the file's name without its extension.
  EXPECT_EQ(text.rfind("[Desktop Entry]\nType=Application\nName=tool_x\n", 0), 0u) << text;
  // A path with a space is quoted. '%' starts a field code in an Exec line, so the literal one in
  // 100% is doubled.
  EXPECT_NE(text.find("Exec=\"/usr/bin/tool x\" -o \"out file.txt\" 100%%\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Path=/work dir\n"), std::string::npos) << text;
  // The line break is written as a backslash and an n, which keeps the entry on one line, and the
  // accented letter as its two UTF-8 bytes.
  EXPECT_NE(text.find("Comment=Line one\\nline two \xC3\xA9\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Icon=/icons/tool.png\n"), std::string::npos) << text;

  // A second object does the reading, so every value checked below must have come from the file
  // and not from memory. That includes the icon index and the show command, which none of the text
  // checks above cover.
  IShellLinkW *back = nullptr;
  IPersistFile *backFile = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                             reinterpret_cast<void **>(&back)),
            S_OK);
  ASSERT_EQ(back->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&backFile)), S_OK);
  ASSERT_EQ(backFile->Load(path.c_str(), 0), S_OK);
  // The target does not exist on this machine, and the link knows no other way to it.
  EXPECT_EQ(back->Resolve(nullptr, SLR_NO_UI | SLR_ANY_MATCH), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  char16_t target[MAX_PATH];
  EXPECT_EQ(back->GetPath(target, MAX_PATH, nullptr, 0), S_OK);
  EXPECT_EQ(std::u16string(target), u"/usr/bin/tool x");
  EXPECT_EQ(Get(&IShellLinkW::GetArguments, back), u"-o \"out file.txt\" 100%");
  EXPECT_EQ(Get(&IShellLinkW::GetWorkingDirectory, back), u"/work dir");
  EXPECT_EQ(Get(&IShellLinkW::GetDescription, back), u"Line one\nline two \u00E9");
  int index = 0, show = 0;
  EXPECT_EQ(back->GetIconLocation(target, MAX_PATH, &index), S_OK);
  EXPECT_EQ(std::u16string(target), u"/icons/tool.png");
  EXPECT_EQ(index, 3);
  EXPECT_EQ(back->GetShowCmd(&show), S_OK);
  EXPECT_EQ(show, SW_SHOWMINNOACTIVE);
  // Five units hold four characters and the null, so the path is cut to "/usr" and the call still
  // succeeds.
  EXPECT_EQ(back->GetPath(target, 5, nullptr, 0), S_OK);  // cut to the buffer
  EXPECT_EQ(std::u16string(target), u"/usr");
  LPOLESTR current = nullptr;
  EXPECT_EQ(backFile->GetCurFile(&current), S_OK);
  EXPECT_EQ(std::u16string(current), path);
  CoTaskMemFree(current);
  backFile->Release();
  back->Release();
}

TEST_F(Shortcuts, FolderTargetsAreLinkEntries) {
  // The target must exist as a folder when the link is saved, so the tree is made first.
  std::u16string root = MakeTree(), path = Home() + u"/tree.lnk";
  ASSERT_EQ(link->SetPath((root + u"/a").c_str()), S_OK);
  // With FALSE the file is written as a copy and doesn't become the link's current one, which the
  // S_FALSE at the end confirms.
  ASSERT_EQ(file->Save(path.c_str(), FALSE), S_OK);
  std::string text = FileText(path);
  EXPECT_NE(text.find("Type=Link\n"), std::string::npos) << text;
  EXPECT_NE(text.find("URL=file://" + qv::ToUtf8(root) + "/a\n"), std::string::npos) << text;
  PIDLIST_ABSOLUTE idl = nullptr;
  EXPECT_EQ(link->GetIDList(&idl), S_OK);
  EXPECT_EQ(PathOf(idl), root + u"/a");
  ILFree(idl);
  LPOLESTR current = nullptr;
  EXPECT_EQ(file->GetCurFile(&current), S_FALSE);  // not remembered
}

// A link saved beside its target's folder, then moved: the relative path finds the target again.
struct ResolveCase {
  // Serves as the test's name and as part of its folder's name, so it must be unique and made of
  // letters, digits or underscores.
  const char *name;
  bool relative;      // SetRelativePath before saving
  bool moveFolder;    // the folder holding link and target is renamed
  bool removeTarget;  // the target is deleted
  DWORD flags;
  HRESULT hr;
  bool found;  // the link's target is the file at its new place
};

class ShortcutResolve : public Shortcuts, public ::testing::WithParamInterface<ResolveCase> {};

TEST_P(ShortcutResolve, FindsTheTargetOrSaysItIsGone) {
  const ResolveCase &c = GetParam();
  // Each case has a tree of its own, so the renames and deletions of one can't disturb another.
  std::string root = qvtest::Home() + "/resolve_" + c.name;
  mkdir(root.c_str(), 0700);
  mkdir((root + "/old").c_str(), 0700);
  mkdir((root + "/old/data").c_str(), 0700);
  // The stream is a temporary and closes at the end of the statement, so the file is complete
  // before the link uses it.
  std::ofstream(root + "/old/data/target.txt") << "x";
  std::u16string base = qv::FromUtf8(root), linkFile = base + u"/old/link.lnk";
  ASSERT_EQ(link->SetPath((base + u"/old/data/target.txt").c_str()), S_OK);
  // Has to come before Save to be stored with the link. From old/link.lnk the target lies at
  // data/target.txt, which leads to new/data/target.txt after the rename.
  if (c.relative) {
    ASSERT_EQ(link->SetRelativePath(linkFile.c_str(), 0), S_OK);
  }
  ASSERT_EQ(file->Save(linkFile.c_str(), TRUE), S_OK);
  std::u16string folder = base + (c.moveFolder ? u"/new" : u"/old");
  if (c.moveFolder) {
    ASSERT_EQ(std::rename((root + "/old").c_str(), (root + "/new").c_str()), 0);
  }
  if (c.removeTarget) {
    ASSERT_EQ(std::remove(qv::ToUtf8(folder + u"/data/target.txt").c_str()), 0);
  }

  // Loading replaces what the object still held from the set-up, so Resolve starts from the stored
  // path and the link file's new place.
  ASSERT_EQ(file->Load((folder + u"/link.lnk").c_str(), 0), S_OK);
  EXPECT_EQ(link->Resolve(nullptr, c.flags), c.hr);
  char16_t target[MAX_PATH];
  ASSERT_EQ(link->GetPath(target, MAX_PATH, nullptr, 0), S_OK);
  // When nothing is found the link keeps its stored path and is not emptied.
  std::u16string expected = (c.found ? folder : base + u"/old") + u"/data/target.txt";
  EXPECT_EQ(std::u16string(target), expected);
  // SLR_UPDATE keeps what was found in the link's file.
  ASSERT_EQ(file->Load((folder + u"/link.lnk").c_str(), 0), S_OK);
  ASSERT_EQ(link->GetPath(target, MAX_PATH, nullptr, 0), S_OK);
  // The file changes only if the target was found somewhere else and the flag asked for it. In the
  // other cases loading again gives the first path.
  bool updated = c.found && c.moveFolder && (c.flags & SLR_UPDATE);
  EXPECT_EQ(std::u16string(target), updated ? expected : base + u"/old/data/target.txt");
}

// Named once here because both failing cases of the table below expect it.
constexpr HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

INSTANTIATE_TEST_SUITE_P(
    Moves, ShortcutResolve,
    ::testing::Values(ResolveCase{"TargetInPlace", false, false, false, SLR_NO_UI, S_OK, true},
                      ResolveCase{"MovedWithRelativePath", true, true, false, SLR_NO_UI, S_OK, true},
                      ResolveCase{"MovedAndUpdated", true, true, false, SLR_NO_UI | SLR_UPDATE, S_OK, true},
                      ResolveCase{"MovedWithoutRelativePath", false, true, false, SLR_NO_UI, kNotFound, false},
                      ResolveCase{"TargetDeleted", true, false, true, SLR_NO_UI, kNotFound, false}),
    [](const ::testing::TestParamInfo<ResolveCase> &info) { return std::string(info.param.name); });

TEST_F(Shortcuts, RelativePathNeedsATargetAndAReferenceFile) {
  // The order matters: this call has to come before SetPath to meet a link without a target.
  EXPECT_EQ(link->SetRelativePath(u"/somewhere/link.lnk", 0), E_INVALIDARG);  // no target yet
  ASSERT_EQ(link->SetPath(u"/somewhere/else/file.txt"), S_OK);
  EXPECT_EQ(link->SetRelativePath(nullptr, 0), E_INVALIDARG);
  EXPECT_EQ(link->SetRelativePath(u"relative.lnk", 0), E_INVALIDARG);
  // Neither path exists on disk, so the relative path is accepted from the names alone.
  EXPECT_EQ(link->SetRelativePath(u"/somewhere/link.lnk", 0), S_OK);
}

TEST_F(Shortcuts, EntriesFromElsewhereAndBadFiles) {
  struct Case {
    const char *text;
    HRESULT result;
    const char16_t *target, *arguments;
  };
  // The first case shows that a field code such as %f is dropped while %% becomes one percent
  // sign. The Type=Link case shows that groups other than [Desktop Entry] are skipped and that %20
  // in the URL is decoded to a space.
  const Case cases[] = {
      {"[Desktop Entry]\nType=Application\nExec=\"/opt/my app/run\" --flag %f 50%%\n", S_OK, u"/opt/my app/run",
       u"--flag 50%"},
      // In a quoted argument a backslash stands as four in the file and '$' as "\$"; other
      // backslashes stay as they are.
      {"[Desktop Entry]\nType=Application\nExec=\"/opt/\\\\\\\\q/run\" \"\\$HOME\" \"a\\b\"\n", S_OK, u"/opt/\\q/run",
       u"$HOME a\\b"},
      {"# made by hand\n[Other]\nExec=/x\n[Desktop Entry]\nType=Link\nURL=file:///tmp/a%20b\n", S_OK, u"/tmp/a b", u""},
      {"Exec=/no/group\n", E_FAIL, nullptr, nullptr},
      {"[Desktop Entry]\nName=nothing to run\n", E_FAIL, nullptr, nullptr},
      {"", E_FAIL, nullptr, nullptr},
  };
  std::u16string path = Home() + u"/foreign.desktop";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // Each round truncates and rewrites the same file, and the temporary stream closes it before
    // Load opens it.
    std::ofstream(qv::ToUtf8(path), std::ios::trunc) << c.text;
    ASSERT_EQ(file->Load(path.c_str(), 0), c.result);
    // A failed load promises nothing about the link's fields, so they are not read.
    if (FAILED(c.result)) continue;
    EXPECT_EQ(Get(&IShellLinkW::GetArguments, link), c.arguments);
    char16_t target[MAX_PATH];
    link->GetPath(target, MAX_PATH, nullptr, 0);
    EXPECT_EQ(std::u16string(target), c.target);
  }
  EXPECT_EQ(file->Load((Home() + u"/missing.lnk").c_str(), 0), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(FAILED(file->Save((Home() + u"/no/such/folder/x.lnk").c_str(), TRUE)));
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);  // accepted, nothing to see
}

}  // namespace
