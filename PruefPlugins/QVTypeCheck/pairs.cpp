// Pair finding and alignment of the typography check's pair checks.
#include "pairs.h"
#include <algorithm>

namespace {
// Pairs up opening and closing marks found in a text, grades each pair with a status, and compares
// the pairs of a source text with those of a target text. The finder runs a forward pass, a
// backward pass and an optional greedy pass over one list of occurrences; they share the used
// flags, so each pass sees only what earlier ones left. Pairs hold indexes into that list, not
// copies, so the list must keep its order while they are in use. Alignment then matches target
// pairs to source pairs in three passes of falling strictness, and separate functions grade
// mismatches and flag marks that stand in the wrong role.
bool IsNeutral(int type) { return type == CT_BOTH || type == CT_SEGLEFT || type == CT_SEGRIGHT; }
// A missing partner has index -1 and yields 0, so two missing partners compare as equal.
WCHAR CharacterOf(const std::vector<POSFOUND> &list, int i) { return i < 0 ? 0 : list[i].row->character[0]; }
}  // namespace

// Only the first three types are kept; further ones are dropped.
void CPairFinder::SetSingleTypes(std::initializer_list<int> types) {
  singleCount = 0;
  for (int type : types)
    if (singleCount < 3) singles[singleCount++] = type;
}

bool CPairFinder::IsSingleType(int type) const {
  for (int i = 0; i < singleCount; ++i)
    if (singles[i] == type) return true;
  return false;
}

// Rates how well a candidate closes an open mark, from 0 to 7. Matching partner entries give 2
// points in each direction and equal characters 1, so a mark listed as its own partner gets 5 and
// two different marks naming each other get 4. The candidate's type adds up to 2 more.
int CPairFinder::Score(const CHAR_TYPE_SPACE &open, const CHAR_TYPE_SPACE &candidate) {
  int score = 0;
  if (candidate.partner[0] && open.character[0] == candidate.partner[0]) score += 2;
  if (open.partner[0] && open.partner[0] == candidate.character[0]) score += 2;
  if (open.character[0] == candidate.character[0]) score += 1;
  const int a = open.type == CT_LEFT ? 2 : 0;
  if (candidate.type == a)
    score += 2;
  else if (candidate.type == CT_BOTH)
    score += 1;
  else if (candidate.type == CT_SEGLEFT || candidate.type == CT_SEGRIGHT)
    score += a == 2 ? 1 : 2;
  return score;
}

int CPairFinder::Status(const std::vector<POSFOUND> &list, int g, int i, int j) {
  // Tested before the range, so an occurrence paired with itself keeps the status passed in.
  if (i == j) return g;
  const int n = static_cast<int>(list.size());
  if (i < 0 || j < 0 || i >= n || j >= n) return PAIR_SINGLE;
  const CHAR_TYPE_SPACE &first = *list[i].row, &second = *list[j].row;
  // The wrong direction outranks a wrong partner. A row without a partner entry accepts any
  // character in the check that follows.
  if (first.type == CT_RIGHT || second.type == CT_LEFT) return PAIR_BACKWARD;
  if ((first.partner[0] && second.character[0] != first.partner[0]) ||
      (second.partner[0] && first.character[0] != second.partner[0]))
    return PAIR_UNFIT;
  return g;
}

// Every pair takes unused occurrences only and marks them, so no pair can be found twice.
void CPairFinder::Store(int g, int i, int j) {
  // Keeps first below second whichever way the search ran, so the status is judged in text order.
  // A missing partner, -1, stays second.
  if (j >= 0 && j < i) std::swap(i, j);
  found->push_back(CTS_PAIR{i, j, Status(*occurrences, g, i, j)});
  used[i] = 1;
  if (j >= 0) used[j] = 1;
}

// Nested opening marks are searched on a stack of frames rather than by recursion, so a
// long run of opening marks cannot exhaust the call stack. An occurrence whose search
// failed in this pass is not searched again: occurrences only ever become used, so it
// would find nothing again and pair nothing new, and a run of unclosed marks would
// otherwise be searched over and over, exponentially in its length.
int CPairFinder::Search(int y, int step, int g) {
  const int n = static_cast<int>(occurrences->size());
  frames.clear();
  frames.push_back(FRAME{y, y + step, -1, 0});
  int partner = -1;
  while (!frames.empty()) {
    bool nested = false;
    FRAME &frame = frames.back();
    while (frame.k >= 0 && frame.k < n) {
      const int k = frame.k;
      frame.k += step;
      if (used[k]) continue;
      const int type = TypeOf(k);
      // Left unused here; the calling pass stores such marks on their own.
      if (IsSingleType(type)) continue;
      if (type == CT_BOTH || type == CT_RIGHT) {
        int score = Score(*(*occurrences)[frame.y].row, *(*occurrences)[k].row);
        // The search goes on to the end of the list instead of stopping at the first fit. Only a
        // strictly higher score replaces the best, so with scores 4, 6, 6 the nearer 6 wins.
        if (frame.best < 0 || score > frame.bestScore) frame.best = k, frame.bestScore = score;
      } else if (type == CT_LEFT) {
        if (failed[k]) continue;
        // The nested mark is settled first and its partner marked used, so the outer mark cannot
        // take it. The outer frame has already stepped past k and resumes there; its own best lies
        // before k in search direction, out of the nested search's reach.
        frames.push_back(FRAME{k, k + step, -1, 0});  // `frame` is not used after this
        nested = true;
        break;
      } else {
        // A mark that can neither open nor close is taken out of all later passes.
        used[k] = 1;
      }
    }
    if (nested) continue;
    const FRAME done = frames.back();
    frames.pop_back();
    if (done.best >= 0)
      Store(g, done.y, done.best);
    else
      failed[done.y] = 1;
    // The last frame to leave is the one the caller started, so its partner, or -1, is the result.
    if (frames.empty()) partner = done.best;
  }
  return partner;
}

// Closing marks without an opener stay unused for the later passes.
void CPairFinder::Forward() {
  const int n = static_cast<int>(occurrences->size());
  int i = 0;
  while (i < n) {
    if (used[i]) {
      ++i;
      continue;
    }
    const int y = i, type = TypeOf(y);
    i = y + 1;
    if (IsSingleType(type)) {
      Store(PAIR_SINGLE, y, -1);
    } else if (type == CT_BOTH || type == CT_LEFT) {
      int z = failed[y] ? -1 : Search(y, 1, PAIR_FORWARD);
      // Continues behind the partner. Marks left unused between the two are not visited again here
      // but fall to Backward.
      if (z >= 0) i = z + 1;
    } else if (type != CT_RIGHT) {
      used[y] = 1;
    }
  }
}

// Walks from the end to the left and looks for partners before the mark. An opening mark at 5 with
// a closing mark at 2 is stored as 2 and 5 and gets PAIR_BACKWARD, since its first mark is a
// closing one.
void CPairFinder::Backward() {
  if (std::count(used.begin(), used.end(), 0) <= 1) return;
  // Failures of the forward pass say nothing about a search in the other direction.
  std::fill(failed.begin(), failed.end(), 0);
  int bound = static_cast<int>(occurrences->size());
  for (;;) {
    int y = bound - 1;
    while (y >= 0 && used[y]) --y;
    if (y < 0) return;
    const int type = TypeOf(y);
    bound = y;
    if (IsSingleType(type)) {
      Store(PAIR_SINGLE, y, -1);
    } else if (type == CT_BOTH || type == CT_LEFT) {
      int z = failed[y] ? -1 : Search(y, -1, PAIR_BACKWARD);
      if (z >= 0) bound = z;
    } else if (type != CT_RIGHT) {
      used[y] = 1;
    }
  }
}

// Joins what is left even where the marks do not suit each other. A closing mark simply takes the
// next unused one; other marks take the best score among those that follow.
void CPairFinder::Greedy() {
  const int n = static_cast<int>(occurrences->size());
  int i = 0;
  while (i < n) {
    if (used[i]) {
      ++i;
      continue;
    }
    const int y = i, type = TypeOf(y);
    const bool firstFits = type == CT_RIGHT || type == CT_IGNORE;
    int best = -1, bestScore = 0;
    for (int k = y + 1; k < n; ++k) {
      if (used[k]) continue;
      if (firstFits) {
        best = k;
        break;
      }
      int score = Score(*(*occurrences)[y].row, *(*occurrences)[k].row);
      if (best < 0 || score > bestScore) best = k, bestScore = score;
    }
    if (best >= 0) {
      Store(PAIR_UNFIT, y, best);
      i = best + 1;
    } else {
      i = y + 1;
    }
  }
}

// The pointers to the caller's lists are valid only during this call. Afterwards every occurrence
// has been stored in a pair or set aside as unable to form one.
void CPairFinder::Find(const std::vector<POSFOUND> &list, bool greedy, std::vector<CTS_PAIR> &pairs) {
  occurrences = &list;
  found = &pairs;
  pairs.clear();
  used.assign(list.size(), 0);
  failed.assign(list.size(), 0);
  Forward();
  Backward();
  if (greedy && std::count(used.begin(), used.end(), 0) > 1) Greedy();
  // A leftover is stored with itself as second, unlike a mark of a single type, whose second is
  // -1. Readers of the pairs must handle both forms.
  for (int y = 0; y < static_cast<int>(list.size()); ++y)
    if (!used[y]) Store(PAIR_SINGLE, y, y);
  // The passes append in the order of discovery, while DropDuplicates compares neighbours only.
  std::sort(pairs.begin(), pairs.end(), [](const CTS_PAIR &a, const CTS_PAIR &b) {
    return a.first != b.first ? a.first < b.first : a.second < b.second;
  });
  occurrences = nullptr;
  found = nullptr;
}

void CPairFinder::DropDuplicates(std::vector<POSFOUND> &list, std::vector<CTS_PAIR> &pairs) {
  // This also keeps an empty list away from the final resize, which would give it one entry.
  if (pairs.size() < 2) return;
  auto position = [&](int i) { return i < 0 ? -1 : list[i].position; };
  auto discard = [&](const CTS_PAIR &pair) {
    list[pair.first].discarded = 1;
    if (pair.second >= 0) list[pair.second].discarded = 1;
  };
  size_t kept = 0;
  for (size_t e = 1; e < pairs.size(); ++e) {
    const CTS_PAIR next = pairs[e];
    CTS_PAIR &last = pairs[kept];
    if (position(last.first) == position(next.first) && position(last.second) == position(next.second)) {
      // The lower status wins and a tie keeps the earlier pair. With statuses 1 and 0 at the same
      // positions, the second overwrites the first in place and the first one's occurrences are
      // flagged as discarded.
      if (next.status < last.status) {
        discard(last);
        last = next;
      } else {
        discard(next);
      }
    } else {
      pairs[++kept] = next;
    }
  }
  pairs.resize(kept + 1);
}

// Gives each target pair at most one source pair and uses no source pair twice. Entries that find
// none keep -1, and source pairs left over are listed in unmatched.
void AlignPairs(const std::vector<POSFOUND> &source, const std::vector<CTS_PAIR> &sourcePairs,
                const std::vector<POSFOUND> &target, const std::vector<CTS_PAIR> &targetPairs,
                std::vector<PAIR_ALIGN> &alignment, std::vector<int> &unmatched, std::vector<int> &sourceUse) {
  alignment.clear();
  for (const CTS_PAIR &t : targetPairs)
    alignment.push_back(PAIR_ALIGN{-1, -1, -1, t.status, target[t.first].row->type});
  sourceUse.assign(sourcePairs.size(), 0);
  auto swapped = [](int status) { return status == 0 ? 1 : status == 1 ? 0 : status; };
  // Equal statuses are matched first for all target pairs, then 0 against 1, then differing
  // statuses as long as neither is PAIR_SINGLE. Finishing one pass before the next keeps a loose
  // match from taking a source pair that another target pair fits exactly.
  for (int pass = 1; pass <= 3; ++pass) {
    for (size_t ti = 0; ti < targetPairs.size(); ++ti) {
      if (alignment[ti].sourcePair >= 0) continue;
      const CTS_PAIR &t = targetPairs[ti];
      int best = -1, bestSimilarity = -1;
      for (size_t si = 0; si < sourcePairs.size(); ++si) {
        if (sourceUse[si]) continue;
        const CTS_PAIR &s = sourcePairs[si];
        bool fits = pass == 1   ? s.status == t.status
                    : pass == 2 ? s.status == swapped(t.status)
                                : s.status != t.status && s.status != PAIR_SINGLE && t.status != PAIR_SINGLE;
        if (!fits) continue;
        // Counts equal characters, 0 to 2. On a tie the earlier source pair stays.
        int similarity = (CharacterOf(source, s.first) == CharacterOf(target, t.first)) +
                         (CharacterOf(source, s.second) == CharacterOf(target, t.second));
        if (similarity > bestSimilarity) best = static_cast<int>(si), bestSimilarity = similarity;
      }
      if (best < 0) continue;
      ++sourceUse[best];
      const CTS_PAIR &s = sourcePairs[best];
      alignment[ti].sourcePair = best;
      alignment[ti].sourceStatus = s.status;
      alignment[ti].sourceType = source[s.first].row->type;
    }
  }
  unmatched.clear();
  for (size_t si = 0; si < sourcePairs.size(); ++si)
    if (!sourceUse[si]) unmatched.push_back(static_cast<int>(si));
}

// Grades the difference from 0 to 3 by two statuses and two types. With both statuses 0, CT_LEFT
// against CT_BOTH gives 1 and against CT_RIGHT 3; with both statuses 2, the latter gives 2. The
// arguments cannot be exchanged: equal types give 0 for statuses 0 and 1, but 2 for 1 and 0.
int PairMismatch(int ss, int st, int ts, int tt) {
  const bool same = st == tt, neutral = IsNeutral(st) || IsNeutral(tt);
  const bool mirror = (st == CT_LEFT && tt == CT_RIGHT) || (st == CT_RIGHT && tt == CT_LEFT);
  switch (ss) {
    case 0:
      if (ts == 0) return same ? 0 : neutral ? 1 : 3;
      if (ts == 1) return same ? 0 : 2;
      if (ts == 2) return same ? 0 : 3;
      return 3;
    case 1:
      if (ts == 0) return same ? 2 : neutral ? 1 : 2;
      if (ts == 1 || ts == 2) return same ? 0 : 3;
      return 3;
    case 2:
      if (ts == 0 || ts == 1) return same ? 0 : 3;
      if (ts == 2) return same ? 0 : neutral ? 1 : mirror ? 2 : 3;
      return 3;
    case 3:
      if (ts == 0) return same ? 0 : 1;
      if (ts == 1) return same ? 1 : 2;
      return 3;
    default:
      return 3;
  }
}

void MarkReversed(std::vector<POSFOUND> &target, const std::vector<CTS_PAIR> &pairs, std::vector<char> &seen) {
  // The role in the first pair that holds the occurrence: 1 first, 2 second, 3 alone.
  seen.assign(target.size(), 0);
  for (const CTS_PAIR &pair : pairs) {
    // Covers both forms of a lone mark, a second of -1 and a second equal to the first.
    if (pair.second < 0 || pair.second == pair.first) {
      if (!seen[pair.first]) seen[pair.first] = 3;
      continue;
    }
    if (!seen[pair.first]) seen[pair.first] = 1;
    if (!seen[pair.second]) seen[pair.second] = 2;
  }
  for (size_t i = 0; i < target.size(); ++i) {
    const int type = target[i].row->type;
    // An opening mark that ends its pair or a closing mark that begins it counts as reversed.
    // Marks standing alone, or in no pair, do not.
    target[i].reversed = (type == CT_LEFT && seen[i] == 2) || (type == CT_RIGHT && seen[i] == 1);
  }
}
