// Helpers of the tag check tests: segments with hand-made class words, a host with a
// profile and the table editor's factory, and the check built in-process with the
// module's texts.
#pragma once
#include <string>
#include <vector>
#include <win32/module.h>
#include "grid/tableedit.h"
#include "lang/multilang.h"
#include "objects/unk.h"
#include "plugin.h"
#include "support/fakeprofile.h"
#include "support/recordinglist.h"
#include "support/test_env.h"
#include "texts.h"

namespace tagtest {

// A segment pair; characters marked 'x' in the marks texts carry the
// filter's inline-code class bit.
struct CSegment {
  CSegment(const std::u16string &s, const std::u16string &t, const std::string &sourceMarks = "",
           const std::string &targetMarks = "")
      : source(s), target(t), sourceClasses(s.size() + 1, 0), targetClasses(t.size() + 1, 0) {
    for (size_t i = 0; i < sourceMarks.size() && i < s.size(); ++i)
      if (sourceMarks[i] == 'x') sourceClasses[i] = kTagMarkupClass;
    for (size_t i = 0; i < targetMarks.size() && i < t.size(); ++i)
      if (targetMarks[i] == 'x') targetClasses[i] = kTagMarkupClass;
    data.size = sizeof(SEGMENT_DATA);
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

// A host with a profile and, when asked for, a class factory that makes table editors.
class CHost final : public bUnk, public IClassFactory {
 public:
  explicit CHost(bool tables = true) : profile(new qvtest::FakeProfile), tables(tables) {}
  ~CHost() override { profile->Release(); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IProfileW)) return profile->QueryInterface(riid, ppv);
    if (!tables || !IsEqualGuid(riid, IID_IClassFactory)) return bUnk::QueryInterface(riid, ppv);
    *ppv = static_cast<IClassFactory *>(this);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    return CreateTableEdit(outer, riid, ppv);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
  qvtest::FakeProfile *profile;
  bool tables;
};

inline HMODULE CheckModule() {
  static HMODULE module = LoadLibraryW(u"QVMarkupCheck.dll");
  return module;
}

// A check object of this process with the module's texts; its one reference the caller's.
inline iQVPlugIn *NewCheck() {
  static bool bound = [] {
    MarkupTexts().Bind(CheckModule());
    return true;
  }();
  (void)bound;
  return new iQVPlugIn;
}

inline std::string Narrow(const std::u16string &text) { return std::string(text.begin(), text.end()); }

// "id|value|s:a-b|t:a-b;..." with the ranges a finding carries.
inline std::string Findings(const qvtest::CRecordingList &list) {
  std::string out;
  for (const auto &e : list.entries) {
    if (!out.empty()) out += ';';
    out += Narrow(e.id) + "|" + Narrow(e.value);
    if (e.flags & ERRINFO_SOURCERANGE) out += "|s:" + std::to_string(e.sourceStart) + "-" + std::to_string(e.sourceEnd);
    if (e.flags & ERRINFO_TARGETRANGE) out += "|t:" + std::to_string(e.targetStart) + "-" + std::to_string(e.targetEnd);
  }
  return out;
}

}  // namespace tagtest
