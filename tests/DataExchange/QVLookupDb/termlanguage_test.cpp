// A language half of the term editing page over terms held in memory: finding a term regardless
// of letter case against the exact current text, and a write-back without a current term.
#include <gtest/gtest.h>

#include <string>

#include "memoryrecords.h"
#include "termlanguage.h"

namespace {

// A half bound to a fresh pool with the terms 11 "Ärger" and 12 "printer".
struct Half {
  CStringPool *pool = new CStringPool;
  CTermLanguage half;
  Half() {
    half.Bind(pool);
    auto *set = new CMemoryRecords({{MemoryCell(u"11"), MemoryCell(u"Ärger")},
                                    {MemoryCell(u"12"), MemoryCell(u"printer")}});
    half.Terms()->Load(set);
    set->Release();
  }
  ~Half() { pool->Release(); }
};

TEST(LookUpTermLanguage, FindTermFoldsLetterCaseWhereTheCurrentTextMustMatchExactly) {
  Half h;
  EXPECT_EQ(h.half.FindTerm(u"ärger"), 0);
  EXPECT_EQ(h.half.FindTerm(u"PRINTER"), 1);
  EXPECT_EQ(h.half.FindTerm(u"print"), -1);
  EXPECT_EQ(h.half.TermIdOf(u"ÄRGER"), 11);
  EXPECT_EQ(h.half.TermIdOf(u"none"), 0);
  EXPECT_FALSE(h.half.IsCurrentText(u"Ärger")) << "no current term yet";
  ASSERT_EQ(h.half.SelectTerm(u"ärger"), 0);
  EXPECT_TRUE(h.half.IsCurrentText(u"Ärger"));
  EXPECT_FALSE(h.half.IsCurrentText(u"ärger"));
  h.half.SetText(u"ärger", -1);
  EXPECT_TRUE(h.half.Changed());
  EXPECT_EQ(std::u16string(h.half.SetText(u"Ärgernis", 5)), u"Ärger");
  EXPECT_FALSE(h.half.Changed());
}

TEST(LookUpTermLanguage, CommitWithoutACurrentTermWritesNothing) {
  Half h;
  h.half.SetText(u"printers", -1);
  CLookUpQuery noServer;  // any call would fail: there is no factory
  EXPECT_EQ(h.half.CommitTerm(noServer, 7, false, nullptr), 0);
  EXPECT_EQ(h.half.errorCode, 0);
}

}  // namespace
