// The user book's word lists, dictionary and term marks: one table of cases, each a book and
// what one operation on it answers.
#include "bookfixture.h"

namespace {
using namespace booktest;

enum class Op { Find, AddTwice, MarkSource, MarkTarget, Word0 };

// One book and one question to it. The answer is flattened into a text, so cases with quite
// different operations can share one table and one comparison.
struct WordCase {
  const char *name;
  std::vector<std::string> lines;
  Op op;
  std::u16string input;
  int length = -1;    // the text's length for the marks
  int firstEnd = -1;  // the end given to the first mark search (with bit 0), -1: none
  bool marking = true;
  std::u16string expected;
};

// The digits and the minus sign are ASCII, so each char can be widened on its own.
std::u16string Number(long v) {
  const std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

class BookWords : public Book {
 protected:
  // Opens the case's book and carries out its operation. The first three operations return from
  // the switch; the two mark searches leave it by the default branch and share the loop at the
  // end.
  std::u16string Run(const WordCase &c) {
    Open(std::string(c.name) + ".book-csv", c.lines);
    iMallocHeap heap;
    switch (c.op) {
      case Op::Find: {
        ILearnMatchingEnum *found = nullptr;
        const HRESULT hr = book->FindMatches(c.input.c_str(), &found);
        if (hr != S_OK) return u"none";
        std::u16string answer;
        ULONG count = 0;
        found->GetCount(&count);
        for (ULONG i = 0; i < count; ++i) {
          WORD_PAIR pair{};
          pair.size = sizeof pair;
          // Only the target is asked for, so only the target has to be freed. The flag is tested
          // again after the call, because the pointer is used only when the answer says it is set.
          pair.flags = WORD_PAIR_TARGET;
          if (found->GetItem(i, &heap, &pair) == S_OK && (pair.flags & WORD_PAIR_TARGET)) {
            answer += (answer.empty() ? u"" : u",") + std::u16string(pair.target);
            heap.Free(pair.target);
          }
        }
        found->Release();
        return answer;
      }
      case Op::AddTwice: {
        // The results are written as numbers: S_OK is 0 and S_FALSE is 1. For "dog" in a book with
        // one pair that gives "0,1,2": added, already there, two pairs in all. For a pair present
        // from the start it is "1,1,1".
        const HRESULT first = Add(c.input.c_str(), u"Katze");
        const HRESULT second = Add(c.input.c_str(), u"Katze");
        return Number(long(first)) + u"," + Number(long(second)) + u"," + Number(long(Words()));
      }
      case Op::Word0: return Word(0);
      default: break;
    }
    PutNumber(u"MarkMatches", c.marking ? 1 : 0);
    MARKUP_KEY key{u"file", 7, 0};
    MARKUP_TEXT_INFO info{};
    info.flags = MARKUP_TEXT_GIVEN;
    info.text = c.input.c_str();
    info.length = c.length;
    if (c.firstEnd >= 0) {
      // A search of this segment ran before: the next one goes on after the given end.
      MARKUP_TEXT_INFO before = info;
      // Made on a copy, so info still holds the plain request and gets its end from the case. This
      // earlier search makes the next call a continuation for the same key.
      book->GetSourceInfo(&key, reinterpret_cast<MARKUP_SOURCE_INFO *>(&before));
      info.flags |= MARKUP_RANGE;
      info.end = c.firstEnd;
    }
    std::u16string answer;
    // Each hit leaves its range in info, and with MARKUP_RANGE set the next call goes on from
    // there. The limit of 8 ends the loop should the search keep answering the same range.
    for (int n = 0; n < 8; ++n) {
      const HRESULT hr = c.op == Op::MarkSource
                             ? book->GetSourceInfo(&key, reinterpret_cast<MARKUP_SOURCE_INFO *>(&info))
                             : book->GetTargetInfo(&key, reinterpret_cast<MARKUP_TARGET_INFO *>(&info));
      if (hr != S_OK) {
        if (hr == S_FALSE) answer += u"off";
        if (hr == E_INVALIDARG) answer += u"refused";
        // When marking is off, the request must come back with its flags as given; a change shows
        // up as " touched" in the comparison. Running out of hits is reported by another code,
        // which adds nothing to the answer.
        if (hr == S_FALSE && info.flags != MARKUP_TEXT_GIVEN) answer += u" touched";
        break;
      }
      EXPECT_EQ(info.color, COLORREF(15128749));
      answer += u"(" + Number(info.start) + u"," + Number(info.end) + u")";
      info.flags |= MARKUP_RANGE;
    }
    return answer;
  }
};

const std::string kHeader = "Source;Target;CaseSource;CaseTarget";

TEST_F(BookWords, Cases) {
  // Hits come term by term in the order of the book, not by position: for "dog cat" with cat in
  // the first row the answer is (4,7)(0,3). A term also matches inside a word, as "concatenate"
  // gives (3,6). A 1 in the case column leaves only the exact spelling, so "Eu and EU" gives (7,9)
  // alone.
  const std::vector<WordCase> cases = {
      {"two_targets", {kHeader, "cat;Katze;;", "cat;Kater;;"}, Op::Find, u"cat", -1, -1, true, u"Katze,Kater"},
      {"other_case_word", {kHeader, "cat;Katze;;", "cat;Kater;;"}, Op::Find, u"Cat", -1, -1, true, u"none"},
      {"duplicate_add", {kHeader, "cat;Katze;;"}, Op::AddTwice, u"dog", -1, -1, true, u"0,1,2"},
      {"pair_there", {kHeader, "cat;Katze;;"}, Op::AddTwice, u"cat", -1, -1, true, u"1,1,1"},
      {"case_mark", {kHeader, "EU;EU;1;"}, Op::MarkSource, u"Eu and EU", -1, -1, true, u"(7,9)"},
      {"no_case_mark", {kHeader, "EU;EU;;"}, Op::MarkSource, u"Eu and EU", -1, -1, true, u"(0,2)(7,9)"},
      {"target_side", {kHeader, "EU;eu;;1"}, Op::MarkTarget, u"Eu and eu", -1, -1, true, u"(7,9)"},
      {"substring", {kHeader, "cat;Katze;;"}, Op::MarkSource, u"concatenate cat", -1, -1, true, u"(3,6)(12,15)"},
      {"term_after_term", {kHeader, "cat;Katze;;", "dog;Hund;;"}, Op::MarkSource, u"dog cat", -1, -1, true,
       u"(4,7)(0,3)"},
      {"marking_off", {kHeader, "cat;Katze;;"}, Op::MarkSource, u"cat", -1, -1, false, u"off"},
      {"swapped_titles", {"Target;Source", "Katze;cat"}, Op::Word0, u"", -1, -1, true, u"cat/Katze"},
      {"swapped_find", {"Target;Source", "Katze;cat"}, Op::Find, u"Katze", -1, -1, true, u"cat"},
      {"empty_source_term", {kHeader, ";Leer;;"}, Op::MarkSource, u"a b c", -1, -1, true, u""},
      // The segment is as long as its length says: nothing past it is searched, whatever the end.
      {"within_length", {kHeader, "cat;Katze;;"}, Op::MarkSource, u"cat cat", 3, -1, true, u"(0,3)"},
      {"end_past_length", {kHeader, "cat;Katze;;"}, Op::MarkSource, u"catcat", 3, 5, true, u""},
      {"length_below_minus_one", {kHeader, "cat;Katze;;"}, Op::MarkSource, u"cat", -2, -1, true, u"refused"},
  };
  for (const WordCase &c : cases) {
    book->Release();
    // Each case opens its book in a new plug-in, so neither a table nor a running mark search is
    // carried over.
    book = new iQVUserLexiconPlugIn;
    EXPECT_EQ(Run(c), c.expected) << c.name;
  }
}

TEST_F(BookWords, ContainsWordAndRefusals) {
  Open("contains.book-csv", {kHeader, "cat;Katze;;"});
  iMallocHeap heap;
  WORD_PAIR pair{}, answer{};
  pair.size = answer.size = sizeof pair;
  pair.flags = WORD_PAIR_SOURCE | WORD_PAIR_TARGET;
  pair.source = const_cast<WCHAR *>(u"cat");
  pair.target = const_cast<WCHAR *>(u"Katze");
  EXPECT_EQ(book->ContainsWord(&pair, &heap, &answer), S_OK);
  // The source is still in the book, so S_FALSE here shows that the whole pair is compared.
  pair.target = const_cast<WCHAR *>(u"Kater");
  EXPECT_EQ(book->ContainsWord(&pair, &heap, &answer), S_FALSE);
  // The target pointer stays set; it is the missing flag that makes both calls refuse the pair.
  pair.flags = WORD_PAIR_SOURCE;
  EXPECT_EQ(book->ContainsWord(&pair, &heap, &answer), E_INVALIDARG);
  EXPECT_EQ(book->AddWord(&pair), E_INVALIDARG);
  // Row 0 exists, so this failure is due to the size. The size is put right before row 5 is asked
  // for, which then fails because of its index.
  answer.size = 24;
  EXPECT_EQ(book->GetWord(0, &heap, &answer), E_FAIL);
  answer.size = sizeof answer;
  EXPECT_EQ(book->GetWord(5, &heap, &answer), E_INVALIDARG);
  ULONG count = 0;
  EXPECT_EQ(book->GetCount(&count), S_OK);
  // Still the one pair from the file: the refused AddWord left nothing behind.
  EXPECT_EQ(count, 1u);
}
}  // namespace
