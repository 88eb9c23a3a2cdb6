// Helpers of the TTX filter tests: the corpus, the module and in-process filters, the
// language database, reading every segment as the check driver does, an error list
// that records what it is given, and a language host that knows no language.
#pragma once
#include <filesystem>
#include <string>
#include <vector>
#include <interfaces/errorlist.h>
#include <interfaces/importfilter.h>
#include <interfaces/language.h>
#include <interfaces/xmldom.h>
#include <win32/module.h>
#include "objects/unk.h"

class iQVTTXPlugIn;

namespace ttxtest {

extern const std::u16string kCorpus;
std::u16string Path(const std::filesystem::path &p);
HMODULE FilterModule();
// The in-process filter, reading its texts from the module's resources.
iQVTTXPlugIn *NewFilter();
// IResolveLanguage of bin/QVLanguage.dll.
IResolveLanguage *LanguageHost();

struct Segment {
  std::u16string source, target;
  std::vector<DWORD> sourceMarks;
};
// The bytes a document saves; the whole content of a stream.
std::string Saved(IQVXmlDocument *doc);
std::string StreamBytes(IStream *stream);
// The raw text of a node, as the check run reads it.
std::u16string RawOf(IQVXmlNode *node);
// GetSegment from 0 on until it answers anything but S_OK, as the check driver does.
std::vector<Segment> ReadAll(IImportFilter *filter);

class CRecordingList final : public bUnk, public IErrorList {
 public:
  struct Entry {
    std::u16string type, message, value, id;
    int32_t segment;
  };
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IErrorList)) {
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
    auto text = [](const WCHAR *t) { return std::u16string(t ? t : u""); };
    entries.push_back(Entry{(info->flags & ERRINFO_ERRORTYPE) ? text(info->errorType) : u"",
                            (info->flags & ERRINFO_MESSAGE) ? text(info->message) : u"",
                            (info->flags & ERRINFO_VALUE) ? text(info->value) : u"",
                            info->size >= 120 && (info->flags & ERRINFO_ERRORID) ? text(info->errorId) : u"",
                            (info->flags & ERRINFO_SEGMENT) ? info->segment : -2});
    return S_OK;
  }
  HRESULT Reserved() override { return E_NOTIMPL; }
  HRESULT AddReplacement(const REPLACEMENT *) override { return E_NOTIMPL; }
  HRESULT FindReplacement(REPLACEMENT *) override { return E_NOTIMPL; }
  std::vector<Entry> entries;
};

class CNoLanguages final : public bUnk, public IResolveLanguage {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IResolveLanguage)) {
      *ppv = static_cast<IResolveLanguage *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT ResolveLanguage(const WCHAR *, LCID *lcid) override {
    *lcid = 0;
    return S_FALSE;
  }
};

}  // namespace ttxtest
