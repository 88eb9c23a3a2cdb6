// ITextLanguage of the language database: which known languages a text is written in,
// by how many of each language's frequent words stand in it; and its script member.
#include "textlang.h"

#include <algorithm>
#include <new>
#include <win32/nls.h>
#include "automation/dispargs.h"
#include "langdb.h"
#include "xmlnode.h"

using langxml::Ref;

namespace textlang {
namespace {
constexpr DWORD kLetter = QVCLS_WORD | QVCLS_DIGIT;
// A frequent-word list longer than this is not a word list.
constexpr ULONG kMaxListLength = 1u << 22;

bool StartsWord(DWORD cls) { return (cls & kLetter) == QVCLS_WORD; }

// The language's frequent-word list, the buffer growing while it does not fit.
std::u16string FrequentWords(IParseTable *table) {
  std::u16string text(256, u'\0');
  for (;;) {
    ULONG size = static_cast<ULONG>(text.size());
    HRESULT hr = table->GetLocaleInfo(QVLT_MOSTWORDS, text.data(), &size);
    if (hr == TYPE_E_BUFFERTOOSMALL && text.size() < kMaxListLength) {
      text.resize(text.size() * 2);
      continue;
    }
    if (FAILED(hr) || size > text.size()) return {};
    text.resize(size);
    return text;
  }
}

struct BEST_LCID {
  LCID lcid;
  ULONG score;
};

// The given LCIDs in their order, or every language of the list.
std::vector<LCID> Candidates(const CLangDB &list, const LCID *given, ULONG count) {
  if (given && count) return {given, given + count};
  std::vector<LCID> all;
  for (UINT row = 0; row < list.Rows(); ++row) all.push_back(list.LcidOfRow(row));
  return all;
}

// The caller's array is replaced by the result, or freed when there is none; a failed
// allocation must not leave the caller's array behind unowned.
HRESULT HandOut(const std::vector<BEST_LCID> &entries, IMalloc *allocator, LCID **lcids, ULONG *count) {
  LCID *given = *lcids;
  *lcids = nullptr;
  *count = 0;
  if (entries.empty()) {
    if (given) allocator->Free(given);
    return E_FAIL;
  }
  SIZE_T bytes = entries.size() * sizeof(LCID);
  auto *out = static_cast<LCID *>(given ? allocator->Realloc(given, bytes) : allocator->Alloc(bytes));
  if (!out) {
    if (given) allocator->Free(given);
    return E_OUTOFMEMORY;
  }
  for (size_t i = 0; i < entries.size(); ++i) out[i] = entries[i].lcid;
  *lcids = out;
  *count = static_cast<ULONG>(entries.size());
  return S_OK;
}
}  // namespace

std::vector<std::u16string> SplitWords(const CCharTable &classes, const WCHAR *text, size_t length) {
  std::vector<std::u16string> words;
  size_t i = 0;
  while (i < length) {
    DWORD cls = classes.ClassOf(text[i]);
    if (!StartsWord(cls)) {
      ++i;
      continue;
    }
    size_t start = i++;
    if (!(cls & QVCLS_IDEOGRAPH))
      while (i < length && StartsWord(classes.ClassOf(text[i]))) ++i;
    std::u16string word(text + start, i - start);
    CharLowerBuffW(word.data(), static_cast<DWORD>(word.size()));
    words.push_back(std::move(word));
  }
  return words;
}

ULONG ScoreLanguage(IInitParser *database, LCID lcid, const CCharTable &classes,
                    const std::vector<std::u16string> &sortedWords) {
  Ref<IParseTable> table;
  if (FAILED(database->CreateParser(lcid, nullptr, &table)) || !table) return 0;
  std::u16string list = FrequentWords(table);
  ULONG score = 0;
  for (const auto &word : SplitWords(classes, list.data(), list.size()))
    score += std::binary_search(sortedWords.begin(), sortedWords.end(), word) ? 1 : 0;
  return score;
}

HRESULT LanguageFromText(ITextLanguage *database, DISPPARAMS *params, VARIANT *result) {
  DISPARG_HOLDER holder{};
  VARIANT *arg = GetDispArgAs(0, params, &holder, VT_BSTR);
  if (!arg) return DISP_E_BADVARTYPE;
  BSTR text = arg->bstrVal;
  iMallocHeap heap;
  LCID *lcids = nullptr;
  ULONG count = 0;
  HRESULT hr = database->TextToLCID(text ? text : u"", text ? SysStringLen(text) : 0, &heap, &lcids, &count);
  LCID best = SUCCEEDED(hr) && count ? lcids[0] : 0;
  if (lcids) heap.Free(lcids);
  ClearConvertedVariant(&holder);
  if (hr == E_OUTOFMEMORY) return hr;
  return VariantSetUInt(result, best);
}

}  // namespace textlang

HRESULT iLangDB::TextToLCID(const WCHAR *text, ULONG length, IMalloc *allocator, LCID **lcids, ULONG *count) try {
  if (!text || !allocator || !lcids || !count) return E_POINTER;
  CCharTable classes;
  std::vector<std::u16string> words = textlang::SplitWords(classes, text, length);
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());

  std::vector<textlang::BEST_LCID> entries;
  for (LCID lcid : words.empty() ? std::vector<LCID>{} : textlang::Candidates(list, *lcids, *count)) {
    if (list.RowOfLcid(lcid) < 0) continue;
    ULONG score = textlang::ScoreLanguage(static_cast<IInitParser *>(this), lcid, classes, words);
    if (score) entries.push_back({lcid, score});
  }
  // Equal scores keep the order of the candidates, so the answer does not depend on
  // how a sort happens to leave them.
  std::stable_sort(entries.begin(), entries.end(), [](const auto &x, const auto &y) { return x.score > y.score; });
  return textlang::HandOut(entries, allocator, lcids, count);
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}
