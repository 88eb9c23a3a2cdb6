// The correction page of a tag finding: its texts, the selections read from the segment
// displays, and the replacements it hands to the error list.
#include <gtest/gtest.h>

#include <interfaces/frame.h>
#include <win32/dialog.h>
#include <win32/user.h>
#include "correction.h"
#include "support.h"

using namespace tagtest;

namespace {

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
  CPageHost() : source(new CDisplay), target(new CDisplay) {}
  ~CPageHost() override {
    source->Release();
    target->Release();
  }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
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
    WCHAR clsid[40] = {};
    StringFromGUID2(r->keyId, clsid, 40);
    records.push_back(std::to_string(r->size) + " " + std::to_string(r->kind) + " " + std::to_string(r->segment) +
                      " " + std::to_string(r->key1) + "-" + std::to_string(r->key2) + " " +
                      (r->text ? "'" + Narrow(r->text) + "'" : std::string("none")) + " " +
                      std::to_string(r->key3) + " " + Narrow(clsid));
    return S_OK;
  }
  HRESULT FindReplacement(REPLACEMENT *r) override {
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

std::u16string EditText(HWND page, int id) {
  WCHAR text[256] = {};
  GetDlgItemTextW(page, id, text, 256);
  return text;
}

// A finding of the code with the ranges of a source tag and a target tag.
ERROR_INFO Finding(int code, int32_t sourceStart, int32_t sourceEnd, int32_t targetStart, int32_t targetEnd) {
  ERROR_INFO info{};
  info.size = sizeof(ERROR_INFO);
  info.param = code;
  info.flags = ERRINFO_PARAM;
  if (sourceEnd > sourceStart) {
    info.flags |= ERRINFO_SOURCERANGE;
    info.sourceStart = sourceStart, info.sourceEnd = sourceEnd;
  }
  if (targetEnd > targetStart) {
    info.flags |= ERRINFO_TARGETRANGE;
    info.targetStart = targetStart, info.targetEnd = targetEnd;
  }
  return info;
}

struct ShownCorrection {
  ShownCorrection(CPageHost *host, int code, int32_t ss, int32_t se, int32_t ts, int32_t te)
      : check(NewCheck()), segment(u"Press <br/> now", u"Jetzt <hr/> dr\u00FCcken") {
    segment.data.index = 3;
    check->Settings().options = TAGOPT_CHECKED;
    static_cast<IHostDepends *>(static_cast<biPropertyPage *>(check))->SetHost(static_cast<IErrorList *>(host));
    ERROR_INFO info = Finding(code, ss, se, ts, te);
    EXPECT_EQ(check->CheckSegment(&segment.data, reinterpret_cast<IUnknown *>(&info), &object), S_OK);
    page = check->CorrectionPage();
    parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPED, 0, 0, 500, 300, nullptr, nullptr, nullptr, nullptr);
    RECT area{0, 0, 400, 200};
    if (page && page->Activate(parent, &area, FALSE) == S_OK) page->GetWindow(&window);
  }
  ~ShownCorrection() {
    if (page) page->Deactivate();
    DestroyWindow(parent);
    if (object) object->Release();
    check->SetHost(nullptr);
    check->Release();
  }
  iQVPlugIn *check;
  CSegment segment;
  IUnknown *object = nullptr;
  iTagCorrection *page = nullptr;
  HWND parent = nullptr, window = nullptr;
};

TEST(Correction, MissingTagOpensEmptyWithTheSourceTagAndReplacesAtTheCaret) {
  CPageHost *host = new CPageHost;
  {
    ShownCorrection shown(host, 3, 6, 11, 0, 0);
    ASSERT_TRUE(shown.window);
    EXPECT_EQ(EditText(shown.window, iTagCorrection::kToReplace), u"");
    EXPECT_EQ(EditText(shown.window, iTagCorrection::kReplacement), u"<br/>");
    host->target->start = host->target->end = 6;  // a click into the target
    SendMessageW(shown.window, WM_TIMER, iTagCorrection::kTimer, 0);
    EXPECT_EQ(shown.page->Mode(), iTagCorrection::kTarget);
    for (UINT button : {iTagCorrection::kReplace, iTagCorrection::kUndo})
      SendMessageW(shown.window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(shown.window, static_cast<int>(button))));
  }
  ASSERT_EQ(host->records.size(), 2u);
  EXPECT_EQ(host->records[0], "72 2 3 6-6 '<br/>' 5 {D488DA47-E6CC-47C7-ADE9-17771A6F84E7}");
  EXPECT_EQ(host->records[1], "72 2 3 6-6 none 5 {D488DA47-E6CC-47C7-ADE9-17771A6F84E7}");
  host->Release();
}

TEST(Correction, BothSelectionsShowTheirTextsAndReplaceUsesTheFindingsRange) {
  CPageHost *host = new CPageHost;
  {
    ShownCorrection shown(host, 2, 0, 0, 6, 11);
    ASSERT_TRUE(shown.window);
    EXPECT_EQ(EditText(shown.window, iTagCorrection::kToReplace), u"<hr/>");
    EXPECT_EQ(EditText(shown.window, iTagCorrection::kReplacement), u"");
    host->target->start = 0, host->target->end = 5;
    host->source->start = 0, host->source->end = 99;  // past the text's end
    shown.page->ReadSelections();
    EXPECT_EQ(EditText(shown.window, iTagCorrection::kToReplace), u"Jetzt");
    EXPECT_EQ(EditText(shown.window, iTagCorrection::kReplacement), u"Press <br/> now");
    EXPECT_EQ(shown.page->Mode(), iTagCorrection::kSource);
    shown.page->Replace();
  }
  ASSERT_EQ(host->records.size(), 1u);
  EXPECT_EQ(host->records[0], "72 2 3 6-11 'Press <br/> now' 5 {D488DA47-E6CC-47C7-ADE9-17771A6F84E7}");
  host->Release();
}

TEST(Correction, ReopeningSelectsTheStoredReplacement) {
  CPageHost *host = new CPageHost;
  host->stored = true;
  {
    ShownCorrection shown(host, 4, 6, 11, 6, 11);
    ASSERT_TRUE(shown.window);
    EXPECT_EQ(host->target->start, 4);
    EXPECT_EQ(host->target->end, 7);
  }
  host->Release();
}

TEST(Correction, UncheckedDocumentLeavesThePageAlone) {
  iQVPlugIn *check = NewCheck();
  check->Settings().options = 0;
  CSegment segment(u"<b>", u"");
  ERROR_INFO info = Finding(3, 0, 3, 0, 0);
  IUnknown *page = reinterpret_cast<IUnknown *>(8);
  EXPECT_EQ(check->CheckSegment(&segment.data, reinterpret_cast<IUnknown *>(&info), &page), S_OK);
  EXPECT_EQ(page, reinterpret_cast<IUnknown *>(8));
  EXPECT_EQ(check->CheckSegment(nullptr, reinterpret_cast<IUnknown *>(&info), &page), E_INVALIDARG);
  check->Release();
}

}  // namespace
