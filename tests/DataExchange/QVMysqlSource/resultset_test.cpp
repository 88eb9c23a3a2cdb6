// The MySQL module's result object over a MySQL-form connection text, against the private
// MariaDB server.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>
#include <win32/com.h>
#include <win32/wstring.h>

#include "mysqlclient.h"
#include "objects/alloc.h"
#include "objects/connecttext.h"
#include "resultset.h"
#include "support/test_env.h"
#include "support/testdb.h"

namespace {

std::u16string SetWide(const std::string &s) { return qv::FromUtf8(s); }

// Releases the pointer at the end of the scope. It adopts what it is given without an AddRef; hand
// out `&p` only while `p` is null, because the old value would be overwritten without a release.
template <class T>
struct Ref {
  T *p = nullptr;
  ~Ref() {
    if (p) p->Release();
  }
};

// Starts its own server and loads the client library once for the suite. The tests share the two
// rows and change none of them.
class MysqlResultSet : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new qvtest::TestDatabase(qvtest::FreshFolder("mariadb-set"));
    // The early return leaves the reporting to SetUp, which fails each test with the server's
    // error.
    if (!server_->running()) return;
    server_->Sql(
        "CREATE TABLE terms (id INT NOT NULL, source VARCHAR(80) NULL, target VARCHAR(80) NULL) "
        "CHARACTER SET utf8mb4;"
        "INSERT INTO terms VALUES (1, 'Koagel', 'clot'), (2, 'Θρόμβος', NULL);");
    qvmysql::LoadClientLibraryBesideModule(nullptr);
  }
  // The library is unloaded before the server stops; the result sets are already gone, since each
  // test releases its own.
  static void TearDownTestSuite() {
    qvmysql::UnloadClientLibrary();
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(server_->running()) << server_->error();
    ASSERT_TRUE(qvmysql::IsClientLibraryLoaded());
    CoGetMalloc(1, &heap);
  }
  void TearDown() override {
    if (heap) heap->Release();
  }
  // Builds the complete connection text for one statement. Only the SQL differs between the tests,
  // so an Open that fails does so because of the statement.
  static std::u16string Text(const std::u16string &sql) {
    CConnectText c;
    c.Set(CConnectText::kHost, u"127.0.0.1:" + SetWide(std::to_string(server_->port())));
    c.Set(CConnectText::kDataBase, SetWide(server_->database()));
    c.Set(CConnectText::kSQL, sql);
    c.Set(CConnectText::kUser, SetWide(server_->user()));
    c.Set(CConnectText::kPassword, SetWide(server_->password()));
    return c.BuildMySQL();
  }
  // Reads one cell and frees it with the allocator that made it. A NULL cell, an empty one and a
  // failed call all give "", so pass `hr` where the difference matters.
  std::u16string Value(IRecordQV *record, LONG column, HRESULT *hr = nullptr) {
    WCHAR *text = nullptr;
    ULONG length = 0;
    HRESULT result = record->GetValue(column, heap, &text, &length);
    if (hr) *hr = result;
    std::u16string s = text ? std::u16string(text, length) : u"";
    if (text) heap->Free(text);
    return s;
  }
  IMalloc *heap = nullptr;
  static qvtest::TestDatabase *server_;
};
qvtest::TestDatabase *MysqlResultSet::server_ = nullptr;

TEST_F(MysqlResultSet, RecordsComeOnlyAfterMoveToAndEndAtTheRowCount) {
  Ref<iExchangeMySQL> set{new iExchangeMySQL};
  ASSERT_EQ(set.p->Open(Text(u"SELECT id, source, target FROM terms ORDER BY id").c_str()), S_OK)
      << qv::ToUtf8(set.p->ErrorText());
  ULONG count = 0;
  ASSERT_EQ(set.p->GetRecordCount(&count), S_OK);
  EXPECT_EQ(count, 2u);
  Ref<IRecordQV> none;
  // Opening does not place the set on a row; without a MoveTo there is no record to give.
  EXPECT_EQ(set.p->GetNextRecord(&none.p), E_FAIL);
  // Rows count from zero, so two rows allow 0 and 1; the row count itself is already out of range.
  EXPECT_EQ(set.p->MoveTo(2), E_INVALIDARG);
  ASSERT_EQ(set.p->MoveTo(0), S_OK);
  std::vector<std::vector<std::u16string>> rows;
  // GetNextRecord moves on by itself, and the first answer other than S_OK ends the loop. Stopping
  // too early or too late shows in the comparison of `rows`.
  for (;;) {
    IRecordQV *record = nullptr;
    if (set.p->GetNextRecord(&record) != S_OK) break;
    rows.push_back({Value(record, 0), Value(record, 1), Value(record, 2)});
    record->Release();
  }
  // The NULL target of row 2 reads as an empty string.
  EXPECT_EQ(rows, (std::vector<std::vector<std::u16string>>{{u"1", u"Koagel", u"clot"}, {u"2", u"Θρόμβος", u""}}));
  EXPECT_EQ(set.p->MoveTo(2), E_INVALIDARG);
  WCHAR *name = nullptr;
  ULONG length = 0;
  ASSERT_EQ(set.p->GetFieldName(1, heap, &name, &length), S_OK);
  EXPECT_EQ(std::u16string(name, length), u"source");
  heap->Free(name);
  // Three columns have the indexes 0 to 2, so 3 is the first that fails.
  EXPECT_EQ(set.p->GetFieldName(3, heap, &name, &length), E_FAIL);
}

// Only the record fetched last has values. An older one that a caller still holds stays a valid
// object but loses its contents, and reading it fails with E_INVALIDARG.
TEST_F(MysqlResultSet, AHeldRecordIsEmptiedByTheNextGetRecord) {
  Ref<iExchangeMySQL> set{new iExchangeMySQL};
  ASSERT_EQ(set.p->Open(Text(u"SELECT source FROM terms ORDER BY id").c_str()), S_OK);
  ASSERT_EQ(set.p->MoveTo(0), S_OK);
  Ref<IRecordQV> first, second;
  ASSERT_EQ(set.p->GetRecord(&first.p), S_OK);
  EXPECT_EQ(Value(first.p, 0), u"Koagel");
  // Records are read-only: S_FALSE, and the value read next is unchanged.
  EXPECT_EQ(first.p->SetValue(0, u"other", 5), S_FALSE);
  EXPECT_EQ(Value(first.p, 0), u"Koagel");
  ASSERT_EQ(set.p->MoveTo(1), S_OK);
  ASSERT_EQ(set.p->GetRecord(&second.p), S_OK);
  EXPECT_NE(first.p, second.p);
  HRESULT hr = S_OK;
  EXPECT_EQ(Value(first.p, 0, &hr), u"");
  EXPECT_EQ(hr, E_INVALIDARG);
  EXPECT_EQ(Value(second.p, 0), u"Θρόμβος");
}

// An allocator that, on its first allocation, lets another thread move the result set on to the
// next record and waits (at most a second) for it; the record being read is held meanwhile.
class CMoveOnWhileReading final : public iMallocHeap {
 public:
  // Borrows `set` without a reference; the set must outlive this allocator and its thread.
  explicit CMoveOnWhileReading(iExchangeMySQL *set) : set(set) {}
  // GetValue calls this in the middle of reading, which is the moment under test. `other` becomes
  // joinable on the first call, so later allocations start no second thread.
  void *Alloc(SIZE_T size) override {
    if (!other.joinable()) {
      std::promise<void> moved;
      done = moved.get_future();
      // The promise is moved into the thread, and setting it changes it, hence `mutable`.
      // GetRecord is the step that empties the record being read; the new one is not needed and is
      // released at once.
      other = std::thread([this, m = std::move(moved)]() mutable {
        IRecordQV *next = nullptr;
        if (set->MoveTo(1) == S_OK && set->GetRecord(&next) == S_OK) next->Release();
        m.set_value();
      });
      // The wait is limited because the other thread may be held back until GetValue has finished;
      // an endless wait would then block both. If it is not held back, it empties the record
      // during this wait, and the text read is no longer whole.
      done.wait_for(std::chrono::seconds(1));
    }
    return iMallocHeap::Alloc(size);
  }
  // Call before the last Release: destroying a std::thread that is still joinable ends the
  // process.
  void Join() {
    if (other.joinable()) other.join();
  }
  iExchangeMySQL *set;
  std::thread other;
  std::future<void> done;
};

TEST_F(MysqlResultSet, AHeldRecordIsReadWholeWhileAnotherThreadMovesOn) {
  Ref<iExchangeMySQL> set{new iExchangeMySQL};
  // Values longer than a short string's inline room, so that dropping them frees memory.
  ASSERT_EQ(set.p->Open(Text(u"SELECT CONCAT(source, ' as a longer term text') FROM terms ORDER BY id").c_str()),
            S_OK);
  ASSERT_EQ(set.p->MoveTo(0), S_OK);
  Ref<IRecordQV> first;
  ASSERT_EQ(set.p->GetRecord(&first.p), S_OK);
  auto *reader = new CMoveOnWhileReading(set.p);
  WCHAR *text = nullptr;
  ULONG length = 0;
  // Must deliver the whole value, 28 characters for the first row, although the other thread is
  // asking for the next record meanwhile.
  EXPECT_EQ(first.p->GetValue(0, reader, &text, &length), S_OK);
  // Once joined, the other thread's GetRecord is over, so the emptied record can be checked below
  // without a race.
  reader->Join();
  EXPECT_EQ(text ? std::u16string(text, length) : u"", u"Koagel as a longer term text");
  if (text) reader->Free(text);
  reader->Release();
  HRESULT hr = S_OK;
  EXPECT_EQ(Value(first.p, 0, &hr), u"");  // the other thread's GetRecord emptied it afterwards
  EXPECT_EQ(hr, E_INVALIDARG);
}

// Reads the same result as a table. Cells are addressed by column, then row, and a position
// outside the table gives an empty text rather than an error.
TEST_F(MysqlResultSet, TheTableGivesTheCellsAndTitles) {
  Ref<iExchangeMySQL> set{new iExchangeMySQL};
  const std::u16string text = Text(u"SELECT id, target FROM terms ORDER BY id");
  ASSERT_EQ(set.p->Open(text.c_str()), S_OK);
  ASSERT_EQ(set.p->Open(text.c_str()), S_OK);  // the same text: nothing run again
  ITableDataW *table = nullptr;
  ASSERT_EQ(set.p->QueryInterface(IID_ITableDataW, reinterpret_cast<void **>(&table)), S_OK);
  int columns = 0, rows = 0;
  ASSERT_EQ(table->GetSize(&columns, &rows), S_OK);
  EXPECT_EQ(columns, 2);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(std::u16string(table->GetText(1, 0)), u"clot");
  // Empty because the cell is NULL; the next one is empty because there is no row 5.
  EXPECT_EQ(std::u16string(table->GetText(1, 1)), u"");
  EXPECT_EQ(std::u16string(table->GetText(0, 5)), u"");
  EXPECT_EQ(std::u16string(table->GetColumnTitle(1)), u"target");
  EXPECT_EQ(std::u16string(table->GetColumnTitle(2)), u"");
  EXPECT_EQ(table->SetText(0, 0, u"x"), S_FALSE);
  table->Release();
  Ref<iExchangeMySQL> bad{new iExchangeMySQL};
  EXPECT_EQ(bad.p->Open(Text(u"SELECT nothing FROM terms").c_str()), E_FAIL);
  // The error names the client call that failed, which shows that the connection itself succeeded
  // and the statement was refused.
  EXPECT_NE(bad.p->ErrorText().find(u"_mysql_query: "), std::u16string::npos);
}

}  // namespace

namespace {

// The result object is also the grid that displays it. The test goes from the state without a
// window, through Create and the displayed cells, to the editing calls, which must leave the data
// alone.
TEST_F(MysqlResultSet, TheGridShowsTheResultAndTakesNoEdits) {
  Ref<iExchangeMySQL> set{new iExchangeMySQL};
  ASSERT_EQ(set.p->Open(Text(u"SELECT id, target FROM terms ORDER BY id").c_str()), S_OK);
  Ref<ITableEdit> edit;
  Ref<ITableEditSettings> settings;
  ASSERT_EQ(set.p->QueryInterface(IID_ITableEdit, reinterpret_cast<void **>(&edit.p)), S_OK);
  ASSERT_EQ(set.p->QueryInterface(IID_ITableEditSettings, reinterpret_cast<void **>(&settings.p)), S_OK);
  HWND window = nullptr;
  RECT rect{};
  // Before Create there is no window: asking for it gives S_FALSE, while its rectangle and moving
  // it are errors.
  EXPECT_EQ(edit.p->GetWindow(&window), S_FALSE);
  EXPECT_EQ(edit.p->GetWindowRect(&rect), E_FAIL);
  const RECT wanted{10, 20, 310, 220};
  EXPECT_EQ(edit.p->Move(&wanted), E_FAIL);
  ASSERT_EQ(edit.p->Create(0, 0, nullptr, &wanted), S_OK);
  EXPECT_EQ(edit.p->GetWindow(&window), S_OK);
  EXPECT_NE(window, nullptr);
  const RECT moved{0, 0, 400, 300};
  EXPECT_EQ(edit.p->Move(&moved), S_OK);
  ASSERT_EQ(edit.p->GetWindowRect(&rect), S_OK);
  // Only the width is compared, as it does not depend on which origin the rectangle is measured
  // from.
  EXPECT_EQ(rect.right - rect.left, 400);

  // The grid shows the table's texts, with the column names as titles.
  CChartControl *grid = set.p;
  ASSERT_EQ(grid->ColumnCount(), 2);
  ASSERT_EQ(grid->RowCount(), 2);
  vChartDataHandler *data = grid->DataHandler();
  // Every cell and title is compared with the set's own accessors, and two are then checked
  // against fixed texts, so that both sides being empty could not pass.
  for (unsigned c = 0; c < 2; ++c) {
    EXPECT_EQ(std::u16string(data->GetColumnTitle(c)), std::u16string(set.p->GetColumnTitle(int(c))));
    for (unsigned r = 0; r < 2; ++r)
      EXPECT_EQ(std::u16string(data->GetText(c, r)), std::u16string(set.p->GetText(int(c), int(r))));
  }
  EXPECT_EQ(std::u16string(data->GetText(1, 0)), u"clot");
  EXPECT_EQ(std::u16string(data->GetColumnTitle(1)), u"target");
  EXPECT_EQ(data->GetColumnInfo(0, CCI_EXTRAWIDTH), 16);
  EXPECT_EQ(data->GetColumnInfo(0, CCI_ENTERCOMMAND), 104);
  EXPECT_EQ(data->GetColumnInfo(0, CCI_ROWEXTRA), 3);
  EXPECT_EQ(data->GetColumnInfo(0, CCI_WIDTH), 0);

  // The table operations of the grid: read-only.
  ITableEdit *e = edit.p;
  int n = 0;
  WCHAR *text = nullptr;
  const WCHAR *found = nullptr;
  // One row for each call, with the result it must give. The lambdas capture nothing, so they
  // convert to plain function pointers; all share one signature and use just the parameters they
  // need.
  const struct {
    const char *slot;
    HRESULT (*call)(ITableEdit *, int *, WCHAR **, const WCHAR **, IMalloc *);
    HRESULT expected;
  } kSlots[] = {
      {"CreateWindowed", [](ITableEdit *t, int *, WCHAR **, const WCHAR **, IMalloc *) { return t->CreateWindowed(); },
       E_FAIL},
      {"TranslateAccelerator",
       [](ITableEdit *t, int *, WCHAR **, const WCHAR **, IMalloc *) { return t->TranslateAccelerator(nullptr); },
       E_NOTIMPL},
      {"Load", [](ITableEdit *t, int *, WCHAR **, const WCHAR **, IMalloc *) { return t->Load(nullptr); }, E_FAIL},
      {"Save", [](ITableEdit *t, int *, WCHAR **, const WCHAR **, IMalloc *) { return t->Save(nullptr, 0, 0, 0); },
       E_FAIL},
      {"FindOrAddColumn",
       [](ITableEdit *t, int *c, WCHAR **, const WCHAR **, IMalloc *) { return t->FindOrAddColumn(u"id", c); }, E_FAIL},
      {"AddRow", [](ITableEdit *t, int *c, WCHAR **, const WCHAR **, IMalloc *) { return t->AddRow(c); }, E_NOTIMPL},
      {"GetRowCount", [](ITableEdit *t, int *c, WCHAR **, const WCHAR **, IMalloc *) { return t->GetRowCount(c); },
       E_NOTIMPL},
      {"GetText", [](ITableEdit *t, int *, WCHAR **s, const WCHAR **, IMalloc *m) { return t->GetText(0, 0, m, s); },
       E_FAIL},
      {"GetText without allocator",
       [](ITableEdit *t, int *, WCHAR **s, const WCHAR **, IMalloc *) { return t->GetText(0, 0, nullptr, s); },
       E_INVALIDARG},
      {"SetText", [](ITableEdit *t, int *, WCHAR **, const WCHAR **, IMalloc *) { return t->SetText(1, 0, u"x"); },
       E_FAIL},
      {"SortByColumn", [](ITableEdit *t, int *, WCHAR **, const WCHAR **, IMalloc *) { return t->SortByColumn(0); },
       E_FAIL},
      {"FindRow", [](ITableEdit *t, int *, WCHAR **, const WCHAR **f, IMalloc *) { return t->FindRow(u"1", 0, 0, f); },
       E_NOTIMPL},
      {"FindRow without out", [](ITableEdit *t, int *, WCHAR **, const WCHAR **,
                                 IMalloc *) { return t->FindRow(u"1", 0, 0, nullptr); },
       E_POINTER},
      {"IsModified", [](ITableEdit *t, int *, WCHAR **, const WCHAR **, IMalloc *) { return t->IsModified(); },
       S_FALSE},
      {"SetModified", [](ITableEdit *t, int *, WCHAR **, const WCHAR **, IMalloc *) { return t->SetModified(TRUE); },
       S_OK},
  };
  for (const auto &slot : kSlots) EXPECT_EQ(slot.call(e, &n, &text, &found, heap), slot.expected) << slot.slot;
  // Neither of the two failing GetText calls may have handed out a text, which nobody would free.
  EXPECT_EQ(text, nullptr);
  // SetText(1, 0, "x") went to this very cell; the old text shows that the refusal also left the
  // data as it was.
  EXPECT_EQ(std::u16string(set.p->GetText(1, 0)), u"clot");

  // Clear lets a held record go.
  ASSERT_EQ(set.p->MoveTo(0), S_OK);
  Ref<IRecordQV> held;
  ASSERT_EQ(set.p->GetRecord(&held.p), S_OK);
  EXPECT_EQ(Value(held.p, 1), u"clot");
  // Acts on the held record like the next GetRecord does: the object stays valid, but its values
  // are gone.
  EXPECT_EQ(edit.p->Clear(), S_OK);
  HRESULT hr = S_OK;
  Value(held.p, 1, &hr);
  EXPECT_EQ(hr, E_INVALIDARG);

  // Column widths: as many as there are columns.
  const int widths[] = {120, 80, 60};
  // Three widths are accepted for a result of two columns, but only the first two can be read
  // back; asking for three fails.
  EXPECT_EQ(settings.p->SetColumnWidths(widths, 3), S_OK);
  int read[3] = {};
  ASSERT_EQ(settings.p->GetColumnWidths(read, 2), S_OK);
  EXPECT_EQ(std::vector<int>(read, read + 2), (std::vector<int>{120, 80}));
  EXPECT_EQ(settings.p->GetColumnWidths(read, 3), E_FAIL);
}

}  // namespace
