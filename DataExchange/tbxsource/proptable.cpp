// The term property pane of the data edit page.
#include "proptable.h"

#include <new>
#include <win32/oleauto.h>
#include <win32/systime.h>
#include <win32/user.h>
#include <win32/userinput.h>
#include "automation/dispargs.h"
#include "modobj.h"
#include "objects/unk.h"
#include "toolkit/font.h"

namespace {

// The default font, its size raised to 125 %.
iFont *MakePaneFont() {
  auto *font = new (std::nothrow) iFont;
  if (!font) return nullptr;
  BSTR name = SysAllocString(u"Size");
  DISPID id = DISPID_UNKNOWN;
  if (name && SUCCEEDED(font->GetDispID(name, 0, &id))) {
    VARIANT size;
    VariantInit(&size);
    DISPPARAMS none{};
    // Only a VT_I4 size is scaled; with another type, or if a call fails, the font keeps its
    // default size.
    if (SUCCEEDED(font->InvokeEx(id, 0, DISPATCH_PROPERTYGET, &none, &size, nullptr, nullptr)) && size.vt == VT_I4) {
      VARIANT raised;
      VariantInit(&raised);
      raised.vt = VT_I4;
      // MulDiv rounds to the nearest integer: a size of 8 becomes 10, and 9 becomes 11 (from
      // 11.25).
      raised.lVal = MulDiv(size.lVal, 5, 4);
      // A property put has to pass its new value as the argument named DISPID_PROPERTYPUT.
      DISPID named = DISPID_PROPERTYPUT;
      DISPPARAMS put{&raised, &named, 1, 1};
      font->InvokeEx(id, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr);
    }
    VariantClear(&size);
  }
  SysFreeString(name);
  return font;
}

}  // namespace

CTermPropertyTable::CTermPropertyTable(vLanguageDataNotify *sink) : sink(sink), font(MakePaneFont()) {}

CTermPropertyTable::~CTermPropertyTable() {
  DropTable();
  ReleaseAndNull(control);
  DeleteFont();
  if (font) font->Release();
}

void CTermPropertyTable::DropTable() {
  if (!table) return;
  // Another holder, such as the control the table was bound to, may keep it alive past this
  // Release, so it is first cut off from the pane and sink it would call.
  table->SetOwner(nullptr, nullptr);
  table->Release();
  table = nullptr;
}

HWND CTermPropertyTable::ControlWindow() const {
  HWND window = nullptr;
  if (!control || FAILED(control->GetWindow(&window))) return nullptr;
  return window;
}

// The host is asked for the control first, and the module's own object is the fallback. If neither
// gives one, the placeholder stays as it is.
HWND CTermPropertyTable::CreateControl(IUnknown *host, HWND parent, HWND placeholder, POINT origin) {
  ReleaseAndNull(control);
  if (FAILED(QueryHostDependsInterface(host, IID_ITableEdit, reinterpret_cast<void **>(&control))) || !control) {
    control = nullptr;
    if (FAILED(CreateModuleObject(IID_ITableEdit, reinterpret_cast<void **>(&control)))) control = nullptr;
  }
  if (!control) return nullptr;
  RECT place{};
  if (placeholder) GetWindowRect(placeholder, &place);
  // Turns screen coordinates into the parent's: a left edge at 300 with origin.x 200 ends up at
  // 100.
  OffsetRect(&place, -origin.x, -origin.y);
  HWND window = nullptr;
  if (SUCCEEDED(control->Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, parent, &place))) window = ControlWindow();
  if (window) {
    SetWindowLongPtrW(window, GWLP_ID, kControlId);
    // Inserts the control right behind the placeholder in the z-order, which is also the tab
    // order; this needs the placeholder still alive, so it is destroyed afterwards.
    if (placeholder) SetWindowPos(window, placeholder, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  if (placeholder) DestroyWindow(placeholder);
  if (window) SetFont(window);
  return window;
}

void CTermPropertyTable::SetFont(HWND window) {
  if (window && font) SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font->GetHFont()), TRUE);
}

void CTermPropertyTable::SetFontDescription(const LOGFONTW &description) {
  if (!font) return;
  // The control was handed the old font handle, so SetFont has to be called again for its window
  // to show the new description.
  font->DeleteHFont();
  font->SetDescription(description);
}

void CTermPropertyTable::DeleteFont() {
  if (font) font->DeleteHFont();
}

void CTermPropertyTable::EndEdit() {
  HWND window = ControlWindow();
  // Sent straight to the control, which handles it before this returns; the real keyboard focus
  // does not move.
  if (window) SendMessageW(window, WM_KILLFOCUS, 0, 0);
}

void CTermPropertyTable::BindData() {
  if (!control) return;
  IDispatch *script = nullptr;
  if (FAILED(control->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&script))) || !script) return;
  LPOLESTR name = const_cast<LPOLESTR>(u"DataSource");
  DISPID id = DISPID_UNKNOWN;
  if (SUCCEEDED(script->GetIDsOfNames(IID_NULL, &name, 1, 0, &id))) {
    VARIANT value;
    VariantInit(&value);
    if (table) {
      value.vt = VT_UNKNOWN;
      // The variant only borrows the table: no reference is added, so it must not be cleared
      // afterwards.
      value.punkVal = static_cast<ITableDataW *>(table);
    } else {
      // Without a table the control is given a null value, which replaces the source bound before.
      value.vt = VT_NULL;
    }
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS put{&value, &named, 1, 1};
    script->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr);
  }
  script->Release();
}

// A negative length means the text is null-terminated, and a null text counts as empty. The term
// is stored before the sink is told, so Term() already gives the new one inside the callback.
int CTermPropertyTable::SetTerm(const WCHAR *text, int length) {
  std::u16string fresh = text ? (length < 0 ? std::u16string(text) : std::u16string(text, size_t(length))) : u"";
  if (fresh == term) return 0;
  term = fresh;
  if (sink) sink->OnDataChanged(this, 2);
  return 1;
}

void CTermPropertyTable::ExchangeTerm(HWND combo, bool fill) {
  if (!combo) return;
  if (fill) {
    SetWindowTextW(combo, term.c_str());
    return;
  }
  int length = GetWindowTextLengthW(combo);
  // One character more than the text for the terminator: "pump" needs 5, and GetWindowTextW then
  // returns 4, the length handed to SetTerm.
  std::u16string text(size_t(length > 0 ? length : 0) + 1, u'\0');
  int got = GetWindowTextW(combo, text.data(), length + 1);
  SetTerm(text.c_str(), got > 0 ? got : 0);
}

// Replaces the table for the current term; with an empty term there is none and the control is
// disabled. Rows reach the document only through Save, so call that first if pending edits must be
// kept.
void CTermPropertyTable::Rebuild(const WCHAR *language, IQVXmlNode *const *entries, ULONG count) {
  DropTable();
  HWND window = ControlWindow();
  if (!window) return;
  if (!term.empty()) {
    table = new (std::nothrow) iTBXProperties(window, language, term.c_str(), entries, count);
    if (table) table->SetOwner(this, sink);
    EnableWindow(window, TRUE);
  } else {
    EnableWindow(window, FALSE);
  }
  BindData();
}

HRESULT CTermPropertyTable::Save(IQVXmlDocument *document, IQVXmlNode *entry) {
  // S_FALSE tells that there was no table to write, yet it still passes a SUCCEEDED test.
  return table ? table->Save(document, entry) : S_FALSE;
}
