// End to end: a JScript takes the language settings dialog from the language module's object
// (whose profile names the folder of a copy of the shipped languages), gives it a host that
// counts ApplySettings, sets French and runs it. Posted input chooses German, changes the
// decimal point on the numbers page, adds Italian through "New language" (offered because
// the list lacks it) and confirms both dialogs. A second run changes the decimal point again
// and cancels: No to the question stores nothing.
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <win32/controls.h>
#include <win32/qvtest.h>
#include <win32/wstring.h>

#include "automation/dispargs.h"
#include "classbuild.h"
#include "dlglangsettings.h"
#include "newlang.h"
#include "page_general.h"
#include "parsetable_pages.h"
#include "qvlang.h"
#include "settings/settingsfakes.h"
#include "wordlist_page.h"
#include "support.h"
#include "support/script_env.h"
#include "support/test_env.h"
#include "user/golden.h"

namespace {

// One OleInitialize of a test, undone at its end whatever it answered.
struct OleScope {
  HRESULT result = OleInitialize(nullptr);
  OleScope() = default;
  OleScope(const OleScope &) = delete;
  OleScope &operator=(const OleScope &) = delete;
  ~OleScope() {
    if (SUCCEEDED(result)) OleUninitialize();
  }
};

// The language module's build of the class library for one test, the core's again after it
// (also when an assertion ends the test early).
struct LanguageBuildScope {
  LanguageBuildScope() { ApplyLanguageModuleBuild(); }
  LanguageBuildScope(const LanguageBuildScope &) = delete;
  LanguageBuildScope &operator=(const LanguageBuildScope &) = delete;
  ~LanguageBuildScope() { ApplyCoreBuild(); }
};

namespace fs = std::filesystem;

// One step per timer tick, inside whichever modal loop runs: input queued in one step is
// taken before the next looks at its effect.
std::vector<std::function<bool()>> g_steps;
void CALLBACK StepTimer(HWND, UINT, UINT_PTR, DWORD) {
  static bool running = false;
  if (running || g_steps.empty()) return;
  running = true;
  // A step answering false waits for the next tick (its window is not there yet).
  if (g_steps.front()()) g_steps.erase(g_steps.begin());
  running = false;
}

// The settings dialog's host: the counting host of the settings tests, with the script's
// profile as its profile.
class ScriptHost : public settingstest::Host {
 public:
  ~ScriptHost() override {
    if (scriptProfile) scriptProfile->Release();
  }
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override {
    if (ppv && scriptProfile && IsEqualGuid(riid, IID_IProfileW)) return scriptProfile->QueryInterface(riid, ppv);
    return settingstest::Host::QueryHostInterface(riid, ppv);
  }
  IProfileW *scriptProfile = nullptr;
};

POINT CentreOf(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

void ClickOn(HWND window) {
  POINT p = CentreOf(window);
  qvtest::ui::Click(p.x, p.y);
}

std::u16string TextOf(HWND window) {
  WCHAR text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

// The visible top-level window of this thread whose caption starts with `caption`.
HWND FindDialog(const std::u16string &caption) {
  struct Search {
    std::u16string caption;
    HWND found = nullptr;
  } search{caption};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM param) -> BOOL {
        auto *s = reinterpret_cast<Search *>(param);
        if (!IsWindowVisible(window) || TextOf(window).rfind(s->caption, 0) != 0) return TRUE;
        s->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The visible child of `root` (any depth) with that text.
HWND FindText(HWND root, const std::u16string &text) {
  struct Search {
    std::u16string text;
    HWND found = nullptr;
  } search{text};
  EnumChildWindows(
      root,
      [](HWND window, LPARAM param) -> BOOL {
        auto *s = reinterpret_cast<Search *>(param);
        if (TextOf(window) != s->text || !IsWindowVisible(window)) return TRUE;
        s->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The visible child of `root` (any depth) with that id.
HWND FindChild(HWND root, int id) {
  struct Search {
    int id;
    HWND found = nullptr;
  } search{id};
  EnumChildWindows(
      root,
      [](HWND window, LPARAM param) -> BOOL {
        auto *s = reinterpret_cast<Search *>(param);
        if (GetDlgCtrlID(window) != s->id || !IsWindowVisible(window)) return TRUE;
        s->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::u16string ItemText(HWND tree, HTREEITEM item) {
  WCHAR text[64] = {};
  TVITEMW record{};
  record.mask = TVIF_TEXT | TVIF_HANDLE;
  record.hItem = item;
  record.pszText = text;
  record.cchTextMax = 64;
  SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&record));
  return text;
}

// Depth first, the item whose text is given.
HTREEITEM FindItem(HWND tree, HTREEITEM from, const std::u16string &text) {
  for (HTREEITEM item = from; item;
       item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
    if (ItemText(tree, item) == text) return item;
    auto child = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
    if (HTREEITEM found = FindItem(tree, child, text)) return found;
  }
  return nullptr;
}

void ClickItem(HWND tree, const std::u16string &text) {
  HTREEITEM item = FindItem(tree, reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)), text);
  ASSERT_NE(nullptr, item) << qvtest::Utf8(text);
  RECT r{};
  *reinterpret_cast<HTREEITEM *>(&r) = item;
  ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r)));
  POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ClientToScreen(tree, &p);
  qvtest::ui::Click(p.x, p.y);
}

LCID SelectedLcid(HWND combo) {
  LRESULT index = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  return index < 0 ? 0 : static_cast<LCID>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}

bool Lists(HWND combo, LCID lcid) {
  int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i)
    if (static_cast<LCID>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == lcid) return true;
  return false;
}

// The shipped list without the line of `lcid` (UTF-16 lines).
std::string ListWithout(const std::string &bytes, const char *lcid) {
  std::u16string line = u"\r\n" + qv::FromUtf8(lcid) + u";";
  std::string needle(reinterpret_cast<const char *>(line.data()), line.size() * 2);
  size_t at = bytes.find(needle);
  if (at == std::string::npos || at % 2) return bytes;
  size_t end = bytes.find(std::string("\r\0\n\0", 4), at + 4);
  return bytes.substr(0, at) + (end == std::string::npos ? std::string() : bytes.substr(end));
}

// The capture without the list file's path (a temporary folder of each run).
void ExpectDialogMatches(HWND window, const std::string &name) {
  HWND path = FindChild(window, iParseTable_PageGeneral::kPath);
  if (path) ShowWindow(path, SW_HIDE);
  usertest::ExpectMatchesGolden(window, name);
  if (path) ShowWindow(path, SW_SHOWNA);
}

// The UTF-16 text's bytes, as the list file holds them.
std::string Utf16Bytes(const std::u16string &text) {
  return std::string(reinterpret_cast<const char *>(text.data()), text.size() * 2);
}

TEST(LanguageSettingsScript, GermanChangedItalianAddedThenACancelledChange) {
  // OLE may be on already (S_FALSE) when another test of the binary ran first.
  const OleScope ole;
  ASSERT_TRUE(SUCCEEDED(ole.result));
  const LanguageBuildScope build;
  bWnd::RegisterWindowClass(GetModuleHandleW(nullptr));
  std::string folder = qvtest::FreshFolder("langsettings-script").string();
  std::ifstream in(QV_SOURCE_DIR "/language/data/languages.csv", std::ios::binary);
  std::string shipped((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string list = ListWithout(shipped, "1040");
  ASSERT_LT(list.size(), shipped.size()) << "Italian is out of the list, so that it can be added";
  std::ofstream(folder + "/languages.csv", std::ios::binary) << list;
  for (const char *name : {"1031.langdef", "1036.langdef"})
    fs::copy_file(std::string(QV_SOURCE_DIR "/language/data/") + name, folder + "/" + name);

  auto *host = new ScriptHost;
  auto *object = new iQVlang;
  qvtest::Script script;
  ASSERT_NE(script.engine, nullptr);
  auto *test = new qvtest::TestObject;
  iDlgLangSettings *dialog = nullptr;
  test->Add(u"Attach", [&](WORD, std::vector<VARIANT *> &args, VARIANT *, EXCEPINFO *) {
    if (args.size() < 2 || args[0]->vt != VT_DISPATCH || (args[1]->vt != VT_UNKNOWN && args[1]->vt != VT_DISPATCH))
      return E_INVALIDARG;
    void *self = nullptr;
    if (FAILED(args[0]->pdispVal->QueryInterface(iDlgLangSettings::kSelfId, &self))) return E_NOINTERFACE;
    dialog = static_cast<iDlgLangSettings *>(self);
    dialog->Release();  // the script holds it
    if (FAILED(args[1]->punkVal->QueryInterface(IID_IProfileW, reinterpret_cast<void **>(&host->scriptProfile))))
      return E_NOINTERFACE;
    return dialog->SetHost(static_cast<IHostDepends *>(host));
  });
  script.site->AddItem(u"lang", static_cast<IUnknown *>(object->AsDispatch()));
  script.site->AddItem(u"test", static_cast<IDispatchEx *>(test));
  ASSERT_EQ(script.engine->AddNamedItem(u"lang", SCRIPTITEM_ISVISIBLE), S_OK);
  ASSERT_EQ(script.engine->AddNamedItem(u"test", SCRIPTITEM_ISVISIBLE), S_OK);
  test->Release();

  HWND window = nullptr, combo = nullptr;
  LCID opened = 0, switched = 0, added = 0;
  bool offered = false, italianListed = false, germanOffered = true, wordListEdited = false;
  std::u16string typed;
  int itemsOffered = -1;
  auto settings = [&]() {
    window = dialog ? dialog->GetHwnd() : nullptr;
    combo = dialog ? dialog->Combo() : nullptr;
    return window && IsWindowVisible(window) && combo;
  };
  auto typeDecimal = [&](const char16_t *text) {
    HWND page = FindText(window, u"Numbers");
    HWND edit = page ? GetDlgItem(page, iParseTable_PageNumbers::kDecimal) : nullptr;
    if (!edit) return false;
    ClickOn(edit);
    qvtest::ui::Press(VK_HOME);
    qvtest::ui::Press(VK_END, true);
    qvtest::ui::Type(text);
    return true;
  };
  g_steps = {
      // The first run: French, then German chosen in the combo.
      [&] {
        if (!settings()) return false;
        opened = SelectedLcid(combo);
        ExpectDialogMatches(window, "language_dialog_french");
        ClickOn(combo);
        qvtest::ui::Type(u"G");
        qvtest::ui::Press(VK_RETURN);
        return true;
      },
      [&] {
        switched = dialog->Language() ? dialog->Language()->Lcid() : 0;
        ClickItem(dialog->GetTreeWindow(), u"Numbers");
        return true;
      },
      [&] { return typeDecimal(u"~"); },
      [&] {
        HWND edit = GetDlgItem(FindText(window, u"Numbers"), iParseTable_PageNumbers::kDecimal);
        typed = edit ? TextOf(edit) : u"";
        ClickItem(dialog->GetTreeWindow(), ItemText(dialog->GetTreeWindow(), reinterpret_cast<HTREEITEM>(SendMessageW(
                                                                                 dialog->GetTreeWindow(), TVM_GETNEXTITEM, TVGN_ROOT, 0))));
        return true;
      },
      [&] {
        HWND button = FindChild(window, iParseTable_PageGeneral::kNewLanguage);
        if (!button) return false;
        ClickOn(button);
        return true;
      },
      // The new-language dialog: Italian picked from the languages the list lacks.
      [&] {
        HWND picker = FindDialog(u"New language");
        if (!picker) return false;
        HWND list = GetDlgItem(picker, CNewLang::kList);
        itemsOffered = static_cast<int>(SendMessageW(list, CB_GETCOUNT, 0, 0));
        germanOffered = Lists(list, 1031);
        LRESULT italian = SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(u"Italian (Italy)"));
        offered = italian >= 0;
        ClickOn(list);
        qvtest::ui::Press(VK_HOME);
        for (LRESULT i = 0; i < italian; ++i) qvtest::ui::Press(VK_DOWN);
        qvtest::ui::Press(VK_RETURN);
        return true;
      },
      [&] {
        HWND picker = FindDialog(u"New language");
        usertest::ExpectMatchesGolden(picker, "language_dialog_new_italian");
        ClickOn(GetDlgItem(picker, IDOK));
        return true;
      },
      [&] {
        if (FindDialog(u"New language")) return false;
        italianListed = Lists(combo, 1040);
        added = SelectedLcid(combo);
        ExpectDialogMatches(window, "language_dialog_italian_added");
        ClickOn(FindText(window, u"OK"));
        return true;
      },
      // The second run: German's decimal point changed once more, then Cancel, and No.
      [&] {
        if (!settings() || !dialog->Language() || dialog->Language()->Lcid() != 1031) return false;
        ClickItem(dialog->GetTreeWindow(), u"Suffixes");
        return true;
      },
      [&] {
        // A suffix entered as the list's in-place edit enters it when it ends.
        int index = dialog->CurrentIndex();
        IPropertyPage *shown = index >= 0 ? dialog->Pages()[static_cast<UINT>(index)].Shown() : nullptr;
        auto *suffixes = static_cast<biPageEditWordList *>(shown);
        wordListEdited = suffixes && suffixes->DataHandler()->SetText(0, 0, u"-zzq") == 1;
        return true;
      },
      [&] {
        // The question (text 1453) is answered No.
        qvtest::ui::QueueMessageBoxAnswer(IDNO);
        ClickOn(FindText(window, u"Cancel"));
        return true;
      },
  };
  UINT_PTR timer = SetTimer(nullptr, 0, 40, StepTimer);
  std::u16string folderText = qv::FromUtf8(folder);
  EXPECT_EQ(script.EvalText(u"var p = lang.Profile; p.Path.LanguageSettings = '" + folderText +
                            u"'; var d = lang.Settings; test.Attach(d, p); d.Language = 1036;"
                            u"var first = d.DoModal(0); var last = d.Language; d.Language = 1031;"
                            u"var second = d.DoModal(0); first + ',' + last + ',' + second"),
            u"1,1040,2");
  KillTimer(nullptr, timer);
  qvtest::ui::ClearMessageBoxAnswers();
  EXPECT_TRUE(g_steps.empty()) << g_steps.size() << " steps left";
  g_steps.clear();

  EXPECT_EQ(1036u, opened);
  EXPECT_EQ(1031u, switched);
  EXPECT_TRUE(offered);
  EXPECT_FALSE(germanOffered) << "only languages the list lacks";
  EXPECT_GT(itemsOffered, 0);
  EXPECT_TRUE(italianListed);
  EXPECT_EQ(1040u, added);
  EXPECT_EQ(u"~", typed);
  EXPECT_TRUE(wordListEdited);
  // The framework's OK tells the host, and the dialog's own save walk after the language is
  // stored once more; the cancelled run tells it nothing.
  EXPECT_EQ(2, host->applied);

  std::string languages = langtest::ReadFile(folder + "/languages.csv");
  EXPECT_NE(std::string::npos, languages.find(Utf16Bytes(u"1040;IT-IT;")))
      << "the list on disk holds Italian with its short code";
  EXPECT_NE(std::string::npos, languages.find(Utf16Bytes(u"DE-DE, DEU, de_DE")))
      << "German's alternative codes are kept";
  std::string german = langtest::ReadFile(folder + "/1031.langdef");
  EXPECT_NE(std::string::npos, german.find("~")) << "the first run's decimal point";
  EXPECT_EQ(std::string::npos, german.find("zzq")) << "the cancelled change is not stored";
  EXPECT_TRUE(fs::exists(folder + "/1036.langdef"));

  object->Release();
  host->Release();
}

}  // namespace
