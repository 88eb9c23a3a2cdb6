// The document's filter groups: Files, segment status and markup.
#include "document/docgroups.h"

#include <interfaces/editdocument.h>
#include "document/document.h"
#include "texts.h"

namespace {
// Hands out the IFilterGroup part of a group with one reference added. Any result other than S_OK
// makes the calling QueryInterface fall through to bUnk, which then answers for the remaining
// interfaces and for a null ppv.
HRESULT AnswerGroup(IFilterGroup *group, REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (!IsEqualGuid(riid, IID_IFilterGroup)) return E_NOINTERFACE;
  *ppv = group;
  group->AddRef();
  return S_OK;
}

// The length is counted in UTF-16 units, without the terminator.
HRESULT Title(UINT number, const WCHAR **text, int *length) {
  if (!text || !length) return E_POINTER;
  *text = EditorText(number);
  *length = static_cast<int>(std::char_traits<char16_t>::length(*text));
  return S_OK;
}
}  // namespace

// ---- items with one text ----

CChoiceGroup::CChoiceGroup(UINT title, std::vector<UINT> texts)
    : titleText(title), itemTexts(std::move(texts)), checked(itemTexts.size(), 0) {}

HRESULT CChoiceGroup::QueryInterface(REFIID riid, void **ppv) {
  if (AnswerGroup(this, riid, ppv) == S_OK) return S_OK;
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT CChoiceGroup::GetTitle(const WCHAR **text, int *length) { return Title(titleText, text, length); }

HRESULT CChoiceGroup::GetCount(int *items) {
  if (!items) return E_POINTER;
  *items = static_cast<int>(itemTexts.size());
  return S_OK;
}

HRESULT CChoiceGroup::GetItem(int index, const WCHAR *const **texts, int *textCount, int *state) {
  if (!texts || !textCount || !state) return E_POINTER;
  if (index < 0 || static_cast<size_t>(index) >= itemTexts.size()) return E_INVALIDARG;
  // The pointer is kept in a member because the caller gets the address of the array, which must
  // outlive this call. The next GetItem overwrites it, so a caller has to use one item's text
  // before asking for another.
  columns[0] = EditorText(itemTexts[static_cast<size_t>(index)]);
  *texts = columns;
  *textCount = 1;
  *state = checked[static_cast<size_t>(index)];
  return S_OK;
}

HRESULT CChoiceGroup::SetChecked(int index, int state, int) {
  if (index < 0 || static_cast<size_t>(index) >= checked.size()) return E_INVALIDARG;
  // Any non-zero state is stored as 1.
  checked[static_cast<size_t>(index)] = state ? 1 : 0;
  return S_OK;
}

// This kind makes ApplyFilter fetch a SEGMENT_INFO for the segments it tests, which is what the
// derived groups' TestSegmentInfo reads.
HRESULT CChoiceGroup::GetKind(int *kinds) {
  if (!kinds) return E_POINTER;
  *kinds = FILTERKIND_INFO;
  return S_OK;
}

// ---- segment status ----

namespace {
// Entry i belongs to item i of CStatusGroup, so the order must follow the texts 284 to 292.
// TestSegmentInfo indexes this table by the item count, so a text added without a bit here would
// read past its end.
constexpr DWORD kStatusBits[] = {
    SEGMENTINFO_HASCOMMENTS,   SEGMENTINFO_RECORDEDCHANGE, SEGMENTINFO_HASFINDING,
    SEGMENTINFO_PROPERTY14,    SEGMENTINFO_PROPERTY20,     SEGMENTINFO_PROPERTY12,
    SEGMENTINFO_PROPERTY16,    SEGMENTINFO_PROPERTY19,     SEGMENTINFO_PROPERTY18,
};
// Parallel to the texts of CMarkupGroup in the same way. Each text number is 297 plus the state,
// so the last item pairs state 6 with text 303, and the position in the table is not the state
// itself.
constexpr int kMarkupStates[] = {0, 1, 2, 3, 6};
}  // namespace

CStatusGroup::CStatusGroup() : CChoiceGroup(283, {284, 285, 286, 287, 288, 289, 290, 291, 292}) {}

// Checked items are alternatives: with items 0 and 2 checked, a segment that has only
// SEGMENTINFO_HASFINDING passes at i = 2. With nothing checked the group lets everything through.
HRESULT CStatusGroup::TestSegmentInfo(UINT, SEGMENT_INFO *info, int) {
  if (!info) return E_POINTER;
  bool any = false;
  for (size_t i = 0; i < checked.size(); ++i) {
    if (!checked[i]) continue;
    any = true;
    if (info->flags & kStatusBits[i]) return S_OK;
  }
  return any ? 1 : S_OK;
}

CMarkupGroup::CMarkupGroup() : CChoiceGroup(296, {297, 298, 299, 300, 303}) {}

// With only the last item checked, state 6 passes and state 3 gives 1. The flag is tested first
// because markupState counts only when the record says that it is filled; 0 is itself a valid
// state.
HRESULT CMarkupGroup::TestSegmentInfo(UINT, SEGMENT_INFO *info, int) {
  if (!info) return E_POINTER;
  if (!(info->flags & SEGMENTINFO_MARKUPSTATE)) return S_OK;
  bool any = false;
  for (size_t i = 0; i < checked.size(); ++i) {
    if (!checked[i]) continue;
    any = true;
    if (static_cast<int>(info->markupState) == kMarkupStates[i]) return S_OK;
  }
  return any ? 1 : S_OK;
}

// ---- files ----

HRESULT CFilesGroup::QueryInterface(REFIID riid, void **ppv) {
  if (AnswerGroup(this, riid, ppv) == S_OK) return S_OK;
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT CFilesGroup::GetTitle(const WCHAR **text, int *length) { return Title(248, text, length); }

HRESULT CFilesGroup::GetCount(int *items) {
  if (!items) return E_POINTER;
  *items = document ? static_cast<int>(document->FileCount()) : 0;
  return S_OK;
}

HRESULT CFilesGroup::GetItem(int index, const WCHAR *const **texts, int *textCount, int *state) {
  if (!texts || !textCount || !state) return E_POINTER;
  if (!document || index < 0 || static_cast<UINT>(index) >= document->FileCount()) return E_INVALIDARG;
  const DOCUMENT_FILE &file = document->File(static_cast<UINT>(index));
  try {
    // Both separators are accepted, so "a\b/c.x" gives "c.x". The name is held in a member so that
    // the pointer in columns stays valid after the return, until the next GetItem replaces it.
    const size_t cut = file.source.find_last_of(u"\\/");
    name = cut == std::u16string::npos ? file.source : file.source.substr(cut + 1);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  columns[0] = name.c_str();
  *texts = columns;
  *textCount = 1;
  *state = (file.flags & DOCFILE_CHECKED) ? 1 : 0;
  return S_OK;
}

// The group holds no check state of its own. It passes the change to the document, and GetItem and
// TestFile read the file's flag there.
HRESULT CFilesGroup::SetChecked(int index, int state, int) {
  if (!document || index < 0 || static_cast<UINT>(index) >= document->FileCount()) return E_INVALIDARG;
  document->CheckFile(static_cast<UINT>(index), state != 0);
  return S_OK;
}

HRESULT CFilesGroup::TestFile(int, const WCHAR *path, int length) {
  // A detached group excludes every path.
  if (!document || !path) return 1;
  const size_t n = length >= 0 ? static_cast<size_t>(length) : std::char_traits<char16_t>::length(path);
  for (UINT i = 0; i < document->FileCount(); ++i) {
    const DOCUMENT_FILE &file = document->File(i);
    // The comparison is exact, including case. The loop goes on past an unchecked file with the
    // same path, so when two files share a path one checked entry is enough to pass.
    if (file.source.size() == n && file.source.compare(0, n, path, n) == 0 && (file.flags & DOCFILE_CHECKED))
      return S_OK;
  }
  return 1;
}

HRESULT CFilesGroup::GetKind(int *kinds) {
  if (!kinds) return E_POINTER;
  *kinds = FILTERKIND_FILE;
  return S_OK;
}
