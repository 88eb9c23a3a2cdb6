// ErrorIdTable: a module's constant rows of dotted error identifiers ("1.6.1.8") with
// their interface-text numbers, looked up through an index sorted by identifier.
#pragma once
#include "objects/arr.h"

struct ERRORID_ROW {
  const WCHAR *id;  // zero-closed; null counts as the empty text
  UINT number;      // interface-text number of the error's description
};

class ErrorIdTable {
 public:
  // rows[0] is the owner's head row; the errorCount error rows follow it.
  ErrorIdTable(const ERRORID_ROW *rows, UINT errorCount);
  template <size_t N>
  explicit ErrorIdTable(const ERRORID_ROW (&rows)[N]) : ErrorIdTable(rows, static_cast<UINT>(N - 1)) {
    static_assert(N >= 1, "the head row comes first");
  }
  ErrorIdTable(const ErrorIdTable &) = delete;
  ErrorIdTable &operator=(const ErrorIdTable &) = delete;

  typedef int (*PFN_FILTER)(const ERRORID_ROW *row, void *userData);

  UINT Count() const { return rowCount; }
  const ERRORID_ROW *Head() const { return head; }
  // Identifier of the accepted row n (from 0) in identifier order; the empty text when
  // fewer rows are accepted. A null filter accepts every row.
  const WCHAR *GetNth(UINT n, PFN_FILTER filter = nullptr, void *userData = nullptr) const;
  // Number of the row whose identifier equals the text exactly; 0 when there is none.
  UINT Lookup(const WCHAR *id) const;

  // Code unit by code unit as unsigned 16-bit numbers; a beginning sorts before the
  // longer text ("1.6.1.10" before "1.6.1.9"). -1, 0 or 1.
  static int CompareIds(const WCHAR *a, const WCHAR *b);

 private:
  const ERRORID_ROW *head;
  const ERRORID_ROW *rows;
  UINT rowCount;
  tArr<UINT> index;
};
