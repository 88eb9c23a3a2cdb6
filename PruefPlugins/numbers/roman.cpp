// The Roman numeral validator.
#include "roman.h"

#include <win32/commctrl.h>
#include <win32/win32.h>

#include <cstring>
#include "texts.h"

namespace {

// Finds, values and writes Roman numerals. Reading rests on a small table of characters and their
// values that BuildTable fills from the options: ParseAt walks the text while ValueOf finds an
// entry and turns down stretches that break the subtraction rule, and ParseValue adds up the
// characters it is given. FormatValue goes the other way, from a value to capitals, without the
// table. A change of options has to be followed by BuildTable, as in SetOptions and LoadSettings.
// The settings page at the end edits the same options and the minimum length.
constexpr DWORD kLetterClasses = 0x1C;
constexpr DWORD kLowerOnly = 0x14;
constexpr DWORD kJoining = 0x11C;  // letters and digits: a numeral must not run into them

// The subtraction rule over the values of the last four characters, oldest first.
bool WindowHolds(const int (&w)[4]) {
  // s is the running sum, still 0 while the window holds no character. XIV runs 10, 11, 16 and
  // holds; IIX reaches 2 before the 10, where 1 is the only smaller sum allowed, and fails.
  int s = w[0];
  for (int k = 1; k < 4; ++k) {
    int e = w[k];
    if (s >= e) {
      s += e;
    } else if (s != 0) {
      bool allowed = true;
      if (e == 5 || e == 10) allowed = s == 1;
      else if (e == 50 || e == 100) allowed = s == 10;
      else if (e == 500 || e == 1000) allowed = s == 100;
      if (!allowed) return false;
      s = e - s;
    } else {
      s = e;
    }
  }
  return true;
}

}  // namespace

iNVroman::iNVroman() { BuildTable(); }

HRESULT iNVroman::GetName(WCHAR *buffer, int *length) { return CopyName(NumberText(202), buffer, length); }

HRESULT iNVroman::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_iNVroman;
  return S_OK;
}

void iNVroman::BuildTable() {
  // Inside this method kCapitals is the letter string and hides the control id of the same name in
  // the class.
  static const char16_t kCapitals[] = u"IVXLCDM";
  static const char16_t kSmall[] = u"ivxlcdm";
  static const int kValues[] = {1, 5, 10, 50, 100, 500, 1000};
  static const int kUnicodeValues[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 50, 100, 500, 1000};
  entries = 0;
  auto add = [&](WCHAR c, int v) {
    // The fullest table has 7 + 7 + 16 + 16 + 3 = 49 entries, so the limit of 128 is not reached.
    if (entries < 128) table[entries++] = {c, v};
  };
  for (int i = 0; i < 7; ++i) add(kCapitals[i], kValues[i]);
  if (!(options & kCapitalsOnly))
    for (int i = 0; i < 7; ++i) add(kSmall[i], kValues[i]);
  if (options & kUnicode) {
    for (int i = 0; i < 16; ++i) add(static_cast<WCHAR>(0x2160 + i), kUnicodeValues[i]);
    if (!(options & kCapitalsOnly))
      for (int i = 0; i < 16; ++i) add(static_cast<WCHAR>(0x2170 + i), kUnicodeValues[i]);
    add(0x2180, 1000);
    add(0x2181, 5000);
    add(0x2182, 10000);
  }
}

int iNVroman::ValueOf(WCHAR c) const {
  for (int i = 0; i < entries; ++i)
    if (table[i].character == c) return table[i].value;
  return 0;
}

void iNVroman::SetOptions(DWORD next, int minimum) {
  options = next;
  minimumCount = minimum;
  BuildTable();
}

HRESULT iNVroman::SetLanguage(IParseTable *next, BOOL sourceSide) {
  HRESULT hr = iNumValidate::SetLanguage(next, sourceSide);
  BuildTable();
  return hr;
}

HRESULT iNVroman::LoadSettings(IQVXmlDocument *, IQVXmlNode *node) {
  options = static_cast<DWORD>(ReadDecimal(node, u"options", kCapitalsOnly | kUnicode));
  minimumCount = static_cast<int>(ReadDecimal(node, u"mincount", kDefaultMinimum));
  BuildTable();
  return S_OK;
}

HRESULT iNVroman::SaveSettings(IQVXmlDocument *document, IQVXmlNode *node) {
  BuildTable();
  HRESULT hr = iNumValidate::SaveSettings(document, node);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = WriteDecimal(document, node, u"options", options))) return hr;
  return WriteDecimal(document, node, u"mincount", minimumCount);
}

HRESULT iNVroman::GetStartChars(IMalloc *allocator, WCHAR **chars, unsigned *count) {
  if (!allocator || !chars || !count) return E_POINTER;
  *chars = static_cast<WCHAR *>(allocator->Alloc((entries + 16) * sizeof(WCHAR)));
  if (!*chars) return E_OUTOFMEMORY;
  // The array comes from the caller's allocator; its closing zero is not part of the count.
  for (int i = 0; i < entries; ++i) (*chars)[i] = table[i].character;
  (*chars)[entries] = 0;
  *count = static_cast<unsigned>(entries);
  return S_OK;
}

HRESULT iNVroman::ParseAt(CLIP_NUMBER *clip, unsigned, unsigned *readings) {
  if (!clip || !clip->text) return E_POINTER;
  if (readings) *readings = 1;
  const WCHAR *text = clip->text;
  const int position = clip->position, length = clip->length;
  if (position < 0 || position >= length) return 1;
  if (clip->lowerBound < position) {
    // At the lower bound a numeral may start freely; further on, the character before it must be
    // flagged as a space, the same condition StartRule announces. Without a flags table it is
    // turned down.
    if (!clip->numberFlags || !(clip->numberFlags->Flags(text[position - 1]) & NF_SPACE)) return 1;
  }
  int window[4] = {};
  int unicode = 0, end = position;
  DWORD classes = 0;
  for (; end < length; ++end) {
    int v = ValueOf(text[end]);
    if (!v) break;
    window[0] = window[1];
    window[1] = window[2];
    window[2] = window[3];
    window[3] = v;
    // A break of the rule rejects the whole stretch; it is not cut back to the part that held.
    if (!WindowHolds(window)) return 1;
    if ((options & kUnicode) && text[end] >= 0x100) ++unicode;
    if (clip->classes) classes |= clip->classes[end];
  }
  const int walked = end - position;
  if (walked == 0) return 1;
  // The classes of the walked characters were merged, so one character that adds the 0x08 bit is
  // enough to pass; without class data the bits are 0 and the test does not strike.
  if ((classes & kLetterClasses) == kLowerOnly) return 1;
  // One Unicode numeral character lifts the minimum: with the default of 2 a lone X is turned
  // down, while a lone U+2169 passes this test.
  if (!unicode && walked < minimumCount) return 1;
  if (end < length && clip->classes && (clip->classes[end] & kJoining)) return 1;
  // A lone letter that an apostrophe or an accelerator mark joins to a word is part of it
  // (French "L'assistance", "M&ayúsculas").
  if (walked == 1 && end + 1 < length && clip->classes && (clip->classes[end + 1] & kLetterClasses) &&
      (text[end] == u'\'' || text[end] == 0x2019 || text[end] == u'&'))
    return 1;
  SetMatch(clip, position, walked, nullptr);
  return S_OK;
}

HRESULT iNVroman::ParseValue(const WCHAR *text, int length, _RESULT_NUMBER *result) {
  if (!result) return E_POINTER;
  ResetResult(result);
  double sum = 0;
  int previous = 0;
  for (int i = 0; text && i < length; ++i) {
    int a = ValueOf(text[i]);
    // A smaller value before a larger one was already added but must count negative, hence twice
    // its value comes off: XIV gives 10 + 1 + (5 - 2) = 14.
    sum += previous < a ? a - 2 * previous : a;
    previous = a;
  }
  result->value.kind = NK_REAL;
  result->value.real = sum;
  result->certainty = 100.0;
  result->formatFlags = 0x1000;
  result->ev = kValidValue;
  result->typeName = NumberText(306);
  return S_OK;
}

HRESULT iNVroman::FormatValue(_RESULT_NUMBER *result, WCHAR *buffer, int *length) {
  if (!result || !buffer || !length || *length <= 0) return E_POINTER;
  long long number;
  if (result->value.kind == NK_REAL) {
    double r = result->value.real;
    // Fractions are cut off; a value outside the range becomes 0, which is written as an empty
    // text of length 0.
    number = r > 0 && r < 1e9 ? static_cast<long long>(r) : 0;
  } else if (result->value.kind == NK_INTEGER) {
    number = result->value.integer > 0 ? result->value.integer : 0;
  } else {
    return E_FAIL;
  }
  static const struct {
    int value;
    const WCHAR *letters;
  } kSteps[] = {{1000, u"M"}, {900, u"CM"}, {500, u"D"}, {400, u"CD"}, {100, u"C"}, {90, u"XC"}, {50, u"L"},
                {40, u"XL"},  {10, u"X"},   {9, u"IX"},  {5, u"V"},   {4, u"IV"},  {1, u"I"}};
  const int capacity = *length;
  int n = 0;
  bool cut = false;
  // The largest step that still fits is taken until the number is used up: 1994 becomes M, CM, XC,
  // IV. One place stays reserved for the closing zero.
  for (const auto &step : kSteps)
    while (number >= step.value && !cut) {
      number -= step.value;
      for (const WCHAR *p = step.letters; *p; ++p) {
        if (n >= capacity - 1) {
          cut = true;
          break;
        }
        buffer[n++] = *p;
      }
    }
  buffer[n] = 0;
  *length = n;  // what was written: the callers take that many characters
  return S_OK;
}

// ---- the settings page ----

HRESULT iNVroman::Activate(HWND parent, LPCRECT, BOOL modal) {
  if (modal) return E_FAIL;
  const bool made = !page;
  if (!CreatePage(kPage, parent)) return S_FALSE;
  if (!made) return S_OK;
  CheckDlgButton(page, kCapitals, (options & kCapitalsOnly) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(page, kUnicodeBox, (options & kUnicode) ? BST_CHECKED : BST_UNCHECKED);
  SetDlgItemInt(page, kMinimum, static_cast<UINT>(minimumCount), TRUE);
  if (HWND spin = GetDlgItem(page, kMinimumSpin)) SendMessageW(spin, UDM_SETRANGE32, 1, 1000);
  return S_OK;
}

HRESULT iNVroman::Apply() {
  if (!page || !IsWindow(page)) return S_OK;
  // Option bits without a box on the page are carried over unchanged.
  DWORD next = options & ~DWORD(kCapitalsOnly | kUnicode);
  if (IsDlgButtonChecked(page, kCapitals) == BST_CHECKED) next |= kCapitalsOnly;
  if (IsDlgButtonChecked(page, kUnicodeBox) == BST_CHECKED) next |= kUnicode;
  // An empty field means 1; a text without a number keeps the current minimum, and so does a
  // number that does not fit an int.
  long long minimum = ItemText(page, kMinimum).empty() ? 1 : ItemNumber(page, kMinimum, minimumCount);
  if (minimum < -0x7FFFFFFFLL || minimum > 0x7FFFFFFFLL) minimum = minimumCount;
  SetOptions(next, static_cast<int>(minimum));
  return S_OK;
}
