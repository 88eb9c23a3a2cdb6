// CDrawFrameHelper: a dialog's colours and template font from the look.
#include "windows/drawframehelper.h"

#include "windows/dlgtemplate.h"

void CDrawFrameHelper::SetDrawFrame(IDrawFrame *frame) {
  if (frame) frame->AddRef();
  if (drawFrame) drawFrame->Release();
  drawFrame = frame;
}

bool CDrawFrameHelper::OnCtlColor(UINT message, HDC dc, LRESULT *result) const {
  if (!drawFrame || (message != WM_CTLCOLORDLG && message != WM_CTLCOLORSTATIC)) return false;
  DWORD index = COLOR_BTNTEXT;
  COLORREF text = 0;
  if (drawFrame->GetFrameMetrics(DFM_TEXTCOLOR, &index, &text, sizeof text) != S_OK) text = GetSysColor(COLOR_BTNTEXT);
  HGDIOBJ brush = nullptr;
  if (FAILED(drawFrame->GetFont(DFF_BACKGROUND, &brush))) brush = nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, text);
  if (result) *result = reinterpret_cast<LRESULT>(brush);
  return true;
}

const DLGTEMPLATE *CDrawFrameHelper::WithDialogFont(const void *dialogTemplate, DWORD size, tArr<BYTE> &copy) const {
  return ReplaceDlgTemplateFont(dialogTemplate, size, drawFrame, copy);
}
