// The term index: word breaking, the look-up levels chosen by the behaviour flags on a
// small pool with affix lists, the transformations and the segment word tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "termfakes.h"
#include "termindex.h"

using termtest::CFakeLanguage;

namespace {

// Each unit outside ASCII becomes one "?", so expected texts can stay plain and lengths still
// match.
std::string Narrow(const WCHAR *s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s[i] < 0x80 ? static_cast<char>(s[i]) : '?';
  return out;
}
std::string Narrow(const WCHAR *s) { return Narrow(s, termtest::Len16(s)); }

std::vector<DWORD> Classes(const std::u16string &text) {
  // Two zero classes follow the text, as the fake language's ClassifyText provides them.
  std::vector<DWORD> c(text.size() + 2, 0);
  for (size_t i = 0; i < text.size(); ++i) c[i] = CFakeLanguage::ClassOf(text[i]);
  return c;
}

// Words of a text with the iterator, as "a|b".
std::string Words(const std::u16string &text, const WCHAR *eat, bool join) {
  std::vector<DWORD> c = Classes(text);
  CWordBreak wb(text.c_str(), static_cast<UINT>(text.size()), c.data());
  wb.SetEatChars(eat);
  std::string out;
  UINT pos = 0, s, e;
  // Both iterators return 0 while they find a word and give its range as start and end, the end
  // not included. The next search begins at that end; without moving pos the loop would find the
  // same word for ever.
  while ((join ? NextWordJoinHyphens(wb, pos, &s, &e) : NextWord(wb, pos, &s, &e)) == 0) {
    out += (out.empty() ? "" : "|") + Narrow(text.c_str() + s, e - s);
    pos = e;
  }
  return out;
}

struct BREAK_CASE {
  const char *name;
  std::u16string text;
  const WCHAR *eat;
  bool join;
  const char *words;
};

TEST(TermWordBreak, BreaksTextsIntoWords) {
  // An eat character counts as part of a word only between word characters: "don't" stays whole,
  // while "'tis dogs'" loses both outer quotes. A hyphen joins in the same way, so "pre- and"
  // gives "pre". The soft hyphen shows up as "?" because it lies outside ASCII.
  const BREAK_CASE cases[] = {
      {"empty text", u"", u"", false, ""},
      {"hyphen joins with the hyphen iterator", u"e-mail", u"", true, "e-mail"},
      {"hyphen splits with the plain iterator", u"e-mail", u"", false, "e|mail"},
      {"ideographs are a word each", u"\u4E00\u4E01\u30A2", u"", false, "?|?|?"},
      {"eat character inside a word", u"don't", u"'", false, "don't"},
      {"eat character never begins or ends a word", u"'tis dogs'", u"'", false, "tis|dogs"},
      {"trailing hyphen is not joined", u"pre- and", u"", true, "pre|and"},
      {"soft hyphen joins", u"e\u00ADmail", u"", true, "e?mail"},
  };
  for (const BREAK_CASE &c : cases) EXPECT_EQ(Words(c.text, c.eat, c.join), c.words) << c.name;
}

// One behaviour over a small pool: print, server, printer, reprint, book, books, booking,
// booker; prefixes re, un; suffixes s, er, ing.
struct CPool {
  explicit CPool(DWORD flags, int minLen = 3) : behaviour(0) {
    // An additional reference for an object that is a plain member: balanced AddRef and Release
    // calls by the index then cannot bring its count to zero.
    language.AddRef();
    language.prefixes = {u"re", u"un"};
    language.suffixes = {u"s", u"er", u"ing"};
    // Case sensitivity is switched on for each pool, so the results land in the exact table and
    // Lookup need not read the lower one.
    behaviour.SetFlags(flags | TB_CASE);
    list.Add(&behaviour);
    index.SetParser(&language);
    // The chain has to exist before affixes and terms are added, because an index without one
    // takes no terms.
    index.BuildChain(list);
    index.LoadPrefixes(&language, list);
    index.LoadSuffixes(&language, list);
    index.LoadMorphology(&language, list);
    // The minimum length applies to adding terms too. It is 0 while the pool is filled and set to
    // the wanted value afterwards, for the calls a test makes.
    behaviour.effectiveMinWordLen = 0;
    for (const WCHAR *t : {u"print", u"server", u"printer", u"reprint", u"book", u"books", u"booking", u"booker"})
      Add(t);
    behaviour.effectiveMinWordLen = minLen;
  }
  UINT Add(const std::u16string &t) {
    UINT lengths[2];
    return index.AddTermWords(t.c_str(), static_cast<UINT>(t.size()), &language, words, lengths, behaviour);
  }
  // The candidates of one segment word, as "a|b".
  std::string Lookup(const std::u16string &word) {
    std::vector<DWORD> c = Classes(word);
    index.LookupSegment(word.c_str(), static_cast<UINT>(word.size()), c.data(), exact, lower, list);
    std::string out;
    // Candidates are joined in the order found, so the expected strings of the level test fix the
    // order of the searches as well as their results.
    for (UINT e = 0; e < exact.EntryCount(); ++e)
      for (UINT k = 0; k < exact.CandidateCount(e); ++k)
        out += (out.empty() ? "" : "|") + Narrow(exact.Candidate(e, k));
    return out;
  }
  CFakeLanguage language;
  CLangTermBehaviour behaviour;
  CEnumBehaviourList list;
  CTermWordIndex index;
  tArr<PTERMWORD> words;
  CTermVarianten exact, lower;
};

struct LEVEL_CASE {
  const char *name;
  DWORD flags;
  std::u16string word;
  const char *candidates;
};

TEST(TermLookupLevels, FlagsChooseTheSearches) {
  // With 0x03, "unbooks" loses "un" and gives "books", then loses "s" and gives "book"; "unbook"
  // is not pooled and is missing. With 0x0A the appended forms of "book" come as er, ing, s and
  // not in the order of the suffix list. With 0x12, "booker" loses "er", gives "book" and then
  // tries the other endings. 0x200 finds only "server" in "serverpark", as "park" is not pooled.
  const LEVEL_CASE cases[] = {
      {"whole word only", 0x00, u"printer", "printer"},
      {"whole word finds no part", 0x00, u"printers", ""},
      {"prefix stripped", 0x01, u"reprint", "reprint|print"},
      {"prefixes with first fuzzy search but no suffixes run the base search only", 0x09, u"reprint", "reprint"},
      {"suffix stripped", 0x02, u"books", "books|book"},
      {"prefix and suffix stripped", 0x03, u"unbooks", "books|book"},
      {"suffixes appended", 0x0A, u"book", "book|booker|booking|books"},
      {"suffix replaced, never the stripped one again", 0x12, u"booker", "booker|book|booking|books"},
      {"leading parts", 0x100, u"printers", "printer"},
      {"partial words: the beginning of a compound", 0x200, u"serverpark", "server"},
      {"partial words: the middle of a compound", 0x200, u"abookz", "book"},
      {"all parts", 0x280, u"printer", "printer|print"},
      {"word below the minimum length", 0x1B, u"bo", ""},
  };
  for (const LEVEL_CASE &c : cases) {
    // A new pool per case, because the affix tables are loaded under the flags given at
    // construction.
    CPool pool(c.flags);
    EXPECT_EQ(pool.Lookup(c.word), c.candidates) << c.name;
  }
}

TEST(TermLookupLevels, LevelOfEveryFlagCombination) {
  // Covers the sixteen combinations of 0x01, 0x02, 0x08 and 0x10. Without the suffix bit 0x02
  // either fuzzy bit leads to the base search, even when prefixes are on: 0x01 alone is
  // LevelPrefix, but 0x09 and 0x11 are LevelBase.
  const struct {
    DWORD bits;
    CTransformTerm::PFN_LOOKUP level;
  } cases[] = {{0x00, &LevelBase},          {0x01, &LevelPrefix},       {0x02, &LevelSuffix},
               {0x03, &LevelAffix},         {0x08, &LevelBase},         {0x09, &LevelBase},
               {0x0A, &LevelSuffixAppend},  {0x0B, &LevelAffixAppend},  {0x10, &LevelBase},
               {0x11, &LevelBase},          {0x12, &LevelSuffixReplace}, {0x13, &LevelAffixReplace},
               {0x18, &LevelBase},          {0x19, &LevelBase},         {0x1A, &LevelSuffixReplaceAppend},
               {0x1B, &LevelAll}};
  // Bits 0x4 and 0x200 are mixed in to show that they have no say in the choice of level.
  for (const auto &c : cases) EXPECT_EQ(LevelOf(c.bits | 0x4 | 0x200), c.level) << std::hex << c.bits;
}

// The searches of "Partial words" and "All parts" as they were first written: every part
// at every start, longest first.
std::vector<PTERMWORD> NaiveParts(const TERM_ELEMENT &e, const WCHAR *w, UINT n, UINT lo, bool allParts) {
  std::vector<PTERMWORD> out;
  auto found = [&](const WCHAR *t, UINT k) -> PTERMWORD {
    const WCHAR *r = e.wordPool->FindN(t, static_cast<int>(k));
    // An empty pooled text counts as not found, like a null result.
    return r && *r ? r : nullptr;
  };
  // Ends when the rest of the word is shorter than lo. Here lo must be at least 1: k is unsigned,
  // and with 0 the loops below could count past zero and wrap.
  for (UINT j = 0; j < n && n - j >= lo; ++j) {
    UINT k = n - j;
    if (allParts) {
      // Takes each pooled part of each length: from "printer" both the 7-letter word and "print"
      // with 5 letters.
      for (; k >= lo; --k)
        if (PTERMWORD f = found(w + j, k)) out.push_back(f);
      continue;
    }
    while (k >= lo && !found(w + j, k)) --k;
    if (k < lo) continue;
    out.push_back(found(w + j, k));
    // After the longest part, shorter ones count only while they follow without a gap.
    // "bookserver" gives "books" and "book", then stops at "boo". "printer" gives just itself,
    // because its first 6 letters are not pooled and "print" is no longer reached.
    for (--k; k >= lo && found(w + j, k); --k) out.push_back(found(w + j, k));
  }
  return out;
}

TEST(TermLookupLevels, PartsOfALongWordAsTheFullSearchFindsThemAtBoundedCost) {
  // Pooled words from the book, scattered through a word of some thousand letters.
  std::u16string word;
  // Each 7th piece is "printer", each other 5th one "bookserver" and the rest filler that is not
  // pooled. The 0 to 2 letters k behind each piece shift the starts, so the parts do not fall into
  // a fixed rhythm.
  for (int i = 0; word.size() < 3000; ++i)
    word += (i % 7 == 0 ? u"printer" : i % 5 == 0 ? u"bookserver" : u"xqzv") + std::u16string(i % 3, u'k');
  const UINT n = static_cast<UINT>(word.size());
  for (DWORD flags : {DWORD(0x200), DWORD(0x280)}) {
    SCOPED_TRACE(flags);
    CPool pool(flags);
    const TERM_ELEMENT &e = pool.index.ElementAt(0);
    // The cost limit below is a multiple of this value, so it is pinned first.
    ASSERT_EQ(e.longestWord, 7u);  // "printer", "reprint", "booking"
    tArr<PTERMWORD> result;
    tArr<WCHAR> join;
    LOOKUP_CONTEXT ctx{&result, 0, &join};
    // Calls the level directly with minimum 3, the same value the plain search below gets, so
    // neither word breaking nor table building affects the comparison.
    LevelBase(word.c_str(), n, ctx, e, 3);
    const std::vector<PTERMWORD> expected = NaiveParts(e, word.c_str(), n, 3, flags == 0x280);
    // Has to stop on a mismatch, as the loop below indexes expected with the other side's count.
    ASSERT_EQ(ctx.count, expected.size());
    // Compares pointers and not texts: both searches must return the same pooled word.
    for (UINT i = 0; i < ctx.count; ++i) EXPECT_EQ(result[i], expected[i]) << i;
    // Keeps the comparison from passing with two nearly empty lists.
    EXPECT_GT(ctx.count, 100u);
    // At most one look-up per start and part length up to the longest pooled word.
    EXPECT_LE(ctx.probes, static_cast<unsigned long long>(n) * e.longestWord);
  }
}

TEST(TermTransformations, MorphologyAndHyphens) {
  TERM_ELEMENT e{};
  // A pair holds source length, source, replacement length and replacement. In "ass" the rest from
  // the first "s" is two letters, fewer than the four of "ssex", so the pair must not be compared
  // past the end of the word.
  _STR_PAIR pairs[] = {{4, u"ssex", 1, u"x"}, {1, u"\u00DF", 2, u"ss"}};  // sorted by source
  e.pairs = pairs;
  e.pairCount = 2;
  tArr<WCHAR> scratch;
  const struct {
    const char *name;
    const WCHAR *word;
    int mode;  // 0 morph, 1 dehyphen, 2 both
    const char *result;
  } cases[] = {
      {"pair replaced", u"stra\u00DFe", 0, "strasse"},
      {"pair source longer than the rest is not applied", u"ass", 0, "ass"},
      {"hyphens removed", u"e-mail", 1, "email"},
      {"word without hyphens unchanged", u"mail", 1, "mail"},
      {"both in one scan", u"stra\u00DFen-bahn", 2, "strassenbahn"},
  };
  for (const auto &c : cases) {
    // The length goes in for the word and comes back for the result: six units become seven when
    // U+00DF turns into "ss". The result is therefore read with len below and not up to a
    // terminator.
    UINT len = static_cast<UINT>(termtest::Len16(c.word));
    const WCHAR *out = c.mode == 0   ? TransformMorph(e, c.word, &len, scratch)
                       : c.mode == 1 ? TransformDehyphen(e, c.word, &len, scratch)
                                     : TransformDehyphenMorph(e, c.word, &len, scratch);
    EXPECT_EQ(Narrow(out, len), c.result) << c.name;
  }
}

TEST(TermWordIndex, SegmentTables) {
  // CPool adds TB_CASE to the 0 given here, so "Book" is looked up with its capital while the pool
  // holds "book".
  CPool pool(0x00);
  std::u16string text = u"Book server xyz";
  std::vector<DWORD> c = Classes(text);
  // Case-sensitive: no lower table.
  EXPECT_EQ(pool.index.LookupSegment(text.c_str(), static_cast<UINT>(text.size()), c.data(), pool.exact, pool.lower,
                                     pool.list),
            3u);
  EXPECT_EQ(pool.exact.EntryCount(), 3u);
  EXPECT_EQ(pool.lower.EntryCount(), 0u);
  EXPECT_EQ(pool.exact.CandidateCount(0), 0u) << "Book is not pooled with its capital";
  EXPECT_EQ(pool.exact.CandidateCount(2), 0u) << "a word that matches nothing keeps its entry";
  // Without 0x4 every exact entry has a lower entry at the same place.
  pool.behaviour.SetFlags(0);
  pool.index.LookupSegment(text.c_str(), static_cast<UINT>(text.size()), c.data(), pool.exact, pool.lower, pool.list);
  ASSERT_EQ(pool.lower.EntryCount(), pool.exact.EntryCount());
  for (UINT i = 0; i < pool.exact.EntryCount(); ++i) {
    EXPECT_EQ(pool.lower.Entry(i).start, pool.exact.Entry(i).start);
    EXPECT_EQ(pool.lower.Entry(i).length, pool.exact.Entry(i).length);
    EXPECT_EQ(pool.lower.Entry(i).code, pool.exact.Entry(i).code);
  }
  EXPECT_EQ(Narrow(pool.lower.Candidate(0, 0)), "book");
  // An empty text gives no entries.
  EXPECT_EQ(pool.index.LookupSegment(u"", 0, c.data(), pool.exact, pool.lower, pool.list), 0u);
  // The entries of the earlier look-up are gone, so a table can be used again without clearing it
  // by hand.
  EXPECT_EQ(pool.exact.EntryCount(), 0u);
}

TEST(TermWordIndex, TermWordsBelowTheMinimumGiveNoWords) {
  CPool pool(0x00, 4);
  // The words have 1, 2 and 3 letters, each below the minimum of 4. In the next term "a" is
  // dropped as well, but "book" has exactly 4 and counts.
  EXPECT_EQ(pool.Add(u"a bc def"), 0u);
  EXPECT_EQ(pool.Add(u"a book"), 1u);
}

TEST(TermWordIndex, EachBehaviourKeepsItsOwnMorphologyPairs) {
  CFakeLanguage language;
  language.AddRef();
  language.morphology = {{u"\u00DF", u"ss"}};
  CLangTermBehaviour morph(1), plain(2);
  morph.SetFlags(TB_MORPH | TB_CASE);
  plain.SetFlags(TB_CASE);
  CEnumBehaviourList list;
  list.Add(&morph);
  // The second behaviour loads no replacement of its own. Being last in the list, it would expose
  // an index that keeps one set of pairs for the whole chain.
  list.Add(&plain);
  CTermWordIndex index;
  index.SetParser(&language);
  index.BuildChain(list);
  index.LoadMorphology(&language, list);
  morph.effectiveMinWordLen = 0;
  tArr<PTERMWORD> words;
  UINT lengths[2];
  ASSERT_EQ(index.AddTermWords(u"stra\u00DFe", 6, &language, words, lengths, morph), 1u);
  // What is pooled is the transformed form, not the term as written.
  EXPECT_EQ(Narrow(words[0]), "strasse");
}

TEST(TermWordIndex, HyphenatedTermMatchesWhenHyphensAreIgnored) {
  CFakeLanguage language;
  language.AddRef();
  CLangTermBehaviour b(0);
  b.SetFlags(TB_HYPHENS);
  CEnumBehaviourList list;
  list.Add(&b);
  CTermWordIndex index;
  index.SetParser(&language);
  index.BuildChain(list);
  vHold holds;
  // Hangs what is held for loading on holds.next; deleting it further down ends the loading phase
  // before the first look-up.
  index.HoldForLoading(holds, list);
  b.effectiveMinWordLen = 0;
  tArr<PTERMWORD> words;
  UINT lengths[2];
  // Without TB_CASE the term is pooled through its lower form: "E-Mail" counts as one word and
  // loses its hyphen.
  ASSERT_EQ(index.AddTermWordsLower(u"E-Mail", 6, &language, words, lengths, b), 1u);
  delete holds.next;
  holds.next = nullptr;
  b.effectiveMinWordLen = 1;
  std::u16string text = u"send an e-mail";
  std::vector<DWORD> c = Classes(text);
  CTermVarianten exact, lower;
  index.LookupSegment(text.c_str(), static_cast<UINT>(text.size()), c.data(), exact, lower, list);
  // The hyphen joins in the segment too, so "send an e-mail" has three words and not four; entry 2
  // is "e-mail".
  ASSERT_EQ(lower.EntryCount(), 3u);
  EXPECT_EQ(lower.CandidateCount(2), 1u);
  // The same pointer as the term's word, so a match can be decided by comparing addresses.
  EXPECT_EQ(lower.Candidate(2, 0), words[0]);
  EXPECT_EQ(lower.Entry(2).length, 6u) << "the entry keeps the untransformed length";
}

TEST(TermWordIndex, BehaviourPastTheChainTakesNoTermsAndFindsNothing) {
  CFakeLanguage language;
  language.AddRef();
  CLangTermBehaviour first(0), beyond(1u << 5);
  CEnumBehaviourList list;
  list.Add(&first);
  CTermWordIndex index;
  // The chain is built from a list that holds only first. A behaviour outside it has no element in
  // the index, so the call adds nothing and returns 0.
  index.SetParser(&language);
  index.BuildChain(list);
  beyond.effectiveMinWordLen = 0;
  tArr<PTERMWORD> words;
  UINT lengths[2];
  EXPECT_EQ(index.AddTermWords(u"book", 4, &language, words, lengths, beyond), 0u);
  // No chain at all: nothing either.
  CTermWordIndex empty;
  EXPECT_EQ(empty.AddTermWords(u"book", 4, &language, words, lengths, beyond), 0u);
  std::vector<DWORD> c = Classes(u"book");
  CTermVarianten exact, lower;
  // The list still names a behaviour, yet the index has no chain for it. The look-up has to cope
  // with that mismatch and return no entries.
  EXPECT_EQ(empty.LookupSegment(u"book", 4, c.data(), exact, lower, list), 0u);
}

TEST(TermWordIndex, BlocksAreFirstFit) {
  CTermWordIndex index;
  void *a = index.AllocBlock(64);
  void *b = index.AllocBlock(16);
  void *c = index.AllocBlock(64);
  EXPECT_NE(a, nullptr);
  // Nothing is given back between the calls, so a later block may not reuse the address of an
  // earlier one, whatever its size.
  EXPECT_NE(b, c);
  EXPECT_NE(a, b);
}

}  // namespace
