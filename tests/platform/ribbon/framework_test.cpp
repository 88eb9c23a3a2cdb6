// The ribbon framework of bin/uiribbon.dll driving a test window headless: creation order,
// drawing, clicks, keys, the application menu, invalidation, minimising, saved settings and
// the switch that leaves programs their classic menu.
#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <win32/oledrag.h>
#include <win32/qvtest.h>
#include <win32/toolbar.h>
#include <win32/uiribbon.h>
#include <win32/win32.h>

#include "golden.h"
#include "support/test_env.h"

namespace {

// ---- a recording application -------------------------------------------------------------------

struct Call {
  std::string what;  // "create", "destroy", "view", "execute", "update"
  UINT32 id = 0;
  // A "create" record holds the UI_COMMANDTYPE here instead, since OnCreateUICommand stores the
  // type in this field.
  int verb = 0;          // view verb or execution verb
  // Only fmtid.Data1 of the property key is kept, which is enough for the tests to tell their keys
  // apart and to compare with the same field of the UI_PKEY constants.
  DWORD key = 0;         // key number of the key (0: none)
  VARTYPE vt = VT_EMPTY; // of the value handed in
  // A "view" record for UI_VIEWVERB_SIZE stores the ribbon's height here.
  ULONG value = 0;       // VT_UI4 value, or VT_BOOL as 0/1
};

// A 32-bit image whose colour depends on the command, with a transparent border.
class TestImage final : public IUIImage {
 public:
  // With `fail` set, GetBitmap returns E_FAIL and a null bitmap, so the ribbon has to cope with a
  // command whose picture cannot be had.
  explicit TestImage(COLORREF colour, bool fail) : colour_(colour), fail_(fail) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = riid == IID_IUnknown || riid == IID_IUIImage ? static_cast<IUIImage *>(this) : nullptr;
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  // The decremented count is kept in a local because the object may be gone after the delete, when
  // refs_ can no longer be read.
  ULONG Release() override {
    ULONG left = --refs_;
    if (!left) delete this;
    return left;
  }
  HRESULT GetBitmap(HBITMAP *bitmap) override {
    if (!bitmap) return E_POINTER;
    *bitmap = nullptr;
    if (fail_) return E_FAIL;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 64;
    // The negative height makes the bitmap top-down, so pixels[y * 64 + x] counts rows from the
    // upper edge.
    info.bmiHeader.biHeight = -64;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HBITMAP made = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!made) return E_FAIL;
    auto *pixels = static_cast<uint32_t *>(bits);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        // The opaque part is the 48 by 48 square from 8 to 55 in both directions, so a sample
        // taken at the middle of the drawn image hits the plain command colour.
        bool inside = x >= 8 && x < 56 && y >= 8 && y < 56;
        // premultiplied: opaque inside, clear outside
        pixels[y * 64 + x] = inside ? 0xFF000000u | uint32_t(GetRValue(colour_)) << 16 |
                                          uint32_t(GetGValue(colour_)) << 8 | GetBValue(colour_)
                                    : 0u;
      }
    *bitmap = made;
    return S_OK;
  }

 private:
  // Starts at one: the reference belongs to whoever receives the new object, so UpdateProperty
  // hands it on without another AddRef.
  std::atomic<ULONG> refs_{1};
  COLORREF colour_;
  bool fail_;
};

// One recent item: its label.
class TestRecentItem final : public IUISimplePropertySet {
 public:
  explicit TestRecentItem(std::u16string label) : label_(std::move(label)) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = riid == IID_IUnknown || riid == IID_IUISimplePropertySet ? static_cast<IUISimplePropertySet *>(this)
                                                                     : nullptr;
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (!left) delete this;
    return left;
  }
  HRESULT GetValue(REFPROPERTYKEY key, PROPVARIANT *value) override {
    // Initialised first, so the caller gets VT_EMPTY and not stray memory when the key is refused
    // below.
    PropVariantInit(value);
    if (key != UI_PKEY_Label) return E_FAIL;
    // The string is allocated with CoTaskMemAlloc because PropVariantClear frees a VT_LPWSTR with
    // the matching call. The extra element is for the terminating zero, which the copy below
    // includes.
    auto *copy = static_cast<LPWSTR>(CoTaskMemAlloc((label_.size() + 1) * sizeof(char16_t)));
    std::copy(label_.c_str(), label_.c_str() + label_.size() + 1, copy);
    value->vt = VT_LPWSTR;
    value->pwszVal = copy;
    return S_OK;
  }

 private:
  std::atomic<ULONG> refs_{1};
  std::u16string label_;
};

// One object plays both roles: the framework's application and the handler of every command. Each
// callback appends a Call, so `calls` is the single timeline from which the tests read order,
// counts and values.
class TestApplication final : public IUIApplication, public IUICommandHandler {
 public:
  std::vector<Call> calls;
  // An owned reference, taken by QueryInterface on CREATE and released on DESTROY; it is null
  // outside that span, so tests must use it before they destroy the framework.
  IUIRibbon *ribbon = nullptr;
  std::vector<UINT32> disabled;  // commands answering Enabled false
  UINT32 failingImage = 13;      // its GetBitmap fails

  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    // The casts matter because both base interfaces derive from IUnknown and have different
    // addresses inside the object. IUnknown is always answered through IUIApplication, which keeps
    // the COM identity the same for each query.
    if (riid == IID_IUnknown || riid == IID_IUIApplication) *ppv = static_cast<IUIApplication *>(this);
    else if (riid == IID_IUICommandHandler) *ppv = static_cast<IUICommandHandler *>(this);
    else *ppv = nullptr;
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override { return --refs_; }  // lives on the test's stack
  // One means that only the initial count is left, so everything the framework took has been
  // released.
  ULONG References() const { return refs_; }

  HRESULT OnViewChanged(UINT32, UI_VIEWTYPE, IUnknown *view, UI_VIEWVERB verb, INT32) override {
    Call c{"view"};
    c.verb = verb;
    // Settings are applied inside the CREATE callback, before the SIZE that follows, so the first
    // reported height can already be the restored one.
    if (verb == UI_VIEWVERB_CREATE && view) {
      view->QueryInterface(IID_IUIRibbon, reinterpret_cast<void **>(&ribbon));
      if (ribbon && settings) {
        LARGE_INTEGER zero{};
        // Saving leaves the stream's position behind the written data, so it is rewound before it
        // is read.
        settings->Seek(zero, STREAM_SEEK_SET, nullptr);
        ribbon->LoadSettingsFromStream(settings);
      }
    }
    // The height is asked for during the callback, so the record shows what GetHeight answers at
    // the moment of the SIZE notice.
    if (verb == UI_VIEWVERB_SIZE && ribbon) {
      UINT32 height = 0;
      ribbon->GetHeight(&height);
      c.value = height;
    }
    // The reference must go here, or the application would hold the ribbon beyond the framework's
    // Destroy.
    if (verb == UI_VIEWVERB_DESTROY && ribbon) {
      ribbon->Release();
      ribbon = nullptr;
    }
    calls.push_back(c);
    return S_OK;
  }
  HRESULT OnCreateUICommand(UINT32 id, UI_COMMANDTYPE type, IUICommandHandler **handler) override {
    Call c{"create", id};
    c.verb = type;
    calls.push_back(c);
    *handler = static_cast<IUICommandHandler *>(this);
    // The handler pointer handed out carries its own reference, which the framework gives back
    // later. With eleven commands this adds eleven to refs_.
    AddRef();
    return S_OK;
  }
  HRESULT OnDestroyUICommand(UINT32 id, UI_COMMANDTYPE, IUICommandHandler *) override {
    calls.push_back({"destroy", id});
    return S_OK;
  }
  HRESULT Execute(UINT32 id, UI_EXECUTIONVERB verb, const PROPERTYKEY *key, const PROPVARIANT *value,
                  IUISimplePropertySet *) override {
    // A missing key is recorded as 0 and a missing value as VT_EMPTY, so a plain button press can
    // be told from a toggle or a list choice.
    Call c{"execute", id, verb, key ? key->fmtid.Data1 : 0, value ? value->vt : VARTYPE(VT_EMPTY)};
    if (value && value->vt == VT_UI4) c.value = value->ulVal;
    if (value && value->vt == VT_BOOL) c.value = value->boolVal != VARIANT_FALSE;
    calls.push_back(c);
    return S_OK;
  }
  HRESULT UpdateProperty(UINT32 id, REFPROPERTYKEY key, const PROPVARIANT *, PROPVARIANT *value) override {
    // The question is recorded before it is answered, so properties refused with E_NOTIMPL are
    // counted too.
    Call c{"update", id, 0, key.fmtid.Data1};
    calls.push_back(c);
    if (key == UI_PKEY_LargeImage || key == UI_PKEY_SmallImage) {
      value->vt = VT_UNKNOWN;
      // Each command gets its own colour from its id: 13 gives RGB(105, 120, 203). The drawing
      // test repeats this formula for command 11, so both must change together.
      value->punkVal = new TestImage(RGB(40 + id * 5, 120, 255 - id * 4), id == failingImage);
      return S_OK;
    }
    if (key == UI_PKEY_Enabled) {
      // The list is read at each question, but a change to it shows only once the framework asks
      // again, which is what invalidation is for.
      bool off = std::find(disabled.begin(), disabled.end(), id) != disabled.end();
      value->vt = VT_BOOL;
      value->boolVal = off ? VARIANT_FALSE : VARIANT_TRUE;
      return S_OK;
    }
    if (key == UI_PKEY_RecentItems) {
      // A vector of three elements with lower bound 0. Each element takes over the initial
      // reference of its item, and destroying the array releases them.
      SAFEARRAY *array = SafeArrayCreateVector(VT_UNKNOWN, 0, 3);
      IUnknown **items = nullptr;
      SafeArrayAccessData(array, reinterpret_cast<void **>(&items));
      const char16_t *names[] = {u"first.qvproject", u"second.qvproject", u"third.qvproject"};
      for (int i = 0; i < 3; ++i) items[i] = new TestRecentItem(names[i]);
      SafeArrayUnaccessData(array);
      value->vt = VT_ARRAY | VT_UNKNOWN;
      value->parray = array;
      return S_OK;
    }
    if (key == UI_PKEY_Label && id == 22) {  // one label the application gives itself
      const char16_t text[] = u"Slanted";
      auto *copy = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof text));
      // Eight elements are the seven letters of the word and the terminating zero.
      std::copy(text, text + 8, copy);
      value->vt = VT_LPWSTR;
      value->pwszVal = copy;
      return S_OK;
    }
    return E_NOTIMPL;  // other labels and tips come from the string table
  }

  // Counts the records that match. An id or key of 0 means any, so Count("update") counts every
  // question, while Count("update", 13, key) counts those for one property of command 13.
  size_t Count(const std::string &what, UINT32 id = 0, DWORD key = 0) const {
    size_t n = 0;
    for (const Call &c : calls) n += c.what == what && (!id || c.id == id) && (!key || c.key == key);
    return n;
  }
  std::vector<Call> Executed() const {
    std::vector<Call> out;
    for (const Call &c : calls)
      if (c.what == "execute") out.push_back(c);
    return out;
  }

  // Borrowed: no reference is taken, so the test must keep the stream alive until the view has
  // been created.
  IStream *settings = nullptr;  // applied on CREATE when set

 private:
  std::atomic<ULONG> refs_{1};
};

// ---- the fixture ---------------------------------------------------------------------------------

LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND MakeFrame(int width = 640, int height = 400) {
  // The window class lasts for the whole process while each test makes a new frame, so it is
  // registered once and remembered.
  static bool registered = false;
  if (!registered) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &FrameProc;
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    wc.lpszClassName = u"RibbonTestFrame";
    registered = RegisterClassExW(&wc) != 0;
  }
  // WS_POPUP without a border makes the client area as large as the window, so a frame set 800
  // wide must give a ribbon of exactly 800.
  return CreateWindowExW(0, u"RibbonTestFrame", u"Ribbon test", WS_POPUP | WS_VISIBLE, 50, 50, width, height, nullptr,
                         nullptr, nullptr, nullptr);
}

// Searches only the direct children of the frame and returns null when there is no ribbon, which
// the tests also use to show that it is gone.
HWND RibbonWindow(HWND frame) { return FindWindowExW(frame, nullptr, u"UIRibbonWorkPane", nullptr); }

// The rectangle (client coordinates of the ribbon) of the command whose tip or label is `text`:
// the tools of the ribbon's tip window.
RECT CommandRect(HWND ribbon, const std::u16string &text) {
  HWND tips = nullptr;
  // Each pass goes on from the window found last, so all top-level tip windows are visited; the
  // search ends when no further one exists.
  while ((tips = FindWindowExW(nullptr, tips, TOOLTIPS_CLASSW, nullptr))) {
    for (UINT i = 0;; ++i) {
      TTTOOLINFOW tool{};
      tool.cbSize = sizeof tool;
      WCHAR buffer[128] = {};
      tool.lpszText = buffer;
      // Tools are enumerated by index from 0 until the control says there is none at that index.
      if (!SendMessageW(tips, TTM_ENUMTOOLSW, i, reinterpret_cast<LPARAM>(&tool))) break;
      // The owner is compared as well as the text, since tip windows of other windows are visited
      // too.
      if (tool.hwnd == ribbon && text == buffer) return tool.rect;
    }
  }
  // An empty rectangle means that no such command is drawn. Tests check this by `right` being 0.
  return RECT{};
}

POINT ScreenPoint(HWND window, int x, int y) {
  POINT p{x, y};
  ClientToScreen(window, &p);
  return p;
}

void ClickAt(HWND window, int x, int y) {
  POINT p = ScreenPoint(window, x, y);
  // The input helper works in screen coordinates, hence the conversion; the pump then lets the
  // window handle the click before the test looks at the result.
  qvtest::ui::Click(p.x, p.y);
  qvtest::ui::Pump();
}

void ClickCommand(HWND ribbon, const std::u16string &text) {
  RECT r = CommandRect(ribbon, text);
  // A failed ASSERT leaves only this helper: nothing is clicked, the failure is recorded and the
  // calling test continues.
  ASSERT_LT(r.left, r.right) << "no command drawn for this text";
  ClickAt(ribbon, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

class RibbonFramework : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::ui::UseTestClock();
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    frame_ = MakeFrame();
    ASSERT_NE(frame_, nullptr);
  }
  // The order matters: the framework is destroyed while its frame, the application and COM still
  // exist. A test that has already released the framework must set framework_ to null, or it would
  // be released twice here.
  void TearDown() override {
    if (framework_) {
      framework_->Destroy();
      framework_->Release();
    }
    if (frame_) DestroyWindow(frame_);
    qvtest::ui::Pump();
    // Switched on again here too, so that a test which stops early with the class switched off
    // does not spoil the following ones.
    qvtest::ui::SetRibbonFrameworkAvailable(true);
    CoUninitialize();
    qvtest::ui::UseRealClock();
  }
  // Uses EXPECT because ASSERT needs a function returning void. On failure it returns null, so
  // callers check the pointer; otherwise they own the reference.
  IUIFramework *Create() {
    IUIFramework *framework = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_UIRibbonFramework, nullptr, CLSCTX_INPROC_SERVER, IID_IUIFramework,
                                  reinterpret_cast<void **>(&framework));
    EXPECT_TRUE(SUCCEEDED(hr));
    return SUCCEEDED(hr) ? framework : nullptr;
  }
  // The markup name is looked up in the test program's own module. As with any helper, a failed
  // ASSERT here returns from Load but not from the test.
  void Load(const char16_t *markup = u"APPLICATION_RIBBON") {
    framework_ = Create();
    ASSERT_NE(framework_, nullptr);
    ASSERT_TRUE(SUCCEEDED(framework_->Initialize(frame_, &app_)));
    ASSERT_TRUE(SUCCEEDED(framework_->LoadUI(GetModuleHandleW(nullptr), markup)));
    qvtest::ui::Pump();
    ribbon_ = RibbonWindow(frame_);
    ASSERT_NE(ribbon_, nullptr);
  }

  HWND frame_ = nullptr;
  HWND ribbon_ = nullptr;
  IUIFramework *framework_ = nullptr;
  // As a member of the fixture it outlives TearDown, so the DESTROY callbacks still reach a living
  // object.
  TestApplication app_;
};

TEST_F(RibbonFramework, LoadingCreatesEveryCommandThenTheViewAndItsSize) {
  Load();
  std::vector<UINT32> created;
  // The size of the list stands for "not found yet", so the loop below sets this only at the first
  // view record.
  size_t firstView = app_.calls.size();
  for (size_t i = 0; i < app_.calls.size(); ++i) {
    if (app_.calls[i].what == "create") created.push_back(app_.calls[i].id);
    if (app_.calls[i].what == "view" && firstView == app_.calls.size()) firstView = i;
  }
  // The order is part of the check. The eleven entries are also the source of the 11 expected by
  // the invalidation and destruction tests.
  EXPECT_EQ(created, (std::vector<UINT32>{201, 202, 203, 1150, 11, 13, 23, 21, 22, 31, 32}));
  for (const Call &c : app_.calls) {
    if (c.what != "create") continue;
    EXPECT_EQ(c.verb, c.id == 23 ? UI_COMMANDTYPE_BOOLEAN : c.id == 1150 ? UI_COMMANDTYPE_RECENTITEMS
                                                                        : UI_COMMANDTYPE_ACTION);
  }
  std::vector<int> verbs;
  for (size_t i = firstView; i < app_.calls.size(); ++i)
    if (app_.calls[i].what == "view") verbs.push_back(app_.calls[i].verb);
  EXPECT_EQ(verbs, (std::vector<int>{UI_VIEWVERB_CREATE, UI_VIEWVERB_SIZE}));
  EXPECT_GT(app_.calls.back().value, 0u) << "SIZE with the ribbon's height";
  RECT r{};
  GetWindowRect(ribbon_, &r);
  RECT client{};
  GetClientRect(frame_, &client);
  EXPECT_EQ(r.right - r.left, client.right);
  EXPECT_EQ(UINT32(r.bottom - r.top), app_.calls.back().value);
}

// QV_UPDATE_GOLDEN=1 rewrites tests/data/user/ribbon_mode1.png.
TEST_F(RibbonFramework, DrawsTheTabsOfModeOneWithTextsAndImages) {
  Load();
  usertest::ExpectMatchesGolden(ribbon_, "ribbon_mode1");
  // CommandRect gives an empty rectangle for a command that is not drawn, so its right edge is 0.
  EXPECT_LT(CommandRect(ribbon_, u"Check").right, 1) << "the mode-2 tab's commands are not drawn";
  EXPECT_GT(CommandRect(ribbon_, u"Paste from the clipboard").right, 0) << "a command's tip names its tool";
  EXPECT_GT(CommandRect(ribbon_, u"Slanted").right, 0) << "the application's label goes before the string table's";
  EXPECT_EQ(CommandRect(ribbon_, u"Italic").right, 0);
}

// The ribbon as drawn, its pixels (0x00RRGGBB) row by row.
std::vector<uint32_t> Drawn(HWND window, int &width, int &height) {
  RECT r{};
  GetClientRect(window, &r);
  width = r.right;
  height = r.bottom;
  BITMAPINFO bi{};
  // The negative height puts the top row first, and 32-bit rows need no padding, so the pixels can
  // be copied as one block of width * height values.
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void *bits = nullptr;
  HBITMAP image = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, image);
  PrintWindow(window, dc, 0);
  // The bitmap is taken out of the device context first, because GDI does not delete a bitmap that
  // is still selected.
  SelectObject(dc, old);
  DeleteDC(dc);
  // Copied before DeleteObject, which frees the memory behind `bits`.
  std::vector<uint32_t> pixels(static_cast<uint32_t *>(bits), static_cast<uint32_t *>(bits) + width * height);
  // GDI drawing does not keep the top byte meaningful, so it is cleared before colours are
  // compared.
  for (uint32_t &p : pixels) p &= 0xFFFFFF;
  DeleteObject(image);
  return pixels;
}

// Labels are not cut: the application button is as wide as its label needs, and a command of
// the application menu that a tab shows large is drawn large there (its image above its label).
TEST_F(RibbonFramework, TheMenuLabelAndLargeCommandsOfTheMenuAreDrawnWhole) {
  Load(u"MENU_FIRST_RIBBON");
  int width = 0, height = 0;
  std::vector<uint32_t> pixels = Drawn(ribbon_, width, height);
  ASSERT_GT(width, 0);
  // The button's fill along its top row, from the left edge.
  const uint32_t fill = pixels[2 * width + 1];
  // Walks right along row 2 until the colour changes; the column where it stops is the button's
  // right edge.
  int button = 1;
  while (button < width && pixels[2 * width + button] == fill) ++button;
  HDC dc = GetDC(ribbon_);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SIZE label{};
  // The label is measured in the same stock font that the check takes for the button, and 16 is
  // its number of characters.
  GetTextExtentPoint32W(dc, u"Application menu", 16, &label);
  SelectObject(dc, old);
  ReleaseDC(ribbon_, dc);
  EXPECT_GE(button, label.cx + 8) << "the application button cuts its label";
  // "Paste" (11) stands large: its image (colour of command 11) centred above its label.
  RECT paste = CommandRect(ribbon_, u"Paste");
  ASSERT_LT(paste.left, paste.right);
  // Halfway across the command and 20 pixels below its top, which falls inside the opaque square
  // when the image is drawn large above the label.
  const int x = (paste.left + paste.right) / 2, y = paste.top + 4 + 16;
  const COLORREF colour = RGB(40 + 11 * 5, 120, 255 - 11 * 4);
  // COLORREF keeps red in the low byte while the pixels keep it in the third, so the channels are
  // swapped. Command 11 has RGB(95, 120, 211), which becomes 0x5F78D3.
  const uint32_t expected = uint32_t(GetRValue(colour)) << 16 | uint32_t(GetGValue(colour)) << 8 | GetBValue(colour);
  EXPECT_EQ(pixels[size_t(y) * size_t(width) + size_t(x)], expected) << "the large command is drawn small";
}

TEST_F(RibbonFramework, ClicksExecuteButtonsTogglesAndRecentItems) {
  Load();
  ClickCommand(ribbon_, u"Copy");
  ClickCommand(ribbon_, u"Show marks");
  ClickCommand(ribbon_, u"Show marks");
  // The application menu: its commands on the left, the recent items below their heading.
  ClickAt(ribbon_, 20, 12);
  // The open menu is a top-level window, not a child of the frame, so it is found by its class
  // name.
  HWND menu = FindWindowW(u"UIRibbonApplicationMenu", nullptr);
  ASSERT_NE(menu, nullptr);
  // Rows are 24 high and start at 2. The heading takes row 0 and the first item row 1, so the
  // second item spans 50 to 74 and y = 62 is its middle.
  ClickAt(menu, 200 + 40, 2 + 2 * 24 + 12);  // the second recent item
  EXPECT_EQ(FindWindowW(u"UIRibbonApplicationMenu", nullptr), nullptr) << "choosing closes the menu";
  ClickAt(ribbon_, 20, 12);
  menu = FindWindowW(u"UIRibbonApplicationMenu", nullptr);
  ASSERT_NE(menu, nullptr);
  // The left column has no heading, so the same y = 62 is row 2, the third command, 203.
  ClickAt(menu, 40, 2 + 2 * 24 + 12);  // the third command

  std::vector<Call> done = app_.Executed();
  ASSERT_EQ(done.size(), 5u);
  EXPECT_EQ(done[0].id, 13u);
  EXPECT_EQ(done[0].key, 0u);
  EXPECT_EQ(done[1].id, 23u);
  EXPECT_EQ(done[1].key, UI_PKEY_BooleanValue.fmtid.Data1);
  EXPECT_EQ(done[1].vt, VT_BOOL);
  EXPECT_EQ(done[1].value, 1u);
  EXPECT_EQ(done[2].value, 0u) << "a second click turns the toggle off";
  EXPECT_EQ(done[3].id, 1150u);
  EXPECT_EQ(done[3].key, UI_PKEY_SelectedItem.fmtid.Data1);
  EXPECT_EQ(done[3].vt, VT_UI4);
  // The chosen item is reported by its index from 0, so the second one gives 1.
  EXPECT_EQ(done[3].value, 1u);
  EXPECT_EQ(done[4].id, 203u);
}

TEST_F(RibbonFramework, ModesShowTabsAndTheKeyboardReachesTheirCommands) {
  Load();
  // The argument is a bit mask: 3 is 1 | 2 and shows the tabs of both modes.
  ASSERT_TRUE(SUCCEEDED(framework_->SetModes(3)));
  qvtest::ui::Pump();
  // The focus is put on the frame first, so there is a known window for the ribbon to give the
  // keyboard back to.
  SetFocus(frame_);
  qvtest::ui::Press(VK_MENU);
  qvtest::ui::Pump();
  EXPECT_EQ(GetFocus(), ribbon_) << "Alt gives the keyboard to the ribbon";
  qvtest::ui::Press(VK_RIGHT);  // the second tab
  qvtest::ui::Press(VK_RETURN); // into its commands
  qvtest::ui::Press(VK_RETURN); // the first of them
  qvtest::ui::Pump();
  std::vector<Call> done = app_.Executed();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].id, 31u);
  EXPECT_EQ(GetFocus(), frame_) << "running a command gives the keyboard back";
  EXPECT_GT(CommandRect(ribbon_, u"Check").right, 0) << "the second tab stays selected";

  // Alt followed by Escape enters and leaves the ribbon without running anything, so the count of
  // executions stays at one.
  qvtest::ui::Press(VK_MENU);
  qvtest::ui::Press(VK_ESCAPE);
  qvtest::ui::Pump();
  EXPECT_EQ(GetFocus(), frame_);
  EXPECT_EQ(app_.Executed().size(), 1u);
}

TEST_F(RibbonFramework, InvalidationAsksAgainForOneCommandOrAll) {
  // Set before loading, so the first answer about Enabled is already false.
  app_.disabled = {13};
  Load();
  ClickCommand(ribbon_, u"Copy");
  EXPECT_TRUE(app_.Executed().empty()) << "a disabled command does not run";

  app_.disabled.clear();
  // Cleared so that the counts below cover only the questions caused by the invalidation.
  app_.calls.clear();
  ASSERT_TRUE(SUCCEEDED(framework_->InvalidateUICommand(13, UI_INVALIDATIONS_STATE, nullptr)));
  EXPECT_EQ(app_.Count("update"), 0u) << "asked when the messages are pumped, not inside the call";
  qvtest::ui::Pump();
  EXPECT_EQ(app_.Count("update"), 1u);
  // Together with the total of one above, this shows that Enabled was the only property asked for.
  EXPECT_EQ(app_.Count("update", 13, UI_PKEY_Enabled.fmtid.Data1), 1u);
  ClickCommand(ribbon_, u"Copy");
  EXPECT_EQ(app_.Executed().size(), 1u);

  app_.calls.clear();
  ASSERT_TRUE(SUCCEEDED(framework_->InvalidateUICommand(
      UI_ALL_COMMANDS, UI_INVALIDATIONS_STATE | UI_INVALIDATIONS_VALUE, nullptr)));
  ASSERT_TRUE(SUCCEEDED(
      framework_->InvalidateUICommand(UI_ALL_COMMANDS, UI_INVALIDATIONS_PROPERTY, &UI_PKEY_SmallImage)));
  qvtest::ui::Pump();
  EXPECT_EQ(app_.Count("update", 0, UI_PKEY_Enabled.fmtid.Data1), 11u);
  EXPECT_EQ(app_.Count("update", 0, UI_PKEY_BooleanValue.fmtid.Data1), 1u) << "only the toggle has a value";
  EXPECT_EQ(app_.Count("update", 0, UI_PKEY_SmallImage.fmtid.Data1), 3u + 3u + 1u)
      << "the small images of the menu's commands and of the small buttons";
  EXPECT_EQ(app_.Count("update", 0, UI_PKEY_LargeImage.fmtid.Data1), 0u);
  // No command in the markup has the id 999, and the line below shows that a property invalidation
  // must name its key.
  EXPECT_EQ(framework_->InvalidateUICommand(999, UI_INVALIDATIONS_STATE, nullptr), E_INVALIDARG);
  EXPECT_EQ(framework_->InvalidateUICommand(13, UI_INVALIDATIONS_PROPERTY, nullptr), E_INVALIDARG);
}

TEST_F(RibbonFramework, DoubleClickMinimisesAndTheSettingsStreamKeepsIt) {
  Load();
  ClickAt(ribbon_, 70, 13);
  qvtest::ui::AdvanceClock(50);
  // DoubleClick takes screen coordinates, so the client point of the tab is converted by hand.
  POINT tab = ScreenPoint(ribbon_, 70, 13);
  qvtest::ui::DoubleClick(tab.x, tab.y);
  qvtest::ui::Pump();
  ASSERT_NE(app_.ribbon, nullptr);
  UINT32 height = 0;
  ASSERT_TRUE(SUCCEEDED(app_.ribbon->GetHeight(&height)));
  EXPECT_EQ(app_.calls.back().what, "view");
  EXPECT_EQ(app_.calls.back().verb, UI_VIEWVERB_SIZE);
  EXPECT_EQ(app_.calls.back().value, height);
  RECT r{};
  GetWindowRect(ribbon_, &r);
  EXPECT_EQ(UINT32(r.bottom - r.top), height);
  EXPECT_LT(height, 60u);

  IStream *stream = nullptr;
  // TRUE lets the stream free its memory with its last reference.
  ASSERT_TRUE(SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)));
  // Saving has to come before Destroy, whose DESTROY callback releases app_.ribbon and sets it to
  // null.
  ASSERT_TRUE(SUCCEEDED(app_.ribbon->SaveSettingsToStream(stream)));
  framework_->Destroy();
  framework_->Release();
  framework_ = nullptr;
  EXPECT_EQ(RibbonWindow(frame_), nullptr);

  TestApplication second;
  // Must be set before LoadUI, because the stream is read in the CREATE callback.
  second.settings = stream;
  framework_ = Create();
  ASSERT_NE(framework_, nullptr);
  ASSERT_TRUE(SUCCEEDED(framework_->Initialize(frame_, &second)));
  ASSERT_TRUE(SUCCEEDED(framework_->LoadUI(GetModuleHandleW(nullptr), u"APPLICATION_RIBBON")));
  qvtest::ui::Pump();
  ASSERT_NE(second.ribbon, nullptr);
  UINT32 restored = 0;
  ASSERT_TRUE(SUCCEEDED(second.ribbon->GetHeight(&restored)));
  EXPECT_EQ(restored, height);
  EXPECT_EQ(second.calls.back().verb, UI_VIEWVERB_SIZE);
  EXPECT_EQ(second.calls.back().value, height);
  // `second` is a local object, so the framework that calls it has to be destroyed before the test
  // returns and not in TearDown.
  framework_->Destroy();
  framework_->Release();
  framework_ = nullptr;
  stream->Release();
}

TEST_F(RibbonFramework, FollowsTheFrameWidthAndDestroysOnce) {
  Load();
  SetWindowPos(frame_, nullptr, 0, 0, 800, 420, SWP_NOMOVE | SWP_NOZORDER);
  qvtest::ui::Pump();
  RECT r{};
  GetWindowRect(ribbon_, &r);
  EXPECT_EQ(r.right - r.left, 800);

  // With the list empty, the first record below must come from Destroy.
  app_.calls.clear();
  ASSERT_TRUE(SUCCEEDED(framework_->Destroy()));
  // Repeating Destroy succeeds and reports nothing new: the counts below stay at one view record
  // and one "destroy" for each of the eleven commands.
  ASSERT_TRUE(SUCCEEDED(framework_->Destroy()));
  EXPECT_EQ(app_.Count("view"), 1u);
  // The view goes before its commands, the reverse of loading, where the commands are created
  // first.
  EXPECT_EQ(app_.calls.front().verb, UI_VIEWVERB_DESTROY);
  EXPECT_EQ(app_.Count("destroy"), 11u);
  EXPECT_FALSE(IsWindow(ribbon_));
  EXPECT_EQ(app_.References(), 1u) << "every handler and the application itself let go";
  framework_->Release();
  framework_ = nullptr;
  // The frame goes on without the ribbon's procedure in its way.
  SetWindowPos(frame_, nullptr, 0, 0, 300, 300, SWP_NOMOVE | SWP_NOZORDER);
  qvtest::ui::Pump();
}

// The ribbon loaded again on the same frame (a language change rebuilds it): the new one is
// made before the old one is destroyed, and it still follows the frame's width afterwards.
TEST_F(RibbonFramework, ARibbonLoadedAgainFollowsTheFrameAfterTheOldOneIsDestroyed) {
  Load();
  TestApplication second;
  // Two frameworks share the frame for a while, each with its own application, so their callbacks
  // do not mix.
  IUIFramework *next = Create();
  ASSERT_NE(next, nullptr);
  ASSERT_TRUE(SUCCEEDED(next->Initialize(frame_, &second)));
  ASSERT_TRUE(SUCCEEDED(next->LoadUI(GetModuleHandleW(nullptr), u"APPLICATION_RIBBON")));
  qvtest::ui::Pump();
  ASSERT_TRUE(SUCCEEDED(framework_->Destroy()));
  framework_->Release();
  framework_ = next;
  qvtest::ui::Pump();
  // Looked up again, as the handle found by Load belonged to the destroyed framework.
  ribbon_ = RibbonWindow(frame_);
  ASSERT_NE(ribbon_, nullptr);
  // Each width differs from the one before (the frame starts at 640), so both steps are real size
  // changes.
  for (int width : {820, 640}) {
    SetWindowPos(frame_, nullptr, 0, 0, width, 420, SWP_NOMOVE | SWP_NOZORDER);
    qvtest::ui::Pump();
    RECT r{};
    GetWindowRect(ribbon_, &r);
    RECT client{};
    GetClientRect(frame_, &client);
    EXPECT_EQ(r.right - r.left, client.right - client.left) << "frame " << width << " wide";
  }
  // The application of the test's own lives only as long as the test.
  framework_->Destroy();
  framework_->Release();
  framework_ = nullptr;
}

TEST_F(RibbonFramework, GlobalColoursAreKeptAsTheirHsbValues) {
  Load();
  IPropertyStore *store = nullptr;
  // The framework object itself answers for the property store, and the reference gained here is
  // released at the end.
  ASSERT_TRUE(SUCCEEDED(framework_->QueryInterface(IID_IPropertyStore, reinterpret_cast<void **>(&store))));
  PROPVARIANT value;
  PropVariantInit(&value);
  value.vt = VT_UI4;
  value.ulVal = UI_HSB(0, 0, 255);
  EXPECT_TRUE(SUCCEEDED(store->SetValue(UI_PKEY_GlobalBackgroundColor, value)));
  EXPECT_TRUE(SUCCEEDED(store->Commit()));
  PROPVARIANT read;
  ASSERT_TRUE(SUCCEEDED(store->GetValue(UI_PKEY_GlobalBackgroundColor, &read)));
  EXPECT_EQ(read.vt, VT_UI4);
  // UI_HSB places brightness in the third byte, so hue 0, saturation 0 and brightness 255 read
  // back as 0xFF0000. The value comes back in that form and not as an RGB white.
  EXPECT_EQ(read.ulVal, 0xFF0000u);
  // Only the type changes here; colours are taken as VT_UI4, so the call below is refused.
  value.vt = VT_BOOL;
  EXPECT_EQ(store->SetValue(UI_PKEY_GlobalTextColor, value), E_INVALIDARG);
  EXPECT_EQ(store->SetValue(UI_PKEY_Label, value), E_INVALIDARG);
  store->Release();
}

TEST_F(RibbonFramework, MarkupThatDoesNotReadFailsLoading) {
  // The steps are written out because Load asserts that LoadUI succeeds, while here it has to
  // fail.
  framework_ = Create();
  ASSERT_NE(framework_, nullptr);
  ASSERT_TRUE(SUCCEEDED(framework_->Initialize(frame_, &app_)));
  EXPECT_TRUE(FAILED(framework_->LoadUI(GetModuleHandleW(nullptr), u"NO_SUCH_RIBBON")));
  EXPECT_EQ(RibbonWindow(frame_), nullptr);
  // The failure comes before any command is announced, so the application is not left with half a
  // ribbon.
  EXPECT_EQ(app_.Count("create"), 0u);
}

TEST_F(RibbonFramework, SwitchedOffTheClassIsNotThere) {
  qvtest::ui::SetRibbonFrameworkAvailable(false);
  IUIFramework *framework = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_UIRibbonFramework, nullptr, CLSCTX_INPROC_SERVER, IID_IUIFramework,
                             reinterpret_cast<void **>(&framework)),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(framework, nullptr);
  EXPECT_EQ(RibbonWindow(frame_), nullptr);
  qvtest::ui::SetRibbonFrameworkAvailable(true);
  // Creation works again in the same process once the switch is back on. TearDown destroys and
  // releases this framework.
  framework_ = Create();
  EXPECT_NE(framework_, nullptr);
}

}  // namespace
