// A frame host for the error list's tests: the main window's table (optionally holding a
// real tree-list view), the status panes, the two segment displays and the command-state
// count; everything else it is asked for comes from the profile it wraps.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <interfaces/frame.h>
#include <interfaces/treelist.h>
#include <win32/gdi.h>
#include "listfixture.h"
#include "objects/unk.h"
#include "support/fakeprofile.h"

// Binds the core's interface texts (entries_test.cpp).
void BindCoreTexts();

namespace errtest {

// Plays the main window for an error list under test and records what the list tells it. FakeFrame
// answers an interface request itself if it can, then through the optional tree-list view, then
// through the wrapped profile; its two FakeDisplay members take the source and target text. Tests
// read the results from public fields. Reference counts are constants, so whoever owns the frame
// decides its lifetime. FrameListTest hands the frame to the list before each test and takes it
// back before the frame is destroyed.
class FakeDisplay final : public IFrameSegmentDisplay {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Either display identifier is accepted by either object, so the frame's choice of member
    // decides where a text is recorded, not the identifier asked for.
    if (!IsEqualGuid(riid, IID_IUnknown) && !IsEqualGuid(riid, IID_IFrameSourceDisplay) &&
        !IsEqualGuid(riid, IID_IFrameTargetDisplay))
      return E_NOINTERFACE;
    *ppv = static_cast<IFrameSegmentDisplay *>(this);
    return S_OK;
  }
  // Fixed counts: Release never deletes, because the display is a member of its frame. A pointer
  // handed out here is good only as long as that frame exists.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT SetText(const WCHAR *value) override {
    // A null text is stored as "(null)", so a test can tell it from an empty string and from
    // "(untouched)", which means that no call came.
    text = value ? value : u"(null)";
    ++texts;
    return S_OK;
  }
  HRESULT SetRtf(const char *) override { return E_NOTIMPL; }
  HRESULT GetSelection(LONG *, LONG *) override { return E_NOTIMPL; }
  HRESULT SetSelection(LONG, LONG) override { return E_NOTIMPL; }
  std::u16string text = u"(untouched)";
  int texts = 0;
};

// Not counted: it lives as long as the test's fixture.
class FakeFrame final : public IFrameHost, public IFrameTable, public IFrameStatus {
 public:
  explicit FakeFrame(qvtest::FakeProfile *profile) : profile(profile) {}

  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // IUnknown is reachable through three bases, so the cast has to name one. Using IFrameHost for
    // it every time keeps the object's identity the same across queries.
    if (IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_IFrameHost))
      *ppv = static_cast<IFrameHost *>(this);
    else if (IsEqualGuid(riid, IID_IFrameTable))
      *ppv = static_cast<IFrameTable *>(this);
    else if (IsEqualGuid(riid, IID_IFrameStatus))
      *ppv = static_cast<IFrameStatus *>(this);
    else if (IsEqualGuid(riid, IID_ITreeListView) && view)
      return view->QueryInterface(riid, ppv);
    else
      return profile->QueryInterface(riid, ppv);
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }

  // IFrameHost
  HRESULT SetTitle(const WCHAR *) override { return S_OK; }
  HRESULT SetBusy(BOOL) override { return S_OK; }
  // Clearing hasTable makes only this route fail; a direct QueryInterface for IFrameTable still
  // succeeds.
  HRESULT QueryTableView(REFIID riid, void **ppv) override {
    if (!hasTable) return E_NOINTERFACE;
    return QueryInterface(riid, ppv);
  }
  // The frame is its own status object, so this accepts whatever QueryInterface accepts, the
  // profile's interfaces included.
  HRESULT GetStatus(REFIID riid, void **ppv) override { return QueryInterface(riid, ppv); }
  HRESULT QuerySourceDisplay(REFIID riid, void **ppv) override { return source.QueryInterface(riid, ppv); }
  HRESULT QueryTargetDisplay(REFIID riid, void **ppv) override { return target.QueryInterface(riid, ppv); }
  HRESULT QueryBar(REFIID, void **) override { return E_NOTIMPL; }
  HRESULT QueryPluginToolbar(REFIID, void **) override { return E_NOTIMPL; }
  HRESULT EnableFrame(BOOL) override { return S_OK; }
  HRESULT RebuildMenu() override { return S_OK; }
  HRESULT UpdateCommands() override {
    ++commandUpdates;
    return S_OK;
  }
  HRESULT SetUILanguage(LANGID) override { return S_OK; }

  // IFrameTable: the data goes on to the view when there is one.
  HRESULT SetStyle(DWORD flags) override {
    style = flags;
    return S_OK;
  }
  HRESULT GetStyle(DWORD *flags) override {
    if (!flags) return E_POINTER;
    *flags = style;
    return S_OK;
  }
  // The pointer is kept without a reference, so it is fit for comparing and may be followed only
  // while the caller keeps the object alive. dataSets rises on each call, also for null or for the
  // same object again. With a view, its result becomes the frame's.
  HRESULT SetData(IUnknown *value) override {
    data = value;
    ++dataSets;
    return view ? view->SetData(value) : S_OK;
  }
  HRESULT SetEvents(IUnknown *) override { return S_OK; }
  // Without a view this returns what SetSelection stored. With one, the row is read live from the
  // view and is -1 when nothing is selected, but the column is still the stored one: after
  // SetSelection(3, 1), a view whose first selected item is 5 gives 5 and 1.
  HRESULT GetSelection(LONG *row, LONG *column) override {
    if (!row || !column) return E_POINTER;
    *column = selectedColumn;
    *row = selectedRow;
    if (view) {
      int count = 0, c = -1, item = -1;
      *row = SUCCEEDED(view->GetSelectedCount(&count)) && count > 0 && SUCCEEDED(view->GetSelectedItem(0, &c, &item))
                 ? item
                 : -1;
    }
    return S_OK;
  }
  HRESULT SetSelection(LONG row, LONG column) override {
    selectedRow = row;
    selectedColumn = column;
    // A negative row is recorded but not passed on, since the view takes unsigned items and -1
    // would become 4294967295. The view's selection then stays as it was.
    if (view && row >= 0) {
      const unsigned item = static_cast<unsigned>(row);
      // The view needs a real column, so a negative one becomes 0 here while selectedColumn keeps
      // the value given.
      const int columns[1] = {column < 0 ? 0 : static_cast<int>(column)};
      view->SetSelection(columns, &item, 1);
    }
    return S_OK;
  }
  HRESULT SetFont(const LOGFONTW *) override { return E_NOTIMPL; }

  // IFrameStatus
  HRESULT SetPaneText(const WCHAR *, const WCHAR *) override { return S_OK; }
  HRESULT SetProgress(DWORD, DWORD, const WCHAR *) override { return S_OK; }
  HRESULT SetText(int column, const WCHAR *text) override {
    // One text is kept per pane: a later write replaces the earlier one, and a pane never written
    // has no entry in the map.
    panes[column] = text ? text : u"(null)";
    return S_OK;
  }

  // Borrowed from the fixture without a reference; it has to outlive the frame.
  qvtest::FakeProfile *profile;
  ITreeListView *view = nullptr;  // not owned
  bool hasTable = true;
  DWORD style = 0;
  IUnknown *data = nullptr;
  int dataSets = 0;
  // -2 means that no selection was ever set, which keeps it apart from the -1 that stands for no
  // row.
  LONG selectedRow = -2, selectedColumn = -2;
  std::map<int, std::u16string> panes;
  FakeDisplay source, target;
  int commandUpdates = 0;
};

// A check that names its preferred list form (IPreferredLayout); a negative form: none.
class PreferredForm final : public bUnk, public IPreferredLayout {
 public:
  explicit PreferredForm(LONG form) : form(form) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    // With a negative form the request goes on to the base class, as if the interface had not been
    // implemented. A null ppv is left to the base as well.
    if (ppv && IsEqualGuid(riid, IID_IPreferredLayout) && form >= 0) {
      *ppv = static_cast<IPreferredLayout *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetLayout(LONG *out) override {
    *out = form;
    return S_OK;
  }
  LONG form;
};

// The list's current entry as its internal face gives it; -1 for none.
inline LONG CurrentOf(iErrorList *list) {
  unsigned entry = 0;
  static_cast<viErrorList *>(list)->GetCurrentEntry(&entry);
  // The entry is unsigned; the cast turns 0xFFFFFFFF into the -1 that callers compare with.
  return static_cast<LONG>(entry);
}

// A list whose host is a frame host around the fixture's profile, with the core's texts.
class FrameListTest : public ListTest {
 protected:
  void SetUp() override {
    // The base goes first, because the lines below already use its profile and list.
    ListTest::SetUp();
    BindCoreTexts();
    frame = std::make_unique<FakeFrame>(profile);
    list->SetHost(static_cast<IFrameHost *>(frame.get()));
  }
  void TearDown() override {
    // The frame does not count references, so the list has to let go of it while it still exists;
    // the frame itself is destroyed with the fixture, after this method.
    list->SetHost(nullptr);
    ListTest::TearDown();
  }
  std::unique_ptr<FakeFrame> frame;
};

// A white 32-bit bitmap selected into a memory device context, for drawing probes.
class WhiteCanvas {
 public:
  WhiteCanvas(int width, int height) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    dc = CreateCompatibleDC(nullptr);
    // The bitmap that was in the context is kept, so that the destructor can put it back.
    old = SelectObject(dc, bitmap);
    RECT all{0, 0, width, height};
    HBRUSH white = CreateSolidBrush(0xFFFFFF);
    // A new DIB section is zeroed, which is black, hence the fill. FillRect leaves out the right
    // and bottom edges, so width and height cover exactly the whole bitmap.
    FillRect(dc, &all, white);
    DeleteObject(white);
  }
  ~WhiteCanvas() {
    // The order matters: a bitmap cannot be deleted properly while it is still selected into a
    // device context.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  // A copy would free the same handles a second time.
  WhiteCanvas(const WhiteCanvas &) = delete;
  WhiteCanvas &operator=(const WhiteCanvas &) = delete;
  HDC dc = nullptr;

 private:
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
};

}  // namespace errtest
