// The office speller from JScript (bin/jscript.dll): the check is a named item; a script
// checks one segment object through Word's stand-in and reads the findings' list.
#include <gtest/gtest.h>

#include <cstdlib>
#include "support.h"
#include "support/script_env.h"

using namespace officetest;

namespace {

class OfficeSpellScript : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("QUORVIX_OFFICE");
    ASSERT_NE(script.engine, nullptr);
    check = NewCheck();
    script.site->AddItem(u"speller", check->AsDispatch());
    ASSERT_EQ(script.engine->AddNamedItem(u"speller", SCRIPTITEM_ISVISIBLE), S_OK);
  }
  void TearDown() override {
    AsPlugIn(check)->Release();
    unsetenv("QUORVIX_OFFICE");
  }
  std::u16string Eval(const std::u16string &code) { return script.EvalText(code); }

  qvtest::Script script;
  iQVOfficeSpeller *check = nullptr;
};

TEST_F(OfficeSpellScript, OneMisspellingOfAGermanTarget) {
  EXPECT_EQ(Eval(u"speller.Error === null ? 'none' : 'some'"), u"none");
  EXPECT_EQ(Eval(u"var seg = {SourceText: 'The settings', TargetText: 'Die Einstelungen', SourceLang: 1033, "
                 u"TargetLang: 1031}; speller.CheckSegment(seg)"),
            u"0");
  EXPECT_EQ(Eval(u"speller.Error.length"), u"1");
  EXPECT_EQ(Eval(u"speller.Error.toString()"), u"Misspelling in target segment (Einstelungen)\r\n");
  EXPECT_EQ(Eval(u"String(speller.Error)"), u"Misspelling in target segment (Einstelungen)\r\n");
  EXPECT_EQ(Eval(u"speller.Error[0]"), u"0");
  // A correct target: no findings, and a new list.
  EXPECT_EQ(Eval(u"speller.CheckSegment({TargetText: 'Die Einstellungen', TargetLang: 1031})"), u"1");
  EXPECT_EQ(Eval(u"speller.Error.length + '|' + String(speller.Error) + '|'"), u"0||");
  // Word is not left running by a scripted check.
  EXPECT_FALSE(check->Application());
}

TEST_F(OfficeSpellScript, WrongArgumentsAndNoWord) {
  EXPECT_EQ(Eval(u"try { speller.CheckSegment(); 'ok' } catch (e) { 'failed' }"), u"failed");
  EXPECT_EQ(Eval(u"try { speller.CheckSegment(5); 'ok' } catch (e) { 'failed' }"), u"failed");
  setenv("QUORVIX_OFFICE", "word=absent", 1);
  EXPECT_EQ(Eval(u"try { speller.CheckSegment({TargetText: 'Einstelungen', TargetLang: 1031}); 'ok' } "
                 u"catch (e) { 'failed' }"),
            u"failed");
  EXPECT_EQ(Eval(u"var other = new speller(); typeof other.CheckSegment"), u"function");
}

}  // namespace
