// The comment side file of a TTX document ("<document>.comments"): its comments read
// into a store keyed by the position key of each unit's source Tuv, and the enumerator
// through which one segment's comments are read and added.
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

class CCommentStore {
 public:
  // Reads the side file's segments (records without a key or comments are dropped).
  void Read(IQVXmlNode *root, tStrPool<WCHAR> &pool);
  void Clear() { records.clear(); }
  // The record of the key (line, column of a unit's source Tuv), or null.
  const COMMENT_SEGMENT *Find(int32_t line, int32_t column) const;
  // Appends pooled texts to the record of the key, making it when there is none.
  void Add(int32_t line, int32_t column, const std::vector<const WCHAR *> &texts);
  size_t Count() const { return records.size(); }

 private:
  std::vector<COMMENT_SEGMENT> records;  // sorted by key
};
