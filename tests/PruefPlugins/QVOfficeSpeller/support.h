// What the office speller tests share: a check object of this process with the module's
// texts, a recording error list, Word's stand-in attached as the check attaches, and
// segment records with inline-tag classes.
#pragma once
#include <cstdlib>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <office/word.h>
#include <win32/module.h>
#include "lang/multilang.h"
#include "objects/unk.h"
#include "plugin.h"
#include "script.h"
#include "texts.h"

namespace officetest {

inline HMODULE SpellerModule() {
  static HMODULE module = LoadLibraryW(u"QVOfficeSpeller.dll");
  return module;
}

// A check object with the module's texts; its one reference the caller's.
inline iQVOfficeSpeller *NewCheck() {
  static bool bound = [] {
    OfficeSpellTexts().Bind(SpellerModule());
    return true;
  }();
  (void)bound;
  return new iQVOfficeSpeller;
}

inline IPlugIn *AsPlugIn(iQVOfficeSpeller *check) { return static_cast<IPlugIn *>(check); }
inline IProcessSegments *AsCheck(iQVOfficeSpeller *check) { return static_cast<IProcessSegments *>(check); }

inline std::string Narrow(const std::u16string &text) {
  std::string out;
  for (char16_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The findings as "segment id value start-end", one a line.
class CList final : public bUnk, public IErrorList {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualGuid(riid, IID_IErrorList)) {
      *ppv = static_cast<IErrorList *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT BeginFile(const WCHAR *, const WCHAR *, IUnknown *) override { return S_OK; }
  HRESULT GetSourceFile(WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetTargetFile(WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetImportFilter(IUnknown **) override { return E_NOTIMPL; }
  HRESULT AddError(const ERROR_INFO *info) override {
    lines += std::to_string(info->segment) + " " + Narrow(info->errorId) + " " + Narrow(info->value) + " " +
             std::to_string(info->targetStart) + "-" + std::to_string(info->targetEnd) + "\n";
    flags.push_back(info->flags);
    messages.push_back(info->message ? info->message : u"");
    return S_OK;
  }
  HRESULT Reserved() override { return E_NOTIMPL; }
  HRESULT AddReplacement(const REPLACEMENT *) override { return E_NOTIMPL; }
  HRESULT FindReplacement(REPLACEMENT *) override { return E_NOTIMPL; }
  std::string lines;
  std::vector<DWORD> flags;
  std::vector<std::u16string> messages;
};

// A segment record over the target, each character of the tag runs (given as [a, b)
// pairs) marked as an inline tag.
struct CSegment {
  CSegment(std::u16string target, std::vector<std::pair<UINT, UINT>> tags = {}, LCID lcid = 0x407, UINT index = 0)
      : text(std::move(target)), classes(text.size() + 1, 1) {
    for (auto [a, b] : tags)
      for (UINT i = a; i < b; ++i) classes[i] |= 0x20000;
    data.size = sizeof(SEGMENT_DATA);
    data.index = index;
    data.source = u"";
    data.target = text.c_str();
    data.targetClasses = classes.data();
    data.targetLength = static_cast<uint32_t>(text.size());
    data.targetLcid = lcid;
  }
  std::u16string text;
  std::vector<DWORD> classes;
  SEGMENT_DATA data{};
};

}  // namespace officetest
