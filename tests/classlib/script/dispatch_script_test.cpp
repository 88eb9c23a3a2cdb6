// A bDispatch object driven by the JScript engine: methods, properties, toString and the
// errors a script sees.
#include <gtest/gtest.h>

#include <string>
#include "support/scriptable.h"
#include "support/script_env.h"

namespace {
using qvtest::CScriptable;

// Publishes a fresh object to the script under the name "calc". The site must know the item as
// well as the engine, because the engine asks the site for the object behind a name. TearDown
// gives up only the fixture's own reference; the engine and site in s are destroyed after it.
struct ScriptedObject : ::testing::Test {
  void SetUp() override {
    ASSERT_NE(s.engine, nullptr);
    s.site->AddItem(u"calc", static_cast<IUnknown *>(object->AsDispatch()));
    ASSERT_EQ(s.engine->AddNamedItem(u"calc", SCRIPTITEM_ISVISIBLE), S_OK);
  }
  void TearDown() override { object->Release(); }

  // Returns the script's result as text, or "failed" if the script did not run through. A VT_NULL
  // result comes out as an empty string, which the Child.Child case relies on.
  std::u16string Eval(const std::u16string &code) {
    VARIANT v;
    VariantInit(&v);
    if (FAILED(s.Eval(code, &v))) return u"failed";
    VARIANT text;
    VariantInit(&text);
    VariantChangeType(&text, &v, 0, VT_BSTR);
    std::u16string out = qvtest::Text(text);
    VariantClear(&text);
    VariantClear(&v);
    return out;
  }

  CScriptable *object = new CScriptable;
  qvtest::Script s;
};

TEST_F(ScriptedObject, ScriptCallsMethodsAndProperties) {
  // The cases run in order on one object, so the rename in the fourth still shows in the last,
  // "2renamed!". The child has its own name and still answers "calc".
  const struct {
    const char16_t *code, *expected;
  } cases[] = {
      {u"calc.Concat('a', 2, 'c')", u"a2c"},
      {u"calc.Sum(1, 2, 39)", u"42"},
      {u"calc.Name", u"calc"},
      {u"calc.Name = 'renamed', calc.Name", u"renamed"},
      {u"calc.Count = 7, calc.Count + 1", u"8"},
      {u"calc.Child.Name", u"calc"},
      {u"calc.Child.Child", u""},  // VT_NULL
      {u"calc.toString()", u"(object)"},
      {u"calc.Child.toString()", u"(object)"},
      {u"calc.concat('x', 'y', 'z')", u"xyz"},  // the engine retries without case
      {u"[calc.ZETA, calc.alpha, calc._UNDER, calc.\u00e9t\u00e9, calc.BETA].join()", u"9,10,11,12,13"},
      {u"calc.Concat(calc.Sum(1, 1), calc.Name, '!')", u"2renamed!"},
  };
  for (const auto &c : cases) EXPECT_EQ(Eval(c.code), c.expected) << qvtest::Utf8(c.code);
  EXPECT_EQ(std::u16string(object->name.Text()), u"renamed");
  EXPECT_EQ(object->count, 7);
}

TEST_F(ScriptedObject, ScriptSeesTheObjectsErrors) {
  const char16_t *failing[] = {u"calc.Concat('a')", u"calc.Sum('x')", u"calc.Nope()", u"calc.Fail()"};
  for (const char16_t *code : failing) EXPECT_EQ(Eval(code), u"failed") << qvtest::Utf8(code);
  // Each uncaught error reaches the site once, and the log keeps the details of the latest. An
  // error caught inside the script lets Eval succeed, as the last check shows.
  EXPECT_EQ(s.site->log.errors, 4);
  EXPECT_EQ(s.site->log.excep.scode, E_ACCESSDENIED);  // the last: Fail's own exception
  EXPECT_EQ(Eval(u"try { calc.Fail(); 'no' } catch (e) { e.message }"), u"not allowed");
}
}  // namespace
