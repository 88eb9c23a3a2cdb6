// The data edit page of the TBX source in-process: object 1 of the source, the page run
// modally over a copy of a real file with its Save button, the entries and combo boxes of a
// term held twice, typed terms, labels, values, unsaved fields across a term change and a
// failed save.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include <win32/controls.h>
#include <win32/qvtest.h>
#include "dataedit.h"
#include "exchange.h"
#include "support/test_env.h"
#include "user/golden.h"
#include "tbxtest.h"
#include "texts.h"
#include "lang/multilang.h"

using namespace tbxtest;

namespace {

namespace fs = std::filesystem;

std::string Tig(const std::string &term, const std::string &notes = "") {
  return "<tig><term>" + term + "</term>" + notes + "</tig>";
}
std::string Note(const std::string &type, const std::string &text) {
  return "<termNote type=\"" + type + "\">" + text + "</termNote>";
}
std::string LangSet(const std::string &language, const std::string &body) {
  return "<langSet xml:lang=\"" + language + "\">" + body + "</langSet>";
}

// "Haus" in two entries with different translations, each with a field.
const std::string kTwice = Martif(
    "<termEntry id=\"e1\">" + LangSet("en", Tig("Haus")) + LangSet("de", Tig("house", Note("register", "neutral"))) +
    "</termEntry><termEntry id=\"e2\">" + LangSet("en", Tig("Haus")) +
    LangSet("de", Tig("home", Note("register", "informal"))) + "</termEntry>" + "<termEntry id=\"e3\">" +
    LangSet("en", Tig("Baum")) + LangSet("de", Tig("tree")) + "</termEntry>");

std::vector<std::u16string> ComboItems(HWND combo) {
  std::vector<std::u16string> items;
  LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    WCHAR text[256] = {};
    SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
    items.emplace_back(text);
  }
  return items;
}

std::u16string TextOf(HWND window) {
  WCHAR text[512] = {};
  GetWindowTextW(window, text, 512);
  return text;
}

std::string Utf8(const std::u16string &text) { return qv::ToUtf8(text); }

class TbxDataEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    UseBuildModules();
    // The program carries the module's resources.
    static bool bound = (TbxTexts().Bind(GetModuleHandleW(nullptr)), true);
    (void)bound;
    folder = qvtest::FreshFolder("tbxdataedit");
  }
  void TearDown() override {
    if (page) page->Release();
    if (parent) DestroyWindow(parent);
    if (source) source->Release();
  }

  // A source over the bytes written to `name`, en to de.
  void Open(const std::string &name, const std::string &bytes) {
    path = folder / name;
    std::ofstream(path, std::ios::binary) << bytes;
    source = new iExchangeTBX;
    std::u16string connection = qv::FromUtf8(path.string()) + u"?atn=de,asn=en";
    ASSERT_EQ(source->SetConnection(connection.c_str()), S_OK);
  }
  // Object 1 for the source term, with a reference for the test.
  iExchangeTBXDataEdit *PageFor(const std::u16string &term) {
    IExchangeDataCommand *command = nullptr;
    EXPECT_EQ(static_cast<IExchangeDataCommand *>(source)->GetObject(1, IID_IExchangeDataCommand,
                                                                     reinterpret_cast<void **>(&command)),
              S_OK);
    if (!command) return nullptr;
    EXPECT_EQ(command->SetValue(5, term.c_str(), ULONG(term.size() * 2)), S_OK);
    return static_cast<iExchangeTBXDataEdit *>(command);
  }
  // The page shown in a window of its own.
  HWND Show() {
    parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 1000, 420, nullptr, nullptr, nullptr, nullptr);
    RECT area{0, 0, 996, 416};
    EXPECT_EQ(static_cast<IPropertyPage *>(page)->Activate(parent, &area, FALSE), S_OK);
    HWND window = nullptr;
    static_cast<IOleWindow *>(page)->GetWindow(&window);
    return window;
  }
  void Choose(HWND window, UINT id, int item) {
    HWND combo = GetDlgItem(window, int(id));
    SendMessageW(combo, CB_SETCURSEL, WPARAM(item), 0);
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, CBN_SELENDOK), reinterpret_cast<LPARAM>(combo));
  }
  void Type(HWND window, UINT id, const std::u16string &text) {
    HWND combo = GetDlgItem(window, int(id));
    SetWindowTextW(combo, text.c_str());
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, CBN_EDITCHANGE), reinterpret_cast<LPARAM>(combo));
  }
  void Click(HWND window, UINT id) {
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, int(id))));
  }
  // The (type, value) rows of the target pane.
  std::vector<std::pair<std::u16string, std::u16string>> TargetRows() {
    std::vector<std::pair<std::u16string, std::u16string>> rows;
    iTBXProperties *table = page->TargetPane().Table();
    if (!table) return rows;
    for (int row = 0; row < table->RowCount(); ++row) {
      const WCHAR *type = table->GetText(0, row), *value = table->GetText(1, row);
      rows.emplace_back(type ? type : u"", value ? value : u"");
    }
    return rows;
  }
  std::string FileText() { return FileBytes(path.string()); }

  fs::path folder, path;
  iExchangeTBX *source = nullptr;
  iExchangeTBXDataEdit *page = nullptr;
  HWND parent = nullptr;
};

// ---- the modal run ----

struct ModalRun {
  std::function<void()> step;
  static ModalRun *current;
  static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    if (current && current->step) current->step();
  }
};
ModalRun *ModalRun::current = nullptr;

// The real file's copy: a German field changed in the target table and "Save" pressed in the
// page's own frame; the file holds the new text and a fresh source reads it back.
TEST_F(TbxDataEdit, ModalPageSavesAChangedFieldIntoTheFile) {
  Open("props.tbx", FileBytes(DataPath("DataExchange/tbxsource/props.tbx")));
  page = PageFor(u"pump");
  ASSERT_NE(page, nullptr);
  ModalRun run;
  ModalRun::current = &run;
  bool ran = false;
  run.step = [&] {
    ran = true;
    HWND window = nullptr;
    static_cast<IOleWindow *>(page)->GetWindow(&window);
    ASSERT_NE(window, nullptr);
    HWND frame = GetParent(window);
    HWND save = GetDlgItem(frame, IDOK);
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(TextOf(save), u"Save");
    EXPECT_EQ(TextOf(GetDlgItem(frame, IDCANCEL)), u"Cancel");
    EXPECT_EQ(TextOf(frame), u"TBX edit");
    EXPECT_FALSE(IsWindowEnabled(save));
    EXPECT_EQ(ComboItems(GetDlgItem(window, 104)), (std::vector<std::u16string>{u"pump"}));
    EXPECT_EQ(ComboItems(GetDlgItem(window, 114)), (std::vector<std::u16string>{u"Pumpe"}));
    EXPECT_EQ(TextOf(GetDlgItem(window, 114)), u"Pumpe");
    auto rows = TargetRows();
    ASSERT_GE(rows.size(), 1u);
    EXPECT_EQ(rows[0].first, u"grammaticalGender");
    EXPECT_EQ(rows[0].second, u"feminine");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, 116)));
    // The user's edit of the value cell.
    EXPECT_EQ(page->TargetPane().Table()->SetText(1, 0, u"weiblich"), S_OK);
    EXPECT_TRUE(IsWindowEnabled(save));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, 116)));
    usertest::ExpectMatchesGolden(frame, "tbx_data_edit_page");
    SendMessageW(frame, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(save));
  };
  SetTimer(nullptr, 0, 10, &ModalRun::Tick);
  EXPECT_EQ(page->DoModal(nullptr), 1);
  ModalRun::current = nullptr;
  ASSERT_TRUE(ran);
  EXPECT_NE(FileText().find("<termNote type=\"grammaticalGender\">weiblich</termNote>"), std::string::npos);
  EXPECT_EQ(FileText().find("feminine"), std::string::npos);
  EXPECT_NE(FileText().find("moves a fluid"), std::string::npos);  // the rest is kept
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);

  auto *fresh = new iExchangeTBX;
  std::u16string connection = qv::FromUtf8(path.string()) + u"?atn=de,asn=en";
  ASSERT_EQ(fresh->SetConnection(connection.c_str()), S_OK);
  IQVXmlDocument *doc = nullptr;
  ASSERT_EQ(fresh->GetDocument(&doc), S_OK);
  EXPECT_NE(Saved(doc).find("weiblich"), std::string::npos);
  doc->Release();
  fresh->Release();
}

// ---- the page shown ----

// A source term held by two entries: both entries' terms are offered, but the table and F9
// work on the first entry only.
TEST_F(TbxDataEdit, TermHeldTwiceListsBothEntriesAndEditsTheFirst) {
  Open("twice.tbx", kTwice);
  page = PageFor(u"Haus");
  HWND window = Show();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(page->Entries().size(), 2u);
  EXPECT_EQ(ComboItems(GetDlgItem(window, 104)), (std::vector<std::u16string>{u"Haus", u"Haus"}));
  EXPECT_EQ(ComboItems(GetDlgItem(window, 114)), (std::vector<std::u16string>{u"house", u"home"}));
  EXPECT_EQ(page->TargetPane().Term(), u"house");
  EXPECT_EQ(TargetRows()[0], (std::pair<std::u16string, std::u16string>{u"register", u"neutral"}));
  // The second entry's term is not in the first entry: an empty table.
  Choose(window, 114, 1);
  EXPECT_EQ(page->TargetPane().Term(), u"home");
  for (const auto &row : TargetRows()) EXPECT_NE(row.second, u"informal");
  Choose(window, 114, 0);
  ASSERT_EQ(page->TargetPane().Table()->SetText(1, 0, u"formal"), S_OK);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, 116)));
  Click(window, 116);
  const std::string saved = Saved(page->Document());
  EXPECT_NE(saved.find("<term>house</term><termNote type=\"register\">formal</termNote>"), std::string::npos)
      << saved;
  EXPECT_NE(saved.find("informal"), std::string::npos);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, 116)));  // no changes left
  EXPECT_EQ(page->IsPageDirty(), S_OK);                    // the file is not written yet
}

// Typing into the target combo box makes the typed text the target term; the table follows.
TEST_F(TbxDataEdit, TypedTargetTermIsUsedWithoutChoosingIt) {
  Open("twice.tbx", kTwice);
  page = PageFor(u"Baum");
  HWND window = Show();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(page->TargetPane().Term(), u"tree");
  Type(window, 114, u"Baumstamm");
  EXPECT_EQ(page->TargetPane().Term(), u"Baumstamm");
  EXPECT_EQ(TextOf(GetDlgItem(window, 114)), u"Baumstamm");
  Type(window, 114, u"tree");
  EXPECT_EQ(page->TargetPane().Term(), u"tree");
  EXPECT_NE(page->TargetPane().Table(), nullptr);
  // A source term the file does not hold: no entries, empty lists, a disabled table.
  Type(window, 104, u"Wolke");
  Click(window, 122);
  EXPECT_TRUE(page->Entries().empty());
  EXPECT_EQ(SendMessageW(GetDlgItem(window, 114), CB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(page->Status(), u"Term data refreshed");
  EXPECT_EQ(TextOf(GetDlgItem(window, 121)), u"Term data refreshed");
}

// The labels name the language code, and with a locale identifier its language name too;
// the buttons of the sides stay disabled whatever happens.
TEST_F(TbxDataEdit, LabelsAndTheAlwaysDisabledButtons) {
  Open("twice.tbx", kTwice);
  LONG german = 0x0407;
  ASSERT_EQ(static_cast<IExchangeDataCommand *>(source)->SetValue(12, &german, 4), S_OK);
  page = PageFor(u"Haus");
  HWND window = Show();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(TextOf(GetDlgItem(window, 101)), u"Source language:\nen");
  const std::string target = Utf8(TextOf(GetDlgItem(window, 111)));
  EXPECT_EQ(target.rfind("Target language:\nde: ", 0), 0u) << target;
  EXPECT_EQ(target.substr(target.size() - 7), " (1031)") << target;
  EXPECT_EQ(target.find("unknown"), std::string::npos) << target;
  for (UINT id : {106u, 102u, 103u, 112u, 113u}) {
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, int(id)))) << id;
    Click(window, id);
    ASSERT_EQ(page->TargetPane().Table()->SetText(1, 0, u"x"), S_OK);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, int(id)))) << id;
  }
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, 122)));
}

// Fields changed for one target term are written into the entry before the table shows
// another term, and the page stays dirty; a save that cannot write keeps it dirty and says why.
TEST_F(TbxDataEdit, UnsavedFieldsSurviveATermChangeAndAFailedSave) {
  Open("twice.tbx", kTwice);
  page = PageFor(u"Haus");
  HWND window = Show();
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(page->TargetPane().Table()->SetText(1, 0, u"formal"), S_OK);
  EXPECT_EQ(page->IsPageDirty(), S_OK);
  Choose(window, 114, 1);  // another target term
  EXPECT_EQ(page->IsPageDirty(), S_OK);
  EXPECT_NE(Saved(page->Document()).find("<termNote type=\"register\">formal</termNote>"), std::string::npos);
  Choose(window, 114, 0);
  EXPECT_EQ(TargetRows()[0].second, u"formal");
  // Refreshing keeps typed fields too.
  ASSERT_EQ(page->TargetPane().Table()->SetText(1, 0, u"archaic"), S_OK);
  Click(window, 122);
  EXPECT_EQ(TargetRows()[0].second, u"archaic");

  // The file's place taken by a folder: the save fails.
  fs::remove(path);
  fs::create_directory(path);
  EXPECT_TRUE(FAILED(static_cast<IPropertyPage *>(page)->Apply()));
  EXPECT_EQ(page->IsPageDirty(), S_OK);
  EXPECT_FALSE(page->Status().empty());
  EXPECT_EQ(TextOf(GetDlgItem(window, 121)), page->Status());
  fs::remove(path);
  EXPECT_EQ(static_cast<IPropertyPage *>(page)->Apply(), S_OK);
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);
  EXPECT_NE(FileText().find("archaic"), std::string::npos);
}

// ---- values, scripting and object 1 ----

TEST_F(TbxDataEdit, ValuesAndTheObjectOfTheSource) {
  Open("twice.tbx", kTwice);
  page = PageFor(u"Haus");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->SourcePane().Term(), u"Haus");
  LOGFONTW font{};
  font.lfHeight = -20;
  EXPECT_EQ(page->SetValue(9, &font, 91), E_INVALIDARG);
  EXPECT_EQ(page->SetValue(9, &font, sizeof font), S_OK);
  EXPECT_EQ(page->SetValue(10, nullptr, sizeof font), E_POINTER);
  EXPECT_EQ(page->SetValue(6, nullptr, 2), E_POINTER);
  EXPECT_EQ(page->SetValue(16, u"fr", 4), S_OK);
  EXPECT_EQ(source->SideLanguage(1), u"fr");
  ULONG size = 64;
  WCHAR buffer[32] = {};
  EXPECT_EQ(page->GetValue(21, buffer, &size), S_OK);  // the source's values answer through the page
  EXPECT_EQ(std::u16string(buffer), u"SourceProhibited");

  // Held by the test, the page is not reused: a new page, the old one forgets the source.
  IExchangeDataCommand *second = nullptr;
  ASSERT_EQ(static_cast<IExchangeDataCommand *>(source)->GetObject(1, IID_IExchangeDataCommand,
                                                                   reinterpret_cast<void **>(&second)),
            S_OK);
  EXPECT_NE(static_cast<iExchangeTBXDataEdit *>(second), page);
  EXPECT_EQ(page->Exchange(), nullptr);
  EXPECT_EQ(page->SetValue(15, u"en", 4), E_INVALIDARG);
  EXPECT_EQ(page->SetValue(21, u"x", 2), E_INVALIDARG);
  EXPECT_EQ(page->GetValue(21, buffer, &size), E_INVALIDARG);
  // Released by everyone but the source, it is handed out again.
  second->Release();
  IExchangeDataCommand *third = nullptr;
  ASSERT_EQ(static_cast<IExchangeDataCommand *>(source)->GetObject(1, IID_IExchangeDataCommand,
                                                                   reinterpret_cast<void **>(&third)),
            S_OK);
  EXPECT_EQ(third, second);
  third->Release();
}

TEST_F(TbxDataEdit, ScriptMembersSetTheTermsAndAskTheSource) {
  Open("twice.tbx", kTwice);
  page = PageFor(u"Haus");
  auto call = [&](const WCHAR *name, const WCHAR *argument, VARIANT *result) {
    BSTR text = SysAllocString(name);
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = page->GetDispID(text, 0, &id);
    SysFreeString(text);
    if (FAILED(hr)) return hr;
    VARIANT value;
    VariantInit(&value);
    DISPPARAMS params{};
    if (argument) {
      value.vt = VT_BSTR;
      value.bstrVal = SysAllocString(argument);
      params.rgvarg = &value;
      params.cArgs = 1;
    }
    hr = page->InvokeEx(id, 0, DISPATCH_METHOD, &params, result, nullptr, nullptr);
    VariantClear(&value);
    return hr;
  };
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(call(u"TargetTerm", u"home", &result), S_OK);
  EXPECT_EQ(std::u16string(result.bstrVal), u"home");
  VariantClear(&result);
  EXPECT_EQ(page->TargetPane().Term(), u"home");
  // The languages are the source's own members.
  ASSERT_EQ(call(u"SourceLanguage", u"fr", &result), S_OK);
  VariantClear(&result);
  EXPECT_EQ(source->SideLanguage(0), u"fr");
  EXPECT_EQ(source->Edited().SourceLanguage(), u"fr");
  BSTR name = SysAllocString(u"UserLevel");
  DISPID id = DISPID_UNKNOWN;
  EXPECT_EQ(page->GetDispID(name, 0, &id), S_OK);
  SysFreeString(name);
}

}  // namespace
