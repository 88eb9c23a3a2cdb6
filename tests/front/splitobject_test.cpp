// The split view object: its layout bytes as a table of cases, the frame's default
// arrangements stored and restored, pane items, verbs, and arrangement editing with pane
// snapshots.
#include <gtest/gtest.h>

#include <map>
#include <vector>
#include <win32/icon.h>
#include "frame.h"
#include "splitobject.h"

namespace {

// Exercises the split views against small hosts that make plain static windows for panes. In the
// fixture tests a layout goes in as bytes, the split view asks the host for a view per pane, and
// the layout read back is compared with what went in. The host keeps a reference to the latest
// object made for each id and counts the requests, so a test can tell a new view from a reused
// one. The last test uses the non-COM view and host, and follows panes through hiding, snapshots
// and layout notices as the edit mode changes.
template <class I>
HRESULT Hand(I *object, void **ppv) {
  // The reference added here belongs to the caller, who has to release it; the object's earlier
  // references are untouched.
  object->AddRef();
  *ppv = object;
  return S_OK;
}

// Wraps a pane's window so that the split view can ask for it through IOleWindow. It does not
// destroy the window when it goes.
class PaneObject final : public bUnk, public IOleWindow {
 public:
  explicit PaneObject(HWND window) : window(window) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // IUnknown is answered with the same pointer as IOleWindow, so an object shows one identity
    // whichever way it is asked.
    if (IsEqualGuid(riid, IID_IOleWindow) || IsEqualGuid(riid, IID_IUnknown))
      return Hand(static_cast<IOleWindow *>(this), ppv);
    return E_NOINTERFACE;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetWindow(HWND *out) override {
    *out = window;
    return S_OK;
  }
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  HWND window;
};

// Makes a plain window for every pane id below 1000, as the frame host makes its views.
class Views final : public bUnk, public IViewHost {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IViewHost) || IsEqualGuid(riid, IID_IUnknown))
      return Hand(static_cast<IViewHost *>(this), ppv);
    return E_NOINTERFACE;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT CreateView(UINT id, IUnknown *, HWND parent, const RECT *rect, IUnknown **view) override {
    *view = nullptr;
    // Ids from 1000 on cannot be made, and the output is already null by then; the layout case
    // with pane 4000 relies on this.
    if (id >= 1000) return E_FAIL;
    ++made[id];
    // Without a rectangle the window is made with zero size at 0,0.
    RECT r = rect ? *rect : RECT{};
    HWND window = CreateWindowExW(0, u"Static", u"pane", WS_CHILD | WS_VISIBLE, r.left, r.top, r.right - r.left,
                                  r.bottom - r.top, parent, nullptr, nullptr, nullptr);
    auto *object = new PaneObject(window);
    // A second request for an id replaces the entry, and only the map's own reference to the old
    // object is dropped. For a new id the lookup has just inserted a null.
    if (objects[id]) objects[id]->Release();
    objects[id] = object;
    return Hand(static_cast<IOleWindow *>(object), reinterpret_cast<void **>(view));
  }
  HRESULT RemoveView(IUnknown *) override { return S_OK; }
  HRESULT GetView(UINT id, IUnknown **view) override {
    *view = nullptr;
    // Searched with find, because operator[] would add a null entry for an id that was never made.
    auto at = objects.find(id);
    if (at == objects.end() || !at->second) return E_NOINTERFACE;
    return Hand(static_cast<IOleWindow *>(at->second), reinterpret_cast<void **>(view));
  }
  HRESULT SetLayout(UINT) override { return S_OK; }
  ~Views() override {
    for (auto &entry : objects)
      if (entry.second) entry.second->Release();
  }
  // Requests per id since the last clear; refused ids are not counted.
  std::map<UINT, int> made;
  // Holds one reference to each object, given back on replacement or in the destructor.
  std::map<UINT, PaneObject *> objects;
};

// Writes each word with its lowest byte first: 0x01000040 becomes 40 00 00 01.
std::vector<BYTE> Bytes(std::initializer_list<uint32_t> words) {
  std::vector<BYTE> out;
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(w >> (8 * i)));
  return out;
}
std::vector<BYTE> operator+(std::vector<BYTE> a, const std::vector<BYTE> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// The parts field is a single byte between the words, so the words after it are not aligned to
// four.
std::vector<BYTE> Parts(BYTE parts) { return {parts}; }

class SplitObject : public ::testing::Test {
 protected:
  void SetUp() override {
    bWnd::RegisterWindowClass(GetModuleHandleW(nullptr));
    owner = CreateWindowExW(0, u"Static", u"owner", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr,
                            nullptr, nullptr);
    views = new Views;
    split = Make();
  }
  void TearDown() override {
    // The host is detached while both objects still exist, and the owner window goes last, after
    // the split view placed in it.
    split->SetHost(nullptr);
    split->Release();
    views->Release();
    DestroyWindow(owner);
  }
  // The caller owns the returned view, and has to detach its host and release it as TearDown does.
  iSplitView *Make() {
    auto *made = new iSplitView(nullptr);
    made->SetHost(static_cast<IViewHost *>(views));
    RECT area{0, 0, 600, 400};
    EXPECT_EQ(made->CreateChild(nullptr, owner, &area), S_OK);
    return made;
  }
  // Reads a layout into a vector, with `reserved` bytes left free in front for a header. A failed
  // call gives an empty vector.
  std::vector<BYTE> Layout(ISplitView *of, ULONG reserved = 0) {
    IMalloc *allocator = nullptr;
    CoGetMalloc(MEMCTX_TASK, &allocator);
    BYTE *bytes = nullptr;
    ULONG size = 0;
    std::vector<BYTE> out;
    if (of->GetLayout(allocator, reserved, &bytes, &size) == S_OK) out.assign(bytes, bytes + size);
    // The buffer was allocated through the allocator handed in, so it has to be freed through the
    // same one.
    if (bytes) allocator->Free(bytes);
    allocator->Release();
    return out;
  }
  // count comes first so that asking for an unknown id does not add an entry to the map.
  HWND WindowOf(UINT id) { return views->objects.count(id) ? views->objects[id]->window : nullptr; }
  HWND owner = nullptr;
  Views *views = nullptr;
  iSplitView *split = nullptr;
};

TEST_F(SplitObject, AnEmptyTreeIsThirteenBytesBehindFourReservedOnes) {
  // Thirteen bytes in all: the reserved word, the flags, 0xFFFFFFFF and the parts byte make 4 + 4
  // + 4 + 1.
  std::vector<BYTE> expected = Bytes({0, 0, 0xFFFFFFFF}) + Parts(0);
  EXPECT_EQ(Layout(split, 4), expected);
  IMalloc *allocator = nullptr;
  CoGetMalloc(MEMCTX_TASK, &allocator);
  BYTE *bytes = nullptr;
  ULONG size = 0;
  EXPECT_EQ(split->GetLayout(nullptr, 0, &bytes, &size), E_POINTER);
  EXPECT_EQ(split->GetLayout(allocator, 0, nullptr, &size), E_POINTER);
  allocator->Release();
}

TEST_F(SplitObject, LayoutBytes) {
  // A pane is two words, 0x10 and its id. A split is two words and a parts byte, where 3 is
  // followed by both parts and 0 by none. Bit 0x40 stands for hidden: a hidden pane starts with
  // 0x50, and a split 1 without parts comes back as 0x41.
  const std::vector<BYTE> pane1 = Bytes({0x10, 1}), pane2 = Bytes({0x10, 2});
  const struct {
    const char *name;
    std::vector<BYTE> bytes;
    HRESULT result;
    std::vector<BYTE> after;  // empty: the bytes themselves
    std::map<UINT, int> made;
    std::vector<UINT> hidden;
  } cases[] = {
      {"no bytes: nothing read, the tree cleared", {}, S_FALSE, Bytes({0, 0xFFFFFFFF}) + Parts(0), {}, {}},
      // A split without parts counts as hidden.
      {"four bytes set only the flags", Bytes({0x01000000}), S_OK, Bytes({0x01000040, 0xFFFFFFFF}) + Parts(0), {}, {}},
      {"one pane", pane1, S_OK, {}, {{1, 1}}, {}},
      {"a split of two panes", Bytes({1, 150}) + Parts(3) + pane1 + pane2, S_OK, {}, {{1, 1}, {2, 1}}, {}},
      {"parts byte 0: what follows is not read", Bytes({1, 150}) + Parts(0) + pane1, S_OK,
       Bytes({0x41, 150}) + Parts(0), {}, {}},
      {"a hidden pane stays hidden", Bytes({2, 80}) + Parts(3) + pane1 + Bytes({0x50, 2}), S_OK, {},
       {{1, 1}, {2, 1}}, {2}},
      {"a pane named twice gets its view once", Bytes({1, 150}) + Parts(3) + pane1 + pane1, S_OK, {}, {{1, 1}}, {}},
      {"a pane the host cannot make keeps its place", Bytes({1, 150}) + Parts(3) + pane1 + Bytes({0x10, 4000}), S_OK,
       {}, {{1, 1}}, {}},
  };
  for (const auto &c : cases) {
    // The same split view goes through all cases, so each layout also has to replace the tree of
    // the case before. Clearing the counts shows that panes 1 and 2 are requested anew instead of
    // being kept from that tree.
    views->made.clear();
    EXPECT_EQ(split->SetLayout(c.bytes.empty() ? nullptr : c.bytes.data(), static_cast<ULONG>(c.bytes.size())),
              c.result)
        << c.name;
    EXPECT_EQ(Layout(split), c.after.empty() ? c.bytes : c.after) << c.name;
    EXPECT_EQ(views->made, c.made) << c.name;
    for (UINT id : c.hidden) EXPECT_FALSE(IsWindowVisible(WindowOf(id))) << c.name;
    for (const auto &m : c.made) {
      bool hidden = std::find(c.hidden.begin(), c.hidden.end(), m.first) != c.hidden.end();
      if (!hidden) {
        EXPECT_TRUE(IsWindowVisible(WindowOf(m.first))) << c.name;
      }
    }
  }
}

TEST_F(SplitObject, TheDefaultArrangementsAreStoredAndRestoredAlike) {
  for (int tab : {23, 24, 25}) {
    CFrame::DefaultArrangement(split, tab);
    std::vector<BYTE> stored = Layout(split, 4);
    ASSERT_GT(stored.size(), 4u) << tab;
    // The reserved bytes are zero, so setting the lowest one makes the header word 103, the number
    // the reader accepts; 104 is refused below.
    stored[0] = 103;
    iSplitView *fresh = Make();
    ASSERT_TRUE(ReadStoredArrangement(stored.data(), static_cast<ULONG>(stored.size()), fresh)) << tab;
    // Compared without reserved bytes, since the header is not part of the arrangement.
    EXPECT_EQ(Layout(fresh), Layout(split)) << tab;
    fresh->SetHost(nullptr);
    fresh->Release();
  }
  // Tab 23's panes: the error table, the segments, the filter tree, the bars.
  CFrame::DefaultArrangement(split, 23);
  for (UINT id : {224u, 300u, 400u, 227u, 226u, 500u}) EXPECT_NE(split->FindById(id), nullptr) << id;
  // What the reader refuses: short, another format.
  const std::vector<BYTE> refused[] = {Bytes({103}), Bytes({104, 0x10, 1}), {1, 2, 3}};
  // The first has the right header with nothing behind it, the second a different number, and the
  // third is shorter than the header word.
  for (const auto &bytes : refused)
    EXPECT_FALSE(ReadStoredArrangement(bytes.data(), static_cast<ULONG>(bytes.size()), split));
}

TEST_F(SplitObject, PaneItemsAndRelativePanes) {
  IUnknown *first = nullptr, *second = nullptr;
  ASSERT_EQ(split->AddPaneBelow(1, nullptr, &first), S_OK);
  ASSERT_EQ(split->AddPaneRight(2, first, &second), S_OK);
  EXPECT_NE(first, second);  // the first is still held
  EXPECT_EQ(split->FindById(2)->GetParent(), split->FindById(1)->GetParent());
  first->Release();
  second->Release();
  IUnknown *third = nullptr, *fourth = nullptr;
  ASSERT_EQ(split->AddPaneBelow(3, nullptr, &third), S_OK);
  third->Release();
  ASSERT_EQ(split->AddPaneBelow(4, nullptr, &fourth), S_OK);
  // `third` no longer holds a reference here; only its address is compared.
  EXPECT_EQ(third, fourth);  // released before the next request: reused
  // Relative to a pane no longer in the tree: at the root.
  split->Clear();
  // The output may be null when the caller does not want the item. `fourth` is still held, so the
  // item outlives the pane that Clear removed.
  ASSERT_EQ(split->AddPaneBelow(5, fourth, nullptr), S_OK);
  fourth->Release();
  // The only pane of a tree sits in the root itself, which is why a layout of one pane is just
  // that pane's two words.
  EXPECT_EQ(split->FindById(5), static_cast<CSplitter *>(split));
  // Items of the panes' objects.
  IUnknown *item = nullptr;
  EXPECT_EQ(split->GetItem(static_cast<IOleWindow *>(views->objects[5]), &item), S_OK);
  ASSERT_NE(item, nullptr);
  item->Release();
  // The object of pane 1 is still alive through the map's reference, but its pane has left the
  // tree, so the lookup fails.
  EXPECT_EQ(split->GetItem(static_cast<IOleWindow *>(views->objects[1]), &item), E_FAIL);  // gone
  EXPECT_EQ(split->GetItem(nullptr, nullptr), E_POINTER);
}

TEST_F(SplitObject, VerbsAndFaces) {
  std::vector<BYTE> before = Layout(split);
  EXPECT_EQ(split->DoVerb(OLEIVERB_UIACTIVATE, nullptr, nullptr, 0, nullptr, nullptr), E_FAIL);
  // A refused verb must leave the layout as it was.
  EXPECT_EQ(Layout(split), before);
  EXPECT_EQ(split->DoVerb(OLEIVERB_SHOW, nullptr, nullptr, 0, nullptr, nullptr), S_OK);
  VARIANT name;
  VariantInit(&name);
  DISPID id = 0;
  BSTR text = SysAllocString(u"Name");
  ASSERT_EQ(split->GetDispID(text, 0, &id), S_OK);
  SysFreeString(text);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  ASSERT_EQ(split->InvokeEx(id, 0, DISPATCH_PROPERTYGET, &none, &name, nullptr, nullptr), S_OK);
  ASSERT_EQ(name.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(name.bstrVal), u"iSplitView");
  // The returned string belongs to the caller; VariantClear frees it.
  VariantClear(&name);
}

// The creator of a plain split view's tree: counts the layout notices.
class Creator final : public vSplitterViewHost {
 public:
  explicit Creator(HWND parent) : parent(parent) {}
  HWND CreateView(UINT, const RECT *rect) override {
    RECT r = rect ? *rect : RECT{};
    return CreateWindowExW(0, u"Static", u"pane", WS_CHILD | WS_VISIBLE, r.left, r.top, r.right - r.left,
                           r.bottom - r.top, parent, nullptr, nullptr, nullptr);
  }
  void ViewDestroyed(UINT) override {}
  void LayoutChanged(HWND) override { ++notices; }
  void Reserved() override {}
  HWND parent;
  int notices = 0;
};

// Returns the alpha byte of one pixel of a 256 by 256 icon, or 0 if the icon cannot be read.
BYTE AlphaAt(HICON icon, int x, int y) {
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return 0;
  BITMAPINFO bi{};
  // The negative height asks for rows from the top down, so y counts from the upper edge. At four
  // bytes a pixel with alpha last, (255, 0) is at byte 1023.
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 256, -256, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  std::vector<BYTE> pixels(256 * 256 * 4);
  HDC dc = CreateCompatibleDC(nullptr);
  GetDIBits(dc, info.hbmColor, 0, 256, pixels.data(), &bi, DIB_RGB_COLORS);
  DeleteDC(dc);
  // GetIconInfo hands out copies of both bitmaps, which the caller has to delete.
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return pixels[(static_cast<size_t>(y) * 256 + static_cast<size_t>(x)) * 4 + 3];
}

TEST(SplitEditing, PanesGiveWayToTheirSnapshotsWhileEditing) {
  bWnd::RegisterWindowClass(GetModuleHandleW(nullptr));
  HWND owner = CreateWindowExW(0, u"Static", u"owner", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 700, 500, nullptr, nullptr,
                               nullptr, nullptr);
  Creator creator(owner);
  CSplitView view;
  RECT area{0, 0, 660, 440};
  ASSERT_NE(view.CreateWindowAt(owner, &area, &creator), nullptr);
  // The panes must be children of the split view's window, which exists only after CreateWindowAt,
  // and that call already needs the creator. Hence the parent is exchanged here, before the first
  // pane is added.
  creator.parent = view.GetHwnd();
  view.AddPaneBelow(&creator, 1);
  view.AddPaneRight(&creator, 2);
  view.RecalcLayout(0);
  HWND big = view.FindById(1)->GetView();
  HWND other = view.FindById(2)->GetView();
  RECT r{};
  GetWindowRect(big, &r);
  // The alpha values below hold for a pane larger than the 256 pixel icon in both directions, so
  // this is checked first.
  ASSERT_GT(r.right - r.left, 256);
  ASSERT_GT(r.bottom - r.top, 256);
  // Drops the notices that came from building the tree; from here on only those of the edit mode
  // count.
  creator.notices = 0;

  view.SetEditMode(1);
  EXPECT_EQ(view.EditMode(), 1u);
  EXPECT_FALSE(IsWindowVisible(big));
  EXPECT_FALSE(IsWindowVisible(other));
  EXPECT_EQ(view.PaneIconCount(), 2u);
  HICON icon = view.PaneIcon(1);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(AlphaAt(icon, 0, 0), 255);   // opaque at the corner
  EXPECT_LE(AlphaAt(icon, 255, 0), 1);   // transparent at the right edge
  EXPECT_LE(AlphaAt(icon, 0, 255), 1);   // and at the bottom
  // The snapshot fades from opaque at the upper left to nearly nothing at the right and bottom
  // edges, yet is still visible in the middle.
  EXPECT_GT(AlphaAt(icon, 128, 128), 40);

  view.SetEditMode(2);  // on again: only the mode changes
  EXPECT_EQ(view.EditMode(), 2u);
  // The same handle shows that going from one nonzero mode to another takes no new snapshot.
  EXPECT_EQ(view.PaneIcon(1), icon);
  EXPECT_EQ(creator.notices, 0);

  view.SetEditMode(0);
  EXPECT_EQ(view.EditMode(), 0u);
  EXPECT_TRUE(IsWindowVisible(big));
  EXPECT_TRUE(IsWindowVisible(other));
  EXPECT_EQ(view.PaneIconCount(), 0u);
  // One notice for leaving the edit mode, none for entering or changing it.
  EXPECT_EQ(creator.notices, 1);
  view.SetEditMode(0);  // off again: nothing
  EXPECT_EQ(creator.notices, 1);
  // Takes the child windows with it while `view` and `creator` still exist, as both are locals
  // that go at the end of the test.
  DestroyWindow(owner);
}

}  // namespace
