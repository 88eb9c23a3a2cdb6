// Helpers of the typography check tests: segments with class words drawn from a simple
// picture, the real language objects, a recording error list that also keeps the
// proposed replacements, a small table for the table readers, and the check built
// in-process with the module's texts.
#pragma once
#include <string>
#include <vector>
#include <interfaces/errorlist.h>
#include <interfaces/language.h>
#include <interfaces/tabledata.h>
#include <win32/module.h>
#include "lang/multilang.h"
#include "objects/module.h"
#include "objects/unk.h"
#include "checktest.h"
#include "plugin.h"
#include "support/recordinglist.h"
#include "support/test_env.h"
#include "tabletexts.h"
#include "texts.h"

namespace typotest {

using checktest::Languages;
using checktest::Narrow;

using checktest::CLanguage;

// Class words from the text: ASCII letters known letters (0x4 | 0x40), digits 0x4 |
// 0x100, white space 0x800, a Cyrillic letter a word character the language does not
// know (0x4 alone), and every character from '{' to the next '}' an element that the
// preparation hides (0x20000).
inline std::vector<DWORD> PictureClasses(const std::u16string &text) {
  std::vector<DWORD> words;
  bool inside = false;
  for (char16_t c : text) {
    DWORD word = 0;
    if (c == u'{') inside = true;
    if (inside)
      word = 0x20000;
    else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
      word = 0x44;
    else if (c >= u'0' && c <= u'9')
      word = 0x104;
    else if (c == u' ' || c == u'\t' || c == 0xA0)
      word = 0x800;
    else if (c >= 0x400 && c <= 0x4FF)
      word = 0x4;
    if (c == u'}') inside = false;
    words.push_back(word);
  }
  words.push_back(0);
  return words;
}

struct CSegment {
  CSegment(const std::u16string &s, const std::u16string &t, uint32_t index = 0) : source(s), target(t) {
    sourceClasses = PictureClasses(source);
    targetClasses = PictureClasses(target);
    data.size = sizeof(SEGMENT_DATA);
    data.index = index;
    data.source = source.c_str();
    data.sourceClasses = sourceClasses.data();
    data.sourceLength = static_cast<uint32_t>(source.size());
    data.target = target.c_str();
    data.targetClasses = targetClasses.data();
    data.targetLength = static_cast<uint32_t>(target.size());
    data.matchValue = -1;
  }
  std::u16string source, target;
  std::vector<DWORD> sourceClasses, targetClasses;
  SEGMENT_DATA data{};
};

// Records findings and the replacements proposed.
class CList final : public qvtest::CErrorListBase {
 public:
  struct Replacement {
    int32_t segment, start, end;
    std::u16string text;
    GUID owner;
    uint32_t size;
    int32_t kind;
  };
  HRESULT AddError(const ERROR_INFO *info) override {
    codes.push_back((info->flags & ERRINFO_PARAM) ? info->param : -100);
    return recorder.AddError(info);
  }
  HRESULT AddReplacement(const REPLACEMENT *r) override {
    replacements.push_back(Replacement{r->segment, r->key1, r->key2, r->text ? r->text : u"", r->keyId, r->size, r->kind});
    return S_OK;
  }
  qvtest::CRecordingList recorder;
  std::vector<int> codes;
  std::vector<Replacement> replacements;
};

inline HMODULE CheckModule() {
  static HMODULE module = LoadLibraryW(u"QVTypeCheck.dll");
  return module;
}

// A check object of this process with the module's texts; its one reference the caller's.
inline iQVPlugIn *NewCheck() {
  static bool bound = [] {
    TypoTexts().Bind(CheckModule());
    return true;
  }();
  (void)bound;
  return new iQVPlugIn;
}

// Every switch of the settings off.
inline void AllOff(TYPO_SETTINGS &s) {
  unsigned count = 0;
  const TYPO_KEY *keys = TypoKeys(&count);
  for (unsigned i = 0; i < count; ++i)
    if (keys[i].number) s.*keys[i].number = 0;
  s.useLangSettings = 1;
  s.slashCharsBefore = s.slashCharsAfter = 1;
}

// "id|value|s:a-b|t:a-b;..." (ranges only when set).
inline std::string Findings(const CList &list) {
  std::string out;
  for (const auto &e : list.recorder.entries) {
    if (!out.empty()) out += ';';
    out += Narrow(e.id) + "|" + Narrow(e.value);
    if (e.flags & ERRINFO_SOURCERANGE) out += "|s:" + std::to_string(e.sourceStart) + "-" + std::to_string(e.sourceEnd);
    if (e.flags & ERRINFO_TARGETRANGE) out += "|t:" + std::to_string(e.targetStart) + "-" + std::to_string(e.targetEnd);
  }
  return out;
}

}  // namespace typotest
