// The word lists and dictionary pages over German: the file names they keep relative to the
// language settings folder, the dialog's initial file, the dictionary path stored as the
// language's "Hunspell.dictionary" and the word-list names, chosen through the file dialog,
// and the rows the user mode offers.
#include <filesystem>
#include <fstream>
#include <string>
#include <gtest/gtest.h>
#include <win32/qvtest.h>
#include <win32/wstring.h>
#include "interfaces/profile.h"

#include "page_wordbooks.h"
#include "page_wordlists.h"
#include "wordlist_page.h"
#include "tabledata.h"
#include "pagetest.h"
#include "support/fakeprofile.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using pagetest::PageFixture;

// A host whose profile names the language settings folder.
class CProfileHost final : public IHostDepends {
 public:
  // The profile's first reference belongs to the host and is given up in the destructor.
  CProfileHost() : profile(new qvtest::FakeProfile) {}
  ~CProfileHost() { profile->Release(); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The out pointer is already cleared here, so a refused interface leaves null behind.
    if (!IsEqualGuid(riid, IID_IUnknown) && !IsEqualGuid(riid, IID_IHostDepends)) return E_NOINTERFACE;
    *ppv = static_cast<IHostDepends *>(this);
    return S_OK;
  }
  // The count is constant because the host is a local of its test and ends with the scope,
  // whatever references are out. A page that outlasts it has to be given SetHost(nullptr) first.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  // Other interfaces come from the fake profile, so the paths and values a test puts there are
  // what a page asking its host gets to see.
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override { return profile->QueryInterface(riid, ppv); }
  qvtest::FakeProfile *profile;
};

std::u16string U16(const std::string &text) { return qv::FromUtf8(text); }

// The temporary stream closes at the end of the statement, so the file is on disk when the next
// line runs. It creates no folders; those must exist before.
void Touch(const std::string &path) { std::ofstream(path) << "1\n"; }

// Reads the dictionary entry straight from the language, past the page. The size goes in as the
// room in the buffer and comes back as the length of the text. A failed call gives "(none)", which
// keeps an entry never stored apart from one stored empty.
std::u16string Extra(iParseTable *language) {
  WCHAR text[600] = {};
  ULONG size = 600;
  if (FAILED(language->GetExtraText(u"Hunspell.dictionary", text, &size))) return u"(none)";
  return std::u16string(text, size);
}

using DictionaryPage = PageFixture;

TEST_F(DictionaryPage, KeptNamesAreRelativeToTheSettingsFolder) {
  const struct {
    const char *name;
    std::u16string chosen, folder, kept;
  } cases[] = {
      {"inside the folder", u"/home/lang/de_DE.dic", u"/home/lang", u"de_DE.dic"},
      {"inside, in another case", u"/HOME/Lang/sub/de.dic", u"/home/lang", u"sub/de.dic"},
      {"inside, the other separator", u"C:\\lang\\de.dic", u"C:\\lang", u"de.dic"},
      {"a folder of a longer name", u"/home/lang2/de.dic", u"/home/lang", u"/home/lang2/de.dic"},
      {"elsewhere", u"/elsewhere/de.dic", u"/home/lang", u"/elsewhere/de.dic"},
      {"no folder", u"/elsewhere/de.dic", u"", u"/elsewhere/de.dic"},
      {"the folder itself", u"/home/lang", u"/home/lang", u"/home/lang"},
  };
  // The folder is cut off only when a separator follows it. "/home/lang" matches the first ten
  // characters of "/home/lang2/de.dic", but the next one is "2", so the full path stays. Case is
  // ignored in the match, and the part that is kept has its own spelling.
  for (const auto &c : cases) EXPECT_EQ(StoredFileName(c.chosen, c.folder), c.kept) << c.name;
}

TEST_F(DictionaryPage, TheDialogOpensOnAnExistingFile) {
  // The subfolder comes first, since Touch cannot write into a folder that does not exist.
  fs::create_directories(folder + "/lists");
  Touch(folder + "/de-prefix.csv");
  Touch(folder + "/lists/de-months.csv");
  const std::u16string home = U16(folder);
  const struct {
    const char *name;
    std::u16string text, initial;
  } cases[] = {
      {"a relative name in the folder", u"de-prefix.csv", home + u"/de-prefix.csv"},
      {"a relative name in a subfolder", u"lists/de-months.csv", home + u"/lists/de-months.csv"},
      {"an existing full path", home + u"/de-prefix.csv", home + u"/de-prefix.csv"},
      {"a missing file", u"missing.csv", u""},
      {"an existing folder is no file", u"lists", u""},
      {"nothing typed", u"", u""},
  };
  // A relative name is looked up under the settings folder, while a full path comes back as it is.
  // The result must be an existing file: "lists" is there, but as a folder, and so gives the empty
  // text.
  for (const auto &c : cases) EXPECT_EQ(InitialDialogFile(c.text, home), c.initial) << c.name;
}

TEST_F(DictionaryPage, AnEmptyPathIsShownAndStoredEmpty) {
  iParseTable *german = German();
  auto *page = Make<iParseTable_WordBooks>(german, static_cast<IHostDepends *>(&plainHost));
  HWND rows = page->Rows().GetHwnd();
  ASSERT_NE(rows, nullptr);
  EXPECT_TRUE(IsWindowVisible(rows));
  EXPECT_EQ(page->Rows().RowCount(), 1);
  WCHAR label[64] = {};
  GetWindowTextW(GetDlgItem(rows, iParseTable_WordBooks::kLabel), label, 64);
  EXPECT_EQ(std::u16string(label), u"Hunspell dictionary");
  // The buffer starts with "x", so reading it as empty proves that the call wrote to it.
  WCHAR shown[64] = {u'x'};
  GetWindowTextW(GetDlgItem(rows, iParseTable_WordBooks::kPath), shown, 64);
  EXPECT_EQ(std::u16string(shown), u"") << "German has no dictionary";
  // Takes the empty edit text into the language. Extra then answers the empty text and not
  // "(none)", so an entry exists.
  page->ReadControls(page->GetHwnd());
  EXPECT_EQ(Extra(german), u"") << "stored, empty";
  // The empty entry also reaches the saved settings and is not dropped there.
  EXPECT_NE(SavedSettings(german).find("name=\"Hunspell.dictionary\""), std::string::npos);
}

TEST_F(DictionaryPage, AChosenDictionaryIsStoredRelative) {
  iParseTable *german = German();
  CProfileHost host;
  // This is the folder that the chosen file name is shortened against.
  host.profile->paths[u"LanguageSettings"] = U16(folder);
  Touch(folder + "/de_DE.dic");
  auto *page = Make<iParseTable_WordBooks>(german, static_cast<IHostDepends *>(&host));
  HWND rows = page->Rows().GetHwnd();
  ASSERT_NE(rows, nullptr);
  // The answer must wait in the queue before the click, because SendMessageW returns only after
  // the click, dialog included, has been handled. For the same reason the path can be read right
  // after it.
  qvtest::ui::QueueFileDialogAnswer(U16(folder) + u"/de_DE.dic");
  SendMessageW(GetDlgItem(rows, iParseTable_WordBooks::kOpen), BM_CLICK, 0, 0);
  WCHAR shown[600] = {};
  GetWindowTextW(GetDlgItem(rows, iParseTable_WordBooks::kPath), shown, 600);
  EXPECT_EQ(std::u16string(shown), u"de_DE.dic") << "without the folder";
  page->ReadControls(page->GetHwnd());
  EXPECT_EQ(Extra(german), u"de_DE.dic");
  // Shown again from the language.
  SetWindowTextW(GetDlgItem(rows, iParseTable_WordBooks::kPath), u"");
  // The edit was emptied just before, so the name that appears again can only come from the
  // language.
  page->FillControls(page->GetHwnd());
  GetWindowTextW(GetDlgItem(rows, iParseTable_WordBooks::kPath), shown, 600);
  EXPECT_EQ(std::u16string(shown), u"de_DE.dic");
  // A cancelled dialog changes nothing.
  qvtest::ui::QueueFileDialogAnswer(u"/elsewhere/other.dic", IDCANCEL);
  // The cancelled answer carries a path other than the shown one, so taking it by mistake would be
  // seen.
  SendMessageW(GetDlgItem(rows, iParseTable_WordBooks::kOpen), BM_CLICK, 0, 0);
  GetWindowTextW(GetDlgItem(rows, iParseTable_WordBooks::kPath), shown, 600);
  EXPECT_EQ(std::u16string(shown), u"de_DE.dic");
  // The page is not released here and the host ends with this scope, so the page has to let go of
  // it now.
  page->SetHost(nullptr);
}

TEST_F(DictionaryPage, WithoutLanguageOrWindowNothingIsDone) {
  iParseTable *german = German();
  // Made with new and not through Make, so it never gets a window, and the test itself must
  // release it.
  auto *detached = new iParseTable_WordBooks(german);
  EXPECT_EQ(detached->LoadSettings(german), S_FALSE) << "no window";
  EXPECT_EQ(detached->SaveSettings(german), S_FALSE);
  auto *page = Make<iParseTable_WordBooks>(german, static_cast<IHostDepends *>(&plainHost));
  // This page has its window, so here the missing language alone is the reason for S_FALSE.
  EXPECT_EQ(page->LoadSettings(nullptr), S_FALSE);
  EXPECT_EQ(page->SaveSettings(nullptr), S_FALSE);
  // Checks both refused saves at once: even an empty entry would read as the empty text and not as
  // "(none)".
  EXPECT_EQ(Extra(german), u"(none)") << "nothing stored";
  static_cast<IPropertyPage *>(detached)->Release();
}

using WordListsPage = PageFixture;

TEST_F(WordListsPage, TheUserModeOffersTheWeekdayAndMonthLists) {
  const struct {
    DWORD mode;
    bool shown;
    bool morphology;
  } cases[] = {{0, false, false}, {1, true, false}, {2, true, true}};
  for (const auto &c : cases) {
    // Each mode gets a host of its own, with the mode set before the page is made.
    CProfileHost host;
    host.profile->values[QVPROF_USERMODE] = c.mode;
    auto *page = Make<iParseTable_PageWordLists>(German(), static_cast<IHostDepends *>(&host));
    // These controls appear from mode 1 on. The comparison with FALSE turns the window function's
    // number into a bool that can be compared with the expected one.
    for (int control : {107, 108, 109, 110, 120, 121})
      EXPECT_EQ(IsWindowVisible(GetDlgItem(page->GetHwnd(), control)) != FALSE, c.shown)
          << "mode " << c.mode << ", control " << control;
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(page->GetHwnd(), 101))) << "mode " << c.mode;
    using Lists = iParseTable_PageWordLists;
    // The two child pages follow the same rule as the controls: unavailable in mode 0, available
    // in modes 1 and 2.
    for (int child : {int(Lists::kWeekdaysPage), int(Lists::kMonthsPage)})
      EXPECT_EQ(page->Child(child)->IsAvailable() == S_OK, c.shown) << "mode " << c.mode << ", page " << child;
    // Morphology asks for one step more: mode 1 shows the weekday and month lists but still leaves
    // this page out.
    EXPECT_EQ(page->Child(Lists::kMorphologyPage)->IsAvailable() == S_OK, c.morphology) << "mode " << c.mode;
    EXPECT_EQ(page->Child(Lists::kPrefixPage)->IsAvailable(), S_OK);
    EXPECT_TRUE(page->Child(Lists::kNumbersPage)->HasTable()) << "the children attach when the page loads";
    // The host ends with this pass of the loop while the page is still there.
    page->SetHost(nullptr);
  }
}

TEST_F(WordListsPage, AChosenListIsStoredRelativeToTheSettingsFolder) {
  iParseTable *german = German();
  CProfileHost host;
  host.profile->paths[u"LanguageSettings"] = U16(folder);
  // Control 110, clicked below, is hidden in mode 0 and shown in mode 2.
  host.profile->values[QVPROF_USERMODE] = 2;
  Touch(folder + "/de-prefix.csv");
  auto *page = Make<iParseTable_PageWordLists>(german, static_cast<IHostDepends *>(&host));
  qvtest::ui::QueueFileDialogAnswer(U16(folder) + u"/de-prefix.csv");
  Click(page, 102);
  EXPECT_EQ(Text(page, iParseTable_PageWordLists::kPrefixes), u"de-prefix.csv") << "without the folder";
  const std::u16string elsewhere = U16(qvtest::Home()) + u"/de-months.csv";
  Touch(qvtest::Home() + "/de-months.csv");
  qvtest::ui::QueueFileDialogAnswer(elsewhere);
  Click(page, 110);
  EXPECT_EQ(Text(page, iParseTable_PageWordLists::kMonths), elsewhere) << "outside the folder: the full path";
  // The queued file exists and lies in the folder, so only the cancel can keep the suffix name
  // empty.
  qvtest::ui::QueueFileDialogAnswer(U16(folder) + u"/de-prefix.csv", IDCANCEL);
  Click(page, 104);
  EXPECT_EQ(Text(page, iParseTable_PageWordLists::kSuffixes), u"") << "a cancelled dialog changes nothing";
  // Carries the names from the edits into the language, where ElementText reads them back without
  // the page.
  ASSERT_EQ(page->SaveSettings(german), S_OK);
  std::u16string text;
  ASSERT_TRUE(ElementText(german, QVLT_PREFIXES, &text));
  EXPECT_EQ(text, u"de-prefix.csv");
  page->SetHost(nullptr);
}

// Lists named on the page are written into the settings folder when the language is stored,
// their cells separated by ";" (seen between the number words' two columns), and read from
// there when the language is loaded again.
TEST_F(WordListsPage, StoredListsAreSemicolonFilesLoadedAgain) {
  const struct {
    const char *name;
    int edit;
    DWORD key;
    const char *file;
    const char *line;  // a line of the file, in UTF-8
  } cases[] = {
      {"prefixes", iParseTable_PageWordLists::kPrefixes, QVLT_PREFIXES, "de-prefix.csv", "\"\u00fcber\""},
      {"number words", iParseTable_PageWordLists::kNumbers, QVLT_NUMBERWORDS, "de-numbers.csv", ";"},
  };
  iParseTable *german = German();
  CProfileHost host;
  host.profile->paths[u"LanguageSettings"] = U16(folder);
  host.profile->values[QVPROF_USERMODE] = 2;
  auto *page = Make<iParseTable_PageWordLists>(german, static_cast<IHostDepends *>(&host));
  // The names are set as if typed, without a dialog, and are relative, so the folder given later
  // decides where the files go.
  for (const auto &c : cases) SetText(page, c.edit, U16(c.file).c_str());
  ASSERT_EQ(page->SaveSettings(german), S_OK);
  page->SetHost(nullptr);
  // The row goes into the language's own table, after the page has saved its names and let go of
  // the host.
  iParseTable_TableData *prefixes = german->GetTable(QVLT_PREFIXES);
  ASSERT_NE(prefixes, nullptr);
  int row = -1;
  ASSERT_EQ(prefixes->AddRow(&row), S_OK);
  // The new row is addressed as the last one. Its first letter lies outside ASCII, so a wrong
  // encoding in the file would show up.
  prefixes->SetText(0, prefixes->Rows() - 1, u"\u00fcber");
  // The folder must be known before Save, which writes the lists as well as the language.
  german->SetWordListFolder(U16(folder).c_str());
  langtest::Ptr<IStream> stream(langtest::StreamOf(""));
  ASSERT_EQ(0, german->Save(stream));
  // The second parser shares nothing with the first but the saved bytes and the files in the
  // folder, so equal tables must have come through those.
  langtest::Ptr<iParseTable> again(langtest::ParserFor(langtest::BytesOf(stream)));
  again->SetWordListFolder(U16(folder).c_str());

  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = langtest::ReadFile(folder + "/" + c.file);
    ASSERT_FALSE(bytes.empty()) << "the list is written into the folder";
    std::u16string text;
    // The list is UTF-16 with the low byte first. A leading 0xFF is taken as the start of the byte
    // order mark, and its two bytes are skipped.
    size_t first = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF ? 2 : 0;
    // Two bytes make one character: FC 00 gives 0x00FC, the "ü" looked for. The test on i + 1
    // keeps the pair inside the data.
    for (size_t i = first; i + 1 < bytes.size(); i += 2)
      text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
    EXPECT_NE(text.find(U16(c.line)), std::u16string::npos) << langtest::Utf8(text);
    iParseTable_TableData *stored = german->GetTable(c.key), *loaded = again->GetTable(c.key);
    ASSERT_NE(loaded, nullptr);
    // Equal sizes are required first, so that the loops below stay inside both tables.
    ASSERT_EQ(loaded->Rows(), stored->Rows());
    ASSERT_EQ(loaded->Columns(), stored->Columns());
    for (int r = 0; r < stored->Rows(); ++r)
      for (int column = 0; column < stored->Columns(); ++column) {
        // A null cell and an empty one count as equal here; only the text has to survive.
        const WCHAR *a = stored->Cell(column, r), *b = loaded->Cell(column, r);
        EXPECT_EQ(std::u16string(a ? a : u""), std::u16string(b ? b : u"")) << r << " " << column;
      }
  }
}

TEST_F(WordListsPage, TheNineListPagesAreItsChildrenInOrder) {
  auto *page = Make<iParseTable_PageWordLists>(German());
  INode *node = nullptr;
  // The chain hands out a reference with each node, which is why the loop releases every one it
  // visits.
  ASSERT_EQ(page->GetFirstChild(&node), S_OK);
  for (int i = 0; i < iParseTable_PageWordLists::kChildCount; ++i) {
    ASSERT_NE(node, nullptr) << i;
    EXPECT_EQ(node, static_cast<INode *>(page->Child(i))) << i;
    INode *next = nullptr;
    // The next node is fetched before the current one is released. It starts as null, so a chain
    // that ends early stops the test at the following pass.
    node->GetNext(&next);
    node->Release();
    node = next;
  }
  EXPECT_EQ(node, nullptr) << "nine children";
  // Runs only when the chain is longer than expected, to give back the extra reference.
  if (node) node->Release();
}

TEST_F(WordListsPage, ClassIdentifiersOfThePages) {
  auto *lists = Make<iParseTable_PageWordLists>(German());
  auto *books = Make<iParseTable_WordBooks>(German());
  const struct {
    iParseTable_Page *page;
    GUID expected;
  } cases[] = {
      {lists, {0xCE66BA5F, 0x23A0, 0x1C8A, {0xB5, 0x32, 0xE6, 0x7B, 0x77, 0x04, 0xB7, 0xFA}}},
      {books, {0xFED30CB4, 0x90B6, 0xF3B9, {0xB1, 0xF5, 0xFF, 0x6E, 0x1B, 0xFC, 0xB9, 0x07}}},
  };
  for (const auto &c : cases) {
    CLSID clsid{};
    EXPECT_EQ(c.page->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(IsEqualGuid(clsid, c.expected));
    // A null pointer is refused with an error of its own, after the valid call has succeeded.
    EXPECT_EQ(c.page->GetClassID(nullptr), E_POINTER);
  }
}

}  // namespace
