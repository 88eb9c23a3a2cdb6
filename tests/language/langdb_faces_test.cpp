// The language database's faces for other objects: data-change clients and the
// read-only tree-list and grid views of the list.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>
#include <win32/wstring.h>
#include "langdb.h"
#include "support.h"
#include "support/test_env.h"

using langtest::Ptr;

namespace {
namespace fs = std::filesystem;

// Overwriting the copy gives each test the same five-row list, whatever ran before in that folder.
// Both callers put the returned pointer straight into a Ptr.
iLangDB *FixtureDatabase() {
  std::string folder = qvtest::Home() + "/faces";
  fs::create_directories(folder);
  fs::copy_file(QV_TEST_DATA "/language/languages.csv", folder + "/languages.csv", fs::copy_options::overwrite_existing);
  auto *db = new iLangDB(nullptr);
  EXPECT_EQ(S_OK, db->List().LoadFile(qv::FromUtf8(folder + "/languages.csv").c_str()));
  return db;
}

// Records every notice; may unadvise itself when told.
struct Client : IDataChangeClient {
  // The comma expression clears the caller's pointer first and then returns E_NOINTERFACE.
  HRESULT QueryInterface(REFIID, void **ppv) override { return *ppv = nullptr, E_NOINTERFACE; }
  ULONG AddRef() override { return ++refs; }
  // Release only counts and never deletes, because the clients live on the test's stack. The
  // initial 1 stands for the test's own hold, so a count of 1 means the host has let go.
  ULONG Release() override { return --refs; }
  HRESULT OnDataChange(IDataChangeHost *host, const GUID *kind, const void *data, ULONG size) override {
    std::string text = IsEqualGuid(*kind, QVDC_LANGLISTCHANGED) ? "list" : "added";
    // Only a notice carrying an LCID gets a number, so adding 1036 is recorded as "added 1036" and
    // a list change as plain "list".
    if (size == sizeof(LCID)) text += " " + std::to_string(*static_cast<const LCID *>(data));
    heard.push_back(text);
    // Leaving from inside the callback changes the host's client list while it is still notifying.
    if (leaveWhenTold) host->Unadvise(this);
    return E_FAIL;  // not looked at
  }
  ULONG refs = 1;
  bool leaveWhenTold = false;
  std::vector<std::string> heard;
};

// A client is told once per Advise and holds one reference for each. Both clients have to be
// unadvised before the test ends, since they are destroyed before the host pointer and the
// database.
TEST(LanguageDatabaseFaces, ClientsAreToldInOrderUntilUnadvised) {
  Ptr<iLangDB> db(FixtureDatabase());
  Ptr<IDataChangeHost> host;
  ASSERT_EQ(S_OK, db->QueryInterface(IID_IDataChangeHost, reinterpret_cast<void **>(&host)));
  Client twice, once;
  once.leaveWhenTold = true;
  EXPECT_EQ(E_POINTER, host->Advise(nullptr));
  EXPECT_EQ(E_POINTER, host->Unadvise(nullptr));
  ASSERT_EQ(S_OK, host->Advise(&twice));
  ASSERT_EQ(S_OK, host->Advise(&once));
  ASSERT_EQ(S_OK, host->Advise(&twice));
  EXPECT_EQ(3u, twice.refs);
  db->NotifyListChanged();
  db->NotifyLanguageAdded(1036);
  // The second "list" comes from the entry after the client that left, so its removal during the
  // round must not make the host skip the next one. The E_FAIL answers do not stop the round
  // either.
  EXPECT_EQ((std::vector<std::string>{"list", "list", "added 1036", "added 1036"}), twice.heard);
  EXPECT_EQ((std::vector<std::string>{"list"}), once.heard);
  EXPECT_EQ(1u, once.refs);
  EXPECT_EQ(S_OK, host->Unadvise(&twice));  // both entries, both references
  EXPECT_EQ(1u, twice.refs);
  EXPECT_EQ(S_OK, host->Unadvise(&twice));  // not advised: still S_OK
  db->NotifyListChanged();
  EXPECT_EQ(4u, twice.heard.size());
  EXPECT_EQ(S_OK, host->Reserved());
}

// The tree-list face and the grid are two views of the same rows, so each cell is read through
// both and must match.
TEST(LanguageDatabaseFaces, TreeListAndGridShowFourColumnsReadOnly) {
  Ptr<iLangDB> db(FixtureDatabase());
  Ptr<ITreeListDataW> tree;
  ASSERT_EQ(S_OK, db->QueryInterface(IID_ITreeListData, reinterpret_cast<void **>(&tree)));
  int columns = 0, rows = 0;
  ASSERT_EQ(S_OK, tree->GetSize(&columns, &rows));
  EXPECT_EQ(4, columns);
  EXPECT_EQ(5, rows);
  EXPECT_EQ(E_POINTER, tree->GetSize(&columns, nullptr));
  const WCHAR *text = nullptr;
  const struct {
    int column, row;
    // The last three cells lie outside the 4 by 5 list and still succeed with empty text. Column
    // -1 turns into the largest unsigned value, so it is out of range at the upper end like column
    // 4.
    std::u16string expected;
  } cells[] = {{0, 0, u"1031"}, {1, 1, u"EN-us"}, {2, 2, u"Spanish (Spain)"}, {3, 1, u"English,American"},
               {4, 0, u""},     {0, 5, u""},      {-1, 0, u""}};
  CLangDB &grid = db->List();
  for (const auto &c : cells) {
    ASSERT_EQ(S_OK, tree->GetText(static_cast<unsigned>(c.column), static_cast<unsigned>(c.row), &text));
    EXPECT_EQ(c.expected, text) << c.column << "," << c.row;
    EXPECT_EQ(c.expected, grid.GetText(static_cast<unsigned>(c.column), static_cast<unsigned>(c.row)))
        << c.column << "," << c.row;
  }
  EXPECT_EQ(E_POINTER, tree->GetText(0, 0, nullptr));
  ASSERT_EQ(S_OK, tree->GetColumnTitle(2, &text));
  // Only a non-empty title is required, which leaves its wording free to change; an unknown column
  // answers S_OK with an empty one.
  EXPECT_NE(std::u16string(text), u"");
  ASSERT_EQ(S_OK, tree->GetColumnTitle(9, &text));
  EXPECT_EQ(std::u16string(text), u"");
  // The two faces refuse edits differently: the tree-list answers E_NOTIMPL, the grid methods
  // return 0.
  EXPECT_EQ(E_NOTIMPL, tree->SetText(0, 0, u"x"));
  int flags = 0;
  EXPECT_EQ(E_NOTIMPL, tree->GetItemInfo(0, 0, &flags));
  unsigned parent = 0;
  EXPECT_EQ(E_NOTIMPL, tree->GetParent(1, &parent));
  EXPECT_EQ(16, grid.GetColumnInfo(0, 8));
  EXPECT_EQ(0, grid.GetColumnInfo(0, 1));
  EXPECT_EQ(std::u16string(grid.GetRowTitle(0)), u"");
  // The grid cannot edit, size or sort the list: nothing changes.
  EXPECT_EQ(0, grid.SetText(0, 0, u"9999"));
  EXPECT_EQ(0, grid.SetSize(4, 9));
  EXPECT_EQ(1031u, grid.LcidOfRow(0));
  unsigned order[] = {0, 1};
  EXPECT_EQ(0, grid.Sort(0, order, 2, 1, 0));
  EXPECT_EQ(0, grid.GetCellFlags(0, 0));
  // Reading the size and first cell again proves the refused calls had no effect, which their
  // return values alone would not.
  grid.GetSize(&columns, &rows);
  EXPECT_EQ(4, columns);
  EXPECT_EQ(5, rows);
  EXPECT_EQ(u"1031", std::u16string(grid.GetText(0, 0)));
}
}  // namespace
