// The terminology learner's run: which findings its rows drop, what it counts and what a
// run appends to the table; and its settings with the table in the settings or a file.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "checktest.h"
#include "objects/alloc.h"
#include "plugin.h"
#include "support/test_env.h"

namespace {

struct ROW {
  // The defaults let a case name just the cells it is about: {u"wizard", true} is a plain removal
  // row without case, segment or expression limits.
  ROW(std::u16string w, bool r = false, bool cs = false, bool nis = false, bool re = false, std::u16string p = u"",
      std::u16string s = u"")
      : word(std::move(w)), remove(r), caseSensitive(cs), noIfSegment(nis), regex(re), prefix(std::move(p)),
        suffix(std::move(s)) {}
  std::u16string word;
  bool remove, caseSensitive, noIfSegment, regex;
  std::u16string prefix, suffix;
};

// A learner whose table holds the rows.
iQVPlugIn *Learner(const std::vector<ROW> &rows, LONG minimal = 1) {
  auto *learner = new iQVPlugIn;
  iPlugInData *table = learner->Table();
  for (const ROW &r : rows) {
    const UINT row = static_cast<UINT>(table->AppendLearned(r.word.c_str(), 0));
    // Blanks the count so that every row starts without one. The expected text "wizard//;" depends
    // on this when no finding counts.
    table->SetNamed(row, LC_FREQUENCY, u"");
    table->SetCheck(row, LC_REMOVE, r.remove);
    table->SetCheck(row, LC_CASESENSITIVE, r.caseSensitive);
    table->SetCheck(row, LC_NOIFSEGMENT, r.noIfSegment);
    table->SetCheck(row, LC_USEREGEX, r.regex);
    table->SetNamed(row, LC_PREFIX, r.prefix.c_str());
    table->SetNamed(row, LC_SUFFIX, r.suffix.c_str());
  }
  learner->SetMinimalOccurrences(minimal);
  return learner;
}

// A finding on the text with the term at start (length -1: to the end).
struct FINDING {
  FINDING(std::u16string t, UINT s, int n, IParseTable *l = nullptr) : text(std::move(t)), start(s), length(n), language(l) {}
  std::u16string text;
  UINT start;
  int length;
  IParseTable *language;
  std::vector<DWORD> classes;

  // The record points into this object's text and classes, so the FINDING must stay alive and
  // unchanged until Emit has returned.
  LEARN_ERROR Record() {
    LEARN_ERROR e{};
    e.size = sizeof e;
    e.parts = LEARN_PART_FIRST;
    LEARN_ERROR_SIDE &s = e.side[0];
    s.text = text.c_str();
    s.textLength = static_cast<uint32_t>(text.size());
    s.termStart = start;
    s.termLength = length;
    // A length of 0 leaves the flag out, so the record carries no term length at all. A length of
    // -1 still sets it and means up to the end of the text.
    s.flags = LEARN_SIDE_TEXT | (length ? LEARN_SIDE_TERMLENGTH : 0u);
    if (language) {
      DWORD *words = nullptr;
      ULONG count = 0;
      iMallocHeap heap;
      if (language->ClassifyText(text.c_str(), static_cast<int>(text.size()), &heap, &words, &count) == S_OK && words) {
        // Two entries more than the text has characters are copied, 8 for "log on". The copy lets
        // the heap block be freed here while the record goes on pointing at the classes.
        classes.assign(words, words + text.size() + 2);
        heap.Free(words);
      }
      s.classes = classes.data();
      s.language = language;
      s.flags |= LEARN_SIDE_CLASSES | LEARN_SIDE_LANGUAGE;
    }
    return e;
  }
};

// Takes the finding by value: the copy outlives the Emit call, and Record can fill its classes
// without touching the constant case table.
HRESULT EmitOne(iQVPlugIn *learner, FINDING f) {
  LEARN_ERROR e = f.Record();
  return learner->Emit(GUID_NULL, &e);
}

// Writes each row as word/frequency/dropped; in table order, so "wizard/2/1;" is a word found
// twice and dropped once. Only the low byte of each character is kept, which is enough for the
// ASCII terms used here.
std::string Rows(iQVPlugIn *learner) {
  std::string out;
  iPlugInData *t = learner->Table();
  for (UINT r = 0; r < t->RowCount(); ++r) {
    for (UINT k : {LC_WORD, LC_FREQUENCY, LC_DROPPED}) {
      for (const WCHAR *p = t->Named(r, k); *p; ++p) out.push_back(static_cast<char>(*p));
      out.push_back(k == LC_DROPPED ? ';' : '/');
    }
  }
  return out;
}

TEST(TermLearnerRun, EdgeCases) {
  checktest::CLanguage english(0x0409);
  IParseTable *en = english;
  ASSERT_NE(en, nullptr);
  // Findings go to one learner in the order listed, so later ones meet the counts left by earlier
  // ones.
  struct CASE {
    const char *name;
    std::vector<ROW> rows;
    LONG minimal;
    std::vector<FINDING> findings;
    // Holds one answer per finding, matched by index. The loop runs over the findings, so a
    // shorter list here would be read past its end. S_FALSE means the finding is dropped, S_OK
    // that it stays.
    std::vector<HRESULT> answers;
    std::string after;  // word/frequency/dropped of every row after Commit
  };
  // Frequency counts findings of the word even when the row's conditions keep them from being
  // dropped: the case-sensitive row sees "wizard" and "Wizard", counts 2 and drops 1. In the
  // out-of-range case, start 3 plus length 6 passes the 6 characters of "wizard", and nothing is
  // counted. In the expression case "wizard" counts on the row that matched it and gets no row of
  // its own, while "table" gets a new row that stands first.
  const CASE cases[] = {
      {"minimal occurrences 2, found once: not learned", {}, 2, {{u"log on now", 0, 6}}, {S_OK}, ""},
      {"minimal occurrences 2, found twice", {}, 2, {{u"log on now", 0, 6}, {u"to log on", 3, -1}}, {S_OK, S_OK},
       "log on/2/;"},
      {"case-sensitive row: the same case only",
       {{u"wizard", true, true}},
       1,
       {{u"the wizard", 4, 6}, {u"Wizard", 0, 6}},
       {S_FALSE, S_OK},
       "wizard/2/1;"},
      {"without case sensitivity both", {{u"wizard", true}}, 1, {{u"the wizard", 4, 6}, {u"Wizard", 0, 6}},
       {S_FALSE, S_FALSE}, "wizard/2/2;"},
      {"noifsegment: only the whole side",
       {{u"wizard", true, false, true}},
       1,
       {{u"the wizard", 4, 6}, {u"wizard", 0, 6}},
       {S_OK, S_FALSE},
       "wizard/2/1;"},
      {"a counted row not marked is no candidate", {{u"wizard"}}, 1, {{u"the wizard", 4, 6}}, {S_OK}, "wizard/1/;"},
      {"a term outside its text is no term",
       {{u"wizard", true}},
       1,
       {{u"wizard", 3, 6}, {u"wizard", 7, -1}, {u"wizard", 0, 0}, {u"", 0, 1}},
       {S_OK, S_OK, S_OK, S_OK},
       "wizard//;"},
      {"prefix must end where the term begins",
       {{u"wizard", true, false, false, false, u"restore "}},
       1,
       {{u"restore wizard", 8, 6, en}, {u"the wizard", 4, 6, en}, {u"restore wizard", 8, 6}},
       {S_FALSE, S_OK, S_FALSE},
       "wizard/3/2;"},
      {"suffix must begin at the end of the term",
       {{u"log", true, false, false, false, u"", u" on"}},
       1,
       {{u"log on", 0, 3, en}, {u"log", 0, 3, en}, {u"log off", 0, 3, en}},
       {S_FALSE, S_OK, S_OK},
       "log/3/1;"},
      {"an expression row drops and counts", {{u"wi[a-z]+d", true, false, false, true}}, 1,
       {{u"the wizard", 4, 6, en}, {u"the table", 4, 5, en}}, {S_FALSE, S_OK}, "table/1/;wi[a-z]+d/1/1;"},
  };
  for (const CASE &c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh learner for each case keeps rows and counts from leaking into the next one.
    iQVPlugIn *learner = Learner(c.rows, c.minimal);
    // Begin has to come before the findings, because rows are not matched without it.
    ASSERT_EQ(learner->Begin(), S_OK);
    for (size_t i = 0; i < c.findings.size(); ++i) EXPECT_EQ(EmitOne(learner, c.findings[i]), c.answers[i]) << i;
    ASSERT_EQ(learner->Commit(), S_OK);
    EXPECT_EQ(Rows(learner), c.after);
    learner->Release();
  }
}

TEST(TermLearnerRun, RecordsItRefuses) {
  iQVPlugIn *learner = Learner({{u"wizard", true}});
  // Kept as a named local because the record made from it is sent several times and points at its
  // text.
  FINDING finding{u"wizard", 0, 6};
  LEARN_ERROR e = finding.Record();
  EXPECT_EQ(learner->Emit(GUID_NULL, nullptr), E_POINTER);
  // Only the size field changes, to one below the 128 that is accepted further down.
  e.size = 127;
  EXPECT_EQ(learner->Emit(GUID_NULL, &e), E_FAIL) << "a short record";
  e.size = 128;
  e.parts = 0;
  EXPECT_EQ(learner->Emit(GUID_NULL, &e), S_OK) << "no first side";
  // Without Begin no row is found: the term is only counted.
  e.parts = LEARN_PART_FIRST;
  // The table has a removal row for this very word, yet the answer is S_OK and not S_FALSE.
  EXPECT_EQ(learner->Emit(GUID_NULL, &e), S_OK);
  // The count of 1 also shows that the three calls before the last one added nothing.
  EXPECT_EQ(learner->CandidateCount(u"wizard"), 1u);
  learner->Release();
}

TEST(TermLearnerSettings, ExternalTableFileThroughSettingsAndSave) {
  const auto folder = qvtest::FreshFolder("termlearner_settings");
  const auto path = folder / "learned.tlearn";
  {
    // The inner block closes the stream, so the whole table is on disk before the learner loads
    // it.
    std::ofstream out(path, std::ios::binary);
    const std::u16string text = u"word;remove\r\nrestore wizard;true\r\n";
    out.write("\xFF\xFE", 2);
    // Low byte first, to agree with the byte order mark written above.
    for (char16_t ch : text) out.put(static_cast<char>(ch & 0xFF)).put(static_cast<char>(ch >> 8));
  }
  std::string p;
  for (char16_t ch : path.u16string()) p.push_back(static_cast<char>(ch));
  IQVXmlDocument *document = nullptr;
  IQVXmlNode *node = nullptr;
  ASSERT_EQ(checktest::SettingsNode("<termlearn><val Name=\"filename\">" + p +
                                        "</val><val Name=\"extfile\">1</val><val Name=\"occures\">1</val></termlearn>",
                                    &document, &node),
            S_OK);
  auto *learner = new iQVPlugIn;
  learner->OnLoadValues(document, node);
  EXPECT_TRUE(learner->IsExternal());
  EXPECT_EQ(learner->FileName(), path.u16string());
  ASSERT_EQ(learner->Table()->RowCount(), 1u);
  EXPECT_EQ(learner->Begin(), S_OK);
  // The term covers all 14 characters and the row loaded from the file is marked for removal, so
  // the finding is dropped.
  EXPECT_EQ(EmitOne(learner, {u"restore wizard", 0, 14}), S_FALSE);
  // No row has this term, so it is kept, and with occures at 1 a single finding is enough to learn
  // it.
  EXPECT_EQ(EmitOne(learner, {u"log on", 0, 6}), S_OK);
  EXPECT_EQ(learner->Commit(), S_OK);
  const auto saved = folder / "saved.tlearn";
  EXPECT_EQ(learner->SaveTableFile(saved.u16string().c_str()), S_OK);
  std::ifstream in(saved, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  const std::string bytes = s.str();
  std::u16string text;
  // Joins byte pairs back into UTF-16, low byte first. The casts to unsigned char matter where
  // char is signed: 0xFF from the byte order mark would otherwise extend into the high bits and
  // spoil the character.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                         (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  // The loaded file had just two columns, but the saved header names all nine. The spelling
  // "casesesitive" is part of the expected header text and must match exactly.
  EXPECT_EQ(text.substr(0, text.find(u"\r\n")),
            u"\xFEFFword;remove;frequency;dropped;casesesitive;noifsegment;useregex;prefix;suffix");
  // The cells after the word are an empty remove mark and a frequency of 1.
  EXPECT_NE(text.find(u"\r\nlog on;;1;"), std::u16string::npos) << "the run's term appended";
  // A failed write answers E_FAIL and keeps the file name's old file.
  EXPECT_EQ(learner->SaveTableFile((folder / "none" / "x.tlearn").u16string().c_str()), E_FAIL);
  learner->Release();
  node->Release();
  document->Release();
}

TEST(TermLearnerSettings, EmbeddedTableIsWrittenBackPruned) {
  IQVXmlDocument *document = nullptr;
  IQVXmlNode *node = nullptr;
  // The table sits inside the settings and no file is named, so the learner stays with the
  // embedded one. The rows differ in that the first has "true" in its fourth cell while the second
  // has only a word.
  ASSERT_EQ(checktest::SettingsNode("<termlearn><table><tr><td>restore wizard</td><td/><td/><td>true</td></tr>"
                                    "<tr><td>plain</td></tr></table></termlearn>",
                                    &document, &node),
            S_OK);
  auto *learner = new iQVPlugIn;
  learner->OnLoadValues(document, node);
  EXPECT_FALSE(learner->IsExternal());
  // Both rows survive loading, so the row missing later was left out by the save.
  ASSERT_EQ(learner->Table()->RowCount(), 2u);
  // Saves into the same node that was loaded, which the second learner then reads.
  learner->OnSaveValues(document, node);
  // A second learner shows what the settings now hold, independent of the rows still in the first
  // one's memory.
  auto *again = new iQVPlugIn;
  again->OnLoadValues(document, node);
  ASSERT_EQ(again->Table()->RowCount(), 1u) << "the plain row is pruned";
  EXPECT_EQ(std::u16string(again->Table()->Named(0, LC_WORD)), u"restore wizard");
  again->Release();
  learner->Release();
  node->Release();
  document->Release();
}

}  // namespace
