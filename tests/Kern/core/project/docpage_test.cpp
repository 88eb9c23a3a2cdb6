// The documents page in a host window: the table in place of the list control, the
// commands on the selected documents and their states, the active check box.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include <win32/qvtest.h>
#include <win32/qvtest_shell.h>
#include <win32/win32.h>
#include "coretexts.h"
#include "countingsite.h"
#include "fakefilters.h"
#include "lang/multilang.h"
#include "objects/node.h"
#include <interfaces/xmldom.h>
#include "project/docpage.h"
#include "project/pagelookup.h"
#include "project/filtersettings.h"
#include "windows/mmlstatic.h"
#include "support/dropobject.h"
#include "support/fakeprofile.h"
#include "windows/fakedrawframe.h"
#include "support/test_env.h"
#include "windows/cmdui.h"

namespace {
using namespace std::string_literals;

// Runs the documents page in a real host window and checks what it shows and what it does to the
// ProjectDocuments list behind it. The fixtures fill the list and create the page; those with
// filters register fakes in the host first and then run the base SetUp. Tests select rows through
// the view, send button commands, queue answers for the file and folder dialogs, and read back the
// list, the cell texts and the control states. A test that edits the list directly calls
// RebuildRows where the table must follow. The last tests make their own pages to vary user mode
// and fonts, or check the header text without a page.
ProjectDocuments::Document Doc(const char16_t *path, LONG link, DWORD flags = ProjectDocuments::kActive) {
  ProjectDocuments::Document d;
  d.path = path;
  d.link = link;
  d.flags = flags;
  return d;
}

// The page's dialog, texts and keys are built into this test program.
void BindCoreTexts() {
  // Each SetUp and several single tests come through here, but the texts are bound once per
  // process.
  static bool bound = false;
  if (bound) return;
  CoreTexts().Bind(GetModuleHandleW(nullptr));
  bound = true;
}

// The page works on the fixture's own docs, so a test can change an entry and see the page act on
// it. The page is reference counted and is let go with Release, not delete.
class DocumentsPage : public ::testing::Test {
 protected:
  void SetUp() override {
    BindCoreTexts();
    top = CreateWindowExW(0, u"Static", u"host", WS_OVERLAPPEDWINDOW, 0, 0, 700, 500, nullptr, nullptr, nullptr,
                          nullptr);
    ASSERT_NE(top, nullptr);
    // A source with one partner, a single document, a second source with its partner.
    docs.Insert(0, Doc(u"C:\\work\\a.src", -1));
    // A link holds the index of the source: 0 for this partner, 3 for the one in row 4, and -1 for
    // an entry that stands alone.
    docs.Insert(1, Doc(u"C:\\work\\a.trg", 0));
    docs.Insert(2, Doc(u"/work/single.txt", -1));
    docs.Insert(3, Doc(u"C:\\work\\b.src", -1));
    docs.Insert(4, Doc(u"C:\\work\\b.trg", 3));
    page = new iPageAppSettings(docs);
    // The host has to be set before Create, because the page takes the user mode from it when its
    // window is made.
    page->SetHost(static_cast<IHostDepends *>(&host));
    ASSERT_TRUE(page->Create(top));
    ASSERT_NE(page->GetHwnd(), nullptr);
  }
  // Also runs after a failed assertion in SetUp, so page, its window and top may each be missing.
  // The page's window goes first, then its host, then the page itself, and the parent window last.
  void TearDown() override {
    if (page) {
      if (page->GetHwnd()) DestroyWindow(page->GetHwnd());
      page->SetHost(nullptr);
      page->Release();
    }
    if (top) DestroyWindow(top);
  }

  // A selection change also empties the page's filter candidates, so a test that needs them
  // collects them after selecting.
  void Select(std::vector<unsigned> rows) {
    ASSERT_NE(page->View(), nullptr);
    page->View()->SetSelection(nullptr, rows.data(), static_cast<unsigned>(rows.size()));
  }
  // SendMessage returns after the command has been handled, so the results can be checked on the
  // next line.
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
  // The files column of every row.
  std::vector<std::u16string> FileNames() const {
    std::vector<std::u16string> names;
    for (UINT i = 0; i < docs.Count(); ++i) {
      const WCHAR *text = nullptr;
      // The page lends the text, so it is copied before the next row is asked for. Column 1 holds
      // the files in user mode 0.
      page->GetText(1, i, &text);
      names.push_back(text ? text : u"");
    }
    return names;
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
  // A value that no row has, so that the 0 expected below must have been written by GetParent.
  unsigned parent = 99;
  EXPECT_EQ(page->GetParent(1, &parent), S_OK);
  EXPECT_EQ(parent, 0u);
  // Row 2 is not a partner; S_FALSE says that there is no parent.
  EXPECT_EQ(page->GetParent(2, &parent), S_FALSE);
  const WCHAR *text = nullptr;
  ASSERT_EQ(page->GetText(1, 2, &text), S_OK);
  EXPECT_EQ(std::u16string(text), u"single.txt");
  ITreeListEvents *events = nullptr;
  // The query hands over a reference, released as soon as the interface has proved to be there.
  ASSERT_EQ(page->QueryInterface(IID_ITreeListEvents, reinterpret_cast<void **>(&events)), S_OK);
  events->Release();
  EXPECT_EQ(page->SetText(0, 0, u"x"), E_NOTIMPL);
}

TEST_F(DocumentsPage, NamesItsClassAndTakesTheDeleteKey) {
  CLSID classId{};
  ASSERT_EQ(page->GetClassID(&classId), S_OK);
  EXPECT_TRUE(IsEqualGuid(classId, GUID{0x39BF2675, 0x1A37, 0x4846, {0xA2, 0x2A, 0xBB, 0xDF, 0x62, 0x83, 0x1C, 0xC3}}));
  WCHAR title[32];
  DWORD help = 0;
  // GetTitle fills the buffer and returns the length. Both happen before the string is
  // constructed, so it copies the finished title.
  EXPECT_EQ(std::u16string(title, page->GetTitle(title, 32, &help)), u"Wizard");
  EXPECT_EQ(help, 1403u);
  Select({2});
  MSG key{page->GetHwnd(), WM_KEYDOWN, VK_DELETE, 0, 0, {}};
  // S_OK means that the page consumed the key; the single document in row 2 is gone, which leaves
  // four of five.
  EXPECT_EQ(page->TranslateAccelerator(&key), S_OK);
  EXPECT_EQ(docs.Count(), 4u);
}

TEST_F(DocumentsPage, RemoveKeepsPartnerLinksOnTheirSources) {
  // The states are refreshed by hand here and after each selection.
  page->UpdateCommandStates();
  EXPECT_FALSE(Enabled(iPageAppSettings::kRemove)) << "nothing selected";
  Select({0, 2});
  page->UpdateCommandStates();
  EXPECT_TRUE(Enabled(iPageAppSettings::kRemove));
  // Rows 0 and 2 go, so the old rows 1, 3 and 4 become 0, 1 and 2. The link of a.trg loses its
  // source and turns to -1, while that of b.trg moves from 3 to 1 with b.src.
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
  // The command flips a bit and leaves the others: the active bit set by Doc stays beside the new
  // reference bit.
  Command(iPageAppSettings::kReference);
  EXPECT_EQ(docs.At(2).flags, ProjectDocuments::kActive | ProjectDocuments::kReference);
  EXPECT_EQ(docs.At(3).flags, ProjectDocuments::kActive | ProjectDocuments::kReference);
  EXPECT_EQ(docs.At(0).flags, ProjectDocuments::kActive) << "unselected entries keep theirs";
  Command(iPageAppSettings::kActivate);
  EXPECT_EQ(docs.At(2).flags, ProjectDocuments::kReference);
  int flags = 0;
  ASSERT_EQ(page->GetItemInfo(1, 2, &flags), S_OK);
  // Row 2 is now an inactive reference document: it has a check box without a check, and bold
  // text. The mask leaves out flags this test does not care about.
  EXPECT_EQ(flags & (TLIF_CHECKBOX | TLIF_CHECKED | TLIF_BOLD), TLIF_CHECKBOX | TLIF_BOLD);
}

TEST_F(DocumentsPage, CheckBoxOfASourceCarriesToItsPartner) {
  ITreeListEvents *events = nullptr;
  ASSERT_EQ(page->QueryInterface(IID_ITreeListEvents, reinterpret_cast<void **>(&events)), S_OK);
  // The arguments after the view are column and row: the check box in the files column of row 3,
  // whose partner is row 4.
  events->CellEvent(page->View(), 1, 3);
  EXPECT_EQ(docs.At(3).flags & ProjectDocuments::kActive, 0u);
  EXPECT_EQ(docs.At(4).flags & ProjectDocuments::kActive, 0u) << "the partner follows its source";
  // Column 0 is the number column, where an event must leave the active bit alone.
  events->CellEvent(page->View(), 0, 0);
  EXPECT_EQ(docs.At(0).flags & ProjectDocuments::kActive, ProjectDocuments::kActive) << "not the files column";
  events->Release();
  EXPECT_EQ(page->IsPageDirty(), S_OK);
}

LONG ComboChoice(HWND page, UINT id) {
  HWND combo = GetDlgItem(page, id);
  LRESULT item = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  // The language sits in the item's data. A result of 0 can mean that nothing is chosen or that
  // the chosen item carries 0.
  return item == CB_ERR ? 0 : static_cast<LONG>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(item), 0));
}

using qvtest::ChooseInCombo;

TEST_F(DocumentsPage, CombosShowSharedLanguagesAndApplyToTheSelection) {
  EXPECT_EQ(SendMessageW(GetDlgItem(page->GetHwnd(), iPageAppSettings::kSourceCombo), CB_GETCOUNT, 0, 0), 4)
      << "(automatic) and the database's three languages";
  // Rows 0 and 2 share their source language but differ in the target, which covers both outcomes
  // for a combo.
  docs.At(0).source = 0x407;
  docs.At(0).target = 0x409;
  docs.At(2).source = 0x407;
  docs.At(2).target = 0x40C;
  Select({0, 2});
  page->SyncLanguageCombos();
  EXPECT_EQ(ComboChoice(page->GetHwnd(), iPageAppSettings::kSourceCombo), 0x407) << "shared";
  EXPECT_EQ(ComboChoice(page->GetHwnd(), iPageAppSettings::kTargetCombo), 0) << "they differ: nothing chosen";
  // Choosing in the target combo writes to the two selected rows and leaves their sources as they
  // were.
  ChooseInCombo(page->GetHwnd(), iPageAppSettings::kTargetCombo, 0x40C);
  EXPECT_EQ(docs.At(0).target, 0x40C);
  EXPECT_EQ(docs.At(2).target, 0x40C);
  EXPECT_EQ(docs.At(0).source, 0x407);
  // Doc sets no languages, so an untouched entry still has its initial -1.
  EXPECT_EQ(docs.At(3).target, -1) << "not selected";
  // The choice also becomes the list's default target.
  EXPECT_EQ(docs.defaultTarget, 0x40C);
  EXPECT_EQ(page->IsPageDirty(), S_OK);
}

TEST_F(DocumentsPage, FolderCommandsNeedAnExistingFirstDocument) {
  auto folder = qvtest::HomeFolder("docpage");
  std::ofstream(folder / "there.txt") << "x";
  std::string there = (folder / "there.txt").string();
  docs.At(2).path = std::u16string(there.begin(), there.end());
  // The path was changed behind the table's back, so the rows are built again before the states
  // are asked for.
  page->RebuildRows();
  for (UINT id : {iPageAppSettings::kFolders, iPageAppSettings::kRecognize}) {
    SCOPED_TRACE(id);
    Select({0, 2});
    page->UpdateCommandStates();
    EXPECT_FALSE(Enabled(id)) << "the first selected file is missing";
    // Row 2 is named first, yet the command stays disabled: row 0, whose file is missing, still
    // counts as the first.
    Select({2, 0});
    page->UpdateCommandStates();
    EXPECT_FALSE(Enabled(id)) << "the selection is in row order";
    Select({2});
    page->UpdateCommandStates();
    EXPECT_TRUE(Enabled(id));
  }
}

// The page over a host that offers these filters; every one is released again at the end.
class PageWithFilters : public DocumentsPage {
 protected:
  // The filters are in the host before the base SetUp creates the page. Their order here is the
  // order by which tests index filters.
  void SetUpWith(const std::vector<qvtest::FilterSetup> &setups) {
    for (const auto &setup : setups) {
      filters.push_back(std::make_unique<qvtest::FakeFilter>(setup));
      host.filters.push_back(filters.back().get());
    }
    DocumentsPage::SetUp();
    page->SetNoUserInterface(true);
  }
  void TearDown() override {
    // The base goes first: the page may hold references to filters until it is released, and the
    // count below would see them.
    DocumentsPage::TearDown();
    for (auto &filter : filters) EXPECT_EQ(filter->refs, 1) << "every candidate released";
  }
  // Whether the page's command states check each command, as a menu holding them shows it.
  std::vector<bool> Checked(const std::vector<UINT> &ids) {
    // The popup exists only to receive the states; it is never shown and is destroyed before
    // returning.
    HMENU menu = CreatePopupMenu();
    for (UINT id : ids) AppendMenuW(menu, MF_STRING, id, u"item");
    page->UpdateMenuCmdUI(page->GetHwnd(), menu, nullptr);
    std::vector<bool> checked;
    // Each id was appended above. That matters because GetMenuState returns all bits set for an
    // item that does not exist, which would read as checked.
    for (UINT id : ids) checked.push_back((GetMenuState(menu, id, MF_BYCOMMAND) & MF_CHECKED) != 0);
    DestroyMenu(menu);
    return checked;
  }
  std::vector<std::unique_ptr<qvtest::FakeFilter>> filters;
};

// Two filters claim .src files (the second better), one claims .txt, a pair filter .pair.
class DocumentsPageFilters : public PageWithFilters {
 protected:
  // Tests index the filters in the order passed at the end: 0 is Low, 1 High, 2 Text and 3 Pair.
  void SetUp() override {
    qvtest::FilterSetup low, high, text;
    low.title = u"Low";
    low.classId = GUID{0x11, 0, 0, {1}};
    low.scores = {{u"src", 2}};
    high.title = u"High";
    high.classId = GUID{0x22, 0, 0, {2}};
    high.scores = {{u"src", 3}};
    text.title = u"Text";
    text.classId = GUID{0x33, 0, 0, {3}};
    text.scores = {{u"txt", 1}};
    // The s suffix takes the length from the literal, so the zeros inside survive; a conversion
    // from a plain pointer would stop after "Sources". Low and Pair have no file filter, so they
    // add no pattern to a folder scan.
    high.fileFilter = u"Sources\0*.src\0"s;
    text.fileFilter = u"Texts\0*.txt\0"s;
    qvtest::FilterSetup pair;
    pair.title = u"Pair";
    pair.classId = GUID{0x44, 0, 0, {4}};
    pair.scores = {{u"pair", 1}};
    pair.partners = {u"partner.pair"};
    SetUpWith({low, high, text, pair});
  }
};

TEST_F(DocumentsPageFilters, ReattachChoosesTheBestFilterForEachSelectedDocument) {
  Select({0, 3});
  Command(iPageAppSettings::kReattach);
  // Both selected rows are .src files, for which High scores 3 and Low 2.
  EXPECT_TRUE(IsEqualGuid(docs.At(0).filter, filters[1]->setup.classId));
  EXPECT_TRUE(IsEqualGuid(docs.At(3).filter, filters[1]->setup.classId));
  EXPECT_TRUE(IsEqualGuid(docs.At(2).filter, GUID_NULL)) << "not selected";
  const WCHAR *text = nullptr;
  ASSERT_EQ(page->GetText(4, 0, &text), S_OK);
  EXPECT_EQ(std::u16string(text), u"High") << "the format column follows";
  EXPECT_EQ(page->IsPageDirty(), S_OK);
}

TEST_F(DocumentsPageFilters, ACandidateIsTriedFirstAndCheckedInItsCommandState) {
  EXPECT_EQ(page->CollectCandidates(0), 2u) << "the filters that claim a .src file";
  Select({0});
  EXPECT_EQ(page->CandidateCount(), 0u) << "a selection change empties the candidates";
  // Collected again because the selection change above emptied the list; without this the next
  // command would have no candidate to choose.
  page->CollectCandidates(0);
  // The command number is the first one plus the candidate's index. Low comes first because
  // candidates follow the host's order and not the score, and choosing it overrides the better
  // High.
  Command(DocumentTable::kFirstCandidateCommand);  // the first candidate: Low
  EXPECT_TRUE(IsEqualGuid(docs.At(0).filter, filters[0]->setup.classId));
  // Two candidates take the indexes 0 and 1, so index 7 has none and the entry keeps Low.
  Command(DocumentTable::kFirstCandidateCommand + 7);  // past the candidates: nothing
  EXPECT_TRUE(IsEqualGuid(docs.At(0).filter, filters[0]->setup.classId));
  EXPECT_EQ(Checked({DocumentTable::kFirstCandidateCommand, DocumentTable::kFirstCandidateCommand + 1}),
            (std::vector<bool>{true, false}))
      << "Low is the entry's filter, High is not";
}

// Eighty filters claim one file: the context menu's commands reach only the first 78.
class ManyCandidates : public PageWithFilters {
 protected:
  void SetUp() override {
    std::vector<qvtest::FilterSetup> setups(80);
    for (size_t i = 0; i < setups.size(); ++i) {
      setups[i].title = u"Filter";
      // The ids differ while the scores are all equal, so the filter stored in the entry tells
      // exactly which candidate was acted on.
      setups[i].classId = GUID{static_cast<uint32_t>(0x100 + i), 0, 0, {9}};
      setups[i].scores = {{u"src", 1}};
    }
    SetUpWith(setups);
  }
};

TEST_F(ManyCandidates, OnlyTheFirst78AreActedOn) {
  Select({0});
  ASSERT_EQ(page->CollectCandidates(0), 80u);
  // The last command reaches index 77, so the range covers 78 numbers, two fewer than the
  // candidates collected.
  Command(DocumentTable::kLastCandidateCommand);  // 1100: the 78th candidate
  EXPECT_TRUE(IsEqualGuid(docs.At(0).filter, filters[77]->setup.classId));
  // Collected afresh, so that the next command is refused for its number and not for want of
  // candidates.
  page->CollectCandidates(0);
  Command(DocumentTable::kLastCandidateCommand + 1);  // would be the 79th: not a candidate command
  EXPECT_TRUE(IsEqualGuid(docs.At(0).filter, filters[77]->setup.classId));
  EXPECT_EQ(Checked({DocumentTable::kLastCandidateCommand, DocumentTable::kLastCandidateCommand + 1}),
            (std::vector<bool>{true, false}))
      << "the 78th is the entry's filter, the 79th is no candidate";
}

TEST_F(DocumentsPageFilters, AddedFilesGetTheirFilterAndRowAndDuplicatesAreRefused) {
  auto folder = qvtest::HomeFolder("docpage-add");
  for (const char *name : {"one.txt", "two.src", "three.txt"}) std::ofstream(folder / name) << "text";
  docs.Clear();
  // The list was emptied directly; the table has to drop its five old rows as well.
  page->RebuildRows();
  std::string first = (folder / "one.txt").string();
  // The list is empty, so there is no first document's folder to start from, and the answer is a
  // full path.
  qvtest::ui::QueueFileDialogAnswer(std::u16string(first.begin(), first.end()));
  Command(iPageAppSettings::kAdd);
  ASSERT_EQ(docs.Count(), 1u);
  EXPECT_TRUE(IsEqualGuid(docs.At(0).filter, filters[2]->setup.classId));
  // The dialog opens in the first document's folder: plain names choose several files.
  qvtest::ui::QueueFileDialogAnswer(u"\"two.src\" \"one.txt\" \"three.txt\"");
  // The names are completed with the folder of one.txt. That file is refused as a duplicate while
  // the other two are still added, in the order of the answer.
  Command(iPageAppSettings::kAdd);
  std::vector<std::u16string> names = FileNames();
  EXPECT_EQ(names, (std::vector<std::u16string>{u"one.txt", u"two.src", u"three.txt"}))
      << "one.txt is listed already; each new file has its row";
  EXPECT_TRUE(IsEqualGuid(docs.At(1).filter, filters[1]->setup.classId));
  // The answer is queued with IDCANCEL, so the command gets no names and the count stays at three.
  qvtest::ui::QueueFileDialogAnswer(u"", IDCANCEL);
  Command(iPageAppSettings::kAdd);
  EXPECT_EQ(docs.Count(), 3u) << "a cancelled dialog adds nothing";
  EXPECT_EQ(page->IsPageDirty(), S_OK);
}

TEST_F(DocumentsPageFilters, LanguagePairNeedsOneSelectedDocumentOfAPairFilter) {
  // The filter is attached by hand, since the state depends on the entry's filter and not on the
  // .txt extension.
  docs.At(2).filter = filters[3]->setup.classId;
  struct Case {
    std::vector<unsigned> rows;
    // The third case includes the right document, but together with another one, which is enough
    // to disable the command; the last case selects nothing.
    bool enabled;
  } cases[] = {{{2}, true}, {{0}, false}, {{0, 2}, false}, {{}, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.rows));
    Select(c.rows);
    page->UpdateCommandStates();
    EXPECT_EQ(Enabled(iPageAppSettings::kLanguagePair), c.enabled);
  }
}

TEST_F(DocumentsPageFilters, ImportSettingsShowOnlyInTheWizardAndChangeNothing) {
  HWND button = GetDlgItem(page->GetHwnd(), iPageAppSettings::kImportSettings);
  docs.At(0).filter = filters[0]->setup.classId;
  Select({0});
  page->UpdateCommandStates();
  // Reads the style bit because the host window is not shown: IsWindowVisible would say no for any
  // control in it.
  EXPECT_EQ(GetWindowLongPtrW(button, GWL_STYLE) & WS_VISIBLE, 0) << "not in the ordinary dialog";
  page->SetWizardMode(true);
  page->UpdateCommandStates();
  EXPECT_NE(GetWindowLongPtrW(button, GWL_STYLE) & WS_VISIBLE, 0);
  EXPECT_TRUE(Enabled(iPageAppSettings::kImportSettings));
  // The page has no site or settings document here, so the command has nothing to show; the point
  // is that neither the stored filter nor the dirty state changes.
  Command(iPageAppSettings::kImportSettings);
  EXPECT_TRUE(IsEqualGuid(docs.At(0).filter, filters[0]->setup.classId)) << "the stored filter stays";
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);
}

// A settings-tree node that shows the page it is given and counts the walks over it.
class FilterTreeNode final : public bUnk, public biNode, public biOptional {
 public:
  // The shown argument becomes the available flag; a node made with false counts as hidden.
  FilterTreeNode(IPropertyPage *page, bool shown) : page(page) { SetFlag(kAvailable, shown); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    // The property page is not an interface of the node itself: that query is passed on to the
    // page given to the constructor, and the reference it returns belongs to that page.
    if (IsEqualGuid(riid, IID_INode) || IsEqualGuid(riid, IID_INodeEx)) *ppv = static_cast<INodeEx *>(this);
    else if (IsEqualGuid(riid, IID_IOptionalElement)) *ppv = static_cast<IOptionalElement *>(this);
    else if (IsEqualGuid(riid, IID_IPropertyPage) && page) return page->QueryInterface(riid, ppv);
    else return bUnk::QueryInterface(riid, ppv);
    // Reached for the node's own interfaces; the two other branches have returned by now.
    AddRef();
    return S_OK;
  }
  // The bases each bring an AddRef and a Release; these overrides lead them all to the one count
  // in bUnk.
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }
  HRESULT SetParent(INode *) override { return S_OK; }
  // Whichever node is asked names itself as the root and adds a reference for the caller.
  HRESULT GetRoot(INode **root) override {
    *root = static_cast<INodeEx *>(this);
    AddRef();
    return S_OK;
  }
  // Counts first and then walks as usual, so the number of walks can be compared without changing
  // the result.
  HRESULT Walk(INodeWalk *walker) override {
    ++walks;
    return biNode::Walk(walker);
  }
  int walks = 0;

 private:
  // Not counted: the filter belongs to the fixture and outlives the node.
  IPropertyPage *page;
};

// A page site whose settings tree is the given node.
class FilterTreeSite final : public IPropertyPageSite {
 public:
  explicit FilterTreeSite(INode *node) : node(node) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    // A query for the node interface leads to the tree, which is how the look-up gets from the
    // site to the filter's node. The reference is counted on the node, not on the site.
    if (IsEqualGuid(riid, IID_INode) && node) return node->QueryInterface(riid, ppv);
    *ppv = IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_IPropertyPageSite) ? this : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  // Fixed numbers, as the site lives on the test's stack and must not be freed by a release.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT OnStatusChange(DWORD) override { return S_OK; }
  HRESULT GetLocaleID(LCID *) override { return E_NOTIMPL; }
  HRESULT GetPageContainer(IUnknown **) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG *) override { return S_FALSE; }

 private:
  INode *node;
};

IQVXmlDocument *NewSettingsDocument() {
  // Loaded on the first call and kept for the rest of the process, so the code of the documents
  // stays in memory while they are in use.
  static HMODULE module = LoadLibraryW(u"QVXmlDom.dll");
  auto get = reinterpret_cast<PFN_DLLGETCLASSOBJECT>(
      reinterpret_cast<void (*)()>(GetProcAddress(module, "DllGetClassObject")));
  IQVXmlDocument *doc = nullptr;
  // The entry point is asked for the document interface directly, not for a class factory. On
  // success the caller owns the reference; nullptr stands for a missing entry point or a failed
  // call.
  if (!get || FAILED(get(GUID_NULL, IID_IQVXmlDocument, reinterpret_cast<void **>(&doc)))) return nullptr;
  return doc;
}

// "Import settings..." over a hidden filter node with its settings element: the plug-in
// settings dialog is made over the node (it walks it beyond the look-up; the fake filter's
// page does not open, so the dialog ends at once without OK), and the node is hidden and
// unchecked again; without the settings document no dialog is made.
TEST_F(DocumentsPageFilters, FilterSettingsOpenTheNodeInThePluginDialog) {
  qvtest::FakeFilter &filter = *filters[0];
  auto *root = new FilterTreeNode(nullptr, true);
  // Hidden at first and carrying the filter as its page, so a visible node at the end would show
  // that the page forgot to hide it again.
  auto *node = new FilterTreeNode(&filter, false);
  root->AddChild(static_cast<INodeEx *>(node));
  FilterTreeSite site(static_cast<INodeEx *>(root));
  page->SetPageSite(&site);
  IQVXmlDocument *document = NewSettingsDocument();
  ASSERT_NE(document, nullptr);
  IQVXmlNode *top = nullptr, *element = nullptr;
  ASSERT_EQ(document->GetRoot(&top), S_OK);
  ASSERT_EQ(document->CreateElement(u"page", top, &element), S_OK);
  WCHAR text[40];
  // The settings element is told apart by its clsid attribute, which therefore has to spell the
  // filter's own id. The braces form takes 38 characters and a closing zero, so 40 are enough.
  StringFromGUID2(filter.setup.classId, text, 40);
  element->SetAttribute(u"clsid", text, -1);
  IUnknown *objects[] = {document};
  page->SetObjects(1, objects);
  // Starts unchecked, so that a check found later could only come from opening the settings.
  node->Check(FALSE);
  // Returns by how much the node's walk count rose while run was executing; earlier walks do not
  // matter.
  auto walksOf = [&](auto &&run) {
    int before = node->walks;
    run();
    return node->walks - before;
  };
  // Measures the look-up on its own. Opening the settings includes this look-up, so further walks
  // must come from the dialog, and an equal number means that no dialog was made.
  int finding = walksOf([&] {
    INode *found = FindHiddenFilterNode(static_cast<IImportFilter *>(&filter), &site);
    EXPECT_NE(found, nullptr);
    if (found) found->Release();
  });
  EXPECT_GT(walksOf([&] { EXPECT_EQ(page->OpenFilterSettings(static_cast<IImportFilter *>(&filter)), 0); }), finding)
      << "the dialog was made over the filter's node";
  EXPECT_EQ(node->IsAvailable(), S_FALSE) << "hidden again";
  // The dialog ended without OK, so the node must be as unchecked as before.
  EXPECT_EQ(node->IsChecked(), S_FALSE) << "no OK, no check";
  // Without the settings document nothing is opened.
  page->SetObjects(0, nullptr);
  EXPECT_EQ(walksOf([&] { EXPECT_EQ(page->OpenFilterSettings(static_cast<IImportFilter *>(&filter)), 0); }), finding);
  page->SetObjects(0, nullptr);
  // The site is a local object and refers to the tree, so the page lets go of it before the nodes
  // are released and the test returns.
  page->SetPageSite(nullptr);
  element->Release();
  top->Release();
  document->Release();
  node->Release();
  INode *head = static_cast<INodeEx *>(root);
  ReleaseNodeChain(head);
}

TEST_F(DocumentsPageFilters, AddFolderTakesEveryDocumentFileBelowTheChosenFolder) {
  auto folder = qvtest::HomeFolder("docpage-folder");
  std::filesystem::create_directories(folder / "sub");
  std::filesystem::create_directories(folder / ".hidden");
  // Three of these qualify: b.src and a.txt by extension, and c.TXT in spite of its capitals. The
  // text in .hidden is left out for its folder, and e.doc because no filter here offers that
  // pattern.
  for (const char *name : {"b.src", "a.txt", "sub/c.TXT", ".hidden/d.txt", "e.doc"})
    std::ofstream(folder / name) << "text";
  docs.Clear();
  page->RebuildRows();
  // Nothing is listed or selected, so the choice can only act as the default for documents added
  // afterwards.
  ChooseInCombo(page->GetHwnd(), iPageAppSettings::kSourceCombo, 0x407);
  std::string root = folder.string();
  qvtest::ui::QueueFolderPickerAnswer(std::u16string(root.begin(), root.end()));
  Command(iPageAppSettings::kAddFolder);
  std::vector<std::u16string> names = FileNames();
  EXPECT_EQ(names, (std::vector<std::u16string>{u"a.txt", u"b.src", u"c.TXT"}))
      << "the filters' extensions in any case, dot folders left out, in the scan's order";
  ASSERT_EQ(docs.Count(), 3u);
  EXPECT_EQ(docs.At(0).source, 0x407) << "the source combo's language";
  // An empty answer stands for a cancelled picker.
  qvtest::ui::QueueFolderPickerAnswer(u"");
  Command(iPageAppSettings::kAddFolder);
  EXPECT_EQ(docs.Count(), 3u) << "a cancelled browser adds nothing";
}

// The screen point at the middle of a control of the page.
POINTL MiddleOf(HWND control) {
  RECT r{};
  // GetWindowRect gives screen coordinates, the kind a drop target receives, so no conversion is
  // needed.
  GetWindowRect(control, &r);
  return POINTL{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

TEST_F(DocumentsPageFilters, FilesDroppedOnTheTableAreAddedAndElsewhereRefused) {
  auto folder = qvtest::HomeFolder("docpage-drop");
  for (const char *name : {"x.src", "y.txt"}) std::ofstream(folder / name) << "text";
  std::u16string x = qv::FromUtf8((folder / "x.src").string()), y = qv::FromUtf8((folder / "y.txt").string());
  docs.Clear();
  page->RebuildRows();
  ShowWindow(top, SW_SHOWNA);
  IDropTarget *target = nullptr;
  ASSERT_EQ(page->QueryInterface(IID_IDropTarget, reinterpret_cast<void **>(&target)), S_OK);
  // The path x is there twice, to show that a duplicate within a single drop is refused too.
  IDataObject *data = qvtest::MakeObject({{CF_HDROP, qvtest::Hdrop({x, y, x})}});
  HWND table = GetDlgItem(page->GetHwnd(), iPageAppSettings::kTable);
  HWND button = GetDlgItem(page->GetHwnd(), iPageAppSettings::kAdd);

  struct Case {
    const char *where;
    HWND over;
    DWORD effect;
  } cases[] = {{"a button", button, DROPEFFECT_NONE}, {"the table", table, DROPEFFECT_COPY}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.where);
    // The effect is both input and output: the call overwrites the allowed effects with the
    // answer, so they are set again before DragOver.
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    // A refusal is not an error: the call still returns S_OK and says no through the effect.
    ASSERT_EQ(target->DragEnter(data, 0, MiddleOf(c.over), &effect), S_OK);
    EXPECT_EQ(effect, c.effect);
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    ASSERT_EQ(target->DragOver(0, MiddleOf(c.over), &effect), S_OK);
    EXPECT_EQ(effect, c.effect);
    // Drop is called over the button as well, although a drag source would normally send DragLeave
    // after a refusal. The page has to check the place again and add nothing.
    ASSERT_EQ(target->Drop(data, 0, MiddleOf(c.over), &effect), S_OK);
  }
  EXPECT_EQ(Paths(), (std::vector<std::u16string>{x, y})) << "only the drop on the table adds; x once";
  EXPECT_TRUE(IsEqualGuid(docs.At(0).filter, filters[1]->setup.classId));
  EXPECT_EQ(FileNames(), (std::vector<std::u16string>{u"x.src", u"y.txt"}));
  EXPECT_EQ(page->IsPageDirty(), S_OK);

  IDataObject *empty = qvtest::MakeObject({});
  DWORD effect = DROPEFFECT_COPY;
  // The pointer is over the table, so the refusal here comes from the data and not from the place.
  ASSERT_EQ(target->DragEnter(empty, 0, MiddleOf(table), &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE)) << "no file names: nothing to drop";
  // Ends the drag without a drop before the data objects are released.
  target->DragLeave();
  empty->Release();
  data->Release();
  target->Release();
}

// Writes a script into the folder that PATH searches first.
void WriteProgram(const std::filesystem::path &path, const std::string &text) {
  std::ofstream(path) << "#!/bin/sh\n" << text << "\n";
  // The stream was a temporary, so the file is closed by now. The script needs the execute bit to
  // be run as a program.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

TEST_F(DocumentsPage, RowsShowTheIconOfTheProgramThatOpensTheirFile) {
  // The desktop associates .assoc files with a program whose entry names an icon.
  auto home = qvtest::HomeFolder("docpage-icons");
  auto bin = home / "bin", data = home / "data";
  std::filesystem::create_directories(bin);
  std::filesystem::create_directories(data / "applications");
  std::filesystem::create_directories(data / "pixmaps");
  // Answers two questions. With "filetype" as the second argument it names the type of an .assoc
  // file and is silent for others; otherwise it names the desktop entry for that type.
  WriteProgram(bin / "xdg-mime",
               "if [ \"$2\" = filetype ]; then case \"$3\" in *.assoc) echo text/x-assoc;; esac; "
               "else [ \"$3\" = text/x-assoc ] && echo assoc-viewer.desktop; fi");
  WriteProgram(bin / "assoc-viewer", "exit 0");
  std::ofstream(data / "applications" / "assoc-viewer.desktop")
      << "[Desktop Entry]\nName=Viewer\nExec=assoc-viewer %f\nIcon=assoc-viewer\n";
  std::filesystem::copy_file(std::filesystem::path(QV_SOURCE_DIR) / "Kern/core/missing.ico",
                             data / "pixmaps" / "assoc-viewer.ico");
  // Kept so that the search path can be put back once the rows are built.
  std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The test's folder comes first, so its xdg-mime is found before an installed one.
  setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  std::ofstream(home / "a.assoc") << "x";
  std::ofstream(home / "b.assoc") << "x";
  // Of the four documents listed below, gone.assoc is the one never written, so its row stands for
  // the missing file.
  std::ofstream(home / "plain.none") << "x";
  docs.Clear();
  for (const char *name : {"a.assoc", "plain.none", "gone.assoc", "b.assoc"})
    docs.Insert(docs.Count(), Doc(qv::FromUtf8((home / name).string()).c_str(), -1));
  // The programs and icons are looked up here, so the changed environment is needed just for this
  // call. It is put back before the checks.
  page->RebuildRows();
  setenv("PATH", oldPath.c_str(), 1);
  unsetenv("XDG_DATA_HOME");

  const DocumentTable &table = page->Table();
  // The page's own images take the numbers 0 and 1, so the first program icon gets 2. Row 3 has
  // the same program and reuses that number instead of adding 3.
  EXPECT_EQ(table.Icon(0), 2) << "the program's icon follows the page's two";
  EXPECT_EQ(table.Icon(1), DocumentTable::kDocumentIcon) << "no program: the page's own icon";
  EXPECT_EQ(table.Icon(2), DocumentTable::kMissingIcon);
  EXPECT_EQ(table.Icon(3), 2) << "one image per program";
  COLORREF color = 0;
  EXPECT_EQ(page->GetTextColor(1, 2, &color), S_OK) << "a missing file is red";
  EXPECT_EQ(page->GetTextColor(1, 1, &color), S_FALSE);
}

TEST_F(DocumentsPage, TheIconColumnDrawsTheRowsIconAndThePageHasItsOwn) {
  auto *profile = new qvtest::FakeProfile;
  profile->values[QVPROF_USERMODE] = 1;
  host.profile = profile;
  // SetUp made the window in user mode 0, without this column. The columns are chosen at creation,
  // so the window is made again after the profile is in place.
  DestroyWindow(page->GetHwnd());
  ASSERT_TRUE(page->Create(top));
  int icon = page->Table().FindColumn(DocumentTable::kIcon);
  ASSERT_GE(icon, 0) << "user mode 1 shows the icon column";
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 20, 20);
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT all{0, 0, 20, 20};
  // The background is plain white, so any other colour in the middle must come from DrawCell.
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // The file of row 2 does not exist, which makes the missing mark the icon to draw.
  ASSERT_EQ(page->DrawCell(dc, static_cast<unsigned>(icon), 2, &all), S_OK);
  EXPECT_NE(GetPixel(dc, 10, 10), RGB(255, 255, 255)) << "the missing-file mark is drawn in the middle";
  EXPECT_EQ(page->DrawCell(dc, static_cast<unsigned>(icon) + 1, 2, &all), E_INVALIDARG) << "only the icon column is drawn by the page";
  // A bitmap still selected into a device context cannot be deleted, so the old one goes back in
  // first.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  HICON large = nullptr, small = nullptr;
  // The low word asks for a large icon of 32 pixels, the high word for a small one of 16. Both
  // icons belong to the caller, who destroys them.
  ASSERT_EQ(page->Extract(u"", 0, &large, &small, MAKELONG(32, 16)), S_OK);
  EXPECT_NE(large, nullptr);
  EXPECT_NE(small, nullptr);
  DestroyIcon(large);
  DestroyIcon(small);
  // The host's pointer is cleared before the profile is released, so the teardown cannot reach a
  // freed object.
  host.profile = nullptr;
  profile->Release();
}

using qvtest::CountingSite;

TEST_F(DocumentsPage, ValidationWantsAnExistingFileAndEveryNeededLanguage) {
  EXPECT_EQ(page->Validate(), S_OK) << "without a site";
  CountingSite site;
  page->SetPageSite(&site);
  WCHAR *hint = nullptr;
  EXPECT_EQ(page->Validate(), S_FALSE) << "no document's file exists";
  ASSERT_EQ(page->GetHint(&hint), S_OK);
  EXPECT_EQ(std::u16string(hint), u"No file selected!");
  // The hint is allocated for the caller, who frees it with the COM allocator.
  CoTaskMemFree(hint);
  auto folder = qvtest::HomeFolder("docpage-valid");
  std::ofstream(folder / "there.txt") << "x";
  std::string there = (folder / "there.txt").string();
  docs.At(2).path = std::u16string(there.begin(), there.end());
  EXPECT_EQ(page->GetHint(&hint), E_FAIL);
  // The pointer still held the freed hint from before, so a failing GetHint has to clear it.
  EXPECT_EQ(hint, nullptr);
  EXPECT_EQ(page->Validate(), S_FALSE) << "languages are missing";
  // One existing file is enough to pass the first check, but the languages are needed for the
  // other documents too, so all of them are filled in.
  for (UINT i = 0; i < docs.Count(); ++i) docs.At(i).source = docs.At(i).target = 0x407;
  EXPECT_EQ(page->Validate(), S_OK);
  docs.Clear();
  page->SetConfigurationEditing(true);
  EXPECT_EQ(page->Validate(), S_OK) << "a configuration needs no documents";
  Select({});
  Command(iPageAppSettings::kActivate);
  // The count covers the whole test: the validations and hints before this command did not report
  // a change either.
  EXPECT_EQ(site.changes, 0) << "nothing selected, nothing changed";
  page->SetPageSite(nullptr);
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
    // Set before Create, which reads the mode; changing it later would not alter the columns of
    // this page.
    profile->values[QVPROF_USERMODE] = mode;
    // Kept in a variable and not asserted, because leaving the test here would skip the releases
    // below.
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
    // The window goes before the host and the page, the same order as in the fixture's TearDown.
    DestroyWindow(page->GetHwnd());
    page->SetHost(nullptr);
    page->Release();
  }
  DestroyWindow(top);
  profile->Release();
}

TEST(DocumentsPageWindow, TakesTheDrawFramesDialogAndCaptionFonts) {
  BindCoreTexts();
  qvtest::FakeHost host;
  ProjectDocuments docs;
  HWND top = CreateWindowExW(0, u"Static", u"host", WS_OVERLAPPEDWINDOW, 0, 0, 900, 700, nullptr, nullptr, nullptr,
                             nullptr);
  ASSERT_NE(top, nullptr);
  auto *frame = new wintest::FakeDrawFrame;
  frame->font.lfHeight = 12;  // points, larger than the template's 8
  LOGFONTW caption{};
  caption.lfHeight = -14;
  caption.lfWeight = FW_BOLD;
  frame->captionFont = CreateFontIndirectW(&caption);
  HGDIOBJ tableFont = nullptr;
  // Makes a page with the given look and returns the width of its dialog, or 0 if it could not be
  // created. As a side effect it leaves the table's font in tableFont, which must be checked
  // before the next call overwrites it.
  auto width = [&](IUnknown *look) {
    host.drawFrame = look;
    auto *page = new iPageAppSettings(docs);
    page->SetHost(static_cast<IHostDepends *>(&host));
    LONG result = 0;
    if (page->Create(top)) {
      RECT r{};
      GetWindowRect(page->GetHwnd(), &r);
      result = r.right - r.left;
      tableFont = reinterpret_cast<HGDIOBJ>(
          SendDlgItemMessageW(page->GetHwnd(), iPageAppSettings::kTable, WM_GETFONT, 0, 0));
      DestroyWindow(page->GetHwnd());
    }
    page->SetHost(nullptr);
    page->Release();
    // The look is taken out again, so one run does not influence the next.
    host.drawFrame = nullptr;
    return result;
  };
  // The run without a look gives the width to compare with and shows that the caption font does
  // not come from anywhere else.
  LONG plain = width(nullptr);
  EXPECT_NE(tableFont, frame->captionFont);
  LONG framed = width(frame);
  EXPECT_EQ(tableFont, frame->captionFont) << "the table shows the look's caption font";
  EXPECT_GT(plain, 0);
  EXPECT_GT(framed, plain) << "the same dialog units are wider in the larger font";
  EXPECT_GT(frame->fontQueries, 0);
  // Deleted after both pages are gone, since the table of the second one was using this font.
  DeleteObject(frame->captionFont);
  frame->Release();
  DestroyWindow(top);
}

// The header's markup from the core's texts: the project path stands in the third
// paragraph; a number without a text leaves the header empty.
TEST(DocumentsPageHeader, LoadMarkupTextShowsTheProjectPathAndAnUnknownNumberNothing) {
  BindCoreTexts();
  CMMLStatic label(&CoreTexts());
  // Set before the markup is loaded; the layout holds just a place with this name, and the text is
  // fetched through GetData.
  label.SetVariable(u"ProjectName", u"C:\\P\\x.qvproject");
  ASSERT_EQ(LoadMarkupText(label, 2001), 1);
  const CMiniML &layout = label.Layout();
  ASSERT_EQ(layout.PlaceCount(), 1u);
  EXPECT_EQ(std::u16string(layout.Place(0).id), u"ProjectName");
  // Counting starts in the first paragraph and adds one for each item that breaks, up to and
  // including the item of the place. Two breaks on the way make it the third.
  UINT paragraph = 1;
  for (UINT i = 1; i <= layout.Place(0).item; ++i)
    if (layout.Item(i).breaks) ++paragraph;
  EXPECT_EQ(paragraph, 3u);
  EXPECT_EQ(std::u16string(layout.ItemText(0), layout.Item(0).length), u"Import files");
  const WCHAR *shown = nullptr;
  int length = 0;
  ASSERT_TRUE(label.GetData(layout.Place(0).id, &shown, &length, nullptr));
  // The text comes with a length, which is used instead of relying on a closing zero.
  EXPECT_EQ(std::u16string(shown, static_cast<size_t>(length)), u"C:\\P\\x.qvproject");
  EXPECT_GT(label.MinimumSize().cx, 0);

  // The result is 1 here as well, so it does not tell whether a text was found; the empty layout
  // does.
  EXPECT_EQ(LoadMarkupText(label, 9999), 1);
  // layout is a reference to the label's own layout, so it already shows the state after the
  // second load.
  EXPECT_EQ(layout.ItemCount(), 0u);
  EXPECT_EQ(label.MinimumSize().cx, 0);
}

}  // namespace
