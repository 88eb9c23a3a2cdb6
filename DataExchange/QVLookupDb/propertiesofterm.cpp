/*
 * Serves one in-memory set of property rows through two faces: a grid that reads and edits cells,
 * and a record set whose records read and write the same rows through their owner. Table columns 0
 * and 1 become the name and value index through IndexOfColumn, and row numbers are checked against
 * the visible count, because rows can be added or deleted between calls. The context menus carry a
 * field or catalog index inside the command number, and the Run methods turn it back into a change
 * of the row. One record object is kept and reused as long as no caller holds it.
 */
#include "propertiesofterm.h"

#include <cstdio>
#include <new>
#include <string_view>

#include <win32/gdi.h>
#include <win32/systime.h>
#include <win32/userinput.h>
#include <win32/user.h>

#include "lang/multilang.h"
#include "objects/guarded.h"
#include "scriptpieces.h"
#include "texts.h"

namespace {

// Turns a null text into an empty one, since string_view and the menu calls below need a
// terminated string.
const WCHAR *OrEmpty(const WCHAR *text) { return text ? text : u""; }

// Owns one reference to a record set, so that it is released even when an exception leaves the
// constructor.
struct Held {
  IRecordSetQV *p = nullptr;
  ~Held() {
    if (p) p->Release();
  }
};

}  // namespace

// ---- the record ----

HRESULT iPropertiesOfTermRecord::GetValue(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) {
  // A caller may hold a record longer than the owner keeps it. The owner then clears this pointer,
  // and the record fails instead of reaching rows that are gone.
  if (!owner) return E_FAIL;
  const int index = iPropertiesOfTerm::IndexOfColumn(field);
  if (row >= owner->Rows().VisibleCount() || index < 0) return E_FAIL;
  if (!allocator || !text || !length) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    WCHAR number[36];
    // The result points either into the row or into the local buffer, so it is copied before this
    // scope ends.
    const WCHAR *value = owner->TextOf(index, row, number, 35);
    return CopyTextWithAllocator(allocator, text, length, value, ULONG(std::u16string_view(value).size()));
  });
}

HRESULT iPropertiesOfTermRecord::SetValue(LONG field, const WCHAR *text, ULONG length) {
  const int index = iPropertiesOfTerm::IndexOfColumn(field);
  if (!owner || row >= owner->Rows().VisibleCount() || index < 0) return E_FAIL;
  if (!text) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    const HRESULT hr = owner->SetField(index, row, text, int(length));
    // A refused argument is reported like a bad row or field, so callers of a record see one
    // failure code for all of these.
    return hr == E_INVALIDARG ? E_FAIL : hr;
  });
}

// ---- the properties ----

iPropertiesOfTerm::iPropertiesOfTerm(vPropertiesOfTermOwner *owner, CStringPool *pool, iTableFactory *factory,
                                     LONG lcid, const LONG rights[7], LONG entryId, LONG termId)
    : owner(owner),
      pool(pool),
      query(factory),
      fields(new CIndividualFields(pool, factory, lcid)),
      rows(pool, fields, rights, lcid, entryId, termId),
      lcid(lcid),
      entryId(entryId),
      termId(termId) {
  // This reference is dropped in the destructor. A null pool is tolerated here, and SetText
  // refuses edits without one.
  if (pool) pool->AddRef();
  CIndividualValuesEntry values(pool);
  Held result;
  // When the query fails or gives no record set, `values` stays empty and Merge still runs, so the
  // rows are set up without stored values.
  if (SUCCEEDED(query.GetIndividualValuesEntry(lcid, entryId, &result.p, true)) && result.p) values.Load(result.p);
  rows.Merge(values);
}

iPropertiesOfTerm::~iPropertiesOfTerm() {
  if (record) {
    // The link is cut before the release because a caller may still hold the record.
    record->owner = nullptr;
    record->Release();
  }
  // The rows refer to the definitions: they go first (the rows' own destructor runs after
  // this body, and never looks at them).
  delete fields;
  fields = nullptr;
  if (pool) pool->Release();
}

HRESULT iPropertiesOfTerm::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IRecordSetQV))
    *ppv = static_cast<IRecordSetQV *>(this);
  else if (IsEqualGuid(riid, IID_ITableDataW))
    *ppv = static_cast<ITableDataW *>(this);
  else if (IsEqualGuid(riid, IID_ITableDataNotify))
    *ppv = static_cast<ITableDataNotify *>(this);
  else
    return bDispatch::QueryInterface(riid, ppv);
  // Only the casts above are counted here; the fallback has already returned and leaves the
  // counting to the base.
  AddRef();
  return S_OK;
}

HRESULT iPropertiesOfTerm::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!name || !id) return E_POINTER;
  return FindDispIDInList(name, grfdex, id, 0, kMembers);
}

HRESULT iPropertiesOfTerm::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                    EXCEPINFO *excep, IServiceProvider *caller) {
  const int member = IndexFromDispId(id);
  if (member >= 0 && member < 3) return S_OK;  // Value, TermID, ItemID
  return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
}

// The caller must have checked the row. A name or value comes back as a pointer to the row's own
// text and is good only until that text changes; an id is written to `out`, which needs room for
// at least the terminator.
const WCHAR *iPropertiesOfTerm::TextOf(int index, UINT row, WCHAR *out, size_t room) const {
  const RECORD_FIELDVALUES_EXT &r = rows.Record(row);
  LONG value = 0;
  switch (index) {
    case kName: return OrEmpty(r.name);
    case kValue: return OrEmpty(r.value);
    case kFieldId: value = r.fieldId; break;
    case kTermId: value = r.termId; break;
    case kValueId: value = r.valueId; break;
    default: return u"";
  }
  // A 32-bit value takes at most 11 characters, as in -2147483648, plus the terminator.
  char ascii[16];
  const int n = std::snprintf(ascii, sizeof ascii, "%ld", static_cast<long>(value));
  size_t i = 0;
  // One place is kept for the terminator: with room 4, the id 12345 becomes "123". A failed
  // conversion (n negative) gives an empty text.
  for (; n > 0 && i < size_t(n) && i + 1 < room; ++i) out[i] = WCHAR(ascii[i]);
  out[i] = 0;
  return out;
}

void iPropertiesOfTerm::Changed() {
  if (owner) owner->OnPropertiesChanged(this);
}

// ---- ITableDataW ----

HRESULT iPropertiesOfTerm::GetSize(int *columns, int *count) {
  if (!columns || !count) return E_POINTER;
  *columns = 2;
  *count = int(rows.VisibleCount());
  return S_OK;
}

HRESULT iPropertiesOfTerm::SetSize(int, int count) {
  // A negative count becomes 0 before the cast; -1 would otherwise ask for 4294967295 rows.
  return Guarded([&]() -> HRESULT { return rows.AddEmptyRows(count < 0 ? 0 : UINT(count)); });
}

HRESULT iPropertiesOfTerm::SetText(int column, int row, const WCHAR *text) {
  if (row < 0 || UINT(row) >= rows.VisibleCount()) return E_INVALIDARG;
  if (!pool) return E_FAIL;
  const int index = IndexOfColumn(column);
  if (index < 0) return E_INVALIDARG;
  // The grid gives no length, so -1 is passed in its place, while a record passes the length it
  // was given.
  return Guarded([&]() -> HRESULT { return rows.SetField(index, UINT(row), text, -1); });
}

const WCHAR *iPropertiesOfTerm::GetText(int column, int row) {
  if (row < 0 || UINT(row) >= rows.VisibleCount()) return u"";
  // An unknown column gives index -1, for which TextOf returns an empty text, so the grid gets no
  // null pointer from here.
  return TextOf(IndexOfColumn(column), UINT(row), number, sizeof number / sizeof number[0]);
}

HRESULT iPropertiesOfTerm::GetCellFlags(int column, int row, int *flags) {
  if (row < 0 || UINT(row) >= rows.VisibleCount()) return E_INVALIDARG;
  if (!flags) return E_POINTER;
  DWORD value = 0;
  // CellFlags takes the table's own column number, not the index that IndexOfColumn returns.
  const HRESULT hr = rows.CellFlags(column, UINT(row), &value);
  *flags = int(value);
  return hr;
}

const WCHAR *iPropertiesOfTerm::GetColumnTitle(int column) {
  // The return type has no room for an error code, so an exception ends here as an empty title and
  // does not cross the interface.
  try {
    switch (IndexOfColumn(column)) {
      case kFieldId: return LookupText(IDS_LOOKUP_COLUMN_ID);
      case kName: return LookupText(IDS_LOOKUP_COLUMN_NAME);
      case kValue: return LookupText(IDS_LOOKUP_COLUMN_VALUE);
      case kTermId: return u"EntryID";
      case kValueId: return u"IndividualFieldValueID";
      default: return u"";
    }
  } catch (...) {
    return u"";
  }
}

HRESULT iPropertiesOfTerm::GetColumnInfo(int column, int kind, int *value) {
  if (kind != 3 || !value || !tableWindow) return E_NOTIMPL;
  const int index = IndexOfColumn(column);
  RECT client{};
  if (index < 0 || !GetClientRect(tableWindow, &client)) return E_NOTIMPL;
  // The name column gets one third and the value column two thirds: a client width of 304 leaves
  // 300, split into 100 and 200. MulDiv rounds to the nearest pixel.
  const int width = client.right - client.left - 4;
  *value = MulDiv(width, index == kName ? 1 : 2, 3);
  return S_OK;
}

HMENU iPropertiesOfTerm::NameMenu(UINT row, HMENU *menuOwner) {
  if (menuOwner) *menuOwner = nullptr;
  if (row >= rows.VisibleCount()) return nullptr;
  HMENU loaded = LookupTexts().LoadMenu(IDM_LOOKUP_PROPERTIES);
  // The popup is part of the loaded menu and is destroyed with it, which is why the caller gets
  // `loaded` as the menu to destroy.
  HMENU popup = loaded ? GetSubMenu(loaded, 0) : nullptr;
  if (!popup) {
    if (loaded) DestroyMenu(loaded);
    return nullptr;
  }
  const RECORD_FIELDVALUES_EXT &r = rows.Record(row);
  // Only a new row may still choose its field; other rows get the popup as it was loaded.
  if (r.state & CTermPropertyRows::kRowNew) {
    if (CTermPropertyRows::IsEmpty(r)) EnableMenuItem(popup, IDM_LOOKUP_DELETE_VALUE, MF_BYCOMMAND | MF_GRAYED);
    const UINT definitions = fields ? fields->RecordCount() : 0;
    if (definitions > 0) AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
    for (UINT i = 0; i < definitions; ++i) {
      // Skipped fields leave gaps in the command numbers, because i must stay the definition's
      // index: if fields 0 and 2 are offered, their commands are 120 and 122.
      if (!rows.OffersField(i)) continue;
      const RECORD_INDIVIDUALFIELDS &definition = fields->Record(i);
      const bool chosen = std::u16string_view(OrEmpty(definition.name)) == std::u16string_view(OrEmpty(r.name));
      AppendMenuW(popup, MF_STRING | (chosen ? MF_CHECKED : 0), IDM_LOOKUP_FIRST_ITEM + i, OrEmpty(definition.name));
    }
  }
  if (menuOwner) *menuOwner = loaded;
  return popup;
}

// The delete command (101) lies below the first item (120), so the two cannot be confused; 123
// gives the row field 3. The owner is told only when the rows took the change.
bool iPropertiesOfTerm::RunNameCommand(UINT row, UINT command) {
  bool done = false;
  if (command == IDM_LOOKUP_DELETE_VALUE)
    done = rows.DeleteRow(row);
  else if (command >= IDM_LOOKUP_FIRST_ITEM && pool)
    done = rows.AddField(row, command - IDM_LOOKUP_FIRST_ITEM);
  if (done) Changed();
  return done;
}

HMENU iPropertiesOfTerm::ValueMenu(UINT row, CCatalogItems &items) {
  if (row >= rows.VisibleCount() || !rows.Definition(rows.Record(row).fieldId)) return nullptr;
  // The commands hold only indexes into `items`, so the caller must keep this list unchanged until
  // RunValueCommand has run.
  if (rows.LoadCatalog(query, row, items) <= 0) return nullptr;
  HMENU popup = CreatePopupMenu();
  if (!popup) return nullptr;
  for (UINT j = 0; j < items.RecordCount(); ++j) {
    const _RECORD_CATALOGITEM &item = items.Record(j);
    AppendMenuW(popup, MF_STRING | (rows.IsChosen(row, item) ? MF_CHECKED : 0), IDM_LOOKUP_FIRST_ITEM + j,
                OrEmpty(item.display));
  }
  return popup;
}

bool iPropertiesOfTerm::RunValueCommand(UINT row, UINT command, const CCatalogItems &items) {
  // The first test keeps the subtraction from wrapping below zero. With 3 items, commands 120 to
  // 122 pass and 123 is refused.
  if (command < IDM_LOOKUP_FIRST_ITEM || command - IDM_LOOKUP_FIRST_ITEM >= items.RecordCount()) return false;
  return SUCCEEDED(rows.SetField(kValue, row, OrEmpty(items.Record(command - IDM_LOOKUP_FIRST_ITEM).value), -1));
}

HRESULT iPropertiesOfTerm::BeginEdit(int column, int row, const RECT *rect) {
  if (row < 0 || UINT(row) >= rows.VisibleCount() || (column != 0 && column != 1)) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    HWND window = GetActiveWindow();
    if (!window) window = tableWindow;
    const int x = rect ? rect->right : 0, y = rect ? rect->bottom : 0;
    // TrackPopupMenu returns the chosen command, or 0 when the menu is dismissed, and sends no
    // command message. The menu's right edge is aligned with the right edge of the cell.
    const UINT flags = TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTALIGN;
    if (column == 0) {
      HMENU loaded = nullptr;
      HMENU popup = NameMenu(UINT(row), &loaded);
      if (!popup) return S_OK;
      const UINT command = window ? UINT(TrackPopupMenu(popup, flags, x, y, 0, window, nullptr)) : 0;
      // Only the command number is needed from here on, so the menu can go before the rows change.
      DestroyMenu(loaded);
      if (command) RunNameCommand(UINT(row), command);
      return S_OK;
    }
    CCatalogItems items(pool);
    HMENU popup = ValueMenu(UINT(row), items);
    if (!popup) return S_OK;
    const UINT command = window ? UINT(TrackPopupMenu(popup, flags, x, y, 0, window, nullptr)) : 0;
    DestroyMenu(popup);
    if (command) RunValueCommand(UINT(row), command, items);
    return S_OK;
  });
}

// ---- IRecordSetQV ----

HRESULT iPropertiesOfTerm::GetFieldName(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) {
  if (!allocator || !text || !length) return E_POINTER;
  if (IndexOfColumn(field) < 0) return 1413;  // past the last field
  return Guarded([&]() -> HRESULT {
    const WCHAR *title = GetColumnTitle(int(field));
    return CopyTextWithAllocator(allocator, text, length, title, ULONG(std::u16string_view(title).size()));
  });
}

HRESULT iPropertiesOfTerm::GetRecordCount(ULONG *count) {
  if (!count) return E_POINTER;
  *count = rows.VisibleCount();
  return S_OK;
}

HRESULT iPropertiesOfTerm::MoveTo(ULONG position) {
  // The position is kept even when it is past the last row, and reading then fails in RecordAt.
  // Before the first MoveTo the cursor is ULONG(-1), so reading fails as well.
  cursor = position;
  return position < rows.VisibleCount() ? S_OK : E_FAIL;
}

HRESULT iPropertiesOfTerm::RecordAt(UINT row, IRecordQV **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (row >= rows.VisibleCount()) return E_FAIL;
  return Guarded([&]() -> HRESULT {
    // A count of 1 means that only this object holds the record, so it can be pointed at another
    // row unnoticed.
    if (record && record->References() <= 1) {
      record->row = row;
    } else {
      auto *made = new iPropertiesOfTermRecord(this, row);
      if (record) {
        // A caller still holds the old record, which fails from now on; callers must finish with
        // one record before asking for the next. The new one is made first, so running out of
        // memory leaves the old one working.
        record->owner = nullptr;
        record->Release();
      }
      record = made;
    }
    record->AddRef();
    *out = record;
    return S_OK;
  });
}

HRESULT iPropertiesOfTerm::GetRecord(IRecordQV **out) { return RecordAt(UINT(cursor), out); }

HRESULT iPropertiesOfTerm::GetNextRecord(IRecordQV **out) {
  const HRESULT hr = RecordAt(UINT(cursor), out);
  // The cursor stays put on failure, so repeated calls at the end keep failing until MoveTo.
  if (SUCCEEDED(hr)) ++cursor;
  return hr;
}
