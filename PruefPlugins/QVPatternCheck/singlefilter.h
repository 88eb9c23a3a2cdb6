// The display-mode filters of the single-file page: which rows and predefined option sets a
// display mode keeps, and the side flags it forces on every kept row and on the edit row.
#pragma once
#include "rows.h"

// Display modes 0 to 5: simple (0 to 2) or multiple (3 to 5); text (0, 3), regular
// expressions (1, 4) or both (2, 5).
class bFilterSingle : public vExDataFilter {
 public:
  explicit bFilterSingle(int displayMode) : mode(displayMode) {}
  BOOL AcceptRow(const _EXPRESSION_DATA &row, void *) override { return Accept(row.flag, row.srcflg, row.dstflg); }
  // Flag 0x1 of both sides cleared (text modes) or set (regular-expression modes); a side
  // that is a regular expression then loses flag 0x2. Counts the flag words changed.
  void Adjust(_EXPRESSION_DATA &row) override;
  int DisplayMode() const { return mode; }
  UINT Changes() const { return changes; }
  static bool IsTextMode(int mode) { return mode == 0 || mode == 3; }
  static bool IsRegexMode(int mode) { return mode == 1 || mode == 4; }
  static bool IsSimpleMode(int mode) { return mode >= 0 && mode <= 2; }

 protected:
  int mode;
  UINT changes = 0;

 private:
  DWORD AdjustSide(DWORD flags) const;
};

// Below administrator level: a text mode keeps what has no regular-expression side, a
// regular-expression mode what has two, the other modes everything.
class CFilterSingleNormal final : public bFilterSingle {
 public:
  using bFilterSingle::bFilterSingle;
  BOOL Accept(DWORD rowFlags, DWORD sourceFlags, DWORD targetFlags) override;
};

// At administrator level every row and set is kept (the flags are forced all the same).
class CFilterSingleAdmin final : public bFilterSingle {
 public:
  using bFilterSingle::bFilterSingle;
  BOOL Accept(DWORD, DWORD, DWORD) override { return TRUE; }
};
