// What the numbers check tests share: a language object made from a row of the locale
// table, the module's texts, and a scan of one text with one validator.
#pragma once
#include <map>
#include <string>
#include <vector>
#include <win32/nls.h>
#include "checktest.h"
#include "number.h"
#include "numflags.h"
#include "texts.h"
#include "lang/multilang.h"

namespace numtest {

inline std::u16string Widen(const std::string &s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    char32_t v;
    int n;
    if (c < 0x80) v = c, n = 1;
    else if (c < 0xE0) v = c & 0x1F, n = 2;
    else if (c < 0xF0) v = c & 0x0F, n = 3;
    else v = c & 0x07, n = 4;
    for (int k = 1; k < n && i + k < s.size(); ++k) v = (v << 6) | (s[i + k] & 0x3F);
    i += n;
    out += static_cast<char16_t>(v);
  }
  return out;
}

inline void BindTexts() {
  static bool bound = [] {
    NumberTexts().Bind(LoadLibraryW(u"QVNumbers.dll"));
    return true;
  }();
  (void)bound;
}

// A language object that answers the locale values it was given, nothing else.
class CTableLanguage : public bUnk, public IParseTable {
 public:
  std::map<DWORD, std::u16string> values;
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return bUnk::QueryInterface(riid, ppv); }
  QV_UNK_FORWARD(bUnk)
  HRESULT ClassifyText(const WCHAR *, int, IMalloc *, DWORD **, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetLocaleInfo(DWORD lctype, WCHAR *buffer, ULONG *size) override {
    auto at = values.find(lctype);
    if (at == values.end() || !buffer || !size) return S_FALSE;
    if (at->second.size() + 1 > *size) return E_OUTOFMEMORY;
    std::copy(at->second.begin(), at->second.end(), buffer);
    buffer[at->second.size()] = 0;
    *size = static_cast<ULONG>(at->second.size());
    return S_OK;
  }
  HRESULT GetLocaleInt(DWORD, DWORD *) override { return E_FAIL; }
  HRESULT GetTableBlob(DWORD, BYTE *, ULONG *) override { return E_NOTIMPL; }
  HRESULT QueryTable(DWORD, REFIID, void **) override { return E_NOTIMPL; }
  HRESULT ToUpper(WCHAR *, ULONG) override { return E_NOTIMPL; }
  HRESULT ToLower(WCHAR *, ULONG) override { return E_NOTIMPL; }
  HRESULT GetWordCount(ULONG *) override { return E_NOTIMPL; }
};

inline CTableLanguage *MakeLanguage(const std::u16string &decimal, const std::u16string &group,
                                    const std::u16string &grouping, const std::u16string &native = u"0123456789",
                                    const std::u16string &negative = u"1") {
  auto *language = new CTableLanguage;
  language->values[LOCALE_SDECIMAL] = decimal;
  language->values[LOCALE_STHOUSAND] = group;
  language->values[LOCALE_SGROUPING] = grouping;
  language->values[LOCALE_SNATIVEDIGITS] = native;
  language->values[LOCALE_INEGNUMBER] = negative;
  return language;
}

// Class words as the tests need them: digits (also the native ones), letters.
inline std::vector<DWORD> Classes(const std::u16string &text, const iNumberFlags &flags) {
  std::vector<DWORD> out(text.size() + 2, 0);
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if ((c >= u'0' && c <= u'9') || flags.NativeToAscii(c) != c) out[i] = 0x100;
    else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= 0xC0 && c < 0x250)) out[i] = 0x04;
  }
  return out;
}

// One side ready for the plain number validator: flags built from the language, the
// language's separators registered, the validator given both.
struct CSide {
  iNumberFlags *flags = new iNumberFlags;
  iNVnumber *number = new iNVnumber;
  explicit CSide(IParseTable *language, IParseTable *source = nullptr, iNumberFlags *sourceFlags = nullptr) {
    flags->BuildFromLanguage(language);
    if (source) RegisterLanguageSeparators(source, sourceFlags, flags);
    RegisterLanguageSeparators(language, flags, nullptr);
    number->SetNumberFlags(static_cast<IUnknown *>(flags));
    number->SetLanguage(language, source == nullptr);
  }
  ~CSide() {
    number->Release();
    flags->Release();
  }
  CSide(const CSide &) = delete;
  CSide &operator=(const CSide &) = delete;
};

struct FOUND {
  NUMBER_MATCH match;
  HRESULT evaluated = E_FAIL;
  _RESULT_NUMBER result;
};

// Every number the validator finds in the text, tried at each digit after the end of its
// last match, and evaluated.
inline std::vector<FOUND> Scan(INumValidate *validator, iNumberFlags *flags, const std::u16string &text,
                               const std::vector<DWORD> &classes) {
  std::vector<FOUND> out;
  CLIP_NUMBER clip;
  clip.text = text.c_str();
  clip.classes = classes.data();
  clip.length = static_cast<int>(text.size());
  clip.numberFlags = flags;
  int lastEnd = 0;
  for (int p = 0; p < clip.length; ++p) {
    if (!(classes[p] & 0x100) && !(flags->Flags(text[p]) & NF_NUMERIC)) continue;
    if (p < lastEnd) continue;
    clip.lowerBound = lastEnd;
    clip.position = p;
    unsigned readings = 1;
    if (validator->ParseAt(&clip, 0, &readings) != S_OK) continue;
    FOUND found;
    found.match = clip.match;
    NUMBER_SPAN span;
    span.text = clip.text;
    span.classes = clip.classes;
    span.length = clip.length;
    span.numberFlags = flags;
    span.match = clip.match;
    found.evaluated = validator->Evaluate(&span, &found.result, nullptr);
    out.push_back(found);
    lastEnd = clip.match.End();
  }
  return out;
}

}  // namespace numtest
