// The documents page in a host window: the table in place of the list control, the
// commands on the selected documents and their states, the active check box.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <win32/win32.h>
#include "coretexts.h"
#include "fakefilters.h"
#include "lang/multilang.h"
#include "project/docpage.h"
#include "support/fakeprofile.h"
#include "support/test_env.h"
#include "windows/cmdui.h"

namespace {

ProjectDocuments::Document Doc(const char16_t *path, LONG link, DWORD flags = ProjectDocuments::kActive) {
  ProjectDocuments::Document d;
  d.path = path;
  d.link = link;
  d.flags = flags;
  return d;
}

// The page's dialog, texts and keys are built into this test program.
void BindCoreTexts() {
  static bool bound = false;
  if (bound) return;
  CoreTexts().Bind(GetModuleHandleW(nullptr));
  bound = true;
}

class DocumentsPage : public ::testing::Test {
 protected:
  void SetUp() override {
    BindCoreTexts();
    top = CreateWindowExW(0, u"Static", u"host", WS_OVERLAPPEDWINDOW, 0, 0, 700, 500, nullptr, nullptr, nullptr,
                          nullptr);
    ASSERT_NE(top, nullptr);
    // A source with one partner, a single document, a second source with its partner.
    docs.Insert(0, Doc(u"C:\\work\\a.src", -1));
    docs.Insert(1, Doc(u"C:\\work\\a.trg", 0));
    docs.Insert(2, Doc(u"/work/single.txt", -1));
    docs.Insert(3, Doc(u"C:\\work\\b.src", -1));
    docs.Insert(4, Doc(u"C:\\work\\b.trg", 3));
    page = new iPageAppSettings(docs);
    page->SetHost(static_cast<IHostDepends *>(&host));
    ASSERT_TRUE(page->Create(top));
    ASSERT_NE(page->GetHwnd(), nullptr);
  }
  void TearDown() override {
    if (page) {
      if (page->GetHwnd()) DestroyWindow(page->GetHwnd());
      page->SetHost(nullptr);
      page->Release();
    }
    if (top) DestroyWindow(top);
  }

  void Select(std::vector<unsigned> rows) {
    ASSERT_NE(page->View(), nullptr);
    page->View()->SetSelection(nullptr, rows.data(), static_cast<unsigned>(rows.size()));
  }
  void Command(UINT id) { SendMessageW(page->GetHwnd(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
  std::vector<std::u16string> Paths() const {
    std::vector<std::u16string> paths;
    for (UINT i = 0; i < docs.Count(); ++i) paths.push_back(docs.At(i).path);
    return paths;
  }
  std::vector<LONG> Links() const {
    std::vector<LONG> links;
    for (UINT i = 0; i < docs.Count(); ++i) links.push_back(docs.At(i).link);
    return links;
  }
  bool Enabled(UINT id) const { return IsWindowEnabled(GetDlgItem(page->GetHwnd(), id)) != FALSE; }

  qvtest::FakeHost host;
  ProjectDocuments docs;
  iPageAppSettings *page = nullptr;
  HWND top = nullptr;
};

TEST_F(DocumentsPage, TheTableTakesThePlaceOfTheListControl) {
  HWND table = GetDlgItem(page->GetHwnd(), iPageAppSettings::kTable);
  ASSERT_NE(table, nullptr);
  HWND viewWindow = nullptr;
  ASSERT_EQ(page->View()->GetWindow(&viewWindow), S_OK);
  EXPECT_EQ(table, viewWindow) << "the view carries the list control's id";
  int columns = 0, rows = 0;
  ASSERT_EQ(page->GetSize(&columns, &rows), S_OK);
  EXPECT_EQ(columns, 5) << "user mode 0: number, files, languages, format";
  EXPECT_EQ(rows, 5);
  unsigned parent = 99;
  EXPECT_EQ(page->GetParent(1, &parent), S_OK);
  EXPECT_EQ(parent, 0u);
  EXPECT_EQ(page->GetParent(2, &parent), S_FALSE);
  const WCHAR *text = nullptr;
  ASSERT_EQ(page->GetText(1, 2, &text), S_OK);
  EXPECT_EQ(std::u16string(text), u"single.txt");
  ITreeListEvents *events = nullptr;
  ASSERT_EQ(page->QueryInterface(IID_ITreeListEvents, reinterpret_cast<void **>(&events)), S_OK);
  events->Release();
  EXPECT_EQ(page->SetText(0, 0, u"x"), E_NOTIMPL);
}

TEST_F(DocumentsPage, RemoveKeepsPartnerLinksOnTheirSources) {
  page->UpdateCommandStates();
  EXPECT_FALSE(Enabled(iPageAppSettings::kRemove)) << "nothing selected";
  Select({0, 2});
  page->UpdateCommandStates();
  EXPECT_TRUE(Enabled(iPageAppSettings::kRemove));
  Command(iPageAppSettings::kRemove);
  EXPECT_EQ(Paths(), (std::vector<std::u16string>{u"C:\\work\\a.trg", u"C:\\work\\b.src", u"C:\\work\\b.trg"}));
  EXPECT_EQ(Links(), (std::vector<LONG>{-1, -1, 1})) << "the orphaned partner stands alone; the other follows";
  int columns = 0, rows = 0;
  page->GetSize(&columns, &rows);
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(page->Table().RowCount(), 3) << "rows rebuilt";
  EXPECT_EQ(page->IsPageDirty(), S_OK);
}

TEST_F(DocumentsPage, FlagCommandsFlipEverySelectedEntry) {
  Select({2, 3});
  Command(iPageAppSettings::kReference);
  EXPECT_EQ(docs.At(2).flags, ProjectDocuments::kActive | ProjectDocuments::kReference);
  EXPECT_EQ(docs.At(3).flags, ProjectDocuments::kActive | ProjectDocuments::kReference);
  EXPECT_EQ(docs.At(0).flags, ProjectDocuments::kActive) << "unselected entries keep theirs";
  Command(iPageAppSettings::kActivate);
  EXPECT_EQ(docs.At(2).flags, ProjectDocuments::kReference);
  int flags = 0;
  ASSERT_EQ(page->GetItemInfo(1, 2, &flags), S_OK);
  EXPECT_EQ(flags & (TLIF_CHECKBOX | TLIF_CHECKED | TLIF_BOLD), TLIF_CHECKBOX | TLIF_BOLD);
}

TEST_F(DocumentsPage, CheckBoxOfASourceCarriesToItsPartner) {
  ITreeListEvents *events = nullptr;
  ASSERT_EQ(page->QueryInterface(IID_ITreeListEvents, reinterpret_cast<void **>(&events)), S_OK);
  events->CellEvent(page->View(), 1, 3);
  EXPECT_EQ(docs.At(3).flags & ProjectDocuments::kActive, 0u);
  EXPECT_EQ(docs.At(4).flags & ProjectDocuments::kActive, 0u) << "the partner follows its source";
  events->CellEvent(page->View(), 0, 0);
  EXPECT_EQ(docs.At(0).flags & ProjectDocuments::kActive, ProjectDocuments::kActive) << "not the files column";
  events->Release();
  EXPECT_EQ(page->IsPageDirty(), S_OK);
}

TEST(DocumentsPageWindow, ExpertModeShowsAllColumnsAndThePartnerButtons) {
  BindCoreTexts();
  qvtest::FakeHost host;
  ProjectDocuments docs;
  HWND top = CreateWindowExW(0, u"Static", u"host", WS_OVERLAPPEDWINDOW, 0, 0, 700, 500, nullptr, nullptr, nullptr,
                             nullptr);
  ASSERT_NE(top, nullptr);
  auto *profile = new qvtest::FakeProfile;
  host.profile = profile;
  for (DWORD mode : {0u, 2u}) {
    SCOPED_TRACE(mode);
    auto *page = new iPageAppSettings(docs);
    page->SetHost(static_cast<IHostDepends *>(&host));
    profile->values[QVPROF_USERMODE] = mode;
    bool created = page->Create(top);
    EXPECT_TRUE(created);
    if (!created) {
      page->SetHost(nullptr);
      page->Release();
      continue;
    }
    int columns = 0, rows = 0;
    page->GetSize(&columns, &rows);
    EXPECT_EQ(columns, mode ? 8 : 5);
    HWND pair = GetDlgItem(page->GetHwnd(), iPageAppSettings::kLanguagePair);
    EXPECT_EQ((GetWindowLongPtrW(pair, GWL_STYLE) & WS_VISIBLE) != 0, mode >= 2) << "shown, the page itself hidden";
    DestroyWindow(page->GetHwnd());
    page->SetHost(nullptr);
    page->Release();
  }
  DestroyWindow(top);
  profile->Release();
}

}  // namespace
