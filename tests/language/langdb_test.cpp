// The language database: the list file, name resolution, definition files of a
// language and parse tables made for an LCID; and the module loaded by name.
#include <gtest/gtest.h>

#include <filesystem>
#include <win32/module.h>
#include <win32/nls.h>
#include <win32/wstring.h>
#include "langdb.h"
#include "objects/alloc.h"
#include "objects/module.h"
#include "support.h"
#include "support/test_env.h"

using langtest::Ptr;

namespace {
namespace fs = std::filesystem;

// A language folder of its own per test, holding a copy of the fixture list.
std::string Folder(const char *list) {
  // The counter outlives the call, so the first call makes languages1, the second languages2.
  // Without that, copy_file would meet the files of an earlier test and fail, as it does not
  // overwrite by default.
  static int n = 0;
  std::string folder = qvtest::Home() + "/languages" + std::to_string(++n);
  fs::create_directories(folder);
  // Whichever fixture is asked for gets the one name languages.csv, which is the name Database
  // opens.
  fs::copy_file(std::string(QV_TEST_DATA "/language/") + list, folder + "/languages.csv");
  fs::copy_file(QV_SOURCE_DIR "/language/data/1031.langdef", folder + "/1031.langdef");
  return folder;
}

// The caller takes the new object over in a Ptr. A list that fails to load is recorded, but the
// database is still returned, because a gtest ASSERT can only be used in a function returning
// void.
iLangDB *Database(const std::string &folder) {
  auto *db = new iLangDB(nullptr);
  EXPECT_EQ(S_OK, db->List().LoadFile(qv::FromUtf8(folder + "/languages.csv").c_str()));
  return db;
}

TEST(LanguageList, ResolvesShortAndAlternativeNames) {
  Ptr<iLangDB> db(Database(Folder("languages.csv")));
  struct Case {
    std::u16string name;
    LCID lcid;
  } cases[] = {
      {u"de-DE", 1031},  {u"DE-de", 1031},   {u"en-US", 1033}, {u"Deutsch", 1031}, {u"german", 1031},
      {u"GER", 1031},    {u"american", 1033}, {u"es-es", 3082}, {u"Spanish (Spain)", 0}, {u"Klingon", 0},
      {u"", 0},          {u"de-AT", 1031},
  };
  for (const Case &c : cases) {
    // 99 is no answer in the table, so a call that left the output alone for an unknown name would
    // show up: those cases expect 0 to be written.
    LCID lcid = 99;
    // An LCID of 0 in the table stands for "not found": "Klingon" must give S_FALSE and 0, while
    // "de-AT" must give S_OK and the same 1031 as "de-DE".
    EXPECT_EQ(c.lcid ? S_OK : S_FALSE, db->ResolveLanguage(c.name.c_str(), &lcid)) << langtest::Utf8(c.name);
    EXPECT_EQ(c.lcid, lcid) << langtest::Utf8(c.name);
  }
  LCID lcid = 0;
  EXPECT_EQ(E_POINTER, db->ResolveLanguage(u"de-DE", nullptr));
  EXPECT_EQ(E_INVALIDARG, db->ResolveLanguage(nullptr, &lcid));
  ULONG count = 0;
  ASSERT_EQ(S_OK, db->GetLanguageCount(&count));
  EXPECT_EQ(5u, count);
  // Rows count from 0: index 2 is the third of five languages, index 4 the last, and 5 the first
  // one refused.
  ASSERT_EQ(S_OK, db->GetLanguageLcid(2, &lcid));
  EXPECT_EQ(3082u, lcid);
  EXPECT_EQ(E_INVALIDARG, db->GetLanguageLcid(5, &lcid));
}

TEST(LanguageList, MissingColumnsAreAddedAndFileNamesFilledIn) {
  std::string folder = Folder("short_header.csv");
  Ptr<iLangDB> db(Database(folder));
  CLangDB &list = db->List();
  EXPECT_GE(list.ColumnIndex(u"AltLang"), 0);
  EXPECT_GE(list.ColumnIndex(u"Filename"), 0);
  std::u16string path;
  // The path is the list's folder joined with the file name, while the cell checked below holds
  // the bare name. A list saved with full paths would break when its folder moves.
  ASSERT_TRUE(list.GetLanguageFilePath(0, path));
  EXPECT_EQ(qv::FromUtf8(folder + "/1031.langdef"), path);
  EXPECT_EQ(u"1031.langdef", std::u16string(list.CellText(0, u"Filename")));
  // Saved back, the list keeps the new columns and the file name.
  std::u16string saved = qv::FromUtf8(folder + "/saved.csv");
  ASSERT_EQ(S_OK, list.SaveFile(saved.c_str()));
  CLangDB again;
  // A second list object reads the file, so the values can only come from what was written and not
  // from the first list's memory.
  ASSERT_EQ(S_OK, again.LoadFile(saved.c_str()));
  EXPECT_EQ(u"1031.langdef", std::u16string(again.CellText(0, u"Filename")));
  EXPECT_EQ(1031u, again.LcidOfRow(0));
}

TEST(LanguageList, DefinitionFilesOfLanguages) {
  std::string folder = Folder("languages.csv");
  Ptr<iLangDB> db(Database(folder));
  Ptr<IStream> stream;
  // 0x0419 + 1 is 1050. The answer is the same E_NOINTERFACE as for the refused file name of 1049
  // below, so the code alone does not tell the two cases apart.
  EXPECT_EQ(E_NOINTERFACE, db->GetLanguageData(0x0419 + 1, &stream, nullptr));
  // A missing file is created empty.
  ASSERT_EQ(S_OK, db->GetLanguageData(3082, &stream, nullptr));
  // Folder copies only 1031.langdef, so this file can only come from the call above.
  EXPECT_TRUE(fs::exists(folder + "/3082.langdef"));
  // A file name that climbs out of the language folder is refused.
  Ptr<IStream> escaped;
  EXPECT_EQ(E_NOINTERFACE, db->GetLanguageData(1049, &escaped, nullptr));
  // The folder above is where the file would turn up if the climbing name were followed; the error
  // code alone would not show that nothing was created.
  EXPECT_FALSE(fs::exists(fs::path(folder).parent_path() / "1049.langdef"));
}

TEST(LanguageList, CreateParserLoadsTheLanguage) {
  Ptr<iLangDB> db(Database(Folder("languages.csv")));
  Ptr<IParseTable> parser;
  ASSERT_EQ(S_OK, db->CreateParser(1031, nullptr, &parser));
  Ptr<iMallocHeap> heap(new iMallocHeap);
  DWORD *words = nullptr;
  ULONG count = 0;
  // The text is five UTF-16 units, "1", ",", "5", a space and the euro sign, and there is one
  // class word for each, so words[1] is the comma and words[4] the currency sign.
  ASSERT_EQ(S_OK, parser->ClassifyText(u"1,5 \u20AC", -1, heap, &words, &count));
  ASSERT_EQ(5u, count);
  EXPECT_EQ(0x104u, words[0]);
  EXPECT_EQ(0x240u, words[1]);
  EXPECT_TRUE(words[4] & QVCLS_CURRENCY);
  // The array comes from the heap handed to ClassifyText, so the same heap has to free it.
  heap->Free(words);
  EXPECT_EQ(u"Montag", langtest::LocaleText(parser, LOCALE_SDAYNAME1));
  EXPECT_EQ(u"de-DE", langtest::LocaleText(parser, QVLT_SHORTNAME));
  EXPECT_EQ(u"German (Germany)", langtest::LocaleText(parser, LOCALE_SLANGUAGE));
  Ptr<IParseTable> unknown;
  // An LCID that the call cannot fill with words is still no error: the parser is made and its
  // word value is empty.
  ASSERT_EQ(S_OK, db->CreateParser(0x0C07, nullptr, &unknown));
  EXPECT_EQ(u"", langtest::LocaleText(unknown, QVLT_MOSTWORDS));
}

TEST(LanguageModule, LoadsByNameAndHandsOutDatabases) {
  HMODULE module = LoadLibraryW(u"QVLanguage.dll");
  ASSERT_NE(nullptr, module);
  auto get = ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  ASSERT_NE(nullptr, get);
  Ptr<IResolveLanguage> db;
  // The class identifier has to be GUID_NULL; the next line shows that a class factory is refused
  // even then. The function hands out the objects themselves.
  EXPECT_EQ(E_NOINTERFACE, get(IID_IResolveLanguage, IID_IResolveLanguage, reinterpret_cast<void **>(&db)));
  EXPECT_EQ(E_NOINTERFACE, get(GUID_NULL, IID_IClassFactory, reinterpret_cast<void **>(&db)));
  ASSERT_EQ(S_OK, get(GUID_NULL, IID_IResolveLanguage, reinterpret_cast<void **>(&db)));
  Ptr<IResolveLanguage> second;
  ASSERT_EQ(S_OK, get(GUID_NULL, IID_IResolveLanguage, reinterpret_cast<void **>(&second)));
  // Every request makes its own database, so a list changed through one is not shared by way of a
  // common object.
  EXPECT_NE(db.p, second.p);
  // The default list beside the module knows the shipped languages.
  LCID lcid = 0;
  ASSERT_EQ(S_OK, db->ResolveLanguage(u"fr-FR", &lcid));
  EXPECT_EQ(1036u, lcid);
  Ptr<IInitParser> init;
  ASSERT_EQ(S_OK, db->QueryInterface(IID_IInitParser, reinterpret_cast<void **>(&init)));
  Ptr<IParseTable> parser;
  ASSERT_EQ(S_OK, init->CreateParser(1049, nullptr, &parser));
  EXPECT_EQ(u"\u043F\u043E\u043D\u0435\u0434\u0435\u043B\u044C\u043D\u0438\u043A",
            langtest::LocaleText(parser, LOCALE_SDAYNAME1));
  EXPECT_EQ(u",", langtest::LocaleText(parser, LOCALE_SDECIMAL));
  // The automation object, a new one each time; a class identifier refuses it too.
  Ptr<IDispatch> automation, other;
  EXPECT_EQ(E_NOINTERFACE, get(IID_IDispatch, IID_IDispatch, reinterpret_cast<void **>(&automation)));
  ASSERT_EQ(S_OK, get(GUID_NULL, IID_IDispatch, reinterpret_cast<void **>(&automation)));
  ASSERT_EQ(S_OK, get(GUID_NULL, IID_IDispatchEx, reinterpret_cast<void **>(&other)));
  EXPECT_NE(automation.p, other.p);
  DISPID id = 0;
  LPOLESTR name = const_cast<LPOLESTR>(u"LanguageDB");
  EXPECT_EQ(S_OK, automation->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id));
  EXPECT_EQ(5, id);
  // A script names the members in any case with fdexNameCaseInsensitive, exactly without.
  Ptr<IDispatchEx> ex;
  ASSERT_EQ(S_OK, other->QueryInterface(IID_IDispatchEx, reinterpret_cast<void **>(&ex)));
  BSTR settings = SysAllocString(u"SETTINGS");
  // Cleared so that the 3 below must be written by this call and cannot be mistaken for the 5 of
  // the lookup before.
  id = 0;
  EXPECT_EQ(S_OK, ex->GetDispID(settings, fdexNameCaseInsensitive, &id));
  EXPECT_EQ(3, id);
  EXPECT_EQ(DISP_E_UNKNOWNNAME, ex->GetDispID(settings, fdexNameCaseSensitive, &id));
  SysFreeString(settings);
  // Its windows are of the class "bWnd", registered for the module.
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  EXPECT_TRUE(GetClassInfoExW(module, u"bWnd", &wc));
}

}  // namespace
