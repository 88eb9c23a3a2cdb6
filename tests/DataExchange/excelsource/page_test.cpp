// The Excel source's connection page in-process (its dialog from the built module): the header
// row and first data row rules, the mode's controls, the separator box, a path to no file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>
#include <win32/com.h>
#include <win32/module.h>
#include <win32/proppage.h>
#include <win32/wstring.h>
#include "lang/multilang.h"
#include "source.h"
#include "support/test_env.h"
#include "texts.h"
#include "workbook.h"

namespace {

namespace fs = std::filesystem;
using namespace xlstest;

// Counts the change notices a page gives its site.
struct CountingSite : IPropertyPageSite {
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGuid(riid, IID_IUnknown)) return E_NOINTERFACE;
    *ppv = this;
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT OnStatusChange(DWORD flags) override {
    if (flags & PROPPAGESTATUS_DIRTY) ++changes;
    return S_OK;
  }
  HRESULT GetLocaleID(LCID *) override { return E_NOTIMPL; }
  HRESULT GetPageContainer(IUnknown **) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG *) override { return E_NOTIMPL; }
  int changes = 0;
};

class XlsPage : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("QUORVIX_OFFICE");
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    NoConverter();
    static HMODULE module = LoadLibraryW((qv::FromUtf8(QV_BIN_DIR) + u"/QVXlsSource.dll").c_str());
    ASSERT_NE(module, nullptr);
    XlsTexts().Bind(module);
    folder = qvtest::FreshFolder("xlspage");
    file = folder / "terms.xlsx";
    WriteWorkbook(file, {{{u"en", u"de"}, {u"house", u"Haus"}, {u"tree", u"Baum"}, {u"stone", u"Stein"},
                          {u"sun", u"Sonne"}, {u"moon", u"Mond"}, {u"star", u"Stern"}}});
    source = new iExchangeXLS;
    source->SetSaveMode(1);
    parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 700, 400, nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    source->Deactivate();
    source->Release();
    DestroyWindow(parent);
    CoUninitialize();
  }
  void Show(const std::u16string &parts, DWORD userMode = 0) {
    ASSERT_EQ(source->SetConnection((U16(file) + parts).c_str()), S_OK);
    source->SetPageUserMode(userMode);
    RECT area{0, 0, 640, 360};
    ASSERT_EQ(source->Activate(parent, &area, FALSE), S_OK);
    ASSERT_NE(Control(102), nullptr);
  }
  HWND Control(int id) { return GetDlgItem(source->PageWindow(), id); }
  // A list entry chosen by its item data, as the user's choice is told to the page.
  void Choose(int id, LPARAM data) {
    HWND list = Control(id);
    LRESULT count = SendMessageW(list, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i)
      if (SendMessageW(list, CB_GETITEMDATA, WPARAM(i), 0) == data) SendMessageW(list, CB_SETCURSEL, WPARAM(i), 0);
    SendMessageW(source->PageWindow(), WM_COMMAND, MAKEWPARAM(id, CBN_SELENDOK), reinterpret_cast<LPARAM>(list));
  }
  fs::path folder, file;
  iExchangeXLS *source = nullptr;
  HWND parent = nullptr;
};

TEST_F(XlsPage, HeaderRowMovesTheFirstDataRow) {
  struct Case {
    const char *name;
    const char16_t *parts;
    int header;
    int wantHeader, wantFirst;
  } cases[] = {
      // The comparison with the first data row is signed: "A" (-1) is below it.
      {"no header row", u"?nr=0,sr=1", -1, -1, 0},
      {"below the first data row", u"?nr=0,sr=1", 2, 2, 3},
      {"first data row elsewhere stays", u"?sr=5", 0, 0, 5},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Show(c.parts);
    Choose(121, c.header);
    EXPECT_EQ(source->EditedConnection().GetHeaderRow(), c.wantHeader);
    EXPECT_EQ(source->EditedConnection().GetFirstRow(), c.wantFirst);
    // The number edits mirror the lists.
    EXPECT_EQ(GetDlgItemInt(source->PageWindow(), 115, nullptr, TRUE), UINT(c.wantHeader));
    EXPECT_EQ(GetDlgItemInt(source->PageWindow(), 118, nullptr, TRUE), UINT(c.wantFirst));
    source->Deactivate();
  }
}

TEST_F(XlsPage, ListsOfTheLoadedSheet) {
  Show(u"?nr=0,sr=1");
  EXPECT_EQ(SendMessageW(Control(113), CB_GETCOUNT, 0, 0), LRESULT(source->SheetNames().size()));
  EXPECT_EQ(SendMessageW(Control(121), CB_GETCOUNT, 0, 0), 8);  // "A" and the first column's 7 cells
  EXPECT_EQ(SendMessageW(Control(123), CB_GETCOUNT, 0, 0), 6);  // the rows below the header row
  EXPECT_EQ(SendMessageW(Control(125), CB_GETCOUNT, 0, 0), 2);
  WCHAR text[32] = {};
  SendMessageW(Control(125), CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(text));
  EXPECT_EQ(std::u16string(text), u"de");
  EXPECT_EQ(source->Validate(), S_OK);
  // A column choice changes the loaded connection's column and its name.
  Choose(127, 0);
  EXPECT_EQ(source->LoadedConnection().TargetColumn(), 0);
  EXPECT_EQ(source->LoadedConnection().TargetColumnName(), u"en");
}

TEST_F(XlsPage, AdvancedModeHidesTheLanguageColumns) {
  Show(u"?nr=0,sr=1,sep=;", 4);
  EXPECT_TRUE(source->AdvancedPage());
  EXPECT_FALSE(IsWindowVisible(Control(125)));
  EXPECT_EQ(SendMessageW(Control(125), CB_GETCOUNT, 0, 0), 0);  // not filled while hidden
  EXPECT_NE(GetWindowLongPtrW(Control(115), GWL_STYLE) & WS_VISIBLE, 0);
  // The hidden separator box still shows and reads the separator.
  WCHAR text[8] = {};
  GetWindowTextW(Control(129), text, 8);
  EXPECT_EQ(std::u16string(text), u";");
}

TEST_F(XlsPage, SeparatorBox) {
  struct Case {
    const char *name;
    const char16_t *typed;
    DWORD value25;
  } cases[] = {{"emptied", u"", 0}, {"two characters keep the first", u",;", u','}, {"one", u"|", u'|'}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Show(u"?nr=0,sr=1,sep=;");
    SetWindowTextW(Control(129), c.typed);
    DWORD value = 99;
    ULONG size = 4;
    ASSERT_EQ(source->GetValue(25, &value, &size), S_OK);  // reads the page first
    EXPECT_EQ(value, c.value25);
    source->Deactivate();
  }
}

TEST_F(XlsPage, PathOfNoFileReloadsNothing) {
  CountingSite site;
  ASSERT_EQ(source->SetPageSite(&site), S_OK);
  Show(u"?nr=0,sr=1");
  EXPECT_EQ(site.changes, 1);  // the connection set
  UINT rows = source->RowCount();
  SetWindowTextW(Control(102), U16(folder / "none.xlsx").c_str());  // EN_CHANGE
  EXPECT_EQ(site.changes, 1);  // nothing told
  EXPECT_EQ(source->RowCount(), rows);
  EXPECT_EQ(std::u16string(source->LoadedConnection().GetMainText()), U16(file));
  EXPECT_TRUE(source->Flags() & iExchangeXLS::kLoaded);
  // Another workbook that is there is loaded at once.
  fs::path other = folder / "other.xlsx";
  WriteWorkbook(other, {{{u"a"}, {u"b"}}});
  SetWindowTextW(Control(102), U16(other).c_str());
  EXPECT_GE(site.changes, 2);
  EXPECT_EQ(std::u16string(source->LoadedConnection().GetMainText()), U16(other));
  EXPECT_EQ(source->RowCount(), 2u);
  // A failed load: not valid, and the hint is its text.
  SetWindowTextW(Control(102), U16(folder / "none.xls").c_str());
  source->ReadControls(source->PageWindow());
  EXPECT_EQ(source->Validate(), E_FAIL);
  WCHAR *hint = nullptr;
  ASSERT_EQ(source->GetHint(&hint), S_OK);
  EXPECT_EQ(std::u16string(hint), u"File not found.");
  CoTaskMemFree(hint);
  source->Deactivate();
  source->SetPageSite(nullptr);
}

// A check worker asks for the column choice and the separator while the page is open and the
// page's thread is busy (it pumps no messages): the worker answers what the page took in when
// its controls changed, and never waits for the page's thread while it holds the table lock.
TEST_F(XlsPage, WorkerAsksForValuesWhileThePageThreadIsBusy) {
  Show(u"?nr=0,sr=1,sep=;");
  SetWindowTextW(Control(129), u"|");  // typed: taken in on the page's thread
  for (DWORD code : {25u, 13u, 14u, 15u}) {
    SCOPED_TRACE(code);
    std::promise<std::pair<HRESULT, DWORD>> answer;
    std::future<std::pair<HRESULT, DWORD>> answered = answer.get_future();
    std::thread worker([&] {
      WCHAR buffer[64] = {};
      ULONG size = sizeof buffer;
      HRESULT hr = source->GetValue(code, buffer, &size);
      DWORD number = 0;
      std::memcpy(&number, buffer, 4);
      answer.set_value({hr, number});
    });
    bool done = answered.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
    if (!done) ADD_FAILURE() << "the worker waited for the page's thread";
    // Let a worker that waits for this thread go, so that the test ends either way.
    while (!done) {
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
      done = answered.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready;
    }
    worker.join();
    auto [hr, number] = answered.get();
    EXPECT_EQ(hr, S_OK);
    if (code != 15) {
      EXPECT_EQ(number, code == 25 ? DWORD(u'|') : code == 13 ? 0u : 1u);
    }
  }
  // A later change is answered at once.
  SetWindowTextW(Control(129), u",");
  DWORD value = 0;
  ULONG size = 4;
  ASSERT_EQ(source->GetValue(25, &value, &size), S_OK);
  EXPECT_EQ(value, DWORD(u','));
  source->Deactivate();
}

// The page's own update message: one control or all of them, shown or read back.
TEST_F(XlsPage, UpdateMessageShowsOrReadsControls) {
  Show(u"?nr=0,sr=1,sep=;");
  HWND page = source->PageWindow();
  const UINT update = iExchangeXLS::kUpdatePageMessage;
  auto Text = [&](int id) {
    WCHAR text[64] = {};
    GetWindowTextW(Control(id), text, 64);
    return std::u16string(text);
  };
  source->LoadedConnection().SetSeparator(u"|");
  source->EditedConnection().SetFirstRow(3);
  SendMessageW(page, update, 129, 1);  // the separator only
  EXPECT_EQ(Text(129), u"|");
  EXPECT_EQ(Text(118), u"1");
  SendMessageW(page, update, 0, 1);  // every control
  EXPECT_EQ(Text(118), u"3");
  // Read back: the box's text becomes the separator, and the path the edited connection's.
  source->LoadedConnection().SetSeparator(u";");
  source->EditedConnection().SetMainText(u"elsewhere.xlsx");
  SendMessageW(page, update, 129, 0);
  EXPECT_EQ(std::u16string(source->LoadedConnection().Separator()), u"|");
  EXPECT_EQ(std::u16string(source->EditedConnection().GetMainText()), u"elsewhere.xlsx");
  SendMessageW(page, update, 0, 0);
  EXPECT_EQ(std::u16string(source->EditedConnection().GetMainText()), U16(file));
  source->Deactivate();
}

}  // namespace
