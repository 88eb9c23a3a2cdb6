// bColoredDialog and bColoredControls: control colours from the look; QueryHostInterface.
#include "windows/colors.h"

#include "objects/unk.h"

HRESULT QueryHostInterface(IUnknown *object, REFIID riid, void **ppv) {
  // The out pointer is cleared before anything can fail, so a null object leaves null behind along
  // with E_NOINTERFACE.
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!object) return E_NOINTERFACE;
  // S_OK with a null pointer doesn't count as found; the pointer is cleared again and the object's
  // own QueryInterface decides.
  if (QueryHostDependsInterface(object, riid, ppv) == S_OK && *ppv) return S_OK;
  *ppv = nullptr;
  return object->QueryInterface(riid, ppv);
}

// Keeps the background colour, so the next CtlColor without a draw frame makes a new brush from
// it.
void bColoredDialog::Reset() {
  if (brush) DeleteObject(brush);
  brush = nullptr;
  ReleaseAndNull(drawFrame);
}

void bColoredDialog::SetDrawFrame(IDrawFrame *frame) {
  Reset();
  if (frame) {
    frame->AddRef();
    drawFrame = frame;
  }
}

void bColoredDialog::QueryDrawFrame(IUnknown *host) {
  Reset();
  // The reference obtained by the query is kept as it is, without another AddRef, and Reset gives
  // it back.
  if (FAILED(QueryHostInterface(host, IID_IDrawFrame, reinterpret_cast<void **>(&drawFrame)))) drawFrame = nullptr;
}

// A draw frame takes precedence over the plain colour even when it supplies no brush. Its brush is
// returned without being stored in the member, so Reset never deletes it.
HBRUSH bColoredDialog::CtlColor(HDC dc, COLORREF *textColor) {
  if (drawFrame) {
    DWORD index = COLOR_BTNTEXT;
    COLORREF color = 0;
    if (drawFrame->GetFrameMetrics(DFM_TEXTCOLOR, &index, &color, sizeof color) == S_OK && textColor)
      *textColor = color;
    HGDIOBJ background = nullptr;
    if (FAILED(drawFrame->GetFont(DFF_BACKGROUND, &background))) background = nullptr;
    SetBkMode(dc, TRANSPARENT);
    return static_cast<HBRUSH>(background);
  }
  if (background == CLR_INVALID) return nullptr;
  // Made once and kept, because the dialog goes on using the returned brush after the message;
  // Reset deletes it.
  if (!brush) brush = CreateSolidBrush(background);
  return brush;
}

bool bColoredDialog::PrepareCtlColor(HDC dc, HBRUSH *out) {
  // Without a draw frame this stays 0, so the text is set to black.
  COLORREF text = 0;
  HBRUSH made = CtlColor(dc, &text);
  SetTextColor(dc, text);
  if (out) *out = made;
  return made != nullptr;
}

bool bColoredDialog::StaticCtlColor(HDC dc, HBRUSH *out) {
  // Passing null leaves the DC's text colour alone, so one set before by
  // bColoredControls::CtlColor survives.
  HBRUSH made = CtlColor(dc, nullptr);
  if (out) *out = made;
  return made != nullptr;
}

bool bColoredDialog::PrintClient(HDC dc, LPARAM flags, LRESULT *result) {
  if (!(flags & PRF_CLIENT)) return false;
  HBRUSH fill = nullptr;
  if (drawFrame) {
    HGDIOBJ object = nullptr;
    if (SUCCEEDED(drawFrame->GetFont(DFF_BACKGROUND, &object))) fill = static_cast<HBRUSH>(object);
  } else if (background != CLR_INVALID) {
    if (!brush) brush = CreateSolidBrush(background);
    fill = brush;
  }
  if (!fill) return false;
  RECT box{};
  // Only the clip box is filled, which keeps the painting to the area being drawn.
  GetClipBox(dc, &box);
  HGDIOBJ old = SelectObject(dc, fill);
  PatBlt(dc, box.left, box.top, box.right - box.left, box.bottom - box.top, PATCOPY);
  // The brush must be out of the DC before Reset can delete it.
  SelectObject(dc, old);
  if (result) *result = 1;
  return true;
}

bool bColoredDialog::OnCtlColor(UINT message, HDC dc, LPARAM param, LRESULT *result) {
  HBRUSH made = nullptr;
  switch (message) {
    case WM_CTLCOLORDLG:
      if (!PrepareCtlColor(dc, &made)) return false;
      break;
    case WM_CTLCOLORSTATIC:
      if (!StaticCtlColor(dc, &made)) return false;
      break;
    case WM_PRINTCLIENT:
      return PrintClient(dc, param, result);
    case WM_INITDIALOG:
    default:
      return false;
  }
  if (result) *result = reinterpret_cast<LRESULT>(made);
  return true;
}

bool bColoredDialog::HandleMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) {
  // For messages that OnCtlColor doesn't handle, wParam may be no DC at all; the cast value is
  // then never used.
  return OnCtlColor(message, reinterpret_cast<HDC>(wParam), lParam, result);
}

UINT bColoredControls::Find(UINT id) const {
  for (UINT i = 0; i < controls.Count(); ++i)
    if (controls[i].id == id) return i;
  return controls.Count();
}

bool bColoredControls::CtlColor(HDC dc, HWND control, LRESULT *result) const {
  UINT i = Find(static_cast<UINT>(GetWindowLongPtrW(control, GWLP_ID)));
  // Find returns the count for an unknown id, hence the range test before the record is read. With
  // duplicate ids the first record wins.
  if (i < controls.Count() && controls[i].textColor) {
    SetTextColor(dc, controls[i].textColor);
    if (result) *result = 0;
  }
  return false;
}
