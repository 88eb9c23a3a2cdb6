// The CSV source's editor and settings page run modally with queued input, as a user works
// them: the editor with the widgets' grid from the build's module folder and the module's
// own resources; the captures are compared with the golden ones.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>
#include <win32/controls.h>
#include <win32/module.h>
#include <win32/qvtest.h>
#include "editor.h"
#include "filters.h"
#include "objects/alloc.h"
#include "lang/multilang.h"
#include "recorddata.h"
#include "source.h"
#include "support/fakeprofile.h"
#include "support/test_env.h"
#include "texts.h"
#include "user/golden.h"
#include "win32/wstring.h"

namespace {

namespace fs = std::filesystem;

void WriteUtf16(const fs::path &path, const std::vector<std::u16string> &lines) {
  std::u16string text = u"\ufeff";
  for (const auto &line : lines) text += line + u"\r\n";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(text.data()),
                                              std::streamsize(text.size() * 2));
}

std::u16string ReadUtf16(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::u16string text(bytes.size() / 2, u'\0');
  std::memcpy(text.data(), bytes.data(), text.size() * 2);
  return text;
}

const WCHAR *BuildFolder(int index, const WCHAR *name, WCHAR *buffer) {
  if (index != 0) return nullptr;
  std::u16string path = qv::FromUtf8(QV_BIN_DIR) + u"/" + name;
  if (path.size() >= size_t(DependentModules::kPathRoom)) return nullptr;
  std::copy(path.begin(), path.end(), buffer);
  buffer[path.size()] = 0;
  return buffer;
}

std::u16string TextOf(HWND window) {
  WCHAR text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

// A modal loop driven by steps: each runs on a thread timer once the input the step
// before queued has been handled, then the next is armed.
class Steps {
 public:
  explicit Steps(std::vector<std::function<void()>> steps) : steps(std::move(steps)) {
    current = this;
    Arm();
  }
  ~Steps() { current = nullptr; }
  size_t Done() const { return next; }

 private:
  void Arm() { SetTimer(nullptr, 0, 20, &Steps::Tick); }
  static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    Steps *self = current;
    if (!self || self->next >= self->steps.size()) return;
    const size_t at = self->next++;
    self->steps[at]();
    if (current == self && self->next < self->steps.size()) self->Arm();
  }
  std::vector<std::function<void()>> steps;
  size_t next = 0;
  static Steps *current;
};
Steps *Steps::current = nullptr;

// A click in the middle of a control, as a user's mouse gives it.
void ClickOn(HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  qvtest::ui::Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// The text of a combo box's edit field replaced by typing.
void TypeInto(HWND combo, const std::u16string &text) {
  HWND edit = GetWindow(combo, GW_CHILD);
  SetFocus(edit ? edit : combo);
  SendMessageW(edit ? edit : combo, EM_SETSEL, 0, -1);
  qvtest::ui::Type(text);
}

// The table data the grid shows, from its scripting member "DataSource".
ITableDataW *GridData(ITableEdit *grid) {
  IDispatch *script = nullptr;
  if (!grid || FAILED(grid->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&script))) || !script) return nullptr;
  LPOLESTR name = const_cast<LPOLESTR>(u"DataSource");
  DISPID id = DISPID_UNKNOWN;
  VARIANT value;
  VariantInit(&value);
  DISPPARAMS none{};
  ITableDataW *data = nullptr;
  if (SUCCEEDED(script->GetIDsOfNames(IID_NULL, &name, 1, 0, &id)) &&
      SUCCEEDED(script->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr)) &&
      (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) && value.punkVal)
    value.punkVal->QueryInterface(IID_ITableDataW, reinterpret_cast<void **>(&data));
  VariantClear(&value);
  script->Release();
  return data;
}

class CsvEditorRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SetCsvModuleCandidates(&BuildFolder);
    static HMODULE module = LoadLibraryW((qv::FromUtf8(QV_BIN_DIR) + u"/QVCsvSource.dll").c_str());
    ASSERT_NE(module, nullptr);
    CsvTexts().Bind(module, &BuildFolder);
  }
  void SetUp() override {
    file = qvtest::FreshFolder("csveditorrun") / "terms.csv";
    profile = new qvtest::FakeProfile;
    source = new iExchangeCSV;
  }
  void TearDown() override {
    if (source) source->Release();
    profile->Release();
  }
  fs::path file;
  qvtest::FakeProfile *profile = nullptr;
  iExchangeCSV *source = nullptr;
};

// The editor as the terminology pane runs it: terms, languages and fonts given, a new target
// term added, the source term renamed, "Current date" put into the note through the grid's
// value menu, and the file written when the page closes.
TEST_F(CsvEditorRun, EditorAddsRenamesAndFillsAValueThenWritesTheFile) {
  WriteUtf16(file, {u"Source;Target;Note", u"house;Haus;checked", u"tree;Baum;draft"});
  ASSERT_EQ(source->SetConnection(qv::FromUtf8(file.string()).c_str()), S_OK);
  IPropertyPage *page = nullptr;
  ASSERT_EQ(source->GetObject(EXCHANGE_OBJECT_EDITOR, IID_IPropertyPage, reinterpret_cast<void **>(&page)), S_OK);
  auto *editor = static_cast<iExchangeDataEdit *>(static_cast<biPropertyPage *>(page));
  IHostDepends *depends = nullptr;
  ASSERT_EQ(page->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends)), S_OK);
  depends->SetHost(profile);
  depends->Release();
  const std::u16string sourceTerm = u"house", targetTerm = u"Haus";
  EXPECT_EQ(editor->SetValue(EXCHANGE_VALUE_SOURCE_TERM, sourceTerm.c_str(), ULONG(sourceTerm.size() * 2)), S_OK);
  EXPECT_EQ(editor->SetValue(EXCHANGE_VALUE_TARGET_TERM, targetTerm.c_str(), ULONG(targetTerm.size() * 2)), S_OK);
  const LONG english = 0x0409, german = 0x0407;
  EXPECT_EQ(editor->SetValue(EXCHANGE_VALUE_SOURCE_LANGUAGE, &english, sizeof english), S_OK);
  EXPECT_EQ(editor->SetValue(EXCHANGE_VALUE_TARGET_LANGUAGE, &german, sizeof german), S_OK);
  LOGFONTW font{};
  font.lfHeight = -15;
  std::u16string face = u"DejaVu Sans";
  std::copy(face.begin(), face.end(), font.lfFaceName);
  EXPECT_EQ(editor->SetValue(9, &font, sizeof font), S_OK);
  EXPECT_EQ(editor->SetValue(10, &font, sizeof font), S_OK);

  // The value menu answers "Current date".
  static int menus = 0;
  auto *previous = iProperties::trackMenu;
  iProperties::trackMenu = [](HMENU, const RECT &) -> UINT {
    ++menus;
    return IDM_CSV_DATE;
  };
  HWND window = nullptr, frame = nullptr;
  auto item = [&](int id) { return GetDlgItem(window, id); };
  auto rows = [&] {
    std::vector<std::u16string> lines;
    for (ULONG r = 0; r < source->RecordCount(); ++r) {
      std::u16string line;
      for (ULONG c = 0; c < source->ColumnCount(); ++c)
        line += (c ? u";" : u"") + std::u16string(source->GetText(int(c), int(r)));
      lines.push_back(line);
    }
    return lines;
  };
  Steps steps({
      [&] {
        page->QueryInterface(IID_IWindow, reinterpret_cast<void **>(&depends));
        reinterpret_cast<IWindow *>(depends)->GetWindow(&window);
        depends->Release();
        ASSERT_NE(window, nullptr);
        frame = GetParent(window);
        EXPECT_EQ(TextOf(frame), u"CSV edit");
        EXPECT_EQ(TextOf(item(114)), u"Haus");
        TypeInto(item(114), u"Heim");
      },
      [&] { ClickOn(item(112)); },
      [&] {
        EXPECT_EQ(TextOf(item(121)), u"Target term added");
        EXPECT_EQ(rows().back(), u"house;Heim;checked");
        TypeInto(item(104), u"home");
      },
      [&] { ClickOn(item(106)); },
      [&] {
        EXPECT_EQ(TextOf(item(121)), u"Term updated");
        EXPECT_EQ(rows(), (std::vector<std::u16string>{u"home;Haus;checked", u"tree;Baum;draft", u"home;Heim;checked"}));
        // The grid shows the pair's other column.
        usertest::ExpectMatchesGolden(frame, "csv_editor_page");
        // The value menu of the note's cell, as the grid opens it for its drop button: the
        // grid's own table data is asked to begin the edit.
        ITableDataW *shown = GridData(editor->Grid());
        ASSERT_NE(shown, nullptr);
        const RECT cell{0, 0, 100, 20};
        EXPECT_EQ(shown->BeginEdit(1, 0, &cell), S_OK);
        shown->Release();
      },
      // The pair's row takes the new note.
      [&] { ClickOn(item(116)); },
      [&] {
        EXPECT_EQ(menus, 1);
        ClickOn(GetDlgItem(frame, IDOK));
      },
  });
  const int answer = editor->DoModal(nullptr);
  iProperties::trackMenu = previous;
  EXPECT_EQ(steps.Done(), 7u);
  EXPECT_EQ(answer, 1);
  page->Release();
  const std::u16string written = ReadUtf16(file);
  SYSTEMTIME now{};
  GetLocalTime(&now);
  char today[32];
  std::snprintf(today, sizeof today, "%04i-%02i-%02i", int(now.wYear), int(now.wMonth), int(now.wDay));
  EXPECT_NE(written.find(u"home;Heim;" + qv::FromUtf8(today)), std::u16string::npos) << qv::ToUtf8(written);
  EXPECT_NE(written.find(u"home;Haus;checked"), std::u16string::npos) << qv::ToUtf8(written);
  EXPECT_EQ(written.find(u"house"), std::u16string::npos) << qv::ToUtf8(written);
}

// The source's settings page run modally: headline row 3 chosen moves the first record to 4.
TEST_F(CsvEditorRun, SourcePageHeadlineMovesTheFirstRecord) {
  std::vector<std::u16string> lines = {u"Term;Status"};
  for (int i = 1; i <= 12; ++i) lines.push_back(u"t" + qv::FromUtf8(std::to_string(i)) + u";s");
  WriteUtf16(file, lines);
  ASSERT_EQ(source->SetConnection(qv::FromUtf8(file.string()).c_str()), S_OK);
  source->SetHost(profile);
  source->SetPageUserLevel(1);
  HWND window = nullptr, frame = nullptr;
  Steps steps({
      [&] {
        window = source->GetHwnd();
        ASSERT_NE(window, nullptr);
        frame = GetParent(window);
        HWND headline = GetDlgItem(window, 2005);
        ASSERT_NE(headline, nullptr);
        ClickOn(headline);  // opens the list
      },
      [&] {
        // Down to the fourth line (row 3) and chosen.
        for (int i = 0; i < 3; ++i) qvtest::ui::Press(VK_DOWN);
        qvtest::ui::Press(VK_RETURN);
      },
      [&] {
        WCHAR text[64] = {};
        GetDlgItemTextW(window, 2007, text, 64);
        EXPECT_EQ(std::u16string(text), u"t4;s");
        // The file's path is the test's own temporary one: left out of the capture.
        HWND path = GetDlgItem(window, 2002);
        ShowWindow(path, SW_HIDE);
        usertest::ExpectMatchesGolden(frame, "csv_source_page");
        ShowWindow(path, SW_SHOW);
        ClickOn(GetDlgItem(frame, IDOK));
      },
  });
  EXPECT_EQ(source->DoModal(nullptr), 1);
  EXPECT_EQ(steps.Done(), 3u);
  WCHAR *text = nullptr;
  ULONG length = 0;
  iMallocHeap *heap = new iMallocHeap;
  ASSERT_EQ(source->GetConnection(heap, &text, &length), S_OK);
  EXPECT_EQ(std::u16string(text, length), qv::FromUtf8(file.string()) + u"?hr=3&dr=4");
  heap->Free(text);
  heap->Release();
}

}  // namespace
