// The script filter's settings page: dialog 101 with one tab per filter kind, each showing
// the child dialog 102 (fields, operators, values, condition buttons, code and result).
#include <algorithm>
#include <new>
#include <vector>
#include <interfaces/drawframe.h>
#include <interfaces/exchange.h>
#include <interfaces/tabledata.h>
#include <interfaces/xmldom.h>
#include <win32/commctrl.h>
#include "automation/dispargs.h"
#include "filter.h"
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "objects/strings.h"
#include "texts.h"
#include "windows/dlgtemplate.h"
#include "windows/resize.h"

// ---- conditions ----

std::u16string EscapeScriptText(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    switch (c) {
      case u'\t': out += u"\\t"; break;
      case u'\n': out += u"\\n"; break;
      case u'\r': out += u"\\r"; break;
      case u'"': out += u"\\\""; break;
      case u'\\': out += u"\\\\"; break;
      default: out += c; break;
    }
  }
  return out;
}

// A name of ASCII letters, digits and underscores that does not start with a digit is used as it
// is; anything else is looked up by string. Sales_1 stays Sales_1, Net Sales becomes this["Net
// Sales"] and 2nd becomes this["2nd"]. Letters outside ASCII also lead to the string form.
std::u16string FieldReference(std::u16string_view field) {
  // The empty test must come first, because field[0] may not be read from an empty view.
  bool identifier = !field.empty() && !(field[0] >= u'0' && field[0] <= u'9');
  for (char16_t c : field)
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'))
      identifier = false;
  if (identifier) return std::u16string(field);
  return u"this[\"" + EscapeScriptText(field) + u"\"]";
}

std::u16string BuildCondition(std::u16string_view field, std::u16string_view op, std::u16string_view value) {
  // The empty result tells WriteCondition that there is nothing to add. An empty value is no
  // obstacle, so a field can be compared with "".
  if (field.empty() || op.empty()) return {};
  // The value is written as a string literal, even if it looks like a number: Country, == and US
  // give (Country=="US"). The parentheses keep each condition whole when several are joined with
  // && or ||.
  return u"(" + FieldReference(field) + std::u16string(op) + u"\"" + EscapeScriptText(value) + u"\")";
}

// ---- the child dialog of one tab ----

class CPageDlg : public bDlg, public dlgResize, public bColoredDialog {
 public:
  CPageDlg() { LinkMessageMap(map_, entries_); }
  // The child of the page window from dialog 102, with the page's font and colours.
  bool CreateChild(const void *resource, DWORD size, HWND page, IDrawFrame *frame) {
    SetDrawFrame(frame);
    // The buffer is declared out here so that a template built in it still exists when
    // CreateIndirect reads it.
    tArr<BYTE> copy;
    const DLGTEMPLATE *withFont = resource ? ApplyHostFontToTemplate(this, resource, size, copy) : nullptr;
    return withFont && CreateIndirect(withFont, page);
  }
  // The control colours are answered by the colour part first; the colour state goes with the window.
  void RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) override {
    LRESULT result = 0;
    if (HandleMessage(hwnd, message, *wParam, *lParam, &result)) {
      // A message answered by the colour part ends here with its result; the message map does not
      // see it.
      current.result = result;
      return;
    }
    if (message == WM_DESTROY) Reset();
    bDlg::RouteMessage(message, wParam, lParam);
  }
  void OnInitDialog() override {
    RECT area{};
    GetClientRect(hwnd, &area);
    Init(hwnd, &area);
    static const std::pair<UINT, DWORD> kAnchors[] = {
        {iQVDataFilter::kFieldsLabel, 7}, {iQVDataFilter::kFields, 7},      {iQVDataFilter::kOperatorsLabel, 6},
        {iQVDataFilter::kOperators, 6},   {iQVDataFilter::kValuesLabel, 6}, {iQVDataFilter::kValues, 6},
        {iQVDataFilter::kSetExpression, 6}, {iQVDataFilter::kAnd, 6},       {iQVDataFilter::kOr, 6},
        {iQVDataFilter::kCodeLabel, 7},   {iQVDataFilter::kCode, 15},       {iQVDataFilter::kResult, 13}};
    for (auto [id, anchors] : kAnchors)
      if (HWND control = GetDlgItem(hwnd, int(id))) AddItem(control, anchors);
  }
  void OnSize(WPARAM *, LPARAM *lParam) { ResizeItems(LOWORD(*lParam), HIWORD(*lParam), 0, 0); }
  void OnMouseMove(WPARAM *wParam, LPARAM *lParam) {
    // The casts to short keep the sign, since a mouse position can be negative: a low word of
    // 0xFFFF means -1, not 65535.
    POINT point{short(LOWORD(*lParam)), short(HIWORD(*lParam))};
    HWND parent = GetParent(hwnd);
    MapWindowPoints(hwnd, parent, &point, 1);
    // The page expects its own client coordinates. With the child at (10, 40) in the page, a move
    // at (5, 5) is sent on as (15, 45).
    SendMessageW(parent, WM_MOUSEMOVE, *wParam, MAKELPARAM(point.x, point.y));
  }

  static MessageMap map_;
  static MessageMapEntry entries_[4];
};

MessageMap CPageDlg::map_{};
// Commands and notifications of the controls go up to the page, whose map holds their handlers.
// Only sizing and mouse moves are dealt with in the child.
MessageMapEntry CPageDlg::entries_[4] = {
    MapEntry(MessageKey(0, WM_COMMAND), &CPageDlg::ForwardToParent),
    MapEntry(MessageKey(0, WM_NOTIFY), &CPageDlg::ForwardToParent),
    MapEntry(MessageKey(0, WM_SIZE), &CPageDlg::OnSize),
    MapEntry(MessageKey(0, WM_MOUSEMOVE), &CPageDlg::OnMouseMove),
};

// The window goes before the object, because messages sent during its destruction, such as
// WM_DESTROY, are still routed through the object. The IsWindow test covers a window that is
// already gone, and the caller's pointer is cleared so that a second call does nothing.
void DeleteDialog(CPageDlg *&dialog) {
  if (!dialog) return;
  if (HWND window = dialog->GetHwnd(); window && IsWindow(window)) DestroyWindow(window);
  delete dialog;
  dialog = nullptr;
}

// ---- the page's map ----

MessageMap iQVDataFilter::map_{};
// The kCmdUIPlaceholder entries serve the UpdateCmdUI walks started by PullPage, PushPage and
// UpdateButtons; the others answer window messages. A new entry needs a larger array size too.
MessageMapEntry iQVDataFilter::entries_[16] = {
    MapEntry(kCmdUIPlaceholder, &bWnd::DispatchById),
    MapEntry(MessageKey(iQVDataFilter::kCode, kCmdUIPlaceholder), &iQVDataFilter::OnCodeState),
    MapEntry(MessageKey(iQVDataFilter::kSetExpression, kCmdUIPlaceholder), &iQVDataFilter::OnConditionState),
    MapEntry(MessageKey(iQVDataFilter::kAnd, kCmdUIPlaceholder), &iQVDataFilter::OnConditionState),
    MapEntry(MessageKey(iQVDataFilter::kOr, kCmdUIPlaceholder), &iQVDataFilter::OnConditionState),
    MapEntry(MessageKey(0, WM_SIZE), &iQVDataFilter::OnPageSize),
    MapEntry(MessageKey(0, WM_DESTROY), &iQVDataFilter::OnPageDestroy),
    MapEntry(MessageKey(0, WM_MOUSEMOVE), &iQVDataFilter::OnPageMouseMove),
    MapEntry(MessageKey(0, WM_SETCURSOR), &iQVDataFilter::OnPageSetCursor),
    MapEntry(MessageKey(iQVDataFilter::kTabs, WM_NOTIFY), &iQVDataFilter::OnTabNotify),
    MapEntry(MessageKey(iQVDataFilter::kCode, WM_NOTIFY), &iQVDataFilter::OnCodeNotify),
    MapEntry(MessageKey(iQVDataFilter::kFields, WM_NOTIFY), &iQVDataFilter::OnFieldsNotify),
    MapEntry(MessageKey(iQVDataFilter::kOperators, WM_NOTIFY), &iQVDataFilter::OnOperatorsNotify),
    MapEntry(MessageKey(iQVDataFilter::kSetExpression, WM_COMMAND), &iQVDataFilter::OnSetExpression),
    MapEntry(MessageKey(iQVDataFilter::kAnd, WM_COMMAND), &iQVDataFilter::OnAnd),
    MapEntry(MessageKey(iQVDataFilter::kOr, WM_COMMAND), &iQVDataFilter::OnOr),
};

namespace {

std::u16string WindowText(HWND window) {
  if (!window) return {};
  int length = GetWindowTextLengthW(window);
  // The extra character is room for the terminating null. The reported length can be larger than
  // the real one, so the string is cut afterwards to the count actually copied.
  std::u16string text(size_t(length > 0 ? length : 0) + 1, u'\0');
  int got = GetWindowTextW(window, text.data(), int(text.size()));
  text.resize(size_t(got > 0 ? got : 0));
  return text;
}

std::u16string ListSelection(HWND list) {
  if (!list) return {};
  LRESULT chosen = SendMessageW(list, LB_GETCURSEL, 0, 0);
  // No selection gives an empty string, which OnConditionState and BuildCondition both take as
  // "nothing chosen".
  if (chosen == LB_ERR) return {};
  LRESULT length = SendMessageW(list, LB_GETTEXTLEN, WPARAM(chosen), 0);
  if (length == LB_ERR || length < 0) return {};
  // LB_GETTEXTLEN does not count the terminating null that LB_GETTEXT writes, hence one character
  // more.
  std::u16string text(size_t(length) + 1, u'\0');
  LRESULT got = SendMessageW(list, LB_GETTEXT, WPARAM(chosen), reinterpret_cast<LPARAM>(text.data()));
  text.resize(got > 0 ? size_t(got) : 0);
  return text;
}

void TrimTrailingBlanks(std::u16string &text) {
  while (!text.empty() &&
         (text.back() == u'\t' || text.back() == u'\n' || text.back() == u'\r' || text.back() == u' '))
    text.pop_back();
}

// Every cell of the first column titled exactly `field`.
void GatherFromTable(ITableDataW *table, const std::u16string &field, std::vector<std::u16string> &values) {
  LONG columns = 0, rows = 0;
  if (FAILED(table->GetSize(&columns, &rows))) return;
  for (LONG column = 0; column < columns; ++column) {
    const WCHAR *title = table->GetColumnTitle(column);
    // The comparison is exact, with case and blanks counted. Columns without a title are passed
    // over.
    if (!title || field != title) continue;
    for (LONG row = 0; row < rows; ++row) {
      const WCHAR *text = table->GetText(column, row);
      // A null cell is kept as an empty string, unlike in GatherFromRecords, which drops empty
      // values.
      values.emplace_back(text ? text : u"");
    }
    // If several columns share the title, only the first one is read.
    return;
  }
}

void GatherFromRecords(IRecordSetQV *records, IMalloc *heap, const std::u16string &field,
                       std::vector<std::u16string> &values) {
  LONG index = -1;
  // The number of fields is not asked for; the loop ends when GetFieldName fails or the name is
  // found.
  for (LONG i = 0;; ++i) {
    WCHAR *name = nullptr;
    ULONG length = 0;
    if (FAILED(records->GetFieldName(i, heap, &name, &length))) break;
    std::u16string text = name ? std::u16string(name, length) : std::u16string();
    // The name was allocated from the heap passed in, so it is given back there once copied.
    if (name) heap->Free(name);
    // Names padded with blanks would otherwise not equal the chosen field. Leading blanks stay and
    // must match.
    TrimTrailingBlanks(text);
    if (text == field) {
      index = i;
      break;
    }
  }
  // An index still at -1 means the field was not found. Otherwise reading starts at record 0,
  // wherever the record set stood before.
  if (index < 0 || FAILED(records->MoveTo(0))) return;
  for (;;) {
    IRecordQV *record = nullptr;
    // Any result but S_OK ends the loop, even a success code such as S_FALSE. A record that came
    // with it is still released.
    if (records->GetNextRecord(&record) != S_OK || !record) {
      if (record) record->Release();
      break;
    }
    WCHAR *value = nullptr;
    ULONG length = 0;
    if (SUCCEEDED(record->GetValue(index, heap, &value, &length)) && value && length) values.emplace_back(value, length);
    if (value) heap->Free(value);
    record->Release();
  }
}

}  // namespace

// ---- page operations ----

const DLGTEMPLATE *iQVDataFilter::GetTemplate(DWORD *size) {
  DWORD n = 0;
  const void *resource = ScriptFilterTexts().LoadDialogTemplate(101, &n);
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

bool iQVDataFilter::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

// Without a usable buffer the full title length is returned, so a caller can ask for the size
// first. Otherwise at most capacity - 1 characters are copied, and that count is returned: a title
// of 12 characters with capacity 8 gives 7 characters, a null and the result 7.
int iQVDataFilter::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  const WCHAR *title = ScriptFilterText(IDS_SCRIPTFILTER_TITLE);
  const int length = static_cast<int>(StrLenW(title));
  if (!buffer || capacity <= 0) return length;
  int copied = length < capacity - 1 ? length : capacity - 1;
  for (int i = 0; i < copied; ++i) buffer[i] = title[i];
  buffer[copied] = 0;
  return copied;
}

void iQVDataFilter::OnInitDialog() {
  InitPage();
  // Kind 0 matches no tab, so the SwitchTab call at the end cannot return early as "already
  // shown", even when the window is created a second time.
  currentKind = 0;
  child = nullptr;
  if (HWND tabs = GetDlgItem(hwnd, kTabs)) {
    SendMessageW(tabs, TCM_DELETEALLITEMS, 0, 0);
    // Kinds count from 1 and tab positions from 0, so kind 3 sits at position 2. The kind also
    // goes into lParam, where OnTabNotify reads it back. The tab texts need consecutive ids
    // starting at IDS_TAB_SOURCE_TERM.
    for (int kind = 1; kind <= kFilterKinds; ++kind) {
      TCITEMW item{};
      item.mask = TCIF_TEXT | TCIF_PARAM;
      item.pszText = const_cast<WCHAR *>(ScriptFilterText(IDS_TAB_SOURCE_TERM + UINT(kind) - 1));
      item.lParam = kind;
      SendMessageW(tabs, TCM_INSERTITEMW, WPARAM(kind - 1), reinterpret_cast<LPARAM>(&item));
    }
    AddResizeItem(tabs, 15);
    // The child dialog must fit the tab's display area: the page grows where it is smaller.
    RECT wanted{0, 0, 322, 200};
    // The size is given in dialog units and becomes pixels here, so it follows the dialog's font.
    MapDialogRect(hwnd, &wanted);
    RECT area{};
    ::GetWindowRect(tabs, &area);
    SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    // The 4 stands for the margin of 2 pixels that PlaceChild takes off on each side. If 500
    // pixels are wanted and the display area is 480 wide, dx is 500 - 476 = 24. A negative
    // difference means there is room enough, and std::max keeps that side from shrinking.
    int dx = (wanted.right - wanted.left) - (area.right - area.left - 4);
    int dy = (wanted.bottom - wanted.top) - (area.bottom - area.top - 4);
    if (dx > 0 || dy > 0) {
      RECT page{};
      ::GetWindowRect(hwnd, &page);
      SetWindowPos(hwnd, nullptr, 0, 0, page.right - page.left + std::max(dx, 0), page.bottom - page.top + std::max(dy, 0),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      RECT client{};
      GetClientRect(hwnd, &client);
      // The tabs first follow the page to its new size. Clearing and adding them again then
      // registers them at that size for later resizing.
      ResizeItems(client.right, client.bottom);
      ClearResizeItems();
      AddResizeItem(tabs, 15);
    }
  }
  FinishInit();
  // recordedKind holds a choice SelectKind made before there was a window. A value out of range
  // falls back to the first tab.
  int kind = recordedKind >= 1 && recordedKind <= kFilterKinds ? recordedKind : 1;
  // TCM_SETCURSEL sends no TCN_SELCHANGE, so the child has to be switched by a direct call.
  if (HWND tabs = GetDlgItem(hwnd, kTabs)) SendMessageW(tabs, TCM_SETCURSEL, WPARAM(kind - 1), 0);
  SwitchTab(kind);
}

void iQVDataFilter::FillControls(HWND) { PushPage(); }

// The read-back hook: the tooltip goes with the window.
void iQVDataFilter::ReadControls(HWND) { DestroyTooltip(); }

void iQVDataFilter::StoreValues(HWND window) {
  // The code box must be read before the base class stores the values, or the last typing would be
  // missing.
  Commit();
  DestroyTooltip();
  biPropertyPage::StoreValues(window);
}

HRESULT iQVDataFilter::IsPageDirty() {
  // Typing alone does not mark the page dirty, so pending text is taken over before the base class
  // answers. Asking can therefore also notify the host.
  if (hwnd) Commit();
  return biPropertyPage::IsPageDirty();
}

int iQVDataFilter::DoModal(HWND parent) {
  // The old value is put back afterwards, so a nested run does not end the outer one's modal
  // state. TranslateAccelerator and OnPageDestroy read this flag.
  bool was = modalRun;
  modalRun = true;
  int result = biPropertyPage::DoModal(parent);
  modalRun = was;
  return result;
}

HRESULT iQVDataFilter::TranslateAccelerator(MSG *msg) {
  if (!msg) return E_POINTER;
  // In a modal run the message is offered to the dialog even if the base class has already handled
  // it.
  if ((biPropertyPage::TranslateAccelerator(msg) != S_OK || modalRun) && hwnd) IsDialogMessageW(hwnd, msg);
  return S_OK;
}

// ---- values and controls ----

bool iQVDataFilter::PullPage() {
  if (!hwnd || !child || currentKind < 1 || currentKind > kFilterKinds) return false;
  pulledChange = false;
  // Flags of 0 mean reading: OnCodeState compares the box with the stored expression during this
  // walk and reports a difference through pulledChange.
  UpdateCmdUI(hwnd, 0);
  bool changed = pulledChange;
  pulledChange = false;
  return changed;
}

void iQVDataFilter::PushPage() {
  if (!hwnd || !child || currentKind < 1 || currentKind > kFilterKinds) return;
  // This is the same walk in the other direction: OnCodeState writes the stored expression into
  // the box, and OnConditionState sets the buttons.
  UpdateCmdUI(hwnd, CMDUI_WRITE);
}

void iQVDataFilter::OnCodeState(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  if (!ui || currentKind < 1 || currentKind > kFilterKinds) return;
  // The expressions count from 0 and the kinds from 1, so kind 1 uses expressions[0].
  std::u16string &stored = expressions[currentKind - 1];
  if (ui->flags & CMDUI_WRITE) {
    ui->SetText(stored.c_str());
    return;
  }
  const WCHAR *text = ui->GetText();
  std::u16string_view now = text ? std::u16string_view(text) : std::u16string_view();
  // Equal text leaves pulledChange alone, which keeps Commit from marking an untouched page dirty.
  if (now == stored) return;
  stored.assign(now);
  pulledChange = true;
}

void iQVDataFilter::OnConditionState(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  if (!ui || !child) return;
  // All three buttons need both a field and an operator; the value may be empty.
  bool chosen = !ListSelection(GetDlgItem(child, kFields)).empty() &&
                !ListSelection(GetDlgItem(child, kOperators)).empty();
  // Putting values, the code box is given the expression (it may come later in the walk).
  bool code = (ui->flags & CMDUI_WRITE) && currentKind >= 1 && currentKind <= kFilterKinds
                  ? !expressions[currentKind - 1].empty()
                  : GetWindowTextLengthW(GetDlgItem(child, kCode)) > 0;
  // And and Or also need existing code to join on to, while setting the expression works with an
  // empty box.
  if (ui->GetId() != kSetExpression) chosen = chosen && code;
  ui->Enable(chosen ? 1 : 0);
}

bool iQVDataFilter::Commit() {
  // Without a change nothing is marked or reported, so Commit can be called freely before a step
  // that might lose the text.
  if (!PullPage()) return false;
  SetDirty(true);
  IQVScriptFilterNotify *notify = nullptr;
  // The notify interface is optional: with a host that lacks it, the page is still marked dirty.
  if (SUCCEEDED(QueryHostInterface(IID_IQVScriptFilterNotify, reinterpret_cast<void **>(&notify))) && notify) {
    notify->FilterChanged(GUID_NULL);
    notify->Release();
  }
  return true;
}

void iQVDataFilter::SelectKind(int kind) {
  // Before the window exists the kind is only remembered; OnInitDialog picks it up.
  if (!hwnd) {
    recordedKind = kind;
    return;
  }
  if (HWND tabs = GetDlgItem(hwnd, kTabs)) SendMessageW(tabs, TCM_SETCURSEL, WPARAM(kind - 1), 0);
  SwitchTab(kind);
}

void iQVDataFilter::SwitchTab(int kind) {
  if (kind == currentKind) return;
  HideTooltip();
  // This must run while the old child and currentKind are still in place: PullPage reads the box
  // of the one and stores it under the other.
  Commit();
  if (child) {
    // The dialogs are indexed by the kind itself, not by kind - 1 like the expressions.
    if (currentKind >= 1 && currentKind <= kFilterKinds) DeleteDialog(dialogs[currentKind]);
    else DestroyWindow(child);
  }
  // If no new child can be created, the pointer stays null, and PushPage and the steps after it do
  // nothing.
  child = nullptr;
  currentKind = kind;
  if (kind >= 1 && kind <= kFilterKinds) {
    DWORD size = 0;
    const void *resource = ScriptFilterTexts().LoadDialogTemplate(102, &size);
    auto *dialog = new CPageDlg;
    if (dialog->CreateChild(resource, size, hwnd, DrawFrame())) {
      dialogs[kind] = dialog;
      child = dialog->GetHwnd();
      HGDIOBJ font = nullptr;
      IDrawFrame *frame = nullptr;
      if (SUCCEEDED(QueryHostInterface(IID_IDrawFrame, reinterpret_cast<void **>(&frame))) && frame) {
        if (FAILED(frame->GetFont(3, &font))) font = nullptr;
        frame->Release();
      }
      // This stands in when the host has no frame or its frame gives no font. A stock font need
      // not be deleted.
      if (!font) font = GetStockFont(ANSI_FIXED_FONT);
      if (font) SendDlgItemMessageW(child, kCode, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
      // While this is set, the list handlers ignore selection changes, so filling the lists cannot
      // trigger FillValues or Commit.
      filling = true;
      FillFields();
      if (HWND operators = GetDlgItem(child, kOperators)) {
        SendMessageW(operators, LB_RESETCONTENT, 0, 0);
        // The list text is itself the script operator: BuildCondition puts the chosen line into
        // the code unchanged.
        SendMessageW(operators, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"=="));
        SendMessageW(operators, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"!="));
      }
      filling = false;
    } else {
      delete dialog;
    }
  }
  // The values go in after the lists are filled and before PlaceChild shows the child, so it
  // appears complete.
  PushPage();
  if (child) {
    PlaceChild(true);
    Preview();
  }
}

void iQVDataFilter::PlaceChild(bool show) {
  HWND tabs = hwnd ? GetDlgItem(hwnd, kTabs) : nullptr;
  if (!child || !tabs) return;
  RECT area{};
  ::GetWindowRect(tabs, &area);
  SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  // The area is in screen coordinates, but a child window is placed in those of its parent. Two
  // points convert the whole rectangle.
  MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT *>(&area), 2);
  InflateRect(&area, -2, -2);
  // With show set, the child is made visible and raised above the tabs. Without it, only position
  // and size change.
  UINT flags = SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : SWP_NOZORDER);
  SetWindowPos(child, show ? HWND_TOP : nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
               flags);
}

// The caller owns the returned reference and must release it. Null means that the host has no
// dispatch interface or gave no row for the current kind.
IDispatch *iQVDataFilter::RowObject() {
  IQVScriptFilterDispatch *dispatch = nullptr;
  if (FAILED(QueryHostInterface(IID_IQVScriptFilterDispatch, reinterpret_cast<void **>(&dispatch))) || !dispatch)
    return nullptr;
  IDispatch *row = nullptr;
  if (FAILED(dispatch->GetRowObject(FilterKindId(currentKind), &row))) row = nullptr;
  dispatch->Release();
  return row;
}

void iQVDataFilter::FillFields() {
  HWND list = child ? GetDlgItem(child, kFields) : nullptr;
  if (!list) return;
  // Drawing is off while the list is refilled, so it does not repaint for each name; the last line
  // turns it on again.
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  if (IDispatch *row = RowObject()) {
    IDispatchEx *members = nullptr;
    if (SUCCEEDED(row->QueryInterface(IID_IDispatchEx, reinterpret_cast<void **>(&members))) && members) {
      DISPID id = DISPID_STARTENUM;
      // The guard ends the loop after 100000 steps, should an object's enumeration never finish.
      for (int guard = 0; guard < 100000 && members->GetNextDispID(0x23, id, &id) == S_OK; ++guard) {
        DWORD props = 0;
        // Every bit of 0xA01 must be set for a member to be listed: 0xA01 passes, 0x801 is
        // skipped.
        if (FAILED(members->GetMemberProperties(id, 0xF01, &props)) || (props & 0xA01) != 0xA01) continue;
        BSTR name = nullptr;
        if (SUCCEEDED(members->GetMemberName(id, &name)) && name)
          SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        if (name) SysFreeString(name);
      }
      members->Release();
    }
    row->Release();
  }
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
}

void iQVDataFilter::FillValues() {
  HWND box = child ? GetDlgItem(child, kValues) : nullptr;
  if (!box) return;
  SendMessageW(box, WM_SETREDRAW, FALSE, 0);
  // The box is emptied even if no field is chosen, so values of an earlier field do not linger.
  SendMessageW(box, CB_RESETCONTENT, 0, 0);
  std::u16string field = ListSelection(GetDlgItem(child, kFields));
  std::vector<std::u16string> values;
  if (!field.empty()) {
    IDispatch *row = RowObject();
    ITableDataW *table = nullptr;
    // The row object is asked for a table first, then the host's record set.
    if (!row || FAILED(row->QueryInterface(IID_ITableDataW, reinterpret_cast<void **>(&table))) || !table) {
      table = nullptr;
      IRecordSetQV *hostRecords = nullptr;
      if (SUCCEEDED(QueryHostInterface(IID_IRecordSetQV, reinterpret_cast<void **>(&hostRecords))) && hostRecords) {
        if (FAILED(hostRecords->QueryInterface(IID_ITableDataW, reinterpret_cast<void **>(&table)))) table = nullptr;
        hostRecords->Release();
      }
    }
    if (table) {
      GatherFromTable(table, field, values);
      table->Release();
    }
    // Records are read only if the table gave no values, again from the row object first and then
    // from the host.
    if (values.empty()) {
      IRecordSetQV *records = nullptr;
      if (!row || FAILED(row->QueryInterface(IID_IRecordSetQV, reinterpret_cast<void **>(&records))) || !records) {
        records = nullptr;
        if (FAILED(QueryHostInterface(IID_IRecordSetQV, reinterpret_cast<void **>(&records)))) records = nullptr;
      }
      if (records && heap) GatherFromRecords(records, heap, field, values);
      if (records) records->Release();
    }
    if (row) row->Release();
  }
  // std::unique removes only neighbouring duplicates, so the sort must come first: B, A, B becomes
  // A, B, B and then A, B.
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  for (const std::u16string &value : values)
    SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(value.c_str()));
  SendMessageW(box, WM_SETREDRAW, TRUE, 0);
}

// The condition buttons' states alone (the code box keeps its text while it is typed in).
void iQVDataFilter::UpdateButtons() {
  if (!hwnd || !child) return;
  // With flags of 0, OnConditionState judges the text now in the code box, not the stored
  // expression.
  for (UINT id : {UINT(kSetExpression), UINT(kAnd), UINT(kOr)}) UpdateCommandCmdUI(hwnd, id, 0);
}

void iQVDataFilter::WriteCondition(const WCHAR *joiner) {
  if (!child) return;
  std::u16string condition = BuildCondition(ListSelection(GetDlgItem(child, kFields)),
                                            ListSelection(GetDlgItem(child, kOperators)),
                                            WindowText(GetDlgItem(child, kValues)));
  // Without a joiner the condition replaces the code; with one it is appended. From (A=="1") and
  // the joiner " && ", the condition (B=="2") makes (A=="1") && (B=="2"). If the condition is
  // empty, a joiner leaves the code as it was, and no joiner empties the box.
  std::u16string text = joiner ? WindowText(GetDlgItem(child, kCode)) : std::u16string();
  if (!condition.empty()) {
    if (joiner) text += joiner;
    text += condition;
  }
  SetDlgItemTextW(child, kCode, text.c_str());
  UpdateButtons();
  // A multi-line edit reports no change for a text set by its owner.
  Preview();
}

// ---- preview ----

std::u16string iQVDataFilter::PreviewText(const std::u16string &code) {
  // An empty box gives an empty result without asking for an engine.
  if (code.empty()) return {};
  IActiveScript *scriptEngine = Engine();
  // Failures come back as plain text, because the result box is the place where the user sees
  // them.
  if (!scriptEngine) return u"failed to create IActiveScript object.";
  auto *runner = new (std::nothrow) iScriptCode(scriptEngine);
  if (!runner) return u"out of memory.";
  std::u16string text;
  IDispatch *row = RowObject();
  if (!row) {
    runner->Release();
    return u"unsupported operation.";
  }
  VARIANT value;
  VariantInit(&value);
  HRESULT hr = runner->Run(code.c_str(), row, &value);
  if (FAILED(hr)) {
    runner->AppendErrorText(text, 0);
  } else {
    DWORD language = ScriptFilterTexts().InterfaceLanguage();
    // The interface language decides how numbers and dates are written; 0x409 is used when it is
    // 0.
    LCID lcid = MAKELCID(language ? LANGID(language) : LANGID(0x409), SORT_DEFAULT);
    VARIANT shown;
    VariantInit(&shown);
    // VARIANT_ALPHABOOL shows a boolean as a word: a condition that holds reads True instead of
    // -1.
    HRESULT converted = VariantChangeTypeEx(&shown, &value, lcid, VARIANT_ALPHABOOL, VT_BSTR);
    if (SUCCEEDED(converted)) {
      // A null BSTR is a valid empty string, but a std::u16string must not be assigned from a null
      // pointer.
      if (shown.bstrVal) text = shown.bstrVal;
    } else {
      WCHAR message[256] = {};
      DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, DWORD(converted),
                               MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), message, 256, nullptr);
      text.assign(message, n);
    }
    VariantClear(&shown);
  }
  // The value was initialised before Run, so it can be cleared here whether the run failed or not.
  VariantClear(&value);
  row->Release();
  runner->Release();
  return text;
}

void iQVDataFilter::Preview() {
  if (!child) return;
  // The text comes from the box, not from the stored expression, so the user sees the effect of
  // typing before it is committed.
  std::u16string text = PreviewText(WindowText(GetDlgItem(child, kCode)));
  SetDlgItemTextW(child, kResult, text.c_str());
}

// ---- message handlers ----

void iQVDataFilter::OnPageSize(WPARAM *wParam, LPARAM *lParam) {
  // The base handler must resize the tabs first, because PlaceChild fits the child into their new
  // display area.
  OnSize(wParam, lParam);
  PlaceChild(false);
}

void iQVDataFilter::OnPageDestroy(WPARAM *wParam, LPARAM *lParam) {
  // Commit comes before OnDestroy, while the controls can still be read. A page run by DoModal
  // does not commit here.
  if (!modalRun) Commit();
  OnDestroy(wParam, lParam);
}

void iQVDataFilter::OnPageMouseMove(WPARAM *, LPARAM *lParam) {
  Tooltip(POINT{short(LOWORD(*lParam)), short(HIWORD(*lParam))});
}

void iQVDataFilter::OnPageSetCursor(WPARAM *, LPARAM *) {
  POINT point{};
  // WM_SETCURSOR carries no position, so it is asked for and converted to page coordinates.
  // Default handling passes this message up to parent windows, so it also arrives while the mouse
  // is over a control of the child.
  GetCursorPos(&point);
  if (hwnd) ScreenToClient(hwnd, &point);
  Tooltip(point);
  // The message still needs its default handling, which sets the cursor shape.
  DefaultProcessing();
}

void iQVDataFilter::OnTabNotify(WPARAM *, LPARAM *lParam) {
  const auto *header = reinterpret_cast<const NMHDR *>(*lParam);
  if (!header || header->code != UINT(TCN_SELCHANGE)) return;
  HWND tabs = GetDlgItem(hwnd, kTabs);
  LRESULT chosen = SendMessageW(tabs, TCM_GETCURSEL, 0, 0);
  if (chosen < 0) return;
  TCITEMW item{};
  item.mask = TCIF_PARAM;
  // The kind comes from the tab's lParam, as stored by OnInitDialog, not from its position.
  if (SendMessageW(tabs, TCM_GETITEMW, WPARAM(chosen), reinterpret_cast<LPARAM>(&item)))
    SwitchTab(int(item.lParam));
}

void iQVDataFilter::OnCodeNotify(WPARAM *, LPARAM *lParam) {
  const auto *header = reinterpret_cast<const NMHDR *>(*lParam);
  if (!header || header->code != EN_CHANGE) return;
  // Typing refreshes only the result and the buttons; the expression is stored by a later Commit.
  Preview();
  UpdateButtons();
}

void iQVDataFilter::OnFieldsNotify(WPARAM *, LPARAM *lParam) {
  const auto *header = reinterpret_cast<const NMHDR *>(*lParam);
  if (!header || header->code != LBN_SELCHANGE || filling) return;
  FillValues();
  Commit();
}

void iQVDataFilter::OnOperatorsNotify(WPARAM *, LPARAM *lParam) {
  const auto *header = reinterpret_cast<const NMHDR *>(*lParam);
  if (!header || header->code != LBN_SELCHANGE || filling) return;
  // The walk inside Commit also runs OnConditionState, so the buttons follow the new choice even
  // if the code has not changed.
  Commit();
}

void iQVDataFilter::OnSetExpression(WPARAM *, LPARAM *) { WriteCondition(nullptr); }
void iQVDataFilter::OnAnd(WPARAM *, LPARAM *) { WriteCondition(u" && "); }
void iQVDataFilter::OnOr(WPARAM *, LPARAM *) { WriteCondition(u" || "); }

// ---- tooltip of the fields list ----

void iQVDataFilter::Tooltip(POINT point) {
  if (!hwnd || !child) return;
  POINT inChild = point;
  // The point arrives in page coordinates. It is converted to the child's to find the control, and
  // later to the list's to find the item.
  MapWindowPoints(hwnd, child, &inChild, 1);
  HWND control = ChildWindowFromPoint(child, inChild);
  std::u16string text;
  POINT inList = inChild;
  HWND list = GetDlgItem(child, kFields);
  if (control && control == list) {
    MapWindowPoints(child, list, &inList, 1);
    LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    // The search starts at the first visible item, as those above it are scrolled out of view.
    for (LRESULT i = SendMessageW(list, LB_GETTOPINDEX, 0, 0); i >= 0 && i < count; ++i) {
      RECT item{};
      if (SendMessageW(list, LB_GETITEMRECT, WPARAM(i), reinterpret_cast<LPARAM>(&item)) == LB_ERR) break;
      if (!PtInRect(&item, inList)) continue;
      LRESULT length = SendMessageW(list, LB_GETTEXTLEN, WPARAM(i), 0);
      if (length > 0) {
        text.assign(size_t(length) + 1, u'\0');
        LRESULT got = SendMessageW(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text.data()));
        text.resize(got > 0 ? size_t(got) : 0);
      }
      break;
    }
  }
  if (text.empty()) {
    HideTooltip();
    return;
  }
  // The tooltip belongs to one page window, so a page created anew gets a new one.
  if (!tooltip || tooltipOwner != hwnd) {
    DestroyTooltip();
    tooltip = CreateWindowExW(WS_EX_TRANSPARENT, u"tooltips_class32", nullptr, WS_POPUP | TTS_NOPREFIX, 0, 0, 0, 0,
                              hwnd, nullptr, bWnd::Instance(), nullptr);
    if (!tooltip) return;
    tooltipOwner = hwnd;
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // A tracking tooltip appears only where and when the messages below say so. TTF_TRANSPARENT
    // passes mouse messages on to the window, so the tip does not get in the way of the list.
    tool.uFlags = TTF_TRACK | TTF_ABSOLUTE | TTF_TRANSPARENT;
    tool.hwnd = hwnd;
    // The window and this id together name the tool. Every later message must use the same pair,
    // in HideTooltip as well.
    tool.uId = 23;
    tool.lpszText = const_cast<WCHAR *>(u"");
    SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageW(tooltip, TTM_SETDELAYTIME, TTDT_AUTOMATIC, 5000);
    SendMessageW(tooltip, TTM_SETDELAYTIME, TTDT_INITIAL, 5000);
    SendMessageW(tooltip, WM_SETFONT, SendMessageW(hwnd, WM_GETFONT, 0, 0), FALSE);
    tooltipText.clear();
    tooltipPoint = POINT{-1, -1};
  }
  bool changed = text != tooltipText;
  if (changed) {
    tooltipText = text;
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = hwnd;
    tool.uId = 23;
    tool.lpszText = tooltipText.data();
    SendMessageW(tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  }
  // Mouse moves and cursor messages both end up here, so nothing is sent when neither the text nor
  // the position has changed.
  if (changed || point.x != tooltipPoint.x || point.y != tooltipPoint.y) {
    tooltipPoint = point;
    POINT screen = point;
    ClientToScreen(hwnd, &screen);
    // The tip is moved by one cursor size, so the pointer does not cover it: at (100, 200) with a
    // 32 by 32 cursor it goes to (132, 232).
    SendMessageW(tooltip, TTM_TRACKPOSITION, 0,
                 MAKELPARAM(screen.x + GetSystemMetrics(SM_CXCURSOR), screen.y + GetSystemMetrics(SM_CYCURSOR)));
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = hwnd;
    tool.uId = 23;
    SendMessageW(tooltip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
  }
}

void iQVDataFilter::HideTooltip() {
  if (!tooltip) return;
  SendMessageW(tooltip, TTM_POP, 0, 0);
  TOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  // The tool was registered under the window that was current then, so that handle is used rather
  // than hwnd.
  tool.hwnd = tooltipOwner;
  tool.uId = 23;
  SendMessageW(tooltip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
  // Forgetting the text makes the next Tooltip call count as a change, so the tip comes back even
  // for the same field and position.
  tooltipText.clear();
}

void iQVDataFilter::DestroyTooltip() {
  // An owned popup is destroyed along with its owner, so the handle may already be dead.
  if (tooltip && IsWindow(tooltip)) DestroyWindow(tooltip);
  tooltip = nullptr;
  tooltipOwner = nullptr;
  tooltipText.clear();
}

// ---- scriptable members of the page ----

HRESULT iQVDataFilter::PageMember(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                  EXCEPINFO *excep, IServiceProvider *caller) {
  if (id == kLoad || id == kSave) {
    // The first argument must be the document. The second, the node, is optional, and the
    // document's root is used in its place. Both references are held until the values are loaded
    // or saved.
    IQVXmlDocument *document = nullptr;
    if (FAILED(QueryDispArg(0, params, IID_IQVXmlDocument, reinterpret_cast<void **>(&document))) || !document)
      return DISP_E_BADVARTYPE;
    IQVXmlNode *node = nullptr;
    if (FAILED(QueryDispArg(1, params, IID_IQVXmlNode, reinterpret_cast<void **>(&node))) || !node) {
      node = nullptr;
      if (FAILED(document->GetRoot(&node)) || !node) {
        document->Release();
        return E_FAIL;
      }
    }
    if (id == kLoad) OnLoadValues(document, node);
    else OnSaveValues(document, node);
    node->Release();
    document->Release();
    return VariantSetInt(result, 1);
  }
  if (id == kPropertyPage) {
    // Only a plain property read is accepted; a request that also carries a method or put flag is
    // refused.
    if (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF) || !(flags & DISPATCH_PROPERTYGET))
      return DISP_E_BADCALLEE;
    // The script object is made on the first read and kept, so the rectangle a script sets on it
    // is still there at the next read.
    if (!pageScript) {
      pageScript = new (std::nothrow) iPageScript(static_cast<IPropertyPage *>(this));
      if (!pageScript) return E_OUTOFMEMORY;
    }
    return VariantSetDispatch(result, static_cast<IDispatchEx *>(pageScript));
  }
  return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
}

// ---- the page's script object ----

const WCHAR iPageScript::kMemberList[] = u"DoModal,Left,Top,Right,Bottom";

HRESULT iPageScript::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  return FindDispIDInList(name, grfdex, id, 0, kMemberList);
}

HRESULT iPageScript::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                              EXCEPINFO *excep, IServiceProvider *caller) {
  // The position in kMemberList selects the member: 0 is DoModal, and 1 to 4 are rect[0] to
  // rect[3]. Right has index 3 and so uses rect[2]. Changing the order of the list changes what
  // each name does.
  int member = IndexFromDispId(id);
  if (member < 0 || member > 4) return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  if (!page) return E_FAIL;
  return Guarded([&]() -> HRESULT {
    if (member == 0) {
      if (!(flags & DISPATCH_METHOD)) return DISP_E_BADCALLEE;
      // The script passes the parent window as a number; 0, meaning no parent, is the default.
      HWND parent = reinterpret_cast<HWND>(static_cast<INT_PTR>(GetDispArgInt(0, params, 0)));
      // The page gets a copy of the rectangle, so a script has to set Left, Top, Right and Bottom
      // before calling DoModal.
      RECT area{rect[0], rect[1], rect[2], rect[3]};
      return VariantSetInt(result, page->Activate(parent, &area, TRUE) == S_OK ? 1 : 0);
    }
    LONG &value = rect[member - 1];
    // Reading and writing share this path: an argument replaces the stored value, and the value
    // now in place is returned either way.
    if (params && params->cArgs > 0) value = GetDispArgInt(0, params, value);
    return VariantSetInt(result, value);
  });
}
