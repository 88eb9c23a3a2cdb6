// biPageEditWordList: the grid over a language's word-list table, its data and event
// handlers, and the nine word-list pages as kinds of it.
#include "wordlist_page.h"

#include <algorithm>
#include <atomic>
#include <new>
#include "broker.h"
#include "lang/multilang.h"
#include "langdb.h"
#include "pages_rc.h"
#include "parsetable.h"

namespace {
const WCHAR kEmpty[] = u"";

// Null and empty text pass, which lets a number cell be cleared. Signs, blanks and decimal points
// are refused.
bool AllDigits(const WCHAR *text) {
  for (; text && *text; ++text)
    if (*text < u'0' || *text > u'9') return false;
  return true;
}
}  // namespace

// ---- the handlers: a back pointer to the page, cleared before the page releases them ----

class biPageEditWordList::iDataHandler final : public ITreeListDataW {
 public:
  // The count starts at one, and that reference belongs to the page. The pointer back to the page
  // takes none, as that would keep both alive in a circle.
  explicit iDataHandler(biPageEditWordList *page) : page(page) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGuid(riid, IID_IUnknown) && !IsEqualGuid(riid, IID_ITreeListData)) return E_NOINTERFACE;
    *ppv = static_cast<ITreeListDataW *>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    // The count is copied first because the object may be gone by the time it is returned.
    ULONG left = --refs;
    if (!left) delete this;
    return left;
  }
  HRESULT GetSize(int *columns, int *items) override {
    if (!page) return E_FAIL;
    if (!columns || !items) return E_POINTER;
    page->GetTableSize(columns, items);
    return S_OK;
  }
  HRESULT GetColumnTitle(unsigned column, const WCHAR **text) override {
    if (!page) return E_FAIL;
    if (!text) return E_POINTER;
    *text = page->GetColumnTitle(static_cast<int>(column));
    return S_OK;
  }
  HRESULT GetText(unsigned column, unsigned item, const WCHAR **text) override {
    if (!page) return E_FAIL;
    // The cell text is handed on as a pointer without a copy; the page answers a missing table or
    // cell with an empty string instead of null.
    if (!text) return E_POINTER;
    *text = page->GetCellText(static_cast<int>(column), static_cast<int>(item));
    return S_OK;
  }
  HRESULT SetText(unsigned column, unsigned item, const WCHAR *text) override {
    if (!page) return E_FAIL;
    // The page's 0 or 1 goes out unchanged as the result. Both are success codes, S_OK and
    // S_FALSE, so a refused text does not show up as a failure.
    return page->SetCellText(static_cast<int>(column), static_cast<int>(item), text);
  }
  HRESULT GetItemInfo(unsigned, unsigned, int *flags) override {
    if (!page) return E_FAIL;
    if (!flags) return E_POINTER;
    *flags = 6;
    return S_OK;
  }
  // This and the next three methods fail without touching their outputs: the handler has no
  // parent, colour, extent or drawing of its own to offer.
  HRESULT GetParent(unsigned, unsigned *) override { return E_FAIL; }
  HRESULT GetTextColor(unsigned, unsigned, COLORREF *) override { return E_FAIL; }
  HRESULT GetExtent(unsigned, unsigned, int[2]) override { return E_FAIL; }
  HRESULT DrawCell(HDC, unsigned, unsigned, const RECT *) override { return E_FAIL; }

  // Public so that the page's destructor can clear it; once it is null, the calls that need the
  // page return E_FAIL.
  biPageEditWordList *page;

 private:
  // Being private, it leaves Release as the way to end the object; the page itself cannot delete a
  // handler directly.
  ~iDataHandler() = default;
  std::atomic<ULONG> refs{1};
};

class biPageEditWordList::iEventHandler final : public ITreeListEvents {
 public:
  explicit iEventHandler(biPageEditWordList *page) : page(page) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGuid(riid, IID_IUnknown) && !IsEqualGuid(riid, IID_ITreeListEvents)) return E_NOINTERFACE;
    *ppv = static_cast<ITreeListEvents *>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    ULONG left = --refs;
    if (!left) delete this;
    return left;
  }
  HRESULT OnUnselect(ITreeListView *, unsigned) override { return 0; }
  HRESULT OnSelectItem(ITreeListView *, unsigned) override { return 0; }
  HRESULT OnSelectionChanged(ITreeListView *, const unsigned *items, unsigned count) override {
    // The one event passed on to the page; the others here answer 0 without doing anything. After
    // the page is gone this one is swallowed too.
    if (page) page->OnSelectionChanged(items, count);
    return 0;
  }
  HRESULT OnMouse(ITreeListView *, unsigned, unsigned, unsigned) override { return 0; }
  HRESULT OnCollapsed(ITreeListView *, unsigned) override { return 0; }
  HRESULT OnExpanded(ITreeListView *, unsigned) override { return 0; }
  HRESULT CellEvent(ITreeListView *, unsigned, unsigned) override { return 0; }
  HRESULT OnHeaderClick(ITreeListView *, unsigned) override { return 0; }
  HRESULT OnCreated(HWND) override { return 0; }
  HRESULT OnDestroyed(HWND) override { return 0; }
  HRESULT OnBeforeLayout(ITreeListView *, ITreeListDataW *) override { return 0; }
  HRESULT OnAfterLayout(ITreeListView *, ITreeListDataW *) override { return 0; }

  biPageEditWordList *page;

 private:
  ~iEventHandler() = default;
  std::atomic<ULONG> refs{1};
};

// ---- the page ----

MessageMap biPageEditWordList::map_{};
// Control 101 is the list window, which gets that number in OnInitDialog. WM_DESTROY is routed
// here so that the font goes with the window; the handler must therefore call the base's own
// destroy step.
MessageMapEntry biPageEditWordList::entries_[2] = {
    MapEntry(MessageKey(101, WM_NOTIFY), &biPageEditWordList::NoOp),
    MapEntry(WM_DESTROY, &biPageEditWordList::WindowDestroyed),
};

biPageEditWordList::biPageEditWordList(iParseTable *languageObject, const Kind &pageKind)
    : biPropertyPage(u"parser"), language(languageObject), kind(pageKind) {
  LinkMessageMap(map_, entries_);
  biOptional::SetAvailable(TRUE);
  // The handlers are created before there is a list, since AttachTable and OnInitDialog pass them
  // on as they are. The page holds one reference to each until its destructor.
  data = new iDataHandler(this);
  events = new iEventHandler(this);
  UpdateFont();
}

biPageEditWordList::~biPageEditWordList() {
  if (font) DeleteObject(font);
  font = nullptr;
  ReleaseInterface(list);
  ReleaseInterface(frame);
  // The list or another holder may keep a handler beyond the page's life. Clearing the pointer
  // before the release makes later calls fail or do nothing instead of reaching a destroyed page.
  data->page = nullptr;
  data->Release();
  events->page = nullptr;
  events->Release();
  ReleaseInterface(table);
}

HRESULT biPageEditWordList::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IPropertyPage))
    *ppv = static_cast<IPropertyPage *>(this);
  else if (IsEqualGuid(riid, IID_IPropertyValidate))
    *ppv = static_cast<IPropertyValidate *>(this);
  else if (IsEqualGuid(riid, IID_IExtractIconW))
    *ppv = static_cast<IExtractIconW *>(this);
  else if (IsEqualGuid(riid, IID_INode))
    *ppv = static_cast<INode *>(this);
  else if (IsEqualGuid(riid, IID_IHostDepends))
    *ppv = static_cast<IHostDepends *>(this);
  else if (IsEqualGuid(riid, IID_IOptionalElement))
    *ppv = static_cast<IOptionalElement *>(this);
  else if (IsEqualGuid(riid, IID_IPersist))
    *ppv = static_cast<IPersist *>(this);
  else if (IsEqualGuid(riid, IID_IDrawFrame))
    return QueryHostInterface(riid, ppv);
  else
    return bUnk::QueryInterface(riid, ppv);
  // Reached for pointers into this page. The frame-drawing request and unknown identifiers
  // returned above with the result of the call that served them, so they are not counted here.
  AddRef();
  return S_OK;
}

// Gives up the owner's reference, so the caller must not use the page afterwards. The language is
// cleared first because another holder may keep the page alive beyond it; AttachTable and
// UpdateFont then find null and leave it alone. The cast picks one Release among the several
// bases.
void biPageEditWordList::Detach() {
  language = nullptr;
  static_cast<IPropertyPage *>(this)->Release();
}

void biPageEditWordList::GetTableSize(int *columns, int *rows) {
  int c = 0, r = 0;
  // A failed query may have filled one value, so both are reset. Callers see an empty table in
  // that case and when none is attached.
  if (table && FAILED(table->GetSize(&c, &r))) c = r = 0;
  if (columns) *columns = c;
  if (rows) *rows = r;
}

int biPageEditWordList::SetTableSize(int columns, int rows) {
  return table && SUCCEEDED(table->SetSize(columns, rows)) ? 1 : 0;
}

// Maps a column of the grid to one of the table. Without a list of shown columns they are the
// same. The numbers page uses {1, 0}: shown column 0 is table column 1, shown column 1 is table
// column 0, and shown column 2 gives -1.
int biPageEditWordList::TableColumn(int shown) const {
  if (!kind.shownCount) return shown;
  return shown >= 0 && shown < kind.shownCount ? kind.tableColumn[shown] : -1;
}

int biPageEditWordList::SetCellText(int column, int row, const WCHAR *text) {
  if (!table) return 0;
  int target = TableColumn(column);
  if (target < 0) return 0;
  // The test is on the shown column, not the table's: on the numbers page the digits are shown
  // first but lie in table column 1. Refused text leaves the cell and the dirty mark as they were.
  if (kind.digitsInFirst && column == 0 && !AllDigits(text)) return 0;
  if (table->SetText(target, row, text ? text : kEmpty) != S_OK) return 0;
  marks |= kDirty;
  // 1 means stored on a page that shows the table's own columns. Pages with mapped columns give 0
  // even after a successful write, so this value cannot be used to detect a refusal there; the
  // dirty mark is set in both cases.
  return kind.shownCount ? 0 : 1;
}

const WCHAR *biPageEditWordList::GetCellText(int column, int row) {
  int target = TableColumn(column);
  if (!table || target < 0) return kEmpty;
  const WCHAR *text = table->GetText(target, row);
  return text ? text : kEmpty;
}

const WCHAR *biPageEditWordList::GetColumnTitle(int column) {
  // Pages with a column mapping take their titles from the text numbers, indexed by shown column,
  // so these work even before a table is attached. Other pages ask the table.
  if (kind.shownCount && column >= 0 && column < kind.shownCount)
    return LanguageTexts().GetString(kind.columnTitle[column], kEmpty);
  if (!table) return kEmpty;
  const WCHAR *title = table->GetColumnTitle(column);
  return title ? title : kEmpty;
}

// Can be called again to switch tables. The old one is dropped first, so when the language is gone
// or has no such table the page is left without one and the list without data.
void biPageEditWordList::AttachTable() {
  if (table) {
    ReleaseInterface(table);
    if (list) list->SetData(nullptr);
  }
  if (!language) return;
  ITableDataW *found = nullptr;
  if (FAILED(language->QueryTable(GetTableKey(), IID_ITableDataW, reinterpret_cast<void **>(&found))) || !found)
    return;
  // The reference from the query passes to the page, which gives it up at the next attach or in
  // the destructor.
  table = found;
  UpdateFont();
  // The handler is the same object as before, but it now reads the new table, so the list has to
  // be given it again.
  if (list) list->SetData(data);
  marks &= ~kDirty;
}

void biPageEditWordList::UpdateFont() {
  LOGFONTW record{};
  // 92 bytes is a full LOGFONTW: five LONGs make 20, eight single-byte fields 8, and 32 UTF-16
  // units of face name 64. A shorter record is ignored and the current font stays.
  ULONG size = 92;
  if (language && language->GetTableBlob(QVLT_FONT, reinterpret_cast<BYTE *>(&record), &size) == S_OK && size >= 92) {
    if (font) DeleteObject(font);
    font = CreateFontIndirectW(&record);
  }
  HWND window = nullptr;
  // The list window may not exist yet, as in the constructor; OnInitDialog then passes the font on
  // after creating it. FALSE leaves the redraw to the next paint.
  if (font && list && SUCCEEDED(list->GetWindow(&window)) && window)
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

// Selecting the last row adds one below it, so there is a further line to type in.
void biPageEditWordList::OnSelectionChanged(const unsigned *items, unsigned count) {
  if (!count || !items) return;
  int columns = 0, rows = 0;
  GetTableSize(&columns, &rows);
  unsigned highest = 0;
  for (unsigned i = 0; i < count; ++i) highest = std::max(highest, items[i]);
  // With 5 rows, selecting index 3 gives 4 < 5 and ends here, while index 4 gives 5 < 5, which is
  // false, and the table grows to 6. The highest index decides, so the order of the selection does
  // not matter.
  if (highest + 1 < static_cast<unsigned>(rows)) return;
  GetTableSize(&columns, &rows);
  SetTableSize(columns, rows + 1);
  // The row count changed behind the list's back; setting the data again makes the new size known
  // to it.
  if (list) list->SetData(data);
}

bool biPageEditWordList::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  if (!dialogTemplate || !CreateFromTemplate(dialogTemplate, size, parent)) return false;
  // The nine kinds share one dialog template, so the window gets its own name after creation. The
  // buffer holds 128 characters and the terminator.
  WCHAR name[129] = {};
  if (GetTitle(name, 129, nullptr) > 0) SetWindowTextW(hwnd, name);
  return true;
}

const DLGTEMPLATE *biPageEditWordList::GetTemplate(DWORD *size) {
  DWORD n = 0;
  const void *found = LanguageTexts().LoadDialogTemplate(IDD_LANGPAGE_EDITWORDLIST, &n);
  if (size) *size = found ? n : 0;
  return static_cast<const DLGTEMPLATE *>(found);
}

int biPageEditWordList::GetTitle(WCHAR *buffer, int capacity, DWORD *textNumber) {
  if (textNumber) *textNumber = kind.titleText;
  if (!buffer || capacity <= 0) return 0;
  // The kind's name is used directly, without a translation step. As the number was stored before
  // the buffer check, it can be had with a null buffer.
  lstrcpynW(buffer, kind.name, capacity);
  return lstrlenW(buffer);
}

int biPageEditWordList::GetHelpFile(WCHAR *buffer, int capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}

void biPageEditWordList::OnInitDialog() {
  InitPage();
  RECT area{};
  // Control 101 of the template is a placeholder that marks where the list goes. Its rectangle
  // comes in screen coordinates and is converted to the dialog's as two points. Destroying it
  // frees the number 101 for the list window.
  if (HWND marker = GetDlgItem(hwnd, 101)) {
    ::GetWindowRect(marker, &area);
    MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT *>(&area), 2);
    DestroyWindow(marker);
  }
  // The list object may survive from an earlier window of the same page, so it is fetched just
  // once. Without one the page still opens, but with no grid.
  if (!list && FAILED(ModuleQueryInterface(IID_ITreeListView, reinterpret_cast<void **>(&list)))) list = nullptr;
  if (list) {
    HWND window = nullptr;
    if (SUCCEEDED(list->Create(static_cast<IWindow *>(this), &area))) {
      list->SetStyle(6);
      if (SUCCEEDED(list->GetWindow(&window)) && window) {
        // The tab stop lets the keyboard reach the list, and the number 101 makes its
        // notifications match the entry in entries_.
        SetWindowLongW(window, GWL_STYLE, GetWindowLongW(window, GWL_STYLE) | WS_TABSTOP);
        SetWindowLongPtrW(window, GWLP_ID, 101);
        if (font) SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        AddResizeItem(window, 15);
      }
    }
    // Data and events are set after the window has been created, so the list starts out with the
    // page's current table.
    list->SetData(data);
    list->SetEvents(events);
  }
  FinishInit();
}

void biPageEditWordList::WindowDestroyed(WPARAM *wParam, LPARAM *lParam) {
  // The base step runs first, while the page's fields are still intact. Setting the font to null
  // afterwards keeps the destructor and UpdateFont from deleting it a second time.
  biPropertyPage::OnDestroy(wParam, lParam);
  if (font) DeleteObject(font);
  font = nullptr;
}

HRESULT biPageEditWordList::SetHost(IUnknown *newHost) {
  if (newHost) {
    // The cached frame came from the former host or the module, so a new host makes it stale. A
    // null host skips this block and leaves the frame cached until the destructor or the next
    // host.
    ReleaseInterface(frame);
    IHostDepends *depends = nullptr;
    if (SUCCEEDED(newHost->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends))) && depends) {
      // A host that cannot supply a frame leaves null here, which lets QueryHostInterface fall
      // back to the module's later.
      if (FAILED(depends->QueryHostInterface(IID_IDrawFrame, reinterpret_cast<void **>(&frame)))) frame = nullptr;
      depends->Release();
    }
    HWND window = nullptr;
    if (font && list && SUCCEEDED(list->GetWindow(&window)) && window)
      SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  return biPropertyPage::SetHost(newHost);
}

HRESULT biPageEditWordList::QueryHostInterface(REFIID riid, void **ppv) {
  HRESULT hr = biPropertyPage::QueryHostInterface(riid, ppv);
  // The base, and through it the host, answers first. The fallback covers the frame-drawing
  // interface alone; other failures go back unchanged, as does a null output pointer.
  if (SUCCEEDED(hr) || !ppv || !IsEqualGuid(riid, IID_IDrawFrame)) return hr;
  if (!frame && FAILED(ModuleQueryInterface(IID_IDrawFrame, reinterpret_cast<void **>(&frame)))) frame = nullptr;
  if (!frame) return E_NOINTERFACE;
  // The caller gets a reference of its own, while the one in frame stays with the page for the
  // next request.
  return frame->QueryInterface(riid, ppv);
}

// Both accessors lend the pointer without counting it; a caller that keeps it beyond the page must
// add its own reference.
ITreeListDataW *biPageEditWordList::DataHandler() const { return data; }
ITreeListEvents *biPageEditWordList::EventHandler() const { return events; }

HRESULT biPageEditWordList::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = kind.classId;
  return S_OK;
}

// ---- the nine pages ----

namespace {
using Kind = biPageEditWordList::Kind;
// A shown count of 0 with empty lists means that the grid takes columns and titles straight from
// the table. The suffix, non-translating and caption kinds work the same way.
const Kind kPrefix{QVLT_PREFIXES, u"WordListPrefix", 1209,
                   {0xABE1BD9C, 0xEACC, 0xD8EF, {0xAD, 0x20, 0xFC, 0x7B, 0x33, 0x41, 0xBE, 0x7B}}, 0, {}, {}, false};
const Kind kSuffix{QVLT_SUFFIXES, u"WordListSuffix", 1210,
                   {0xD01102D6, 0x84B3, 0x9AD5, {0x9B, 0x95, 0x59, 0x04, 0x6B, 0xEA, 0xBB, 0xC7}}, 0, {}, {}, false};
// The order {1, 0} puts table column 1 first, and the final true restricts that shown column to
// digits. The title numbers follow the shown order, so 1517 heads table column 1.
const Kind kNumbers{QVLT_NUMBERWORDS, u"WordListNumbers", 1211,
                    {0xCF79C545, 0x8F31, 0x08D4, {0xBE, 0x6E, 0x76, 0x39, 0x3C, 0xA9, 0xCC, 0x17}}, 2, {1, 0},
                    {1517, 1518}, true};
// The mapping keeps the table's order, yet it is needed: a shown count above 0 is what makes
// GetColumnTitle use the three text numbers.
const Kind kWeekdays{QVLT_WEEKDAYS, u"WordListWeekdays", 1212,
                     {0x2C7E636D, 0x5570, 0x207C, {0x8D, 0x97, 0x70, 0x3D, 0xA0, 0x6E, 0x18, 0x71}}, 3, {0, 1, 2},
                     {1522, 1523, 1524}, false};
const Kind kMonths{QVLT_MONTHS, u"WordListMonths", 1213,
                   {0x29043370, 0xB0BD, 0x3A38, {0x85, 0x0E, 0x3C, 0xB6, 0xEF, 0xF3, 0x46, 0xAC}}, 2, {0, 1}, {1519, 1520},
                   false};
const Kind kNonTranslating{QVLT_UNTRANSLATABLES, u"WordListNonTranslating", 1214,
                           {0x8A73EFE9, 0x14F7, 0xA3D9, {0xAD, 0x85, 0x9A, 0x7C, 0xDA, 0x06, 0x19, 0xA3}}, 0, {}, {},
                           false};
const Kind kCaptions{QVLT_CAPTIONS, u"WordListCaptionNames", 1232,
                     {0x27AE52A3, 0xFFE1, 0xE245, {0x8A, 0x1E, 0x73, 0x9C, 0xF7, 0x1A, 0x43, 0x4F}}, 0, {}, {}, false};
// Just the first two table columns can be reached through this kind; TableColumn answers -1 for a
// third, which reads as empty and refuses writes.
const Kind kMorphology{QVLT_MORPHOLOGY, u"Morphology", 1233,
                       {0x59FEBCAC, 0xE51E, 0xE123, {0x90, 0xD4, 0xA0, 0x03, 0x98, 0x08, 0x0B, 0xA4}}, 2, {0, 1},
                       {1525, 1526}, false};
const Kind kAbbreviations{QVLT_ABBREVIATIONS, u"WordListAbbreviations", 1234,
                          {0x5CD3B1BE, 0x1A5E, 0xF635, {0x03, 0x94, 0x88, 0x2C, 0xFA, 0xC1, 0x44, 0xBA}}, 2, {0, 1},
                          {1527, 1528}, false};
}  // namespace

// The nine constructors differ in the kind they pass and add no steps of their own. A new word
// list needs a kind with its table key, class identifier and columns, and a constructor like
// these.
iPageEditWordList_Prefix::iPageEditWordList_Prefix(iParseTable *l) : biPageEditWordList(l, kPrefix) {}
iPageEditWordList_Suffix::iPageEditWordList_Suffix(iParseTable *l) : biPageEditWordList(l, kSuffix) {}
iPageEditWordList_Numbers::iPageEditWordList_Numbers(iParseTable *l) : biPageEditWordList(l, kNumbers) {}
iPageEditWordList_Weekdays::iPageEditWordList_Weekdays(iParseTable *l) : biPageEditWordList(l, kWeekdays) {}
iPageEditWordList_Months::iPageEditWordList_Months(iParseTable *l) : biPageEditWordList(l, kMonths) {}
iPageEditWordList_NonTranslating::iPageEditWordList_NonTranslating(iParseTable *l)
    : biPageEditWordList(l, kNonTranslating) {}
iPageEditWordList_Captions::iPageEditWordList_Captions(iParseTable *l) : biPageEditWordList(l, kCaptions) {}
iPageEditWordList_Morphology::iPageEditWordList_Morphology(iParseTable *l) : biPageEditWordList(l, kMorphology) {}
iPageEditWordList_Abbreviations::iPageEditWordList_Abbreviations(iParseTable *l)
    : biPageEditWordList(l, kAbbreviations) {}
