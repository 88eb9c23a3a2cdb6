// One rule's next match after the previous one: the beforebreak search, then the afterbreak check.
#include "scan_cursor.h"

#include <algorithm>

#include "regex_node.h"

namespace srx {

SearchResult CRuleSet::CScanCursor::Next(Match *match) {
  if (p >= length) return SearchResult::kNone;
  if (direct) return NextDirect(match);
  const WCHAR *sub = text + p;
  UINT n = length - p, e = 0;
  if (reference) haveAfter = false;
  for (bool first = true;; first = false) {
    if (!first && !BreaksPast(p + e)) {
      p = length;
      return SearchResult::kNone;
    }
    UINT s = 0, f = 0;
    const Start *used = nullptr;
    if (ends) {
      // Only a match ending where the afterbreak may match can break, and none that cannot
      // holds the start of one that can: the search resumes at the least start of a match
      // ending at the next such place (see CRuleSet::BreakEndsOf).
      UINT from = p + e;
      if (from >= endAt) {
        if (endsAnswer && endsAnswer->known && endsAnswer->from == from) {
          endAt = endsAnswer->end;
          leastAt = endsAnswer->least;
        } else {
          if (!runsAsked) {
            runsAsked = true;
            runs.list = ends->RunList(text, length, positions);
          }
          endAt = ends->NextEnd(text, length, from, &runs);
          if (endAt < length) leastAt = ends->LeastStart(text, from, endAt);
          if (endsAnswer) *endsAnswer = {true, from, endAt, leastAt};
        }
      }
      if (endAt >= length) {
        p = length;
        return SearchResult::kNone;
      }
      if (leastAt > from) e = leastAt - p;
    }
    SearchResult r;
    if (led) {
      // The leftmost match from `e` is the one at the next head (see CUnitLed::Of).
      UINT x = NextHead(p + e), g = 0;
      bool later = false;
      if (x >= length)
        r = SearchResult::kNone;
      else if (!led->End(text, length, x, context, &g))
        r = SearchResult::kAborted;
      else if (afterFirst && haveLast && !forward && (g >= length || !afterFirst->Has(text[g])) &&
               MatchesPast(g, &later) != SearchResult::kAborted) {
        // The afterbreak cannot begin at g: its MatchHere there answers "none" without a step
        // (no unit there that its search would try), and After goes on while it still
        // matches further on, as below.
        if (!later) {
          p = length;
          return SearchResult::kNone;
        }
        e = g - p;
        continue;
      } else {
        r = SearchResult::kFound;
        s = x - p;
        f = g - p;
      }
    } else if (word) {
      // Where the match begins does not matter here: only its end is read below.
      r = NextWord(p + e, &f);
      if (r == SearchResult::kFound) f -= p;
    } else {
      r = starts.listed ? Listed(rule, sub, n, p, e, starts, nextStart, context, &s, &f, &used)
                        : rule.before->Search(sub, n, e, context, &s, &f);
    }
    if (r != SearchResult::kFound) {
      if (r == SearchResult::kNone) p = length;
      return r;
    }
    bool more = false;
    r = After(sub, n, f, used, match, &more);
    if (r == SearchResult::kAborted) return r;
    if (r == SearchResult::kFound) {
      match->brk += p;
      match->end += p;
      p = match->end;
      misses = 0;
      return r;
    }
    if (!more) {
      p = length;
      return SearchResult::kNone;
    }
    e = f;
  }
}

inline SearchResult CRuleSet::CScanCursor::DirectAfter(UINT g, UINT *size) {
  *size = 0;
  if (g >= length || (afterFirst && !afterFirst->Has(text[g]))) return SearchResult::kNone;
  if (afterSteps) {
    SearchResult r = afterSteps->MatchHere(text + p, length - p, g - p, context, size);
    if (r != SearchResult::kFound) *size = 0;
    return r;
  }
  if (rule.afterUnits)
    *size = rule.afterUnits->MatchAt(text, length, g);
  else if (!rule.afterWords->MatchHere(text, length, g, size))
    *size = 0;
  return *size ? SearchResult::kFound : SearchResult::kNone;
}

inline SearchResult CRuleSet::CScanCursor::EndedAt(UINT g, UINT size, Match *match) {
  if (!rule.after)
    size = 0;
  else if (size == kUnknownSize && DirectAfter(g, &size) == SearchResult::kAborted)
    return SearchResult::kAborted;
  if (!rule.after || size) {
    *match = {g, g + size};
    p = headFrom = match->end;
    return SearchResult::kFound;
  }
  bool later = true;
  if (!forward && MatchesPast(g, &later) != SearchResult::kAborted && !later) {
    p = headFrom = length;
    return SearchResult::kNone;
  }
  headFrom = g;
  return SearchResult::kNone;
}

// The walk of a rule led by one unit (see CUnitLed::Of), written out: its pattern has no
// assertion and every head unit begins a match, so the leftmost match from a place is the one
// at the first head unit there, ending at Reach, wherever the searched text begins (its
// gathered places, when it has them, hold every head unit: what was found there while
// gathering is read as Listed and After read it). The afterbreak is asked where that match
// ends as After asks it (a unit that the afterbreak's search would not try there answers
// none without a step); a break resumes the walk where the afterbreak's match ends, a failure
// where the beforebreak's does, and the walk ends once the afterbreak matches nowhere further
// on. The same matches as Next finds, with no step spent on the beforebreak pattern: it gives
// up only where Next would.
SearchResult CRuleSet::CScanCursor::NextDirect(Match *match) {
  for (headFrom = p; headFrom < length;) {
    UINT g = 0, size = kUnknownSize;
    if (starts.listed) {
      while (nextStart < starts.size && starts.data[nextStart].pos < headFrom) ++nextStart;
      if (nextStart == starts.size) break;
      const Start &start = starts.data[nextStart++];
      if (!start.before) continue;
      bool known = start.pos > p && start.before != kUnknownSize;
      g = known ? start.pos + start.before : led->Reach(text, length, start.pos);
      if (known) size = start.after;
    } else {
      UINT x = NextHead(headFrom);
      if (x >= length) break;
      g = led->Reach(text, length, x);
    }
    if (SearchResult r = EndedAt(g, size, match); r != SearchResult::kNone) return r;
  }
  p = length;
  return SearchResult::kNone;
}

SearchResult CRuleSet::CScanCursor::AtHead(UINT x, Match *match) {
  return EndedAt(led->Reach(text, length, x), kUnknownSize, match);
}

UINT CRuleSet::CScanCursor::NextHead(UINT from) {
  if (!heads && positions && headsAsked <= kHeadsLookedFor) {
    // Up to its first few heads, the walk reads a list of them that another search made, or
    // else looks for them itself; past them it lists them (for the searches after it too), so
    // that a walk that stops early lists nothing.
    UINT offset = 0;
    if (positions->Covers(text, length, &offset) && offset == 0)
      heads = positions->Of(led->Head(), headsAsked == kHeadsLookedFor, nullptr);
    ++headsAsked;
    if (heads) headAt = static_cast<size_t>(std::lower_bound(heads->begin(), heads->end(), from) - heads->begin());
  }
  if (!heads) return led->Head().Next(text, length, from);
  const std::vector<UINT> &list = *heads;
  while (headAt < list.size() && list[headAt] < from) ++headAt;
  return headAt < list.size() ? list[headAt] : length;
}

// The leftmost match of a pattern of CWordLed's shape at or after `from`: a match beginning
// in a run of X's units at least m units before its end w is the one at w - m (see
// CWordLed::Of), and only a run followed by a run of T's units holding a key unit may begin
// one. So the runs are tried in order from their key units at or after `from` (a run ending
// at w > `from` holds its key units at w or later): from a key unit back over T's units to w,
// where m units of X at or after `from` must lie before, then what the Yi match at w, found
// in the matcher's order (or asked of the matcher at w - m; its patterns have no assertion:
// the text before `from` does not change it). The first run that matches holds the leftmost
// match (beginning at the first of the run's units at or after `from`). One that does not is
// passed over with the rest of its run of T's units (no unit of X lies in it). The match at
// w - m is one of the tries the search from `from` makes (at that run's first unit there, past
// the same X), so this walk gives up only where the search would.
SearchResult CRuleSet::CScanCursor::NextWord(UINT from, UINT *f) {
  if (!headsAsked) {
    headsAsked = 1;
    UINT offset = 0;
    if (positions && positions->Covers(text, length, &offset) && offset == 0)
      heads = positions->Of(word->Key(), !ends, nullptr);  // with `ends`, asked near its places
  }
  for (UINT t = from;;) {
    if (heads) {
      while (headAt < heads->size() && (*heads)[headAt] < t) ++headAt;
      t = headAt < heads->size() ? (*heads)[headAt] : length;
    } else {
      t = word->Key().Next(text, length, t);
    }
    if (t >= length) return SearchResult::kNone;
    UINT w = t, r = t + 1;
    while (w > from && word->Tail(text[w - 1])) --w;
    while (r < length && word->Tail(text[r])) ++r;
    UINT least = word->Least(), a = w;
    while (a > from && w - a < least && word->Word(text[a - 1])) --a;
    if (w - a == least) {
      UINT end = 0, size = 0;
      SearchResult result = Rest(w, r, &end);
      if (result == SearchResult::kAborted) {
        result = rule.before->MatchAt(text, length, a, context, &size);
        if (result == SearchResult::kAborted) return result;
        end = a + size;
        result = size ? SearchResult::kFound : SearchResult::kNone;
      }
      if (result == SearchResult::kFound) {
        *f = end;
        return SearchResult::kFound;
      }
    }
    t = r;
  }
}

// CWordLed::Rest at w, the run of the later items' units from w ending at r.
SearchResult CRuleSet::CScanCursor::Rest(UINT w, UINT r, UINT *end) {
  if (r - w > kMemoRun) return word->Rest(text, length, w, end);
  uint64_t units = r - w;
  for (UINT k = w; k < r; ++k) units |= uint64_t{text[k]} << (16 * (k - w + 1));
  UINT slot = static_cast<UINT>((units * 0x9E3779B97F4A7C15ull) >> 61);
  RestMemo &memo = restMemo[slot];
  if (!(memoKept >> slot & 1) || memo.units != units) {
    memoKept = static_cast<uint8_t>(memoKept | 1u << slot);
    UINT found = w;
    memo.result = word->Rest(text, length, w, &found);
    memo.end = found - w;
    memo.units = units;
  }
  *end = w + memo.end;
  return memo.result;
}

// Whether the afterbreak pattern matches at the break f in sub; *more: when it does not,
// whether it still matches somewhere further, so that the search goes on.
SearchResult CRuleSet::CScanCursor::After(const WCHAR *sub, UINT n, UINT f, const Start *used, Match *found,
                                          bool *more) {
  if (!rule.after) {
    *found = {f, f};
    return SearchResult::kFound;
  }
  if (!forward) {
    // The afterbreak either matches right at the break, or the search goes on while it
    // still matches somewhere further: the same answers as the leftmost search below,
    // without looking through the text between.
    UINT size = used ? used->after : kUnknownSize;
    SearchResult r;
    if (size == kUnknownSize && rule.afterUnits && f > 0)
      size = rule.afterUnits->MatchAt(text, length, p + f);  // past the searched text's start, as listed
    if (size != kUnknownSize)
      r = size ? SearchResult::kFound : SearchResult::kNone;
    else if (afterSteps)
      r = afterSteps->MatchHere(sub, n, f, context, &size);
    else if (rule.afterRun)
      r = rule.afterRun->MatchHere(sub, n, f, &size) ? SearchResult::kFound : SearchResult::kNone;
    else if (rule.afterWords)
      r = rule.afterWords->MatchHere(sub, n, f, &size) ? SearchResult::kFound : SearchResult::kNone;
    else if (rule.afterGate && rule.afterGate->Rejects(sub, n, f))
      r = SearchResult::kNone;  // what the matcher would answer, without its steps
    else
      r = rule.after->MatchHere(sub, n, f, context, &size);
    if (r == SearchResult::kAborted) return r;
    if (r == SearchResult::kFound) {
      *found = {f, f + size};
      return r;
    }
    if (used && KnownToEnd(used)) {
      // Going on through the few starts left costs less than asking: no step on their
      // beforebreaks, and on their afterbreaks at most what a search of the afterbreak from
      // here spends at their ends (on a short text, such as a paragraph, asking would search
      // nearly all that is left of it).
      *more = true;
      return SearchResult::kNone;
    }
    bool later = false;
    if (MatchesPast(p + f, &later) != SearchResult::kAborted) {
      haveLast = true;
      *more = later;
      return SearchResult::kNone;
    }
  }
  if (!haveAfter || p + f < searched || p + f > nextAfter) {
    UINT a = n, b = n;
    SearchResult r = rule.after->Search(sub, n, f, context, &a, &b);
    if (r == SearchResult::kAborted) return r;
    searched = p + f;
    nextAfter = r == SearchResult::kFound ? p + a : length;
    afterLength = b - a;
    haveAfter = true;
  }
  *more = nextAfter < length;
  if (!*more || nextAfter != p + f) return SearchResult::kNone;
  *found = {f, f + afterLength};
  return SearchResult::kFound;
}

bool CRuleSet::CScanCursor::KnownToEnd(const Start *used) {
  size_t k = static_cast<size_t>(used - starts.data) + 1;
  size_t left = starts.size - k;
  UINT units = length - (used->pos + used->before);  // the text after the break asked about
  if (left > kKnownLeft && left > units / kUnitsPerStart) return false;
  if (!knownTail) {
    // The starts from there on whose beforebreak matches were all found while gathering: the
    // walk reads them without matching, and asks the afterbreak where one ends when
    // gathering did not (by its units, or of the matcher). Later questions come from later
    // starts: what is found from this one on answers them too.
    auto known = [](const Start &start) { return start.before != kUnknownSize; };
    size_t t = starts.size;
    while (t > k && known(starts.data[t - 1])) --t;
    knownTail = t + 1;
  }
  return k + 1 >= knownTail;
}

SearchResult CRuleSet::CScanCursor::AskPast(UINT at, bool *more) {
  if (!shared && lasts) shared = &lasts->try_emplace(rule.after.get(), length).first->second;
  if (!shared && !own) own.emplace(length);
  AfterMatches *known = shared ? shared : &*own;
  if (known->aborted) {
    forward = true;
    return SearchResult::kAborted;
  }
  // Matches past `at` are those at or after `at` + 1 (none can start at the text's end). The
  // leftmost one at or after a place is also the leftmost at or after every later place up to
  // it: the first search, from `from`, answers for every place between `from` and `next`, and
  // when it found nothing, for every place from `from` on. A place past `next` is answered by
  // the greatest start from there on, found once (walking back from the text's end), which
  // answers for every place after it too. The text searched is the whole text, as for every
  // walk's search: what it finds past the start of a walk's searched text is what that walk's
  // own search would find there.
  // The places `at` with the same answer are kept for the next questions (`pastFrom`..`pastTo`).
  UINT y = at + 1;
  constexpr UINT kOn = ~UINT{0};  // every later place
  auto answer = [&](UINT from, UINT to, bool later) {
    pastFrom = from;
    pastTo = to;
    *more = pastMore = later;
    return SearchResult::kFound;
  };
  if (y >= length) return answer(length - 1, kOn, false);
  if (known->known && y >= known->from && (known->next >= length || y <= known->next))
    return known->next < length ? answer(known->from - 1, known->next - 1, true) : answer(known->from - 1, kOn, false);
  if (known->haveLast && y >= known->lastFrom)
    return known->last >= y ? answer(known->lastFrom - 1, known->last - 1, true) :
                                answer(std::max(known->last, known->lastFrom - 1), kOn, false);
  // It stops at its first match: it reads the lists already made but makes none.
  known->context.UsePositions(positions, false);
  SearchResult r;
  if (!known->known) {
    UINT a = length, b = length;
    r = rule.after->Search(text, length, y, known->context, &a, &b);
    if (r != SearchResult::kAborted) {
      known->from = y;
      known->next = r == SearchResult::kFound ? a : length;
      known->known = true;
    }
  } else {
    UINT last = 0;
    r = rule.after->LastStart(text, length, known->context, &last, y);
    if (r != SearchResult::kAborted) {
      known->lastFrom = y;
      known->last = r == SearchResult::kFound ? last : 0;
      known->haveLast = true;
    }
  }
  if (r == SearchResult::kAborted) {
    known->aborted = true;
    forward = true;
    return r;
  }
  return AskPast(at, more);
}

}  // namespace srx
