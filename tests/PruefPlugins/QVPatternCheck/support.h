// Helpers of the pattern-check tests: segments with class words drawn from a simple
// picture, a recording error list, the module's texts bound in-process, and an engine
// with its languages set from the real language module or from given services.
#pragma once
#include <string>
#include <vector>
#include <interfaces/errorlist.h>
#include <interfaces/language.h>
#include <win32/module.h>
#include "checktest.h"
#include "engine.h"
#include "lang/multilang.h"
#include "objects/unk.h"
#include "support/errorlistbase.h"
#include "support/test_env.h"
#include "texts.h"

namespace pattest {

using checktest::Narrow;

// The module's built-in texts, bound once.
inline void BindTexts() {
  static bool bound = [] {
    HMODULE module = LoadLibraryW(u"QVPatternCheck.dll");
    PatternTexts().Bind(module);
    return true;
  }();
  (void)bound;
}

// Class words: letters, digits and characters from U+00C0 word characters (0x4), a space
// 0x800, and every character from '{' to the next '}' a UT element (0x20000).
inline std::vector<DWORD> PictureClasses(const std::u16string &text) {
  std::vector<DWORD> words;
  bool inside = false;
  for (char16_t c : text) {
    DWORD word = 0;
    if (c == u'{') inside = true;
    if (inside)
      word = 0x20000;
    else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c >= 0xC0)
      word = 0x4;
    else if (c == u' ')
      word = 0x800;
    if (c == u'}') inside = false;
    words.push_back(word);
  }
  words.push_back(0);
  return words;
}

struct CSegment {
  CSegment(const std::u16string &s, const std::u16string &t, uint32_t index = 0)
      : source(s), target(t), sourceClasses(PictureClasses(s)), targetClasses(PictureClasses(t)) {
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

// Every finding as "id s-e t-e p value | message", the state appended when set.
class CList final : public qvtest::CErrorListBase {
 public:
  HRESULT AddError(const ERROR_INFO *info) override {
    std::string line = Narrow(info->errorId ? info->errorId : u"");
    line += " " + std::to_string(info->sourceStart) + "-" + std::to_string(info->sourceEnd);
    line += " " + std::to_string(info->targetStart) + "-" + std::to_string(info->targetEnd);
    line += " " + std::to_string(info->weight) + " " + Narrow(info->value ? info->value : u"");
    line += " | " + Narrow(info->message ? info->message : u"");
    if (info->flags & ERRINFO_STATE) line += " [state " + std::to_string(info->state) + "]";
    lines.push_back(line);
    infos.push_back(*info);
    return S_OK;
  }
  std::vector<std::string> lines;
  std::vector<ERROR_INFO> infos;  // texts not kept
};

// A row for the engine's table.
struct ROW {
  std::u16string src, dst, name, exclude;
  DWORD flag = 0, srcflg = 1, dstflg = 1;
};

inline void AddRow(CExpressionData &rows, const ROW &r) {
  CExpressionEdit edit;
  edit.SetSource(r.src.c_str());
  edit.SetTarget(r.dst.c_str());
  edit.SetName(r.name.c_str());
  edit.SetExclude(r.exclude.c_str());
  edit.SetFlag(r.flag);
  edit.SetSourceFlags(r.srcflg);
  edit.SetTargetFlags(r.dstflg);
  rows.AddRow(edit);
}

// An engine object on its own (the base with an IUnknown of its own).
class CEngine final : public bRegexPlugin {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_IProcessSegments)) {
      *ppv = static_cast<IProcessSegments *>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT QueryHostService(REFIID riid, void **ppv) override {
    if (logObject && IsEqualGuid(riid, IID_ILogFile)) return logObject->QueryInterface(riid, ppv);
    return bRegexPlugin::QueryHostService(riid, ppv);
  }
  IUnknown *logObject = nullptr;
};

// Runs the rows over the segments (one file, English to German) into a list.
inline std::vector<std::string> Run(const std::vector<ROW> &rowList, DWORD options,
                                    const std::vector<std::pair<std::u16string, std::u16string>> &segments) {
  BindTexts();
  CEngine engine;
  for (const ROW &r : rowList) AddRow(engine.Rows(), r);
  engine.SetOptions(options);
  checktest::CLanguage english(0x409), german(0x407);
  auto *list = new CList;
  engine.BeginRun(list, nullptr);
  engine.SetLanguages(english, german);
  engine.BeginFile(list, nullptr);
  uint32_t index = 0;
  for (const auto &s : segments) {
    CSegment segment(s.first, s.second, index++);
    engine.ProcessSegment(&segment.data);
  }
  engine.EndFile(nullptr);
  engine.EndRun(nullptr);
  std::vector<std::string> lines = list->lines;
  list->Release();
  return lines;
}

}  // namespace pattest
