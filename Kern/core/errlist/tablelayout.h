// Column layouts of the error table: the state of one column, the column-information record
// the list gives out, the placement rule that turns column states into shown columns and
// widths, and the saved layouts that the built-in list forms put aside while they are shown.
#pragma once
#include <cstdint>
#include <vector>
#include <interfaces/errorlist.h>
#include <win32/types.h>
#include "objects/arr.h"

// The state of one column; also the stored form (12 bytes, little-endian) of the profile
// value "Order", record i for column identifier i.
struct _ERRLIST_COLSTATE {
  int32_t visible;   // 1 shown, 0 hidden
  int32_t position;  // display position; only positions below 15 can be shown
  int32_t width;     // pixels
};
static_assert(sizeof(_ERRLIST_COLSTATE) == 12);

// One column as viErrorList::GetColumnInfo gives it out.
struct ERRLIST_COLINFO {
  int32_t visible;
  int32_t position;  // a hidden column: its identifier plus the number of shown columns
  int32_t width;
  WCHAR title[256];
  WCHAR name[256];  // the column's key name: "#", "Segment", "ErrorType", ...
};
static_assert(sizeof(ERRLIST_COLINFO) == 1036);

// The profile section and values of the layout.
inline constexpr WCHAR kTableViewSection[] = u"TableView";
inline constexpr WCHAR kOrderValue[] = u"Order";
inline constexpr WCHAR kAutoWidthValue[] = u"ColAutoWidth";
// The records "Order" holds: the columns 0 to 14.
constexpr unsigned kStoredColumns = 15;

// A width as the width table keeps it: 0 becomes 128, below 32 becomes 32.
int32_t StoredColumnWidth(int32_t width);

// The key name of a column identifier 0 to 14; empty for others.
const WCHAR *ColumnKeyName(unsigned id);

// Places the columns of up to 16 states (later records are not looked at): visible records
// at positions below 15 come first in the order of their positions and are renumbered 0, 1,
// 2 ...; the others (and the group column 15) are hidden and numbered after them. `visible` receives the shown column
// identifiers in display order (empty when none is shown) and widths[p] the stored width of
// the column shown at position p.
void PlaceColumns(std::vector<_ERRLIST_COLSTATE> &states, std::vector<int> &visible, int32_t (&widths)[16]);

// A layout put aside: the column states of the list and the table's style.
class vListLayout {
 public:
  virtual ~vListLayout() = default;
  virtual void Reserved1() {}
  virtual void Reserved2() {}
  // Keeps the list's current column states and the table's style (0 without a table or
  // when it cannot be read).
  virtual HRESULT Save(viErrorList *list, IUnknown *table);
  // Puts the kept states back on the list and the table's style on the table.
  virtual HRESULT Restore(viErrorList *list, IUnknown *table);
  // Puts the built-in layout on the list and the table (a table is needed).
  virtual HRESULT ApplyDefault(viErrorList *list, IUnknown *table) = 0;

  const tArr<_ERRLIST_COLSTATE> &States() const { return states; }
  int32_t Style() const { return style; }

 protected:
  // The kept states with `shown` made visible at their positions and widths, the others
  // hidden; applied with the style.
  HRESULT ApplyShown(viErrorList *list, IUnknown *table, const _ERRLIST_COLSTATE (&shown)[16], DWORD style);

  tArr<_ERRLIST_COLSTATE> states;
  int32_t style = 0;
};

// The usual form: segment, type, message, value, state and file with automatic widths.
class CListNormal final : public vListLayout {
 public:
  HRESULT ApplyDefault(viErrorList *list, IUnknown *table) override;
};

// Segment, type, source and target texts and file at fixed widths.
class CListSourceTarget final : public vListLayout {
 public:
  HRESULT ApplyDefault(viErrorList *list, IUnknown *table) override;
};

// The list form the active checks want: every check that names one wants source and target
// (form 2) gives the source-and-target layout, anything else the usual one.
constexpr LONG kListFormSourceTarget = 2;
bool WantsSourceTarget(IUnknown *const *checks, size_t count);

// The layout switch: the old layout (when there is one) puts the user's layout back and is
// deleted; with a list, a new layout of the wanted form keeps the user's layout and puts its
// own on the list and the table. `current` holds the new layout afterwards (null without a list).
void SwitchListLayout(vListLayout *&current, IUnknown *list, IUnknown *table, bool sourceTarget);
