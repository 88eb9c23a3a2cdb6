// The comment element of the scripts.
#include "element.h"

#include "automation/dispargs.h"
#include "objects/guarded.h"

// Answers scripts about one comment, which it knows only by its index in the store. GetDispID
// turns a member name into an id, and InvokeEx passes that id to Read or Text, which ask the store
// again on each call, so an element kept by a script shows later changes. The names here stand in
// the order of the Member ids, so a new member belongs at the same place in both.
const WCHAR iQVCommentElement::kMemberList[] = u"Index,SegmentIndex,FileName,CommentFile,Comment,Original";

iQVCommentElement::iQVCommentElement(IUnknown *owner, const CCommentStore *store, ULONG index)
    : owner(owner), store(store), index(index) {
  owner->AddRef();
}

iQVCommentElement::~iQVCommentElement() { owner->Release(); }

HRESULT iQVCommentElement::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!id) return E_POINTER;
  return FindDispIDInList(name ? name : g_emptyText, grfdex, id, 0, kMemberList);
}

bool iQVCommentElement::Read(DWORD wanted, COMMENT_INFO &info) const {
  info = COMMENT_INFO{};
  info.size = sizeof(info);
  // S_FALSE counts as a failure here, so Text then hands on a null text and SegmentIndex gives -1.
  return store->GetCommentInfo(index, wanted, &info) == S_OK;
}

HRESULT iQVCommentElement::Text(DWORD wanted, VARIANT *result) const {
  COMMENT_INFO info;
  const WCHAR *text = nullptr;
  if (Read(wanted, info)) {
    switch (wanted) {
      case COMMENTINFO_TEXT: text = info.text; break;
      case COMMENTINFO_DOCUMENT: text = info.documentPath; break;
      case COMMENTINFO_SIDEFILE: text = info.sideFilePath; break;
      default: text = info.original; break;
    }
  }
  return VariantSetString(result, text);
}

HRESULT iQVCommentElement::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                    EXCEPINFO *excep, IServiceProvider *caller) {
  return Guarded([&]() -> HRESULT {
    switch (id) {
      case kIndex: return VariantSetUInt(result, index);
      case kSegmentIndex: {
        COMMENT_INFO info;
        // A comment without a segment gives a signed -1; cast like the others it would reach the
        // script as 4294967295.
        if (!Read(COMMENTINFO_SEGMENT, info) || info.segment == -1) return VariantSetInt(result, -1);
        return VariantSetUInt(result, static_cast<UINT>(info.segment));
      }
      case kFileName: return Text(COMMENTINFO_DOCUMENT, result);
      case kCommentFile: return Text(COMMENTINFO_SIDEFILE, result);
      case kComment: return Text(COMMENTINFO_TEXT, result);
      case kOriginal: return Text(COMMENTINFO_ORIGINAL, result);
      default: return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
    }
  });
}
