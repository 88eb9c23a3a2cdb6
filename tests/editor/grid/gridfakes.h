// In-memory stand-ins for the grid's events and commands tests: a document of a few rows
// with coded texts, comments and file positions, and an editor host that records the
// events broadcast, keeps an undo stack, a suggestion list, a comment text pane and a
// markup host of findings.
#pragma once
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include <interfaces/comments.h>
#include <interfaces/editdocument.h>
#include <interfaces/editgrid.h>
#include <interfaces/markup.h>
#include <interfaces/suggestion.h>
#include <interfaces/tools.h>
#include "objects/undo.h"
#include "objects/unk.h"

namespace gridfakes {

struct FAKE_ROW {
  std::u16string source, target;
  // One mark belongs to each character of the text. A list shorter than its text is read as 0 for
  // the rest.
  std::vector<DWORD> sourceMarks, targetMarks;  // empty: all 0
  // Independent of the row's place in the vector, so tests can give the two different values.
  int indexInFile = 0;
  std::u16string comment;
};

// Returns a block the caller has to free with the same allocator, or null if there is no memory.
// The length comes from the string, so "abcd" takes five characters with the closing zero, and
// zeros inside the text survive.
inline WCHAR *CopyText(IMalloc *allocator, const std::u16string &text) {
  auto *block = static_cast<WCHAR *>(allocator->Alloc((text.size() + 1) * sizeof(WCHAR)));
  if (!block) return nullptr;
  std::memcpy(block, text.data(), text.size() * sizeof(WCHAR));
  block[text.size()] = 0;
  return block;
}

// Copies one entry more than the text has characters, matching the text's closing zero. Marks 0,
// 0, 0x80000 with length 5 become 0, 0, 0x80000, 0, 0, 0.
inline DWORD *CopyMarks(IMalloc *allocator, const std::vector<DWORD> &marks, size_t length) {
  auto *block = static_cast<DWORD *>(allocator->Alloc((length + 1) * sizeof(DWORD)));
  if (!block) return nullptr;
  for (size_t i = 0; i <= length; ++i) block[i] = i < marks.size() ? marks[i] : 0;
  return block;
}

class FakeDocument final : public bUnk, public IEditDocument, public IEditDocumentIndex {
 public:
  explicit FakeDocument(std::vector<FAKE_ROW> given) : rows(std::move(given)) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IEditDocument)) {
      *ppv = static_cast<IEditDocument *>(this);
    } else if (ppv && IsEqualGuid(riid, IID_IEditDocumentIndex)) {
      *ppv = static_cast<IEditDocumentIndex *>(this);
    } else {
      return bUnk::QueryInterface(riid, ppv);
    }
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Lock() override { return S_OK; }
  HRESULT Unlock() override { return S_OK; }
  // Gives the smaller of the real and the reported count. With three rows the default limit gives
  // 3, while a limit of 2 gives 2 and row 2 can still be read.
  HRESULT GetSegmentCount(UINT *count) override {
    *count = std::min(static_cast<UINT>(rows.size()), reportedCount);
    return S_OK;
  }
  // The two single-text reads are not provided, so a view tested with this document has to read
  // through GetSegmentFull.
  HRESULT GetSourceText(UINT, IMalloc *, WCHAR **, int *) override { return E_NOTIMPL; }
  HRESULT GetTargetText(UINT, IMalloc *, WCHAR **, int *) override { return E_NOTIMPL; }
  HRESULT GetSegmentFull(UINT row, IMalloc *allocator, SEGMENT_FULL *segment) override {
    // Checked against the real rows and not the reported count, so a successful read does not show
    // that the row is within the count.
    if (row >= rows.size()) return E_FAIL;
    const FAKE_ROW &r = rows[row];
    // All four blocks pass to the caller, who frees them. The lengths leave out the closing zero.
    segment->sourceText = CopyText(allocator, r.source);
    segment->sourceMarks = CopyMarks(allocator, r.sourceMarks, r.source.size());
    segment->sourceLength = static_cast<uint32_t>(r.source.size());
    segment->targetText = CopyText(allocator, r.target);
    segment->targetMarks = CopyMarks(allocator, r.targetMarks, r.target.size());
    segment->targetLength = static_cast<uint32_t>(r.target.size());
    return S_OK;
  }
  // Stores the target and its marks. The source in the given segment is ignored, so an edit cannot
  // alter it here.
  HRESULT SetSegmentFull(UINT row, SEGMENT_FULL *segment) override {
    if (row >= rows.size() || !segment) return E_FAIL;
    FAKE_ROW &r = rows[row];
    // Copies by length, so the text needs no closing zero. A null text stands for an empty one and
    // must come with length 0.
    r.target.assign(segment->targetText ? segment->targetText : u"", segment->targetLength);
    // Reset to zeros of the new length first, so marks of the old text cannot linger when the
    // caller passes none.
    r.targetMarks.assign(segment->targetLength, 0);
    if (segment->targetMarks)
      std::memcpy(r.targetMarks.data(), segment->targetMarks, segment->targetLength * sizeof(DWORD));
    // Counts the writes that succeeded, so a test can tell a text written back unchanged from one
    // not written at all.
    ++writes;
    return S_OK;
  }
  HRESULT GetSegmentInfo(UINT row, IMalloc *allocator, SEGMENT_INFO *info) override {
    if (row >= rows.size()) return E_FAIL;
    // The flags field carries the request in and the answer out, so the request is saved before it
    // is overwritten.
    const DWORD asked = info->flags;
    info->flags = SEGMENTINFO_POSITION;
    info->indexInFile = static_cast<uint32_t>(rows[row].indexInFile);
    info->fileIndex = 0;
    if (asked & SEGMENTINFO_FILENAME) {
      info->fileName = CopyText(allocator, u"a.ttx");
      info->fileCount = 1;
      info->flags |= SEGMENTINFO_FILENAME;
    }
    // A row without a comment leaves the flag clear and the pointer untouched, so the caller must
    // check the flags before using the text.
    if ((asked & SEGMENTINFO_COMMENTTEXT) && !rows[row].comment.empty()) {
      info->comments = CopyText(allocator, rows[row].comment);
      info->flags |= SEGMENTINFO_COMMENTTEXT | SEGMENTINFO_HASCOMMENTS;
    }
    return S_OK;
  }
  HRESULT SetSegmentInfo(UINT row, SEGMENT_INFO *info) override {
    if (row >= rows.size() || !info) return E_FAIL;
    // Recorded before anything is applied, so a write that carries no comment text is also seen.
    infoWrites.push_back({row, info->flags});
    if ((info->flags & SEGMENTINFO_COMMENTTEXT) && info->comments) rows[row].comment = info->comments;
    return S_OK;
  }
  HRESULT EnumStyles(UINT, SEGMENT_STYLE *) override { return S_FALSE; }
  HRESULT GetSourceTagInfo(UINT, ULONG, ULONG, IMalloc *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetTargetTagInfo(UINT, ULONG, ULONG, IMalloc *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  HRESULT FindSegment(const WCHAR *, UINT, UINT *) override { return E_NOTIMPL; }
  HRESULT GetSegmentInterface(UINT, int *, REFIID, void **ppv) override {
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT SetFilter(IUnknown *) override { return E_NOTIMPL; }
  // IEditDocumentIndex: one file, the rows' own indexes in it.
  HRESULT RowToFile(UINT row, UINT *file, UINT *indexInFile) override {
    if (row >= rows.size()) return E_FAIL;
    *file = 0;
    *indexInFile = static_cast<UINT>(rows[row].indexInFile);
    return S_OK;
  }
  HRESULT FileToRow(UINT file, UINT indexInFile, UINT *row) override {
    *row = UINT(-1);
    // The first row with the index wins if two share it. Without a match the row stays UINT(-1)
    // and the answer is S_FALSE, which does not count as a failure.
    for (size_t i = 0; i < rows.size(); ++i)
      if (file == 0 && static_cast<UINT>(rows[i].indexInFile) == indexInFile) {
        *row = static_cast<UINT>(i);
        return S_OK;
      }
    return S_FALSE;
  }

  struct INFO_WRITE {
    UINT row;
    DWORD flags;
  };
  std::vector<FAKE_ROW> rows;
  std::vector<INFO_WRITE> infoWrites;
  int writes = 0;
  // Fewer rows than it can read: a caller must not go by what a read answers.
  UINT reportedCount = UINT(-1);
};

// Findings of segment "a.ttx" / index in file: each with its colour (or none) and its
// suggestions.
struct FAKE_FINDING {
  // Compared with the segment in the key, so this is the index in the file and not a row number.
  int indexInFile;
  // When false, the colour is not reported even if asked for, and the view has to choose one.
  bool colored;
  COLORREF color;
  std::u16string text;
  std::vector<std::u16string> suggestions;
};

class FakeMarkupHost final : public bUnk, public IBilingualMarkupHost {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IBilingualMarkupHost)) {
      *ppv = static_cast<IBilingualMarkupHost *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetSite(IUnknown *given) override {
    site = given;  // not held: the view lets go of this host before it goes
    return S_OK;
  }
  HRESULT GetSourceInfo(const MARKUP_KEY *, MARKUP_SOURCE_INFO *) override { return E_NOTIMPL; }
  // Looks up the finding by its occurrence within one segment, then reports what was asked for and
  // is there. The flags are the request on entry and the answer on return.
  HRESULT GetTargetInfo(const MARKUP_KEY *key, MARKUP_TARGET_INFO *info) override {
    if (!key || !info) return E_POINTER;
    int seen = 0;
    for (const FAKE_FINDING &f : findings) {
      if (f.indexInFile != key->segment) continue;
      // The counter moves on only for findings of this segment. With findings for segments 7, 8,
      // 7, occurrence 1 of segment 7 is the third entry.
      if (seen++ != key->occurrence) continue;
      const uint32_t wanted = info->flags;
      info->flags = 0;
      if ((wanted & MARKUP_COLOR) && f.colored) info->flags |= MARKUP_COLOR, info->color = f.color;
      // The text is borrowed from the finding: the caller must not free it, and it lasts as long
      // as the findings stay unchanged.
      if (wanted & MARKUP_TYPE) info->flags |= MARKUP_TYPE, info->type = f.text.c_str();
      if ((wanted & MARKUP_SUGGESTIONS) && info->allocator && !f.suggestions.empty()) {
        // Everything goes into one block, a table of pointers followed by the texts, so the caller
        // frees it once. For "b" and "c" that is two pointers plus two texts of two characters
        // each, the closing zeros included.
        size_t bytes = f.suggestions.size() * sizeof(WCHAR *);
        for (const auto &s : f.suggestions) bytes += (s.size() + 1) * sizeof(WCHAR);
        auto *block = static_cast<BYTE *>(info->allocator->Alloc(bytes));
        auto **pointers = reinterpret_cast<WCHAR **>(block);
        auto *texts = reinterpret_cast<WCHAR *>(block + f.suggestions.size() * sizeof(WCHAR *));
        for (size_t i = 0; i < f.suggestions.size(); ++i) {
          // Each pointer leads into the same block, so none of them may be freed separately.
          pointers[i] = texts;
          std::memcpy(texts, f.suggestions[i].c_str(), (f.suggestions[i].size() + 1) * sizeof(WCHAR));
          texts += f.suggestions[i].size() + 1;
        }
        info->suggestions = pointers;
        info->count = static_cast<uint32_t>(f.suggestions.size());
        info->flags |= MARKUP_SUGGESTIONS;
      }
      // S_FALSE means the finding exists but has none of the things asked for, unlike the failure
      // below.
      return info->flags ? S_OK : S_FALSE;
    }
    // There is no such occurrence, which lets a caller counting up from 0 find the end.
    return E_INVALIDARG;
  }
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT Reserved3() override { return E_NOTIMPL; }

  std::vector<FAKE_FINDING> findings;
  IUnknown *site = nullptr;
};

// The editor host: events heard, an undo stack (optional), the suggestion list, the comment
// text pane and the markup host (optional).
class FakeHost final : public bUnk,
                       public IHostDepends,
                       public IEditorBroadcast,
                       public ISuggestionList,
                       public ICommentTextPane,
                       public ICommentFiles,
                       public ICommentArray {
 public:
  // The undo stack reports to this host as its target, so a host made with one needs Close before
  // its last release.
  explicit FakeHost(bool withUndo) {
    if (withUndo) {
      undo = new iUndo;
      undo->SetTarget(static_cast<IEditorBroadcast *>(this));
    }
  }
  // Releases the markup host, which a test hands over by storing it here. The undo stack is not
  // handled at this point because Close has dealt with it.
  ~FakeHost() override {
    if (markup) markup->Release();
  }
  // The stack holds this host as its target: it lets go first.
  void Close() {
    if (undo) {
      undo->SetTarget(nullptr);
      undo->Release();
      // Makes a second Close harmless and lets a later request for the undo stack end in
      // E_NOINTERFACE.
      undo = nullptr;
    }
  }
  // Answers just the two interfaces by which the host itself is known. The list, the panes and the
  // stack are reached through QueryHostInterface.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IHostDepends)) {
      *ppv = static_cast<IHostDepends *>(this);
    } else if (ppv && IsEqualGuid(riid, IID_IEditorBroadcast)) {
      *ppv = static_cast<IEditorBroadcast *>(this);
    } else {
      return bUnk::QueryInterface(riid, ppv);
    }
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override {
    *ppv = nullptr;
    // Stays null for an unknown interface and for an optional part the test left out, so the view
    // meets the same E_NOINTERFACE in both cases.
    IUnknown *face = nullptr;
    if (IsEqualGuid(riid, IID_IEditorBroadcast)) face = static_cast<IEditorBroadcast *>(this);
    else if (IsEqualGuid(riid, IID_ISuggestionList)) face = static_cast<ISuggestionList *>(this);
    else if (IsEqualGuid(riid, IID_ICommentTextPane)) face = static_cast<ICommentTextPane *>(this);
    else if (IsEqualGuid(riid, IID_IUndo) && undo) face = static_cast<IUndo *>(undo);
    else if (IsEqualGuid(riid, IID_IBilingualMarkupHost) && markup)
      face = static_cast<IBilingualMarkupHost *>(markup);
    else if (IsEqualGuid(riid, IID_ICommentFiles) && withComments) face = static_cast<ICommentFiles *>(this);
    else if (IsEqualGuid(riid, IID_ICommentArray) && withComments) face = static_cast<ICommentArray *>(this);
    if (!face) return E_NOINTERFACE;
    // Counts on the object behind the interface, as the undo stack and the markup host have
    // reference counts of their own.
    face->AddRef();
    *ppv = face;
    return S_OK;
  }
  // Keeps the code and drops the sender and the data. Nothing is sent back to the view, so a test
  // that needs the event to arrive must deliver it itself.
  HRESULT Broadcast(IUnknown *, UINT code, void *) override {
    codes.push_back(code);
    return S_OK;
  }
  HRESULT Clear() override {
    // Counted even if the list was already empty, so tests can see the call itself.
    ++clears;
    items.clear();
    return S_OK;
  }
  HRESULT AddItem(ULONG index, const SUGGESTION_ITEM *item) override {
    // The text pointer counts only together with its flag, so an item that sets one without the
    // other is refused.
    if (!item || !(item->flags & SUGGESTION_TEXT) || !item->text) return E_INVALIDARG;
    items.push_back({index, item->text});
    return S_OK;
  }
  HRESULT SetText(const WCHAR *text, int length) override {
    // A null text empties the pane whatever length is given.
    shown.assign(text ? text : u"", text ? static_cast<size_t>(length) : 0);
    return S_OK;
  }
  HRESULT GetText(IMalloc *allocator, WCHAR **text, int *length) override {
    *text = CopyText(allocator, edited);
    *length = static_cast<int>(edited.size());
    // The text is handed out in both cases and the caller frees it. The result alone tells whether
    // the user changed it.
    return editedChanged ? S_OK : S_FALSE;
  }
  // ICommentFiles: the documents opened; ICommentArray: the segment shown.
  HRESULT CloseAll() override { return S_OK; }
  HRESULT IsModified() override { return S_FALSE; }
  HRESULT OpenFile(const WCHAR *path, ULONG *) override {
    opened.push_back(path ? path : u"");
    return S_OK;
  }
  HRESULT SaveFile(const WCHAR *) override { return S_OK; }
  HRESULT SaveAll() override { return S_OK; }
  HRESULT SaveModified() override { return S_OK; }
  HRESULT GetCount(ULONG *count) override { return *count = 0, S_OK; }
  HRESULT GetComment(ULONG, DWORD, IMalloc *, COMMENT_INFO *) override { return E_INVALIDARG; }
  HRESULT SetSegment(LONG file, LONG segment) override {
    shownSegment = {file, segment};
    return S_OK;
  }
  HRESULT GetSegmentCommentCount(ULONG, ULONG, ULONG *count) override { return *count = 0, S_OK; }
  // Counts since the codes were last cleared, so a test with several cases has to empty the list
  // between them.
  int Heard(UINT code) const {
    int n = 0;
    for (UINT c : codes) n += c == code ? 1 : 0;
    return n;
  }

  struct ITEM {
    ULONG index;
    std::u16string text;
  };
  iUndo *undo = nullptr;
  FakeMarkupHost *markup = nullptr;
  std::vector<UINT> codes;
  int clears = 0;
  std::vector<ITEM> items;
  std::u16string shown, edited;
  bool editedChanged = false;
  bool withComments = false;
  std::vector<std::u16string> opened;
  // Starts at a pair that differs from -1, -1, which the view sends for no segment, so a missing
  // call is not mistaken for that.
  std::pair<LONG, LONG> shownSegment{-2, -2};
};

}  // namespace gridfakes
