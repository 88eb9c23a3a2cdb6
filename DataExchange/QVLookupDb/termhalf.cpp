/*
 * Joins one language's term data to a properties object and a table control, which come and go
 * independently of each other. Choosing a term replaces the properties object and creating the
 * control replaces the grid; both paths end in ShowProperties, which connects the two when both
 * exist. Changes reported by the properties object travel back to the page as a posted window
 * message. Bind has to come before CreateGrid, because the control is obtained through the page.
 */
#include "termhalf.h"

#include <win32/oleauto.h>
#include <win32/user.h>
#include <win32/userinput.h>

#include "automation/dispcall.h"
#include "windows/cmdui.h"

namespace {

// The control's script property "DataSource": the object's record set, or null.
void SetDataSource(ITableEdit *grid, IRecordSetQV *source) {
  if (!grid) return;
  CDispCall call;
  call.ConstructFromUnknown(grid, u"DataSource");
  if (!call.IsValid()) return;
  VARIANT value;
  VariantInit(&value);
  if (source) {
    value.vt = VT_UNKNOWN;
    value.punkVal = source;
  } else {
    value.vt = VT_NULL;
  }
  call.AddVariant(value);
  call.Put();
}

}  // namespace

CLookUpLanguageHalf::CLookUpLanguageHalf() : font(new iFont) {}

CLookUpLanguageHalf::~CLookUpLanguageHalf() {
  // The grid goes first, since ReleaseGrid may still have to give back a font handle taken from
  // font.
  ReleaseGrid();
  DropProperties();
  font->Release();
}

void CLookUpLanguageHalf::Bind(CStringPool *pool, vTermHalfPage *owner) {
  CTermLanguage::Bind(pool);
  page = owner;
}

void CLookUpLanguageHalf::DropProperties() {
  if (!properties) return;
  // Both links back are cleared before the release, as another reference may keep the object alive
  // after this half or its grid is gone.
  properties->SetOwner(nullptr);
  properties->SetTableWindow(nullptr);
  properties->Release();
  properties = nullptr;
}

void CLookUpLanguageHalf::ShowProperties() {
  if (!grid) return;
  if (properties) {
    HWND window = nullptr;
    properties->SetTableWindow(grid->GetWindow(&window) == S_OK ? window : nullptr);
  }
  SetDataSource(grid, properties ? properties->RecordSet() : nullptr);
}

int CLookUpLanguageHalf::SelectTerm(const WCHAR *text, LONG entryId, iTableFactory *factory) {
  const int current = CTermLanguage::SelectTerm(text);
  DropProperties();
  // An index of -1 creates no properties object, and ShowProperties then empties the table.
  if (current >= 0 && Terms() && UINT(current) < Terms()->RecordCount()) {
    properties = new iPropertiesOfTerm(this, Pool(), factory, Lcid(), Rights(), entryId,
                                       Terms()->Record(UINT(current)).termId);
    errorCode = properties->Error().errorCode;
    errorText = properties->Error().errorText;
  }
  ShowProperties();
  return current;
}

void CLookUpLanguageHalf::ResetProperties() {
  ResetTerm();
  DropProperties();
  SetDataSource(grid, nullptr);
}

int CLookUpLanguageHalf::CommitTerm(CLookUpQuery &query, LONG entryId, bool add) {
  return CTermLanguage::CommitTerm(query, entryId, add, properties ? &properties->Rows() : nullptr);
}

void CLookUpLanguageHalf::ExchangeText(CmdUI *ui) {
  if (!ui) return;
  if (ui->flags & CMDUI_WRITE)
    ui->SetText(Text());
  else
    SetText(ui->GetText(), -1);
}

void CLookUpLanguageHalf::OnPropertiesChanged(iPropertiesOfTerm *changed) {
  // The comparison drops calls from a replaced object, and also those made while SelectTerm is
  // still constructing one, as properties is null then.
  if (!changed || changed != properties || !page) return;
  HWND window = page->HalfPageWindow();
  if (window && IsWindow(window)) PostMessageW(window, WM_LOOKUP_PROPERTIES_CHANGED, WPARAM(Lcid()), 0);
}

void CLookUpLanguageHalf::SetFontData(const LOGFONTW &description) { font->SetDescription(description); }

HWND CLookUpLanguageHalf::CreateGrid(HWND parent, HWND placeholder, POINT origin, HFONT given) {
  ReleaseGrid();
  if (!page) return nullptr;
  ITableEdit *made = nullptr;
  if (FAILED(page->HalfService(IID_ITableEdit, reinterpret_cast<void **>(&made))) || !made) return nullptr;
  grid = made;
  RECT rect{};
  if (placeholder) ::GetWindowRect(placeholder, &rect);
  // Turns screen into parent client coordinates: a placeholder at (300, 200) with origin (100, 50)
  // gives (200, 150).
  OffsetRect(&rect, -origin.x, -origin.y);
  HWND window = nullptr;
  if (FAILED(grid->Create(kGridStyle, kGridFlags, parent, &rect)) || grid->GetWindow(&window) != S_OK || !window) {
    if (placeholder) DestroyWindow(placeholder);
    grid->Release();
    grid = nullptr;
    return nullptr;
  }
  if (placeholder) {
    // Placing the control behind the placeholder takes over its tab position, so this must precede
    // the destruction.
    SetWindowPos(window, placeholder, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    DestroyWindow(placeholder);
  }
  HFONT shown = given;
  if (!shown) {
    // Bit 0 records the GetHFont call, so that ReleaseGrid pairs it with one ReleaseHFont.
    flags |= 1;
    shown = font->GetHFont();
  }
  if (shown) SendMessageW(window, WM_SETFONT, WPARAM(shown), FALSE);
  ShowProperties();
  return window;
}

void CLookUpLanguageHalf::ReleaseGrid() {
  if (!grid) return;
  // The properties object itself stays, and a later CreateGrid shows it again.
  if (properties) properties->SetTableWindow(nullptr);
  grid->Release();
  grid = nullptr;
  if (flags & 1) {
    flags &= ~DWORD(1);
    font->ReleaseHFont();
  }
}

bool CLookUpLanguageHalf::TranslateAccelerator(MSG *msg) {
  if (!grid || !msg) return false;
  HWND window = nullptr;
  if (grid->GetWindow(&window) != S_OK || !window) return false;
  HWND focus = GetFocus();
  if (!focus || (focus != window && !IsChild(window, focus))) return false;
  return grid->TranslateAccelerator(msg) == S_OK;
}
