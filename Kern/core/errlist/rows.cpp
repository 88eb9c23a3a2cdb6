// The error list's rows for scripts: the row collection of "Rows" and the row object that
// reads one entry's column texts.
#include <new>
#include "errlist.h"
#include "automation/dispargs.h"
#include "objects/guarded.h"

namespace {
// Gives scripts the error list's rows through two objects the list keeps: an index collection
// built over the list, and a row object that is reused while no script holds it. A row stores only
// the list pointer and an entry number, so each text is fetched at the moment it is asked for. The
// names stand in the order of the column numbers: a name's position plus one is the column given
// to RowText.
constexpr const WCHAR *kRowMembers =
    u"Segment,ErrorTyp,ErrorMessage,ErrorValue,ErrorWeight,ErrorStatus,Comment,ImportFile,ExternalMatch,ErrorGroup,"
    u"DisplayValue,SourceSegment,TargetSegment,ErrorID";
// Must equal the number of names in kRowMembers; the id of a name beyond it would go to the base
// class.
constexpr int kRowMemberCount = 14;
}  // namespace

// One entry's texts. Only the row object the list handed out last reads the list; an
// earlier one is cut loose and answers E_FAIL.
class iErrrorListRow final : public bDispatch {
 public:
  iErrrorListRow(iErrorList *list, ULONG entry) : list(list), entry(entry) {}

  void Aim(ULONG at) { entry = at; }
  void CutLoose() { list = nullptr; }
  // A count of 1 is the list's own reference, so no script can notice the row being aimed at
  // another entry.
  bool OnlyTheListHolds() const { return refcount.load() == 1; }

  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override {
    return FindDispIDInList(name, grfdex, id, 0, kRowMembers);
  }

  HRESULT InvokeEx(DISPID id, LCID lcid, WORD kind, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override {
    const int member = IndexFromDispId(id);
    if (member < 0 || member >= kRowMemberCount) return bDispatch::InvokeEx(id, lcid, kind, params, result, excep, caller);
    if (!list) return E_FAIL;
    // Members count from 0 and columns from 1: "Segment" is member 0 and reads column 1.
    return Guarded([&] { return VariantSetString(result, list->RowText(member + 1, entry)); });
  }

 private:
  iErrorList *list;
  ULONG entry;
};

const WCHAR *iErrorList::RowText(int column, ULONG entry) {
  if (entry >= entries.size()) return u"";
  if (column == ECI_COMMENT) return entries[entry].comment ? entries[entry].comment : u"";
  return CellText(column, entry);
}

UINT iErrorList::DispatchArrayCount(int index) { return index == 0 ? static_cast<UINT>(entries.size()) : 0; }

HRESULT iErrorList::DispatchArrayItem(int index, UINT position, IDispatch **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (index != 0) return E_NOINTERFACE;
  return Guarded([&]() -> HRESULT {
    // If a script still holds row 0 while asking for row 1, the count is 2, so row 0 is cut loose
    // and a new object is made.
    if (cachedRow && cachedRow->OnlyTheListHolds()) {
      cachedRow->Aim(position);
    } else {
      if (cachedRow) {
        cachedRow->CutLoose();
        cachedRow->Release();
        cachedRow = nullptr;
      }
      cachedRow = new (std::nothrow) iErrrorListRow(this, position);
      if (!cachedRow) return E_OUTOFMEMORY;
    }
    // This reference belongs to the caller and comes on top of the one the list keeps in
    // cachedRow.
    cachedRow->AddRef();
    *out = cachedRow;
    return S_OK;
  });
}

iDispatchIndexArray *iErrorList::RowCollection() {
  if (!rowCollection) rowCollection = new (std::nothrow) iDispatchIndexArray(0, this);
  return rowCollection;
}

void iErrorList::ReleaseRows() {
  if (rowCollection) rowCollection->Detach();
  rowCollection = nullptr;
  if (cachedRow) {
    // A script may outlive the list with a row in hand, and the row's list pointer is not counted,
    // so it must be cleared here.
    cachedRow->CutLoose();
    cachedRow->Release();
    cachedRow = nullptr;
  }
}
