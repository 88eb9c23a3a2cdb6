// The dictionary page over German: the file names it keeps relative to the language
// settings folder, the dialog's initial file, and the dictionary path stored as the
// language's "Hunspell.dictionary", chosen through the file dialog.
#include <filesystem>
#include <fstream>
#include <string>
#include <gtest/gtest.h>
#include <win32/qvtest.h>
#include <win32/wstring.h>

#include "page_wordbooks.h"
#include "pagetest.h"
#include "support/fakeprofile.h"

namespace {

namespace fs = std::filesystem;
using pagetest::PageFixture;

// A host whose profile names the language settings folder.
class CProfileHost final : public IHostDepends {
 public:
  CProfileHost() : profile(new qvtest::FakeProfile) {}
  ~CProfileHost() { profile->Release(); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGuid(riid, IID_IUnknown) && !IsEqualGuid(riid, IID_IHostDepends)) return E_NOINTERFACE;
    *ppv = static_cast<IHostDepends *>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override { return profile->QueryInterface(riid, ppv); }
  qvtest::FakeProfile *profile;
};

std::u16string U16(const std::string &text) { return qv::FromUtf8(text); }

void Touch(const std::string &path) { std::ofstream(path) << "1\n"; }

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
      {"elsewhere", u"/tmp/de.dic", u"/home/lang", u"/tmp/de.dic"},
      {"no folder", u"/tmp/de.dic", u"", u"/tmp/de.dic"},
      {"the folder itself", u"/home/lang", u"/home/lang", u"/home/lang"},
  };
  for (const auto &c : cases) EXPECT_EQ(StoredFileName(c.chosen, c.folder), c.kept) << c.name;
}

TEST_F(DictionaryPage, TheDialogOpensOnAnExistingFile) {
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
  WCHAR shown[64] = {u'x'};
  GetWindowTextW(GetDlgItem(rows, iParseTable_WordBooks::kPath), shown, 64);
  EXPECT_EQ(std::u16string(shown), u"") << "German has no dictionary";
  page->ReadControls(page->GetHwnd());
  EXPECT_EQ(Extra(german), u"") << "stored, empty";
  EXPECT_NE(SavedSettings(german).find("name=\"Hunspell.dictionary\""), std::string::npos);
}

TEST_F(DictionaryPage, AChosenDictionaryIsStoredRelative) {
  iParseTable *german = German();
  CProfileHost host;
  host.profile->paths[u"LanguageSettings"] = U16(folder);
  Touch(folder + "/de_DE.dic");
  auto *page = Make<iParseTable_WordBooks>(german, static_cast<IHostDepends *>(&host));
  HWND rows = page->Rows().GetHwnd();
  ASSERT_NE(rows, nullptr);
  qvtest::ui::QueueFileDialogAnswer(U16(folder) + u"/de_DE.dic");
  SendMessageW(GetDlgItem(rows, iParseTable_WordBooks::kOpen), BM_CLICK, 0, 0);
  WCHAR shown[600] = {};
  GetWindowTextW(GetDlgItem(rows, iParseTable_WordBooks::kPath), shown, 600);
  EXPECT_EQ(std::u16string(shown), u"de_DE.dic") << "without the folder";
  page->ReadControls(page->GetHwnd());
  EXPECT_EQ(Extra(german), u"de_DE.dic");
  // Shown again from the language.
  SetWindowTextW(GetDlgItem(rows, iParseTable_WordBooks::kPath), u"");
  page->FillControls(page->GetHwnd());
  GetWindowTextW(GetDlgItem(rows, iParseTable_WordBooks::kPath), shown, 600);
  EXPECT_EQ(std::u16string(shown), u"de_DE.dic");
  // A cancelled dialog changes nothing.
  qvtest::ui::QueueFileDialogAnswer(u"/tmp/other.dic", IDCANCEL);
  SendMessageW(GetDlgItem(rows, iParseTable_WordBooks::kOpen), BM_CLICK, 0, 0);
  GetWindowTextW(GetDlgItem(rows, iParseTable_WordBooks::kPath), shown, 600);
  EXPECT_EQ(std::u16string(shown), u"de_DE.dic");
  page->SetHost(nullptr);
}

TEST_F(DictionaryPage, WithoutLanguageOrWindowNothingIsDone) {
  iParseTable *german = German();
  auto *detached = new iParseTable_WordBooks(german);
  EXPECT_EQ(detached->LoadSettings(german), S_FALSE) << "no window";
  EXPECT_EQ(detached->SaveSettings(german), S_FALSE);
  auto *page = Make<iParseTable_WordBooks>(german, static_cast<IHostDepends *>(&plainHost));
  EXPECT_EQ(page->LoadSettings(nullptr), S_FALSE);
  EXPECT_EQ(page->SaveSettings(nullptr), S_FALSE);
  EXPECT_EQ(Extra(german), u"(none)") << "nothing stored";
  static_cast<IPropertyPage *>(detached)->Release();
}

}  // namespace
