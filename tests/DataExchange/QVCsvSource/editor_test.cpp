// The CSV source's table editor without its window: the pair's data, spellings and pick lists,
// and what its commands write into the table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "editor.h"
#include "filters.h"
#include "recorddata.h"
#include "source.h"
#include "support/test_env.h"
#include "texts.h"
#include "lang/multilang.h"
#include "toolkit/font.h"
#include "win32/wstring.h"

namespace {

namespace fs = std::filesystem;

// Writes the lines as UTF-16 text: a byte order mark, then the lines with CR LF after every one,
// the last included. The code units go out as they lie in memory, so the byte count is twice the
// unit count, and binary mode keeps the stream from altering the line ends. The stream is a
// temporary, so the file is closed when this statement ends, before a source opens it.
void WriteUtf16(const fs::path &path, const std::vector<std::u16string> &lines) {
  std::u16string text = u"\ufeff";
  for (const auto &line : lines) text += line + u"\r\n";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(text.data()),
                                              std::streamsize(text.size() * 2));
}

// Answers null whatever the index, so the CSV source is given no path to load another module from.
const WCHAR *NoModule(int, const WCHAR *, WCHAR *) { return nullptr; }

using Rows = std::vector<std::u16string>;

class CsvEditor : public ::testing::Test {
 protected:
  // The candidates are set once, before SetUp makes the first source of the suite.
  static void SetUpTestSuite() { SetCsvModuleCandidates(&NoModule); }
  void SetUp() override {
    file = qvtest::FreshFolder("csveditor") / "terms.csv";
    source = new iExchangeCSV;
  }
  void TearDown() override {
    // Null when a test stopped before Open got an editor. The editor goes before the source it
    // came from.
    if (editor) editor->Release();
    source->SetModified(false);  // nothing written back when the source goes
    source->Release();
  }
  // Writes the lines, connects the source to the file and fetches its editor. The file has to
  // exist before SetConnection reads it, and the function returns void because the ASSERT macros
  // need that.
  void Open(const Rows &lines) {
    WriteUtf16(file, lines);
    ASSERT_EQ(source->SetConnection(qv::FromUtf8(file.string()).c_str()), S_OK);
    IPropertyPage *page = nullptr;
    ASSERT_EQ(source->GetObject(EXCHANGE_OBJECT_EDITOR, IID_IPropertyPage, reinterpret_cast<void **>(&page)), S_OK);
    // The pointer came back as an IPropertyPage, so the way to the editor class goes down through
    // biPropertyPage, and the static casts adjust the address for the base classes. The reference
    // GetObject gave stays with the fixture until TearDown.
    editor = static_cast<iExchangeDataEdit *>(static_cast<biPropertyPage *>(static_cast<IPropertyPage *>(page)));
  }
  void Terms(const std::u16string &sourceTerm, const std::u16string &targetTerm) {
    // Sizes are in bytes without a terminator: "house" has 5 units and is passed as 10.
    editor->SetValue(EXCHANGE_VALUE_SOURCE_TERM, sourceTerm.c_str(), ULONG(sourceTerm.size() * 2));
    editor->SetValue(EXCHANGE_VALUE_TARGET_TERM, targetTerm.c_str(), ULONG(targetTerm.size() * 2));
    // The refresh makes the typed terms the shown pair, which a later command compares its terms
    // with. SetTerms alone does not do this.
    editor->Refresh(false, false);
  }
  // Every record as its cells joined by ";".
  Rows Table() {
    Rows rows;
    // Walks record numbers, not the view. The header line is no record, so the first entry is the
    // first data line.
    for (ULONG r = 0; r < source->RecordCount(); ++r) {
      std::u16string line;
      // The ";" stands before the second and later cells, so an empty cell still leaves its place:
      // "home;Heim;" would have three cells.
      for (ULONG c = 0; c < source->ColumnCount(); ++c) line += (c ? u";" : u"") + std::u16string(source->GetText(int(c), int(r)));
      rows.push_back(line);
    }
    return rows;
  }
  fs::path file;
  iExchangeCSV *source = nullptr;
  iExchangeDataEdit *editor = nullptr;
};

TEST_F(CsvEditor, OfferedAndKeptByTheSource) {
  Open({u"Source;Target;Note", u"house;Haus;a"});
  LONG offered = 0;
  ULONG size = sizeof offered;
  ASSERT_EQ(source->GetValue(EXCHANGE_VALUE_EDITOR, &offered, &size), S_OK);
  EXPECT_EQ(offered, 1);
  // Held by someone else: that one is let go and a new one made.
  IPropertyPage *other = nullptr;
  ASSERT_EQ(source->GetObject(EXCHANGE_OBJECT_EDITOR, IID_IPropertyPage, reinterpret_cast<void **>(&other)), S_OK);
  EXPECT_NE(static_cast<IPropertyPage *>(editor), other);
  // The fixture's reference keeps the first editor alive, but it has lost its data source.
  EXPECT_EQ(editor->DataSource(), nullptr);
  // Held only by the source: the same editor again.
  other->Release();
  IPropertyPage *again = nullptr;
  ASSERT_EQ(source->GetObject(EXCHANGE_OBJECT_EDITOR, IID_IPropertyPage, reinterpret_cast<void **>(&again)), S_OK);
  // After the release above the source's own reference still keeps the editor alive, so the same
  // address has to come back.
  EXPECT_EQ(other, again);
  again->Release();
  IExchangeDataCommand *command = nullptr;
  EXPECT_EQ(editor->QueryInterface(IID_IExchangeDataCommand, reinterpret_cast<void **>(&command)), S_OK);
  // The editor let go of still answers as a command object: a value it does not give and one it
  // does not take have different error codes.
  EXPECT_EQ(command->GetValue(1, nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(command->SetValue(99, u"", 0), E_INVALIDARG);
  command->Release();
}

TEST_F(CsvEditor, PairDataSpellingsAndPickLists) {
  Open({u"Source;Target;Note", u"house;Haus;a", u"house;Gebaeude;b", u"tree;Baum;c", u"house;Haus;d"});
  Terms(u"house", u"Haus");
  iRecordData *data = editor->Data();
  EXPECT_EQ(data->SourceSpellings(), (Rows{u"house"}));
  // "Haus" stands in records 0 and 3 but is listed once, and "Gebaeude" comes first because the
  // list is sorted, not in record order.
  EXPECT_EQ(data->TargetSpellings(), (Rows{u"Gebaeude", u"Haus"}));
  // The records holding "house", whatever their target; record 2 is "tree".
  EXPECT_EQ(data->SourceRecords(), (std::vector<ULONG>{0, 1, 3}));
  EXPECT_EQ(data->MatchingRecord(), 3);  // the later of two equal pairs
  ASSERT_EQ(data->SlotCount(), 3u);
  EXPECT_EQ(data->Name(2), u"Note");
  // The value comes from matching record 3, so it is "d" and not the "a" of record 0.
  EXPECT_EQ(data->Value(2), u"d");
  // The pick list draws on the whole column, so the "c" of the "tree" record is in it too.
  EXPECT_EQ(data->PickList(2), (Rows{u"a", u"b", u"c", u"d"}));
  // The grid's lines: the other columns, their names read-only, values with a drop button.
  iProperties *properties = new iProperties(data, nullptr);
  int columns = 0, rows = 0, flags = -1;
  ASSERT_EQ(properties->GetSize(&columns, &rows), S_OK);
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(std::u16string(properties->GetText(0, 0)), u"Note");
  EXPECT_EQ(properties->GetCellFlags(1, 0, &flags), S_OK);
  EXPECT_EQ(flags, 0x20);
  EXPECT_EQ(properties->GetCellFlags(2, 0, &flags), E_INVALIDARG);
  EXPECT_EQ(properties->SetText(0, 0, u"x"), E_INVALIDARG);
  EXPECT_EQ(properties->SetText(1, 0, u"checked"), S_OK);
  EXPECT_EQ(data->Value(2), u"checked");
  // The refused write to the name cell did not count as a change; the accepted one did.
  EXPECT_EQ(data->ChangeCount(), 1u);
  EXPECT_EQ(properties->BeginEdit(0, 0, nullptr), S_OK);
  properties->Release();
  // A pair not in the table: the typed source term, the source's recorded targets, empty values.
  Terms(u"stone", u"Stein");
  EXPECT_EQ(data->SourceSpellings(), (Rows{u"stone"}));
  // The typed target "Stein" is not put in the list, while the typed source term is.
  EXPECT_TRUE(data->TargetSpellings().empty());
  EXPECT_EQ(data->MatchingRecord(), -1);
  // The earlier "checked" belonged to the pair shown before; the refresh does not carry it over.
  EXPECT_EQ(data->Value(2), u"");
}

// What each command writes, on a table of three targets for "house".
struct CommandCase {
  const char *name;
  const WCHAR *sourceTerm, *targetTerm;  // typed after the pair house/Haus was shown
  const WCHAR *note;                     // the grid's value (null: unchanged)
  UINT command;
  // The records expected afterwards in the form Table() gives, without the header line.
  Rows table;
  const WCHAR *status;
};

TEST_F(CsvEditor, CommandsWriteTheTable) {
  const Rows start = {u"Source;Target;Note", u"house;Haus;a", u"house;Gebaeude;b", u"house;Heim;c", u"tree;Baum;d"};
  // The grid shows the values of house/Haus, record 0, when a command runs. A new target takes
  // them along, hence "house;Bau;a". A new source term gets a row for each of the three targets of
  // "house", all with the grid's "x". Renaming the source term changes all three "house" rows, but
  // the note "x" goes to the shown pair's row alone, so "b" and "c" stay.
  const CommandCase cases[] = {
      {"new_target_added", u"house", u"Bau", nullptr, iExchangeDataEdit::kTargetAdd,
       {u"house;Haus;a", u"house;Gebaeude;b", u"house;Heim;c", u"tree;Baum;d", u"house;Bau;a"}, u"Target term added"},
      {"new_source_added_for_every_target", u"home", u"Haus", u"x", iExchangeDataEdit::kSourceAdd,
       {u"house;Haus;a", u"house;Gebaeude;b", u"house;Heim;c", u"tree;Baum;d", u"home;Haus;x", u"home;Gebaeude;x",
        u"home;Heim;x"},
       u"Source term added"},
      {"source_renamed_in_every_row", u"home", u"Haus", u"x", iExchangeDataEdit::kSourceUpdate,
       {u"home;Haus;x", u"home;Gebaeude;b", u"home;Heim;c", u"tree;Baum;d"}, u"Term updated"},
      {"pair_updated", u"house", u"Haus", u"x", iExchangeDataEdit::kTargetUpdate,
       {u"house;Haus;x", u"house;Gebaeude;b", u"house;Heim;c", u"tree;Baum;d"}, u"Term updated"},
      // A known target typed: the shown pair's row takes it.
      {"known_pair_added_is_updated", u"house", u"Heim", nullptr, iExchangeDataEdit::kTargetAdd,
       {u"house;Heim;a", u"house;Gebaeude;b", u"house;Heim;c", u"tree;Baum;d"}, u"Term updated"},
      {"pair_deleted", u"house", u"Haus", nullptr, iExchangeDataEdit::kTargetDelete,
       {u"house;Gebaeude;b", u"house;Heim;c", u"tree;Baum;d"}, u"Target term deleted"},
      {"unchanged_update_writes_nothing", u"house", u"Haus", nullptr, iExchangeDataEdit::kTargetUpdate,
       {u"house;Haus;a", u"house;Gebaeude;b", u"house;Heim;c", u"tree;Baum;d"}, u""},
  };
  for (const CommandCase &c : cases) {
    SCOPED_TRACE(c.name);
    if (editor) editor->Release();
    // Cleared so that TearDown does not release it a second time if Open stops early.
    editor = nullptr;
    // Without this the source would write the previous case's table back when it goes.
    source->SetModified(false);
    source->Release();
    source = new iExchangeCSV;  // with an editor of its own
    // Writes the file anew, so that the cases do not build on each other.
    Open(start);
    Terms(u"house", u"Haus");
    if (c.note) editor->Data()->SetValue(2, c.note);
    // Typed without a refresh: the editor still has house/Haus as the shown pair, and the command
    // works from the difference.
    editor->SetTerms(c.sourceTerm, c.targetTerm);
    editor->RunCommand(c.command);
    EXPECT_EQ(Table(), c.table);
    EXPECT_EQ(editor->Status(), c.status);
  }
}

TEST_F(CsvEditor, EmptyTermWithoutChangeWritesNothing) {
  Open({u"Source;Target", u"house;Haus"});
  Terms(u"", u"");
  for (UINT command : {UINT(iExchangeDataEdit::kSourceUpdate), UINT(iExchangeDataEdit::kTargetUpdate)}) {
    editor->RunCommand(command);
    EXPECT_EQ(editor->Status(), u"");
  }
  // The flag matters beside the table itself, since a modified source is written back when it
  // goes.
  EXPECT_FALSE(source->IsModified());
  EXPECT_EQ(Table(), (Rows{u"house;Haus"}));
}

TEST_F(CsvEditor, ColumnRolesDecideWhereTheValuesGo) {
  Open({u"Target;Note;Source", u"Haus;a;house"});
  LONG sourceColumn = 2, targetColumn = 0;
  // The roles are set before the terms, because the refresh in Terms looks the pair up in these
  // columns.
  ASSERT_EQ(editor->SetValue(EXCHANGE_VALUE_SOURCE_COLUMN, &sourceColumn, sizeof sourceColumn), S_OK);
  ASSERT_EQ(editor->SetValue(EXCHANGE_VALUE_TARGET_COLUMN, &targetColumn, sizeof targetColumn), S_OK);
  Terms(u"house", u"Haus");
  // Slots do not follow the file: "Note" is column 1 there, but slot 2 here, after the two term
  // columns.
  EXPECT_EQ(editor->Data()->Name(2), u"Note");
  editor->Data()->SetValue(2, u"checked");
  editor->RunCommand(iExchangeDataEdit::kTargetUpdate);
  // Slot 2 is written back to file column 1, between target and source term.
  EXPECT_EQ(Table(), (Rows{u"Haus;checked;house"}));
}

// The value menu of a property line: the chosen entry becomes the line's value.
TEST_F(CsvEditor, ValueMenuSetsTheValue) {
  Open({u"Source;Target;Note", u"house;Haus;checked", u"tree;Baum;draft"});
  Terms(u"house", u"Haus");
  iRecordData *data = editor->Data();
  // Static because the lambda below goes into a plain function pointer and so can capture nothing.
  static std::vector<std::u16string> offered;
  static UINT answer = 0;
  // The hook is a static member shared by all property grids, so the old one is put back at the
  // end.
  auto *previous = iProperties::trackMenu;
  // Stands in for the popup menu: it notes the entries in order and returns the chosen command at
  // once, 0 meaning cancelled.
  iProperties::trackMenu = [](HMENU menu, const RECT &) -> UINT {
    offered.clear();
    for (int i = 0, n = GetMenuItemCount(menu); i < n; ++i) {
      WCHAR text[64] = {};
      GetMenuStringW(menu, UINT(i), text, 64, MF_BYPOSITION);
      offered.emplace_back(text);
    }
    return answer;
  };
  iProperties *properties = new iProperties(data, nullptr);
  const RECT cell{0, 0, 50, 20};
  struct Case {
    const char *name;
    UINT answer;
    const WCHAR *value;
  };
  // The values' commands count from 300 in sorted order: 300 is "checked", 301 is "draft". The
  // last case goes back to "checked", so it shows a real change and not the starting value.
  const Case cases[] = {{"cancelled", 0, u"checked"}, {"second_value", 301, u"draft"}, {"first_value", 300, u"checked"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    answer = c.answer;
    EXPECT_EQ(properties->BeginEdit(1, 0, &cell), S_OK);
    EXPECT_EQ(data->Value(2), c.value);
  }
  // The column's values in sorted order (the module's own menu entries come from its resources).
  EXPECT_EQ(offered, (std::vector<std::u16string>{u"checked", u"draft"}));
  properties->Release();
  iProperties::trackMenu = previous;
}

// The panes' fonts: the toolkit's default font at 125 % until the caller gives its own.
TEST_F(CsvEditor, PaneFontsStartAtTheDefaultFontEnlarged) {
  Open({u"Source;Target", u"house;Haus"});
  iFont *model = new iFont;
  // A copy, since the font object is released on the next line.
  const LOGFONTW plain = model->Description();
  model->Release();
  for (int side = 0; side < 2; ++side) {
    const LOGFONTW &pane = editor->PaneFontObject(side)->Description();
    // MulDiv rounds to the nearest whole number: a height of -11 gives -13.75 and so -14. Using
    // the same call here keeps the rounding equal.
    EXPECT_EQ(pane.lfHeight, MulDiv(plain.lfHeight, 125, 100)) << side;
    EXPECT_EQ(std::u16string(pane.lfFaceName), std::u16string(plain.lfFaceName)) << side;
    EXPECT_EQ(pane.lfQuality, plain.lfQuality) << side;
    EXPECT_EQ(pane.lfPitchAndFamily, plain.lfPitchAndFamily) << side;
  }
  LOGFONTW given{};
  given.lfHeight = -21;
  given.lfWeight = FW_BOLD;
  std::u16string face = u"Arial";
  // Copies five units and no terminator; the zeroed structure supplies it.
  std::copy(face.begin(), face.end(), given.lfFaceName);
  // Value 10 reaches pane 1 alone; pane 0 keeps the enlarged default, as checked below.
  EXPECT_EQ(editor->SetValue(10, &given, sizeof given), S_OK);
  EXPECT_EQ(editor->PaneFontObject(1)->Description().lfHeight, -21);
  EXPECT_EQ(editor->PaneFontObject(1)->Description().lfWeight, FW_BOLD);
  EXPECT_EQ(std::u16string(editor->PaneFontObject(1)->Description().lfFaceName), u"Arial");
  EXPECT_EQ(editor->PaneFontObject(0)->Description().lfHeight, MulDiv(plain.lfHeight, 125, 100));
  // 40 bytes are fewer than a LOGFONTW has, so the size is refused.
  EXPECT_EQ(editor->SetValue(9, &given, 40), E_INVALIDARG);
}

// The value menu with the module's own entries (its resources bound as the module binds
// them): only "User name" and "Current date" for a column without values; with values, a
// separator and the values; "Current date" writes the local date.
TEST_F(CsvEditor, ValueMenuWithTheModulesEntries) {
  static HMODULE module = LoadLibraryW((qv::FromUtf8(QV_BIN_DIR) + u"/QVCsvSource.dll").c_str());
  ASSERT_NE(module, nullptr);
  CsvTexts().Bind(module, &NoModule);
  // The data lines end in ";", which leaves the fourth cell of both records empty.
  Open({u"Source;Target;Note;Empty", u"house;Haus;checked;", u"tree;Baum;draft;"});
  Terms(u"house", u"Haus");
  iRecordData *data = editor->Data();
  static std::vector<std::u16string> offered;
  static UINT answer = 0;
  auto *previous = iProperties::trackMenu;
  iProperties::trackMenu = [](HMENU menu, const RECT &) -> UINT {
    offered.clear();
    for (int i = 0, n = GetMenuItemCount(menu); i < n; ++i) {
      WCHAR text[64] = {};
      GetMenuStringW(menu, UINT(i), text, 64, MF_BYPOSITION);
      offered.emplace_back(text);
    }
    return answer;
  };
  iProperties *properties = new iProperties(data, nullptr);
  const RECT cell{0, 0, 50, 20};
  answer = 0;
  ASSERT_EQ(properties->BeginEdit(1, 1, &cell), S_OK);  // the column without values
  EXPECT_EQ(offered, (std::vector<std::u16string>{u"User name", u"Current date"}));
  ASSERT_EQ(properties->BeginEdit(1, 0, &cell), S_OK);
  // The separator has no text and reads as the empty third entry.
  EXPECT_EQ(offered, (std::vector<std::u16string>{u"User name", u"Current date", u"", u"checked", u"draft"}));
  auto today = [] {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char text[32];
    // Year, month and day with leading zeros, so month 3 is written "03".
    snprintf(text, sizeof text, "%04i-%02i-%02i", int(now.wYear), int(now.wMonth), int(now.wDay));
    return qv::FromUtf8(text);
  };
  // The date is read before and after the menu call, so the test also holds when midnight falls
  // between the two.
  const std::u16string before = today();
  // 202 is the command of "Current date", which writes into slot 3 below.
  answer = 202;
  ASSERT_EQ(properties->BeginEdit(1, 1, &cell), S_OK);
  const std::u16string after = today();
  EXPECT_TRUE(data->Value(3) == before || data->Value(3) == after) << qv::ToUtf8(data->Value(3));
  properties->Release();
  iProperties::trackMenu = previous;
}

}  // namespace
