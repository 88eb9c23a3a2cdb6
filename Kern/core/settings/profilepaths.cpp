/*
 * Edits the list of named folders in the profile through a tree list view with the columns name,
 * path and browse button. The page is itself the view's data source: table holds every entry, and
 * rows holds the table indexes of those the user may see. Loading fills table from the "Path"
 * elements, and BuildRows then adds missing well-known folders and picks the visible ones. Edits,
 * typed or browsed, go through SetText straight into table, from which OnSaveValues writes them
 * back.
 */
#include "settings/profilepaths.h"

#include <interfaces/profile.h>
#include "coretexts.h"
#include "profile.h"
#include "settings/settingstext.h"
#include "treelist/treelistview.h"
#include "windows/pickers.h"

namespace {
const ProfilePageKind kPathsKind{iProfile_PagePath::kTemplate, u"Paths", 1204, &CLSID_iProfile_PagePath};

// The position in this list is an entry's wellKnown number. The enum and both kind tables below
// use the same order, so a folder must be added or moved in all of them together.
const WCHAR *const kWellKnownFolders[] = {u"Binaries",  u"Binaries64",       u"Configuration", u"Projects",
                                          u"Documents", u"ProjectTemplates", u"WordLists",     u"LanguageSettings",
                                          u"AutoStart", u"Help",             u"External",      u"External64"};
constexpr int kWellKnownCount = 12;
enum { kBinaries = 0, kBinaries64 = 1, kHelp = 9, kExternal = 10, kExternal64 = 11 };
// The kind text of each well-known folder.
const UINT kKindTexts[kWellKnownCount] = {1223, 1223, 1224, 1225, 1226, 1227, 1228, 1229, 1230, 1231, 1232, 1232};
const WCHAR *const kKindBuiltIn[kWellKnownCount] = {
    u"DLLs",       u"DLLs",      u"Configuration", u"Projects", u"Documents",        u"Project templates",
    u"Word lists", u"Language settings", u"AutoStart", u"Help", u"External modules", u"External modules"};

IMalloc *Heap() {
  IMalloc *heap = nullptr;
  CoGetMalloc(MEMCTX_TASK, &heap);
  return heap;
}


// The text is allocated from the heap passed in, so it is given back to the same allocator, even
// when the call did not return S_OK.
std::u16string ReadText(IQVXmlNode *node) {
  WCHAR *text = nullptr;
  ULONG length = 0;
  std::u16string value;
  if (node->GetText(Heap(), &text, &length) == S_OK && text) value.assign(text, length);
  if (text) Heap()->Free(text);
  return value;
}

// As the C library's signed decimal conversion: up to the first character that is no digit.
DWORD DecimalValue(const std::u16string &text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  long long value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    // Clamping at every digit keeps the product within range however long the text is:
    // "99999999999" gives 4294967295.
    if (value > 0xFFFFFFFFLL) value = 0xFFFFFFFFLL;
  }
  return static_cast<DWORD>(negative ? -value : value);
}

// The comparison is exact, case included; -1 marks a folder that is not well known.
int WellKnownIndex(const std::u16string &name) {
  for (int k = 0; k < kWellKnownCount; ++k)
    if (name == kWellKnownFolders[k]) return k;
  return -1;
}
}  // namespace

MessageMap iProfile_PagePath::map_{};
MessageMapEntry iProfile_PagePath::entries_[1] = {
    MapEntry(WM_SIZE, &iProfile_PagePath::OnPageSize),
};

iProfile_PagePath::iProfile_PagePath() : bProfilePage(kPathsKind) {
  LinkMessageMap(map_, entries_);
  // Gives the page its well-known entries even before anything is loaded.
  BuildRows();
}

iProfile_PagePath::~iProfile_PagePath() {
  ReleaseView();
  if (drawFrame) drawFrame->Release();
}

HRESULT iProfile_PagePath::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The draw frame belongs to the host, so the question is passed on rather than answered by the
  // page.
  if (IsEqualGuid(riid, IID_IDrawFrame)) return QueryHostInterface(riid, ppv);
  if (IsEqualGuid(riid, IID_ITreeListData)) {
    *ppv = static_cast<ITreeListDataW *>(this);
  } else if (IsEqualGuid(riid, IID_ITreeListEvents)) {
    *ppv = static_cast<ITreeListEvents *>(&events);
  } else if (IsEqualGuid(riid, IID_IOleWindow)) {
    *ppv = static_cast<IOleWindow *>(this);
  } else {
    return bProfilePage::QueryInterface(riid, ppv);
  }
  // The events object is a member of the page, so a reference to it has to keep the whole page
  // alive.
  AddRef();
  return S_OK;
}

// Two folders are never listed, three only from user mode 1 on. Entries that are not well known
// (-1) take the default branch and are shown.
bool iProfile_PagePath::Shown(const _PATH_ARRAY_ITEM &entry) const {
  switch (entry.wellKnown) {
    case kBinaries:
    case kExternal:
      return false;
    case kBinaries64:
    case kExternal64:
    case kHelp:
      return pageUserMode > 0;
    default:
      return true;
  }
}

// Missing folders are appended, so loaded entries keep their places. With only "Projects" loaded
// and user mode 0, "Projects" is entry 0, the hidden "Binaries" and "Binaries64" become 1 and 2,
// and rows begins 0, 3, 4.
void iProfile_PagePath::BuildRows() {
  for (int k = 0; k < kWellKnownCount; ++k) {
    bool present = false;
    for (const auto &entry : table) present = present || entry.name == kWellKnownFolders[k];
    if (present) continue;
    std::u16string folder;
    // This is the one added folder that gets a starting path, the core's module folder; the others
    // start empty.
    if (k == kBinaries64) {
      WCHAR module[MAX_PATH] = {};
      if (CoreTexts().GetModuleFolder(module, MAX_PATH) > 0) folder = module;
    }
    table.push_back({kWellKnownFolders[k], folder, 0, k});
  }
  rows.clear();
  for (size_t i = 0; i < table.size(); ++i)
    if (Shown(table[i])) rows.push_back(static_cast<unsigned>(i));
}

void iProfile_PagePath::OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) try {
  int mode = 0;
  // Must be known before BuildRows runs, since Shown depends on it.
  pageUserMode = ProfileGetValue(document, QVPROF_USERMODE, &mode, sizeof mode) == S_OK ? mode : 0;
  table.clear();
  if (element) {
    for (IQVXmlNode *path = FindChildElement(element, nullptr, u"Path", nullptr, nullptr, Heap()); path;) {
      std::u16string name, opt;
      if (ReadXmlAttribute(path, u"name", name)) {
        // Bit 0 is dropped on loading and a missing attribute counts as 0: opt "3" becomes 2,
        // which leaves the bit that SetText checks.
        DWORD flags = ReadXmlAttribute(path, u"opt", opt) ? DecimalValue(opt) & ~1u : 0;
        table.push_back({name, ReadText(path), flags, WellKnownIndex(name)});
      }
      // The search continues from the current element, so that one may be released only
      // afterwards.
      IQVXmlNode *next = FindChildElement(element, path, u"Path", nullptr, nullptr, Heap());
      path->Release();
      path = next;
    }
  }
  BuildRows();
} catch (...) {
  // out of memory: the table stays as far as it was read
}

// Writes the whole table, hidden and added entries included. Existing elements are found by name
// and updated, and elements that have no entry in the table are left as they are.
void iProfile_PagePath::OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) {
  if (!document || !element) return;
  for (const auto &entry : table) {
    IQVXmlNode *path = FindChildElement(element, nullptr, u"Path", u"name", entry.name.c_str(), Heap());
    if (!path) {
      if (FAILED(document->CreateElement(u"Path", element, &path)) || !path) continue;
      path->SetAttribute(u"name", entry.name.c_str(), static_cast<int>(entry.name.size()));
    }
    // Room enough: the largest value, 4294967295, takes ten digits and the closing zero.
    WCHAR number[16];
    _snwprintf(number, 16, u"%u", static_cast<unsigned>(entry.flags));
    path->SetAttribute(u"opt", number, -1);
    path->SetText(entry.path.c_str(), static_cast<int>(entry.path.size()));
    path->Release();
  }
}

// May run again on a page that already has its view: the view, its window and the draw frame are
// made only if they are absent.
void iProfile_PagePath::FillControls(HWND window) {
  if (!window) return;
  ClearResizeItems();
  if (!drawFrame && FAILED(QueryHostInterface(IID_IDrawFrame, reinterpret_cast<void **>(&drawFrame))))
    drawFrame = nullptr;
  if (!view) {
    view = new (std::nothrow) iTreeListView();
    if (!view) return;
    view->SetStyle(kViewStyle);
  }
  HWND viewWindow = nullptr;
  if (FAILED(view->GetWindow(&viewWindow)) || !viewWindow) {
    RECT client{};
    GetClientRect(window, &client);
    if (FAILED(view->Create(static_cast<IWindow *>(this), &client))) {
      ReleaseView();
      return;
    }
    view->GetWindow(&viewWindow);
  }
  if (viewWindow) {
    SendMessageW(viewWindow, WM_SETFONT, SendMessageW(window, WM_GETFONT, 0, 0), FALSE);
    AddResizeItem(viewWindow, 15);
  }
  // Data and events are attached last, when the view has its window, and ReleaseView detaches both
  // again.
  view->SetData(static_cast<ITreeListDataW *>(this));
  view->SetEvents(static_cast<ITreeListEvents *>(&events));
}

// The view is detached before its release, so that it does not call back into the page should
// someone else still hold it. Clearing the pointer lets ReadControls, OnNcDestroy and the
// destructor all call this in any order.
void iProfile_PagePath::ReleaseView() {
  if (!view) return;
  view->SetEvents(nullptr);
  view->SetData(nullptr);
  view->Release();
  view = nullptr;
}

// There is nothing to read, because SetText has already put each edit into table. The view and the
// frame are let go, and the next FillControls fetches them anew.
void iProfile_PagePath::ReadControls(HWND) {
  ReleaseView();
  if (drawFrame) drawFrame->Release();
  drawFrame = nullptr;
}

void iProfile_PagePath::OnNcDestroy() {
  ReleaseView();
  bProfilePage::OnNcDestroy();
}

void iProfile_PagePath::SetDrawFrame(IDrawFrame *frame) {
  // Counting the new frame first keeps it alive when the same frame is set again.
  if (frame) frame->AddRef();
  if (drawFrame) drawFrame->Release();
  drawFrame = frame;
}

HRESULT iProfile_PagePath::GetSize(int *columns, int *items) {
  if (!columns || !items) return E_POINTER;
  *columns = 3;
  *items = static_cast<int>(rows.size());
  return S_OK;
}

HRESULT iProfile_PagePath::GetColumnTitle(unsigned column, const WCHAR **text) {
  if (!text) return E_POINTER;
  static const WCHAR *const titles[] = {u"Name", u"Path", u""};
  if (column > 2) return E_FAIL;
  *text = TranslateString(titles[column], u"kern.profile");
  return S_OK;
}

HRESULT iProfile_PagePath::GetText(unsigned column, unsigned item, const WCHAR **text) {
  if (!text) return E_POINTER;
  // The view counts visible rows, so its item number must be turned into a table index before
  // table is touched.
  unsigned entry = EntryOf(item);
  bool inTable = entry < table.size();
  switch (column) {
    case 0: {
      // An entry that is not well known has no kind text, so its name cell fails.
      if (!inTable || table[entry].wellKnown < 0 || table[entry].wellKnown >= kWellKnownCount) return E_FAIL;
      int k = table[entry].wellKnown;
      *text = CoreTexts().GetString(kKindTexts[k], kKindBuiltIn[k]);
      return S_OK;
    }
    // The pointer leads into the entry's own string and holds only until that path is set or the
    // table changes.
    case 1:
      *text = inTable ? table[entry].path.c_str() : u"";
      return S_OK;
    case 2:
      *text = u"...";
      return S_OK;
    default:
      return E_FAIL;
  }
}

HRESULT iProfile_PagePath::SetText(unsigned column, unsigned item, const WCHAR *text) try {
  if (!text) return E_POINTER;
  if (column != 1) return E_FAIL;
  unsigned entry = EntryOf(item);
  // The limit also bounds the padding loop below, which fills the table with nameless entries up
  // to the index asked for.
  if (entry > 0x10000) return E_FAIL;  // no row of the view lies that far out
  while (table.size() <= entry) table.push_back({u"", u"", 0, -1});
  // Bit 1 of the flags locks the path against editing and browsing alike.
  if (table[entry].flags & 2) return E_FAIL;
  table[entry].path = text;
  NotifyDirty();
  return S_OK;
} catch (...) {
  return E_OUTOFMEMORY;
}

// The answer depends on the column alone; a locked path is refused only later, in SetText.
HRESULT iProfile_PagePath::GetItemInfo(unsigned column, unsigned, int *flags) {
  if (!flags) return E_POINTER;
  switch (column) {
    case 0:
      *flags = 0x100;
      return S_OK;
    case 1:
      *flags = 6;
      return S_OK;
    case 2:
      *flags = 0x10002000;
      return S_OK;
    default:
      return E_FAIL;
  }
}

// Only the button column has a size of its own.
HRESULT iProfile_PagePath::GetExtent(unsigned column, unsigned, int size[2]) {
  if (column != 2 || !size) return E_FAIL;
  size[0] = 32;
  size[1] = 0;
  return S_OK;
}

HRESULT iProfile_PagePath::DrawCell(HDC dc, unsigned, unsigned, const RECT *cell) {
  // Without the host's draw frame the page cannot paint the button.
  if (!drawFrame || !cell) return E_FAIL;
  DRAW_CONTEXT context{0, dc, *cell, {0, 0}};
  drawFrame->BeginDraw(&context);
  // A copy is handed over, because the cell's rectangle is const and DrawControl takes a pointer
  // it could write through.
  RECT rect = *cell;
  drawFrame->DrawControl(&rect, 4, 16);
  drawFrame->EndDraw();
  return S_OK;
}

HRESULT iProfile_PagePath::BrowseRow(unsigned item) try {
  const WCHAR *folder = nullptr;
  if (FAILED(GetText(1, item, &folder)) || !folder) return E_FAIL;
  bBrowseFolder picker(hwnd);
  picker.SetFolder(folder);
  picker.SetExtraFlags(0x40);
  // Cancelling is not an error: the row stays as it is.
  if (picker.DoModal(hwnd) != 1) return S_OK;
  SetText(1, item, picker.Folder().c_str());
  // SetText changes only the table, so the view has to be told to show the new path.
  if (view) view->UpdateCell(1, item);
  return S_OK;
} catch (...) {
  return E_OUTOFMEMORY;
}

HRESULT iProfile_PagePath::EVENTS::OnMouse(ITreeListView *, unsigned message, unsigned column, unsigned item) {
  // Only letting go of the left button over the button column opens the picker; anything else is
  // reported as not handled.
  if (message != WM_LBUTTONUP || column != 2) return E_FAIL;
  page->BrowseRow(item);
  return S_OK;
}

void iProfile_PagePath::OnPageSize(WPARAM *wParam, LPARAM *lParam) {
  OnSize(wParam, lParam);
  // The whole page is repainted once the base class has handled the new size.
  InvalidateRect(hwnd, nullptr, TRUE);
}

HRESULT CreatePathsPage(IPropertyPage **page) { return MakeProfilePage<iProfile_PagePath>(page); }
