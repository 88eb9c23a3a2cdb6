// Interface texts: the fallback order of a language folder (resource.ini, the language
// resource module, the own string table, the translator), language switches, the
// search for language modules and for the interface-text module.
#include "lang/multilang.h"

#include "format/printparam.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
#include <sys/stat.h>
#include <win32/file.h>
#include <win32/gdi.h>
#include <win32/menu.h>
#include <win32/nls.h>
#include <win32/resource.h>
#include <win32/wstring.h>

#include "support/sweep.h"
#include "support/test_env.h"

namespace {

std::u16string W(const std::string &s) { return qv::FromUtf8(s); }

// FALSE lets the copy replace a file that is already there.
bool Copy(const std::string &from, const std::string &to) {
  return CopyFileW(W(from).c_str(), W(to).c_str(), FALSE) != 0;
}

// Exposes what tests look at beyond the public members.
class TestTexts : public bMultiLangModule {
 public:
  using bMultiLangModule::bMultiLangModule;
  // The number of blocks the text pool holds; the tests use it to see that a language switch
  // empties the pool.
  UINT PooledBlocks() const { return texts.BlockCount(); }
};

// The test module copied into a folder of its own beside the translating stand-in of
// QVUiText, and a language folder holding its German resources and resource.ini.
class TextsTest : public ::testing::Test {
 protected:
  // Every test gets its own copies, because they delete a language module or move the module away
  // from its neighbours. A copy that fails ends the set-up and the test body does not run.
  void SetUp() override {
    std::string home = qvtest::Home();
    app = home + "/app";
    languages = home + "/languages";
    // Language folders are named by the decimal language number: 1031 is 0x407, German. The tests
    // take 1036, French, as the language without a folder.
    std::string german = languages + "/1031";
    // Parents come before children, as mkdir creates one level at a time.
    for (const std::string &folder : {app, languages, german}) mkdir(folder.c_str(), 0700);
    std::string bin = QV_BIN_DIR;
    ASSERT_TRUE(Copy(bin + "/QVTestTexts.dll", app + "/QVTestTexts.dll"));
    // Renamed on the way: a module looks for QVUiText.dll beside itself, and this one, unlike the
    // one in bin/, answers with texts the tests can recognise.
    ASSERT_TRUE(Copy(bin + "/QVTestUiText.dll", app + "/QVUiText.dll"));
    languageModule = german + "/texts-de.dll";
    ASSERT_TRUE(Copy(bin + "/QVTestTextsDe.dll", languageModule));
    // A German module of another name, and files that are no modules at all.
    ASSERT_TRUE(Copy(bin + "/QVTestFrameA.dll", german + "/frame.dll"));
    ASSERT_TRUE(Copy(std::string(QV_TEST_DATA) + "/lang/1031/resource.ini", german + "/resource.ini"));
    ASSERT_TRUE(Copy(std::string(QV_TEST_DATA) + "/lang/1031/notes.txt", german + "/notes.txt"));
    // Loaded from the copy, after everything is in place, so that the search beside the module
    // meets the files above and not those in bin/.
    module = LoadLibraryW(W(app + "/QVTestTexts.dll").c_str());
    ASSERT_NE(module, nullptr);
  }
  void TearDown() override {
    // Also runs when the set-up stopped early, so the module may be null. The TestTexts objects
    // are locals of the test bodies and are gone by now; they need the module while they live.
    if (module) FreeLibrary(module);
  }
  std::u16string Text(TestTexts &texts, UINT number) {
    WCHAR buffer[bMultiLangModule::kTextRoom];
    int n = texts.LoadString(number, buffer, bMultiLangModule::kTextRoom);
    // The answer must be the length without the terminator. EXPECT and not ASSERT, because ASSERT
    // leaves by a plain return, which a function with a result cannot have.
    EXPECT_EQ(n, static_cast<int>(std::u16string(buffer).size()));
    return buffer;
  }

  std::string app, languages, languageModule;
  HMODULE module = nullptr;
};

TEST_F(TextsTest, BindingReadsTheModulesVersionAndFindsQVUiTextBesideIt) {
  TestTexts texts(module);
  // 0x409 is US English, the language of the module itself. Until a language is set, all three
  // languages are the same and the resources are the module's own.
  EXPECT_EQ(texts.NativeLanguage(), 0x409u);
  EXPECT_EQ(texts.InterfaceLanguage(), 0x409u);
  EXPECT_EQ(texts.ResourceLanguage(), 0x409u);
  EXPECT_EQ(texts.Resources(), module);
  EXPECT_EQ(std::u16string(texts.InternalName()), u"QVTestTexts");
  EXPECT_NE(texts.TextModule(), nullptr);
  WCHAR folder[bMultiLangModule::kPathRoom];
  int n = texts.GetModuleFolder(folder, bMultiLangModule::kPathRoom);
  // The folder comes with its closing slash, and n counts it, so a file name can be put straight
  // behind it.
  EXPECT_EQ(qv::ToUtf8(std::u16string(folder, n)), app + "/");
}

TEST_F(TextsTest, TextsFallBackFromTheIniFileToTheLanguageModuleToTheOwnTableToTheTranslator) {
  TestTexts texts(module);
  ASSERT_EQ(texts.SetLanguage(W(languages).c_str(), 1031), 1);
  EXPECT_EQ(texts.InterfaceLanguage(), 1031u);
  EXPECT_EQ(texts.ResourceLanguage(), 1031u);
  struct Case {
    UINT number;
    std::u16string text;
  } cases[] = {
      {1, u"ini \"one\"\nline\ttab\\endq"},  // resource.ini, escapes undone
      {2, u"de two"},                         // empty in resource.ini: the language module
      {3, u"de three"},
      {4, u"translated four"},                // only in the own table: QVUiText translates it
      {5, u"own five"},                       // the translator has nothing: the own text
  };
  for (const Case &c : cases) EXPECT_EQ(Text(texts, c.number), c.text) << c.number;
  // LoadString leaves an unknown number empty, whereas GetString shows the number itself, or the
  // caller's default if there is one.
  EXPECT_EQ(Text(texts, 999), u"");
  EXPECT_EQ(std::u16string(texts.GetString(999)), u"#999");
  EXPECT_EQ(std::u16string(texts.GetString(999, u"fallback")), u"fallback");
  EXPECT_EQ(std::u16string(texts.GetString(3)), u"de three");
  // A short buffer gets a cut, closed text.
  WCHAR shortBuffer[4];
  // The room of 4 includes the terminator: three characters fit, and the answer is the 3 copied,
  // not the length of the whole text.
  EXPECT_EQ(texts.LoadString(1, shortBuffer, 4), 3);
  EXPECT_EQ(std::u16string(shortBuffer), u"ini");
}

TEST_F(TextsTest, FormattedTextsFillTheirPlaceholders) {
  TestTexts texts(module);
  CPrintParam parameters;
  parameters.AddInt(7).AddString(u"a.xlf");
  // The number is added first but stands last in the result, so the text and not the order of
  // adding decides where a parameter goes.
  EXPECT_EQ(std::u16string(texts.FormatString(6, parameters)), u"a.xlf: line 7");
  // An unknown number gives an empty text here, not the "#999" of GetString.
  EXPECT_EQ(std::u16string(texts.FormatString(999, parameters)), u"");
}

// Filters and checks of a module share its texts and ask for them on the check run's threads
// (300 rounds a thread in the test command, 3,000 with QV_FULL_SWEEPS=1).
TEST_F(TextsTest, TextsAreHandedOutToSeveralThreadsAtOnce) {
  TestTexts texts(module);
  constexpr int kThreads = 8;
  const int kRounds = qvtest::StressCount(300, 3000);
  // Has its full size before the first thread starts. Each thread then appends to its own inner
  // vector, so the list needs no lock and the texts object is what the threads share.
  std::vector<std::vector<const WCHAR *>> handedOut(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // One set of parameters for each thread, with the thread's number in it, so that a text
      // handed to the wrong thread is noticed.
      CPrintParam parameters;
      parameters.AddInt(t).AddString(u"a.xlf");
      for (int i = 0; i < kRounds; ++i) {
        // Each round appends two pointers, the plain text at an even index and the formatted one
        // behind it; the check below steps by two for this reason.
        handedOut[t].push_back(texts.GetString(3));
        handedOut[t].push_back(texts.FormatString(6, parameters));
      }
    });
  // The texts are compared after all threads have ended. A pointer must still lead to the same
  // text after thousands of later requests, so storage that is moved or used again would show.
  for (std::thread &thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    std::u16string formatted = u"a.xlf: line " + W(std::to_string(t));
    for (size_t i = 0; i < handedOut[t].size(); i += 2) {
      ASSERT_EQ(std::u16string(handedOut[t][i]), u"own three") << t;
      ASSERT_EQ(std::u16string(handedOut[t][i + 1]), formatted) << t;
    }
  }
}

TEST_F(TextsTest, TheLanguageModuleIsMappedAsDataAndNeverRun) {
  // Cleared first, since a value left in the environment would look as if the language module had
  // run.
  unsetenv("QV_TEXTS_LANGUAGE_MODULE_RAN");
  TestTexts texts(module);
  ASSERT_EQ(texts.SetLanguage(W(languages).c_str(), 1031), 1);
  HMODULE resources = texts.Resources();
  ASSERT_NE(resources, module);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(resources) & 1, 1u);  // a data-file handle
  // A module mapped as data has no entry points to hand out, so the lookup finds nothing.
  EXPECT_EQ(GetProcAddress(resources, "DllMain"), nullptr);
  EXPECT_EQ(std::getenv("QV_TEXTS_LANGUAGE_MODULE_RAN"), nullptr);

  WCHAR path[bMultiLangModule::kPathRoom];
  HMODULE found = nullptr;
  // Answers the length of the path and, where asked, the mapped module as well. The folder also
  // holds a module of another name and files that are no modules, which the search has to pass
  // over.
  int n = bMultiLangModule::FindLanguageModule(u"QVTestTexts", 1031, W(languages + "/1031").c_str(), path,
                                               bMultiLangModule::kPathRoom, &found);
  EXPECT_EQ(qv::ToUtf8(std::u16string(path, n)), languageModule);
  EXPECT_EQ(found, resources);  // the same mapping, counted once more
  // The handle from the search carries a count of its own; the texts object keeps its own one and
  // goes on using the mapping.
  FreeLibrary(found);
  // Both the language and the internal name must fit: the German folder has nothing for 1036, and
  // nothing for a module called "Other". The last argument may be null when only the path is
  // wanted.
  EXPECT_EQ(bMultiLangModule::FindLanguageModule(u"QVTestTexts", 1036, W(languages + "/1031").c_str(), path,
                                                 bMultiLangModule::kPathRoom, nullptr),
            0);
  EXPECT_EQ(bMultiLangModule::FindLanguageModule(u"Other", 1031, W(languages + "/1031").c_str(), path,
                                                 bMultiLangModule::kPathRoom, nullptr),
            0);
  EXPECT_EQ(std::getenv("QV_TEXTS_LANGUAGE_MODULE_RAN"), nullptr);
}

TEST_F(TextsTest, ResourcesComeFromTheLanguageModuleWithTheOwnModuleAsFallback) {
  TestTexts texts(module);
  ASSERT_EQ(texts.SetLanguage(W(languages).c_str(), 1031), 1);
  DWORD size = 0;
  // Turns the bytes into a string up to their first zero, so the test resources must be stored
  // with a terminator. The size goes to the outer variable and is overwritten by each call.
  auto data = [&](UINT number) {
    const void *bytes = texts.LoadResourceData(RT_RCDATA, MAKEINTRESOURCEW(number), &size);
    return bytes ? std::string(static_cast<const char *>(bytes)) : std::string("(none)");
  };
  EXPECT_EQ(data(200), "de data");
  EXPECT_EQ(data(201), "own only data");
  EXPECT_EQ(data(202), "(none)");
  // Left by the call for 202: data that is not found sets the size to 0 rather than keeping the
  // one of 201.
  EXPECT_EQ(size, 0u);
  EXPECT_NE(texts.LoadDialogTemplate(100, &size), nullptr);
  EXPECT_GT(size, 0u);
  // Comparing addresses shows which module a template comes from: 100 is taken from the language
  // module, 101 from the own one, and 102 is in neither.
  EXPECT_EQ(texts.LoadDialogTemplate(100, &size), bMultiLangModule::FindDialogResource(100, texts.Resources(), &size));
  EXPECT_EQ(texts.LoadDialogTemplate(101, &size), bMultiLangModule::FindDialogResource(101, module, &size));
  EXPECT_EQ(texts.LoadDialogTemplate(102, &size), nullptr);
  EXPECT_EQ(texts.MenuModule(301), texts.Resources());
  EXPECT_EQ(texts.MenuModule(300), module);
  EXPECT_EQ(texts.MenuModule(302), nullptr);
  // The first entry's text tells the menus apart. The menu belongs to the caller and is destroyed
  // here.
  auto menuText = [&](UINT number) {
    HMENU menu = texts.LoadMenu(number);
    // Spelled as a string object because a lambda without a declared result needs the same type in
    // each return.
    if (!menu) return std::u16string(u"(none)");
    WCHAR item[32] = {};
    GetMenuStringW(menu, 0, item, 32, MF_BYPOSITION);
    DestroyMenu(menu);
    return std::u16string(item);
  };
  EXPECT_EQ(menuText(301), u"&Deutsch");
  EXPECT_EQ(menuText(300), u"&Own");
  EXPECT_EQ(menuText(302), u"(none)");
}

TEST_F(TextsTest, BitmapsComeFromTheLanguageModuleWithTheOwnModuleAsFallback) {
  TestTexts texts(module);
  // The two modules carry bitmaps of different widths, 1 and 64, so the width names the source; -1
  // stands for no bitmap. The handle belongs to the caller and is deleted here.
  auto width = [&](UINT number) {
    HBITMAP bitmap = texts.LoadBitmap(number);
    if (!bitmap) return -1;
    BITMAP info{};
    GetObjectW(bitmap, sizeof info, &info);
    DeleteObject(bitmap);
    return static_cast<int>(info.bmWidth);
  };
  EXPECT_EQ(width(400), 64) << "the own module's before any language";
  EXPECT_EQ(width(402), -1);
  ASSERT_EQ(texts.SetLanguage(W(languages).c_str(), 1031), 1);
  EXPECT_EQ(width(400), 1) << "the German module's";
  EXPECT_EQ(width(401), 64) << "the own module's where the German one has none";
  EXPECT_EQ(width(402), -1) << "null where neither has it";
}

TEST_F(TextsTest, GoingBackToTheOwnResourcesLeavesNoLanguageBehind) {
  TestTexts texts(module);
  // 0 asks for the module's own language. With no language module bound the call has nothing to do
  // and still answers 1.
  EXPECT_EQ(texts.SetLanguage(W(languages).c_str(), 0), 1) << "nothing bound: nothing to change";
  EXPECT_EQ(texts.Resources(), module);
  ASSERT_EQ(texts.SetLanguage(W(languages).c_str(), 1031), 1);
  // French has no module: back to the own resources, which stand for no language.
  EXPECT_EQ(texts.SetLanguage(W(languages).c_str(), 1036), 1);
  EXPECT_EQ(texts.Resources(), module);
  // After such a failed switch the resource language is 0, not the module's 0x409, while the
  // interface language keeps the number asked for.
  EXPECT_EQ(texts.ResourceLanguage(), 0u);
  EXPECT_EQ(texts.InterfaceLanguage(), 1036u);
  // Asked again, French is looked for again and still not found: nothing changes.
  EXPECT_EQ(texts.SetLanguage(W(languages).c_str(), 1036), 0);
  EXPECT_EQ(Text(texts, 2), u"own two");
}

TEST_F(TextsTest, SettingTheSameLanguageTwiceAnswersOneWithoutSearching) {
  TestTexts texts(module);
  ASSERT_EQ(texts.SetLanguage(W(languages).c_str(), 1031), 1);
  HMODULE resources = texts.Resources();
  // A search now would find nothing and go back to the own resources.
  ASSERT_EQ(std::remove(languageModule.c_str()), 0);
  EXPECT_EQ(texts.SetLanguage(W(languages).c_str(), 1031), 1);
  EXPECT_EQ(texts.Resources(), resources);
  EXPECT_EQ(Text(texts, 2), u"de two");
  EXPECT_EQ(Text(texts, 1), u"ini \"one\"\nline\ttab\\endq");
}

TEST_F(TextsTest, ALanguageSwitchInvalidatesTheTextsHandedOut) {
  TestTexts texts(module);
  EXPECT_EQ(std::u16string(texts.GetString(2)), u"own two");
  // GetString keeps its texts in the pool and hands out pointers into it; LoadString copies into
  // the caller's buffer instead.
  EXPECT_GT(texts.PooledBlocks(), 0u);
  ASSERT_EQ(texts.SetLanguage(W(languages).c_str(), 1031), 1);
  // The switch has emptied the pool, so a pointer from before it must not be used any more. The
  // tests copy such texts into strings at once.
  EXPECT_EQ(texts.PooledBlocks(), 0u);
  EXPECT_EQ(std::u16string(texts.GetString(2)), u"de two");
  // Back to the module's own language.
  ASSERT_EQ(texts.SetLanguage(W(languages).c_str(), 0), 1);
  EXPECT_EQ(texts.PooledBlocks(), 0u);
  EXPECT_EQ(texts.Resources(), module);
  // Going back with 0 restores the module's own language number, unlike the failed switch to
  // French.
  EXPECT_EQ(texts.InterfaceLanguage(), 0x409u);
  EXPECT_EQ(std::u16string(texts.GetString(2)), u"own two");
  EXPECT_EQ(texts.SetLanguage(W(languages).c_str(), 0), 1);
}

TEST_F(TextsTest, ALanguageWithoutAModuleKeepsTheOwnResources) {
  TestTexts texts(module);
  // French: no folder at all; no folder given: nothing to look in.
  EXPECT_EQ(texts.SetLanguage(W(languages).c_str(), 1036), 0);
  EXPECT_EQ(texts.Resources(), module);
  EXPECT_EQ(Text(texts, 2), u"own two");
  // Without a folder there is no resource.ini either: the name of the text file stays empty and
  // number 1 comes from the own table.
  EXPECT_EQ(texts.SetLanguage(nullptr, 1031), 0);
  EXPECT_EQ(std::u16string(texts.TextFile()), u"");
  EXPECT_EQ(Text(texts, 1), u"own one");
}

// The path callback has no argument for a caller's value, so the path reaches it through this
// variable. It points into a string of the test and is set right before the call that needs it.
const WCHAR *g_stubPath = nullptr;
// Answers the candidate for an index, from 0 upwards, and null ends the list. A candidate may be a
// constant or be written into the buffer.
const WCHAR *RelativeThenFull(int index, const WCHAR *, WCHAR *buffer) {
  if (index == 0) return u"QVUiText.dll";  // a bare name would be searched for: skipped
  // A path that does not fit the buffer gives null and ends the list; a cut path is not offered.
  if (index == 1) return WcsCopyLimit(buffer, g_stubPath, DependentModules::kPathRoom) ? buffer : nullptr;
  return nullptr;
}
const WCHAR *RelativeOnly(int index, const WCHAR *, WCHAR *) { return index == 0 ? u"../bin/QVUiText.dll" : nullptr; }

TEST_F(TextsTest, QVUiTextIsLoadedOnlyFromFullPaths) {
  // The module alone in a folder: no QVUiText beside it or in a bin/ below it.
  std::string bare = qvtest::Home() + "/bare";
  mkdir(bare.c_str(), 0700);
  ASSERT_TRUE(Copy(app + "/QVTestTexts.dll", bare + "/QVTestTexts.dll"));
  HMODULE alone = LoadLibraryW(W(bare + "/QVTestTexts.dll").c_str());
  ASSERT_NE(alone, nullptr);
  {
    // The inner block ends the texts object before its module is freed below.
    TestTexts texts(alone);
    EXPECT_EQ(texts.TextModule(), nullptr);
    // The relative path is refused although a file of that name may exist: the answer is 0 and no
    // module is bound.
    EXPECT_EQ(texts.LoadTextModule(alone, RelativeOnly), 0);
    EXPECT_EQ(texts.TextModule(), nullptr);
    std::u16string stub = W(app + "/QVUiText.dll");
    g_stubPath = stub.c_str();
    // The bare name at index 0 is passed over and the search goes on to the full path at index 1,
    // so one refused candidate does not end it.
    EXPECT_EQ(texts.LoadTextModule(alone, RelativeThenFull), 1);
    EXPECT_NE(texts.TextModule(), nullptr);
  }
  FreeLibrary(alone);
}

TEST_F(TextsTest, LocaleTextsAskQVUiTextFirstAndTakeTheDefaultForNoLocale) {
  TestTexts texts(module);
  WCHAR buffer[64];
  // Locale 0 means none: the caller's default is copied and its length, 4, answered.
  EXPECT_EQ(texts.GetLocaleInfo(0, LOCALE_SENGLANGUAGE, buffer, 64, u"none"), 4);
  EXPECT_EQ(std::u16string(buffer), u"none");
  EXPECT_EQ(texts.GetLocaleInfo(0x407, LOCALE_SENGLANGUAGE, buffer, 64, u"none"), 4);
  EXPECT_EQ(std::u16string(buffer), u"stub");
  EXPECT_EQ(texts.CodePageInfo(1252, 0, buffer, 64), 0);
}

TEST(QVUiText, TheStandInAnswersZeroSoTheSystemUsesItsOwnTexts) {
  HMODULE module = LoadLibraryW(W(std::string(QV_BIN_DIR) + "/QVUiText.dll").c_str());
  ASSERT_NE(module, nullptr);
  // The detour over void * turns the general function pointer into the exact type of the export.
  // The types must match the exports, as the compiler cannot check them.
  auto locale = reinterpret_cast<PFN_QVGETLOCALEINFOW>(reinterpret_cast<void *>(GetProcAddress(module, "QVGetLocaleInfoW")));
  auto codePage = reinterpret_cast<PFN_QVCODEPAGEINFOW>(reinterpret_cast<void *>(GetProcAddress(module, "QVCodePageInfoW")));
  auto translate = reinterpret_cast<PFN_QVTRANSLATEW>(reinterpret_cast<void *>(GetProcAddress(module, "QVTranslateW")));
  ASSERT_TRUE(locale && codePage && translate);
  WCHAR buffer[64] = {};
  int size = 64;
  EXPECT_EQ(locale(0x409, 0x407, LOCALE_SENGLANGUAGE, buffer, 64), 0);
  EXPECT_EQ(codePage(1252, 0, buffer, 64), 0);
  EXPECT_EQ(translate(0x409, 0x407, u"text", buffer, &size), 0);
  FreeLibrary(module);
  // Bound to a module beside it, the system's locale data answers.
  HMODULE own = LoadLibraryW(W(std::string(QV_BIN_DIR) + "/QVTestTexts.dll").c_str());
  ASSERT_NE(own, nullptr);
  {
    bMultiLangModule texts(own);
    EXPECT_NE(texts.TextModule(), nullptr);
    // Has no default to fall back on: QVUiText answers 0, so "German" can come from the system
    // alone.
    EXPECT_GT(texts.GetLocaleInfo(0x407, LOCALE_SENGLANGUAGE, buffer, 64, nullptr), 0);
    EXPECT_EQ(std::u16string(buffer), u"German");
  }
  FreeLibrary(own);
}

}  // namespace
