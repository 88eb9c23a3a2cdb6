// The folders page: rows per user mode, unknown and read-only folders, the browse cell and
// saving every folder.
#include <gtest/gtest.h>

#include <interfaces/profile.h>
#include <win32/qvtest_shell.h>
#include "profilepagesfixture.h"
#include "settings/profilepaths.h"

namespace {

// Records the drawing calls of the browse cell.
class RecordingFrame final : public bUnk, public IDrawFrame {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Just IDrawFrame is answered here; IUnknown and everything else go to bUnk.
    if (!IsEqualGuid(riid, IID_IDrawFrame)) return bUnk::QueryInterface(riid, ppv);
    *ppv = static_cast<IDrawFrame *>(this);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Initialize() override { return S_OK; }
  HRESULT BeginDraw(const DRAW_CONTEXT *context) override {
    calls.push_back("begin");
    // The rectangle is copied, because the context belongs to the caller and need not outlive the
    // call.
    clip = context->clip;
    return S_OK;
  }
  HRESULT EndDraw() override {
    calls.push_back("end");
    return S_OK;
  }
  // The methods that answer E_NOTIMPL leave no entry in calls, so a test sees nothing but begin,
  // end and the controls drawn between them.
  HRESULT GetFrameMetrics(DWORD, const void *, void *, DWORD) override { return E_NOTIMPL; }
  HRESULT GetFont(UINT, HGDIOBJ *) override { return E_NOTIMPL; }
  HRESULT GetFixedFont(UINT, HGDIOBJ *) override { return E_NOTIMPL; }
  HRESULT DrawBorder(RECT *, UINT, UINT) override { return E_NOTIMPL; }
  HRESULT DrawHorzScrollBar(const RECT *, const SCROLLINFO *, int) override { return E_NOTIMPL; }
  HRESULT DrawVertScrollBar(const RECT *, const SCROLLINFO *, int) override { return E_NOTIMPL; }
  HRESULT DrawControl(const RECT *, UINT kind, UINT state) override {
    // Kind and state are written as decimal numbers, for example "control 4 16".
    calls.push_back("control " + std::to_string(kind) + " " + std::to_string(state));
    return S_OK;
  }
  HRESULT GetFrameWidths(DWORD, DWORD, int *, int *, int *, int *) override { return E_NOTIMPL; }
  HRESULT DrawNonClientFrame(NC_FRAME *) override { return E_NOTIMPL; }
  HRESULT FillRect(const RECT *, COLORREF, BYTE) override { return E_NOTIMPL; }
  HRESULT FillArea(int, int, int, int, COLORREF, BYTE) override { return E_NOTIMPL; }
  HRESULT DrawGradient(const RECT *, COLORREF, COLORREF, BYTE) override { return E_NOTIMPL; }
  HRESULT DrawGradientVert(const RECT *, COLORREF, COLORREF, BYTE) override { return E_NOTIMPL; }
  HRESULT DrawGradientStops(const RECT *, const int *, const COLORREF *, UINT, BYTE) override { return E_NOTIMPL; }
  HRESULT DrawGradientStopsVert(const RECT *, const int *, const COLORREF *, UINT, BYTE) override {
    return E_NOTIMPL;
  }
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT ShadeColor(COLORREF, COLORREF *, int) override { return E_NOTIMPL; }
  HRESULT SaturateColor(COLORREF, COLORREF *, int, int) override { return E_NOTIMPL; }
  HRESULT BlendColors(COLORREF, COLORREF, COLORREF *, int) override { return E_NOTIMPL; }

  std::vector<std::string> calls;
  RECT clip{};
};

class PathsPage : public qvtest::ProfilePagesFixture {
 protected:
  // The page gets its host here but no values: each test calls Load with the mode and the Path
  // elements it needs.
  void SetUp() override {
    ProfilePagesFixture::SetUp();
    page = new iProfile_PagePath;
    page->SetHost(host);
  }
  void TearDown() override {
    // Called for each test, also when the page was never shown. The page lets go of its window and
    // host before the base fixture takes them away.
    page->Deactivate();
    page->SetHost(nullptr);
    page->Release();
    ProfilePagesFixture::TearDown();
  }
  // Returns the new element with a reference the caller must release, which the tests do at once.
  // A null opt leaves the attribute out, which is not the same as writing "0".
  IQVXmlNode *AddPath(IQVXmlNode *paths, const WCHAR *name, const WCHAR *opt, const WCHAR *folder) {
    IQVXmlNode *path = nullptr;
    EXPECT_EQ(document->CreateElement(u"Path", paths, &path), S_OK);
    path->SetAttribute(u"name", name, -1);
    if (opt) path->SetAttribute(u"opt", opt, -1);
    path->SetText(folder, -1);
    return path;
  }
  void Load(int mode, IQVXmlNode *paths) {
    // The mode must be in the document before LoadFrom, since it decides which folders get a row.
    // A null paths loads the page without any Path element.
    SetValue(QVPROF_USERMODE, mode);
    page->LoadFrom(document, paths);
  }
  std::vector<std::u16string> Kinds() {
    std::vector<std::u16string> kinds;
    int columns = 0, items = 0;
    page->GetSize(&columns, &items);
    for (int i = 0; i < items; ++i) {
      const WCHAR *text = nullptr;
      // A row whose name the page doesn't know fails in column 0; the mark keeps its place in the
      // list, so the positions still match the rows.
      kinds.push_back(SUCCEEDED(page->GetText(0, static_cast<unsigned>(i), &text)) ? text : u"(none)");
    }
    return kinds;
  }
  std::u16string Folder(unsigned item) {
    const WCHAR *text = nullptr;
    page->GetText(1, item, &text);
    // A failed call and an empty folder both come out as an empty text.
    return text ? text : u"";
  }
  iProfile_PagePath *page = nullptr;
};

TEST_F(PathsPage, RowsPerUserMode) {
  IQVXmlNode *paths = PageElement(u"Paths");
  // Mode 0 leaves out three of the ten rows of mode 1: DLLs, Help and External modules.
  Load(0, paths);
  EXPECT_EQ(Kinds(), (std::vector<std::u16string>{u"Configuration", u"Projects", u"Documents", u"Project templates",
                                                  u"Word lists", u"Language settings", u"AutoStart"}));
  Load(1, paths);
  EXPECT_EQ(Kinds(), (std::vector<std::u16string>{u"DLLs", u"Configuration", u"Projects", u"Documents",
                                                  u"Project templates", u"Word lists", u"Language settings",
                                                  u"AutoStart", u"Help", u"External modules"}));
  // Without any Path element only "Binaries64" has a folder: the core module's.
  IQVXmlNode *empty = PageElement(u"NoPaths");
  Load(1, empty);
  empty->Release();
  WCHAR module[MAX_PATH] = {};
  // The expected folder is asked from the module itself, so the test holds wherever the program
  // was built.
  CoreTexts().GetModuleFolder(module, MAX_PATH);
  EXPECT_EQ(Folder(0), std::u16string(module));
  for (unsigned i = 1; i < 10; ++i) EXPECT_EQ(Folder(i), u"") << i;
  paths->Release();
}

TEST_F(PathsPage, AnUnknownNameShowsItsFolderWithoutKind) {
  IQVXmlNode *paths = PageElement(u"Unknown");
  AddPath(paths, u"Custom", nullptr, u"/data/custom")->Release();
  Load(0, paths);
  // Seven rows belong to mode 0 and the unknown name adds one. It stands at row 0, because rows
  // from stored elements come before those the page fills in.
  ASSERT_EQ(page->Rows().size(), 8u);
  const WCHAR *text = nullptr;
  EXPECT_EQ(page->GetText(0, 0, &text), E_FAIL);
  EXPECT_EQ(Folder(0), u"/data/custom");
  // The browse column has its text even in a row without a kind.
  EXPECT_EQ(page->GetText(2, 0, &text), S_OK);
  EXPECT_EQ(std::u16string(text), u"...");
  paths->Release();
}

TEST_F(PathsPage, ReadOnlyAndIgnoredFlags) {
  IQVXmlNode *paths = PageElement(u"Flags");
  AddPath(paths, u"Projects", u"2", u"/fixed")->Release();
  AddPath(paths, u"Documents", u"1", u"/docs")->Release();
  Load(0, paths);
  // Table and rows have the same order at their start here, because both elements are stored ones
  // and mode 0 shows both; index 0 is Projects and 1 is Documents in either.
  ASSERT_GE(page->Table().size(), 2u);
  // An opt of "2" is kept as the flag, while "1" is dropped and reads as 0.
  EXPECT_EQ(page->Table()[0].flags, 2u);
  EXPECT_EQ(page->Table()[1].flags, 0u);
  // Flag 2 makes the folder read-only: SetText fails and the old text stays. Row 1 has no flag and
  // takes the new folder.
  EXPECT_EQ(page->SetText(1, 0, u"/other"), E_FAIL);
  EXPECT_EQ(Folder(0), u"/fixed");
  EXPECT_EQ(page->SetText(1, 1, u"/other"), S_OK);
  EXPECT_EQ(Folder(1), u"/other");
  // The kind in column 0 can't be edited, even in a row whose folder can.
  EXPECT_EQ(page->SetText(0, 1, u"x"), E_FAIL);
  paths->Release();
}

TEST_F(PathsPage, TheBrowseCellIsDrawnThroughTheFrame) {
  // No Path elements are needed, since the test looks at nothing but the browse column.
  Load(0, nullptr);
  RECT cell{10, 20, 42, 38};
  EXPECT_EQ(page->DrawCell(nullptr, 2, 0, &cell), E_FAIL);  // the view draws it itself
  auto *frame = new RecordingFrame;
  page->SetDrawFrame(frame);
  EXPECT_EQ(page->DrawCell(nullptr, 2, 0, &cell), S_OK);
  // One control between begin and end, so the drawing is opened and closed exactly once for the
  // cell.
  EXPECT_EQ(frame->calls, (std::vector<std::string>{"begin", "control 4 16", "end"}));
  // The clip is the cell itself: its left edge 10 and its bottom 38 arrive unchanged.
  EXPECT_EQ(frame->clip.left, 10);
  EXPECT_EQ(frame->clip.bottom, 38);
  // The page is told to forget the frame before the test gives up its own reference.
  page->SetDrawFrame(nullptr);
  frame->Release();
  int flags = 0;
  EXPECT_EQ(page->GetItemInfo(2, 0, &flags), S_OK);
  EXPECT_EQ(flags, 0x10002000);
  int size[2] = {};
  EXPECT_EQ(page->GetExtent(2, 0, size), S_OK);
  EXPECT_EQ(size[0], 32);
}

TEST_F(PathsPage, TheFolderDialogFillsTheRow) {
  IQVXmlNode *paths = PageElement(u"Paths");
  Load(0, paths);
  HWND window = Show(static_cast<IPropertyPage *>(page));
  ASSERT_TRUE(window);
  auto folder = qvtest::FreshFolder("paths-picked");
  std::u16string chosen = qv::FromUtf8(folder.string());
  // The answer has to wait in the queue before the click, because the dialog runs inside OnMouse
  // and the row is filled by the time it returns.
  qvtest::ui::QueueFolderPickerAnswer(chosen);
  ITreeListEvents *events = nullptr;
  ASSERT_EQ(static_cast<IPropertyPage *>(page)->QueryInterface(IID_ITreeListEvents,
                                                               reinterpret_cast<void **>(&events)),
            S_OK);
  // Column 1 holds the folder text; a click there opens no dialog and leaves the queued answer for
  // the next click. The last two arguments are column and row, so 2, 1 is the browse cell of row
  // 1.
  EXPECT_EQ(events->OnMouse(nullptr, WM_LBUTTONUP, 1, 1), E_FAIL);
  EXPECT_EQ(events->OnMouse(nullptr, WM_LBUTTONUP, 2, 1), S_OK);
  events->Release();
  EXPECT_EQ(Folder(1), chosen);
  paths->Release();
}

TEST_F(PathsPage, SavingWritesEveryFolderAlsoTheHiddenOnes) {
  IQVXmlNode *paths = PageElement(u"Paths");
  Load(0, paths);
  // Row 1 of mode 0 is Projects, the last name checked in the loop below.
  page->SetText(1, 1, u"/projects");
  page->OnSaveValues(document, paths);
  // Mode 0 shows no row for DLLs or External modules, yet their elements must be written too.
  // Otherwise saving in a low mode would lose folders that a higher mode shows.
  for (const WCHAR *name : {u"Binaries", u"External", u"Binaries64", u"Projects"}) {
    IQVXmlNode *path = FindChildElement(paths, nullptr, u"Path", u"name", name, qvtest::TaskHeap());
    ASSERT_TRUE(path) << qv::ToUtf8(name);
    WCHAR *opt = nullptr;
    ULONG length = 0;
    EXPECT_EQ(path->GetAttribute(u"opt", qvtest::TaskHeap(), &opt, &length), S_OK);
    // Folders without a flag are written with an explicit "0" instead of no attribute. The text is
    // built from the returned length.
    EXPECT_EQ(std::u16string(opt, length), u"0");
    qvtest::TaskHeap()->Free(opt);
    path->Release();
  }
  // The profile reads the folder back from the same elements.
  WCHAR folder[256] = {};
  // The profile has to load its folders again before GetPath can see what the page wrote into the
  // document.
  profile->Reload(nullptr, nullptr);
  ULONG size = 256;
  ASSERT_EQ(profile->GetPath(u"Projects", folder, &size), S_OK);
  paths->Release();
}
}  // namespace
