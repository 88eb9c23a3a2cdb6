// Helpers of the spell check tests: a dictionary folder linked to Debian's en_US and
// de_DE dictionaries, segments with class words drawn from a simple picture, a recording
// error list that also keeps replacements, and the check built in-process with the
// module's texts.
#pragma once
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>
#include <win32/module.h>
#include <win32/wstring.h>
#include "checktest.h"
#include "lang/multilang.h"
#include "plugin.h"
#include "support/errorlistbase.h"
#include "support/recordinglist.h"
#include "support/test_env.h"
#include "texts.h"

namespace spelltest {

using checktest::Narrow;

constexpr const char *kDebianDictionaries = "/usr/share/hunspell";

// A fresh folder under the test home holding the named files ("0409" gives 0409.dic and
// 0409.aff) linked to Debian's dictionary of that name ("en_US").
inline std::filesystem::path DictionaryFolder(const std::string &name,
                                              const std::vector<std::pair<std::string, std::string>> &links) {
  std::filesystem::path folder = qvtest::FreshFolder(name);
  for (const auto &[file, debian] : links)
    for (const char *extension : {".dic", ".aff"})
      std::filesystem::create_symlink(std::string(kDebianDictionaries) + "/" + debian + extension,
                                      folder / (file + extension));
  return folder;
}
inline std::filesystem::path EnglishGermanFolder(const std::string &name) {
  return DictionaryFolder(name, {{"0409", "en_US"}, {"0407", "de_DE"}});
}
// A fresh folder with Debian's en_US dictionary linked as 0409 and a German dictionary of
// just the given words as 0407: tests that turn on which words a German dictionary lists
// bring their own, since Debian's German dictionaries (de_DE and its frami variant) differ.
// Its affix file counts hyphens and full stops into words, as theirs do.
inline std::filesystem::path EnglishAndGermanWordsFolder(const std::string &name,
                                                         std::initializer_list<const char *> germanWords) {
  std::filesystem::path folder = DictionaryFolder(name, {{"0409", "en_US"}});
  std::ofstream affix(folder / "0407.aff", std::ios::binary);
  affix << "SET UTF-8\nWORDCHARS -.\n";
  std::ofstream words(folder / "0407.dic", std::ios::binary);
  words << germanWords.size() << "\n";
  for (const char *word : germanWords) words << word << "\n";
  return folder;
}
inline std::u16string Wide(const std::filesystem::path &path) { return qv::FromUtf8(path.string()); }

// Class words from the text: letters (ASCII, Latin-1 and the German ß) word characters
// (0x4 | 0x40), digits 0x4 | 0x100, '_' 0x4, white space 0x800, every character from '{'
// to the next '}' an inline code (0x20000), and '^' a word character that begins a new
// word (0x40004).
inline std::vector<DWORD> PictureClasses(const std::u16string &text) {
  std::vector<DWORD> words;
  bool inside = false;
  for (char16_t c : text) {
    DWORD word = 0;
    if (c == u'{') inside = true;
    if (inside)
      word = 0x20000;
    else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7))
      word = 0x44;
    else if (c > 0xFF && IsCharAlphaW(c))
      word = 0x44;  // letters of the other scripts, as the language objects class them
    else if (c >= u'0' && c <= u'9')
      word = 0x104;
    else if (c == u'_')
      word = 0x4;
    else if (c == u'^')
      word = 0x40004;
    else if (c == u' ' || c == u'\t')
      word = 0x800;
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

// Records findings; keeps replacements and answers FindReplacement from them.
class CList final : public qvtest::CErrorListBase {
 public:
  struct Replacement {
    REPLACEMENT record;
    std::u16string text;
  };
  HRESULT AddError(const ERROR_INFO *info) override {
    details.push_back((info->flags & ERRINFO_PARAM) ? info->param : -100);
    return recorder.AddError(info);
  }
  HRESULT AddReplacement(const REPLACEMENT *r) override {
    if (refuse) return E_FAIL;
    for (size_t i = 0; i < replacements.size(); ++i)
      if (Same(replacements[i].record, *r)) replacements.erase(replacements.begin() + static_cast<long>(i));
    if (r->text) replacements.push_back(Replacement{*r, r->text});
    return S_OK;
  }
  HRESULT FindReplacement(REPLACEMENT *r) override {
    for (auto &kept : replacements)
      if (Same(kept.record, *r)) {
        r->text = kept.text.c_str();
        return S_OK;
      }
    return S_FALSE;
  }
  static bool Same(const REPLACEMENT &a, const REPLACEMENT &b) {
    return a.kind == b.kind && a.segment == b.segment && a.key1 == b.key1 && a.key2 == b.key2;
  }
  qvtest::CRecordingList recorder;
  std::vector<int> details;
  std::vector<Replacement> replacements;
  bool refuse = false;
};

inline HMODULE SpellerModule() {
  static HMODULE module = LoadLibraryW(u"QVSpeller.dll");
  return module;
}

// A check object of this process with the module's texts; its one reference the caller's.
inline iQVPlugIn *NewCheck() {
  static bool bound = [] {
    SpellTexts().Bind(SpellerModule());
    return true;
  }();
  (void)bound;
  return new iQVPlugIn;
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

}  // namespace spelltest
