// The spell check from JScript (bin/jscript.dll): the check is a named item; scripts get
// the sides' dictionaries, make new ones, add Debian's dictionaries to them, spell and
// suggest; the failing calls answer their errors.
#include <gtest/gtest.h>

#include "support.h"
#include "support/script_env.h"

using namespace spelltest;

namespace {

class SpellScript : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(script.engine, nullptr);
    check = NewCheck();
    script.site->AddItem(u"speller", check->AsDispatch());
    ASSERT_EQ(script.engine->AddNamedItem(u"speller", SCRIPTITEM_ISVISIBLE), S_OK);
  }
  void TearDown() override { AsPlugIn(check)->Release(); }
  std::u16string Eval(const std::u16string &code) { return script.EvalText(code); }

  qvtest::Script script;
  iQVPlugIn *check = nullptr;
};

TEST_F(SpellScript, SpellsAndSuggestsWithADebianDictionary) {
  EXPECT_EQ(Eval(u"speller.Version"), u"1.000.000 (hunspell: 1.3.2)");
  EXPECT_EQ(Eval(u"var d = speller.TargetDictionary; d.Add('/usr/share/hunspell/de_DE.dic')"), u"1");
  EXPECT_EQ(Eval(u"d.Encoding"), u"UTF-8");
  EXPECT_EQ(Eval(u"d.Spell('Stra\u00DFe') + ',' + d.Spell('Strasse')"), u"1,0");
  EXPECT_EQ(Eval(u"var s = d.Suggest('Woerterbuch'); s[0]"), u"W\u00F6rterbuch");
  EXPECT_EQ(Eval(u"s.length > 0 ? 'some' : 'none'"), u"some");
  // hunspell 1.7 suggests also for a correct word; a word without suggestions gives an
  // empty array.
  EXPECT_EQ(Eval(u"d.Suggest('Haus')[0] === undefined ? 'none' : 'some'"), u"some");
  EXPECT_EQ(Eval(u"var n = d.Suggest('qqqqqqqqqqqqqqqqqqqq'); n.length + '|' + n.valueOf() + '|'"), u"0||");
  EXPECT_EQ(Eval(u"d.AddWord('Quorvix') + ',' + d.Spell('Quorvix')"), u"0,1");
  // The side keeps the dictionary the script got.
  EXPECT_EQ(Eval(u"speller.TargetDictionary.Spell('Quorvix')"), u"1");
}

TEST_F(SpellScript, NewDictionariesAndArrays) {
  EXPECT_EQ(Eval(u"var e = new speller.SourceDictionary(); e.Spell('house')"), u"failed");
  EXPECT_EQ(Eval(u"e.Add('/usr/share/hunspell/en_US.dic')"), u"1");
  EXPECT_EQ(Eval(u"e.Spell('house') + ',' + e.Spell('hosue')"), u"1,0");
  EXPECT_EQ(Eval(u"var a = e.Suggest('recieve'); a.valueOf(' | ')"), u"receive | relieve | reverie");
  EXPECT_EQ(Eval(u"a.toString()"), u"receive,relieve,reverie");
  EXPECT_EQ(Eval(u"e.Version"), u"");
  EXPECT_EQ(Eval(u"speller.SourceDictionary = e; speller.SourceDictionary.Spell('house')"), u"1");
  EXPECT_EQ(Eval(u"speller.DictionaryPath('/d'); speller.DictionaryPath"), u"/d");
  EXPECT_EQ(Eval(u"var other = new speller(); other.DictionaryPath"), u"");
}

TEST_F(SpellScript, FailingCalls) {
  const struct {
    const char16_t *code;
  } cases[] = {
      {u"var f = new speller.SourceDictionary(); f.Spell('x')"},  // nothing open
      {u"f.Suggest('x')"},                                         // nothing open
      {u"f.Add()"},                                                // no path
      {u"f.AddWord()"},                                            // no word
      {u"f.Spell"},                                                // not a method call
      {u"speller.SourceDictionary = 5"},                           // not a dictionary
      {u"speller.DictionaryEditor"},                               // comes with the editor
  };
  for (const auto &c : cases) EXPECT_EQ(Eval(c.code), u"failed") << Narrow(c.code);
  EXPECT_EQ(Eval(u"f.Add('/nonexistent.dic')"), u"0");
  EXPECT_EQ(Eval(u"speller.PathBinaries('/tmp'); 1"), u"1");
}

}  // namespace
