// In-memory parts of a run for the driver's tests: an import filter, language objects
// with their resolver, and a check plug-in, each recording what the run did with it.
#pragma once
#include <map>
#include <string>
#include <vector>
#include <interfaces/checkrun.h>
#include <interfaces/errorlist.h>
#include <interfaces/importfilter.h>
#include <interfaces/language.h>
#include <interfaces/node.h>
#include "objects/unk.h"

namespace runtest {

// The interface bases each bring their own IUnknown, so a conversion to IUnknown must name the
// base to go through. bUnk keeps the one reference count for all of them.
class CFakeFilter final : public bUnk,
                          public IImportFilter,
                          public IImportFilterPair,
                          public IImportSegmentInfo,
                          public IPersist,
                          public IOptionalElement {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // IImportFilter
  HRESULT CanOpen(const WCHAR *, LONG *out) override;
  HRESULT BeginProcessing(IUnknown *, IProgress *) override { return S_OK; }
  HRESULT EndProcessing(IProgress *) override { return S_OK; }
  HRESULT Open(const WCHAR *path, IProgress *) override;
  HRESULT Close() override { return S_OK; }
  HRESULT GetLanguages(IUnknown *, LCID *source, LCID *target) override;
  HRESULT SetParsers(IParseTable *source, IParseTable *target) override;
  HRESULT SetLanguages(LCID source, LCID target) override;
  HRESULT GetSegmentCount(ULONG *count) override;
  HRESULT GetSegment(ULONG index, IMalloc *allocator, WCHAR **source, DWORD **sourceMarks, WCHAR **target,
                     DWORD **targetMarks) override;
  HRESULT GetSettingsPage(IPropertyPage **) override { return E_NOTIMPL; }
  HRESULT GetFileFilter(IMalloc *, WCHAR **, ULONG *, LONG *) override { return E_NOTIMPL; }
  // S_FALSE says "not open" without being an error, so a run sees a filter that has no file open
  // before its own call.
  HRESULT IsOpenFile(const WCHAR *) override { return S_FALSE; }
  // IImportFilterPair
  HRESULT IsPair(const WCHAR *, const WCHAR *, LONG *out) override;
  HRESULT OpenPair(const WCHAR *source, const WCHAR *target, IProgress *) override;
  HRESULT FindPartner(ULONG, const WCHAR *, IMalloc *, WCHAR **, ULONG *) override { return E_FAIL; }
  HRESULT IsOpenPair(const WCHAR *, const WCHAR *) override { return S_FALSE; }
  // IImportSegmentInfo
  HRESULT GetProperty(ULONG index, DWORD id, void *buffer, ULONG *size) override;
  HRESULT GetAttribute(ULONG, const WCHAR *, WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  // IPersist
  HRESULT GetClassID(CLSID *out) override;
  // IOptionalElement
  HRESULT GetName(IMalloc *, WCHAR **) override { return E_NOTIMPL; }
  HRESULT GetFileName(IMalloc *, WCHAR **) override { return E_NOTIMPL; }
  HRESULT IsEnabled() override { return S_OK; }
  HRESULT Enable(BOOL) override { return E_NOTIMPL; }
  // The only one of these state queries a test can change; IsEnabled and IsAvailable have fixed
  // answers.
  HRESULT IsChecked() override { return switchedOff ? S_FALSE : S_OK; }
  HRESULT Check(BOOL) override { return E_NOTIMPL; }
  HRESULT IsAvailable() override { return S_OK; }
  HRESULT SetAvailable(BOOL) override { return E_NOTIMPL; }

  // Source and target text; the position in the vector is the segment index.
  std::vector<std::pair<std::u16string, std::u16string>> segments;
  std::map<std::pair<ULONG, DWORD>, LONG> properties;  // (segment, property) -> value
  // Shared by CanOpen and IsPair. At the default of 0 the filter takes no file, so a test that
  // wants it chosen must set a positive score.
  LONG score = 0;
  bool pairs = false;       // answers IImportFilterPair
  bool segmentInfo = true;  // answers IImportSegmentInfo
  bool switchedOff = false;
  HRESULT openResult = S_OK;
  // Failing by default: the filter then names no languages, and `languages` is not looked at.
  HRESULT languagesResult = E_FAIL;
  LCID languages[2] = {0, 0};
  // The value ~0u stands for "not set", and the number of entries in `segments` is answered.
  ULONG countOverride = ~0u;  // the count GetSegmentCount answers, when set
  int throwOnSegment = -1;    // GetSegment throws for this index
  CLSID clsid = GUID_NULL;
  // Filled by Open, OpenPair and SetLanguages alone, in the order of the calls.
  std::vector<std::string> calls;
  // Good for comparing addresses; whether the objects still live depends on who made them.
  IParseTable *parsers[2] = {nullptr, nullptr};  // not counted
  DWORD parserLcids[2] = {0, 0};                 // theirs at SetParsers
};

// A language object: every character gets class word 0x10, the filter's marks come on top.
class CFakeLanguage final : public bUnk, public IParseTable, public IHostDepends {
 public:
  // The parameter hides the member, so the member is set from the parameter.
  explicit CFakeLanguage(LCID lcid) : lcid(lcid) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT ClassifyText(const WCHAR *text, int length, IMalloc *allocator, DWORD **words, ULONG *count) override;
  HRESULT GetLocaleInfo(DWORD, WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetLocaleInt(DWORD type, DWORD *value) override;
  HRESULT GetTableBlob(DWORD, BYTE *, ULONG *) override { return E_NOTIMPL; }
  HRESULT QueryTable(DWORD, REFIID, void **) override { return E_NOTIMPL; }
  HRESULT ToUpper(WCHAR *, ULONG) override { return E_NOTIMPL; }
  HRESULT ToLower(WCHAR *, ULONG) override { return E_NOTIMPL; }
  HRESULT GetWordCount(ULONG *) override { return E_NOTIMPL; }
  // Keeps the pointer without a reference and accepts null, which removes the host again.
  HRESULT SetHost(IUnknown *h) override {
    host = h;
    return S_OK;
  }
  HRESULT QueryHostInterface(REFIID, void **) override { return E_NOINTERFACE; }

  LCID lcid;
  IUnknown *host = nullptr;
  // Makes ClassifyText fail before it allocates, so there is nothing for the caller to free.
  bool failClassify = false;
};

// The language services: makes language objects and counts what it made.
class CFakeLanguages final : public bUnk, public IResolveLanguage, public IInitParser {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT ResolveLanguage(const WCHAR *, LCID *) override { return E_NOTIMPL; }
  HRESULT GetLanguageData(LCID, IStream **, ILogFile *) override { return E_NOTIMPL; }
  // Each call makes a new object, also for a language asked for before; the context is not used.
  HRESULT CreateParser(LCID lcid, IUnknown *context, IParseTable **parser) override;

  // Keeps order and repeats, so a test can see whether a language was made twice.
  std::vector<LCID> created;
  LCID failing = 0;  // CreateParser fails for it
  // When off, IInitParser is refused and CreateParser can't be reached through QueryInterface,
  // while IResolveLanguage is still answered.
  bool answersInit = true;
};

// A check plug-in recording its calls as "Name:Call".
class CFakeCheck final : public bUnk, public IProcessSegments, public IProcessSegmentsInfo {
 public:
  // The log belongs to the test and must outlive the plug-in. Several plug-ins can share one,
  // which puts their calls in one sequence and shows the order between them; the name tells them
  // apart.
  CFakeCheck(std::vector<std::string> *log, const char *name) : log(log), name(name) {}
  ~CFakeCheck() override {
    // Null when BeginRun was not called, or threw before it stored the pointer.
    if (progress) progress->Release();
  }
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT SetLanguages(IParseTable *, IParseTable *) override;
  HRESULT ProcessSegment(SEGMENT_DATA *data) override;
  HRESULT CheckSegment(SEGMENT_DATA *data, IUnknown *, IUnknown **) override;
  HRESULT BeginFile(IErrorList *, IProgress *) override;
  HRESULT EndFile(IProgress *) override;
  HRESULT BeginRun(IErrorList *, IProgress *progress) override;
  HRESULT EndRun(IProgress *) override;
  HRESULT GetFlags(DWORD kind, LONG *flags) override;
  HRESULT Reserved() override { return E_NOTIMPL; }
  HRESULT SetSegmentInfo(LONG mode, IImportSegmentInfo *info) override;

  std::vector<std::string> *log;
  std::string name;
  bool wantsHeldBack = false;  // answers IProcessSegmentsInfo with flag 1
  // Returned after the call is logged, so a refused file still shows its BeginFile.
  HRESULT beginFileResult = S_OK;
  // Has to be spelled exactly as the call: SetLanguages, ProcessSegment, BeginFile, EndFile,
  // BeginRun or EndRun. CheckSegment and SetSegmentInfo don't look at it. Only the pointer is
  // kept, so the text must live as long as the plug-in.
  const char *throwIn = "";  // the call that throws
  // Copies of the records from ProcessSegment and CheckSegment. Their numbers stay valid, but the
  // pointers in them may not outlive the call.
  std::vector<SEGMENT_DATA> seen;
  // Filled by ProcessSegment only, so with CheckSegment calls in between the positions no longer
  // match those in `seen`.
  std::vector<std::u16string> sources, targets;
  // One entry for each entry of `seen`, cut to the source length and so without the zero words
  // behind the text.
  std::vector<std::vector<DWORD>> sourceWords;
  IProgress *progress = nullptr;  // counted from BeginRun to EndRun
};

}  // namespace runtest
