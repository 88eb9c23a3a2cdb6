// The pages of the frame's bars: the two page lists, the filter page, handing them to the
// bars, and the table view and segment displays the application attaches to its frame.
#include <vector>
#include <interfaces/errorlist.h>
#include <interfaces/tabledata.h>
#include <win32/proppage.h>
#include "application.h"
#include "errlist.h"
#include "objects/ask.h"

namespace {
// The table view's event sink that the error list offers.
QV_DEFINE_GUID(kTableDataNotify, 0x73792F65, 0x36E3, 0x43E0, 0x89, 0xB0, 0x0C, 0xDA, 0xDD, 0x33, 0x3A, 0xBE);

// Null covers both a failed query and a frame that succeeds without handing out a bar, so callers
// need only one test. Any other result carries the reference that QueryBar gave, and the caller
// releases it.
template <class Face>
Face *BarOf(IFrameHost *frame, REFIID riid) {
  Face *bar = nullptr;
  if (FAILED(frame->QueryBar(riid, reinterpret_cast<void **>(&bar)))) return nullptr;
  return bar;
}

bool IsPage(IUnknown *object) {
  IPropertyPage *page = Ask<IPropertyPage>(object, IID_IPropertyPage);
  if (!page) return false;
  page->Release();
  return true;
}

// Hands the entries that are pages to a bar; recreate deactivates each one first.
void HandPages(IFrameOptionsBar *bar, const std::vector<IUnknown *> &entries, bool recreate) {
  std::vector<IUnknown *> handed;
  for (IUnknown *entry : entries) {
    // The page interface is queried only for the test and for Deactivate. The bar receives the
    // entry's own pointer, and the queried reference can go before the hand-over because the
    // application's members still hold the entry.
    IPropertyPage *page = Ask<IPropertyPage>(entry, IID_IPropertyPage);
    if (!page) continue;
    if (recreate) page->Deactivate();
    page->Release();
    handed.push_back(entry);
  }
  bar->SetPages(handed.empty() ? nullptr : handed.data(), static_cast<ULONG>(handed.size()));
}

// Copies bare pointers without AddRef, so the vector may be used only while the page list keeps
// its references.
void Append(std::vector<IUnknown *> &to, const tArr<IUnknown *> &list) {
  for (UINT i = 0; i < list.Count(); ++i) to.push_back(list[i]);
}

void SetDisplayTexts(IFrameHost *frame) {
  for (bool source : {true, false}) {
    IFrameSegmentDisplay *display = nullptr;
    void **out = reinterpret_cast<void **>(&display);
    HRESULT hr = source ? frame->QuerySourceDisplay(IID_IFrameSourceDisplay, out)
                        : frame->QueryTargetDisplay(IID_IFrameTargetDisplay, out);
    if (SUCCEEDED(hr) && display) {
      display->SetText(u"");
      display->Release();
    }
  }
}
}  // namespace

// Puts a page into pagesB at the place index names, or appends it and writes the new place back.
// With two pages held and index -1, the page becomes the third and index becomes 2. The list holds
// its own reference on the page.
HRESULT iApplication::SetExtraPage(int &index, IUnknown *page, bool rebuild) {
  if (!page) return S_FALSE;
  // Taken before the old page is released, so setting the page that already stands at this place
  // cannot destroy it.
  page->AddRef();
  if (index >= 0 && static_cast<UINT>(index) < pagesB.Count()) {
    pagesB[index]->Release();
    pagesB[index] = page;
  } else {
    pagesB.Add(page);
    index = static_cast<int>(pagesB.Count()) - 1;
  }
  if (rebuild) RebuildBars(false);
  return S_OK;
}

HRESULT iApplication::RemoveExtraPage(int &index, bool rebuild) {
  // index refers to the caller's own variable, so the place is saved before it is reset. The reset
  // also happens when there is nothing to remove.
  int removed = index;
  index = -1;
  if (removed < 0 || static_cast<UINT>(removed) >= pagesB.Count()) return S_FALSE;
  pagesB[removed]->Release();
  pagesB.RemoveAt(static_cast<UINT>(removed));
  // The other page moved down one place when it stood behind the removed one.
  int &other = &index == &singlePage ? secondPage : singlePage;
  // With the pages at places 0 and 1, removing place 0 turns the other index from 1 into 0; an
  // index of -1 stays as it is.
  if (other > removed) --other;
  if (rebuild) RebuildBars(false);
  return S_OK;
}

void iApplication::ClearPages() {
  for (tArr<IUnknown *> *list : {&pagesA, &pagesB}) {
    for (UINT i = 0; i < list->Count(); ++i) (*list)[i]->Release();
    list->RemoveAll();
  }
  ReleaseInterface(filterPage);
  // Both indices point into pagesB, which is now empty. The bars are not told here; ClearResults
  // calls RebuildBars afterwards for that.
  singlePage = secondPage = -1;
}

void iApplication::ApplyPages() {
  for (const tArr<IUnknown *> *list : {&pagesA, &pagesB})
    for (UINT i = 0; i < list->Count(); ++i)
      if (IPropertyPage *page = Ask<IPropertyPage>((*list)[i], IID_IPropertyPage)) {
        page->Apply();
        page->Release();
      }
}

// The references from both getters pass straight to pagesA and filterPage without a further
// AddRef; ClearPages gives them back.
void iApplication::TakeErrorListPages() {
  viErrorList *internal = Ask<viErrorList>(errorList, IID_viErrorList);
  if (!internal) return;
  IUnknown *page = nullptr;
  if (SUCCEEDED(internal->GetResultPage(reinterpret_cast<void **>(&page))) && page) pagesA.Add(page);
  IUnknown *filter = nullptr;
  if (FAILED(internal->GetFilterPage(reinterpret_cast<void **>(&filter)))) filter = nullptr;
  ReleaseInterface(filterPage);
  filterPage = filter;
  internal->Release();
}

// Routes the pages by the bars the frame offers: pagesB goes to the plug-in bar and filterPage to
// the filter bar. Whatever has no bar of its own joins pagesA on the options bar, which is
// therefore filled last.
void iApplication::RebuildBars(bool recreate) {
  IFrameHost *frame = FrameHost();
  if (!frame) return;
  std::vector<IUnknown *> options;
  Append(options, pagesA);
  if (IFrameOptionsBar *plugins = BarOf<IFrameOptionsBar>(frame, IID_IPluginBar)) {
    std::vector<IUnknown *> second;
    Append(second, pagesB);
    HandPages(plugins, second, recreate);
    plugins->Release();
  } else {
    Append(options, pagesB);
  }
  if (IFrameOptionsBar *filters = BarOf<IFrameOptionsBar>(frame, IID_IFilterTreeBar)) {
    std::vector<IUnknown *> only;
    if (IsPage(filterPage)) only.push_back(filterPage);
    HandPages(filters, only, recreate);
    filters->Release();
  } else if (filterPage) {
    options.push_back(filterPage);
  }
  if (IFrameOptionsBar *bar = BarOf<IFrameOptionsBar>(frame, IID_IFrameOptionsBar)) {
    HandPages(bar, options, recreate);
    bar->Release();
  }
  frame->Release();
}

void iApplication::AttachTable(IFrameHost *frame) {
  IFrameTable *table = nullptr;
  if (FAILED(frame->QueryTableView(IID_IFrameTable, reinterpret_cast<void **>(&table))) || !table) return;
  int style = 3;
  if (viErrorList *internal = Ask<viErrorList>(errorList, IID_viErrorList)) {
    // Style 3 is both the proposal and the fallback: any answer but S_OK discards what the call
    // may have written.
    if (internal->GetTableStyle(3, &style) != S_OK) style = 3;
    internal->Release();
  }
  table->SetStyle(static_cast<DWORD>(style));
  if (ITableDataW *data = Ask<ITableDataW>(errorList, IID_ITableDataW)) {
    // The table gets the data only after the view was reset with S_OK; otherwise it keeps the data
    // it had.
    if (data->ResetView() == S_OK) table->SetData(data);
    data->Release();
  }
  if (IUnknown *events = Ask<IUnknown>(errorList, kTableDataNotify)) {
    table->SetEvents(events);
    events->Release();
  }
  table->Release();
}

void iApplication::DetachFrame(IFrameHost *frame) {
  IFrameTable *table = nullptr;
  if (SUCCEEDED(frame->QueryTableView(IID_IFrameTable, reinterpret_cast<void **>(&table))) && table) {
    if (ITableDataW *data = Ask<ITableDataW>(errorList, IID_ITableDataW)) {
      data->ResetView();
      data->Release();
    }
    table->SetData(nullptr);
    table->SetEvents(nullptr);
    table->Release();
  }
  EmptyBars(frame);
}

void iApplication::EmptyBars(IFrameHost *frame) {
  for (const IID *bar : {&IID_IFrameOptionsBar, &IID_IPluginBar, &IID_IFilterTreeBar})
    if (IFrameOptionsBar *face = BarOf<IFrameOptionsBar>(frame, *bar)) {
      face->SetPages(nullptr, 0);
      face->Release();
    }
}

void iApplication::ClearSegmentDisplays() {
  if (IFrameHost *frame = FrameHost()) {
    SetDisplayTexts(frame);
    frame->Release();
  }
  // Both removals run before the test. Joined in one || expression, the second would be skipped
  // after a successful first. Neither rebuilds by itself, so the bars are rebuilt once at most.
  bool single = RemoveSinglePage() == S_OK;
  bool second = RemoveSecondPage() == S_OK;
  if (single || second) RebuildBars(false);
}

void iApplication::ClearResults(int flag) {
  IFrameHost *frame = FrameHost();
  if (frame) {
    if (ITableDataW *data = Ask<ITableDataW>(errorList, IID_ITableDataW)) {
      data->ResetView();
      data->Release();
    }
    IFrameTable *table = nullptr;
    if (SUCCEEDED(frame->QueryTableView(IID_IFrameTable, reinterpret_cast<void **>(&table))) && table) {
      table->SetData(nullptr);
      table->Release();
    }
  }
  // Before a run (flag 0) the list keeps what the run will not report again.
  if (iErrorList *list = ErrorListOf(errorList)) list->Clear(flag == 0 ? 1 : 0, flag == 0);
  if (frame) {
    SetDisplayTexts(frame);
    frame->Release();
  }
  // The pages are released before the rebuild, so the bars are handed empty lists in place of the
  // old pages.
  ClearPages();
  RebuildBars(false);
}
