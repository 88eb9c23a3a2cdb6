// Comments of entries from the comments module's side files, when the host offers it.
#include <gtest/gtest.h>

#include <string>
#include <interfaces/comments.h>
#include <win32/proppage.h>
#include "errlist.h"
#include "objects/alloc.h"
#include "objects/strings.h"

namespace {

// What the fake comments modules share: side files that need no closing or saving, and
// objects made by asking the module itself.
class bFakeCommentFiles : public bUnk, public ICommentFiles, public IObjectCapabilites {
 public:
  HRESULT CloseAll() override { return S_OK; }
  HRESULT IsModified() override { return S_FALSE; }
  HRESULT SaveFile(const WCHAR *) override { return S_OK; }
  HRESULT SaveAll() override { return S_OK; }
  HRESULT SaveModified() override { return S_OK; }
  // The module is its own factory: the call ends in the derived class's QueryInterface, so the
  // object made is the module itself and a test can read its fields afterwards. The cast names one
  // base, since several of them declare QueryInterface.
  HRESULT CreateObject(IUnknown *, REFIID riid, void **ppv) override {
    return static_cast<ICommentFiles *>(this)->QueryInterface(riid, ppv);
  }
  HRESULT GetCapabilities(REFIID, DWORD, DWORD *) override { return E_NOTIMPL; }
  HRESULT Reserved() override { return E_NOTIMPL; }
};

// The comments module as the list sees it: one segment of one document has two comments.
class CFakeComments final : public bFakeCommentFiles, public ICommentEnumSegment {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_ICommentFiles)) *ppv = static_cast<ICommentFiles *>(this);
    else if (IsEqualGuid(riid, IID_IObjectCapabilites)) *ppv = static_cast<IObjectCapabilites *>(this);
    else if (IsEqualGuid(riid, IID_ICommentEnumSegment)) *ppv = static_cast<ICommentEnumSegment *>(this);
    else return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT OpenFile(const WCHAR *path, ULONG *file) override {
    // Counts failed attempts as well, which the test relies on when it expects 3.
    ++opened;
    if (std::u16string(path) != u"/doc.ttx") return E_FAIL;
    // Select accepts this number alone, so the list has to pass on what it got from here.
    if (file) *file = 4;
    return S_OK;
  }
  // Sets the state that GetCount and GetComment answer from, so it has to be called before them. A
  // segment without comments also clears an earlier selection, and GetCount then gives 0 with
  // S_FALSE.
  HRESULT Select(ULONG file, ULONG segment) override {
    selected = file == 4 && segment == 2;
    return selected ? S_OK : S_FALSE;
  }
  HRESULT GetCount(ULONG *count) override {
    *count = selected ? 2 : 0;
    return *count ? S_OK : S_FALSE;
  }
  // Positions run from 0, the oldest, to 1, the newest. A call without a selection, past position
  // 1 or without asking for the text is refused. The text comes from the caller's allocator and is
  // the caller's to free.
  HRESULT GetComment(ULONG position, DWORD wanted, IMalloc *allocator, COMMENT_INFO *info) override {
    if (!selected || position > 1 || !(wanted & COMMENTINFO_TEXT)) return E_INVALIDARG;
    int n = 0;
    WCHAR *text = nullptr;
    AllocStringCopy(&text, &n, allocator, position == 1 ? u"newest" : u"oldest", -1);
    info->text = text;
    // Reports the text as the one field filled in, whatever else was wanted.
    info->flags = COMMENTINFO_TEXT;
    return S_OK;
  }
  int opened = 0;
  bool selected = false;
};

// The three entries differ in one thing each. Row 0 is segment 2 of the known document: file 4,
// two comments, the one at position 1 is "newest". Row 1 has a document that OpenFile refuses, and
// row 2 has segment 3, which Select refuses; both end in E_FAIL.
TEST(ErrorListComments, TheLastCommentOfTheSegmentComesFromTheSideFile) {
  auto *comments = new CFakeComments;
  IErrorListReport *report = nullptr;
  ASSERT_EQ(CreateErrorList(nullptr, nullptr, IID_IErrorListReport, reinterpret_cast<void **>(&report)), S_OK);
  iErrorList *list = ErrorListOf(report);
  list->SetHost(static_cast<ICommentFiles *>(comments));
  ERROR_INFO info{};
  info.size = sizeof(info);
  info.flags = ERRINFO_SEGMENT | ERRINFO_SOURCEFILE;
  for (const WCHAR *path : {u"/doc.ttx", u"/unknown.ttx"}) {
    info.sourceFile = path;
    info.segment = 2;
    report->AddError(&info);
  }
  info.sourceFile = u"/doc.ttx";
  info.segment = 3;
  report->AddError(&info);
  list->Commit();
  auto *heap = new iMallocHeap;
  WCHAR *text = nullptr;
  ASSERT_EQ(report->GetComment(0, heap, &text), S_OK);
  EXPECT_EQ(std::u16string(text), u"newest");
  // Freed through the heap that was passed in for the text.
  heap->Free(text);
  EXPECT_EQ(report->GetComment(1, heap, &text), E_FAIL);  // no side file for the document
  EXPECT_EQ(report->GetComment(2, heap, &text), E_FAIL);  // no comment for the segment
  // One OpenFile for each of the three GetComment calls, including the second one for the same
  // document.
  EXPECT_EQ(comments->opened, 3);
  report->Release();
  heap->Release();
  comments->Release();
}

// A host without a comments module, counting how often it is asked for one.
class CNoCommentsHost final : public bUnk {
 public:
  // Counts only requests for the comments module; other ids go to bUnk uncounted.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_ICommentFiles)) {
      ++asked;
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  int asked = 0;
};

// Without a comments module every entry's comment is its own, and the host is asked for the
// module once until the list is cleared (a report asks for the comment of every row).
TEST(ErrorListComments, AHostWithoutTheModuleIsAskedOnceUntilTheListIsCleared) {
  auto *host = new CNoCommentsHost;
  IErrorListReport *report = nullptr;
  ASSERT_EQ(CreateErrorList(nullptr, nullptr, IID_IErrorListReport, reinterpret_cast<void **>(&report)), S_OK);
  iErrorList *list = ErrorListOf(report);
  list->SetHost(host);
  // Used again after Clear, so the second round has the same two rows as the first.
  auto addTwo = [&] {
    ERROR_INFO info{};
    info.size = sizeof(info);
    info.flags = ERRINFO_SEGMENT | ERRINFO_SOURCEFILE;
    info.sourceFile = u"/doc.ttx";
    for (int32_t segment : {1, 2}) {
      info.segment = segment;
      report->AddError(&info);
    }
    list->Commit();
  };
  addTwo();
  auto *heap = new iMallocHeap;
  // Three rounds over two rows make six GetComment calls, yet the host may be asked just once. A
  // version that remembered the missing module per row would already ask twice.
  for (ULONG round = 0; round < 3; ++round)
    for (ULONG row = 0; row < 2; ++row) {
      WCHAR *text = nullptr;
      ASSERT_EQ(report->GetComment(row, heap, &text), S_OK);
      // A missing module is no error: the call succeeds with an empty string, which still has to
      // be freed.
      EXPECT_EQ(std::u16string(text), u"");
      heap->Free(text);
    }
  EXPECT_EQ(host->asked, 1);
  // Clearing makes the list forget that the module was missing, so the next GetComment asks again
  // and the count goes from 1 to 2.
  list->Clear(0);
  addTwo();
  WCHAR *text = nullptr;
  ASSERT_EQ(report->GetComment(1, heap, &text), S_OK);
  heap->Free(text);
  EXPECT_EQ(host->asked, 2);
  report->Release();
  heap->Release();
  host->Release();
}

}  // namespace

namespace {

// A comments module whose pane is a property page: the list's comment edit shows it in
// place of its own dialog.
class CFakeCommentPage final : public bFakeCommentFiles, public ICommentArray, public IPropertyPage {
 public:
  // The files, the capabilities, the comment array and the page are one object, so what the list
  // does to the page it was given can be read from the pointer the test holds.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_ICommentFiles)) *ppv = static_cast<ICommentFiles *>(this);
    else if (IsEqualGuid(riid, IID_IObjectCapabilites)) *ppv = static_cast<IObjectCapabilites *>(this);
    else if (IsEqualGuid(riid, IID_ICommentArray)) *ppv = static_cast<ICommentArray *>(this);
    else if (IsEqualGuid(riid, IID_IPropertyPage)) *ppv = static_cast<IPropertyPage *>(this);
    else return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT OpenFile(const WCHAR *path, ULONG *file) override {
    // A null path is stored as "(null)", to tell it apart from the empty string of a file that was
    // never opened.
    openedPath = path ? path : u"(null)";
    if (file) *file = 6;
    return S_OK;
  }
  // Reports no comments, so the edit must open the page for a segment that has none yet.
  HRESULT GetCount(ULONG *count) override {
    *count = 0;
    return S_FALSE;
  }
  HRESULT GetComment(ULONG, DWORD, IMalloc *, COMMENT_INFO *) override { return E_INVALIDARG; }
  // Records the file number and segment the list wants shown; the test compares them with the 6
  // from OpenFile and the entry's segment.
  HRESULT SetSegment(LONG file, LONG segment) override {
    shownFile = file;
    shownSegment = segment;
    return S_OK;
  }
  HRESULT GetSegmentCommentCount(ULONG, ULONG, ULONG *) override { return E_NOTIMPL; }
  HRESULT SetPageSite(IPropertyPageSite *) override { return S_OK; }
  HRESULT Activate(HWND parent, LPCRECT rect, BOOL modal) override {
    ++activations;
    // True only for a modal call without a rectangle; a modal call with one leaves it false.
    activatedModal = modal && !rect;
    owner = parent;
    return S_OK;
  }
  HRESULT Deactivate() override { return S_OK; }
  HRESULT GetPageInfo(PROPPAGEINFO *) override { return E_NOTIMPL; }
  HRESULT SetObjects(ULONG, IUnknown **) override { return S_OK; }
  HRESULT Show(UINT) override { return S_OK; }
  HRESULT Move(LPCRECT) override { return S_OK; }
  HRESULT IsPageDirty() override { return S_FALSE; }
  HRESULT Apply() override { return S_OK; }
  HRESULT Help(LPCOLESTR) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG *) override { return S_FALSE; }

  std::u16string openedPath;
  // Starts at -2, which is neither the 6 nor the 9 expected, so a SetSegment that never came is
  // noticed.
  LONG shownFile = -2, shownSegment = -2;
  int activations = 0;
  bool activatedModal = false;
  HWND owner = nullptr;
};

// Follows one edit through the module: the entry's path goes to OpenFile, which returns 6,
// SetSegment gets 6 and 9, and Activate gets the owner window. That the fake page was activated
// shows the edit went to the module.
TEST(ErrorListComments, TheCommentsModulesPageEditsTheCommentInPlaceOfTheOwnDialog) {
  auto *comments = new CFakeCommentPage;
  IErrorListReport *report = nullptr;
  ASSERT_EQ(CreateErrorList(nullptr, nullptr, IID_IErrorListReport, reinterpret_cast<void **>(&report)), S_OK);
  iErrorList *list = ErrorListOf(report);
  list->SetHost(static_cast<ICommentFiles *>(comments));
  ERROR_INFO info{};
  info.size = sizeof(info);
  info.flags = ERRINFO_SEGMENT | ERRINFO_SOURCEFILE;
  info.sourceFile = u"/doc.ttx";
  info.segment = 9;
  report->AddError(&info);
  list->Commit();
  list->SetModified(false);
  // A made-up handle: the fake page only stores it, and the test compares the value.
  const HWND owner = reinterpret_cast<HWND>(static_cast<intptr_t>(0x1234));
  list->EditComment(0, owner);
  EXPECT_EQ(comments->openedPath, u"/doc.ttx");
  EXPECT_EQ(comments->shownFile, 6);
  EXPECT_EQ(comments->shownSegment, 9);
  EXPECT_EQ(comments->activations, 1);
  EXPECT_TRUE(comments->activatedModal);
  EXPECT_EQ(comments->owner, owner);
  // The list holds one entry, so row 1 is the first row past the end and the activation count must
  // stay at 1.
  list->EditComment(1, owner);  // beyond the count: nothing
  EXPECT_EQ(comments->activations, 1);
  // Detaches the module from the list before both are released.
  list->SetHost(nullptr);
  report->Release();
  comments->Release();
}

}  // namespace
