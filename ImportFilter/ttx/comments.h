// The comment side file of a TTX document ("<document>.comments"): its comments read
// into a store keyed by the position key of each unit's source Tuv, and merged back
// into the side-file document for saving.
#pragma once
#include <vector>
#include <interfaces/importfilter.h>
#include <interfaces/xmldom.h>
#include "objects/strpool.h"

// One segment's comments: the key (paragraphs and offsets) and the pooled texts.
struct COMMENT_SEGMENT {
  int32_t startParagraph, endParagraph, startOffset, endOffset;
  std::vector<const WCHAR *> texts;
};

// What new comments are written with.
struct COMMENT_INFO {
  const WCHAR *fileName;  // the document's full path
  int32_t severity;       // 1 "Low", 2 "Medium", 3 "High"; others write none
  const WCHAR *user;      // null: none written
  const WCHAR *date;      // null: none written
};

class CCommentStore {
 public:
  CCommentStore() = default;
  CCommentStore(const CCommentStore &) = delete;
  CCommentStore &operator=(const CCommentStore &) = delete;
  ~CCommentStore();

  // Reads the side-file document's segments and keeps the document for merging
  // (records without a key or comments are dropped).
  void Read(IQVXmlDocument *document, tStrPool<WCHAR> &pool);
  // Forgets the records and the side-file document.
  void Clear();
  // The record of the key (line, column of a unit's source Tuv), or null.
  const COMMENT_SEGMENT *Find(int32_t line, int32_t column) const;
  // Appends pooled texts to the record of the key, making it when there is none.
  void Add(int32_t line, int32_t column, const std::vector<const WCHAR *> &texts);
  size_t Count() const { return records.size(); }
  // Whether there is any comment to keep: a record, or a "Comment" element anywhere in the
  // side-file document read.
  bool HoldsComments() const;

  // The side-file document: the one read, or null before the first merge.
  IQVXmlDocument *Document() const { return document; }
  // Merges every comment of the store into the side-file document; a fresh one made
  // by `fresh` (with "File", "Comments" and "Segments") when none was read. Comments
  // already in the file are never changed; only the ones behind them are appended.
  HRESULT Merge(const COMMENT_INFO &info, HRESULT (*fresh)(IQVXmlDocument **));

 private:
  std::vector<COMMENT_SEGMENT> records;  // sorted by key
  IQVXmlDocument *document = nullptr;
};

// The local time as the side file writes it ("2024-01-31T09:05:00").
std::u16string CommentDate();
