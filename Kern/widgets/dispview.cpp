// The widgets' scriptable tree-list view.
#include "dispview.h"

#include <new>
#include <vector>
#include <win32/module.h>
#include <win32/user.h>

#include "automation/dispargs.h"
#include "grid/hextext.h"
#include "tableadapter.h"

namespace {
// InvokeEx switches on these indexes, and kMemberCount is its upper bound.
enum Member { kName = 0, kDataSource, kEvents, kFont, kStyle, kDataHandler, kDesign, kTableState, kMemberCount };

// Takes over the caller's reference to value without adding one, and gives back the one the slot
// held. Passing null just empties the slot.
template <class I>
void ReleaseInto(I **slot, I *value) {
  if (*slot) (*slot)->Release();
  *slot = value;
}
}  // namespace

// Writes eight digits per width, low byte first: 100 (0x64) gives 64000000, 300 (0x12C) gives
// 2C010000, and -1 gives FFFFFFFF. TableState reads the same form back.
void WidthsToHexText(const int *widths, unsigned count, String &text) {
  static const char kDigits[] = "0123456789ABCDEF";
  text.SetSize(count * 8 + 1);
  UINT at = 0;
  for (unsigned i = 0; i < count; ++i) {
    uint32_t w = static_cast<uint32_t>(widths[i]);
    for (int b = 0; b < 4; ++b) {
      BYTE byte = static_cast<BYTE>(w >> (8 * b));
      text[at++] = static_cast<WCHAR>(kDigits[byte >> 4]);
      text[at++] = static_cast<WCHAR>(kDigits[byte & 15]);
    }
  }
  text[at] = 0;
}

iDispatchTreeListView::iDispatchTreeListView() = default;

iDispatchTreeListView::~iDispatchTreeListView() {
  // The window goes while this class's hooks are in force, so that it gives its font use
  // back before the font object is released.
  HWND window = Window();
  if (window && IsWindow(window)) DestroyWindow(window);
  ReleaseInto(&boundData, static_cast<ITreeListDataW *>(nullptr));
  ReleaseInto(&design, static_cast<IDrawFrame *>(nullptr));
  ReleaseFont();
}

// The casts pick the base class whose method table the caller expects. Identifiers not listed go
// to bDispatch, whose result is returned without a further AddRef here.
HRESULT iDispatchTreeListView::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Refuses once the count has reached zero, so that no new reference is given to an object
  // already being destroyed.
  if (refcount.load() <= 0) return E_NOINTERFACE;
  if (IsEqualGuid(riid, IID_ITreeListView) || IsEqualGuid(riid, IID_IWindow))
    *ppv = static_cast<ITreeListView *>(this);
  else if (IsEqualGuid(riid, IID_IDispatchEx) || IsEqualGuid(riid, IID_IDispatch))
    *ppv = static_cast<IDispatchEx *>(this);
  else if (IsEqualGuid(riid, IID_IOleWindow) || IsEqualGuid(riid, IID_IOleInPlaceObject))
    *ppv = static_cast<IOleInPlaceObject *>(this);
  else if (IsEqualGuid(riid, IID_IOleObject))
    *ppv = static_cast<IOleObject *>(this);
  else
    return bDispatch::QueryInterface(riid, ppv);
  AddRef();
  return S_OK;
}

HRESULT iDispatchTreeListView::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!id) return E_POINTER;
  return FindDispIDInList(name ? name : g_emptyText, grfdex, id, 0, kMembers);
}

HRESULT iDispatchTreeListView::Construct(DISPPARAMS *, VARIANT *result) {
  if (!result) return E_FAIL;
  try {
    iDispatchTreeListView *view = new (std::nothrow) iDispatchTreeListView;
    if (!view) return E_OUTOFMEMORY;
    result->vt = VT_DISPATCH;
    result->pdispVal = view->AsDispatch();
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

// Tries the tree interface first and otherwise wraps a table in an adapter. If the argument offers
// neither, boundData stays null and SetData is called with null.
void iDispatchTreeListView::BindData(DISPPARAMS *params) {
  ReleaseInto(&boundData, static_cast<ITreeListDataW *>(nullptr));
  ITreeListDataW *tree = nullptr;
  ITableDataW *table = nullptr;
  if (SUCCEEDED(QueryDispArg(0, params, IID_ITreeListData, reinterpret_cast<void **>(&tree))) && tree) {
    boundData = tree;
  } else if (SUCCEEDED(QueryDispArg(0, params, IID_ITableDataW, reinterpret_cast<void **>(&table))) && table) {
    iTableData2TreeListData *adapter = new (std::nothrow) iTableData2TreeListData(table);
    // Gives back the reference obtained by the query, whether or not the adapter was made. The
    // adapter has to hold its own for as long as it uses the table.
    table->Release();
    if (adapter) boundData = adapter;
  }
  SetData(boundData);
}

// Serves both directions: an argument sets the widths, a result receives them. They are read back
// after the setting, so the text shows what the view now reports.
HRESULT iDispatchTreeListView::TableState(DISPPARAMS *params, VARIANT *result) {
  if (params && params->cArgs > 0) {
    String text;
    if (SUCCEEDED(GetDispArgText(0, params, text, nullptr))) {
      tArr<BYTE> bytes;
      const WCHAR *t = text.Text();
      UINT n = HexTextToBytes(t, static_cast<UINT>(StrLenW(t)), bytes);
      // Four bytes make one width, and an incomplete rest is dropped: 10 bytes give two widths.
      // The casts to unsigned keep the shift of the top byte out of the sign bit.
      std::vector<int> widths(n / 4);
      for (size_t i = 0; i < widths.size(); ++i)
        widths[i] = static_cast<int>(static_cast<uint32_t>(bytes[4 * i]) | static_cast<uint32_t>(bytes[4 * i + 1]) << 8 |
                                     static_cast<uint32_t>(bytes[4 * i + 2]) << 16 |
                                     static_cast<uint32_t>(bytes[4 * i + 3]) << 24);
      if (!widths.empty()) SetColumnWidths(widths.data(), static_cast<unsigned>(widths.size()));
    }
  }
  if (!result) return S_OK;
  unsigned count = ColumnCount();
  if (count == 0) return VariantSetString(result, u"");
  std::vector<int> widths(count);
  if (FAILED(GetColumnWidths(widths.data(), &count))) return VariantSetString(result, u"");
  String out;
  // GetColumnWidths may change count, so the smaller number is used and nothing past the vector is
  // read.
  WidthsToHexText(widths.data(), count < widths.size() ? count : static_cast<unsigned>(widths.size()), out);
  return VariantSetString(result, out.Text());
}

HRESULT iDispatchTreeListView::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                        EXCEPINFO *excep, IServiceProvider *caller) {
  try {
    int member = IndexFromDispId(id);
    // The base class handles identifiers outside this list, so the switch sees only valid indexes.
    if (member < 0 || member >= kMemberCount) return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
    bool hasArgs = params && params->cArgs > 0;
    switch (member) {
      case kName:
        return result ? VariantSetString(result, u"TreeListView") : S_OK;
      case kDataSource:
        // Binding comes before reading, so a call with both an argument and a result returns the
        // new source, or VT_NULL if none was bound.
        if (hasArgs) BindData(params);
        if (result) {
          if (boundData) return VariantSetUnknown(result, boundData);
          result->vt = VT_NULL;
        }
        return S_OK;
      case kEvents: {
        if (hasArgs) {
          ITreeListEvents *sink = nullptr;
          if (FAILED(QueryDispArg(0, params, IID_ITreeListEvents, reinterpret_cast<void **>(&sink)))) sink = nullptr;
          // An argument without the event interface arrives here as null and so replaces the
          // previous sink. The query's reference is released right after, so SetEvents must take
          // its own if it keeps the sink.
          SetEvents(sink);
          if (sink) sink->Release();
        }
        if (result) result->vt = VT_NULL;
        return S_OK;
      }
      case kFont:
        if (!result) return E_FAIL;
        if (!fontObject) return E_OUTOFMEMORY;
        // The variant needs a reference of its own, because the view keeps fontObject and releases
        // it separately.
        fontObject->AddRef();
        result->vt = VT_DISPATCH;
        result->pdispVal = fontObject->AsDispatch();
        return S_OK;
      case kStyle:
        if (hasArgs) {
          // Stored as well as applied, so that OnCreate can set the style again on a window made
          // later.
          storedStyle = GetDispArgInt(0, params, 2);
          SetStyle(storedStyle);
        }
        return result ? VariantSetInt(result, storedStyle) : S_OK;
      // Makes an adapter and hands it out without binding it to this view. Without a usable table
      // the adapter is still made, over null.
      case kDataHandler: {
        ITableDataW *table = nullptr;
        if (!hasArgs || FAILED(QueryDispArg(0, params, IID_ITableDataW, reinterpret_cast<void **>(&table))))
          table = nullptr;
        iTableData2TreeListData *adapter = new (std::nothrow) iTableData2TreeListData(table);
        if (table) table->Release();
        if (!adapter) return E_OUTOFMEMORY;
        if (result) {
          result->vt = VT_DISPATCH;
          result->pdispVal = adapter->AsDispatch();
        } else {
          // Nobody receives the adapter, so its one reference is given up here.
          adapter->Release();
        }
        return S_OK;
      }
      case kDesign: {
        IDrawFrame *next = nullptr;
        if (!hasArgs || FAILED(QueryDispArg(0, params, IID_IDrawFrame, reinterpret_cast<void **>(&next)))) next = nullptr;
        // The slot takes over the query's reference, so there is no Release of next. A missing or
        // unsuitable argument clears the design.
        ReleaseInto(&design, next);
        HWND window = Window();
        // Without a live window the frame only waits in design until OnCreate applies it.
        if (window && IsWindow(window)) ReplaceDrawFrame(design);
        return S_OK;
      }
      case kTableState:
        return TableState(params, result);
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
  } catch (...) {
    return E_FAIL;
  }
}

// Only in-place activation is supported. Repeating it succeeds without making a second window, and
// the new rectangle is then ignored.
HRESULT iDispatchTreeListView::DoVerb(LONG verb, MSG *, IOleClientSite *, LONG, HWND parent, LPCRECT rect) {
  try {
    if (verb != OLEIVERB_INPLACEACTIVATE) return E_FAIL;
    HWND window = Window();
    if (window && IsWindow(window)) return S_OK;
    RegisterClass();
    // The window starts hidden and without size, is moved next and shown last. The object travels
    // as an untyped pointer, so the cast fixes which base class the receiver has to read it as.
    HWND made = CreateWindowExW(0, ClassName(), u"", WS_CHILD, 0, 0, 0, 0, parent, nullptr, GetModuleHandleW(nullptr),
                                static_cast<ITreeListView *>(this));
    // The new handle must also be the one this object now holds; otherwise the window is not tied
    // to it.
    if (!made || made != Window() || !IsWindow(made)) return S_FALSE;
    if (rect) {
      RECT r = *rect;
      Move(&r);
    }
    ShowWindow(made, SW_SHOW);
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

void iDispatchTreeListView::OnCreate(HWND window) {
  if (design) ReplaceDrawFrame(design);
  SetStyle(storedStyle);
  // fontTaken pairs one GetHFont with one ReleaseHFont, even if this runs again for the same
  // window.
  if (window && IsWindow(window) && fontObject && !fontTaken) {
    fontTaken = true;
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(fontObject->GetHFont()), TRUE);
  }
}

void iDispatchTreeListView::OnDestroy(HWND) {
  // Gives the font back only if OnCreate took it. Clearing the flag afterwards lets a later window
  // take it again.
  if (fontTaken && fontObject) fontObject->ReleaseHFont();
  fontTaken = false;
}
