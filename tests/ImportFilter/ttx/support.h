// Helpers of the TTX filter tests: the corpus, the module and in-process filters, the
// language database, reading every segment as the check driver does, an error list
// that records what it is given, and a language host that knows no language.
#pragma once
#include "support/recordinglist.h"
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

using CRecordingList = qvtest::CRecordingList;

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
