// The list's side of its result and filter pages: making and releasing them with the table
// data, the filter pass over the rows, and the two notifications the pages send back.
#include <algorithm>
#include <interfaces/frame.h>
#include <interfaces/treelist.h>
#include "coretexts.h"
#include "errlist.h"
#include "listpages.h"
#include "objects/guarded.h"

namespace {

enum : UINT {
  IDS_FILTER_FILES = 1460,
  IDS_FILTER_STATES = 1325,
  IDS_FILTER_UNDEFINED = 1326,
  IDS_FILTER_ERROR = 1327,
  IDS_FILTER_NOERROR = 1328,
  IDS_FILTER_KOERROR = 1329,
  IDS_FILTER_EMPTY_TYPE = 1629,
  IDS_FILTER_EMPTY_MESSAGE = 1630,
  IDS_FILTER_EMPTY_VALUE = 1631,
  IDS_FILTER_EMPTY = 1632,
};

// The state nodes in node order.
constexpr UINT kStateTexts[CFilterNodes::kStateNodes] = {IDS_FILTER_UNDEFINED, IDS_FILTER_NOERROR, IDS_FILTER_ERROR,
                                                         IDS_FILTER_KOERROR, IDS_STATE_POTENTIALLY};

}  // namespace

// Safe to call with no pages or twice: each pointer is tested first and nulled last. A page is
// detached from the list before its window goes, and the list's own reference is given up after
// that, so the page object still exists while DestroyWindow runs.
void iErrorList::ReleasePages() {
  if (resultPage) {
    resultPage->Detach();
    if (HWND window = resultPage->GetHwnd(); window && IsWindow(window)) DestroyWindow(window);
    static_cast<IPropertyPage *>(resultPage)->Release();
    resultPage = nullptr;
  }
  if (filterPage) {
    filterPage->Detach();
    if (HWND window = filterPage->GetHwnd(); window && IsWindow(window)) DestroyWindow(window);
    static_cast<IPropertyPage *>(filterPage)->Release();
    filterPage = nullptr;
  }
  // The paths go with the pages; until they are filled again FilterDocument answers -1 for each
  // document.
  filterDocuments.clear();
}

// Starts from ReleasePages, so a second call replaces the pages instead of leaking the first pair.
// Both pages get the same host the list itself uses.
void iErrorList::MakePages() {
  ReleasePages();
  // Each starts with the one reference the list holds.
  resultPage = new iErrorList_CResultPage(this);
  filterPage = new iErrorList_CFilterPage(this);
  IUnknown *given = Host();
  static_cast<IHostDepends *>(resultPage)->SetHost(given);
  static_cast<IHostDepends *>(filterPage)->SetHost(given);
}

// Gives the position in filterDocuments, or -1 when the document is not there. FillFilterPage
// hands the same vector to the filter page, so this number means the same document on both sides.
LONG iErrorList::FilterDocument(const WCHAR *source) const {
  const auto at = std::find(filterDocuments.begin(), filterDocuments.end(), source);
  return at == filterDocuments.end() ? -1 : static_cast<LONG>(at - filterDocuments.begin());
}

// Rebuilds the node tree from the findings: clear, labels, one path for each finding, Build, then
// the two extra groups for files and states, and the tree window last. Without a filter page there
// is nothing to do. Texts put into nodes are interned first, except the labels handed in by the
// caller.
void iErrorList::FillFilterPage(const std::vector<const WCHAR *> &documentLabels) {
  if (!filterPage) return;
  bMultiLangModule &texts = CoreTexts();
  CFilterNodes &nodes = filterPage->Nodes();
  nodes.Clear();
  const WCHAR *labels[CFilterNodes::kLevels] = {texts.GetString(IDS_FILTER_EMPTY),
                                                texts.GetString(IDS_FILTER_EMPTY_TYPE),
                                                texts.GetString(IDS_FILTER_EMPTY_MESSAGE),
                                                texts.GetString(IDS_FILTER_EMPTY_VALUE)};
  nodes.SetLabels(labels);
  const WCHAR *root = Intern(texts.GetString(IDS_ALL_ERRORS));
  // The path has four levels, root, type, message and value, in the order of the empty-text labels
  // above.
  for (const ERROR_ITEM &e : entries) nodes.AddPath(root, e.errorType, e.message, e.value);
  nodes.Build();
  const WCHAR *filesLabel = Intern(texts.GetString(IDS_FILTER_FILES));
  for (const WCHAR *label : documentLabels) nodes.AddExtra(filesLabel, label, CFilterNodes::kFileNode);
  const WCHAR *statesLabel = Intern(texts.GetString(IDS_FILTER_STATES));
  // The order of kStateTexts fixes the number of each state node; RewriteFilterTexts finds the
  // nodes again by that number, so both must go through the same array.
  for (UINT id : kStateTexts) nodes.AddExtra(statesLabel, Intern(texts.GetString(id)), CFilterNodes::kStateNode);
  filterPage->SetFilePaths(filterDocuments);
  filterPage->RefillTree();
}

// Changes the texts in place, for instance after a language change, without clearing or rebuilding
// the nodes. The findings are not walked again, so the type, message and value nodes stay as
// FillFilterPage made them.
void iErrorList::RewriteFilterTexts() {
  if (!filterPage) return;
  bMultiLangModule &texts = CoreTexts();
  CFilterNodes &nodes = filterPage->Nodes();
  nodes.SetRootText(Intern(texts.GetString(IDS_ALL_ERRORS)));
  nodes.SetGroupLabel(CFilterNodes::kFileNode, Intern(texts.GetString(IDS_FILTER_FILES)));
  nodes.SetGroupLabel(CFilterNodes::kStateNode, Intern(texts.GetString(IDS_FILTER_STATES)));
  for (ULONG k = 0; k < CFilterNodes::kStateNodes; ++k)
    nodes.SetExtraText(CFilterNodes::kStateNode, k, Intern(texts.GetString(kStateTexts[k])));
  filterPage->RefillTree();
}

// Without a filter page, or for a number past the end of the list, the answer is true, so a
// missing filter hides nothing.
bool iErrorList::EntryShown(ULONG v) const {
  if (!filterPage || v >= entries.size()) return true;
  const ERROR_ITEM &e = entries[v];
  return filterPage->Shows(e.errorType, e.message, e.value, FilterDocument(e.sourceFile), e.state);
}

// Applies the filter to the rows and renews the two counts behind the status panes. With a result
// page and cell texts the rows are built anew from the findings; otherwise the rows stay as they
// are and the visible count just follows their number.
void iErrorList::RecountRows() {
  visibleRows = 0;
  decided = 0;
  if (resultPage && hasCellTexts[ECI_ERRORTYPE]) {
    // The smallest of the four sizes bounds the loop, so no row is made for a finding that still
    // lacks a cell text in one of these columns.
    const size_t count = std::min({entries.size(), cellTexts[ECI_ERRORTYPE].size(), cellTexts[ECI_ERRORMESSAGE].size(),
                                   cellTexts[ECI_ERRORVALUE].size()});
    Ungroup();
    rows.clear();
    for (ULONG v = 0; v < count; ++v) {
      // Counted before the filter is asked, so hidden findings count too: of 10 findings with 4
      // decided, a filter hiding 3 gives 7 visible rows and still 4 decided.
      if (IsDecidedState(entries[v].state)) ++decided;
      if (!EntryShown(v)) continue;
      rows.push_back(v);
      ++visibleRows;
    }
    // The rows were just pushed in list order, so a chosen sort has to be applied again; a
    // negative column means there is none.
    if (sortColumn >= 0) SortBy(sortColumn, sortMode, false);
  } else {
    for (const ERROR_ITEM &e : entries)
      if (IsDecidedState(e.state)) ++decided;
    visibleRows = static_cast<ULONG>(rows.size());
  }
  WriteStatusPanes();
}

// ---- what the pages tell the list ----

HRESULT iErrorList::FilterChanged() {
  // The filter page reports a change here. The method finds the table through the host's frame,
  // notes what the user had open and current, recounts the rows, hands the table its data again
  // and then puts expansion and selection back.
  return Guarded([&]() -> HRESULT {
    IFrameHost *frame = nullptr;
    HRESULT hr = QueryHostInterface(IID_IFrameHost, reinterpret_cast<void **>(&frame));
    // A call that succeeds but yields no pointer is also a failure and becomes E_NOINTERFACE. The
    // check on the table below follows the same pattern.
    if (FAILED(hr) || !frame) return FAILED(hr) ? hr : E_NOINTERFACE;
    IFrameTable *table = nullptr;
    hr = frame->QueryTableView(IID_IFrameTable, reinterpret_cast<void **>(&table));
    frame->Release();
    if (FAILED(hr) || !table) return FAILED(hr) ? hr : E_NOINTERFACE;
    HCURSOR cursor = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    ITreeListView *view = ViewOf(table);
    std::vector<unsigned char> expand;
    if (view) {
      unsigned size = 0;
      // Asked twice: first with no buffer for the size, then for the bytes. If the second call
      // fails the buffer is emptied, and the test further down then skips the restore.
      if (SUCCEEDED(view->GetExpandState(nullptr, &size)) && size) {
        expand.resize(size);
        if (FAILED(view->GetExpandState(expand.data(), &size))) expand.clear();
      }
    }
    // The current row is remembered as a finding, not as a row number, because RecountRows
    // renumbers the rows. This must therefore come before it.
    const LONG remembered = EntryAtCurrentRow(table);
    RecountRows();
    table->SetData(static_cast<ITableDataW *>(this));
    // Just the second value of the old selection is used again; the first is replaced by the row
    // the remembered finding has now.
    LONG kept = -1, other = 0;
    if (FAILED(table->GetSelection(&kept, &other))) other = 0;
    const LONG row = TablePosition(remembered);
    table->SetSelection(row, other);
    // A negative row means that the finding is not in the table now, and the list then selects
    // nothing. Finding 12 moved from row 9 to row 5 is selected again at row 5.
    const unsigned r = row >= 0 ? static_cast<unsigned>(row) : 0u;
    SelectRows(row >= 0 ? &r : nullptr, row >= 0 ? 1u : 0u);
    if (view) {
      if (!expand.empty()) view->SetExpandState(expand.data(), static_cast<unsigned>(expand.size()));
      view->Release();
    }
    table->Release();
    SetCursor(cursor);
    return S_OK;
  });
}

// Gives the selected findings the state shown on the result page. S_FALSE tells the caller that
// there is no result page and nothing was changed.
HRESULT iErrorList::ResultChosen() {
  if (!resultPage) return S_FALSE;
  return Guarded([&] {
    // A copy, so that the numbers passed on stay valid should selectedEntries change while the
    // states are set.
    const std::vector<LONG> chosen = selectedEntries;
    SetEntryStates(chosen.data(), static_cast<ULONG>(chosen.size()), StateOfResultValue(resultPage->ShownValue()),
                   resultPage->Options() != 0);
    return S_OK;
  });
}

void iErrorList::TellResultPage() {
  if (resultPage) resultPage->SetShownValue(selectionStateCode);
}

// ---- the corrections the result page removes ----

bool iErrorList::HasReplacement(LONG entry) const {
  // A negative number is refused outright: corrections read without an "index" attribute carry -1,
  // and they belong to no finding.
  return entry >= 0 && std::any_of(replacements.begin(), replacements.end(),
                                   [&](const REPLACE_ITEM &r) { return r.entry == entry; });
}

// Takes out the first correction of this finding. The list becomes dirty and the table is
// refreshed just when one was found.
void iErrorList::RemoveReplacement(LONG entry) {
  if (entry < 0) return;
  const auto at = std::find_if(replacements.begin(), replacements.end(),
                               [&](const REPLACE_ITEM &r) { return r.entry == entry; });
  if (at == replacements.end()) return;
  replacements.erase(at);
  dirty = true;
  RefreshTable(entry);
}
