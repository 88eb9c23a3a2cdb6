// Grid helper (editing): the spacing classifier of inserted text.
#include "grid/spacing.h"

#include <win32/win32.h>

HRESULT CCharClassifier::QueryInterface(REFIID, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  return E_NOINTERFACE;
}

CCharClassifier &CCharClassifier::Instance() {
  // Built on the first call; C++ runs the initialisation of a local static once even when several
  // threads arrive together, so no lock is needed here.
  static CCharClassifier classifier;
  return classifier;
}

HRESULT CCharClassifier::GetCharType(DWORD type, const WCHAR *text, int count, WORD *out) {
  if (!text || !out) return E_POINTER;
  return GetStringTypeExW(LOCALE_SYSTEM_DEFAULT, type, text, count, out) ? S_OK : E_FAIL;
}

int CCharClassifier::NeedsSpace(WCHAR a, WCHAR b, WCHAR *buffer, UINT *length, UINT capacity) {
  if (a == 0 || b == 0) return 1;
  const WCHAR pair[2] = {a, b};
  WORD types[2] = {};
  // If the types cannot be read, both tests are skipped and the pair counts as needing a space.
  // Punctuation matters only in b: 'w' then ',' gives 1, ',' then 'w' gives 0.
  if (GetCharType(CT_CTYPE1, pair, 2, types) == S_OK) {
    if (types[0] & C1_SPACE) return 1;
    if (types[1] & (C1_SPACE | C1_PUNCT)) return 1;
  }
  // A missing or full buffer does not change the answer, so callers must go by the return value,
  // not by *length.
  if (buffer && length && *length + 2 <= capacity) {
    buffer[*length] = u' ';
    buffer[*length + 1] = 0;
    ++*length;
  }
  return 0;
}

int SpaceAround(const WCHAR **text, UINT *length, CCharClassifier &classifier, const SPACING_NEIGHBOURS &neighbours,
                std::vector<WCHAR> *out) {
  if (!text || !*text || !length || *length == 0 || !out) return 0;
  const WCHAR *given = *text;
  const UINT n = *length;
  WCHAR space[2];
  UINT used = 0;
  const bool before = classifier.NeedsSpace(neighbours.before, given[0], space, &used, 2) == 0;
  // Both calls share a two-character buffer. Once the first has written its space, 1 + 2 exceeds 2
  // and the second writes nothing; only the results are used.
  const bool after = classifier.NeedsSpace(given[n - 1], neighbours.after, space, &used, 2) == 0;
  if (!before && !after) return 0;
  // Built apart from *out, since *text may already point into it. "word" between 'a' and '.' gets
  // the front space only, so total is 5 without the closing zero.
  std::vector<WCHAR> spaced;
  spaced.reserve(size_t(n) + 3);
  if (before) spaced.push_back(u' ');
  spaced.insert(spaced.end(), given, given + n);
  if (after) spaced.push_back(u' ');
  const UINT total = static_cast<UINT>(spaced.size());
  spaced.push_back(0);
  out->swap(spaced);
  *text = out->data();
  *length = total;
  return (before ? 1 : 0) + (after ? 1 : 0);
}

void CountWordChange(WORD_COUNTERS *counters, CCharClassifier &classifier, const WCHAR *text, UINT length,
                     WCHAR neighbour) {
  if (!counters || !(counters->flags & WORDCOUNT_SPACING) || !text || length == 0) return;
  const WCHAR pair[2] = {text[0], neighbour};
  WORD types[2] = {};
  if (classifier.GetCharType(CT_CTYPE1, pair, 2, types) != S_OK) return;
  constexpr WORD kWordChar = C1_UPPER | C1_LOWER | C1_DIGIT;
  // Both tests can apply to one insertion: two spaces side by side lower joined and raise started.
  if ((types[0] & C1_SPACE) && !(types[1] & kWordChar)) --counters->joined;
  if ((types[1] & C1_SPACE) && !(types[0] & kWordChar)) ++counters->started;
}
