// The phone number validator and the process-wide country-code table.
#include "phone.h"

#include <win32/win32.h>

#include <win32/commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <win32/nls.h>
#include "settings/settingstext.h"
#include "texts.h"

namespace {

// These bits belong to the classes array that comes with the text, not to the NF_ flags of
// numflags.h, where 0x100, for instance, is NF_OPERATOR. The two sets must not be mixed.
constexpr DWORD kDigitClass = 0x100;
constexpr DWORD kWhiteClass = 0x800;
constexpr DWORD kTagClass = 0x20000;

// The table of the process, made and dropped under the lock; the count of tables alive.
std::mutex g_codesLock;
// This pointer adds no reference of its own: the table goes with its last user, and the next
// Acquire builds a new one.
iInternationalCodes *g_codes = nullptr;
std::atomic<long> g_instances{0};

// A code longer than the text is no prefix, and the length test also keeps the comparison inside
// the text.
bool IsPrefixOf(const std::u16string &code, const WCHAR *text, int length) {
  return static_cast<int>(code.size()) <= length &&
         std::char_traits<char16_t>::compare(code.data(), text, code.size()) == 0;
}

// Each byte becomes one UTF-16 unit without any decoding, which suits the ASCII digits that
// std::to_string gives.
std::u16string Narrowed(const char *text) {
  std::u16string out;
  for (; *text; ++text) out += static_cast<char16_t>(static_cast<unsigned char>(*text));
  return out;
}

}  // namespace

// ---- the country-code table ----

iInternationalCodes::iInternationalCodes() {
  // Every locale identifier the system knows, once per process.
  for (LCID lcid = 0; lcid <= 0xFFFE; ++lcid) {
    WCHAR text[16];
    int n = GetLocaleInfoW(lcid, LOCALE_ICOUNTRY, text, 16);
    // The count includes the terminator, so 0 is a failure and 1 an empty value; neither gives a
    // code.
    if (n <= 1) continue;
    std::u16string code(text, std::char_traits<char16_t>::length(text));
    if (code.empty() || code == u"0") continue;
    codes.push_back(std::move(code));
  }
  // Lookup's binary search needs the sorted order, and several locales can share one country code,
  // so duplicates are removed after sorting.
  std::sort(codes.begin(), codes.end());
  codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
  ++g_instances;
}

// The table is built while the lock is held, so threads that arrive meanwhile wait and share it.
// If building throws, g_codes stays null and a later call can try again. Each call needs one
// Release.
iInternationalCodes *iInternationalCodes::Acquire() {
  std::lock_guard<std::mutex> hold(g_codesLock);
  if (g_codes) {
    ++g_codes->references;
    return g_codes;
  }
  g_codes = new iInternationalCodes;
  return g_codes;
}

// Counting down and clearing g_codes under the same lock keeps Acquire from handing out a table
// that is about to be deleted.
void iInternationalCodes::Release() {
  std::lock_guard<std::mutex> hold(g_codesLock);
  if (--references > 0) return;
  if (g_codes == this) g_codes = nullptr;
  --g_instances;
  delete this;
}

long iInternationalCodes::Instances() { return g_instances; }

// Returns the length of the code found, or 0. With the codes 48, 49 and 50 and the text '4930123',
// 48 is smaller than the text, the search stops at 49, and the result is 2.
int iInternationalCodes::Lookup(const WCHAR *text, int length) const {
  // The first code not smaller than the text, a code the text begins with counting as not smaller.
  auto at = std::lower_bound(codes.begin(), codes.end(), 0, [&](const std::u16string &code, int) {
    if (IsPrefixOf(code, text, length)) return false;
    return std::u16string_view(code) < std::u16string_view(text, static_cast<size_t>(length));
  });
  if (at != codes.end() && IsPrefixOf(*at, text, length)) return static_cast<int>(at->size());
  return 0;
}

// ---- the validator ----

iNVphone::~iNVphone() {
  // The table is acquired by SetLanguage, so a validator that never had a language holds none.
  if (codes) codes->Release();
}

HRESULT iNVphone::QueryInterface(REFIID riid, void **ppv) {
  if (ppv && IsEqualGuid(riid, IID_iNVphone)) {
    *ppv = this;
    AddRef();
    return S_OK;
  }
  return iNumValidate::QueryInterface(riid, ppv);
}

HRESULT iNVphone::GetName(WCHAR *buffer, int *length) { return CopyName(NumberText(210), buffer, length); }

HRESULT iNVphone::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_iNVphone;
  return S_OK;
}

// A null language goes to the base class only; the country code and the phone conventions stay. A
// language without a country code still loads its conventions and the table, but the result is
// then E_FAIL.
HRESULT iNVphone::SetLanguage(IParseTable *next, BOOL sourceSide) try {
  HRESULT hr = iNumValidate::SetLanguage(next, sourceSide);
  if (!next) return hr;
  WCHAR text[16];
  // Fifteen of the sixteen characters are offered, and the index is clamped to 15 below, so the
  // terminator stays inside the buffer.
  ULONG size = 15;
  // Cleared before reading, so that the code of an earlier language is not kept when the new one
  // has none.
  country.clear();
  if (next->GetLocaleInfo(LOCALE_ICOUNTRY, text, &size) == S_OK) {
    text[std::min<ULONG>(size, 15)] = 0;
    country = text;
  }
  // The phone conventions: the language's own number keys, each keeping its default when
  // the language has none (prefix character, access code, least count, trunk prefix, least
  // area and subscriber digits).
  auto readKey = [&](DWORD key, std::u16string &value, size_t least) {
    WCHAR buffer[16];
    ULONG n = 15;
    if (next->GetLocaleInfo(key, buffer, &n) != S_OK) return;
    buffer[std::min<ULONG>(n, 15)] = 0;
    std::u16string read(buffer);
    if (read.size() >= least) value = read;
  };
  auto count = [&](DWORD key, int &value) {
    std::u16string read;
    readKey(key, read, 1);
    if (read.empty() || read[0] < u'0' || read[0] > u'9') return;
    int v = 0;
    // Reading stops once v reaches 100, so '1234' gives 123, which the clamp turns into 32. No
    // length of digits can overflow v.
    for (size_t i = 0; i < read.size() && read[i] >= u'0' && read[i] <= u'9' && v < 100; ++i) v = v * 10 + (read[i] - u'0');
    value = std::clamp(v, 0, 32);
  };
  // The least length of 1 refuses an empty value, so sign[0] is a real character.
  std::u16string sign(1, prefixCharacter);
  readKey(0x10016, sign, 1);
  prefixCharacter = sign[0];
  readKey(0x10017, accessCode, 1);
  count(0x10018, leastCount);
  readKey(0x10019, trunkPrefix, 1);
  count(0x1001A, leastArea);
  count(0x1001B, leastSubscriber);
  // One reference is taken per validator, however often the language changes, to match the single
  // Release in the destructor.
  if (!codes) codes = iInternationalCodes::Acquire();
  return country.empty() ? E_FAIL : hr;
} catch (...) {
  return E_OUTOFMEMORY;
}

// The defaults are set before reading, so a key missing from the node gives its default and not
// the value of an earlier load.
HRESULT iNVphone::LoadSettings(IQVXmlDocument *, IQVXmlNode *node) try {
  allowSpaces = separatorsRepeat = 1;
  openFences.assign(1, u'(');
  closeFences.assign(1, u')');
  separators.assign(1, u'-');
  WCHAR text[256];
  if (ReadValue(node, u"allow_spaces", text, 32) == S_OK) allowSpaces = static_cast<int>(ParseDecimalUnsigned(text));
  if (ReadValue(node, u"separators_repeat", text, 32) == S_OK)
    separatorsRepeat = static_cast<int>(ParseDecimalUnsigned(text));
  if (ReadValue(node, u"open_fences", text, 256) == S_OK) openFences = text;
  if (ReadValue(node, u"close_fences", text, 256) == S_OK) closeFences = text;
  if (ReadValue(node, u"separators", text, 256) == S_OK) separators = text;
  return S_OK;
} catch (...) {
  return E_OUTOFMEMORY;
}

// Writes under the key names LoadSettings reads; both lists must change together. The first
// failure ends the writing, with the earlier keys already stored.
HRESULT iNVphone::SaveSettings(IQVXmlDocument *document, IQVXmlNode *node) {
  HRESULT hr = iNumValidate::SaveSettings(document, node);
  if (FAILED(hr)) return hr;
  std::u16string spaces = Narrowed(std::to_string(allowSpaces).c_str());
  std::u16string repeat = Narrowed(std::to_string(separatorsRepeat).c_str());
  const std::pair<const WCHAR *, const std::u16string *> keys[] = {{u"allow_spaces", &spaces},
                                                                   {u"separators_repeat", &repeat},
                                                                   {u"open_fences", &openFences},
                                                                   {u"close_fences", &closeFences},
                                                                   {u"separators", &separators}};
  for (const auto &k : keys)
    if (FAILED(hr = WriteValue(document, node, k.first, k.second->c_str()))) return hr;
  return S_OK;
}

// The results of Evaluate point into these texts, so no result of the segment may be used after
// this call.
HRESULT iNVphone::ResetSegment() {
  digitTexts.clear();
  return S_OK;
}

int iNVphone::Lookup(const WCHAR *text, int length) const {
  if (length <= 0) return 0;
  if (codes) return codes->Lookup(text, length);
  return std::min(leastCount, length);  // no table: the least count is the code's length
}

// An empty text never matches, so a convention left empty has no effect on the reading.
bool iNVphone::Starts(const WCHAR *text, int at, int end, const std::u16string &what) const {
  int n = static_cast<int>(what.size());
  return n > 0 && at + n <= end && std::char_traits<char16_t>::compare(text + at, what.data(), what.size()) == 0;
}

// Gives 2 for an access code followed by at least leastCount characters, 0 for a trunk prefix or
// too short a text, and 1 otherwise. With '00' and '0' as prefixes, '0049...' gives 2, '030...'
// gives 0 and '49...' gives 1, which Recognize treats as international only behind a prefix
// character.
int iNVphone::StartKind(const WCHAR *text, int at, int end) const {
  if (end - at < leastCount) return 0;
  // The access code is tested before the trunk prefix it begins with ("0049" against "0").
  if (end - at >= leastCount + static_cast<int>(accessCode.size()) && Starts(text, at, end, accessCode)) return 2;
  if (Starts(text, at, end, trunkPrefix)) return 0;
  return 1;
}

// Returns how many characters lie between two digit runs, or 0 where the number cannot go on. The
// open fences are a stack owned by the caller, because a fence opened in one run is closed in a
// later one, after the digits between them.
int iNVphone::SeparatorRun(const WCHAR *text, const DWORD *classes, int at, int end, std::u16string &fences) const {
  int i = at;
  for (; i < end; ++i) {
    DWORD c = classes ? classes[i] : 0;
    WCHAR ch = text[i];
    // A tag ends the number even when separators precede it.
    if (c & kTagClass) return 0;
    if (c & kDigitClass) break;
    if ((c & kWhiteClass) || ch == u' ' || (numberFlags && (numberFlags->Flags(ch) & NF_SPACE))) continue;
    if (separators.find(ch) != std::u16string::npos) continue;
    if (openFences.find(ch) != std::u16string::npos) {
      fences += ch;
      continue;
    }
    if (closeFences.find(ch) != std::u16string::npos) {
      // A closing fence without an open one belongs to the surrounding text, as in a number that
      // stands at the end of a bracketed phrase.
      if (fences.empty()) return 0;
      fences.pop_back();
      continue;
    }
    return 0;
  }
  return i - at;
}

// Moves the position and the match of the clip even when it fails, so callers pass a copy. The
// digits gathered in the record leave out the access code, the trunk prefix and whatever stands in
// fences.
bool iNVphone::Recognize(CLIP_NUMBER &clip, RECORD &r) const {
  const WCHAR *t = clip.text;
  const DWORD *f = clip.classes;
  const int n = clip.length, lb = clip.lowerBound, p = clip.position;
  // The classes decide where they are given; without them only the ASCII digits count.
  auto digit = [&](int i) { return f ? (f[i] & kDigitClass) != 0 : t[i] >= u'0' && t[i] <= u'9'; };
  r = RECORD{};
  clip.match.start = p;
  clip.match.length = 0;
  int at = p;
  auto readCountry = [&](int from) {
    r.countryDigits = Lookup(t + from, n - from);
    r.countryCode = 0;
    for (int k = 0; k < r.countryDigits; ++k) r.countryCode = r.countryCode * 10 + (t[from + k] - u'0');
    return r.countryDigits > 0;
  };
  // Behind the lower bound the prefix character is looked for to the left of the position. At the
  // lower bound nothing may be read before it, so the prefix character has to stand at the
  // position itself.
  if (p > lb) {
    if (digit(p - 1)) return false;
    int spaces = 0;
    while (p - spaces - 1 >= lb && (t[p - spaces - 1] == u' ' || (f && (f[p - spaces - 1] & kWhiteClass)))) ++spaces;
    // In '+ 49' with the position on the 4, spaces is 1 and the prefix character is two places
    // back; the match start then moves there while reading goes on from the 4.
    bool prefixFound = p - spaces - 1 >= lb && t[p - spaces - 1] == prefixCharacter;
    int kind = StartKind(t, p, n);
    if (kind == 1 && prefixFound) {
      clip.match.start = p - spaces - 1;
      r.flags = kInternational | kPrefix | kPrefixCharacter;
    } else if (kind == 2) {
      r.flags = kInternational | kPrefix;
      // The access code is skipped here and so does not enter the digits; the country code must
      // follow it directly.
      at = p + static_cast<int>(accessCode.size());
      if (!readCountry(at)) return false;
    }
  } else {
    // Here c counts the prefix character and the blanks behind it, so '+ 49' gives 2 and reading
    // begins at the 4.
    int c = t[p] == prefixCharacter ? 1 : 0;
    // Blanks after the prefix character, as in "+ 49 ...", which recognition admits.
    if (c)
      while (p + c < n && (t[p + c] == u' ' || (f && (f[p + c] & kWhiteClass)))) ++c;
    int kind = StartKind(t, p + c, n);
    if (kind == 2) {
      r.flags = kInternational | kPrefix;
      // The match begins at the access code; a prefix character in front of it is left out.
      clip.match.start = p + c;
      at = p + c + static_cast<int>(accessCode.size());
      if (!readCountry(at)) return false;
    } else if (kind == 1 && c >= 1) {
      r.flags = kInternational | kPrefix | kPrefixCharacter;
      at = p + c;
      if (!readCountry(at)) return false;
    }
  }
  // A second access code right behind the first makes this no number.
  if (Starts(t, at, n, accessCode) && n - at >= leastCount + static_cast<int>(accessCode.size())) return false;
  // A national number loses its trunk prefix here: '030 1234567' is kept as '301234567' and marked
  // with kPrefix. A doubled trunk prefix is refused.
  if (!(r.flags & kPrefix) && Starts(t, at, n, trunkPrefix)) {
    r.flags |= kPrefix;
    at += static_cast<int>(trunkPrefix.size());
    if (Starts(t, at, n, trunkPrefix)) return false;
  }
  std::u16string fences;
  while (at < n) {
    if (f && (f[at] & kTagClass) && at > p) break;
    if (digit(at)) {
      // Digits inside fences are passed over but not kept, so '+49 (0)30 123' yields '4930123',
      // the same digits as the form without '(0)'.
      if (fences.empty()) r.digits += numberFlags ? numberFlags->NativeToAscii(t[at]) : t[at];
      ++at;
      continue;
    }
    int run = SeparatorRun(t, f, at, n, fences);
    if (run == 0) break;
    // Separators after the last digit are not the number's.
    int next = at + run;
    // The position stays before these separators, so the match ends with the last digit.
    if (next >= n || !digit(next)) {
      if (!fences.empty()) return false;
      break;
    }
    at = next;
  }
  if (!fences.empty()) return false;
  const int size = static_cast<int>(r.digits.size());
  // The country code is looked up again in the gathered digits, because the path with a prefix
  // character left of the position has not read it yet. With leastArea 2 and leastSubscriber 3, a
  // code of 2 digits needs at least 7 digits in all.
  if (r.flags & kInternational) {
    int code = Lookup(r.digits.data(), size);
    if (!code) return false;
    r.countryDigits = code;
    r.countryCode = 0;
    for (int k = 0; k < code; ++k) r.countryCode = r.countryCode * 10 + (r.digits[k] - u'0');
    if (size < leastSubscriber + code + leastArea) return false;
    r.flags |= kCountryCode | kAreaCode | kSubscriber;
  } else if (r.flags & kPrefix) {
    if (size < leastArea + leastSubscriber) return false;
    r.flags |= kAreaCode | kSubscriber;
  } else {
    // Without any prefix the digits are a bare subscriber number. Since kAreaCode stays off,
    // CompareValues will not equate two of these.
    if (size < leastSubscriber) return false;
    r.flags |= kSubscriber;
  }
  clip.position = at;
  // Counted from the match start, which may lie before the first digit, so the prefix character is
  // included.
  clip.match.length = at - clip.match.start;
  return clip.match.length > 0;
}

// Tries this side's conventions on a copy and hands over only the match; the position of the
// caller's clip is not moved by this side's reading.
HRESULT iNVphone::ParseAt(CLIP_NUMBER *clip, unsigned reading, unsigned *readings) try {
  if (!clip || !clip->text) return E_POINTER;
  if (!language || !numberFlags) return E_FAIL;
  // No phone number of this side's starts right after a digit (Recognize's first test).
  const int p = clip->position, lb = clip->lowerBound;
  const bool afterDigit =
      p > lb && (clip->classes ? (clip->classes[p - 1] & kDigitClass) != 0
                               : clip->text[p - 1] >= u'0' && clip->text[p - 1] <= u'9');
  if (!afterDigit) {
    RECORD r;
    CLIP_NUMBER work = *clip;
    if (Recognize(work, r)) {
      clip->match = work.match;
      std::fill(std::begin(clip->match.marks), std::end(clip->match.marks), WORD(0));
      return S_OK;
    }
  }
  // A number only the source's conventions read: the source-side validator decides.
  if (INumValidate *partner = clip->partner) {
    // The partner is taken out during the call, so the other validator cannot pass the text back
    // and start an endless exchange. It is put back for the caller afterwards.
    clip->partner = nullptr;
    HRESULT hr = partner->ParseAt(clip, reading, readings);
    clip->partner = partner;
    return hr;
  }
  return E_FAIL;
} catch (...) {
  return E_FAIL;
}

// Recognizes the span a second time, since the match carries no digits or flags. The result holds
// pointers into digitTexts and country, so it is valid only until ResetSegment or the next
// SetLanguage.
HRESULT iNVphone::Evaluate(NUMBER_SPAN *span, _RESULT_NUMBER *result, _NUMBER_ITEM *item) try {
  if (!result) return E_POINTER;
  if (!span || !span->text) return E_POINTER;
  if (!language || !numberFlags) return E_FAIL;
  ResetResult(result);
  CLIP_NUMBER clip;
  clip.text = span->text;
  clip.classes = span->classes;
  // The text ends with the match and the lower bound is its start, so the surroundings cannot
  // change the reading. A prefix character is then found at the position itself.
  clip.length = span->match.start + span->match.length;
  clip.lowerBound = clip.position = span->match.start;
  clip.numberFlags = span->numberFlags;
  RECORD r;
  if (!Recognize(clip, r)) {
    if (INumValidate *other = span->validator) {
      // Detached for the call for the same reason as the partner in ParseAt. A value read by the
      // other side's conventions is returned with certainty 0.
      span->validator = nullptr;
      HRESULT hr = other->Evaluate(span, result, item);
      span->validator = other;
      if (hr == S_OK) {
        result->ev = 100;
        result->certainty = 0.0;
      }
      return hr;
    }
    return E_FAIL;
  }
  digitTexts.push_back(r.digits);
  result->value.kind = NK_TEXTVALUE;
  result->value.tv.first = 210;
  result->value.tv.second = static_cast<int>(r.flags);
  // The pointer is taken from the stored copy, as the record r ends with this method.
  result->value.tv.text = digitTexts.back().c_str();
  result->value.tv.text2 = country.c_str();
  result->value.tv.object = nullptr;
  result->typeName = NumberText(313);
  DWORD format = FormatFlagsOf(numberFlags, span->text + span->match.start, span->match.length) | 0x1;
  if (r.flags & kCountryCode) format |= 0x20000;
  if (r.flags & kAreaCode) format |= 0x40000;
  if ((r.flags & kAreaCode) && (r.flags & kSubscriber)) format |= 0xC0000;
  result->formatFlags = format;
  // Here m counts the missing parts. With a country code it is 0 and the certainty 100 - 1/3 =
  // 100; with an area code alone it is 1, giving 100 - 101/3 = 67; a bare subscriber number has 2,
  // giving 100 - 201/3 = 33. The divisions are integer ones.
  int m = (r.flags & kCountryCode) ? 1 : 2;
  if ((r.flags & kAreaCode) && (r.flags & kSubscriber)) --m;
  result->ev = kValidValue;
  result->certainty = 100.0 - (100 * m + 1) / 3;
  return S_OK;
} catch (...) {
  return E_FAIL;
}

// Value a belongs to this validator's language and b to the other's; 0 means equal. An
// international number is compared with a national one by removing the national side's country
// code: '4930123' equals '30123' when that side's country is 49.
int iNVphone::CompareValues(const void *a, const void *b, INumValidate *other) {
  if (!a || !b) return -1;
  const auto *x = static_cast<const TEXT_VALUE *>(a);
  const auto *y = static_cast<const TEXT_VALUE *>(b);
  if (x->first != y->first) return x->first - y->first;
  if (x->first != 210) return -1;
  // Stays empty when the other validator is null or no iNVphone, and an international a then
  // cannot equal a national b.
  std::u16string otherCountry;
  if (other) {
    iNVphone *phone = nullptr;
    if (SUCCEEDED(other->QueryInterface(IID_iNVphone, reinterpret_cast<void **>(&phone))) && phone) {
      otherCountry = phone->CountryCode();
      phone->Release();
    }
  }
  std::u16string_view da(x->text ? x->text : u""), db(y->text ? y->text : u"");
  const bool ia = x->second & kCountryCode, ib = y->second & kCountryCode;
  auto compare = [](std::u16string_view p, std::u16string_view q) { return p.compare(q) < 0 ? -1 : p == q ? 0 : 1; };
  // Both carry their country code, so the digits decide without regard to the two languages.
  if (ia && ib) return compare(da, db);
  if (ia) {
    if (otherCountry.empty() || da.substr(0, otherCountry.size()) != otherCountry) return -1;
    return compare(da.substr(otherCountry.size()), db);
  }
  if (ib) {
    if (country.empty() || db.substr(0, country.size()) != country) return -1;
    return compare(da, db.substr(country.size()));
  }
  // Two numbers without a country code are comparable only within one country and with an area
  // code on both sides; otherwise equal digits could mean different lines.
  if (country != otherCountry || !(x->second & kAreaCode) || !(y->second & kAreaCode)) return -1;
  return compare(da, db);
}

// On entry *length is the buffer size with the terminator, on return the characters written
// without it. Longer text is cut, and an empty result gives S_FALSE.
HRESULT iNVphone::FormatValue(_RESULT_NUMBER *value, WCHAR *buffer, int *length) try {
  if (!value || !buffer || !length) return E_POINTER;
  if (value->value.kind != NK_TEXTVALUE || value->value.tv.first != 210) return E_FAIL;
  const DWORD flags = static_cast<DWORD>(value->value.tv.second);
  std::u16string digits = value->value.tv.text ? value->value.tv.text : u"";
  std::u16string out;
  if (flags & kCountryCode) {
    int f = Lookup(digits.data(), static_cast<int>(digits.size()));
    // The number keeps the style it was written in: with '+' and '00' as prefixes, '4930123'
    // becomes '+49 30123' or '0049 30123'.
    std::u16string prefix = (flags & kPrefixCharacter) || accessCode.empty() ? std::u16string(1, prefixCharacter)
                                                                            : accessCode;
    // The side's own country is tried before the table, so its code is split off even when the
    // table does not know it.
    if (!country.empty() && digits.compare(0, country.size(), country) == 0) {
      out = prefix + country + u" " + digits.substr(country.size());
    } else if (f == 0) {
      out = prefix + digits;
    } else {
      out = prefix + digits.substr(0, static_cast<size_t>(f)) + u" " + digits.substr(static_cast<size_t>(f));
    }
  } else if (flags & kPrefix) {
    // A national number is written with the country stored when it was evaluated. The digits
    // '30123' with country 49 and trunk prefix '0' give '+49 (0)30123', a form Recognize reads
    // back without the fenced zero.
    const WCHAR *stored = value->value.tv.text2;
    std::u16string code = stored && *stored ? stored : country;
    out = std::u16string(1, prefixCharacter) + code + u" " + (openFences.empty() ? u'(' : openFences[0]) + trunkPrefix +
          (closeFences.empty() ? u')' : closeFences[0]) + digits;
  } else {
    out = digits;
  }
  int capacity = *length - 1;
  if (capacity < 0) return E_POINTER;
  int n = std::min(capacity, static_cast<int>(out.size()));
  std::memcpy(buffer, out.data(), static_cast<size_t>(n) * sizeof(WCHAR));
  buffer[n] = 0;
  *length = n;
  return n > 0 ? S_OK : S_FALSE;
} catch (...) {
  return E_FAIL;
}

// ---- the settings page ----

HRESULT iNVphone::Activate(HWND parent, LPCRECT, BOOL modal) {
  if (modal) return E_FAIL;
  // Noted before CreatePage runs. On a page that already exists the controls are left alone, so a
  // second Activate does not overwrite entries not yet applied.
  const bool made = !page;
  if (!CreatePage(kPage, parent)) return S_FALSE;
  if (!made) return S_OK;
  SetDlgItemTextW(page, kOpenFences, openFences.c_str());
  SetDlgItemTextW(page, kCloseFences, closeFences.c_str());
  SetDlgItemTextW(page, kSeparators, separators.c_str());
  SetDlgItemInt(page, kRepeat, static_cast<UINT>(separatorsRepeat), FALSE);
  if (HWND spin = GetDlgItem(page, kRepeatSpin)) SendMessageW(spin, UDM_SETRANGE32, 0, 128);
  CheckDlgButton(page, kAllowSpaces, allowSpaces ? BST_CHECKED : BST_UNCHECKED);
  return S_OK;
}

HRESULT iNVphone::Apply() {
  // The plug-in page applies all its validators, with or without a page of their own; without a
  // window the settings stay as they are.
  if (!page || !IsWindow(page)) return S_OK;
  // Read before the spaces setting, which copies it: a checked box stores 3 for a repeat count of
  // 3, and 1 for a count of 0, so that the box comes back checked.
  long long repeat = ItemNumber(page, kRepeat, separatorsRepeat);
  if (repeat >= 0 && repeat <= 0x7FFFFFFF) separatorsRepeat = static_cast<int>(repeat);
  // On, the spaces count as often as the separators may repeat.
  allowSpaces = IsDlgButtonChecked(page, kAllowSpaces) == BST_CHECKED ? (separatorsRepeat ? separatorsRepeat : 1) : 0;
  openFences = ItemText(page, kOpenFences);
  closeFences = ItemText(page, kCloseFences);
  separators = ItemText(page, kSeparators);
  return S_OK;
}
