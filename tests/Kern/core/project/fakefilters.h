// In-memory import filters, their enumerator and a page host for the documents page, and a
// language choice in the page's combos.
#pragma once
#include <map>
#include <string>
#include <vector>
#include <interfaces/drawframe.h>
#include <interfaces/importfilter.h>
#include <interfaces/language.h>
#include <interfaces/logfile.h>
#include <interfaces/plugin.h>
#include <interfaces/profile.h>
#include <win32/oleauto.h>
#include <win32/win32.h>
#include <win32/proppage.h>
#include "objects/unk.h"
#include "project/adddocs.h"
#include "project/importchoice.h"
#include "support/sharewalk.h"

namespace qvtest {

// Scripts one FakeFilter. The code here stands in for a host application and its import filters,
// so tests can drive page code without real files or plug-ins. A test fills a setup, builds
// FakeFilter objects from it and lists them in FakeHost. The host hands out a new FakeEnum per
// request, which skips the inactive filters. The setup also decides which optional interfaces
// QueryInterface admits, and it is read at each call, so changing it later takes effect at once.
// Filters and host belong to the test and must outlive every pointer to them.
struct FilterSetup {
  std::u16string title;
  GUID classId = GUID_NULL;
  // The keys carry no dot and are matched case-sensitively, so "txt" does not cover "TXT".
  std::map<std::u16string, LONG> scores;  // by extension ("txt"); missing: 0
  bool active = true;
  bool prefetch = false;   // answers IImportFilterPrefetch
  // Matters only together with prefetch, since otherwise the interface is not answered at all.
  bool prefetchFails = false;
  bool errorInfo = false;  // answers IErrorInfo
  // GetLanguages fails only while both values are 0. With one set, the other is reported as 0.
  LONG headerSource = 0;   // what GetLanguages names after a prefetch
  LONG headerTarget = 0;
  std::vector<std::u16string> segments;  // source texts (the target texts are the same)
  std::vector<std::u16string> partners;  // answers IImportFilterPair when not empty
  std::u16string convertTo;              // answers IImportConvert when not empty
  // Assign it with an explicit length, because building it from a plain literal stops at the first
  // zero.
  std::u16string fileFilter;             // zero-separated parts; empty: GetFileFilter fails
  LONG order = -1;                       // left as it is when -1
};

// Seven COM interfaces on one object with one shared count. The count is only kept for tests to
// check and never deletes the object, so a filter can live on the stack.
class FakeFilter final : public IImportFilter,
                         public IPersist,
                         public IPropertyPage,
                         public IImportFilterPrefetch,
                         public IImportFilterPair,
                         public IErrorInfo,
                         public IImportConvert {
 public:
  explicit FakeFilter(FilterSetup setup) : setup(std::move(setup)) {}
  FilterSetup setup;
  // Starts at 1 for the test's own reference. Code that balances its AddRef and Release calls
  // leaves it at 1 again.
  LONG refs = 1;
  // One entry per Prefetch call in call order, including the calls that are told to fail.
  std::vector<DWORD> prefetchKinds;
  LCID setSource = 0, setTarget = 0;

  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    *ppv = nullptr;
    // Each base brings its own IUnknown, so a direct cast would be ambiguous. IUnknown goes
    // through IImportFilter each time, which gives the object one stable COM identity, and
    // FakeEnum relies on the same path.
    if (IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_IImportFilter)) *ppv = static_cast<IImportFilter *>(this);
    else if (IsEqualGuid(riid, IID_IPersist)) *ppv = static_cast<IPersist *>(this);
    else if (IsEqualGuid(riid, IID_IPropertyPage) && !setup.title.empty()) *ppv = static_cast<IPropertyPage *>(this);
    else if (IsEqualGuid(riid, IID_IImportFilterPrefetch) && setup.prefetch) *ppv = static_cast<IImportFilterPrefetch *>(this);
    else if (IsEqualGuid(riid, IID_IImportFilterPair) && !setup.partners.empty()) *ppv = static_cast<IImportFilterPair *>(this);
    else if (IsEqualGuid(riid, IID_IErrorInfo) && setup.errorInfo) *ppv = static_cast<IErrorInfo *>(this);
    else if (IsEqualGuid(riid, IID_IImportConvert) && !setup.convertTo.empty()) *ppv = static_cast<IImportConvert *>(this);
    // A refused interface leaves the pointer null and the count unchanged.
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++refs); }
  ULONG Release() override { return static_cast<ULONG>(--refs); }

  // IImportFilter
  HRESULT CanOpen(const WCHAR *path, LONG *score) override {
    // Only the text after the last dot counts: "a.b.txt" looks up "txt". A path without a dot
    // looks up the empty key, which scores 0 unless the setup has such an entry.
    std::u16string p = path;
    auto dot = p.rfind(u'.');
    auto it = setup.scores.find(dot == std::u16string::npos ? u"" : p.substr(dot + 1));
    *score = it == setup.scores.end() ? 0 : it->second;
    // An unknown extension is not an error: the call succeeds and the score of 0 carries the
    // answer.
    return S_OK;
  }
  HRESULT BeginProcessing(IUnknown *, IProgress *) override { return S_OK; }
  HRESULT EndProcessing(IProgress *) override { return S_OK; }
  HRESULT Open(const WCHAR *, IProgress *) override { return S_OK; }
  HRESULT Close() override { return S_OK; }
  HRESULT GetLanguages(IUnknown *, LCID *source, LCID *target) override {
    if (!setup.headerSource && !setup.headerTarget) return E_FAIL;
    *source = static_cast<LCID>(setup.headerSource);
    *target = static_cast<LCID>(setup.headerTarget);
    return S_OK;
  }
  HRESULT SetParsers(IParseTable *, IParseTable *) override { return S_OK; }
  HRESULT SetLanguages(LCID source, LCID target) override {
    setSource = source;
    setTarget = target;
    return S_OK;
  }
  HRESULT GetSegmentCount(ULONG *count) override {
    *count = static_cast<ULONG>(setup.segments.size());
    return S_OK;
  }
  HRESULT GetSegment(ULONG index, IMalloc *allocator, WCHAR **source, DWORD **, WCHAR **target, DWORD **) override {
    // S_FALSE marks the end and leaves the output pointers untouched. For a valid index, source
    // and target are separate allocations, so the caller frees each one.
    if (index >= setup.segments.size()) return S_FALSE;
    *source = Copy(allocator, setup.segments[index]);
    *target = Copy(allocator, setup.segments[index]);
    return S_OK;
  }
  HRESULT GetSettingsPage(IPropertyPage **) override { return E_NOTIMPL; }
  HRESULT GetFileFilter(IMalloc *allocator, WCHAR **text, ULONG *length, LONG *order) override {
    // On this path text, length and order all stay as the caller set them.
    if (setup.fileFilter.empty()) return E_NOTIMPL;
    *text = Copy(allocator, setup.fileFilter);
    *length = static_cast<ULONG>(setup.fileFilter.size());
    // Leaving order unwritten lets a test see which default the caller had put there.
    if (setup.order != -1) *order = setup.order;
    return S_OK;
  }
  HRESULT IsOpenFile(const WCHAR *) override { return S_FALSE; }
  // IPersist
  HRESULT GetClassID(CLSID *id) override {
    *id = setup.classId;
    return S_OK;
  }
  // IPropertyPage: the title only
  HRESULT SetPageSite(IPropertyPageSite *) override { return S_OK; }
  HRESULT Activate(HWND, LPCRECT, BOOL) override { return E_NOTIMPL; }
  HRESULT Deactivate() override { return S_OK; }
  HRESULT GetPageInfo(PROPPAGEINFO *info) override {
    // The caller has to set cb before the call, as COM size-stamped structures require.
    if (info->cb != sizeof(PROPPAGEINFO)) return E_INVALIDARG;
    // The caller frees the title with CoTaskMemFree. The extra character is the terminator:
    // "Filter settings" has 15 characters and takes 16 WCHARs.
    auto *title = static_cast<WCHAR *>(CoTaskMemAlloc((setup.title.size() + 1) * sizeof(WCHAR)));
    std::copy(setup.title.c_str(), setup.title.c_str() + setup.title.size() + 1, title);
    info->pszTitle = title;
    // Null tells the caller that there is no text to show or free here.
    info->pszDocString = nullptr;
    info->pszHelpFile = nullptr;
    return S_OK;
  }
  HRESULT SetObjects(ULONG, IUnknown **) override { return S_OK; }
  HRESULT Show(UINT) override { return S_OK; }
  HRESULT Move(LPCRECT) override { return S_OK; }
  HRESULT IsPageDirty() override { return S_FALSE; }
  HRESULT Apply() override { return S_OK; }
  HRESULT Help(LPCOLESTR) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG *) override { return S_FALSE; }
  // IImportFilterPrefetch
  HRESULT Prefetch(DWORD kind, const WCHAR *) override {
    // Recorded before the result is chosen, so a test can also see attempts that fail.
    prefetchKinds.push_back(kind);
    return setup.prefetchFails ? E_FAIL : S_OK;
  }
  // IImportFilterPair
  HRESULT IsPair(const WCHAR *, const WCHAR *, LONG *score) override {
    *score = 0;
    return S_FALSE;
  }
  HRESULT OpenPair(const WCHAR *, const WCHAR *, IProgress *) override { return E_NOTIMPL; }
  HRESULT FindPartner(ULONG index, const WCHAR *, IMalloc *allocator, WCHAR **partner, ULONG *length) override {
    // Callers can count the index up from 0 until S_FALSE. The length handed out with a partner
    // leaves out the terminator.
    if (index >= setup.partners.size()) return S_FALSE;
    *partner = Copy(allocator, setup.partners[index]);
    *length = static_cast<ULONG>(setup.partners[index].size());
    return S_OK;
  }
  HRESULT IsOpenPair(const WCHAR *, const WCHAR *) override { return S_FALSE; }
  // IErrorInfo
  HRESULT GetGUID(GUID *guid) override {
    *guid = GUID_NULL;
    return S_OK;
  }
  HRESULT GetSource(BSTR *source) override {
    *source = SysAllocString(u"Fake filter");
    return S_OK;
  }
  HRESULT GetDescription(BSTR *description) override {
    *description = SysAllocString(u"The header is damaged.");
    return S_OK;
  }
  HRESULT GetHelpFile(BSTR *file) override {
    *file = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetHelpContext(DWORD *) override { return E_NOTIMPL; }
  // IImportConvert
  HRESULT CanConvert(const WCHAR *, DWORD) override { return S_OK; }
  HRESULT Convert(HWND, const WCHAR *, IMalloc *allocator, WCHAR **newPath) override {
    *newPath = Copy(allocator, setup.convertTo);
    return S_OK;
  }

 private:
  // Copies by size and not up to the first zero, so zero-separated text survives whole: three
  // characters with a zero in the middle become four WCHARs with the terminator. The memory comes
  // from the caller's allocator and is the caller's to free.
  static WCHAR *Copy(IMalloc *allocator, const std::u16string &text) {
    auto *out = static_cast<WCHAR *>(allocator->Alloc((text.size() + 1) * sizeof(WCHAR)));
    std::copy(text.c_str(), text.c_str() + text.size() + 1, out);
    return out;
  }
};

// Hands out the active filters that answer the interface, in their order.
class FakeEnum final : public CShareDataWalk {
 public:
  // Items is static because it runs before the base class is constructed.
  explicit FakeEnum(const std::vector<FakeFilter *> &filters) : CShareDataWalk(Items(filters)) {}

 protected:
  // Undoes the cast made in Items step by step. This is valid only because Items is the sole
  // source of the list and puts nothing but FakeFilter objects in it.
  bool Takes(IUnknown *item) const override {
    return static_cast<FakeFilter *>(static_cast<IImportFilter *>(item))->setup.active;
  }

 private:
  static std::vector<IUnknown *> Items(const std::vector<FakeFilter *> &filters) {
    std::vector<IUnknown *> items;
    // The step through IImportFilter picks one of the several IUnknown bases, and Takes must go
    // back the same way. No reference is added here.
    for (FakeFilter *f : filters) items.push_back(static_cast<IImportFilter *>(f));
    return items;
  }
};

// The page's host: filters, a log, and a language guess that reads language names from
// the text ("de", "de en": two candidates).
class FakeHost final : public IHostDepends,
                       public ILogFile,
                       public IResolveLanguage,
                       public IResolveEnumLanguages,
                       public ITextLanguage {
 public:
  // Feeds GetLanguageCount and GetLanguageLcid only. TextToLCID has its own fixed candidates, so
  // changing this list does not change the guess.
  std::vector<LCID> languages{0x407, 0x409, 0x40C};  // the language database's list
  // Borrowed pointers. Their order is the order of enumeration.
  std::vector<FakeFilter *> filters;
  std::vector<std::u16string> log;
  // When false, asking the host for IEnumShareData gives E_NOINTERFACE.
  bool withEnumerator = true;
  // Switches IResolveLanguage and IResolveEnumLanguages together; ITextLanguage stays available.
  bool withResolver = true;
  IProfileW *profile = nullptr;  // the user's profile, when the test gives one
  IUnknown *drawFrame = nullptr;  // the look, when the test gives one
  IUnknown *plugIns = nullptr;    // the plug-in collection, when the test gives one

  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_IHostDepends)) *ppv = static_cast<IHostDepends *>(this);
    else if (IsEqualGuid(riid, IID_ILogFile)) *ppv = static_cast<ILogFile *>(this);
    else if (IsEqualGuid(riid, IID_IResolveLanguage) && withResolver) *ppv = static_cast<IResolveLanguage *>(this);
    else if (IsEqualGuid(riid, IID_ITextLanguage)) *ppv = static_cast<ITextLanguage *>(this);
    else if (IsEqualGuid(riid, IID_IResolveEnumLanguages) && withResolver)
      *ppv = static_cast<IResolveEnumLanguages *>(this);
    else if (IsEqualGuid(riid, IID_IProfileW) && profile) return profile->QueryInterface(riid, ppv);
    else if (IsEqualGuid(riid, IID_IPlugInCollection) && plugIns) return plugIns->QueryInterface(riid, ppv);
    // No AddRef for the host's own interfaces, as its count is fixed. Profile and plug-in requests
    // have already returned above and are counted by those objects.
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  // Constant counts: the test owns the host, and no Release can end its life.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override {
    *ppv = nullptr;
    // The look is reachable only by this route; plain QueryInterface does not answer IDrawFrame.
    if (IsEqualGuid(riid, IID_IDrawFrame)) return drawFrame ? drawFrame->QueryInterface(riid, ppv) : E_NOINTERFACE;
    if (IsEqualGuid(riid, IID_IEnumShareData)) {
      // Each request creates a fresh enumerator over the filters listed at that moment. The host
      // keeps no pointer to it, so the caller has to release it.
      if (!withEnumerator) return E_NOINTERFACE;
      *ppv = static_cast<IEnumShareData *>(new FakeEnum(filters));
      return S_OK;
    }
    return QueryInterface(riid, ppv);
  }
  HRESULT Write(DWORD level, const WCHAR *text, LONG count) override {
    // Any level other than kLogWarning gets the prefix "E ". The count sets the length, so the
    // text needs no terminator.
    log.push_back(std::u16string(level == kLogWarning ? u"W " : u"E ") + std::u16string(text, static_cast<size_t>(count)));
    return S_OK;
  }
  HRESULT ResolveLanguage(const WCHAR *, LCID *lcid) override {
    *lcid = 0;
    // Success without a match, so callers must look at the code or the zero and not just test for
    // failure.
    return S_FALSE;
  }
  HRESULT GetLanguageCount(ULONG *count) override {
    *count = static_cast<ULONG>(languages.size());
    return S_OK;
  }
  HRESULT GetLanguageLcid(ULONG index, LCID *lcid) override {
    if (index >= languages.size()) return E_INVALIDARG;
    *lcid = languages[index];
    return S_OK;
  }
  HRESULT TextToLCID(const WCHAR *text, ULONG length, IMalloc *allocator, LCID **lcids, ULONG *count) override {
    std::vector<LCID> found;
    std::u16string t(text, length);
    // Plain case-sensitive substring tests in a fixed order. "en de" therefore still yields 0x407
    // before 0x409, and "index" counts as "de".
    if (t.find(u"de") != std::u16string::npos) found.push_back(0x407);
    if (t.find(u"en") != std::u16string::npos) found.push_back(0x409);
    if (t.find(u"fr") != std::u16string::npos) found.push_back(0x40C);
    *count = static_cast<ULONG>(found.size());
    *lcids = nullptr;
    // No match is a success with count 0 and a null array, so there is nothing to free.
    if (found.empty()) return S_OK;
    *lcids = static_cast<LCID *>(allocator->Alloc(found.size() * sizeof(LCID)));
    std::copy(found.begin(), found.end(), *lcids);
    return S_OK;
  }
};

// Selects the language in the page's combo and confirms it as the user would.
inline void ChooseInCombo(HWND page, UINT id, LONG lcid) {
  HWND combo = GetDlgItem(page, id);
  LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  // The loop runs on after a match, so the last of several equal entries wins. Without a match the
  // selection stays as it was, yet the notification below is still sent.
  for (LRESULT i = 0; i < count; ++i)
    if (static_cast<LONG>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == lcid)
      SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
  // CB_SETCURSEL does not notify the parent window, so the page would miss the choice without this
  // message.
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELENDOK), reinterpret_cast<LPARAM>(combo));
}

}  // namespace qvtest
