// The comment dialog of a finding.
#include "commentdlg.h"
#include <interfaces/translate.h>
#include <win32/user.h>
#include "coretexts.h"
#include "windows/proppage.h"

// Lets the user edit the comment of one finding in a modal dialog. SetText has to come before
// DoModal, because OnInitDialog copies `comment` into the edit field. Close takes the text back
// only for IDOK, so after Cancel Text still gives the old comment.
CDlgEditComment::CDlgEditComment(IUnknown *host, ITranslateStringW *translator) : translator(translator) {
  if (translator) translator->AddRef();
  if (host) QueryDrawFrame(host);
}

CDlgEditComment::~CDlgEditComment() {
  if (translator) translator->Release();
  Reset();
}

int CDlgEditComment::DoModal(HWND owner) { return DoCoreDialogModal(*this, *this, kTemplate, owner); }

void CDlgEditComment::RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) {
  LRESULT result = 0;
  if (HandleMessage(hwnd, message, *wParam, *lParam, &result)) {
    current.result = result;
    return;
  }
  bDlg::RouteMessage(message, wParam, lParam);
}

void CDlgEditComment::OnInitDialog() {
  bDlg::OnInitDialog();
  if (translator) WalkDialogControls(hwnd, u"kern.errlist", translator);
  SetDlgItemTextW(hwnd, kEdit, comment.c_str());
}

void CDlgEditComment::Close(int code) {
  if (code == IDOK) {
    HWND edit = GetDlgItem(hwnd, kEdit);
    const int length = edit ? GetWindowTextLengthW(edit) : 0;
    // One unit more than the length, for the null GetWindowTextW writes at the end; the resize
    // cuts it off again.
    std::u16string text(static_cast<size_t>(length) + 1, u'\0');
    if (edit) GetWindowTextW(edit, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    comment = text;
  }
  bDlg::Close(code);
}
