// The language module's script faces driven by the JScript engine: the automation
// object, the language database and parse tables with their locale values.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <win32/wstring.h>
#include "parsetable.h"
#include "qvlang.h"
#include "support/script_env.h"
#include "support/test_env.h"

namespace {
namespace fs = std::filesystem;

// Each test gets its own folder, automation object and script engine. SetUp loads the list once
// through the script, which leaves the global db behind for the cases to use.
struct LanguageScript : ::testing::Test {
  void SetUp() override {
    ASSERT_NE(s.engine, nullptr);
    folder = qvtest::FreshFolder("langscript").string();
    fs::copy_file(QV_TEST_DATA "/language/languages.csv", folder + "/languages.csv");
    fs::copy_file(QV_SOURCE_DIR "/language/data/1031.langdef", folder + "/1031.langdef");
    // The site is given the object before the engine hears of the name, so it can answer when the
    // engine asks for the item.
    s.site->AddItem(u"lang", static_cast<IUnknown *>(object->AsDispatch()));
    ASSERT_EQ(s.engine->AddNamedItem(u"lang", SCRIPTITEM_ISVISIBLE), S_OK);
    ASSERT_EQ(Eval(u"db = lang.LanguageDB; db.Load('" + Path("languages.csv") + u"')"), u"1");
  }
  // Gives up the test's own reference. The script environment is a member and goes later, when the
  // fixture is destroyed.
  void TearDown() override { object->Release(); }

  std::u16string Path(const char *name) const { return qv::FromUtf8(folder + "/" + name); }

  std::u16string Eval(const std::u16string &code) { return s.EvalText(code); }

  iQVlang *object = new iQVlang;
  qvtest::Script s;
  std::string folder;
};

TEST_F(LanguageScript, AutomationObjectHandsOutOneDatabaseAndNewParsers) {
  const struct {
    std::u16string code, expected;
  } cases[] = {
      {u"lang.LanguageDB.FileName", Path("languages.csv")},  // the same database every read
      {u"lang.Profile.UserMode", u"0"},
      {u"lang.Parser.IsAlpha('x')", u"258"},
      {u"lang.Parser.IsAlpha('Q')", u"257"},
      {u"lang.Parser.IsAlpha('\u00c4')", u"0"},
      {u"lang.Parser.IsAlpha(7)", u"0"},
      {u"lang.Parser.IsAlpha()", u"failed"},
      {u"lang.Parser.Save()", u""},
      {u"lang.Settings.Language", u"0"},  // a new settings dialog every read
      {u"d = lang.Settings; d.Language = 1036; d.NoUI = 1; d.Language + '/' + d.NoUI", u"1036/1"},
      {u"lang.Settings.LanguageDB.FileName", Path("languages.csv")},  // given the module's database
      {u"lang.LanguageDB.Settings.Top", u"-1"},
      {u"lang.Settings.Load('x')", u"failed"},
      {u"x = new lang(); x.LanguageDB.FileName == db.FileName ? 'same' : 'other'", u"other"},  // independent
  };
  // The rows run in order in one engine, so they may use globals that SetUp or an earlier row
  // made, such as db.
  for (const auto &c : cases) EXPECT_EQ(Eval(c.code), c.expected) << qvtest::Utf8(c.code);
}

TEST_F(LanguageScript, DatabaseLoadsSavesAndNamesItsList) {
  // The order of the rows matters: the name is read after the failed load and must still be the
  // first file, then again after Save, which makes saved.csv the database's file.
  const struct {
    std::u16string code, expected;
  } cases[] = {
      {u"db.Load('" + Path("missing.csv") + u"')", u"0"},
      {u"db.FileName", Path("languages.csv")},  // a failed load changes nothing
      {u"db.FileName('" + Path("missing.csv") + u"')", u"failed"},
      {u"db.Save('" + Path("saved.csv") + u"')", u"1"},
      {u"db.FileName", Path("saved.csv")},
      {u"db.Load()", u"failed"},
      {u"d2 = new db(); d2.FileName == db.FileName ? 'same' : 'other'", u"other"},
  };
  for (const auto &c : cases) EXPECT_EQ(Eval(c.code), c.expected) << qvtest::Utf8(c.code);
  // Looks at the disk as well, so the test does not rest on the 1 that Save returned.
  EXPECT_TRUE(fs::exists(folder + "/saved.csv"));
}

TEST_F(LanguageScript, ParserMadeByLanguageAnswersLocaleValues) {
  // The index is the Windows locale value: 14 is LOCALE_SDECIMAL and 15 is LOCALE_STHOUSAND, so
  // German gives a comma and then a point. The first row makes p, which the next three read.
  const struct {
    std::u16string code, expected;
  } cases[] = {
      {u"p = new (lang.Parser)(1031); p.LocaleInfo[14]", u","},
      {u"p.LocaleInfo[15]", u"."},
      {u"p.LocaleInfo[1]", u"1031"},  // the language identifier as a number
      {u"p.LocaleInfo[65636]", u"failed"},
      {u"q = new (lang.Parser)('german'); q.LocaleInfo[14]", u","},
      {u"r = lang.Parser; r.Load('" + Path("1031.langdef") + u"')", u"1"},
      {u"r.Load('" + Path("none.langdef") + u"')", u"0"},
  };
  for (const auto &c : cases) EXPECT_EQ(Eval(c.code), c.expected) << qvtest::Utf8(c.code);
}

TEST_F(LanguageScript, DatabaseGuessesTheLanguageOfAText) {
  // The typeof row is there because the other rows compare text, where the number 1031 and the
  // string '1031' would look the same.
  const struct {
    std::u16string code, expected;
  } cases[] = {
      {u"db.LanguageFromText('Die Übersetzung ist nicht fertig und der Text hat Fehler.')", u"1031"},
      {u"typeof db.LanguageFromText('der Text')", u"number"},
      {u"db.LanguageFromText('12.5 % 300')", u"0"},  // no words, no language
      {u"db.LanguageFromText()", u"failed"},
  };
  for (const auto &c : cases) EXPECT_EQ(Eval(c.code), c.expected) << qvtest::Utf8(c.code);
}

// The object behind LocaleInfo may be held longer than its parse table. It must then refuse the
// call, and it must not keep the table alive.
TEST(LanguageLocaleInfo, OutlivingItsParserFails) {
  auto *parser = new iParseTable(nullptr, nullptr);
  DISPID member = 0;
  ASSERT_EQ(S_OK, parser->GetDispID(const_cast<BSTR>(u"LocaleInfo"), 0, &member));
  DISPPARAMS none{};
  VARIANT info;
  VariantInit(&info);
  // The variant now holds its own reference to the LocaleInfo object, independent of the parser.
  ASSERT_EQ(S_OK, parser->InvokeEx(member, 0, DISPATCH_PROPERTYGET, &none, &info, nullptr, nullptr));
  ASSERT_EQ(VT_DISPATCH, info.vt);
  IDispatchEx *ex = nullptr;
  ASSERT_EQ(S_OK, info.pdispVal->QueryInterface(IID_IDispatchEx, reinterpret_cast<void **>(&ex)));
  DISPID decimal = 0;
  ASSERT_EQ(S_OK, ex->GetDispID(const_cast<BSTR>(u"14"), 0, &decimal));
  // The name "14" is turned into identifier 40, which both calls below use directly. A name that
  // is no number has no member.
  EXPECT_EQ(40, decimal);
  EXPECT_EQ(DISP_E_MEMBERNOTFOUND, ex->GetDispID(const_cast<BSTR>(u"x"), 0, &decimal));
  VARIANT v;
  VariantInit(&v);
  // Succeeds while the parser lives, so the failure of the same call further down can be put down
  // to the release in between.
  EXPECT_EQ(S_OK, ex->InvokeEx(40, 0, DISPATCH_PROPERTYGET, &none, &v, nullptr, nullptr));
  VariantClear(&v);
  // Gives up the test's reference, the last one if LocaleInfo holds none; the E_FAIL that follows
  // depends on that.
  parser->Release();
  EXPECT_EQ(E_FAIL, ex->InvokeEx(40, 0, DISPATCH_PROPERTYGET, &none, &v, nullptr, nullptr));
  // The object has two holders by now, ex and the variant, and each has to let go.
  ex->Release();
  VariantClear(&info);
}
}  // namespace
