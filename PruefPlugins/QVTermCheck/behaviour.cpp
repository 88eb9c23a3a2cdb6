// Language term behaviours, book configurations and their storage.
#include "behaviour.h"

#include <cstdio>
#include <cwchar>
#include <win32/win32.h>

namespace {
size_t Len(const WCHAR *s) {
  size_t n = 0;
  while (s && s[n]) ++n;
  return n;
}
}  // namespace

// Takes just the address of own, whose values are set afterwards because it is declared later. The
// accessors go through settings, so copying the object would leave the copy pointing at the first
// one's values; hence copying is deleted.
CLangTermBehaviour::CLangTermBehaviour(DWORD c) : settings(&own), code(c) {}

// The comparison comes before the assignments, otherwise the count would be 0. With equal codes,
// flags 1 against 3 and lengths 3 against 5 it returns 2. The eat characters, effectiveMinWordLen
// and shortestTermWord are not taken over.
int CLangTermBehaviour::CopySettings(const CLangTermBehaviour &other) {
  int changed = 0;
  if (code != other.code) ++changed;
  if (Flags() != other.Flags()) ++changed;
  if (MinWordLen() != other.MinWordLen()) ++changed;
  code = other.code;
  SetFlags(other.Flags());
  SetMinWordLen(other.MinWordLen());
  return changed;
}

// A change in the eat characters is not part of the returned count.
int CLangTermBehaviour::CopyAll(const CLangTermBehaviour &other) {
  SetEatChars(other.EatChars());
  return CopySettings(other);
}

void CLangTermBehaviour::SetEatChars(const WCHAR *text, int n) {
  if (!text) text = u"";
  size_t count = n < 0 ? Len(text) : static_cast<size_t>(n);
  // The text may be the buffer's own: copied through a temporary first.
  tArr<WCHAR> copy;
  copy.SetSize(static_cast<UINT>(count + 1));
  for (size_t i = 0; i < count; ++i) copy[static_cast<UINT>(i)] = text[i];
  copy[static_cast<UINT>(count)] = 0;
  eatBuffer.SetSize(static_cast<UINT>(count + 1));
  for (size_t i = 0; i <= count; ++i) eatBuffer[static_cast<UINT>(i)] = copy[static_cast<UINT>(i)];
  // Fetched again after each SetSize, since resizing may move the buffer and leave the old pointer
  // dangling.
  settings->eatChars = eatBuffer.Items();
}

// A configured length wins over the shortest term: 5 with shortest 3 gives 5. A configured 0 means
// "take the shortest": with shortest 0 that is 1, and with no terms loaded it stays kNoMinWordLen.
// Negative values give 0.
int BookEffectiveMinimum(int configured, int shortest) {
  if (shortest == 0) shortest = 1;
  if (configured != 0) return configured < 0 ? 0 : configured;
  return shortest;
}

// Unlike the book's own minimum, this takes the smaller of the two, so the common value never
// exceeds what a book needs. Configured 5 with shortest 3 folds in 3; a second book with 2 and 4
// then lowers it to 2. The value only falls, so shortestTermWord must start at kNoMinWordLen.
void FoldCommonMinimum(CLangTermBehaviour &common, int configured, int shortest) {
  if (shortest == 0) shortest = 1;
  int value = configured != 0 ? (configured < shortest ? configured : shortest) : shortest;
  if (value < common.shortestTermWord) common.shortestTermWord = value;
}

// Call it after the last fold. With no book folded in, or a value of 0 or less, the result is
// kNoMinWordLen.
void FinishCommonMinimum(CLangTermBehaviour &common) {
  int s = common.shortestTermWord;
  common.effectiveMinWordLen = (s <= 0 || s == kNoMinWordLen) ? kNoMinWordLen : s;
}

namespace {
// long long holds both the unsigned flags and the signed lengths: flags 0x80000000 are written as
// 2147483648, not as a negative number. hr is changed only on a result other than S_OK, so Save
// tries each value and returns the last such result.
void WriteNumber(CBookConfiguration &c, IQVXmlDocument *d, IQVXmlNode *n, const WCHAR *key, long long v, HRESULT &hr) {
  char narrow[32];
  std::snprintf(narrow, sizeof narrow, "%lld", v);
  WCHAR text[32];
  size_t i = 0;
  for (; narrow[i] && i < 31; ++i) text[i] = static_cast<WCHAR>(narrow[i]);
  text[i] = 0;
  HRESULT r = c.WriteString(d, n, key, text);
  if (r != S_OK) hr = r;
}

// Reads an optional sign and the digits after it; whatever follows is ignored, so "12abc" gives
// 12. On false, *out is untouched.
bool ReadNumber(CBookConfiguration &c, IQVXmlNode *n, const WCHAR *key, long long *out) {
  WCHAR text[33] = {};
  if (c.ReadString(n, key, text, 33) != S_OK) return false;
  size_t i = 0;
  bool negative = false;
  if (text[i] == u'-' || text[i] == u'+') negative = text[i++] == u'-';
  if (text[i] < u'0' || text[i] > u'9') return false;
  long long v = 0;
  for (; text[i] >= u'0' && text[i] <= u'9'; ++i) {
    v = v * 10 + (text[i] - u'0');
    // Tested after each digit, so v can't overflow however long the text is. 4294967295 passes,
    // 4294967296 is refused.
    if (v > 0xFFFFFFFFll) return false;
  }
  *out = negative ? -v : v;
  return true;
}
}  // namespace

HRESULT CBookConfiguration::Save(IQVXmlDocument *document, IQVXmlNode *node) {
  HRESULT hr = S_OK;
  WriteNumber(*this, document, node, u"source_flags", source.Flags(), hr);
  WriteNumber(*this, document, node, u"source_minwordlen", source.MinWordLen(), hr);
  WriteNumber(*this, document, node, u"target_flags", target.Flags(), hr);
  WriteNumber(*this, document, node, u"target_minwordlen", target.MinWordLen(), hr);
  return hr;
}

void CBookConfiguration::Load(IQVXmlNode *node, const WCHAR *iniPath) {
  long long v;
  if (ReadNumber(*this, node, u"source_flags", &v)) source.SetFlags(static_cast<DWORD>(v));
  if (ReadNumber(*this, node, u"source_minwordlen", &v)) source.SetMinWordLen(static_cast<int>(v));
  if (ReadNumber(*this, node, u"target_flags", &v)) target.SetFlags(static_cast<DWORD>(v));
  if (ReadNumber(*this, node, u"target_minwordlen", &v)) target.SetMinWordLen(static_cast<int>(v));
  LoadEatChars(iniPath);
}

void CBookConfiguration::LoadEatChars(const WCHAR *iniPath) {
  // Without the file both sides keep their characters. With it both are replaced, because a
  // missing key yields the default passed below.
  if (!iniPath || !*iniPath || GetFileAttributesW(iniPath) == INVALID_FILE_ATTRIBUTES) return;
  WCHAR buffer[257];
  buffer[0] = 0;
  GetPrivateProfileStringW(u"book_config", u"source_eatchars", u"", buffer, 257, iniPath);
  source.SetEatChars(buffer);
  buffer[0] = 0;
  GetPrivateProfileStringW(u"book_config", u"target_eatchars", u"", buffer, 257, iniPath);
  target.SetEatChars(buffer);
}

CBookConfiguration *CBookConfigurations::GetConfig(UINT index, bool create) {
  // A code has 32 bits, so a later book has no bit of its own.
  if (index >= 32) return nullptr;
  if (index < configs.Count() && configs[index]) return configs[index];
  if (!create) return nullptr;
  if (index >= configs.Count()) {
    UINT old = configs.Count();
    configs.SetSize(index + 1);
    // Null marks "not created yet" and is what DeleteAll relies on. Asking for index 4 in an empty
    // list makes five entries, of which 0 to 3 stay null.
    for (UINT k = old; k <= index; ++k) configs[k] = nullptr;
  }
  configs[index] = new CBookConfiguration(BookCode(index));
  return configs[index];
}

CBookConfiguration *CBookConfigurations::GetConfigByCode(DWORD code, bool create) {
  // Without this test the search for a set bit would not end. With several bits set the lowest
  // counts: 0x0C gives index 2.
  if (!code) return nullptr;
  UINT index = 0;
  while (!(code & (DWORD(1) << index))) ++index;
  return GetConfig(index, create);
}

// The list owns its configurations, so pointers obtained from GetConfig dangle after this.
// Emptying the list keeps the destructor from deleting them again.
void CBookConfigurations::DeleteAll() {
  for (UINT i = 0; i < configs.Count(); ++i) delete configs[i];
  configs.RemoveAll();
}

// A minimum of 0 lets the shortest loaded term decide (see BookEffectiveMinimum), so a value the
// user can't see has no effect.
void CBookConfiguration::ClearHiddenMinWordLen(PFN_AVAILABLE available, void *owner) {
  if (!available) return;
  if (!available(3008, owner)) source.SetMinWordLen(0);
  if (!available(7008, owner)) target.SetMinWordLen(0);
}

void CBookConfigurations::Sync(const void *const *books, UINT bookCount, CBookConfiguration::PFN_AVAILABLE available,
                               void *owner) {
  if (!books) {
    DeleteAll();
    return;
  }
  // Adds what is missing and deletes nothing: a configuration whose entry is now null keeps its
  // values.
  for (UINT i = 0; i < bookCount && i < 32; ++i)
    if (books[i]) GetConfig(i, true);
  if (!available) return;
  for (UINT i = 0; i < configs.Count(); ++i)
    if (configs[i]) configs[i]->ClearHiddenMinWordLen(available, owner);
}

// Only S_OK counts as delivered; with another result the side keeps its present value.
void CBookConfiguration::ImportFrom(const vTermBehaviourValues &other) {
  DWORD flags = 0;
  int length = 0;
  if (other.GetSourceFlags(&flags) == S_OK) source.SetFlags(flags);
  if (other.GetSourceMinWordLen(&length) == S_OK) source.SetMinWordLen(length);
  if (other.GetTargetFlags(&flags) == S_OK) target.SetFlags(flags);
  if (other.GetTargetMinWordLen(&length) == S_OK) target.SetMinWordLen(length);
}
