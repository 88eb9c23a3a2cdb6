// One rule's matches over a text, found one at a time in order of their break positions.
#pragma once
#include <cstdint>
#include <optional>

#include "rules.h"

namespace srx {

// Each match is searched in the text that begins where the previous one ended; the state
// between matches is kept here so that several rules can be walked side by side.
class CRuleSet::CScanCursor {
 public:
  // `starts`: the only places where the beforebreak pattern may match, when listed; `lasts`,
  // when given, holds what other cursors over the same text found for their afterbreaks.
  // `positions`, when given, lists the places of anchor units in the text for the searches.
  CScanCursor(const CompiledRule &rule, const WCHAR *text, UINT length, const StartList &starts, bool reference,
              LastStarts *lasts = nullptr, CUnitPositions *positions = nullptr)
      : rule(rule), text(text), length(length), starts(starts), reference(reference),
        context(CMatchContext::StepsForText(length), reference), forward(reference), lasts(lasts),
        positions(positions), ends(reference ? nullptr : rule.ends.get()),
        direct(!reference && rule.direct), led(reference || (starts.listed && !direct) ? nullptr : rule.led.get()),
        afterFirst(led ? rule.afterFirst.get() : nullptr),
        afterSteps(led || (!reference && !starts.listed && rule.word) ? rule.afterSteps.get() : nullptr),
        word(reference || starts.listed ? nullptr : rule.word.get()),
        window(reference || length < kWindowText ? nullptr : rule.window.get()) {
    if (!reference) context.UsePositions(positions, true);
  }

  // kFound with the next match, kNone when there are no more, kAborted when matching gave up.
  SearchResult Next(Match *match);
  // With `ends`: where the walks of rules whose matches end alike note what they found of
  // those ends (see EndsAnswer).
  void ShareEnds(EndsAnswer *answer) { endsAnswer = answer; }
  // The units that lead the matches of a walk read at its head places directly, from no list
  // of starts (null: not such a walk). Such a walk may instead be read at the places of those
  // units that its caller goes through (AtHead), with other walks led by the same units.
  const CUnitFinder *HeadUnits() const { return direct && !starts.listed && led ? &led->Head() : nullptr; }
  // Read at the head places: the least place where its next match may begin (length: none).
  UINT HeadFrom() const { return headFrom; }
  // At a head place x (HeadFrom() <= x < length): kFound with the match beginning there, else
  // kNone, HeadFrom() then past x; kAborted when matching gave up. The walk's matches are
  // those NextDirect gives, read place by place.
  SearchResult AtHead(UINT x, Match *match);

 private:
  // With `direct`: Next, read at the head places directly.
  SearchResult NextDirect(Match *match);
  // With `direct`: the afterbreak's match at the end g of a head's match (*size 0: none), as
  // NextDirect asks it.
  [[gnu::always_inline]] inline SearchResult DirectAfter(UINT g, UINT *size);
  // With `direct`: where a head's match ends at g (`size`: its afterbreak's match there, when
  // known, else kUnknownSize), kFound with the match, or kNone with the walk past g
  // (HeadFrom() length: no more); kAborted when matching gave up.
  [[gnu::always_inline]] inline SearchResult EndedAt(UINT g, UINT size, Match *match);
  UINT headFrom = 0;  // see HeadFrom; with NextDirect, where it looks from
  SearchResult After(const WCHAR *sub, UINT n, UINT f, const Start *used, Match *found, bool *more);
  // *more: whether the afterbreak matches at a place past `at` in the text; kAborted (and
  // `forward` from then on) when its allowance ran out.
  SearchResult MatchesPast(UINT at, bool *more) {
    if (at >= pastFrom && at <= pastTo) {
      *more = pastMore;
      return SearchResult::kFound;
    }
    return AskPast(at, more);
  }
  SearchResult AskPast(UINT at, bool *more);
  // Whether the listed starts after `used` are few (kKnownLeft at most, or one in
  // kUnitsPerStart units of the text left: walking them costs less than a search of that
  // text) and their beforebreak matches were all found while gathering, so that After need
  // not ask MatchesPast: the walk going on through them ends as MatchesPast would have ended
  // it (finding no more matches), with no step spent on their beforebreaks, and on their
  // afterbreaks only where gathering did not match them and they are not counted as fixed
  // units.
  bool KnownToEnd(const Start *used);
  static constexpr size_t kKnownLeft = 32;
  static constexpr UINT kUnitsPerStart = 64;
  size_t knownTail = 0;  // 1 + the first of the starts KnownToEnd found known to the end (0: not asked)
  // With `led`: the first place at or after `from` holding a unit a match begins with (length: none).
  UINT NextHead(UINT from);
  // With `word`: where the leftmost match beginning at or after `from` ends (*f), in text positions.
  SearchResult NextWord(UINT from, UINT *f);

  const CompiledRule &rule;
  const WCHAR *text;
  UINT length;
  StartList starts;
  bool reference;
  CMatchContext context;
  size_t nextStart = 0;
  // Where the afterbreak pattern's leftmost match at or after `searched` starts (length:
  // none), in text positions. A match past the start of the searched text does not depend on
  // where that text begins, so what was found holds for later searches too.
  UINT searched = 0, nextAfter = 0, afterLength = 0;
  bool haveAfter = false;
  // Outside the reference path: whether the afterbreak still matches further on is asked of
  // the pattern's matches over the whole text (`lasts`, or `own` without it; `haveLast`: asked
  // once), unless that ran out of steps and the leftmost search (`forward`) is used instead.
  bool haveLast = false, forward;
  LastStarts *lasts;
  AfterMatches *shared = nullptr;  // this rule's afterbreak in `lasts`, once asked
  // MatchesPast answers `pastMore` for every place from `pastFrom` to `pastTo` (none at first).
  UINT pastFrom = 1, pastTo = 0;
  bool pastMore = false;
  std::optional<AfterMatches> own;
  CUnitPositions *positions;
  // With `ends`: the first place after the searched text's start where a match that can break
  // may end (length: none), and the least start of a match ending there.
  const BreakEnds *ends;
  UINT endAt = 0, leastAt = 0;
  BreakEnds::Runs runs;  // `ends`'s runs, listed once asked (`runsAsked`)
  bool runsAsked = false;
  EndsAnswer *endsAnswer = nullptr;
  // The rule's walk is read at its head places directly (see NextDirect).
  bool direct;
  // With `led`: its matches are found directly, their heads read from the text's list of
  // those units when it has one (`heads`, from `headAt` on).
  const CUnitLed *led;
  static constexpr UINT kHeadsLookedFor = 16;  // heads found by looking before they are listed
  UINT headsAsked = 0;
  const std::vector<UINT> *heads = nullptr;
  size_t headAt = 0;
  const CUnitBitmap *afterFirst;  // with `led`: see CompiledRule
  const CUnitSteps *afterSteps;   // with `led` or `word`: see CompiledRule
  // With `word`: its matches are found from the key units' places (see NextWord), read from
  // the text's list of them when it has one (`heads`, from `headAt` on; `headsAsked`: looked up).
  const CWordLed *word;
  // With `word`: what Rest answered for a few short runs of the later items' units. Rest reads
  // only the run of those units it begins at (no item takes the unit after it), so its answer
  // there is known from the run's units alone; most runs are a stop or two and a mark.
  struct RestMemo {
    uint64_t units;  // the run's length and units
    UINT end;        // from the run's start
    SearchResult result;
  };
  static constexpr UINT kMemoRun = 3;  // the longest run kept
  RestMemo restMemo[8];                // those with their bit in `memoKept` kept (left unset till then)
  uint8_t memoKept = 0;
  SearchResult Rest(UINT w, UINT r, UINT *end);
  // With `window`: whether a break may still lie past `from` (a match found from there ends
  // past it). The last place one may lie is looked for once, when the walk has gone through
  // kMissesBefore matches in a row that did not break with much of the text left: looking
  // costs up to a pass over the text, which pays only where breaks are rare (and a short text
  // never looks).
  const BreakWindow *window;
  static constexpr UINT kMissesBefore = 16;
  static constexpr UINT kWindowText = 4096;
  UINT misses = 0;
  bool windowAsked = false;
  UINT lastBreak = 0;
  bool BreaksPast(UINT from) {
    if (!window) return true;
    if (!windowAsked) {
      if (++misses <= kMissesBefore || length - from < kWindowText) return true;
      windowAsked = true;
      lastBreak = window->Last(text, length, positions);
    }
    return from < lastBreak;
  }
  UINT p = 0;
};

}  // namespace srx
