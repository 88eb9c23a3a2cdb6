// The document-wide style table: a filter's style identifier of a segment becomes one
// document style number, fetched from the filter once per key and document.
#pragma once
#include <mutex>
#include <vector>
#include <interfaces/importfilter.h>
#include "objects/segstyle.h"

class CDocumentStyleTable {
 public:
  // The document number for the filter's style `style` of the segment; 0 stays 0, and 0
  // when the filter cannot give the style. The key holds the file index, so two files
  // whose filters number styles alike keep their own styles. The table's lock is never
  // held while the filter is asked.
  uint32_t AddStyle(UINT file, UINT indexInFile, uint32_t style, IImportFilterEdit *filter);
  // Replaces every style number of the array by the document's (length entries); a run
  // of equal numbers costs one look-up.
  void MapStyles(UINT file, UINT indexInFile, DWORD *styles, uint32_t length, IImportFilterEdit *filter);
  // Style n (1-based) into out; false past the table.
  bool GetStyle(uint32_t n, SEGMENT_STYLE *out) const;
  uint32_t Count() const;

 private:
  struct KEY {
    uint32_t file, indexInFile, style;
    uint32_t number;  // the document style number
  };
  // The position of the key in the sorted index, or where it belongs; true when found.
  bool Find(const KEY &key, size_t *at) const;

  mutable std::mutex lock;
  std::vector<KEY> keys;  // sorted by file, index in file, then style identifier
  CStyleTable styles;
};
