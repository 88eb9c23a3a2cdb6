// Helpers of the MXLIFF and Across XLIFF filter tests: filters of both modules built
// in-process with their module's texts, files under the test home, segment properties
// spelled as one character per id, and the saved document as bytes.
#pragma once
#include <filesystem>
#include <string>
#include <interfaces/plugin.h>
#include "../xliff/support.h"
#include "acrossfilter.h"
#include "mxlifffilter.h"
#include "objects/unk.h"

namespace statetest {

using xlftest::Narrow;
using xlftest::PathText;
using xlftest::ReadBytes;
using xlftest::Wide;

inline const std::string kData = QV_TEST_DATA;

inline std::filesystem::path WriteFile(const std::string &name, const std::string &bytes) {
  std::filesystem::path p = qvtest::HomeFolder("xliffstate") / name;
  std::ofstream(p, std::ios::binary) << bytes;
  return p;
}

// A filter object with its module's texts, its one reference the caller's.
inline bXLIFFStateFilter *NewStateFilter(bool across) {
  static bool bound = [] {
    MxliffTexts().Bind(LoadLibraryW(u"QVMxliffFilter.dll"));
    AcrossXliffTexts().Bind(LoadLibraryW(u"QVAcrossXliffFilter.dll"));
    return true;
  }();
  (void)bound;
  if (across) return new iQVAcrossXliffFilter;
  return new iQVMxliffFilter;
}

template <class Filter>
struct Holder {
  Holder() : f(static_cast<Filter *>(NewStateFilter(std::is_same_v<Filter, iQVAcrossXliffFilter>))) {}
  ~Holder() { f->Release(); }
  Holder(const Holder &) = delete;
  Holder &operator=(const Holder &) = delete;
  Filter *operator->() const { return f; }
  IImportFilter *Import() const { return static_cast<IImportFilter *>(f); }
  IImportFilterEdit *Edit() const { return static_cast<IImportFilterEdit *>(f); }
  IImportSegmentInfo *Info() const { return static_cast<IImportSegmentInfo *>(f); }
  IPluginInfoEx *PluginInfo() const { return static_cast<IPluginInfoEx *>(f); }
  HRESULT Open(const std::filesystem::path &p) { return Import()->Open(PathText(p).c_str(), nullptr); }
  Filter *f;
};
using Mxliff = Holder<iQVMxliffFilter>;
using Across = Holder<iQVAcrossXliffFilter>;

// The answers to ids 12 to 20 of a segment, one character each: the value's digit, "T"
// for TYPE_E_BUFFERTOOSMALL, "I" for E_INVALIDARG, "?" for anything else.
inline std::string Properties(IImportSegmentInfo *info, ULONG index) {
  std::string out;
  for (DWORD id = 12; id <= 20; ++id) {
    int32_t value = 0;
    ULONG size = 4;
    HRESULT hr = info->GetProperty(index, id, &value, &size);
    out += hr == S_OK && value >= 0 && value <= 9 ? static_cast<char>('0' + value)
           : hr == TYPE_E_BUFFERTOOSMALL        ? 'T'
           : hr == E_INVALIDARG                 ? 'I'
                                                : '?';
  }
  return out;
}

inline std::string Saved(IUnknown *filter) {
  IImportSave *save = nullptr;
  if (FAILED(filter->QueryInterface(IID_IImportSave, reinterpret_cast<void **>(&save))) || !save) return "<no save>";
  iMallocHeap heap;
  auto *stream = new iStreamMem(&heap, nullptr);
  HRESULT hr = save->SaveTo(stream, 0, 0);
  ULONG size = 0;
  BYTE *bytes = stream->GetBuffer(&size);
  std::string out = hr == S_OK ? std::string(reinterpret_cast<const char *>(bytes), size) : "<save failed>";
  stream->Release();
  save->Release();
  return out;
}

// A host whose settings hold one element for the filter's page.
class CSettingsHost final : public bUnk, public IPluginSettings {
 public:
  explicit CSettingsHost(IQVXmlNode *section) : section(section) { section->AddRef(); }
  ~CSettingsHost() override { section->Release(); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IPluginSettings)) {
      *ppv = static_cast<IPluginSettings *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetPluginNode(IUnknown *, IQVXmlNode **node) override {
    section->AddRef();
    *node = section;
    return S_OK;
  }
  IQVXmlNode *section;
};

}  // namespace statetest
