// The DTD settings list: rows, their settings, the temporary settings file, grid data.
#include "dtdlist.h"

#include <algorithm>
#include <string>
#include <win32/file.h>
#include <win32/profile.h>
#include <win32/user.h>
#include "helpers.h"
#include "lang/multilang.h"
#include "objects/alloc.h"
#include "objects/strings.h"
#include "settings/settingstext.h"
#include "objects/decimaltext.h"

namespace {
bool ChildText(IQVXmlNode *item, const WCHAR *tag, IMalloc *heap, std::u16string &out) {
  IQVXmlNode *child = FindChildElement(item, nullptr, tag, nullptr, nullptr, heap);
  if (!child) return false;
  WCHAR *text = nullptr;
  ULONG length = 0;
  out.clear();
  if (child->GetText(heap, &text, &length) == S_OK && text) {
    out.assign(text, length);
    heap->Free(text);
    // Paths end at the first zero: what follows could never name a file.
    out.resize(std::char_traits<char16_t>::length(out.c_str()));
  }
  child->Release();
  return true;
}

void AddChild(IQVXmlDocument *doc, IQVXmlNode *parent, const WCHAR *tag, const std::u16string &text) {
  IQVXmlNode *child = nullptr;
  if (SUCCEEDED(doc->CreateElement(tag, parent, &child)) && child) {
    child->SetText(text.c_str(), static_cast<int>(text.size()));
    child->Release();
  }
}
}  // namespace

CDTDList::~CDTDList() {
  Clear();
  if (grid && grid->hwnd && IsWindow(grid->hwnd)) grid->SetDataHandler(nullptr);
}

size_t CDTDList::FirstOf(const std::u16string &ttx) const {
  return static_cast<size_t>(std::lower_bound(rows.begin(), rows.end(), ttx,
                                              [](const ROW &row, const std::u16string &key) { return row.ttx < key; }) -
                             rows.begin());
}

void CDTDList::Load(IQVXmlNode *element) {
  rows.clear();
  if (!element) return;
  iMallocHeap *heap = new iMallocHeap;
  for (int i = 0;; ++i) {
    std::u16string id = DecimalText(i);
    IQVXmlNode *item = FindChildElement(element, nullptr, u"Item", u"ID", id.c_str(), heap);
    if (!item) break;
    ROW row{u"", u"", u"", kAssigned};
    bool complete = ChildText(item, u"DTD", heap, row.settings);
    if (complete) {
      bool ttx = ChildText(item, u"TTX", heap, row.ttx);
      bool ini = ChildText(item, u"INI", heap, row.ini);
      // Kept in stored order, which is the sorted order they were saved in.
      rows.push_back(row);
      complete = ttx && ini;
    }
    item->Release();
    if (!complete) break;
  }
  heap->Release();
  std::stable_sort(rows.begin(), rows.end(), [](const ROW &a, const ROW &b) { return a.ttx < b.ttx; });
  Refresh();
}

void CDTDList::Save(IQVXmlDocument *document, IQVXmlNode *element) {
  if (!document || !element) return;
  INode *child = nullptr;
  while (SUCCEEDED(element->GetFirstChild(&child)) && child) {
    IQVXmlNode *node = nullptr;
    child->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&node));
    child->Release();
    if (!node || FAILED(document->RemoveNode(element, node))) {
      if (node) node->Release();
      break;
    }
    node->Release();
  }
  int number = 0;
  for (const ROW &row : rows) {
    if (row.state != kAssigned) continue;
    IQVXmlNode *item = nullptr;
    if (FAILED(document->CreateElement(u"Item", element, &item)) || !item) continue;
    std::u16string id = DecimalText(number++);
    item->SetAttribute(u"ID", id.c_str(), -1);
    AddChild(document, item, u"DTD", row.settings);
    AddChild(document, item, u"TTX", row.ttx);
    AddChild(document, item, u"INI", row.ini);
    item->Release();
  }
}

LONG CDTDList::Lookup(const WCHAR *ttx, const WCHAR *settings, std::u16string &ini) const {
  ini.clear();
  std::u16string key = ttx ? ttx : u"";
  size_t first = FirstOf(key);
  if (first >= rows.size() || rows[first].ttx != key) return 0;
  if (!settings) {
    if (first + 1 < rows.size() && rows[first + 1].ttx == key) return 0;
    ini = rows[first].ini;
    return rows[first].state;
  }
  for (size_t i = first; i < rows.size() && rows[i].ttx == key; ++i) {
    if (rows[i].settings == settings) {
      ini = rows[i].ini;
      return rows[i].state;
    }
  }
  return 0;
}

int CDTDList::Assign(const WCHAR *ttx, const WCHAR *settings, const WCHAR *ini, LONG state, bool *inserted) {
  std::u16string key = ttx ? ttx : u"", named = settings ? settings : u"";
  size_t i = FirstOf(key);
  for (; i < rows.size() && rows[i].ttx == key; ++i) {
    if (rows[i].settings == named) {
      rows[i].ini = ini ? ini : u"";
      rows[i].state = state;
      if (inserted) *inserted = false;
      Refresh();
      return static_cast<int>(i);
    }
  }
  rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(i), ROW{key, named, ini ? ini : u"", state});
  if (inserted) *inserted = true;
  Refresh();
  return static_cast<int>(i);
}

bool CDTDList::SetIniQuiet(int row, const WCHAR *ini) {
  if (row < 0 || row >= Count()) return false;
  rows[static_cast<size_t>(row)].ini = ini ? ini : u"";
  return true;
}

bool CDTDList::SetIni(int row, const WCHAR *ini) {
  if (!SetIniQuiet(row, ini)) return false;
  Refresh();
  return true;
}

void CDTDList::Refresh() {
  if (grid && grid->hwnd && IsWindow(grid->hwnd)) grid->SetDataHandler(this);
}

HWND CDTDList::PlaceGrid(HWND placeholder) {
  if (!placeholder || !IsWindow(placeholder)) return nullptr;
  HWND parent = GetParent(placeholder);
  RECT area{};
  ::GetWindowRect(placeholder, &area);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&area), 2);
  int id = GetDlgCtrlID(placeholder);
  HFONT font = parent ? reinterpret_cast<HFONT>(SendMessageW(parent, WM_GETFONT, 0, 0)) : nullptr;
  if (!grid) grid = std::make_unique<CChartControl>();
  if (!grid->Create(0x50003092, &area, parent)) return nullptr;
  DestroyWindow(placeholder);
  SetWindowLongPtrW(grid->hwnd, GWLP_ID, id);
  if (font) SendMessageW(grid->hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  Refresh();
  return grid->hwnd;
}

int CDTDList::CurrentRow() const {
  if (!grid || !grid->hwnd) return -1;
  int row = grid->Current().row;
  return row < 0 || row >= Count() ? -1 : row;
}

const WCHAR *CDTDList::GetIni(int row) const {
  return row < 0 || row >= Count() ? nullptr : rows[static_cast<size_t>(row)].ini.c_str();
}

std::u16string CDTDList::TemporaryIni() {
  if (!temporary.empty() && GetFileAttributesW(temporary.c_str()) != INVALID_FILE_ATTRIBUTES) return temporary;
  temporary.clear();
  WCHAR folder[MAX_PATH + 1] = {};
  if (!GetTempPathW(MAX_PATH, folder)) return temporary;
  std::u16string path;
  if (!MakeTempName(folder, u"qvdtd", u"ini", path)) return temporary;
  if (!WritePrivateProfileStringW(u"GeneralSGMLSettings", u"DescriptiveName", u"QuorvixTemporary", path.c_str())) {
    DeleteFileW(path.c_str());
    return temporary;
  }
  temporary = path;
  return temporary;
}

void CDTDList::Clear() {
  if (!temporary.empty()) DeleteFileW(temporary.c_str());
  temporary.clear();
  rows.clear();
  Refresh();
}

void CDTDList::GetSize(int *columns, int *rowCount) {
  if (columns) *columns = 2;
  if (rowCount) *rowCount = Count();
}

const WCHAR *CDTDList::GetText(unsigned column, unsigned row) {
  if (row >= static_cast<unsigned>(Count()) || column > 1) return u"";
  const ROW &r = rows[row];
  return column == 0 ? r.ttx.c_str() : r.ini.c_str();
}

const WCHAR *CDTDList::GetColumnTitle(unsigned column) {
  title = texts ? texts->GetString(column == 0 ? 1013 : 1014) : u"";
  return title.c_str();
}

const WCHAR *CDTDList::GetRowTitle(unsigned) { return u""; }

int CDTDList::GetColumnInfo(unsigned, int kind) { return kind == CCI_TEXTMARGIN ? 16 : 0; }
