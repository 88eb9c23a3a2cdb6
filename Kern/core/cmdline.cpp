// Parsing the command line token by token.
#include "cmdline.h"

#include <algorithm>
#include <numeric>
#include <vector>
#include <win32/wstring.h>

namespace {
bool IsBlank(WCHAR c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// The end of a token that runs up to white space or the end of the text.
const WCHAR *PlainEnd(const WCHAR *p) {
  while (*p && !IsBlank(*p)) ++p;
  return p;
}

// p stands behind an opening quote: the end of the quoted text (the closing quote or the
// end of the text).
const WCHAR *QuotedEnd(const WCHAR *p) {
  while (*p && *p != u'"') ++p;
  return p;
}
}  // namespace

bool CCmdLine::Parse(const WCHAR *text) {
  const WCHAR *p = text ? text : u"";
  bool added = false;
  while (*p) {
    if (IsBlank(*p)) {
      ++p;
    } else if (*p == u'"') {
      const WCHAR *end = QuotedEnd(++p);
      file = pool.AddN(p, static_cast<int>(end - p));
      p = *end ? end + 1 : end;
    } else if (*p == u'-') {
      const WCHAR *end = ++p;
      while (*end && !IsBlank(*end) && *end != u'=') ++end;
      names.Add(pool.AddN(p, static_cast<int>(end - p)));
      values.Add(pool.AddN(p, 0));  // the empty text (the pool has none of its own after Clear)
      added = true;
      p = end;
    } else if (*p == u'=') {
      ++p;
      const WCHAR *value, *end;
      if (*p == u'"') {
        value = p + 1;
        end = QuotedEnd(value);
        p = *end ? end + 1 : end;
      } else {
        value = p;
        end = PlainEnd(p);
        p = end;
      }
      // A value before any switch belongs to nothing.
      if (names.Count()) values[names.Count() - 1] = pool.AddN(value, static_cast<int>(end - value));
    } else {
      const WCHAR *end = PlainEnd(p);
      file = pool.AddN(p, static_cast<int>(end - p));
      p = end;
    }
  }
  if (added) SortSwitches();
  return file != nullptr || names.Count() != 0;
}

void CCmdLine::SortSwitches() {
  // Stable, so that a switch given twice keeps its order and the last value is found.
  std::vector<UINT> order(names.Count());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](UINT a, UINT b) { return wcscmp(names[a], names[b]) < 0; });
  std::vector<const WCHAR *> sortedNames, sortedValues;
  for (UINT i : order) {
    sortedNames.push_back(names[i]);
    sortedValues.push_back(values[i]);
  }
  for (UINT i = 0; i < order.size(); ++i) {
    names[i] = sortedNames[i];
    values[i] = sortedValues[i];
  }
}

const WCHAR *CCmdLine::GetSwitch(const WCHAR *name) const {
  if (!name) return nullptr;
  // The first name greater than the wanted one; the one before it is the last equal one.
  UINT low = 0, high = names.Count();
  while (low < high) {
    UINT mid = low + (high - low) / 2;
    if (wcscmp(names[mid], name) <= 0) low = mid + 1;
    else high = mid;
  }
  if (low == 0 || wcscmp(names[low - 1], name) != 0) return nullptr;
  return values[low - 1];
}

void CCmdLine::Clear() {
  pool.Clear(false);
  file = nullptr;
  names.RemoveAll();
  values.RemoveAll();
}
