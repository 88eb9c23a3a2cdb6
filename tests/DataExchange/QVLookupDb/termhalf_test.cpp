// A language half of the term editing page in windows of its own, over the look-up server: the
// table control in the placeholder's place bound to the term's properties, the message for
// changed properties, the combo text exchange and the write-back of properties behind a term.
#include <gtest/gtest.h>

#include <string>

#include <win32/controls.h>
#include <win32/user.h>
#include <win32/userinput.h>

#include "automation/dispcall.h"
#include "editserver.h"
#include "objects/module.h"
#include "termhalf.h"
#include "windows/cmdui.h"

namespace {

using editserver::Bound;
using editserver::Server;

// A page of the test's own: a popup window and the widgets' table control.
class CHalfPage final : public vTermHalfPage {
 public:
  CHalfPage() {
    window = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr);
  }
  ~CHalfPage() {
    // One test destroys the window itself and sets the member to null, so it must not be destroyed
    // again here.
    if (window) DestroyWindow(window);
  }
  HWND HalfPageWindow() override { return window; }
  HRESULT HalfService(REFIID riid, void **ppv) override {
    // Loaded on the first call and kept for the rest of the run, so the code behind the table
    // controls stays in place while any of them lives.
    static HMODULE widgets = LoadLibraryW(u"QVWidgets.dll");
    auto get = widgets ? ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(widgets, "DllGetClassObject")) : nullptr;
    // If the library or its entry point is missing, the half gets an error instead of a call
    // through null, and the tests stop where they expect a table.
    return get ? get(GUID_NULL, riid, ppv) : E_NOINTERFACE;
  }
  HWND window;
};

// How many of the properties-changed messages wait for the window, taken from the queue.
int TakeChangeMessages(HWND window, WPARAM *lcid) {
  int n = 0;
  MSG msg;
  // The filter takes this one message and leaves others queued. What is taken is not dispatched,
  // so the half never acts on it here. The language is that of the last message and stays
  // untouched when there was none; ten is the limit.
  while (n < 10 && PeekMessageW(&msg, window, WM_LOOKUP_PROPERTIES_CHANGED, WM_LOOKUP_PROPERTIES_CHANGED, PM_REMOVE)) {
    if (lcid) *lcid = msg.wParam;
    ++n;
  }
  return n;
}


class LookUpLanguageHalf : public Server {};

TEST_F(LookUpLanguageHalf, TheTableTakesThePlaceholdersPlaceAndShowsTheCurrentTermsProperties) {
  iTableFactory *factory = Factory(0);
  CLookUpQuery query(factory);
  CStringPool *pool = new CStringPool;
  CHalfPage page;
  {
    CLookUpLanguageHalf german;
    german.Bind(pool, &page);
    // The language enters the half here. LoadTerms gets only the entry and the query, so the
    // rights have to come first.
    german.LoadRights(query, 1031);
    ASSERT_EQ(german.LoadTerms(8, query), 1);
    HWND placeholder = CreateWindowExW(0, u"STATIC", u"", WS_CHILD, 10, 20, 200, 100, page.window, nullptr, nullptr,
                                       nullptr);
    POINT origin{0, 0};
    ClientToScreen(page.window, &origin);
    // The table replaces the placeholder: the old window is destroyed and the new one has its
    // parent and its width of 200.
    HWND table = german.CreateGrid(page.window, placeholder, origin, nullptr);
    ASSERT_NE(table, nullptr);
    EXPECT_FALSE(IsWindow(placeholder));
    EXPECT_EQ(GetParent(table), page.window);
    RECT rect{};
    GetWindowRect(table, &rect);
    EXPECT_EQ(rect.right - rect.left, 200);
    EXPECT_EQ(german.Flags() & 1, 1u) << "the half's own font";
    EXPECT_FALSE(Bound(german.Grid()));

    // The term is stored as "Größe", so finding it at index 0 shows that the search ignores case.
    ASSERT_EQ(german.SelectTerm(u"größe", 8, factory), 0);
    ASSERT_NE(german.Properties(), nullptr);
    EXPECT_TRUE(Bound(german.Grid()));
    int columns = 0, rows = 0;
    german.Properties()->GetSize(&columns, &rows);
    EXPECT_EQ(rows, 2) << "Status and the fresh row";
    // A text that is no term of the entry gives -1 and also drops the former term's properties, so
    // the table cannot go on showing them.
    EXPECT_EQ(german.SelectTerm(u"Gewicht", 8, factory), -1);
    EXPECT_EQ(german.Properties(), nullptr);
    EXPECT_FALSE(Bound(german.Grid()));
    ASSERT_EQ(german.SelectTerm(u"Größe", 8, factory), 0);
    german.ResetProperties();
    EXPECT_EQ(german.Current(), -1);
    EXPECT_FALSE(Bound(german.Grid()));

    MSG key{table, WM_KEYDOWN, VK_DOWN, 0, 0, {0, 0}};
    // The message names the table's window, but the focus decides: without it the half refuses the
    // key and leaves it to others.
    SetFocus(nullptr);
    EXPECT_FALSE(german.TranslateAccelerator(&key)) << "the focus is not in the table";
    german.ReleaseGrid();
    EXPECT_EQ(german.Flags() & 1, 0u);
  }
  pool->Release();
  factory->Release();
}

TEST_F(LookUpLanguageHalf, ChangedPropertiesArePostedOnlyForTheCurrentOnesWhileThePageHasAWindow) {
  iTableFactory *factory = Factory(0);
  CLookUpQuery query(factory);
  CStringPool *pool = new CStringPool;
  CHalfPage page;
  CLookUpLanguageHalf german;
  german.Bind(pool, &page);
  german.LoadRights(query, 1031);
  ASSERT_EQ(german.LoadTerms(8, query), 1);
  ASSERT_EQ(german.SelectTerm(u"Größe", 8, factory), 0);
  iPropertiesOfTerm *first = german.Properties();
  // Keeps the object alive after the half drops it, so its owner can still be asked. It also keeps
  // the address from being used again, which would spoil the comparison with the new object.
  first->AddRef();
  // Deleting the value in row 0 is a change made in the object itself; it tells the half, which
  // posts exactly one message with its language.
  ASSERT_TRUE(first->RunNameCommand(0, IDM_LOOKUP_DELETE_VALUE));
  WPARAM lcid = 0;
  EXPECT_EQ(TakeChangeMessages(page.window, &lcid), 1);
  EXPECT_EQ(lcid, WPARAM(1031));
  // Even the same term gets a new properties object.
  ASSERT_EQ(german.SelectTerm(u"Größe", 8, factory), 0);
  EXPECT_NE(german.Properties(), first);
  EXPECT_EQ(first->Owner(), nullptr) << "the dropped object no longer tells the half";
  // A report from an object that is no longer current is dropped, so an old object cannot cause
  // the table to be bound anew.
  german.OnPropertiesChanged(first);
  EXPECT_EQ(TakeChangeMessages(page.window, nullptr), 0);
  german.OnPropertiesChanged(german.Properties());
  EXPECT_EQ(TakeChangeMessages(page.window, nullptr), 1);
  DestroyWindow(page.window);
  // Null tells the half that the page has no window now and keeps the page's destructor from
  // destroying it twice.
  page.window = nullptr;
  german.OnPropertiesChanged(german.Properties());
  MSG msg;
  // Looks across the whole thread, because a message posted to a null window would land in the
  // thread's queue and a search by window would miss it.
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_LOOKUP_PROPERTIES_CHANGED, WM_LOOKUP_PROPERTIES_CHANGED, PM_REMOVE));
  first->Release();
  pool->Release();
  factory->Release();
}

TEST_F(LookUpLanguageHalf, TheComboTextIsExchangedBothWays) {
  iTableFactory *factory = Factory(0);
  CLookUpQuery query(factory);
  CStringPool *pool = new CStringPool;
  CHalfPage page;
  CLookUpLanguageHalf german;
  german.Bind(pool, &page);
  german.LoadRights(query, 1031);
  ASSERT_EQ(german.LoadTerms(8, query), 1);
  ASSERT_EQ(german.SelectTerm(u"Größe", 8, factory), 0);
  german.SetText(u"Größe", -1);
  HWND combo = CreateWindowExW(0, u"COMBOBOX", u"", WS_CHILD | CBS_DROPDOWN, 0, 0, 200, 100, page.window, nullptr,
                               nullptr, nullptr);
  {
    // With CMDUI_WRITE the half's text goes into the combo; without that flag, as further down,
    // the combo's text comes back into the half.
    CmdUI write(CMDUI_CONTROL, combo, page.window, CMDUI_WRITE);
    german.ExchangeText(&write);
  }
  WCHAR text[40] = {};
  GetWindowTextW(combo, text, 40);
  EXPECT_EQ(std::u16string(text), u"Größe");
  // The text still equals the current term. Only the text read back from the combo differs from it
  // and counts as a change.
  EXPECT_FALSE(german.Changed());
  SetWindowTextW(combo, u"GRÖSSE");
  {
    CmdUI read(CMDUI_CONTROL, combo, page.window, 0);
    german.ExchangeText(&read);
  }
  EXPECT_EQ(std::u16string(german.Text()), u"GRÖSSE");
  EXPECT_TRUE(german.Changed());
  pool->Release();
  factory->Release();
}

// Entry 8 in German, term 82 "Größe" with Status "approved" (value 5).
TEST_F(LookUpLanguageHalf, AFailedTermUpdateSkipsThePropertiesAnUnchangedTermStillWritesThem) {
  iTableFactory *factory = Factory(0);
  CLookUpQuery query(factory);
  CStringPool *pool = new CStringPool;
  CHalfPage page;
  CLookUpLanguageHalf german;
  german.Bind(pool, &page);
  german.LoadRights(query, 1031);
  ASSERT_EQ(german.LoadTerms(8, query), 1);
  ASSERT_EQ(german.SelectTerm(u"Größe", 8, factory), 0);
  // Changes the row in memory only; the server keeps "approved" until a commit gets as far as the
  // properties.
  ASSERT_EQ(german.Properties()->SetField(iPropertiesOfTerm::kValue, 0, u"forbidden", -1), 0);
  iTableFactory *stranger =
      new iTableFactory(provider_, editserver::Wide(project_["LOOKUP_HOST"]).c_str(), u"1", u"nobody", u"0", u"1");
  CLookUpQuery refused(stranger);
  // The new text makes an update of the term necessary, and the unknown login has that refused.
  // The commit then stops with 0 before the properties.
  german.SetText(u"Größen", -1);
  EXPECT_EQ(german.CommitTerm(refused, 8, false), 0);
  EXPECT_NE(german.errorText, u"");
  // The row is still marked as changed, so the edit is not lost and a later commit can write it.
  EXPECT_EQ(german.Properties()->Rows().Record(0).state, DWORD(CTermPropertyRows::kRowChanged));
  stranger->Release();
  const std::string value = "SELECT value FROM field_value WHERE id=5";
  EXPECT_EQ(editserver::ServerRows(folder_, value), std::vector<std::string>{"approved"});
  // Back to the stored text, so the term itself needs no update, yet the waiting value must still
  // be written.
  german.SetText(u"Größe", -1);
  EXPECT_EQ(german.CommitTerm(query, 8, false), 1) << qv::ToUtf8(german.errorText);
  EXPECT_EQ(editserver::ServerRows(folder_, value), std::vector<std::string>{"forbidden"});
  // As it was.
  ASSERT_EQ(german.Properties()->SetField(iPropertiesOfTerm::kValue, 0, u"approved", -1), 0);
  // Writes the first value back, as the server's data outlive this commit and the row is read
  // again below.
  EXPECT_EQ(german.CommitTerm(query, 8, false), 1);
  EXPECT_EQ(editserver::ServerRows(folder_, value), std::vector<std::string>{"approved"});
  pool->Release();
  factory->Release();
}

}  // namespace
