// Windows of script arguments, translations and look metrics through a host, emptying a
// node, list-view column widths and the tree expansion record.
#include <gtest/gtest.h>
#include <win32/win32.h>

#include <string>
#include <vector>

#include "interfaces/translate.h"
#include "objects/node.h"
#include "objects/unk.h"
#include "windows/fakedrawframe.h"
#include "windows/wndutil.h"

namespace {

// Makes a handle out of a plain number. No such window need exist, as these values are only passed
// on and compared.
HWND Handle(UINT_PTR n) { return reinterpret_cast<HWND>(n); }

// The published identifiers of the OLE window family the platform headers declare.
TEST(OleWindowFamily, Identifiers) {
  const struct {
    const IID *iid;
    const WCHAR *text;
  } cases[] = {
      {&IID_IOleInPlaceObject, u"{00000113-0000-0000-C000-000000000046}"},
      {&IID_IOleInPlaceUIWindow, u"{00000115-0000-0000-C000-000000000046}"},
      {&IID_IOleInPlaceFrame, u"{00000116-0000-0000-C000-000000000046}"},
      {&IID_IOleInPlaceActiveObject, u"{00000117-0000-0000-C000-000000000046}"},
      {&IID_IOleInPlaceSite, u"{00000119-0000-0000-C000-000000000046}"},
      {&IID_IShellBrowser, u"{000214E2-0000-0000-C000-000000000046}"},
  };
  for (const auto &c : cases) {
    WCHAR text[40] = {};
    // The text has 38 characters, and the returned count includes the terminating null.
    ASSERT_EQ(StringFromGUID2(*c.iid, text, 40), 39);
    EXPECT_EQ(std::u16string(text), c.text);
  }
}

// ---- DispParamToHwnd ----------------------------------------------------------------------------

// Parts of a script object, each answering its window (they live inside the object).
template <class I>
class CPart : public I {
 public:
  HRESULT QueryInterface(REFIID, void **ppv) override {
    *ppv = nullptr;
    // A part leads to no other interface; everything the function under test can reach comes from
    // the script object's own QueryInterface.
    return E_NOINTERFACE;
  }
  // Fixed counts: the parts are members of the script object and live as long as it does, so no
  // Release may delete them.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetWindow(HWND *out) override {
    *out = window;
    // A missing window is reported as a failure as well as a null handle.
    return window ? S_OK : E_FAIL;
  }
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  HWND window = nullptr;
};

// Three part classes are needed because each interface has its own method table. They share
// GetWindow from CPart, and the other methods merely satisfy the interface.
class COleWindowPart : public CPart<IOleWindow> {};

class CInPlacePart : public CPart<IOleInPlaceObject> {
 public:
  HRESULT InPlaceDeactivate() override { return E_NOTIMPL; }
  HRESULT UIDeactivate() override { return E_NOTIMPL; }
  HRESULT SetObjectRects(LPCRECT, LPCRECT) override { return E_NOTIMPL; }
  HRESULT ReactivateAndUndo() override { return E_NOTIMPL; }
};

class CBrowserPart : public CPart<IShellBrowser> {
 public:
  HRESULT InsertMenusSB(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
  HRESULT SetMenuSB(HMENU, HOLEMENU, HWND) override { return E_NOTIMPL; }
  HRESULT RemoveMenusSB(HMENU) override { return E_NOTIMPL; }
  HRESULT SetStatusTextSB(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT EnableModelessSB(BOOL) override { return E_NOTIMPL; }
  HRESULT TranslateAcceleratorSB(MSG *, WORD) override { return E_NOTIMPL; }
  HRESULT BrowseObject(PCUIDLIST_RELATIVE, UINT) override { return E_NOTIMPL; }
  HRESULT GetViewStateStream(DWORD, IStream **) override { return E_NOTIMPL; }
  HRESULT GetControlWindow(UINT, HWND *) override { return E_NOTIMPL; }
  HRESULT SendControlMsg(UINT, UINT, WPARAM, LPARAM, LRESULT *) override { return E_NOTIMPL; }
  HRESULT QueryActiveShellView(IShellView **) override { return E_NOTIMPL; }
  HRESULT OnViewWindowActive(IShellView *) override { return E_NOTIMPL; }
  HRESULT SetToolbarItems(LPTBBUTTON, UINT, UINT) override { return E_NOTIMPL; }
};

// A script object answering the window interfaces it has a window for.
class CScriptObject : public IDispatch {
 public:
  // A null handle means that the object doesn't offer that interface at all; a handle equal to the
  // test's default means that it offers the interface but gives nothing new.
  CScriptObject(HWND oleWindow, HWND inPlace, HWND browser) {
    ole.window = oleWindow;
    place.window = inPlace;
    shell.window = browser;
  }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_IDispatch)) *ppv = static_cast<IDispatch *>(this);
    // Each part is cast to the interface asked for before it is stored as void, since the caller
    // uses the pointer as exactly that interface. No AddRef is needed with the fixed counts.
    if (IsEqualGuid(riid, IID_IOleWindow) && ole.window) *ppv = static_cast<IOleWindow *>(&ole);
    if (IsEqualGuid(riid, IID_IOleInPlaceObject) && place.window) *ppv = static_cast<IOleInPlaceObject *>(&place);
    if (IsEqualGuid(riid, IID_IShellBrowser) && shell.window) *ppv = static_cast<IShellBrowser *>(&shell);
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  // The objects are locals of the test, so counting must never lead to their deletion.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetTypeInfoCount(UINT *) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *) override {
    return E_NOTIMPL;
  }

 private:
  COleWindowPart ole;
  CInPlacePart place;
  CBrowserPart shell;
};

struct ArgCase {
  const char *name;
  VARIANT arg;
  HWND expected;
};

// Stores the value through lVal whatever the type: the members of a VARIANT share their storage,
// so the same 32 bits serve the signed and unsigned types, and VT_EMPTY ignores them.
VARIANT Int(VARTYPE vt, LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  v.lVal = value;
  return v;
}

// Takes no reference. The variant only borrows the object, which has to outlive it, and the tests
// never clear it.
VARIANT Object(IDispatch *object) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_DISPATCH;
  v.pdispVal = object;
  return v;
}

TEST(DispParamToHwnd, WindowsOfArguments) {
  // Four different handles, so each result names the interface it came from.
  const HWND deflt = Handle(0x500), w1 = Handle(0x501), w2 = Handle(0x502), w3 = Handle(0x503);
  // Also offers the browser's window w3; the expected w1 shows that IOleWindow is asked before it.
  CScriptObject oleOnly(w1, nullptr, w3);
  // An answer equal to the default counts as no answer, so the search goes on to the in-place
  // object and finds w2.
  CScriptObject oleGivesDefault(deflt, w2, w3);
  // Without IOleWindow, the in-place object's w2 must win over the browser's w3.
  CScriptObject inPlaceWins(nullptr, w2, w3);
  CScriptObject inPlaceDefault(nullptr, deflt, w3);
  CScriptObject browserOnly(nullptr, nullptr, w3);
  CScriptObject allDefault(deflt, deflt, nullptr);
  CScriptObject none(nullptr, nullptr, nullptr);
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = nullptr;
  const ArgCase cases[] = {
      {"VT_I4", Int(VT_I4, 0x601), Handle(0x601)},
      {"VT_INT", Int(VT_INT, 0x602), Handle(0x602)},
      {"VT_UI4", Int(VT_UI4, 0x603), Handle(0x603)},
      {"VT_UINT", Int(VT_UINT, 0x604), Handle(0x604)},
      {"text gives the default", text, deflt},
      {"empty gives the default", Int(VT_EMPTY, 0), deflt},
      {"null object", Object(nullptr), deflt},
      {"IOleWindow", Object(&oleOnly), w1},
      {"IOleWindow gives the default, in-place object next", Object(&oleGivesDefault), w2},
      {"in-place object without IOleWindow", Object(&inPlaceWins), w2},
      {"in-place object gives the default, browser next", Object(&inPlaceDefault), w3},
      {"browser alone", Object(&browserOnly), w3},
      {"every interface gives the default", Object(&allDefault), deflt},
      {"no window interface", Object(&none), deflt},
  };
  for (const ArgCase &c : cases) {
    SCOPED_TRACE(c.name);
    VARIANT args[2];
    // COM passes arguments in reverse order, so with two of them index 0 is args[1] and index 1 is
    // args[0]. Index 2 is past the end and must give the default.
    args[1] = c.arg;           // the first argument of the call comes last
    args[0] = Int(VT_I4, 7);  // the second one
    DISPPARAMS params{args, nullptr, 2, 0};
    EXPECT_EQ(DispParamToHwnd(&params, 0, deflt), c.expected);
    EXPECT_EQ(DispParamToHwnd(&params, 1, deflt), Handle(7));
    EXPECT_EQ(DispParamToHwnd(&params, 2, deflt), deflt);  // missing
  }
  // Without a parameter block the default comes back as well.
  EXPECT_EQ(DispParamToHwnd(nullptr, 0, deflt), deflt);
}

// ---- translations through a host ------------------------------------------------------------------

class CTranslator : public ITranslateStringW {
 public:
  HRESULT QueryInterface(REFIID, void **ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT Translate(const WCHAR *text, const WCHAR *group, const WCHAR **translation) override {
    // S_FALSE is a success code, so a caller that only tests for failure would use a translation
    // pointer that was never set.
    if (std::u16string(group) != u"kern.menu") return S_FALSE;
    if (std::u16string(text) == u"broken") return E_FAIL;
    stored = u"[" + std::u16string(text) + u"]";
    *translation = stored.c_str();
    // The text belongs to the translator and stays valid only until its next successful Translate
    // call, which replaces it.
    return S_OK;
  }
  std::u16string stored;
  int refs = 1;
};

// Has a translator of its own, or reaches one through its host look-up, or neither.
class CTranslating : public IHostDepends {
 public:
  CTranslating(ITranslateStringW *own, ITranslateStringW *host) : own(own), host(host) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    *ppv = nullptr;
    // The translator, where there is one, is handed out directly; the object's own identity covers
    // only IHostDepends and IUnknown.
    if (own && IsEqualGuid(riid, IID_ITranslateStringW)) *ppv = own;
    if (IsEqualGuid(riid, IID_IHostDepends) || IsEqualGuid(riid, IID_IUnknown)) *ppv = static_cast<IHostDepends *>(this);
    if (!*ppv) return E_NOINTERFACE;
    // The reference is taken on the object handed out, so for a translator this raises the count
    // that the test checks.
    static_cast<IUnknown *>(*ppv)->AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  // The second way to a translator, needed when QueryInterface offers none; it too hands out a
  // counted reference.
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override {
    *ppv = nullptr;
    if (!host || !IsEqualGuid(riid, IID_ITranslateStringW)) return E_NOINTERFACE;
    host->AddRef();
    *ppv = host;
    return S_OK;
  }
  ITranslateStringW *own, *host;
};

TEST(TranslateWithObject, OwnTranslatorThenTheHostsElseTheText) {
  CTranslator translator;
  CTranslating own(&translator, nullptr), hosted(nullptr, &translator), neither(nullptr, nullptr);
  EXPECT_EQ(std::u16string(TranslateWithObject(&own, u"kern.menu", u"File")), u"[File]");
  EXPECT_EQ(std::u16string(TranslateWithObject(&hosted, u"kern.menu", u"Edit")), u"[Edit]");
  const WCHAR *text = u"File";
  // Compares pointers, not characters: without a translation the caller's own text must come back,
  // not a copy.
  EXPECT_EQ(TranslateWithObject(&neither, u"kern.menu", text), text);
  EXPECT_EQ(TranslateWithObject(&own, u"kern.profile", text), text);  // S_FALSE: no translation
  const WCHAR *broken = u"broken";
  EXPECT_EQ(TranslateWithObject(&own, u"kern.menu", broken), broken);
  EXPECT_EQ(TranslateWithObject(nullptr, u"kern.menu", text), text);
  // The count is back at its start value, so both routes released the translator, also after
  // S_FALSE and E_FAIL.
  EXPECT_EQ(translator.refs, 1);
}

// ---- look metric ---------------------------------------------------------------------------------

TEST(QueryLookMetric, OnlyWithTheFlagAndFromTheHostsDrawFrame) {
  auto *frame = new wintest::FakeDrawFrame();
  wintest::FrameHost host(frame);
  // A value the look never supplies, so the later checks can tell an untouched variable from a
  // written one.
  int value = -7;
  EXPECT_EQ(QueryLookMetric(&value, &host, 0x400), 0);  // the look does not answer it
  frame->metric9Key = 6;
  frame->metric9 = 21;
  // 0x3FF sets every bit below 0x400 but not that one. The look could answer by now, so the 0 is
  // due to the missing flag.
  EXPECT_EQ(QueryLookMetric(&value, &host, 0x3FF), 0);
  EXPECT_EQ(value, -7);
  // Further bits beside 0x400 do no harm.
  EXPECT_EQ(QueryLookMetric(&value, &host, 0x400 | 0x1), 1);
  EXPECT_EQ(value, 21);
  // The look now answers under a key that isn't asked for, so the query gives 0 and leaves value
  // alone.
  frame->metric9Key = 5;  // another key
  value = -7;
  EXPECT_EQ(QueryLookMetric(&value, &host, 0x400), 0);
  EXPECT_EQ(value, -7);
  EXPECT_EQ(QueryLookMetric(&value, nullptr, 0x400), 0);
  frame->Release();
}

// ---- emptying a node -------------------------------------------------------------------------------

// Hands out one removed child per call while it has some; counts the destroyed ones.
class CTestNode : public bUnk, public biNode {
 public:
  // The counter belongs to the test and is handed on to the children, so it counts parent and
  // children together.
  explicit CTestNode(int *destroyed) : destroyed(destroyed) {}
  ~CTestNode() override {
    if (destroyed) ++*destroyed;
  }
  // Adds INode to what bUnk answers; the cast selects the biNode side of the object, and the new
  // pointer gets its own reference.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_INode)) {
      *ppv = static_cast<INode *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT RemoveChildren(INode **node) override {
    ++calls;
    *node = nullptr;
    // The end of the children: a null node with S_FALSE, which a loop must not mistake for another
    // child.
    if (pending == 0) return S_FALSE;
    // Each child is made with the single reference that passes to the caller and has no children
    // of its own, so one Release destroys it.
    --pending;
    *node = new CTestNode(destroyed);
    return S_OK;
  }
  int pending = 0;
  int calls = 0;
  int *destroyed;
};

TEST(RemoveAllChildren, AsksUntilNothingIsLeftAndReleasesEachRun) {
  int destroyed = 0;
  auto *node = new CTestNode(&destroyed);
  node->pending = 3;
  RemoveAllChildren(node);
  // Three calls hand out a child and the fourth learns that nothing is left.
  EXPECT_EQ(node->calls, 4);
  // All three children are gone while the node itself still lives; its own Release below brings
  // the count to 4.
  EXPECT_EQ(destroyed, 3);
  RemoveAllChildren(nullptr);
  node->Release();
  EXPECT_EQ(destroyed, 4);
}

// ---- list-view columns ---------------------------------------------------------------------------

class ListFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registers the list-view class, without which the list could not be created.
    InitCommonControls();
    WNDCLASSW cls{};
    cls.lpfnWndProc = DefWindowProcW;
    cls.lpszClassName = u"QvHelperTop";
    // The result is not checked: the fixture runs once per test, and from the second time on the
    // class already exists and can be used.
    RegisterClassW(&cls);
    top = CreateWindowExW(0, u"QvHelperTop", u"top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 600, 400, nullptr,
                          nullptr, nullptr, nullptr);
    list = CreateWindowExW(0, WC_LISTVIEWW, u"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 500, 300, top, nullptr,
                           nullptr, nullptr);
    ASSERT_NE(list, nullptr);
    const WCHAR *headers[] = {u"Name", u"A much longer header"};
    for (int i = 0; i < 2; ++i) {
      LVCOLUMNW col{};
      col.mask = LVCF_TEXT | LVCF_WIDTH;
      col.pszText = const_cast<WCHAR *>(headers[i]);
      // A start width that is far from the fitted ones, so a column left unchanged would fail the
      // checks.
      col.cx = 40;
      SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&col));
    }
  }
  // The list is a child of the top window and is destroyed along with it.
  void TearDown() override { DestroyWindow(top); }
  int Width(const WCHAR *text) {
    HDC dc = GetDC(list);
    // Measured in the list's own font, since the widths would differ in the DC's default font. The
    // old font goes back before the DC is released.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(list, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, text, lstrlenW(text), &size);
    SelectObject(dc, old);
    ReleaseDC(list, dc);
    return size.cx;
  }
  int Column(int i) { return static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(i), 0)); }
  void AddRow(const WCHAR *first, const WCHAR *second) {
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    // The present item count as index appends the row at the end.
    item.iItem = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    item.pszText = const_cast<WCHAR *>(first);
    int row = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    // The second cell is set on the row the insertion reported, because an insertion only fills
    // the first column.
    item.iItem = row;
    item.iSubItem = 1;
    item.pszText = const_cast<WCHAR *>(second);
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  }
  HWND top = nullptr, list = nullptr;
};

TEST_F(ListFixture, WithoutItemsEachColumnFitsItsHeader) {
  ListViewFitColumns(list, nullptr);
  // The expected width is that of the header text plus 16 pixels.
  EXPECT_EQ(Column(0), Width(u"Name") + 16);
  EXPECT_EQ(Column(1), Width(u"A much longer header") + 16);
}

int g_clientWidth = 0;
std::vector<int> g_seenWidths;

// The last column takes what the others leave.
int FillLast(int clientWidth, int column, const int *widths, int count) {
  // Keeps the arguments of the latest call, so the test sees what was passed for the last column.
  g_clientWidth = clientWidth;
  g_seenWidths.assign(widths, widths + count);
  // Columns before the last keep their fitted width. With a client width of 500 and widths 150 and
  // 170, column 0 stays at 150 and column 1 gets 350.
  if (column < count - 1) return widths[column];
  int used = 0;
  for (int i = 0; i < count - 1; ++i) used += widths[i];
  return clientWidth - used;
}

TEST_F(ListFixture, ItemsWidenColumnsAndTheAdjustFunctionDecides) {
  AddRow(u"a rather long first cell text", u"x");
  AddRow(u"b", u"y");
  RECT icon{};
  // LVM_GETITEMRECT reads from left which part of the item is wanted, and then overwrites the
  // rectangle with the answer.
  icon.left = LVIR_ICON;
  SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&icon));
  // Only the first column shows the icon, so only its width includes the icon's.
  int first = Width(u"a rather long first cell text") + 16 + (icon.right - icon.left);
  ListViewFitColumns(list, nullptr);
  EXPECT_EQ(Column(0), first);
  // The cells "x" and "y" are narrower than the header, which therefore decides.
  EXPECT_EQ(Column(1), Width(u"A much longer header") + 16);

  ListViewFitColumns(list, FillLast);
  RECT client{};
  GetClientRect(list, &client);
  EXPECT_EQ(g_clientWidth, client.right);
  // The function receives the widths fitted to the contents, not the 40 pixels set at the start.
  EXPECT_EQ(g_seenWidths, (std::vector<int>{first, Width(u"A much longer header") + 16}));
  EXPECT_EQ(Column(0), first);
  EXPECT_EQ(Column(1), client.right - first);
}

// ---- tree expansion record -------------------------------------------------------------------------

int NoEntry(const TES_ITEM *, const TVITEMW *) { return 0; }

TEST(TreeExpandState, MadeClearedAndFreed) {
  TreeExpandState *state = NewTreeExpandState();
  ASSERT_NE(state, nullptr);
  ASSERT_NE(state->filter, nullptr);
  TES_ITEM entry{1, 42, TVIS_EXPANDED};
  TVITEMW item{};
  // A new record starts with a usable filter that accepts this entry, so callers need not set one.
  EXPECT_EQ(state->filter(&entry, &item), 1);
  EXPECT_EQ(state->rootCount, 0);
  EXPECT_EQ(state->items.Count(), 0u);
  state->items.Add(entry).Add(TES_ITEM{0, 43, 0});
  state->rootCount = 1;
  state->filter = NoEntry;
  ClearTreeExpandState(state);
  EXPECT_EQ(state->items.Count(), 0u);
  EXPECT_EQ(state->rootCount, 0);
  EXPECT_EQ(state->filter, NoEntry);  // a chosen filter stays
  // Takes the pointer's address in order to set it to null, which makes the second call below
  // harmless; a null address is accepted too.
  FreeTreeExpandState(&state);
  EXPECT_EQ(state, nullptr);
  FreeTreeExpandState(&state);
  FreeTreeExpandState(nullptr);
}

}  // namespace
