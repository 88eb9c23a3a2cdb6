// Helpers of the Word/RTF filter tests: a filter with the module's texts, documents written
// under the test home, an error list that records findings, and a host that hands out a
// list of corrections.
#pragma once
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <win32/module.h>
#include "docs.h"
#include "lang/multilang.h"
#include "objects/alloc.h"
#include "rtfpage.h"
#include "rtfplugin.h"
#include "support/errorlistbase.h"
#include "support/test_env.h"

namespace rtffiltertest {

using rtffilter::iQVPlugIn;

// Encodes each UTF-16 unit by itself in one, two or three bytes, so it suits text up to U+FFFF
// without surrogate pairs. For example, U+00E0 takes the second branch: 0xC0 | 3 gives C3 and 0x80
// | 0x20 gives A0.
inline std::string Utf8(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    if (c < 0x80)
      out += static_cast<char>(c);
    else if (c < 0x800)
      out += static_cast<char>(0xC0 | (c >> 6)), out += static_cast<char>(0x80 | (c & 0x3F));
    else
      out += static_cast<char>(0xE0 | (c >> 12)), out += static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
          out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}
// Widens each byte to one unit, which is right only for ASCII. PathText relies on this, so the
// test folders need ASCII names.
inline std::u16string Wide(const std::string &ascii) { return std::u16string(ascii.begin(), ascii.end()); }
inline std::u16string PathText(const std::filesystem::path &p) { return Wide(p.string()); }

// A file that cannot be opened gives an empty string and no error.
inline std::string ReadBytes(const std::filesystem::path &p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
// Returns the path so that a call can stand inside another one. The temporary stream is closed by
// then, so the file can be read at once. The folder must already exist.
inline std::filesystem::path WriteBytes(const std::filesystem::path &p, const std::string &bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
  return p;
}
inline std::string Test01() { return ReadBytes(std::string(QV_TEST_DATA) + "/corpus/rtf/Test01.rtf"); }

inline HMODULE FilterModule() {
  // Loaded on first use and kept for the whole test process, since the module's texts stay bound
  // to it.
  static HMODULE module = LoadLibraryW(u"QVRtfFilter.dll");
  return module;
}

inline iQVPlugIn *NewFilter() {
  // The initialiser runs once, before the first filter is created, so that every filter finds its
  // texts. The caller receives the filter with a reference to release.
  static bool bound = [] {
    rtffilter::RtfTexts().Bind(FilterModule());
    return true;
  }();
  (void)bound;
  return new iQVPlugIn;
}

// Owns one reference to a new filter for the length of a test. Copying is ruled out because two
// holders would release the same reference. The arrow reaches the class's own members, Import the
// interface that a host would use.
struct FilterHolder {
  FilterHolder() : filter(NewFilter()) {}
  ~FilterHolder() { filter->Release(); }
  FilterHolder(const FilterHolder &) = delete;
  FilterHolder &operator=(const FilterHolder &) = delete;
  iQVPlugIn *operator->() const { return filter; }
  IImportFilter *Import() const { return static_cast<IImportFilter *>(filter); }
  iQVPlugIn *filter;
};

// Every segment as "source|target", joined by ";".
inline std::string AllSegments(IImportFilter *filter) {
  ULONG count = 0;
  filter->GetSegmentCount(&count);
  std::string out;
  iMallocHeap heap;
  for (ULONG i = 0; i < count; ++i) {
    WCHAR *s = nullptr, *t = nullptr;
    // Stops at the first segment that fails and marks the place, so a comparison shows how far the
    // reading came.
    if (filter->GetSegment(i, &heap, &s, nullptr, &t, nullptr) != S_OK) return out + "<failed>";
    if (i) out += ';';
    out += Utf8(s) + "|" + Utf8(t);
    heap.Free(s);
    heap.Free(t);
  }
  return out;
}

// Findings as "id|type|message|value|segment|s:a-b" or "t:a-b".
class CFindingList final : public qvtest::CErrorListBase {
 public:
  // Value and segment appear as "-" when their flag is not set, because the field then holds
  // nothing to read. An empty value with its flag set stays distinguishable from that. The ranges
  // are added only when flagged.
  HRESULT AddError(const ERROR_INFO *info) override {
    auto text = [](const WCHAR *t) { return t ? Utf8(t) : std::string(); };
    std::string entry = text(info->errorId) + "|" + text(info->errorType) + "|" + text(info->message) + "|" +
                        ((info->flags & ERRINFO_VALUE) ? text(info->value) : std::string("-")) + "|" +
                        ((info->flags & ERRINFO_SEGMENT) ? std::to_string(info->segment) : std::string("-"));
    if (info->flags & ERRINFO_SOURCERANGE)
      entry += "|s:" + std::to_string(info->sourceStart) + "-" + std::to_string(info->sourceEnd);
    if (info->flags & ERRINFO_TARGETRANGE)
      entry += "|t:" + std::to_string(info->targetStart) + "-" + std::to_string(info->targetEnd);
    entries.push_back(entry);
    return S_OK;
  }
  HRESULT GetImportFilter(IUnknown **out) override {
    if (!out) return E_POINTER;
    *out = importFilter;
    // The caller gets a reference of its own, while the list itself holds none and relies on the
    // test to keep the filter alive.
    if (importFilter) importFilter->AddRef();
    return importFilter ? S_OK : E_FAIL;
  }
  IUnknown *importFilter = nullptr;  // not counted
  std::vector<std::string> entries;
};

// A host whose error list holds the given corrections.
struct CORRECTION {
  int side;  // 1 source, 2 target
  int segment;
  int first, end;
  std::u16string text;
};

class CCorrectionHost final : public bUnk, public IHostDepends, public qvtest::vRefusingListReport {
 public:
  // The two interfaces served here share the AddRef at the end. The base returns early because it
  // counts its own references.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualGuid(riid, IID_IHostDepends)) {
      *ppv = static_cast<IHostDepends *>(this);
    } else if (IsEqualGuid(riid, IID_IErrorListReport) || IsEqualGuid(riid, IID_IErrorList)) {
      *ppv = static_cast<IErrorListReport *>(this);
    } else {
      return bUnk::QueryInterface(riid, ppv);
    }
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  // As a host it offers nothing but the error list, and clears the caller's pointer before
  // refusing anything else.
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGuid(riid, IID_IErrorListReport)) return E_NOINTERFACE;
    return QueryInterface(riid, ppv);
  }
  HRESULT GetReplacement(ULONG n, REPLACEMENT *record) override {
    if (!record || n >= corrections.size()) return E_INVALIDARG;
    // The record's size is checked before the source file is read, since a shorter record does not
    // contain that field. Requests refused above are not logged.
    askedFiles.push_back(record->size >= REPLACEMENT_SIZE_SOURCEFILE && record->sourceFile ? Utf8(record->sourceFile)
                                                                                             : std::string("-"));
    const CORRECTION &c = corrections[n];
    record->kind = c.side;
    record->segment = c.segment;
    record->key1 = c.first;
    record->key2 = c.end;
    // The record only borrows the text. It stays valid as long as the corrections are not changed
    // and this host lives.
    record->text = c.text.c_str();
    return S_OK;
  }
  std::vector<CORRECTION> corrections;
  std::vector<std::string> askedFiles;
};

}  // namespace rtffiltertest
