// The condition compiler over a small field-value join: the fields' names and types, the
// operators each type admits, the casts of quoted values and the first error with its range.
#include <gtest/gtest.h>
#include <string>

#include "condcompiler.h"
#include "fieldvalues.h"

namespace {

std::string Narrow(const std::u16string &text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// One field of each type; "Twice" is a number field in its first row and a text field after it.
class Fields : public CIndividualFieldValues {
 public:
  Fields() {
    Append({1, u"Status", u"approved", 1});
    Append({2, u"Count", u"3", 2});
    Append({3, u"Done", u"1", 3});
    Append({4, u"Date", u"1.2.2020", 4});
    Append({5, u"Kind", u"a", 5});
    Append({6, u"Photo", u"", 6});
    Append({7, u"Nothing", u"", 0});
    Append({8, u"Twice", u"5", 2});
    Append({9, u"Twice", u"x", 1});
  }
};

CCompiler::OPERAND Text(const WCHAR *text) {
  CCompiler::OPERAND operand{CCompiler::kString, 0, 0, 0, {}};
  operand.value.text = text;
  return operand;
}

TEST(ConditionCompiler, FirstErrorAndRangeOfConditions) {
  struct Case {
    const char16_t *text;
    const char16_t *error;  // null: the condition is valid
    int start, end;
  } cases[] = {
      {u"\"Status\"=\"approved\"", nullptr, 0, 0},
      {u"\"Status\" begins \"ap\" AND \"Count\" >= \"3\" OR \"Kind\" != \"a\"", nullptr, 0, 0},
      // A name that is no field (names are case-sensitive) compares as a string.
      {u"\"Unknown\" = \"x\"", nullptr, 0, 0},
      {u"\"status\" < \"x\"", nullptr, 0, 0},
      // "<" only for numbers (and dates).
      {u"\"Status\" < \"x\"", u"operator not supported by type 'Text'", 0, 14},
      {u"\"Count\" < \"12abc\"", nullptr, 0, 0},
      {u"\"Count\" contains \"1\"", u"operator\tnot supported by type\t'Zahl'", 0, 20},
      {u"\"Done\" checked \"1\" AND \"Done\" !checked \"0\"", nullptr, 0, 0},
      {u"\"Done\" = \"1\"", u"operator not supported by type 'Boolean'", 0, 12},
      {u"\"Kind\" contains \"a\"", u"operator\tnot supported by type\t'List'", 0, 19},
      {u"\"Status\" !contains \"x\"", nullptr, 0, 0},
      // Dates: "1.2" is one; a text that is none cannot be cast.
      {u"\"Date\" = \"1.2\"", nullptr, 0, 0},
      {u"\"Date\" <= \"1.2.2020 10:30\"", nullptr, 0, 0},
      {u"\"Date\" = \"tomorrow\"", u"cannot cast right\tto type\t'Datum'", 9, 19},
      {u"\"Date\" begins \"1\"", u"operator\tnot supported by type\t'Datum'", 0, 17},
      // Pictures and fields without a type cast nothing.
      {u"\"Photo\" = \"x\"", u"cannot cast right\tto type\t'Bild'", 10, 13},
      {u"\"Photo\" contains \"x\"", u"cannot\tcast right to\ttype 'Bild'", 17, 20},
      {u"\"Nothing\" = \"x\"", u"cannot cast right\tto type\t'NULL'", 12, 15},
      // The first row of a name gives its type.
      {u"\"Twice\" < \"5\"", nullptr, 0, 0},
      // The first error is kept.
      {u"\"Status\" < \"x\" OR \"Photo\" = \"y\"", u"operator not supported by type 'Text'", 0, 14},
  };
  Fields fields;
  for (const Case &c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    ConditionCompiler compiler(&fields);
    compiler.Tokenize(c.text, -1);
    EXPECT_EQ(compiler.Check(), c.error == nullptr);
    const WCHAR *error = nullptr;
    int start = -1, end = -1;
    if (!c.error) {
      EXPECT_FALSE(compiler.GetError(&error, &start, &end)) << Narrow(error);
      continue;
    }
    ASSERT_TRUE(compiler.GetError(&error, &start, &end));
    EXPECT_EQ(Narrow(error), Narrow(c.error));
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
  }
}

// The names are found through an index: the first row of a name wins, a name looked up before
// its row came is found once it has come, and an emptied join forgets its names.
TEST(ConditionCompiler, NamesFollowTheRowsOfTheJoin) {
  Fields join;
  struct Step {
    enum { kLook, kAppend, kEmpty } what;
    const char16_t *name;
    LONG fieldId;  // the row found (0: none) or appended
  } steps[] = {
      {Step::kLook, u"Twice", 8},     {Step::kLook, u"Later", 0},    {Step::kAppend, u"Later", 10},
      {Step::kAppend, u"Later", 11},  {Step::kLook, u"Later", 10},   {Step::kLook, u"Status", 1},
      {Step::kLook, u"status", 0},    {Step::kEmpty, nullptr, 0},    {Step::kLook, u"Status", 0},
      {Step::kAppend, u"Status", 12}, {Step::kLook, u"Status", 12},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(testing::Message() << (s.name ? Narrow(s.name) : "(empty)"));
    if (s.what == Step::kAppend) {
      join.Append({s.fieldId, s.name, u"v", 1});
    } else if (s.what == Step::kEmpty) {
      join.Empty();
    } else {
      const RECORD_FIELDVALUES *row = join.FindName(s.name);
      EXPECT_EQ(row ? row->fieldId : 0, s.fieldId);
    }
  }
}

TEST(ConditionCompiler, CastsOfQuotedValues) {
  ConditionCompiler compiler(nullptr);
  CCompiler::OPERAND out{};
  ASSERT_TRUE(compiler.Cast(ConditionCompiler::kFieldNumber, Text(u"12abc"), &out));
  EXPECT_EQ(out.kind, ConditionCompiler::kFieldNumber);
  EXPECT_EQ(out.value.number, 12);
  ASSERT_TRUE(compiler.Cast(ConditionCompiler::kFieldText, Text(u"a\"b"), &out));
  EXPECT_EQ(std::u16string(out.value.text), u"a\"b");
  EXPECT_FALSE(compiler.Cast(ConditionCompiler::kFieldDate, Text(u"1.2."), &out));
  EXPECT_FALSE(compiler.Cast(ConditionCompiler::kFieldPicture, Text(u"x"), &out));
  CCompiler::OPERAND number{ConditionCompiler::kFieldNumber, 0, 0, 0, {}};
  EXPECT_FALSE(compiler.Cast(ConditionCompiler::kFieldText, number, &out));
}

TEST(ConditionCompiler, DatesAndTheirOrder) {
  struct Case {
    const char16_t *text;
    int count;
    WORD first, third, fourth;
  } cases[] = {
      {u"1.2", 2, 1, 0, 0},
      {u"31.12.2020", 3, 31, 2020, 0},
      {u"1.2.3  4:5:6", 6, 1, 3, 4},
      {u"1.2.3 ", 3, 1, 3, 0},
      {u"70000", 1, 4464, 0, 0},  // 16-bit parts
      {u"", 0, 0, 0, 0},
      {u"1.", 0, 0, 0, 0},
      {u"1.2 3", 0, 0, 0, 0},
      {u"1.2.3.4", 0, 0, 0, 0},
      {u"1.2.3 4:5:6:7", 0, 0, 0, 0},
      {u"a", 0, 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    const ConditionCompiler::DATE date = ConditionCompiler::ParseDate(c.text);
    EXPECT_EQ(date.count, c.count);
    EXPECT_EQ(date.parts[0], c.first);
    EXPECT_EQ(date.parts[2], c.third);
    EXPECT_EQ(date.parts[3], c.fourth);
  }
  ConditionCompiler compiler(nullptr);
  CCompiler::OPERAND a{ConditionCompiler::kFieldDate, 0, 0, 0, {}}, b = a;
  a.value.text = u"1.2.2020";
  b.value.text = u"1.3.2019";
  EXPECT_LT(compiler.Compare(a, b), 0);
  EXPECT_GT(compiler.Compare(b, a), 0);
}

TEST(ConditionCompiler, OperationsOnTextsAndCheckBoxes) {
  ConditionCompiler compiler(nullptr);
  struct Case {
    UINT type, code;
    const char16_t *left, *right;  // texts; for check boxes null is 0
    bool done, truth;
  } cases[] = {
      {ConditionCompiler::kFieldText, CCompiler::kBegins, u"approved", u"app", true, true},
      {ConditionCompiler::kFieldText, CCompiler::kEnds, u"approved", u"app", true, false},
      {ConditionCompiler::kFieldText, CCompiler::kContains, u"approved", u"rov", true, true},
      {ConditionCompiler::kFieldText, CCompiler::kNotContains, u"approved", u"rov", true, false},
      {ConditionCompiler::kFieldBoolean, CCompiler::kChecked, u"", u"", true, true},
      {ConditionCompiler::kFieldBoolean, CCompiler::kChecked, u"", nullptr, true, false},
      {ConditionCompiler::kFieldBoolean, CCompiler::kNotChecked, u"", nullptr, true, true},
      {ConditionCompiler::kFieldList, CCompiler::kContains, u"a", u"a", false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << "/" << c.code);
    CCompiler::OPERAND l{c.type, 0, 0, 0, {}}, r = l, out{};
    l.value.text = c.left;
    r.value.text = c.right;
    ASSERT_EQ(compiler.Operate(c.code, l, r, &out), c.done);
    if (!c.done) continue;
    EXPECT_EQ(out.kind, CCompiler::kBool);
    EXPECT_EQ(out.value.truth != FALSE, c.truth);
  }
}

}  // namespace
