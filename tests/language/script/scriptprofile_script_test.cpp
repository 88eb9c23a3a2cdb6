// The automation object's script profile driven by the JScript engine: the folders a
// script sets, the user mode, and the database and parse tables that it hosts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <win32/wstring.h>
#include "qvlang.h"
#include "support/script_env.h"
#include "support/test_env.h"

namespace {
namespace fs = std::filesystem;

// The user folder holds the list twice, in LanguageSettings and in other, so the file name a
// database reports tells which folder it was loaded from. The German definition lies in
// LanguageSettings alone.
struct ScriptProfile : ::testing::Test {
  void SetUp() override {
    ASSERT_NE(s.engine, nullptr);
    user = qvtest::FreshFolder("scriptuser").string();
    fs::create_directories(user + "/LanguageSettings");
    fs::create_directories(user + "/other");
    fs::copy_file(QV_TEST_DATA "/language/languages.csv", user + "/other/languages.csv");
    fs::copy_file(QV_TEST_DATA "/language/languages.csv", user + "/LanguageSettings/languages.csv");
    fs::copy_file(QV_SOURCE_DIR "/language/data/1031.langdef", user + "/LanguageSettings/1031.langdef");
    // The site must know the object before the engine is told of the name.
    s.site->AddItem(u"lang", static_cast<IUnknown *>(object->AsDispatch()));
    ASSERT_EQ(s.engine->AddNamedItem(u"lang", SCRIPTITEM_ISVISIBLE), S_OK);
  }
  void TearDown() override { object->Release(); }

  // Without a tail this is the user folder itself, with no slash at the end.
  std::u16string User(const char *tail = "") const { return qv::FromUtf8(user + tail); }

  std::u16string Eval(const std::u16string &code) { return s.EvalText(code); }

  struct Case {
    std::u16string code, expected;
  };
  // Runs the rows in order in one engine, so a global made in one row serves the later ones. A row
  // that differs is reported with its code and the rest still run.
  void Run(std::initializer_list<Case> cases) {
    for (const Case &c : cases) EXPECT_EQ(Eval(c.code), c.expected) << qvtest::Utf8(c.code);
  }

  iQVlang *object = new iQVlang;
  qvtest::Script s;
  std::string user;
};

// A separator is added where the user path lacks one, and a closing slash or backslash is kept as
// it is. Folders already filled are not filled again, so each further path is tried on a new
// lang(). The four backslashes in the source reach the script as two and the path as one.
TEST_F(ScriptProfile, UserPathFillsTheStandardFolders) {
  Run({
      {u"p = lang.Profile; p.UserPath = '/u/me'; p.Path.LanguageSettings", u"/u/me/LanguageSettings"},
      {u"p.Path.WordLists", u"/u/me/WordLists"},
      {u"p.UserPath", u"/u/me"},
      {u"q = new lang(); q.Profile.UserPath = '/u/me/'; q.Profile.Path.Documents", u"/u/me/Documents"},
      {u"r = new lang(); r.Profile.UserPath = 'C:\\\\Users\\\\me\\\\'; r.Profile.Path.Projects",
       u"C:\\Users\\me\\Projects"},
      // A folder set before the user folder is kept.
      {u"t = new lang(); t.Profile.Path.LanguageSettings = '/x/lang'; t.Profile.UserPath = '/u';"
       u" t.Profile.Path.LanguageSettings + '|' + t.Profile.Path.Configuration",
       u"/x/lang|/u/Configuration"},
      {u"e = new lang(); e.Profile.UserPath = ''; e.Profile.Path.Documents", u""},
      {u"e.Profile.UserPath = 7; e.Profile.UserPath", u"7"},
  });
}

// A refused assignment leaves the old value: after null has failed, t.Anything still reads /a. A
// name that was never set reads as empty text and not as an error.
TEST_F(ScriptProfile, PathTableTakesAnyNameWithItsCase) {
  Run({
      {u"t = lang.Profile.Path; t.Anything", u""},
      {u"t.Anything = '/a'; t.anything", u""},
      {u"t.Anything", u"/a"},
      {u"t.Anything()", u"failed"},
      {u"t.Anything = null", u"failed"},
      {u"t.Anything", u"/a"},
  });
}

// Text that reads as a number is converted, so '2' gives 2. Text that does not, such as 'abc',
// leaves the mode at 4 without a script error.
TEST_F(ScriptProfile, UserModeTakesNumbersOnly) {
  Run({
      {u"p = lang.Profile; p.UserMode", u"0"},
      {u"p.UserMode = 4; p.UserMode", u"4"},
      {u"p.UserMode = 'abc'; p.UserMode", u"4"},
      {u"p.UserMode = '2'; p.UserMode", u"2"},
  });
}

// UserPath has to be set before LanguageDB is first read, because the database picks its list from
// the profile when it is made.
TEST_F(ScriptProfile, HostsTheDatabaseAndParseTables) {
  Run({
      {u"lang.Profile.UserPath = '" + User() + u"'; db = lang.LanguageDB; db.FileName",
       User("/LanguageSettings/languages.csv")},
      {u"p = new (lang.Parser)(1031); p.LocaleInfo[14]", u","},
      {u"lang.LanguageDB.Parser.IsAlpha('a')", u"258"},
      // The folders a script sets later do not reload the database; a new database on
      // the same host reads the profile again.
      {u"lang.Profile.Path.LanguageSettings = '" + User("/other") + u"'; lang.LanguageDB.FileName",
       User("/LanguageSettings/languages.csv")},
      {u"d2 = new db(); d2.FileName", User("/other/languages.csv")},
  });
}

}  // namespace
