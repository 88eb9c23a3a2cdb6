// A host for the correction pages of the checks: an error list that records every
// replacement handed to it (and can answer one stored correction) and a frame host with
// a source and a target segment display whose selections the tests set.
#pragma once
#include <string>
#include <vector>
#include <interfaces/errorlist.h>
#include <interfaces/frame.h>
#include <win32/com.h>
#include "checktest.h"
#include "objects/unk.h"

namespace checktest {

// Stands in for the surroundings of a check's correction page. A page that asks the frame host for
// the source or target display gets one of two in-memory displays, each just a pair of positions
// that the test sets beforehand and can read afterwards. Replacements handed to the error list end
// up as lines of text in a list, so a test compares strings instead of structures. One flag
// decides whether the search for a stored correction succeeds. The remaining interface methods
// give fixed answers.
class CDisplay final : public bUnk, public IFrameSegmentDisplay {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return bUnk::QueryInterface(riid, ppv); }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetText(const WCHAR *) override { return S_OK; }
  HRESULT SetRtf(const char *) override { return E_NOTIMPL; }
  HRESULT GetSelection(LONG *s, LONG *e) override {
    *s = start;
    *e = end;
    return S_OK;
  }
  HRESULT SetSelection(LONG s, LONG e) override {
    start = s, end = e;
    return S_OK;
  }
  LONG start = 0, end = 0;
};

// The page's host: an error list that records replacements and a frame host with two
// segment displays.
class CPageHost final : public bUnk, public IErrorList, public IFrameHost {
 public:
  // The host holds one reference on each display from here to its destructor, so tests may use
  // both pointers as long as the host lives.
  CPageHost() : source(new CDisplay), target(new CDisplay) {}
  ~CPageHost() override {
    source->Release();
    target->Release();
  }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The casts matter: each interface is a separate base with its own address inside the object,
    // so handing out plain this would give callers the wrong method table.
    if (IsEqualGuid(riid, IID_IErrorList))
      *ppv = static_cast<IErrorList *>(this);
    else if (IsEqualGuid(riid, IID_IFrameHost))
      *ppv = static_cast<IFrameHost *>(this);
    else
      return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  // ---- IErrorList ----
  HRESULT BeginFile(const WCHAR *, const WCHAR *, IUnknown *) override { return S_OK; }
  HRESULT GetSourceFile(WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetTargetFile(WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetImportFilter(IUnknown **) override { return E_NOTIMPL; }
  HRESULT AddError(const ERROR_INFO *) override { return S_OK; }
  HRESULT Reserved() override { return E_NOTIMPL; }
  HRESULT AddReplacement(const REPLACEMENT *r) override {
    // The text form of a GUID has 38 characters and a closing zero, so 40 units are enough.
    WCHAR clsid[40] = {};
    StringFromGUID2(r->keyId, clsid, 40);
    // Fields are joined by blanks in a fixed order. Size 48, kind 1, segment 2, keys 4 and 7, text
    // ab and key3 0 give "48 1 2 4-7 'ab' 0 " followed by the GUID in braces; a null text is
    // written as none, without quotes.
    records.push_back(std::to_string(r->size) + " " + std::to_string(r->kind) + " " + std::to_string(r->segment) +
                      " " + std::to_string(r->key1) + "-" + std::to_string(r->key2) + " " +
                      (r->text ? "'" + Narrow(r->text) + "'" : std::string("none")) + " " +
                      std::to_string(r->key3) + " " + Narrow(clsid));
    return S_OK;
  }
  HRESULT FindReplacement(REPLACEMENT *r) override {
    // S_FALSE passes SUCCEEDED, so a caller has to compare with S_OK to notice that nothing was
    // found. On success just key1 and key2 are filled in.
    if (!stored) return S_FALSE;
    r->key1 = 4, r->key2 = 7;
    return S_OK;
  }
  // ---- IFrameHost ----
  HRESULT SetTitle(const WCHAR *) override { return S_OK; }
  HRESULT SetBusy(BOOL) override { return S_OK; }
  HRESULT QueryTableView(REFIID, void **) override { return E_NOINTERFACE; }
  HRESULT GetStatus(REFIID, void **) override { return E_NOINTERFACE; }
  HRESULT QuerySourceDisplay(REFIID riid, void **ppv) override {
    // Source and target are asked for under different identifiers, yet both answers are
    // IFrameSegmentDisplay pointers. A refusal leaves *ppv untouched; a success adds a reference
    // that the caller must release.
    if (!IsEqualGuid(riid, IID_IFrameSourceDisplay)) return E_NOINTERFACE;
    *ppv = static_cast<IFrameSegmentDisplay *>(source);
    source->AddRef();
    return S_OK;
  }
  HRESULT QueryTargetDisplay(REFIID riid, void **ppv) override {
    if (!IsEqualGuid(riid, IID_IFrameTargetDisplay)) return E_NOINTERFACE;
    *ppv = static_cast<IFrameSegmentDisplay *>(target);
    target->AddRef();
    return S_OK;
  }
  HRESULT QueryBar(REFIID, void **) override { return E_NOINTERFACE; }
  HRESULT QueryPluginToolbar(REFIID, void **) override { return E_NOINTERFACE; }
  HRESULT EnableFrame(BOOL) override { return S_OK; }
  HRESULT RebuildMenu() override { return S_OK; }
  HRESULT UpdateCommands() override { return S_OK; }
  HRESULT SetUILanguage(LANGID) override { return S_OK; }

  CDisplay *source, *target;
  bool stored = false;
  std::vector<std::string> records;
};

}  // namespace checktest
