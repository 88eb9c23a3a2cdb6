// The numeration validator.
#include "numeration.h"

#include <algorithm>
#include <cstring>
#include <win32/commctrl.h>
#include <interfaces/tabledata.h>
#include <win32/win32.h>
#include "texts.h"

namespace {
// Classes that may not stand directly before a numeration in the text or after its end.
constexpr DWORD kJoining = 0x10704;

// Gives 0 outside the text, so neither the text's start nor its end counts as a joining neighbour.
// A class array handed in by the caller wins; without one only ASCII digits (0x100) and the
// letters a-z and A-Z (0x04) get a class, and both bits are part of kJoining.
DWORD ClassAt(const WCHAR *text, const DWORD *classes, int length, int i) {
  if (i < 0 || i >= length) return 0;
  if (classes) return classes[i];
  const WCHAR c = text[i];
  if (c >= u'0' && c <= u'9') return 0x100;
  if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) return 0x04;
  return 0;
}
}  // namespace

iNVnumeration::iNVnumeration() { Defaults(); }

// The separator state may be shared with other validators through CopySettingsTo, so it is
// released here and not deleted.
iNVnumeration::~iNVnumeration() {
  if (current) current->Release();
}

void iNVnumeration::Defaults() {
  separators = u".-";
  minLevel = 2;
  maxLevel = 10;
  lowGroup = 1;
  highGroup = 99;
  options = 10;
}

HRESULT iNVnumeration::QueryInterface(REFIID riid, void **ppv) {
  // The class's own IID is answered with the INumValidate pointer of this object. CopySettingsTo
  // relies on exactly that pointer when it casts back to iNVnumeration.
  if (ppv && IsEqualGuid(riid, IID_iNVnumeration)) {
    *ppv = static_cast<INumValidate *>(this);
    AddRef();
    return S_OK;
  }
  return iNumValidate::QueryInterface(riid, ppv);
}

HRESULT iNVnumeration::GetName(WCHAR *buffer, int *length) { return CopyName(NumberText(212), buffer, length); }

HRESULT iNVnumeration::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_iNVnumeration;
  return S_OK;
}

void iNVnumeration::Lower(std::u16string &text) const {
  if (!text.empty()) Lower(text.data(), static_cast<int>(text.size()));
}

// Lower-cases in place through the language; when there is none, or its call fails, only A-Z are
// folded, by adding 32 ('A' 65 becomes 'a' 97).
void iNVnumeration::Lower(WCHAR *text, int n) const {
  if (n <= 0) return;
  if (!language || FAILED(language->ToLower(text, static_cast<ULONG>(n))))
    for (int i = 0; i < n; ++i)
      if (text[i] >= u'A' && text[i] <= u'Z') text[i] = static_cast<WCHAR>(text[i] + 32);
}

void iNVnumeration::ReadWords() {
  words.clear();
  if (!language) return;
  ITableDataW *table = nullptr;
  if (FAILED(language->QueryTable(kWordTable, IID_ITableDataW, reinterpret_cast<void **>(&table))) || !table) return;
  int columns = 0, count = 0;
  // Only column 0 is read, and null or empty entries are skipped, so no empty word enters the
  // list.
  if (SUCCEEDED(table->GetSize(&columns, &count)) && columns >= 1)
    for (int row = 0; row < count; ++row) {
      const WCHAR *word = table->GetText(0, row);
      if (!word || !*word) continue;
      std::u16string w(word);
      // The words are folded once here; StretchHasWord then folds only the text it compares. Both
      // must depend on the same option bit, or words with capitals would stop matching.
      if (options & kLowerCase) Lower(w);
      words.push_back(std::move(w));
    }
  table->Release();
  IndexWords();
}

// Derives the data StretchHasWord uses to reject quickly. With the words "no." and "nr", longest
// becomes 3, wordEnds holds '.' and 'r', and wordStarts holds 'n'. Run it again after filling or
// changing the list.
void iNVnumeration::IndexWords() {
  RuleChanged();
  longest = 0;
  wordEnds.reset();
  wordStarts.reset();
  for (const std::u16string &w : words) {
    longest = std::max(longest, w.size());
    if (w.empty()) continue;
    // The sets cover only characters below 0x80; the quick test looks up only such characters, so
    // others need no entry.
    if (w.back() < 0x80) wordEnds.set(w.back());
    if (w.front() < 0x80) wordStarts.set(w.front());
  }
}

// The base class goes first because ReadWords works from the language member. When reading the
// words throws, the list is emptied and indexed again, so no half-read list remains in use.
HRESULT iNVnumeration::SetLanguage(IParseTable *next, BOOL sourceSide) try {
  HRESULT hr = iNumValidate::SetLanguage(next, sourceSide);
  ResetSegment();
  ReadWords();
  return hr;
} catch (...) {
  words.clear();
  IndexWords();
  return E_OUTOFMEMORY;
}

// Keeps 1 <= minLevel <= maxLevel: a minimum of 0 with a maximum of -3 gives 1 and 1. The group
// bounds are taken as they are; with low above high, LevelValid refuses every level.
void iNVnumeration::SetLimits(int minimum, int maximum, int low, int high) {
  minLevel = std::max(1, minimum);
  maxLevel = std::max(minLevel, maximum);
  lowGroup = low;
  highGroup = high;
}

HRESULT iNVnumeration::LoadSettings(IQVXmlDocument *, IQVXmlNode *node) {
  // Starting from the defaults keeps values of an earlier load from surviving when the node lacks
  // a setting.
  Defaults();
  WCHAR text[256] = {};
  if (node && ReadValue(node, u"separators", text, 256) == S_OK) separators = text;
  minLevel = static_cast<int>(ReadDecimal(node, u"minlevel", minLevel));
  maxLevel = static_cast<int>(ReadDecimal(node, u"maxlevel", maxLevel));
  lowGroup = static_cast<int>(ReadDecimal(node, u"lo_group", lowGroup));
  highGroup = static_cast<int>(ReadDecimal(node, u"hi_group", highGroup));
  // kLowerCase is switched on whatever the stored number says, so loaded settings compare words
  // without regard to case.
  options = static_cast<DWORD>(ReadDecimal(node, u"options", options)) | kLowerCase;
  return S_OK;
}

HRESULT iNVnumeration::SaveSettings(IQVXmlDocument *document, IQVXmlNode *node) {
  HRESULT hr = iNumValidate::SaveSettings(document, node);
  if (FAILED(hr)) return hr;
  // The chain stops at the first failure, so values after it are not written.
  if (FAILED(WriteValue(document, node, u"separators", separators.c_str())) ||
      FAILED(WriteDecimal(document, node, u"minlevel", minLevel)) ||
      FAILED(WriteDecimal(document, node, u"maxlevel", maxLevel)) ||
      FAILED(WriteDecimal(document, node, u"lo_group", lowGroup)) ||
      FAILED(WriteDecimal(document, node, u"hi_group", highGroup)) ||
      FAILED(WriteDecimal(document, node, u"options", options)))
    return E_FAIL;
  return S_OK;
}

HRESULT iNVnumeration::CopySettingsTo(INumValidate *other) {
  if (!other) return E_FAIL;
  INumValidate *same = nullptr;
  // The query doubles as the type test: a validator of another kind fails here. On success it
  // yields a reference that the Release at the end gives back, also when the target is this
  // object.
  if (FAILED(other->QueryInterface(IID_iNVnumeration, reinterpret_cast<void **>(&same))) || !same) return E_FAIL;
  auto *to = static_cast<iNVnumeration *>(same);
  if (to != this) {
    to->separators = separators;
    to->minLevel = minLevel;
    to->maxLevel = maxLevel;
    to->lowGroup = lowGroup;
    to->highGroup = highGroup;
    to->options = options;
    // From here both validators share one separator state, so a separator fixed by one holds for
    // the other. The AddRef comes before the Release because both may already hold the same
    // object.
    current->AddRef();
    if (to->current) to->current->Release();
    to->current = current;
  }
  same->Release();
  return S_OK;
}

// Forgets the chosen separator and drops the canonical texts. Results filled by Evaluate point
// into those texts, so they must not be read after this call.
HRESULT iNVnumeration::ResetSegment() {
  current->character = 0;
  texts.clear();
  return S_OK;
}

// This test changes state: the first listed separator it meets becomes the only one accepted until
// ResetSegment. With ".-", once "1.2" has been read, the '-' in "1-2" no longer separates. Zero is
// refused first because a stored 0 means that none is chosen yet.
bool iNVnumeration::IsSeparator(WCHAR c) {
  if (!c) return false;
  if (current->character) return c == current->character;
  if (separators.find(c) == std::u16string::npos) return false;
  current->character = c;
  return true;
}

// Checks one level without its separators. An empty level fails; with kNoLeadingZeros "05" fails,
// while a single "0" passes that rule and is left to the group bounds. With the default bounds 1
// to 99, both "0" and "100" are refused.
bool iNVnumeration::LevelValid(const WCHAR *level, int length) const {
  if (length <= 0) return false;
  if ((options & kNoLeadingZeros) && length > 1 && level[0] == u'0') return false;
  long long value = 0;
  for (int i = 0; i < length && i < 31; ++i) {
    const WCHAR c = numberFlags ? numberFlags->NativeToAscii(level[i]) : level[i];
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + (c - u'0');
    // Checked after each digit, so value is at most 0x7FFFFFFF before the next multiplication and
    // cannot overflow the long long.
    if (value > 0x7FFFFFFFLL) return false;
  }
  return value >= lowGroup && value <= highGroup;
}

bool iNVnumeration::Space(WCHAR c) const { return numberFlags ? (numberFlags->Flags(c) & NF_SPACE) != 0 : c == u' '; }

// Skips at most one space, then looks at no more characters than the longest word has. In "no.
// 1.2" at position 4, end becomes 3 and the stretch ends with "no.".
bool iNVnumeration::WordBefore(const WCHAR *text, int position) const {
  int end = position;
  if (end > 0 && Space(text[end - 1])) --end;
  const int n = std::min(end, LongestWord());
  return StretchHasWord(text + end - n, n, true);
}

bool iNVnumeration::WordAfter(const WCHAR *text, int length, int end) const {
  int from = end;
  if (from < length && Space(text[from])) ++from;
  return StretchHasWord(text + from, std::min(length - from, LongestWord()), false);
}

int iNVnumeration::LongestWord() const { return static_cast<int>(std::min<size_t>(longest, 0x7FFFFFFF)); }

// Tells whether a word ends the stretch (atEnd) or begins it. The cheap test on the edge character
// comes first, and the stretch is copied and folded only when that leaves a match possible.
bool iNVnumeration::StretchHasWord(const WCHAR *text, int n, bool atEnd) const {
  if (n <= 0) return false;
  // An ASCII character other than a letter where the word would end (or begin) is the same
  // in any letter case: only a word with that character there can match (numbers are
  // mostly tried at their digits, after a separator or a space).
  const WCHAR edge = atEnd ? text[n - 1] : text[0];
  // Setting bit 0x20 maps capitals onto small letters: 'N' (0x4E) becomes 'n' (0x6E), while '1'
  // (0x31) stays outside a-z and takes the quick test.
  const WCHAR folded = static_cast<WCHAR>(edge | 0x20);
  if (edge < 0x80 && !(folded >= u'a' && folded <= u'z') &&
      (!(atEnd ? wordEnds : wordStarts).test(edge) ||
       std::none_of(words.begin(), words.end(), [&](const std::u16string &w) {
         return !w.empty() && static_cast<int>(w.size()) <= n && (atEnd ? w.back() : w.front()) == edge;
       })))
    return false;
  // The stretch lower-cased once for every word: the language lower-cases character by
  // character, so each word's part of it is that part lower-cased alone.
  WCHAR local[64];
  std::u16string large;
  WCHAR *stretch = local;
  // Stretches of up to 64 characters use the stack buffer, longer ones the string. Either way a
  // copy is folded and the caller's text stays untouched.
  if (n <= 64) {
    std::char_traits<char16_t>::copy(local, text, static_cast<size_t>(n));
  } else {
    large.assign(text, static_cast<size_t>(n));
    stretch = large.data();
  }
  if (options & kLowerCase) Lower(stretch, n);
  for (const std::u16string &w : words) {
    const int m = static_cast<int>(w.size());
    if (m == 0 || m > n) continue;
    // Lines the word up with the end: with n = 5 and a word of 2 characters, the comparison starts
    // at offset 3.
    const WCHAR *at = atEnd ? stretch + n - m : stretch;
    if (std::char_traits<char16_t>::compare(at, w.data(), static_cast<size_t>(m)) == 0) return true;
  }
  return false;
}

// Works in three steps: what stands before the position is classified, the levels are scanned, and
// the two together decide acceptance. Only the extent of the match is handed back; Evaluate reads
// the levels again.
HRESULT iNVnumeration::ParseAt(CLIP_NUMBER *clip, unsigned, unsigned *readings) try {
  if (!clip || !clip->text) return E_POINTER;
  if (!language) return E_FAIL;
  if (readings) *readings = 1;
  const WCHAR *text = clip->text;
  const int length = clip->length;
  const int p = clip->position;
  if (p < 0 || p >= length) return E_FAIL;
  enum { kAfterWord, kStart, kFree } standing;
  // The order matters: a word before the number also admits it inside the text when kSegmentBegin
  // is set. Without such a word, a position after the start must be allowed by that option and
  // must not follow a joining character, as the 1 in "a1.2" does.
  if (WordBefore(text, p)) standing = kAfterWord;
  else if (p == 0) standing = kStart;
  else if (options & kSegmentBegin) return E_FAIL;
  else if (!(ClassAt(text, clip->classes, length, p - 1) & kJoining)) standing = kFree;
  else return E_FAIL;

  int levels = 0, levelStart = p, i = p;
  for (;; ++i) {
    if (i < length && IsClassDigit(text, clip->classes, i)) continue;
    if (i < length && IsSeparator(text[i])) {
      if (!LevelValid(text + levelStart, i - levelStart)) {
        i = levelStart;  // the failing level is dropped
        break;
      }
      if (++levels >= maxLevel) break;  // the separator at the maximum stays outside
      // Only a separator after a valid level gets here, so two separators in a row end the scan
      // through the empty level between them.
      levelStart = i + 1;
      continue;
    }
    // Another character or the end: a level that is not empty counts when it is valid.
    if (i > levelStart) {
      // In "1.2.100" with highGroup 99, i goes back to 4, so the stretch is "1.2." with its last
      // separator. At the text's start, the digit after it then prevents acceptance unless a word
      // follows.
      if (LevelValid(text + levelStart, i - levelStart)) ++levels;
      else i = levelStart;
    }
    break;
  }
  const int end = i;
  bool accepted = false;
  switch (standing) {
    // A word before replaces the level count: with "no." in the table, "no. 5" is accepted
    // although minLevel is 2.
    case kAfterWord:
      accepted = minLevel != 0;
      break;
    case kFree:
      // Inside the text with no word before it, the number needs a word directly after it or after
      // one space.
      accepted = WordAfter(text, length, end) && minLevel != 0;
      break;
    case kStart:
      // At the start of the text a following word is enough. Without one, the number needs
      // minLevel levels, no joining character after it and, with kTrailingSeparator, the chosen
      // separator as its last character.
      if (WordAfter(text, length, end)) accepted = minLevel != 0;
      else
        accepted = levels >= minLevel && !(ClassAt(text, clip->classes, length, end) & kJoining) &&
                   (!(options & kTrailingSeparator) || (end > 0 && text[end - 1] == current->character));
      break;
  }
  // When the first level is already invalid, the scan returns to p and the match would be empty.
  if (!accepted || end <= p) return E_FAIL;
  clip->match.start = p;
  clip->match.length = end - p;
  return S_OK;
} catch (...) {
  return E_FAIL;
}

// Reads the matched levels again and writes each as a plain number followed by a dot. "01-2", with
// leading zeros allowed and '-' as separator, becomes "1.2.", so numerations that differ only in
// separator or zeros get the same text.
HRESULT iNVnumeration::Evaluate(NUMBER_SPAN *span, _RESULT_NUMBER *result, _NUMBER_ITEM *) try {
  if (!result) return E_POINTER;
  if (!span || !span->text) return E_POINTER;
  const WCHAR *text = span->text;
  const int end = std::min(span->length, span->match.End() + 1);
  std::vector<long long> values;
  // Closes one level and tells whether the scan may go on. Levels beyond maxLevel are checked but
  // not stored.
  auto keep = [&](int from, int to) {
    if (to <= from || !LevelValid(text + from, to - from)) return false;
    long long v = 0;
    for (int k = from; k < to && k < from + 31; ++k)
      v = v * 10 + ((numberFlags ? numberFlags->NativeToAscii(text[k]) : text[k]) - u'0');
    if (static_cast<int>(values.size()) < maxLevel) values.push_back(v);
    return true;
  };
  int levelStart = span->match.start;
  for (int i = span->match.start; i <= end; ++i) {
    if (i < end && IsClassDigit(text, span->classes, i)) continue;
    if (i < end && IsSeparator(text[i])) {
      if (!keep(levelStart, i)) break;
      levelStart = i + 1;
      continue;
    }
    keep(levelStart, i);
    break;
  }
  std::u16string canonical;
  for (long long v : values) {
    for (char c : std::to_string(v)) canonical += static_cast<char16_t>(c);
    canonical += u'.';
  }
  // The result receives only a pointer, so the text is kept in this object until ResetSegment
  // clears it.
  texts.push_back(std::move(canonical));
  // The reset must come before the fields are filled, or it would undo them.
  ResetResult(result);
  result->value.kind = NK_TEXTVALUE2;
  result->value.tv.first = kTypeId;
  result->value.tv.second = 0;
  result->value.tv.text = texts.back().c_str();
  result->value.tv.text2 = nullptr;
  result->value.tv.object = nullptr;
  result->typeName = NumberText(314);
  result->certainty = 100.0;
  result->formatFlags = 0x85;
  result->ev = kValidValue;
  return S_OK;
} catch (...) {
  return E_OUTOFMEMORY;
}

// Treats the whole text as one match and passes it to Evaluate, so a value given as text gets the
// same canonical form as one found in a segment. Separators follow the same rule, including one
// already fixed for the segment.
HRESULT iNVnumeration::ParseValue(const WCHAR *text, int length, _RESULT_NUMBER *result) {
  if (!result) return E_POINTER;
  if (!text || length < 0) return E_POINTER;
  NUMBER_SPAN span;
  span.text = text;
  span.length = length;
  span.numberFlags = numberFlags;
  span.match.start = 0;
  span.match.length = length;
  return Evaluate(&span, result, nullptr);
}

int iNVnumeration::CompareValues(const void *a, const void *b, INumValidate *) {
  if (!a || !b) return -1;
  // The text values of the two results (the comparison hands their TEXT_VALUE parts).
  const auto *x = static_cast<const TEXT_VALUE *>(a);
  const auto *y = static_cast<const TEXT_VALUE *>(b);
  // Values of different types are ordered by their type number, and their texts are not compared.
  if (x->first != y->first) return x->first - y->first;
  const std::u16string_view s(x->text ? x->text : u""), t(y->text ? y->text : u"");
  // The order is by character, not by level value, so "1.10." comes before "1.2."; 0 means that
  // the canonical texts are identical.
  return s < t ? -1 : s == t ? 0 : 1;
}

// On entry length holds the buffer's capacity, on return the number of characters written without
// the terminator. Only text values carrying this validator's type number are accepted.
HRESULT iNVnumeration::FormatValue(_RESULT_NUMBER *value, WCHAR *buffer, int *length) {
  if (!value || !buffer || !length) return E_POINTER;
  const int capacity = *length;
  *length = 0;
  if (capacity > 0) buffer[0] = 0;
  if (value->value.kind != NK_TEXTVALUE2 || value->value.tv.first != kTypeId || !value->value.tv.text) return E_FAIL;
  const int n = static_cast<int>(std::char_traits<char16_t>::length(value->value.tv.text));
  if (capacity <= 0) return S_OK;
  // One place is kept for the terminator: "1.2.3." with a capacity of 4 gives "1.2" and a length
  // of 3.
  const int copied = std::min(n, capacity - 1);
  std::memcpy(buffer, value->value.tv.text, static_cast<size_t>(copied) * sizeof(WCHAR));
  buffer[copied] = 0;
  *length = copied;
  return S_OK;
}

HRESULT iNVnumeration::GetErrorText(unsigned code, WCHAR *buffer, int *length) {
  if (!buffer || !length) return E_POINTER;
  // Codes below 100 are refused; from 100 up the call succeeds with an empty text.
  if (code < 100) return E_INVALIDARG;
  buffer[0] = 0;
  *length = 0;
  return S_OK;
}

// ---- the settings page ----

HRESULT iNVnumeration::Activate(HWND parent, LPCRECT, BOOL modal) {
  if (modal) return E_FAIL;
  // Noted before CreatePage so that the controls are filled only when the page is new. Activating
  // an existing page keeps entries that are not applied yet.
  const bool made = !page;
  if (!CreatePage(kPage, parent)) return S_FALSE;
  if (!made) return S_OK;
  SetDlgItemTextW(page, kSeparators, separators.c_str());
  SetDlgItemInt(page, kMinLevel, static_cast<UINT>(minLevel), TRUE);
  SetDlgItemInt(page, kMaxLevel, static_cast<UINT>(maxLevel), TRUE);
  SetDlgItemInt(page, kLowGroup, static_cast<UINT>(lowGroup), TRUE);
  SetDlgItemInt(page, kHighGroup, static_cast<UINT>(highGroup), TRUE);
  CheckDlgButton(page, kBeginBox, (options & kSegmentBegin) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(page, kZerosBox, (options & kNoLeadingZeros) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(page, kTrailingBox, (options & kTrailingSeparator) ? BST_CHECKED : BST_UNCHECKED);
  // These ranges bind the spin controls; the numbers Apply reads still go through SetLimits.
  for (int spin : {kMinSpin, kMaxSpin})
    if (HWND w = GetDlgItem(page, spin)) SendMessageW(w, UDM_SETRANGE32, 1, 10);
  for (int spin : {kLowSpin, kHighSpin})
    if (HWND w = GetDlgItem(page, spin)) SendMessageW(w, UDM_SETRANGE32, 0, 99);
  return S_OK;
}

HRESULT iNVnumeration::Apply() {
  if (!page || !IsWindow(page)) return S_OK;
  // The limit of 255 characters matches the buffer in LoadSettings, which holds 255 and a
  // terminator.
  if (GetDlgItem(page, kSeparators)) separators = ItemText(page, kSeparators).substr(0, 255);
  auto number = [&](int id, int fallback) {
    long long v = ItemNumber(page, id, fallback);
    // A number that does not fit an int leaves the present setting in place instead of being cut
    // down by the cast.
    return v < -0x7FFFFFFFLL || v > 0x7FFFFFFFLL ? fallback : static_cast<int>(v);
  };
  const int minimum = number(kMinLevel, minLevel), maximum = number(kMaxLevel, maxLevel);
  const int low = number(kLowGroup, lowGroup), high = number(kHighGroup, highGroup);
  // Clears only the three bits that have a box on the page, so the others, kLowerCase among them,
  // survive.
  DWORD next = options & ~DWORD(kSegmentBegin | kNoLeadingZeros | kTrailingSeparator);
  if (IsDlgButtonChecked(page, kBeginBox) == BST_CHECKED) next |= kSegmentBegin;
  if (IsDlgButtonChecked(page, kZerosBox) == BST_CHECKED) next |= kNoLeadingZeros;
  if (IsDlgButtonChecked(page, kTrailingBox) == BST_CHECKED) next |= kTrailingSeparator;
  options = next;
  // Goes through SetLimits so that a maximum below the minimum is raised to it.
  SetLimits(minimum, maximum, low, high);
  return S_OK;
}
