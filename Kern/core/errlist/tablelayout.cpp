// The error table's column layout: which columns are shown, in which order and how wide;
// kept in the list, put on the main window's table, stored in the user profile, and put
// aside by the built-in list forms. Also the rest of the list's internal interface.
#include "tablelayout.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <numeric>
#include <interfaces/checkrun.h>
#include <interfaces/frame.h>
#include <interfaces/profile.h>
#include <win32/systime.h>
#include "coretexts.h"
#include "errlist.h"
#include "objects/guarded.h"

namespace {

constexpr int32_t kAutoWidthStyle = 4;  // table style bit: the table sizes its columns itself

// Indexed by column id, so the order must follow the ECI_ values. GetColumnInfo hands these out as
// fixed names beside the titles, which come from the text resources.
const WCHAR *const kColumnKeyNames[kStoredColumns] = {
    u"#",          u"Segment",      u"ErrorType",     u"ErrorMessage",  u"ErrorValue",
    u"WeightPercent", u"ErrorState", u"!",            u"ImportFile",    u"ExternalMatch",
    u"ErrorGroup", u"DisplayValue", u"SourceSegment", u"TargetSegment", u"EID"};

// Text beyond 255 characters is cut off to leave room for the closing zero, and a null source
// gives an empty string.
void CopyText(WCHAR (&to)[256], const WCHAR *from) {
  size_t n = 0;
  for (; from && from[n] && n < std::size(to) - 1; ++n) to[n] = from[n];
  to[n] = 0;
}

// The caller owns the returned reference and must release it.
IFrameTable *FrameTableOf(IUnknown *table) {
  IFrameTable *frame = nullptr;
  if (!table || FAILED(table->QueryInterface(IID_IFrameTable, reinterpret_cast<void **>(&frame)))) return nullptr;
  return frame;
}

}  // namespace

// An unset width of 0 becomes 128, while other small or negative ones are raised to 32: 10 gives
// 32 and 200 stays 200.
int32_t StoredColumnWidth(int32_t width) { return width == 0 ? 128 : width < 32 ? 32 : width; }

const WCHAR *ColumnKeyName(unsigned id) { return id < kStoredColumns ? kColumnKeyNames[id] : u""; }

// Closes the gaps in the wished positions and rewrites states in place. If column 3 wishes
// position 5, column 4 position 2 and the rest are hidden, column 4 ends at 0, column 3 at 1, and
// the hidden ones follow.
void PlaceColumns(std::vector<_ERRLIST_COLSTATE> &states, std::vector<int> &visible, int32_t (&widths)[16]) {
  const size_t count = std::min<size_t>(states.size(), ECI_COUNT);
  int64_t keys[ECI_COUNT];
  for (size_t i = 0; i < ECI_COUNT; ++i) {
    // The group column belongs to a grouping: states never show it.
    if (i < count && i != ECI_GROUPED && states[i].visible && states[i].position < ECI_GROUPED) {
      keys[i] = states[i].position;
    } else {
      // Keys from ECI_COUNT upwards sort hidden columns behind every visible one, in id order. A
      // column whose wished position is out of range is hidden as well.
      keys[i] = ECI_COUNT + static_cast<int64_t>(i);
      if (i < count) states[i].visible = 0;
    }
  }
  int order[ECI_COUNT];
  std::iota(std::begin(order), std::end(order), 0);
  // The sort is stable, so two columns wishing the same position keep their id order.
  std::stable_sort(std::begin(order), std::end(order), [&](int a, int b) { return keys[a] < keys[b]; });
  for (int place = 0; place < ECI_COUNT; ++place)
    if (static_cast<size_t>(order[place]) < count) states[static_cast<size_t>(order[place])].position = place;
  visible.clear();
  // Widths move here from column id to place on screen. Visible columns hold the first places, so
  // the -1 fillers are all overwritten by the end; widths behind the last visible place are left
  // as they were.
  for (size_t m = 0; m < count; ++m)
    if (states[m].visible) {
      const auto at = static_cast<size_t>(states[m].position);
      if (visible.size() <= at) visible.resize(at + 1, -1);
      visible[at] = static_cast<int>(m);
      widths[at] = StoredColumnWidth(states[m].width);
    }
}

// ---- saved layouts ----

HRESULT vListLayout::Save(viErrorList *list, IUnknown *table) {
  states.RemoveAll();
  ERRLIST_COLINFO info{};
  // GetColumnInfo refuses the first id past the stored columns, and that refusal ends the loop.
  for (unsigned id = 0; list && SUCCEEDED(list->GetColumnInfo(id, &info)); ++id)
    states.Add(_ERRLIST_COLSTATE{info.visible, info.position, info.width});
  style = 0;
  if (IFrameTable *frame = FrameTableOf(table)) {
    DWORD value = 0;
    if (SUCCEEDED(frame->GetStyle(&value))) style = static_cast<int32_t>(value);
    frame->Release();
  }
  return S_OK;
}

// Without a table the result is S_OK; otherwise it is the table's answer to the style, and the
// outcome of the column states is not passed on.
HRESULT vListLayout::Restore(viErrorList *list, IUnknown *table) {
  if (list) list->ApplyColumnStates(states.Items(), states.Count(), table);
  HRESULT hr = S_OK;
  if (IFrameTable *frame = FrameTableOf(table)) {
    hr = frame->SetStyle(static_cast<DWORD>(style));
    frame->Release();
  }
  return hr;
}

HRESULT vListLayout::ApplyShown(viErrorList *list, IUnknown *table, const _ERRLIST_COLSTATE (&shown)[16], DWORD tableStyle) {
  IFrameTable *frame = FrameTableOf(table);
  if (!frame || !list) {
    if (frame) frame->Release();
    return E_INVALIDARG;
  }
  // The form works on a copy, because the saved states must stay as they were for Restore.
  std::vector<_ERRLIST_COLSTATE> copy(states.Items(), states.Items() + states.Count());
  if (copy.size() < kStoredColumns) copy.resize(kStoredColumns, _ERRLIST_COLSTATE{0, 0, 0});
  for (size_t id = 0; id < copy.size() && id < std::size(shown); ++id) {
    // A visible record replaces the saved one. A hidden record with a position or width hands
    // those over, and an all-zero record just hides the column, keeping its saved position and
    // width.
    if (shown[id].visible)
      copy[id] = shown[id];
    else if (shown[id].position || shown[id].width)
      copy[id] = _ERRLIST_COLSTATE{0, shown[id].position, shown[id].width};
    else
      copy[id].visible = 0;
  }
  // The style goes first because ApplyColumnStates reads it back from the table to set the
  // automatic-width flag.
  frame->SetStyle(tableStyle);
  frame->Release();
  return list->ApplyColumnStates(copy.data(), static_cast<unsigned>(copy.size()), table);
}

HRESULT CListNormal::ApplyDefault(viErrorList *list, IUnknown *table) {
  _ERRLIST_COLSTATE shown[16] = {};
  const int columns[] = {ECI_SEGMENT, ECI_ERRORTYPE, ECI_ERRORMESSAGE, ECI_ERRORVALUE, ECI_STATE, ECI_IMPORTFILE};
  // The width of 20 is a mere placeholder: StoredColumnWidth raises it to 32, and the table sizes
  // these columns itself through the style set below.
  for (int p = 0; p < static_cast<int>(std::size(columns)); ++p) shown[columns[p]] = {1, p, 20};
  return ApplyShown(list, table, shown, static_cast<DWORD>(style | kAutoWidthStyle));
}

HRESULT CListSourceTarget::ApplyDefault(viErrorList *list, IUnknown *table) {
  // Scales widths from a total of 1264 to 1000. MulDiv rounds to the nearest number, so 64 becomes
  // 51, 200 becomes 158 and 400 becomes 316.
  const auto scaled = [](int width) { return MulDiv(width, 1000, 1264); };
  _ERRLIST_COLSTATE shown[16] = {};
  shown[ECI_SEGMENT] = {1, 0, scaled(64)};
  shown[ECI_ERRORTYPE] = {1, 2, scaled(200)};
  shown[ECI_SOURCE] = {1, 3, scaled(400)};
  shown[ECI_TARGET] = {1, 4, scaled(400)};
  shown[ECI_IMPORTFILE] = {1, 5, scaled(200)};
  // Hidden, so place 1 stays free and PlaceColumns moves the visible columns 2 to 5 up to 1 to 4.
  shown[ECI_EID] = {0, 1, 100};
  return ApplyShown(list, table, shown, static_cast<DWORD>(style & ~kAutoWidthStyle));
}

// True needs at least one check with a preference and no check that prefers another form or fails
// to answer. Checks without the interface, and null ones, have no say.
bool WantsSourceTarget(IUnknown *const *checks, size_t count) {
  bool answered = false;
  for (size_t k = 0; checks && k < count; ++k) {
    IPreferredLayout *preferred = nullptr;
    if (!checks[k] || FAILED(checks[k]->QueryInterface(IID_IPreferredLayout, reinterpret_cast<void **>(&preferred))) ||
        !preferred)
      continue;
    LONG form = 0;
    const HRESULT hr = preferred->GetLayout(&form);
    preferred->Release();
    if (FAILED(hr) || form != kListFormSourceTarget) return false;
    answered = true;
  }
  return answered;
}

void SwitchListLayout(vListLayout *&current, IUnknown *list, IUnknown *table, bool sourceTarget) {
  viErrorList *internal = nullptr;
  if (!list || FAILED(list->QueryInterface(IID_viErrorList, reinterpret_cast<void **>(&internal)))) internal = nullptr;
  // The old form is undone before the new one saves, or the new one would record the built-in
  // columns as the user's own. If the list lacks the internal interface, the old form is deleted
  // without being restored and current stays null.
  if (current) {
    if (internal) current->Restore(internal, table);
    delete current;
    current = nullptr;
  }
  if (!internal) return;
  vListLayout *next = sourceTarget ? static_cast<vListLayout *>(new CListSourceTarget) : new CListNormal;
  // ApplyDefault builds on the states and style that Save records, so this order is required. From
  // here on current owns the new object.
  next->Save(internal, table);
  next->ApplyDefault(internal, table);
  current = next;
  internal->Release();
}

// ---- the list's side ----

ITreeListView *iErrorList::ViewOf(IUnknown *table) {
  // A table without a tree-list view, such as a plain grid, gives null. Otherwise the caller must
  // release the view.
  ITreeListView *view = nullptr;
  if (!table || FAILED(table->QueryInterface(IID_ITreeListView, reinterpret_cast<void **>(&view)))) return nullptr;
  return view;
}

bool iErrorList::ReadColumnWidths(ITreeListView *view) {
  int widths[ECI_COUNT] = {};
  unsigned count = ECI_COUNT;
  // On failure or with no columns, the stored widths stay untouched.
  if (FAILED(view->GetColumnWidths(widths, &count)) || count == 0) return false;
  // columnWidths is indexed by place on screen, not by column id, so it is meaningful only
  // together with visibleColumns.
  for (unsigned p = 0; p < count && p < ECI_COUNT; ++p) columnWidths[p] = StoredColumnWidth(widths[p]);
  return true;
}

void iErrorList::PushColumnWidths(ITreeListView *view) {
  const unsigned count = static_cast<unsigned>(std::min<size_t>(visibleColumns.size(), ECI_COUNT));
  if (count) view->SetColumnWidths(columnWidths, count);
}

HRESULT iErrorList::GetResultPage(void **page) {
  if (!page) return E_POINTER;
  *page = nullptr;
  if (!resultPage) return E_NOINTERFACE;
  // QueryInterface gives the caller a reference of its own to release.
  return static_cast<IPropertyPage *>(resultPage)->QueryInterface(IID_IPropertyPage, page);
}

HRESULT iErrorList::GetFilterPage(void **page) {
  if (!page) return E_POINTER;
  *page = nullptr;
  if (!filterPage) return E_NOINTERFACE;
  return static_cast<IPropertyPage *>(filterPage)->QueryInterface(IID_IPropertyPage, page);
}

HRESULT iErrorList::SetLanguages(int source, int target) {
  return Guarded([&] {
    SetFileLanguages(static_cast<LCID>(source), static_cast<LCID>(target));
    return S_OK;
  });
}

HRESULT iErrorList::GetColumnInfo(unsigned id, void *out) {
  if (id >= kStoredColumns) return E_INVALIDARG;
  if (!out) return E_POINTER;
  auto &info = *static_cast<ERRLIST_COLINFO *>(out);
  const auto at = std::find(visibleColumns.begin(), visibleColumns.end(), static_cast<int>(id));
  info.visible = at != visibleColumns.end() ? 1 : 0;
  // Hidden columns are numbered behind the visible ones by id: with 6 visible, id 7 reports 13 and
  // id 14 reports 20. A position outside the width array reports the width 128.
  info.position = info.visible ? static_cast<int32_t>(at - visibleColumns.begin())
                               : static_cast<int32_t>(id + visibleColumns.size());
  info.width = info.position >= 0 && info.position < ECI_COUNT ? columnWidths[info.position] : 128;
  CopyText(info.title, CoreTexts().GetString(IDS_COLUMN_FIRST + id));
  CopyText(info.name, ColumnKeyName(id));
  return S_OK;
}

HRESULT iErrorList::ApplyColumnStates(const void *states, unsigned count, IUnknown *table) {
  return Guarded([&] {
    if (!states) count = 0;
    ITreeListView *view = ViewOf(table);
    if (view) {
      if (IFrameTable *frame = FrameTableOf(table)) {
        DWORD style = 0;
        // Bit 0 of displayFlags mirrors the table's automatic-width style; if the style cannot be
        // read, the old flag stays.
        if (SUCCEEDED(frame->GetStyle(&style)))
          displayFlags = (style & kAutoWidthStyle) ? displayFlags | 1 : displayFlags & ~1u;
        frame->Release();
      }
      ReadColumnWidths(view);
    }
    Ungroup();
    // The untyped input is copied into records of its own, at most ECI_COUNT of them, because
    // PlaceColumns changes what it is given.
    std::vector<_ERRLIST_COLSTATE> records(std::min<unsigned>(count, ECI_COUNT));
    if (!records.empty()) std::memcpy(records.data(), states, records.size() * sizeof(_ERRLIST_COLSTATE));
    std::vector<int> shown;
    PlaceColumns(records, shown, columnWidths);
    // With nothing left visible the default columns are taken, so the table does not end up
    // without columns.
    if (shown.empty())
      visibleColumns.assign(std::begin(kDefaultErrorColumns), std::end(kDefaultErrorColumns));
    else
      visibleColumns = shown;
    if (view) {
      // The view shows the new columns before it takes their widths.
      int32_t placed[ECI_COUNT];
      // SetData may lead back into OnBeforeLayout. The applyingLayout flag stops that from reading
      // the view's widths, and this copy restores the planned ones whatever else changed them
      // meanwhile.
      std::copy(std::begin(columnWidths), std::end(columnWidths), placed);
      applyingLayout = true;
      view->SetData(static_cast<ITreeListDataW *>(this));
      applyingLayout = false;
      std::copy(std::begin(placed), std::end(placed), columnWidths);
      PushColumnWidths(view);
      layoutPending = false;
      view->Release();
    }
    return S_OK;
  });
}

HRESULT iErrorList::LoadLayout(IUnknown *table) {
  return Guarded([&] {
    if (LayoutInProfile()) {
      bool applied = false;
      IProfileW *profile = nullptr;
      if (SUCCEEDED(QueryHostInterface(IID_IProfileW, reinterpret_cast<void **>(&profile))) && profile) {
        _ERRLIST_COLSTATE records[ECI_COUNT] = {};
        ULONG size = sizeof(records);
        const HRESULT hr =
            profile->GetBinary(kTableViewSection, kOrderValue, reinterpret_cast<BYTE *>(records), &size);
        if (SUCCEEDED(hr) && size > 0) {
          // The division drops an incomplete last record, and the cap keeps an oversized stored
          // value inside the array.
          const unsigned count = std::min<ULONG>(size, sizeof(records)) / sizeof(_ERRLIST_COLSTATE);
          applied = SUCCEEDED(ApplyColumnStates(records, count, table));
        }
        // This comes after ApplyColumnStates, so the stored flags win over the ones taken from the
        // table. The lowest byte is first: bytes 1, 0, 0, 0 give 1, automatic widths on. A shorter
        // value is ignored.
        BYTE word[4] = {};
        size = sizeof(word);
        if (SUCCEEDED(profile->GetBinary(kTableViewSection, kAutoWidthValue, word, &size)) && size >= sizeof(word))
          displayFlags = static_cast<DWORD>(word[0]) | static_cast<DWORD>(word[1]) << 8 |
                         static_cast<DWORD>(word[2]) << 16 | static_cast<DWORD>(word[3]) << 24;
        profile->Release();
      }
      if (!applied) {
        Ungroup();
        visibleColumns.assign(std::begin(kDefaultErrorColumns), std::end(kDefaultErrorColumns));
      }
    }
    // The layout comes back after the program settings too: the finding the user was on
    // stays the current one.
    RefreshTable(currentEntry >= 0 ? currentEntry : 0);
    return S_OK;
  });
}

HRESULT iErrorList::SaveLayout(IUnknown *table) {
  return Guarded([&] {
    // While grouped, the visible columns belong to the grouping, and saving them would replace the
    // user's own layout.
    if (!LayoutInProfile() || grouped) return S_OK;
    IProfileW *profile = nullptr;
    if (FAILED(QueryHostInterface(IID_IProfileW, reinterpret_cast<void **>(&profile))) || !profile) return S_OK;
    // The widths are read afresh because the user may have dragged a column since the last layout.
    if (ITreeListView *view = ViewOf(table)) {
      ReadColumnWidths(view);
      view->Release();
    }
    _ERRLIST_COLSTATE records[kStoredColumns];
    for (unsigned id = 0; id < kStoredColumns; ++id) {
      ERRLIST_COLINFO info{};
      GetColumnInfo(id, &info);
      records[id] = {info.visible, info.position, info.width};
    }
    ULONG size = sizeof(records);
    profile->SetBinary(kTableViewSection, kOrderValue, reinterpret_cast<const BYTE *>(records), &size);
    profile->Release();
    return S_OK;
  });
}

HRESULT iErrorList::FilterEntries(IUnknown *filter, IUnknown *) {
  if (!filter) return E_POINTER;
  IPostProcess *post = nullptr;
  if (FAILED(filter->QueryInterface(IID_IPostProcess, reinterpret_cast<void **>(&post))) || !post)
    return E_NOINTERFACE;
  const HRESULT result = Guarded([&] {
    Commit();
    ULONG count = 0;
    if (FAILED(GetErrorCount(&count))) return S_OK;
    // k indexes entries and remove as well, so the count may not exceed the number of entries.
    count = std::min<ULONG>(count, static_cast<ULONG>(entries.size()));
    std::vector<bool> remove(entries.size(), false);
    for (ULONG k = 0; k < count; ++k) {
      ERROR_INFO info{};
      info.size = sizeof(info);
      // Starting from a failure keeps an entry that GetError cannot deliver.
      HRESULT answer = E_FAIL;
      ERROR_INFO change{};
      change.size = sizeof(change);
      // The inner guard puts a failure of the filter into this one answer, so the loop goes on
      // with the next entry.
      if (SUCCEEDED(GetError(k, &info))) answer = Guarded([&] { return post->FilterEntry(&info, &change, 0); });
      // Only a plain 1 takes an entry out; every other answer keeps it.
      if (answer == S_FALSE)
        remove[k] = true;
      else if (answer == S_OK && (change.flags & ERRINFO_STATE))
        entries[k].state = change.state;
    }
    // Entries are removed after the loop, so the indices stay valid while the filter is asked.
    RemoveEntries(remove);
    return S_OK;
  });
  // Standing outside the guarded part, the release is reached whether or not the filtering
  // succeeded.
  post->Release();
  return result;
}

HRESULT iErrorList::GetCurrentEntry(unsigned *entry) {
  if (!entry) return E_POINTER;
  *entry = static_cast<unsigned>(currentEntry);
  // The value is written even when the call fails: without a current entry, -1 arrives as the
  // largest unsigned number, so callers must check the result first.
  return currentEntry >= 0 && static_cast<size_t>(currentEntry) < entries.size() ? S_OK : E_FAIL;
}

HRESULT iErrorList::GetTableStyle(int style, int *out) {
  if (!out) return E_POINTER;
  *out = (displayFlags & 1) ? style | kAutoWidthStyle : style & ~kAutoWidthStyle;
  return S_OK;
}
