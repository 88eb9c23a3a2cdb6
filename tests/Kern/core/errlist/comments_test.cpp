// Comments of entries from the comments module's side files, when the host offers it.
#include <gtest/gtest.h>

#include <string>
#include <interfaces/comments.h>
#include "errlist.h"
#include "objects/alloc.h"
#include "objects/strings.h"

namespace {

// The comments module as the list sees it: one segment of one document has two comments.
class CFakeComments final : public bUnk, public ICommentFiles, public IObjectCapabilites, public ICommentEnumSegment {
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
  HRESULT CloseAll() override { return S_OK; }
  HRESULT IsModified() override { return S_FALSE; }
  HRESULT OpenFile(const WCHAR *path, ULONG *file) override {
    ++opened;
    if (std::u16string(path) != u"/doc.ttx") return E_FAIL;
    if (file) *file = 4;
    return S_OK;
  }
  HRESULT SaveFile(const WCHAR *) override { return S_OK; }
  HRESULT SaveAll() override { return S_OK; }
  HRESULT SaveModified() override { return S_OK; }
  HRESULT CreateObject(IUnknown *, REFIID riid, void **ppv) override { return QueryInterface(riid, ppv); }
  HRESULT GetCapabilities() override { return E_NOTIMPL; }
  HRESULT Reserved() override { return E_NOTIMPL; }
  HRESULT Select(ULONG file, ULONG segment) override {
    selected = file == 4 && segment == 2;
    return selected ? S_OK : S_FALSE;
  }
  HRESULT GetCount(ULONG *count) override {
    *count = selected ? 2 : 0;
    return *count ? S_OK : S_FALSE;
  }
  HRESULT GetComment(ULONG position, DWORD wanted, IMalloc *allocator, COMMENT_INFO *info) override {
    if (!selected || position > 1 || !(wanted & COMMENTINFO_TEXT)) return E_INVALIDARG;
    int n = 0;
    WCHAR *text = nullptr;
    AllocStringCopy(&text, &n, allocator, position == 1 ? u"newest" : u"oldest", -1);
    info->text = text;
    info->flags = COMMENTINFO_TEXT;
    return S_OK;
  }
  int opened = 0;
  bool selected = false;
};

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
  heap->Free(text);
  EXPECT_EQ(report->GetComment(1, heap, &text), E_FAIL);  // no side file for the document
  EXPECT_EQ(report->GetComment(2, heap, &text), E_FAIL);  // no comment for the segment
  EXPECT_EQ(comments->opened, 3);
  report->Release();
  heap->Release();
  comments->Release();
}

}  // namespace
