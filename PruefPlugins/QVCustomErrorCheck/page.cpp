// The user-error plug-in's settings page: the tree list of the types and their
// annotations, renaming in place, Remove.
#include <interfaces/drawframe.h>
#include <interfaces/profile.h>
#include "lang/multilang.h"
#include "objects/depmod.h"
#include "objects/guarded.h"
#include "objects/strings.h"
#include "plugin.h"
#include "texts.h"

namespace {
enum : UINT { kListPlace = 100, kRemove = 101, kTemplate = 100 };

DependentModules &Modules() {
  // Created on first use and shared by later calls, so modules loaded by name are tracked in one
  // place.
  static DependentModules modules;
  return modules;
}

// An object of a module loaded by name.
HRESULT FromModule(const WCHAR *name, REFIID riid, void **ppv) {
  PFN_DLLGETCLASSOBJECT get = Modules().LoadDependentModule(name);
  return get ? get(GUID_NULL, riid, ppv) : E_NOINTERFACE;
}
}  // namespace

MessageMap iQVPlugIn::map_{};
MessageMapEntry iQVPlugIn::entries_[2] = {
    MapEntry(WM_SIZE, &iQVPlugIn::OnPageSize),
    MapEntry(MessageKey(kRemove, WM_COMMAND), &iQVPlugIn::OnRemove),
};

const DLGTEMPLATE *iQVPlugIn::GetTemplate(DWORD *size) {
  DWORD n = 0;
  const void *resource = UserErrorTexts().LoadDialogTemplate(kTemplate, &n);
  // A missing template reports size 0 along with the null result, and Create then returns false.
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

bool iQVPlugIn::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

int iQVPlugIn::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  if (!buffer || capacity <= 0) return 0;
  return WcsCopyLimit(buffer, UserErrorText(IDS_USERERRORS), capacity);
}

int iQVPlugIn::GetHelpFile(WCHAR *buffer, int capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}

void iQVPlugIn::OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) { LoadAnnotations(document, element); }

void iQVPlugIn::OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) { SaveAnnotations(document, element); }

void iQVPlugIn::FillControls(HWND window) {
  // An existing list means the page is already set up, so a repeated call changes nothing.
  if (listView) return;
  HWND place = GetDlgItem(window, static_cast<int>(kListPlace));
  if (place) {
    RECT rect{};
    ::GetWindowRect(place, &rect);
    // The rectangle comes in screen coordinates, while the list is created as a child and needs
    // the page's client coordinates.
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT *>(&rect), 2);
    AddResizeItem(place, 15);
    // The placeholder only supplies the position and size; the list view takes its place.
    ShowWindow(place, SW_HIDE);
    if (SUCCEEDED(CreateListView(rect))) {
      listView->SetData(static_cast<ITreeListDataW *>(this));
      SetColumnWidths();
    }
  }
  if (HWND remove = GetDlgItem(window, static_cast<int>(kRemove))) AddResizeItem(remove, 12);
}

// Asks the host for its class factory first and falls back to the named modules for whatever is
// still missing. The list view is required and its absence gives E_FAIL, whereas the draw frame
// may stay null.
HRESULT iQVPlugIn::CreateListView(const RECT &rect) {
  if (listView) return S_OK;
  if (!drawFrame && FAILED(QueryHostInterface(IID_IDrawFrame, reinterpret_cast<void **>(&drawFrame)))) drawFrame = nullptr;
  IClassFactory *factory = nullptr;
  if (SUCCEEDED(QueryHostInterface(IID_IClassFactory, reinterpret_cast<void **>(&factory))) && factory) {
    if (FAILED(factory->CreateInstance(nullptr, IID_ITreeListView, reinterpret_cast<void **>(&listView)))) listView = nullptr;
    if (!drawFrame && FAILED(factory->CreateInstance(nullptr, IID_IDrawFrame, reinterpret_cast<void **>(&drawFrame))))
      drawFrame = nullptr;
    factory->Release();
  }
  if (!listView && FAILED(FromModule(u"QVWidgets.dll", IID_ITreeListView, reinterpret_cast<void **>(&listView))))
    listView = nullptr;
  if (!drawFrame && FAILED(FromModule(u"QVLook.dll", IID_IDrawFrame, reinterpret_cast<void **>(&drawFrame))))
    drawFrame = nullptr;
  if (!listView) return E_FAIL;
  if (FAILED(listView->Create(static_cast<IWindow *>(this), &rect))) {
    // Going back to null keeps a half-made list from looking usable, since the other methods test
    // this pointer, and lets a later call try again.
    ReleaseAndNull(listView);
    return E_FAIL;
  }
  listView->SetStyle(4);
  HWND window = nullptr;
  if (SUCCEEDED(listView->GetWindow(&window)) && window) {
    SetWindowLongPtrW(window, GWL_STYLE, GetWindowLongPtrW(window, GWL_STYLE) | WS_TABSTOP);
    IProfileW *profile = nullptr;
    if (SUCCEEDED(QueryHostInterface(IID_IProfileW, reinterpret_cast<void **>(&profile))) && profile) {
      LOGFONTW font{};
      if (profile->GetValue(2, &font, sizeof(font)) == S_OK) {
        if (HFONT made = CreateFontIndirectW(&font)) {
          // The page owns this font, because WM_SETFONT does not pass ownership to the window. The
          // old one is deleted only once its replacement exists.
          if (listFont) DeleteObject(listFont);
          listFont = made;
        }
      }
      profile->Release();
    }
    // Without a font from the profile the list uses the page's own.
    HFONT font = listFont ? listFont : reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    AddResizeItem(window, 15);
  }
  return S_OK;
}

void iQVPlugIn::SetColumnWidths() {
  if (!listView) return;
  HWND window = nullptr;
  if (FAILED(listView->GetWindow(&window)) || !window) return;
  RECT client{};
  GetClientRect(window, &client);
  int width = client.right - client.left;
  // The first column is fixed at 32 pixels and the second gets 80 percent of what remains beside a
  // vertical scroll bar. A client width of 449 with a 17-pixel bar leaves 400, so the second
  // column becomes 320 wide.
  int widths[2] = {32, MulDiv(width - GetSystemMetrics(SM_CXVSCROLL) - 32, 80, 100)};
  listView->SetColumnWidths(widths, 2);
}

void iQVPlugIn::OnPageSize(WPARAM *wParam, LPARAM *lParam) {
  // The base handles the resize first, so the column widths are then computed from the list's new
  // client area.
  biPropertyPage::OnSize(wParam, lParam);
  SetColumnWidths();
}

void iQVPlugIn::OnRemove(WPARAM *, LPARAM *) { RemoveSelected(); }

void iQVPlugIn::RemoveSelected() {
  if (!listView) return;
  int count = 0, column = -1, item = -1;
  if (FAILED(listView->GetSelectedCount(&count)) || count <= 0) return;
  // Works on the first selected row; with no selection the method has already returned.
  if (FAILED(listView->GetSelectedItem(0, &column, &item)) || item < 0) return;
  const std::vector<CUserErrors::ROW> &rows = model.Rows();
  if (static_cast<size_t>(item) >= rows.size()) return;
  // Copied because a removal clears the row array that the reference points to.
  CUserErrors::ROW row = rows[static_cast<size_t>(item)];
  if (row.item < 0 || static_cast<size_t>(row.item) >= model.Items().size()) return;
  // A group row removes its type with the annotations, found through the annotation index the row
  // carries; an annotation row removes just that one.
  if (row.parent < 0)
    RemoveType(model.Items()[static_cast<size_t>(row.item)].type);
  else
    RemoveItem(row.item);
  // The removal is stored by the next Apply.
  SetDirty(true);
  NotifyDirty();
  model.Rows();
  listView->SetData(static_cast<ITreeListDataW *>(this));
  SetColumnWidths();
}

void iQVPlugIn::OnNcDestroy() {
  if (listView) {
    // The list was given a pointer to this page as its data, so that is withdrawn before the
    // reference is released and the window goes away.
    listView->SetData(nullptr);
    ReleaseAndNull(listView);
  }
  biPropertyPage::OnNcDestroy();
}

// ---- the list data ----

const CUserErrors::ROW *iQVPlugIn::RowAt(unsigned row) {
  // Returns null for a row past the end or one without a valid annotation, which spares the
  // callers a check of the index. The pointer lasts until the rows are next cleared or rebuilt.
  const std::vector<CUserErrors::ROW> &rows = model.Rows();
  if (row >= rows.size()) return nullptr;
  const CUserErrors::ROW &r = rows[row];
  if (r.item < 0 || static_cast<size_t>(r.item) >= model.Items().size()) return nullptr;
  return &r;
}

HRESULT iQVPlugIn::GetSize(int *columns, int *items) {
  const size_t rows = model.Rows().size();
  if (columns) *columns = 3;
  if (items) *items = static_cast<int>(rows);
  return S_OK;
}

HRESULT iQVPlugIn::GetColumnTitle(unsigned column, const WCHAR **text) {
  if (!text) return E_POINTER;
  // Column 0 has no title and falls through to E_INVALIDARG, although GetText accepts it and
  // returns an empty text.
  if (column == 1) return *text = UserErrorText(IDS_NAMEVALUE), S_OK;
  if (column == 2) return *text = UserErrorText(IDS_SEGMENT), S_OK;
  return E_INVALIDARG;
}

HRESULT iQVPlugIn::GetText(unsigned column, unsigned item, const WCHAR **text) {
  if (!text) return E_POINTER;
  return Guarded([&] {
    const CUserErrors::ROW *row = RowAt(item);
    if (!row) return E_FAIL;
    const CUserErrors::ITEM &annotation = model.Items()[static_cast<size_t>(row->item)];
    // One buffer serves all cells, so a returned pointer is good only until the next call.
    cellText.clear();
    if (column == 1) {
      // An annotation row shows its message, a group row the name of its type. If the type index
      // is invalid the cell stays empty and the call still succeeds.
      if (row->parent >= 0)
        cellText = annotation.value;
      else if (annotation.type >= 0 && static_cast<size_t>(annotation.type) < model.Types().size())
        cellText = model.Types()[static_cast<size_t>(annotation.type)].name;
    } else if (column == 2) {
      // Segment numbers belong to annotations, so a group row leaves this column empty.
      if (row->parent >= 0) {
        std::string n = std::to_string(annotation.segment);
        cellText.assign(n.begin(), n.end());
      }
    } else if (column != 0) {
      return E_INVALIDARG;
    }
    *text = cellText.c_str();
    return S_OK;
  });
}

// Renaming in place: on a group row the text becomes the type's name, on an annotation row its
// message. Other columns are refused.
HRESULT iQVPlugIn::SetText(unsigned column, unsigned item, const WCHAR *text) {
  if (!text) return E_POINTER;
  return Guarded([&] {
    const CUserErrors::ROW *row = RowAt(item);
    if (!row) return E_FAIL;
    const int annotation = row->item;
    const int type = model.Items()[static_cast<size_t>(annotation)].type;
    if (row->parent < 0 && (type < 0 || static_cast<size_t>(type) >= model.Types().size())) return E_FAIL;
    if (column != 1) return E_INVALIDARG;
    std::u16string value(text);
    // The lock keeps a check run from copying the model while the string is being replaced. The
    // reads above need none, as this thread is the only one that changes the model.
    std::lock_guard<std::mutex> hold(model.Lock());
    if (row->parent < 0) {
      // Unchanged text counts as success but does not mark the page dirty.
      if (model.Types()[static_cast<size_t>(type)].name == value) return S_OK;
      model.RenameType(type, value);
    } else {
      if (model.Items()[static_cast<size_t>(annotation)].value == value) return S_OK;
      model.SetMessage(annotation, value);
    }
    // A rename is stored by the next Apply.
    SetDirty(true);
    NotifyDirty();
    return S_OK;
  });
}

HRESULT iQVPlugIn::GetItemInfo(unsigned column, unsigned item, int *flags) {
  if (!flags) return E_POINTER;
  if (column > 2) return E_INVALIDARG;
  const std::vector<CUserErrors::ROW> &rows = model.Rows();
  // An index past the last row is not an error here; it gets its own set of flags, unlike in
  // GetParent.
  if (item < rows.size()) {
    const bool group = rows[item].parent < 0;
    *flags = column == 0 ? (group ? 0 : 32) : column == 1 ? 6 : 0;
  } else {
    *flags = column == 0 ? 32 : column == 1 ? 2 : 0;
  }
  return S_OK;
}

HRESULT iQVPlugIn::GetParent(unsigned item, unsigned *parent) {
  const std::vector<CUserErrors::ROW> &rows = model.Rows();
  if (item >= rows.size()) return E_INVALIDARG;
  // A group row has parent -1, which turns into the largest unsigned value, so callers should go
  // by S_FALSE to recognise a top-level row.
  if (parent) *parent = static_cast<unsigned>(rows[item].parent);
  return rows[item].parent < 0 ? S_FALSE : S_OK;
}
