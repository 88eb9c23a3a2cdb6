// The selection object scripts get from the list's "Selection", and the state change of
// several entries that it shares with the result page; the table companions they use.
#include <algorithm>
#include <iterator>
#include <new>
#include <utility>
#include <interfaces/comments.h>
#include <interfaces/frame.h>
#include <interfaces/proppage.h>
#include <interfaces/translate.h>
#include <interfaces/treelist.h>
#include <win32/proppage.h>
#include "automation/dispargs.h"
#include "commentdlg.h"
#include "coretexts.h"
#include "errlist.h"
#include "objects/guarded.h"
#include "windows/filehelpers.h"

namespace {

// Lets scripts read and change the state of the selected entries, and carries the list methods
// behind that: changing states, moving the current row, showing languages and editing a comment.
// MakeSelection copies the selected entry numbers into an iELSelection, which goes back to the
// list for each read or change. SetEntryStates changes the entries first, recounts the rows, and
// only then refills the table and picks its row. Entry numbers and table rows are separate counts;
// RowEntry and TablePosition convert between them.
constexpr const WCHAR *kSelectionMembers =
    u"Valid,EditComment,Undefined,NoError,IsError,KOError,Potentially,EqualsUndefined,EqualsNoError,EqualsIsError,"
    u"EqualsKOError,EqualsPotentially,Row,TargetLangID,SourceLangID,Refresh";
// Follows the order of kSelectionMembers, because an id is turned back into the name's position.
// The + 4 leaves room for the three Equals members that have no constant: kEqualsUndefined is 7,
// kEqualsPotentially 11 and kRow 12.
enum SelectionMember {
  kValid,
  kEditComment,
  kUndefined,
  kNoError,
  kIsError,
  kKOError,
  kPotentially,
  kEqualsUndefined,
  kEqualsPotentially = kEqualsUndefined + 4,
  kRow,
  kTargetLangID,
  kSourceLangID,
  kRefresh,
  kSelectionEnd
};
// The state each state member (and its Equals partner) stands for, in member order.
constexpr int32_t kMemberStates[] = {ErrorState::Undefined, ErrorState::NoError, ErrorState::IsError,
                                     ErrorState::KOError, ErrorState::Potentially};

bool IsMethod(WORD kind) { return (kind & DISPATCH_METHOD) != 0; }
bool IsGet(WORD kind) { return (kind & DISPATCH_PROPERTYGET) != 0; }
bool IsPut(WORD kind) { return (kind & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0; }

HRESULT VariantSetBool(VARIANT *v, bool on) {
  // A caller that wants no result passes null; that counts as success, so a property put does not
  // fail for it.
  if (!v) return S_OK;
  v->vt = VT_BOOL;
  v->boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// The status text the state change of several entries writes for a decided state.
const WCHAR *SeveralStateText(int32_t state) {
  switch (state) {
    case ErrorState::IsError: return CoreTexts().GetString(IDS_STATE_ERROR);
    case ErrorState::NoError: return CoreTexts().GetString(IDS_STATE_NOERROR);
    case ErrorState::KOError: return CoreTexts().GetString(IDS_STATE_KOERROR);
    case ErrorState::Potentially: return CoreTexts().GetString(IDS_STATE_POTENTIALLY);
    // Undefined ends up here, so taking back a decision also empties the status text.
    default: return u"";
  }
}

// The states a caller may ask for by name; SetEntryStates turns any other value, Locked included,
// into Undefined.
bool IsSettableState(int32_t state) {
  return state == ErrorState::IsError || state == ErrorState::NoError || state == ErrorState::KOError ||
         state == ErrorState::Potentially;
}

}  // namespace

// A snapshot of the entries selected when it was made; it keeps the list alive.
class iELSelection final : public bDispatch {
 public:
  iELSelection(iErrorList *list, std::vector<LONG> snapshot) : list(list), snapshot(std::move(snapshot)) {
    list->AddRef();
  }
  ~iELSelection() override { list->Release(); }

  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override {
    return FindDispIDInList(name, grfdex, id, 0, kSelectionMembers);
  }

  HRESULT InvokeEx(DISPID id, LCID lcid, WORD kind, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override {
    const int member = IndexFromDispId(id);
    if (member < 0 || member >= kSelectionEnd) return bDispatch::InvokeEx(id, lcid, kind, params, result, excep, caller);
    const UINT argc = params ? params->cArgs : 0;
    return Guarded([&]() -> HRESULT {
      const ERROR_ITEM *first = First();
      if (member >= kUndefined && member < kEqualsUndefined) {
        // The distance from kUndefined is the index into kMemberStates: IsError is member 4, and 4
        // - 2 = 2 selects ErrorState::IsError.
        const int32_t state = kMemberStates[member - kUndefined];
        if (IsPut(kind)) {
          // Putting 0 does not bring back an earlier state; it sets the entries to Undefined.
          if (argc) Set(GetDispArgInt(0, params, 1) ? state : ErrorState::Undefined, false);
        } else if (!IsGet(kind)) {
          return DISP_E_BADCALLEE;
        }
        // Read again after the change, so a put answers with the state reached: a locked first
        // entry stays locked and gives false. The first entry answers for the whole selection.
        first = First();
        return VariantSetBool(result, first && first->state == state);
      }
      if (member >= kEqualsUndefined && member <= kEqualsPotentially) {
        if (!IsPut(kind)) return DISP_E_BADCALLEE;
        const int32_t state = kMemberStates[member - kEqualsUndefined];
        // Works like the plain state members, but also reaches entries outside the selection whose
        // findings are equal.
        if (argc) Set(GetDispArgInt(0, params, 1) ? state : ErrorState::Undefined, true);
        return S_OK;
      }
      switch (member) {
        case kValid: {
          if (!IsMethod(kind)) return DISP_E_BADCALLEE;
          UINT valid = 0;
          for (LONG index : snapshot) {
            const ERROR_ITEM *e = list->Entry(static_cast<ULONG>(index));
            // Entries that are no longer in the list or are locked are left out, so the count can
            // be smaller than the snapshot.
            if (e && e->state != ErrorState::Locked) ++valid;
          }
          return VariantSetUInt(result, valid);
        }
        case kRow:
          if (!IsGet(kind)) return DISP_E_BADCALLEE;
          // An empty snapshot gives 0xFFFFFFFF, the unsigned form of -1. EntryArgument reads this
          // property when a script passes the selection object as the entry to edit.
          return VariantSetUInt(result, snapshot.empty() ? 0xFFFFFFFFu : static_cast<UINT>(snapshot.front()));
        case kTargetLangID:
          if (!IsGet(kind)) return DISP_E_BADCALLEE;
          return VariantSetInt(result, first ? first->targetLcid : 0);
        case kSourceLangID:
          if (!IsGet(kind)) return DISP_E_BADCALLEE;
          return VariantSetInt(result, first ? first->sourceLcid : 0);
        case kEditComment: {
          if (!IsMethod(kind)) return DISP_E_BADCALLEE;
          if (!first) return VariantSetInt(result, 0);
          list->EditComment(snapshot.front(), list->OwnerArgument(params));
          // The 1 says that there was an entry to edit, not that its comment was changed.
          return VariantSetInt(result, 1);
        }
        case kRefresh: {
          // Takes the list's selection of this moment, not the snapshot. The local copy keeps the
          // numbers in place even if the list changes its own selection during the call.
          const std::vector<LONG> now = list->SelectedEntries();
          list->ShowSelectedEntries(now.data(), static_cast<ULONG>(now.size()));
          return S_OK;
        }
        default:
          return E_NOTIMPL;
      }
    });
  }

 private:
  // The first snapshot entry when it is still in the list.
  const ERROR_ITEM *First() const {
    // The snapshot holds numbers, not entries, so the lookup is repeated for each use and may
    // answer null.
    return snapshot.empty() ? nullptr : list->Entry(static_cast<ULONG>(snapshot.front()));
  }
  void Set(int32_t state, bool withEqual) {
    list->SetEntryStates(snapshot.data(), static_cast<ULONG>(snapshot.size()), state, withEqual);
  }

  iErrorList *list;
  std::vector<LONG> snapshot;
};

HRESULT iErrorList::MakeSelection(IDispatch **out) {
  *out = nullptr;
  // The selection gets its own copy of the numbers, so later clicks in the list do not change what
  // the script holds. The object's first reference goes to the caller.
  iELSelection *selection = new (std::nothrow) iELSelection(this, selectedEntries);
  if (!selection) return E_OUTOFMEMORY;
  *out = selection;
  return S_OK;
}

// ---- table companions ----

LONG iErrorList::TablePosition(LONG entry) const {
  // Rows that show no entry can have a negative RowEntry, so a negative number must not enter the
  // search, where it could match such a row.
  if (entry < 0) return -1;
  for (ULONG r = 0; r < RowCount(); ++r)
    if (RowEntry(r) == entry) return static_cast<LONG>(r);
  return -1;
}

// Gives the entry at the table's current row. Without a table, or when the table cannot tell, it
// falls back to currentEntry; with no current row it gives -1.
LONG iErrorList::EntryAtCurrentRow(IFrameTable *table) {
  LONG row = -1, other = -1;
  if (!table || FAILED(table->GetSelection(&row, &other))) return currentEntry;
  if (row < 0) return -1;
  return RowEntry(static_cast<ULONG>(row));
}

void iErrorList::SelectEntryInTable(LONG entry, IFrameTable *table) {
  if (!table) return;
  LONG row = -1, other = -1;
  if (FAILED(table->GetSelection(&row, &other))) other = 0;
  const LONG position = TablePosition(entry);
  // An entry without a row puts the position at RowCount(), one past the last row. The second
  // value is handed back as it was read, so only the row moves.
  table->SetSelection(position < 0 ? static_cast<LONG>(RowCount()) : position, other);
}

// ---- the state change of several entries ----

bool iErrorList::EqualFindings(ULONG a, ULONG b) {
  // Two findings are equal when type, message and value all match. A column that has cell texts is
  // compared by them, another by the entry's own fields; the choice is made per column, so both
  // entries are read from the same source. A null text equals an empty one.
  for (int column : {ECI_ERRORTYPE, ECI_ERRORMESSAGE, ECI_ERRORVALUE}) {
    const WCHAR *x = hasCellTexts[column] ? CellText(column, a) : nullptr;
    const WCHAR *y = hasCellTexts[column] ? CellText(column, b) : nullptr;
    if (!hasCellTexts[column]) {
      const ERROR_ITEM &ea = entries[a], &eb = entries[b];
      x = column == ECI_ERRORTYPE ? ea.errorType : column == ECI_ERRORMESSAGE ? ea.message : ea.value;
      y = column == ECI_ERRORTYPE ? eb.errorType : column == ECI_ERRORMESSAGE ? eb.message : eb.value;
    }
    if (!EqualText(x ? x : u"", y ? y : u"")) return false;
  }
  return true;
}

void iErrorList::SetEntryStates(const LONG *indices, ULONG count, int32_t state, bool withEqual) {
  IFrameTable *table = FrameTable();
  // Read before anything changes, because the recount below can put another entry at the same row.
  const LONG remembered = EntryAtCurrentRow(table);

  std::vector<ULONG> targets;
  for (ULONG k = 0; indices && k < count; ++k) {
    // The numbers may come from an older snapshot, so those outside the present list are skipped.
    if (indices[k] < 0 || static_cast<ULONG>(indices[k]) >= entries.size()) continue;
    const ULONG g = static_cast<ULONG>(indices[k]);
    if (!withEqual) {
      targets.push_back(g);
      continue;
    }
    // From an undefined entry the change spreads only to equal findings that are undefined too, so
    // decisions already made stay. From a decided entry it reaches equal findings in any state.
    // The entry matches itself and so is among the targets.
    const bool onlyUndefined = entries[g].state == ErrorState::Undefined;
    for (ULONG v = 0; v < entries.size(); ++v)
      if ((!onlyUndefined || entries[v].state == ErrorState::Undefined) && EqualFindings(g, v)) targets.push_back(v);
  }
  // Equal findings that are both selected find each other: entries 3 and 7 give 3, 7, 3, 7, which
  // shrinks to 3, 7.
  std::sort(targets.begin(), targets.end());
  targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
  if (targets.empty()) {
    if (table) table->Release();
    return;
  }

  const int32_t next = IsSettableState(state) ? state : ErrorState::Undefined;
  for (ULONG v : targets) {
    ERROR_ITEM &e = entries[v];
    // Locked entries keep their state, and entries already in the wanted state keep their status
    // text as well.
    if (e.state == ErrorState::Locked || e.state == next) continue;
    SetEntryState(e, next);
    // The column's texts can be fewer than the entries, hence the test; where a text exists it has
    // to follow the new state.
    if (v < cellTexts[ECI_STATE].size()) cellTexts[ECI_STATE][v] = Intern(SeveralStateText(next));
  }

  // Must come before the search below, which walks the rows as they stand after the change.
  RecountRows();
  LONG chosen = remembered;
  if (remembered >= 0) {
    const LONG from = TablePosition(remembered);
    // Looks downward from the remembered entry's own row for the next undecided one: with the
    // states error, error, undefined and the current row 0, row 2 is chosen. If none follows, or
    // the remembered entry has lost its row, chosen stays as it was.
    for (LONG r = from; r >= 0 && static_cast<ULONG>(r) < RowCount(); ++r) {
      const LONG entry = RowEntry(static_cast<ULONG>(r));
      if (entry >= 0 && static_cast<ULONG>(entry) < entries.size() &&
          entries[static_cast<ULONG>(entry)].state == ErrorState::Undefined) {
        chosen = entry;
        break;
      }
    }
  }
  if (table) {
    // The table gets its data before the selection, so that the position is set against the
    // recounted rows.
    table->SetData(static_cast<ITableDataW *>(this));
    SelectEntryInTable(chosen, table);
    table->Release();
    const LONG row = TablePosition(chosen);
    if (row >= 0) {
      const unsigned r = static_cast<unsigned>(row);
      SelectRows(&r, 1);
    }
  }
  WriteStatusPanes();
}

// ---- moving the current row, the language panes ----

void iErrorList::NextError(INT step) {
  IFrameTable *table = FrameTable();
  if (!table) return;
  LONG row = -1, other = -1;
  if (FAILED(table->GetSelection(&row, &other)) || row < 0) {
    table->Release();
    return;
  }
  // A row need not show an entry; such rows are passed over without using up a step.
  const auto showsEntry = [&](LONG r) {
    const LONG entry = RowEntry(static_cast<ULONG>(r));
    return entry >= 0 && static_cast<ULONG>(entry) < entries.size();
  };
  // A step of 0 keeps the current row but still selects it again and updates the commands.
  LONG target = row;
  if (step != 0) {
    const LONG direction = step > 0 ? 1 : -1;
    INT left = step > 0 ? step : -step;
    LONG r = row;
    // Stays -1 when the rows end before all steps are used up, and then nothing moves: a step of 3
    // with two entries left below does not stop at the last one.
    target = -1;
    while (left > 0) {
      r += direction;
      if (r < 0 || static_cast<ULONG>(r) >= RowCount()) break;
      // Suppose row 1 shows no entry while rows 2 and 3 do: a step of 2 from row 0 passes row 1,
      // uses one step on row 2 and lands on row 3.
      if (showsEntry(r) && --left == 0) target = r;
    }
  }
  if (target >= 0) {
    table->SetSelection(target, other);
    if (showsEntry(target)) {
      const unsigned r = static_cast<unsigned>(target);
      SelectRows(&r, 1);
    }
    UpdateCommands();
  }
  table->Release();
}

void iErrorList::WriteLanguagePanes(IFrameStatus *status) {
  IFrameHost *frame = nullptr;
  if (!status) {
    if (FAILED(QueryHostInterface(IID_IFrameHost, reinterpret_cast<void **>(&frame))) || !frame) return;
    if (FAILED(frame->GetStatus(IID_IFrameStatus, reinterpret_cast<void **>(&status)))) status = nullptr;
    frame->Release();
    if (!status) return;
  } else {
    // Counted here so that the Release at the end fits both cases: a status passed in and one
    // fetched from the frame.
    status->AddRef();
  }
  // The language all selected entries share; 0 when they differ or there is none.
  const auto shared = [&](bool source) -> LCID {
    LCID found = 0;
    for (size_t k = 0; k < selectedEntries.size(); ++k) {
      const ERROR_ITEM *e = Entry(static_cast<ULONG>(selectedEntries[k]));
      // A selected entry that is no longer in the list counts as language 0, so together with any
      // known language it makes the result 0.
      const LCID lcid = e ? static_cast<LCID>(source ? e->sourceLcid : e->targetLcid) : 0;
      if (k == 0) found = lcid;
      if (lcid != found) return 0;
    }
    return found;
  };
  WCHAR name[256];
  for (bool source : {true, false}) {
    const LCID lcid = shared(source);
    // Without a shared language the empty text is still written, which removes the name of an
    // earlier selection.
    name[0] = 0;
    if (lcid) {
      const LANGID language = static_cast<LANGID>(lcid);
      GetLanguageName(&CoreTexts(), language, source ? nullptr : host, name, static_cast<int>(std::size(name)));
    }
    status->SetText(source ? 4 : 5, name);
  }
  status->Release();
}

// ---- the comment of an entry ----

void iErrorList::EditComment(LONG entry, HWND owner) {
  if (entry < 0 || static_cast<ULONG>(entry) >= entries.size()) return;
  ITranslateStringW *translator = nullptr;
  if (FAILED(QueryHostInterface(IID_ITranslateStringW, reinterpret_cast<void **>(&translator)))) translator = nullptr;
  CDlgEditComment dialog(host, translator);
  if (translator) translator->Release();
  IFrameHost *frame = nullptr;
  if (SUCCEEDED(QueryHostInterface(IID_IFrameHost, reinterpret_cast<void **>(&frame))) && frame) {
    IWindow *window = nullptr;
    HWND framed = nullptr;
    if (SUCCEEDED(frame->QueryInterface(IID_IWindow, reinterpret_cast<void **>(&window))) && window) {
      // The frame's window, when there is one, takes the place of the owner passed in; the
      // argument matters only without it.
      if (SUCCEEDED(window->GetWindow(&framed)) && framed) owner = framed;
      window->Release();
    }
    frame->Release();
  }
  const ERROR_ITEM &e = entries[static_cast<ULONG>(entry)];
  // The interface is kept in the member for later calls; after a failure it stays null and the
  // next call asks again.
  if (!comments && FAILED(QueryHostInterface(IID_ICommentFiles, reinterpret_cast<void **>(&comments))))
    comments = nullptr;
  if (comments) {
    // The comments module's own page edits the comments of the segment.
    ULONG file = 0;
    // A source file the module cannot open is passed on as index -1, and its page is still tried.
    const LONG fileIndex = FAILED(comments->OpenFile(e.sourceFile, &file)) ? -1 : static_cast<LONG>(file);
    IObjectCapabilites *maker = nullptr;
    if (FAILED(comments->QueryInterface(IID_IObjectCapabilites, reinterpret_cast<void **>(&maker)))) maker = nullptr;
    ICommentArray *pane = nullptr;
    if (maker && FAILED(maker->CreateObject(nullptr, IID_ICommentArray, reinterpret_cast<void **>(&pane))))
      pane = nullptr;
    if (maker) maker->Release();
    // A comments module that makes no pane leaves the comment to the list's own dialog.
    IPropertyPage *page = nullptr;
    // Each step needs the one before it, so a failure anywhere leaves page null and leads to the
    // dialog below.
    if (pane && (FAILED(pane->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page))) || !page))
      page = nullptr;
    if (page) {
      IHostDepends *depends = nullptr;
      if (SUCCEEDED(pane->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends))) && depends) {
        // The pane gets its host before it is given the segment and activated.
        depends->SetHost(host);
        depends->Release();
      }
      pane->SetSegment(fileIndex, e.segment);
      page->Activate(owner, nullptr, TRUE);
      page->Release();
    }
    if (pane) pane->Release();
    // Once the module's page has been activated, the list's own dialog must not open as well; page
    // is only tested here, its reference is already gone.
    if (page) return;
  }
  dialog.SetText(e.comment);
  // Leaving the dialog any other way than with OK keeps the old comment and does not mark the list
  // as changed.
  if (dialog.DoModal(owner) != IDOK) return;
  entries[static_cast<ULONG>(entry)].comment = Intern(dialog.Text().c_str());
  // A new comment is a change of the list like any other.
  SetDirty(1);
  IFrameTable *table = FrameTable();
  if (!table) return;
  if (ITreeListView *view = ViewOf(table)) {
    const auto shown = std::find(visibleColumns.begin(), visibleColumns.end(), static_cast<int>(ECI_COMMENT));
    // The view is given the column's place among the visible ones: if the comment is the third
    // visible column, this is 2. A hidden column gives -1, as TablePosition does for an entry
    // without a row.
    const LONG column = shown == visibleColumns.end() ? -1 : static_cast<LONG>(shown - visibleColumns.begin());
    view->UpdateCell(static_cast<unsigned>(column), static_cast<unsigned>(TablePosition(entry)));
    view->Release();
  }
  table->Release();
}
