// One side of the date and time and of the currency validator for the tests: number flags
// with the language's separators (and the source's, for a target), the validator, and the
// reading of the first date or amount of a text in the tables' form.
#pragma once
#include <sstream>
#include "currency.h"
#include "datetime.h"
#include "support.h"

namespace numtest {

// One side: flags with the language's separators (and the source's, for a target), the
// validator with the flags and the language.
struct CDateSide {
  iNumberFlags *flags = new iNumberFlags;
  iNVdateandtime *dates = new iNVdateandtime;
  CDateSide(IParseTable *language, IParseTable *source = nullptr, DWORD options = iNVdateandtime::kDefaultOptions) {
    flags->BuildFromLanguage(language);
    iNumberFlags *sourceFlags = nullptr;
    if (source) {
      sourceFlags = new iNumberFlags;
      sourceFlags->BuildFromLanguage(source);
      RegisterLanguageSeparators(source, sourceFlags, flags);
    }
    RegisterLanguageSeparators(language, flags, nullptr);
    if (sourceFlags) sourceFlags->Release();
    dates->SetOptions(options);
    dates->SetNumberFlags(static_cast<IUnknown *>(flags));
    dates->SetLanguage(language, source == nullptr);
    if (source) dates->SetSourceLanguage(source, TRUE);
  }
  ~CDateSide() {
    dates->Release();
    flags->Release();
  }
  CDateSide(const CDateSide &) = delete;
  CDateSide &operator=(const CDateSide &) = delete;

  // What the validator reads at the first place it recognises something, in the form
  // "start+length kind y-m-d h:m:s ev certainty", or "none".
  std::string Read(const std::u16string &text) {
    std::vector<DWORD> classes = Classes(text, *flags);
    CLIP_NUMBER clip;
    clip.text = text.c_str();
    clip.classes = classes.data();
    clip.length = static_cast<int>(text.size());
    clip.numberFlags = flags;
    for (int p = 0; p < clip.length; ++p) {
      clip.position = p;
      unsigned readings = 1;
      if (dates->ParseAt(&clip, 0, &readings) != S_OK) continue;
      NUMBER_SPAN span;
      span.text = clip.text;
      span.classes = clip.classes;
      span.length = clip.length;
      span.numberFlags = flags;
      span.match = clip.match;
      _RESULT_NUMBER r;
      if (dates->Evaluate(&span, &r, nullptr) != S_OK) return "unevaluated";
      const WORD *d = r.value.date;
      std::ostringstream out;
      out << clip.match.start << "+" << clip.match.length << " " << checktest::Narrow(r.typeName) << " " << d[0] << "-"
          << d[1] << "-" << d[3] << " " << d[4] << ":" << d[5] << ":" << d[6] << " " << r.ev << " " << r.certainty;
      return out.str();
    }
    return "none";
  }
};

struct CMoneySide {
  iNumberFlags *flags = new iNumberFlags;
  iNVcurrency *money = new iNVcurrency;
  explicit CMoneySide(IParseTable *language, IParseTable *source = nullptr) {
    flags->BuildFromLanguage(language);
    if (source) {
      iNumberFlags *sourceFlags = new iNumberFlags;
      sourceFlags->BuildFromLanguage(source);
      RegisterLanguageSeparators(source, sourceFlags, flags);
      sourceFlags->Release();
    }
    RegisterLanguageSeparators(language, flags, nullptr);
    money->SetNumberFlags(static_cast<IUnknown *>(flags));
    money->SetLanguage(language, source == nullptr);
    money->SetSourceLanguage(source, source != nullptr);
  }
  ~CMoneySide() {
    money->Release();
    flags->Release();
  }
  CMoneySide(const CMoneySide &) = delete;
  CMoneySide &operator=(const CMoneySide &) = delete;

  // The first amount tried at a digit: "start+length value ev certainty symbol", or "none".
  std::string Read(const std::u16string &text) {
    std::vector<DWORD> classes = Classes(text, *flags);
    CLIP_NUMBER clip;
    clip.text = text.c_str();
    clip.classes = classes.data();
    clip.length = static_cast<int>(text.size());
    clip.numberFlags = flags;
    for (int p = 0; p < clip.length; ++p) {
      if (!(classes[p] & 0x100)) continue;
      clip.position = p;
      unsigned readings = 1;
      if (money->ParseAt(&clip, 0, &readings) != S_OK) continue;
      NUMBER_SPAN span;
      span.text = clip.text;
      span.classes = clip.classes;
      span.length = clip.length;
      span.numberFlags = flags;
      span.match = clip.match;
      _RESULT_NUMBER r;
      if (money->Evaluate(&span, &r, nullptr) != S_OK) return "unevaluated";
      std::ostringstream out;
      out.precision(12);
      out << clip.match.start << "+" << clip.match.length << " " << r.value.real << " " << r.ev << " " << r.certainty
          << " " << checktest::Narrow(r.unitText ? r.unitText : u"-");
      return out.str();
    }
    return "none";
  }
};

}  // namespace numtest
