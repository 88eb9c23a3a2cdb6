// The language selection page: the language object's row requests, switching and storing
// rows, the view's events, new rows and the page tree below the page.
#include <filesystem>
#include <fstream>
#include <win32/qvtest.h>
#include <win32/wstring.h>
#include "page_general.h"
#include "pagetest.h"

using namespace pagetest;

namespace {
namespace fs = std::filesystem;

constexpr int kGermanRow = 2;  // 1031 in the shipped list
constexpr int kFrenchRow = 4;  // 1036

class SelectionPage : public LanguageFixture {
 protected:
  void SetUp() override {
    LanguageFixture::SetUp();
    INode *node = nullptr;
    ASSERT_EQ(S_OK, German()->GetSettingsPages(0, &node));
    root.p = node;
    page = German()->SelectionPage();
    ASSERT_NE(nullptr, page);
  }
  void TearDown() override {
    if (root.p) root.p->Release();
    root.p = nullptr;
    LanguageFixture::TearDown();
  }
  std::u16string Decimal() {
    WCHAR text[16] = {};
    ULONG size = 16;
    German()->GetLocaleInfo(LOCALE_SDECIMAL, text, &size);
    return text;
  }
  std::string FileOf(const char *name) { return langtest::ReadFile(folder + "/" + name); }

  Ptr<INode> root;
  iParseTable_PageGeneral *page = nullptr;
};

TEST_F(SelectionPage, RowAccessAnswersTheDatabaseAndNothingWithoutOne) {
  EXPECT_EQ(12u, German()->GetLanguageCount());
  EXPECT_EQ(u"German (Germany)", German()->GetLanguageName(kGermanRow));
  EXPECT_EQ(1036u, German()->GetLanguageLcid(kFrenchRow));
  EXPECT_EQ(u"", German()->GetLanguageName(12));
  EXPECT_EQ(0u, German()->GetLanguageLcid(-1));
  EXPECT_EQ(-1, German()->GetSelectedLanguage());
  iParseTable *blank = Blank(1031);
  EXPECT_EQ(0u, blank->GetLanguageCount());
  EXPECT_EQ(u"", blank->GetLanguageName(0));
  EXPECT_EQ(0u, blank->GetLanguageLcid(0));
  EXPECT_EQ(-1, blank->GetSelectedLanguage());
  EXPECT_EQ(-1, blank->SelectLanguageLcid(1031));
  EXPECT_EQ(-1, blank->SelectLanguageIndex(0));
  // Handed a database, the blank object and its page see its rows.
  blank->SetLanguageDatabase(static_cast<IResolveLanguage *>(db.p));
  EXPECT_EQ(12u, blank->GetLanguageCount());
  INode *node = nullptr;
  ASSERT_EQ(S_OK, blank->GetSettingsPages(1031, &node));
  Ptr<INode> blankRoot(node);
  EXPECT_EQ(db.p, blank->SelectionPage()->Database());
  EXPECT_EQ(E_POINTER, blank->GetSettingsPages(0, nullptr));
}

TEST_F(SelectionPage, SelectingTheCurrentRowDoesNothing) {
  ASSERT_EQ(kGermanRow, German()->SelectLanguageLcid(1031));
  EXPECT_EQ(kGermanRow, German()->GetSelectedLanguage());
  ASSERT_EQ(S_OK, German()->SetValueText(LOCALE_SDECIMAL, u"#", 1));
  EXPECT_EQ(kGermanRow, German()->SelectLanguageLcid(1031));
  EXPECT_EQ(kGermanRow, German()->SelectLanguageIndex(kGermanRow));
  EXPECT_EQ(u"#", Decimal());  // not loaded again
  // Forced, the row is stored and loaded again.
  EXPECT_EQ(kGermanRow, German()->SelectLanguageIndex(kGermanRow, true));
  EXPECT_EQ(u"#", Decimal());
  EXPECT_NE(std::string::npos, FileOf("1031.langdef").find("#"));
}

TEST_F(SelectionPage, SwitchingStoresTheLanguageItLeaves) {
  ASSERT_EQ(kGermanRow, German()->SelectLanguageLcid(1031));
  ASSERT_EQ(S_OK, German()->SetValueText(LOCALE_SDECIMAL, u";", 1));
  ASSERT_EQ(kFrenchRow, German()->SelectLanguageIndex(kFrenchRow));
  EXPECT_EQ(1036u, German()->Lcid());
  EXPECT_TRUE(fs::exists(folder + "/1036.langdef"));  // made for the language
  ASSERT_EQ(kGermanRow, German()->SelectLanguageLcid(1031));
  EXPECT_EQ(u";", Decimal());
  EXPECT_EQ(1031u, German()->Lcid());
  // The row's short code and alternative names follow the stored language.
  EXPECT_EQ(std::u16string(u"de-DE"), db->List().CellText(kGermanRow, u"ShortLang"));
}

TEST_F(SelectionPage, ALanguageTheDatabaseLacksLeavesNoCurrentRow) {
  ASSERT_EQ(kGermanRow, German()->SelectLanguageLcid(1031));
  EXPECT_EQ(-1, German()->SelectLanguageLcid(0x0425));
  EXPECT_EQ(-1, German()->GetSelectedLanguage());
  // Leaving with -1 stores the current row and keeps it current.
  ASSERT_EQ(kGermanRow, German()->SelectLanguageLcid(1031));
  ASSERT_EQ(S_OK, German()->SetValueText(LOCALE_SDECIMAL, u"$", 1));
  EXPECT_EQ(-1, German()->SelectLanguageIndex(-1, true));
  EXPECT_EQ(kGermanRow, German()->GetSelectedLanguage());
  EXPECT_NE(std::string::npos, FileOf("1031.langdef").find("$"));
}

TEST_F(SelectionPage, AStoreThatCannotReplaceTheFileIsReported) {
  ASSERT_EQ(kGermanRow, German()->SelectLanguageLcid(1031));
  // The language file replaced by a folder with content: the finished file cannot be
  // moved over it.
  fs::remove(folder + "/1031.langdef");
  fs::create_directories(folder + "/1031.langdef/kept");
  EXPECT_TRUE(FAILED(page->StoreRow(kGermanRow)));
  EXPECT_TRUE(fs::is_directory(folder + "/1031.langdef/kept"));
  // Nothing is left beside it.
  int files = 0;
  for (const auto &entry : fs::directory_iterator(folder)) files += entry.path().filename().string().rfind("1031", 0) == 0;
  EXPECT_EQ(1, files);
}

// The page's save answers what the store of the language and the save of the list did.
TEST_F(SelectionPage, ASaveThatFailsIsThePagesAnswer) {
  const struct {
    const char *name;
    bool languageBlocked;  // else the list
  } cases[] = {{"the language file cannot be replaced", true}, {"the list cannot be written", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(kGermanRow, German()->SelectLanguageLcid(1031));
    ASSERT_EQ(S_OK, page->SaveValues());
    const std::string blocked = folder + (c.languageBlocked ? "/1031.langdef" : "/languages.csv");
    const std::string before = langtest::ReadFile(blocked);
    fs::permissions(blocked, fs::perms::owner_read);
    qvtest::ui::QueueMessageBoxAnswer(IDOK);  // the failure is told
    EXPECT_TRUE(FAILED(page->SaveValues()));
    qvtest::ui::ClearMessageBoxAnswers();
    fs::permissions(blocked, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(before, langtest::ReadFile(blocked));
  }
}

TEST_F(SelectionPage, ViewEventsSwitchAndStoreUnlessThePageMovesTheSelection) {
  auto &events = page->Events();
  ASSERT_EQ(S_OK, events.OnSelectItem(nullptr, kGermanRow));
  EXPECT_EQ(kGermanRow, German()->GetSelectedLanguage());
  ASSERT_EQ(S_OK, German()->SetValueText(LOCALE_SDECIMAL, u"!", 1));
  EXPECT_EQ(S_OK, events.OnUnselect(nullptr, kGermanRow));
  EXPECT_NE(std::string::npos, FileOf("1031.langdef").find("!"));
  // While the page moves the selection itself, nothing happens.
  events.busy = 1;
  EXPECT_EQ(S_OK, events.OnSelectItem(nullptr, kFrenchRow));
  unsigned items[] = {kFrenchRow};
  EXPECT_EQ(S_OK, events.OnSelectionChanged(nullptr, items, 1));
  EXPECT_EQ(kGermanRow, German()->GetSelectedLanguage());
  events.busy = 0;
  EXPECT_EQ(E_FAIL, events.OnSelectionChanged(nullptr, nullptr, 0));
  EXPECT_EQ(E_FAIL, events.OnSelectionChanged(nullptr, items, 0));
  EXPECT_EQ(S_OK, events.OnSelectionChanged(nullptr, items, 1));
  EXPECT_EQ(kFrenchRow, German()->GetSelectedLanguage());
  EXPECT_EQ(E_NOTIMPL, events.OnHeaderClick(nullptr, 0));
  // The sink answers as the page.
  ITreeListEvents *asked = nullptr;
  ASSERT_EQ(S_OK, static_cast<INode *>(page)->QueryInterface(IID_ITreeListEvents, reinterpret_cast<void **>(&asked)));
  EXPECT_EQ(static_cast<ITreeListEvents *>(&events), asked);
  asked->Release();
}

TEST_F(SelectionPage, NewRowsTakeTheUsersNameOrTheSystemsAndAShortCode) {
  struct Case {
    const char *title;
    LCID lcid;
    const WCHAR *userName;
    std::u16string language, shortLang;
  } cases[] = {
      {"system name", 1040, nullptr, u"", u"IT-IT"},
      {"user name", 1040, u"Italiano del nord", u"Italiano del nord", u"IT-IT"},
      {"empty user name", 1043, u"", u"", u"NL-NL"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.title);
    int row = db->List().AddLanguage(c.lcid);
    ASSERT_EQ(1, page->InitNewRow(row, c.lcid, c.userName));
    WCHAR system[256] = {};
    ::GetLocaleInfoW(c.lcid, LOCALE_SLANGUAGE, system, 256);
    std::u16string expected = c.language.empty() ? std::u16string(system) : c.language;
    EXPECT_EQ(expected, std::u16string(db->List().CellText(static_cast<UINT>(row), u"Language")));
    EXPECT_EQ(c.shortLang, std::u16string(db->List().CellText(static_cast<UINT>(row), u"ShortLang")));
    EXPECT_EQ(c.lcid, German()->Lcid());
  }
  // A language with its own short name keeps it.
  int row = db->List().AddLanguage(1040);
  ASSERT_EQ(1, page->InitNewRow(row, 1040, nullptr));
  German()->SetLanguageNames(1040, u"it-XX", u"");
  WCHAR code[16] = {};
  EXPECT_EQ(5, German()->GetShortCode(code, 16));
  EXPECT_EQ(std::u16string(u"it-XX"), std::u16string(code));
  EXPECT_EQ(0, Blank(1040)->SelectionPage() ? 1 : 0);
}

// Counts the pages a walk enters; refuses to enter when asked.
class CountingWalk : public bUnk, public INodeWalk {
 public:
  explicit CountingWalk(bool refuse) : refuse(refuse) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return bUnk::QueryInterface(riid, ppv); }
  QV_UNK_FORWARD(bUnk)
  HRESULT Enter(INode *) override {
    ++entered;
    if (depth++ == 1) ++children;
    return refuse ? 1 : 0;
  }
  HRESULT Leave(INode *) override {
    ++left;
    --depth;
    return S_OK;
  }
  bool refuse;
  int entered = 0, left = 0, depth = 0, children = 0;
};

TEST_F(SelectionPage, WalkEntersThePageAndItsNineChildren) {
  CountingWalk refusing(true);
  ASSERT_EQ(S_OK, root->Walk(&refusing));
  EXPECT_EQ(1, refusing.entered);
  EXPECT_EQ(0, refusing.left);
  CountingWalk walk(false);
  ASSERT_EQ(S_OK, root->Walk(&walk));
  EXPECT_EQ(9, walk.children);
  // The word-list page holds the nine word-list pages.
  EXPECT_EQ(19, walk.entered);
  EXPECT_EQ(19, walk.left);
  CLSID id{};
  IPersist *persist = nullptr;
  ASSERT_EQ(S_OK, root->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist)));
  ASSERT_EQ(S_OK, persist->GetClassID(&id));
  persist->Release();
  const GUID expected = {0x14FAA595, 0x816F, 0xD549, {0x9C, 0xBF, 0x13, 0x2D, 0xD6, 0xAB, 0xFB, 0xC8}};
  EXPECT_TRUE(IsEqualGuid(expected, id));
}

}  // namespace

namespace {

// The shipped settings files carry no alternative short codes; the list does.
TEST_F(SelectionPage, TheListsAlternativeCodesSurviveVisitingAndStoringALanguage) {
  const std::u16string shipped = db->List().CellText(kFrenchRow, u"AltLang");
  ASSERT_FALSE(shipped.empty());
  ASSERT_EQ(kFrenchRow, German()->SelectLanguageLcid(1036));
  std::u16string held;
  EXPECT_EQ(S_OK, German()->GetValueText(QVLT_ALTNAMES, held));
  EXPECT_EQ(shipped, held) << "the language takes the list's codes";
  ASSERT_EQ(kGermanRow, German()->SelectLanguageLcid(1031));  // French is stored
  EXPECT_EQ(shipped, std::u16string(db->List().CellText(kFrenchRow, u"AltLang")));
  // Codes the language holds are the ones the row gets.
  ASSERT_EQ(S_OK, German()->SetValueText(QVLT_ALTNAMES, u"DEU", 3));
  ASSERT_EQ(kFrenchRow, German()->SelectLanguageLcid(1036));
  EXPECT_EQ(u"DEU", std::u16string(db->List().CellText(kGermanRow, u"AltLang")));
}

}  // namespace
