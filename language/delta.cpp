// Myers' difference in linear space over key sequences, the shifting pass and the change
// ranges; and the key sequences of characters and of word runs.
#include "delta.h"

#include <algorithm>
#include <win32/nls.h>

namespace qvdelta {
namespace {
using Index = std::ptrdiff_t;

// The part of A (la..ua) and of B (lb..ub) still to be compared.
struct Box {
  Index la, ua, lb, ub;
};

class CMyers {
 public:
  CMyers(const std::vector<DWORD> &first, const std::vector<DWORD> &second, Index costLimit);
  void Run();

  std::vector<char> modA, modB;

 private:
  void Solve(Box box, std::vector<Box> &pending);
  bool MiddleSnake(const Box &box, Index *x, Index *y);
  bool BestGuess(const Box &box, Index d, Index *x, Index *y);
  // Vector entries of diagonal k, kept around the box's own diagonal.
  Index &Fwd(Index k, Index downK) { return forward[static_cast<size_t>(center + k - downK)]; }
  Index &Bwd(Index k, Index upK) { return backward[static_cast<size_t>(center + k - upK)]; }

  const std::vector<DWORD> &a, &b;
  Index limit, center;
  std::vector<Index> forward, backward;
};

CMyers::CMyers(const std::vector<DWORD> &first, const std::vector<DWORD> &second, Index costLimit)
    : modA(first.size()), modB(second.size()), a(first), b(second) {
  Index maxD = static_cast<Index>(first.size() + second.size()) / 2 + 1;
  limit = std::max<Index>(1, std::min(costLimit, maxD));
  center = limit + 2;
  forward.assign(static_cast<size_t>(2 * center + 1), 0);
  backward.assign(static_cast<size_t>(2 * center + 1), 0);
}

// A split point must leave two smaller boxes, or the solving would never end.
bool Splits(const Box &box, Index x, Index y) {
  if (x < box.la || x > box.ua || y < box.lb || y > box.ub) return false;
  return !(x == box.la && y == box.lb) && !(x == box.ua && y == box.ub);
}

bool Accept(const Box &box, Index x, Index y, Index *outX, Index *outY) {
  if (!Splits(box, x, y)) return false;
  *outX = x;
  *outY = y;
  return true;
}

void Mark(std::vector<char> &flags, Index from, Index to) {
  std::fill(flags.begin() + from, flags.begin() + to, char{1});
}

// Boxes wait on an explicit list instead of the call stack, so a long text cannot
// exhaust the stack; the order in which they are solved does not change the marks.
void CMyers::Run() {
  std::vector<Box> pending{{0, static_cast<Index>(a.size()), 0, static_cast<Index>(b.size())}};
  while (!pending.empty()) {
    Box box = pending.back();
    pending.pop_back();
    Solve(box, pending);
  }
}

void CMyers::Solve(Box box, std::vector<Box> &pending) {
  for (;;) {
    while (box.la < box.ua && box.lb < box.ub && a[box.la] == b[box.lb]) ++box.la, ++box.lb;
    while (box.la < box.ua && box.lb < box.ub && a[box.ua - 1] == b[box.ub - 1]) --box.ua, --box.ub;
    if (box.la == box.ua) return Mark(modB, box.lb, box.ub);
    if (box.lb == box.ub) return Mark(modA, box.la, box.ua);
    Index x = 0, y = 0;
    if (!MiddleSnake(box, &x, &y)) {
      // Never expected; replacing the whole box is still a true answer.
      Mark(modA, box.la, box.ua);
      return Mark(modB, box.lb, box.ub);
    }
    pending.push_back({x, box.ua, y, box.ub});
    box.ua = x;
    box.ub = y;
  }
}

// The furthest-reaching forward and backward points meet on the middle snake; which
// of several shortest scripts comes out depends on the exact order of these steps.
bool CMyers::MiddleSnake(const Box &box, Index *outX, Index *outY) {
  const Index downK = box.la - box.lb, upK = box.ua - box.ub;
  const bool odd = ((upK - downK) & 1) != 0;
  const Index maxD = ((box.ua - box.la) + (box.ub - box.lb)) / 2 + 1;
  Fwd(downK + 1, downK) = box.la;
  Bwd(upK - 1, upK) = box.ua;
  for (Index d = 0; d <= maxD; ++d) {
    if (d > limit) return BestGuess(box, d - 1, outX, outY);
    for (Index k = downK - d; k <= downK + d; k += 2) {
      Index x;
      if (k == downK - d) {
        x = Fwd(k + 1, downK);
      } else {
        x = Fwd(k - 1, downK) + 1;
        if (k < downK + d && Fwd(k + 1, downK) >= x) x = Fwd(k + 1, downK);
      }
      Index y = x - k;
      while (x < box.ua && y < box.ub && a[x] == b[y]) ++x, ++y;
      Fwd(k, downK) = x;
      if (odd && upK - d < k && k < upK + d && Bwd(k, upK) <= x) return Accept(box, x, x - k, outX, outY);
    }
    for (Index k = upK - d; k <= upK + d; k += 2) {
      Index x;
      if (k == upK + d) {
        x = Bwd(k - 1, upK);
      } else {
        x = Bwd(k + 1, upK) - 1;
        if (k > upK - d && Bwd(k - 1, upK) < x) x = Bwd(k - 1, upK);
      }
      Index y = x - k;
      while (x > box.la && y > box.lb && a[x - 1] == b[y - 1]) --x, --y;
      Bwd(k, upK) = x;
      if (!odd && downK - d <= k && k <= downK + d && x <= Fwd(k, downK)) {
        Index meet = Fwd(k, downK);
        return Accept(box, meet, meet - k, outX, outY);
      }
    }
  }
  return false;
}

// Too costly to finish: split where the search got furthest, forward or backward. The
// part on that side costs at most d edits, so it is solved exactly and cheaply.
bool CMyers::BestGuess(const Box &box, Index d, Index *outX, Index *outY) {
  const Index downK = box.la - box.lb, upK = box.ua - box.ub;
  Index best = -1;
  for (Index k = downK - d; k <= downK + d; k += 2) {
    Index x = Fwd(k, downK), y = x - k;
    Index progress = x + y - box.la - box.lb;
    if (progress > best && Accept(box, x, y, outX, outY)) best = progress;
  }
  for (Index k = upK - d; k <= upK + d; k += 2) {
    Index x = Bwd(k, upK), y = x - k;
    Index progress = box.ua + box.ub - x - y;
    if (progress > best && Accept(box, x, y, outX, outY)) best = progress;
  }
  return best >= 0;
}

// A change run whose first element equals the element after it moves down by one.
void Shift(const std::vector<DWORD> &keys, std::vector<char> &mod) {
  const size_t n = keys.size();
  size_t p = 0;
  for (;;) {
    while (p < n && !mod[p]) ++p;
    if (p >= n) return;
    size_t s = p, e = s + 1;
    while (e < n && mod[e]) ++e;
    if (e >= n) return;
    if (keys[s] == keys[e]) {
      mod[s] = 0;
      mod[e] = 1;
    }
    p = e;
  }
}

std::vector<DIFF_ELEMENT> Ranges(const std::vector<char> &modA, const std::vector<char> &modB) {
  std::vector<DIFF_ELEMENT> out;
  const size_t n = modA.size(), m = modB.size();
  size_t i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && !modA[i] && !modB[j]) {
      ++i, ++j;
      continue;
    }
    size_t si = i, sj = j;
    while (i < n && (j >= m || modA[i])) ++i;
    while (j < m && (i >= n || modB[j])) ++j;
    if (i > si || j > sj) out.push_back({si, i - si, sj, j - sj});
  }
  return out;
}

bool IsHigh(WCHAR c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(WCHAR c) { return c >= 0xDC00 && c <= 0xDFFF; }
}  // namespace

std::ptrdiff_t CostLimit(size_t n, size_t m) {
  std::ptrdiff_t total = static_cast<std::ptrdiff_t>(n + m) + 1;
  return std::clamp<std::ptrdiff_t>(kCostBudget / total, 32, 1024);
}

std::vector<DIFF_ELEMENT> Difference(const std::vector<DWORD> &a, const std::vector<DWORD> &b,
                                     std::ptrdiff_t costLimit) {
  CMyers diff(a, b, costLimit > 0 ? costLimit : CostLimit(a.size(), b.size()));
  diff.Run();
  Shift(a, diff.modA);
  Shift(b, diff.modB);
  return Ranges(diff.modA, diff.modB);
}

// A surrogate pair stays one element, so no record ever cuts a character in two.
void CharSequence(const WCHAR *text, size_t length, CSequence &out) {
  out.keys.clear();
  out.offsets.clear();
  out.keys.reserve(length);
  out.offsets.reserve(length + 1);
  for (size_t i = 0; i < length;) {
    out.offsets.push_back(static_cast<DWORD>(i));
    WCHAR c = text[i];
    if (IsHigh(c) && i + 1 < length && IsLow(text[i + 1])) {
      out.keys.push_back(0x10000u + ((static_cast<DWORD>(c) - 0xD800u) << 10) + (text[i + 1] - 0xDC00u));
      i += 2;
      continue;
    }
    CharLowerBuffW(&c, 1);
    out.keys.push_back(c);
    ++i;
  }
  out.offsets.push_back(static_cast<DWORD>(length));
}

void CWordKeys::Append(const WCHAR *text, const CSplitWords::_SAS *runs, size_t count, CSequence &out) {
  out.keys.clear();
  out.offsets.clear();
  out.keys.reserve(count);
  out.offsets.reserve(count + 1);
  DWORD end = 0;
  for (size_t r = 0; r < count; ++r) {
    lowered.assign(text + runs[r].start, runs[r].length);
    CharLowerBuffW(lowered.data(), runs[r].length);
    auto found = ids.try_emplace(lowered, static_cast<DWORD>(ids.size())).first;
    out.keys.push_back(found->second);
    out.offsets.push_back(runs[r].start);
    end = runs[r].start + runs[r].length;
  }
  out.offsets.push_back(end);
}

}  // namespace qvdelta
