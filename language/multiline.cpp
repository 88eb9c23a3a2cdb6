// The language module's build of the multi-line row dialog and CMultiline.
#include "multiline.h"

template class bDlgMultiLine<bDlgRes, const int>;

void CMultiline::OnInitDialog() {
  bDlgRes::OnInitDialog();
  RECT client{};
  ::GetClientRect(GetHwnd(), &client);
  dlgResize::Init(GetHwnd(), &client);
}

void CMultiline::OnDestroy() {
  bDlgMultiLineRes::OnDestroy();
  dlgResize::Init(nullptr, nullptr);
}
