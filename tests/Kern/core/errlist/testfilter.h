// An in-memory import filter for the error list's tests: segment pairs, match values,
// the open document and counts of its openings; optionally a filter of file pairs.
#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>
#include <interfaces/errorlist.h>
#include <interfaces/importfilter.h>
#include <interfaces/plugin.h>
#include "objects/unk.h"

namespace errtest {

// Serves segments to the error list from plain public fields instead of a parsed file. A test
// fills segments and matches, passes the object on through Unknown() and can read the same fields
// again later. Calls that need no test data are answered inline with fixed results, while opening,
// closing and reading segments have bodies of their own. All four interfaces sit on one object, so
// a pointer to any of them keeps the whole filter alive.
class CTestFilter final : public bUnk, public IPlugIn, public IImportFilter, public IImportFilterPair,
                          public IImportSegmentInfo {
 public:
  explicit CTestFilter(bool pairs = false) : pairs(pairs) {}

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // IPlugIn
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  HRESULT SetLanguage(LANGID) override { return S_OK; }
  HRESULT GetOrder(LONG *) override { return E_NOTIMPL; }
  // IImportFilter
  HRESULT CanOpen(const WCHAR *, LONG *) override { return S_FALSE; }
  HRESULT BeginProcessing(IUnknown *list, IProgress *) override;
  HRESULT EndProcessing(IProgress *) override;
  HRESULT Open(const WCHAR *path, IProgress *) override;
  HRESULT Close() override;
  // The filter names no languages of its own, so they have to come from elsewhere, as when the
  // end-to-end test calls SetFileLanguages on the list.
  HRESULT GetLanguages(IUnknown *, LCID *, LCID *) override { return E_FAIL; }
  HRESULT SetParsers(IParseTable *, IParseTable *) override { return S_OK; }
  HRESULT SetLanguages(LCID source, LCID target) override;
  HRESULT GetSegmentCount(ULONG *count) override;
  HRESULT GetSegment(ULONG index, IMalloc *allocator, WCHAR **source, DWORD **sourceMarks, WCHAR **target,
                     DWORD **targetMarks) override;
  HRESULT GetSettingsPage(IPropertyPage **) override { return E_NOINTERFACE; }
  HRESULT GetFileFilter(IMalloc *, WCHAR **, ULONG *, LONG *) override { return E_NOTIMPL; }
  HRESULT IsOpenFile(const WCHAR *path) override;
  // IImportFilterPair
  HRESULT IsPair(const WCHAR *, const WCHAR *, LONG *) override { return S_FALSE; }
  HRESULT OpenPair(const WCHAR *source, const WCHAR *target, IProgress *) override;
  HRESULT FindPartner(ULONG, const WCHAR *, IMalloc *, WCHAR **, ULONG *) override { return E_INVALIDARG; }
  HRESULT IsOpenPair(const WCHAR *source, const WCHAR *target) override;
  // IImportSegmentInfo
  HRESULT GetProperty(ULONG index, DWORD id, void *buffer, ULONG *size) override;
  HRESULT GetAttribute(ULONG, const WCHAR *, WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }

  // The interface bases each bring their own IUnknown, so a direct conversion would be ambiguous;
  // the cast through IPlugIn picks one. No reference is added for the caller.
  IUnknown *Unknown() { return static_cast<IPlugIn *>(this); }

  bool pairs;
  std::vector<std::pair<std::u16string, std::u16string>> segments;
  std::map<ULONG, int32_t> matches;  // property 2 by segment
  std::u16string openSource, openTarget;
  LCID sourceLcid = 0, targetLcid = 0;
  int opens = 0, closes = 0;
  bool reportOnOpen = false;  // adds a finding into the list given to BeginProcessing
  IErrorList *processing = nullptr;
  IDispatch *script = nullptr;  // answered for IDispatch when set (not owned)

 private:
  // Private, so that outside code can neither delete the filter nor put it on the stack; its users
  // let go of it with Release.
  ~CTestFilter() override;
};

}  // namespace errtest
