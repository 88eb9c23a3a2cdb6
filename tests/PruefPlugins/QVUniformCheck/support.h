// Helpers of the consistency check tests: segments with class words drawn from a simple
// picture, a recording error list that keeps groups, states, colours and proposals, a
// progress object, and the check built in-process with the module's texts.
#pragma once
#include <string>
#include <vector>
#include <interfaces/errorlist.h>
#include <interfaces/language.h>
#include <interfaces/progress.h>
#include <win32/module.h>
#include "both.h"
#include "checktest.h"
#include "lang/multilang.h"
#include "objects/module.h"
#include "objects/unk.h"
#include "support/errorlistbase.h"
#include "support/test_env.h"
#include "texts.h"

namespace unitest {

// Class words: ASCII letters and digits word characters (0x4), spaces 0x800, and every
// character from '{' to the next '}' a hidden one (0x20000); other characters none.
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
  CSegment(const std::u16string &s, const std::u16string &t, uint32_t index, uint32_t filtered = 0)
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
    data.blocked = filtered;
  }
  CSegment(const CSegment &other) : CSegment(other.source, other.target, other.data.index, other.data.blocked) {}
  std::u16string source, target;
  std::vector<DWORD> sourceClasses, targetClasses;
  SEGMENT_DATA data{};
};

inline std::string Narrow(const std::u16string &text) {
  std::string out;
  for (char16_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Records findings with the fields the consistency check sets, and its proposals.
class CList final : public qvtest::CErrorListBase {
 public:
  struct Entry {
    int32_t segment;
    uint32_t flags;
    std::u16string id, type, message, value, sourceFile;
    int32_t weight, group, state, colour1, colour2;
    IUnknown *plugIn;
  };
  struct Replacement {
    int32_t segment, start, end;
    std::u16string text;
    GUID owner;
  };
  HRESULT GetSourceFile(WCHAR *buffer, ULONG *length) override { return Copy(sourceFile, buffer, length); }
  HRESULT GetTargetFile(WCHAR *buffer, ULONG *length) override { return Copy(u"", buffer, length); }
  HRESULT GetImportFilter(IUnknown **filter) override {
    *filter = nullptr;
    return E_NOTIMPL;
  }
  HRESULT AddError(const ERROR_INFO *i) override {
    auto text = [&](uint32_t flag, const WCHAR *t) { return std::u16string((i->flags & flag) && t ? t : u""); };
    entries.push_back(Entry{i->segment, i->flags, text(ERRINFO_ERRORID, i->errorId), text(ERRINFO_ERRORTYPE, i->errorType),
                            text(ERRINFO_MESSAGE, i->message), text(ERRINFO_VALUE, i->value),
                            text(ERRINFO_SOURCEFILE, i->sourceFile), (i->flags & ERRINFO_WEIGHT) ? i->weight : -1,
                            (i->flags & ERRINFO_GROUP) ? i->errorGroup : -1, (i->flags & ERRINFO_STATE) ? i->state : -1,
                            (i->flags & ERRINFO_AUX1) ? i->aux1 : -1, (i->flags & ERRINFO_AUX2) ? i->aux2 : -1,
                            i->plugIn});
    return S_OK;
  }
  HRESULT AddReplacement(const REPLACEMENT *r) override {
    replacements.push_back(Replacement{r->segment, r->key1, r->key2, r->text ? r->text : u"", r->keyId});
    return S_OK;
  }

  // "segment id group weight state" per finding, ';' between them.
  std::string Findings() const {
    std::string out;
    for (const Entry &e : entries) {
      if (!out.empty()) out += ';';
      out += std::to_string(e.segment) + " " + Narrow(e.id) + " g" + std::to_string(e.group) + " w" +
             std::to_string(e.weight) + " s" + std::to_string(e.state);
    }
    return out;
  }

  std::u16string sourceFile = u"doc.xlf";
  std::vector<Entry> entries;
  std::vector<Replacement> replacements;

 private:
  static HRESULT Copy(const std::u16string &text, WCHAR *buffer, ULONG *length) {
    if (*length <= text.size()) {
      *length = static_cast<ULONG>(text.size() + 1);
      return TYPE_E_BUFFERTOOSMALL;
    }
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    *length = static_cast<ULONG>(text.size());
    return S_OK;
  }
};

// Records the progress texts; cancels after a number of questions when asked to.
class CProgress final : public bUnk, public IProgress {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IProgress)) {
      *ppv = static_cast<IProgress *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT QueryCancel() override { return cancelAfter >= 0 && ++asked > cancelAfter ? S_FALSE : S_OK; }
  HRESULT SetPosition(DWORD, DWORD) override { return S_OK; }
  HRESULT SetText(const WCHAR *text) override {
    texts.push_back(text ? text : u"");
    return S_OK;
  }
  int cancelAfter = -1;
  int asked = 0;
  std::vector<std::u16string> texts;
};

using checktest::CLanguage;

inline HMODULE CheckModule() {
  static HMODULE module = LoadLibraryW(u"QVUniformCheck.dll");
  return module;
}

// A main object of this process with the module's texts; its one reference the caller's.
inline iQVPluginBoth *NewCheck() {
  static bool bound = [] {
    UniformTexts().Bind(CheckModule());
    return true;
  }();
  (void)bound;
  return new iQVPluginBoth;
}

// One run of the engine (or the main object) over the segments, all in one file.
inline void RunCheck(IProcessSegments *check, CList *list, std::vector<CSegment> &segments, IProgress *progress = nullptr) {
  check->BeginRun(list, progress);
  check->BeginFile(list, progress);
  for (CSegment &s : segments) check->ProcessSegment(&s.data);
  check->EndFile(progress);
  check->EndRun(progress);
}

}  // namespace unitest
