// The CSV report's settings page (dialog 101): folder, opener and removal pattern, the
// switches and the encoding, the record style with escaped control characters, and the
// column list with its order and switches.
#include <algorithm>
#include <utility>
#include "csvplugin.h"
#include "csvtexts.h"
#include "lang/multilang.h"
#include "windows/checklist.h"

// Moves the CSV settings between the plug-in's members and the controls of its dialog page. The
// message map leads single controls to ExchangeControl, which writes or reads depending on
// CMDUI_WRITE, while the column list has its own fill and read functions. The counter exchanging
// is raised around such passes, so that handlers testing it don't take the resulting notifications
// for user input. Record-style texts pass through an escape and unescape pair, which lets tabs and
// line ends be shown and typed in an edit.
std::u16string EscapeRecordStyle(const WCHAR *text) {
  std::u16string out;
  for (const WCHAR *p = text; p && *p; ++p) {
    switch (*p) {
      case '\t': out += u"\\t"; break;
      case '\n': out += u"\\n"; break;
      case '\r': out += u"\\r"; break;
      default:
        if (*p >= 0x20) out += *p;
        break;
    }
  }
  return out;
}

// A known escape uses up two characters and gives one. A backslash before another character, or at
// the end, stays as it is: "\t" becomes a tab, while "\q" remains two characters. A null text
// gives an empty string.
std::u16string UnescapeRecordStyle(const WCHAR *text) {
  std::u16string out;
  for (const WCHAR *p = text; p && *p; ++p) {
    if (*p == '\\') {
      switch (p[1]) {
        // The continue belongs to the for loop, so together with the extra step both characters
        // are passed over and the plain append below is bypassed.
        case '\\': out += u'\\'; ++p; continue;
        case 'n': out += u'\n'; ++p; continue;
        case 'r': out += u'\r'; ++p; continue;
        case 't': out += u'\t'; ++p; continue;
        default: break;
      }
    }
    out += *p;
  }
  return out;
}

namespace {
constexpr DWORD kAnchorWidth = 7;  // left, top and right
constexpr DWORD kAnchorAll = 15;
}  // namespace

MessageMap iQVCSVSimplePlugIn::map_{};
// The bound is 1 dispatch entry, 17 control exchanges and 9 notifications or commands. A further
// row needs a higher bound, or the array has too many initialisers to compile.
MessageMapEntry iQVCSVSimplePlugIn::entries_[27] = {
    MapEntry(kCmdUIPlaceholder, &bWnd::DispatchById),
#define QV_CONTROL(id) MapEntry(MessageKey(iQVCSVSimplePlugIn::id, kCmdUIPlaceholder), &iQVCSVSimplePlugIn::ExchangeControl)
    QV_CONTROL(kOpenAfter), QV_CONTROL(kPath), QV_CONTROL(kUp), QV_CONTROL(kDown), QV_CONTROL(kOverwrite),
    QV_CONTROL(kRemove), QV_CONTROL(kQuote), QV_CONTROL(kSeparator), QV_CONTROL(kRecord), QV_CONTROL(kAnsi),
    QV_CONTROL(kUtf8), QV_CONTROL(kUtf16), QV_CONTROL(kFormatId), QV_CONTROL(kAutoQuote), QV_CONTROL(kRemoveCr),
    QV_CONTROL(kAppendDate), QV_CONTROL(kOpenWith),
#undef QV_CONTROL
    MapEntry(MessageKey(iQVCSVSimplePlugIn::kQuote, WM_NOTIFY), &iQVCSVSimplePlugIn::OnStyleChange),
    MapEntry(MessageKey(iQVCSVSimplePlugIn::kSeparator, WM_NOTIFY), &iQVCSVSimplePlugIn::OnStyleChange),
    MapEntry(MessageKey(iQVCSVSimplePlugIn::kRecord, WM_NOTIFY), &iQVCSVSimplePlugIn::OnStyleChange),
    MapEntry(MessageKey(iQVCSVSimplePlugIn::kAnsi, WM_COMMAND), &iQVCSVSimplePlugIn::OnEncoding),
    MapEntry(MessageKey(iQVCSVSimplePlugIn::kUtf8, WM_COMMAND), &iQVCSVSimplePlugIn::OnEncoding),
    MapEntry(MessageKey(iQVCSVSimplePlugIn::kUtf16, WM_COMMAND), &iQVCSVSimplePlugIn::OnEncoding),
    MapEntry(MessageKey(iQVCSVSimplePlugIn::kColumns, WM_NOTIFY), &iQVCSVSimplePlugIn::OnColumnsNotify),
    MapEntry(MessageKey(iQVCSVSimplePlugIn::kUp, WM_COMMAND), &iQVCSVSimplePlugIn::OnMove),
    MapEntry(MessageKey(iQVCSVSimplePlugIn::kDown, WM_COMMAND), &iQVCSVSimplePlugIn::OnMove),
};

const DLGTEMPLATE *iQVCSVSimplePlugIn::GetTemplate(DWORD *size) {
  DWORD n = 0;
  const void *resource = CsvTexts().LoadDialogTemplate(101, &n);
  // Without a resource the size is reported as 0, so that a null template isn't paired with a
  // length.
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

bool iQVCSVSimplePlugIn::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

void iQVCSVSimplePlugIn::OnInitDialog() {
  InitPage();
  for (UINT id : {kPath, kOpenWith, kRemove, kStyleGroup})
    if (HWND control = GetDlgItem(hwnd, static_cast<int>(id))) AddResizeItem(control, kAnchorWidth);
  if (HWND list = GetDlgItem(hwnd, kColumns)) {
    AddResizeItem(list, kAnchorAll);
    IDrawFrame *frame = nullptr;
    // The frame is optional: if the host doesn't offer it, the list is prepared with a null frame.
    if (FAILED(biPropertyPage::QueryHostInterface(IID_IDrawFrame, reinterpret_cast<void **>(&frame)))) frame = nullptr;
    ListViewPrepareChecks(list, frame, FALSE);
    if (frame) frame->Release();
  }
  // Two characters are room for one escape such as "\t", which ExchangeControl turns back into a
  // single character.
  for (UINT id : {kQuote, kSeparator}) SendDlgItemMessageW(hwnd, static_cast<int>(id), EM_LIMITTEXT, 2, 0);
  FinishInit();
}

void iQVCSVSimplePlugIn::FillControls(HWND window) {
  ++exchanging;
  UpdateCmdUI(window, CMDUI_WRITE);
  // The column list has no exchange entry in the message map, so the update pass doesn't fill it
  // and it needs this call of its own.
  FillColumnList();
  --exchanging;
}

void iQVCSVSimplePlugIn::ReadControls(HWND window) {
  ++exchanging;
  // Just the check marks are read here; the order needs no reading, because MoveColumn changes
  // columnOrder directly.
  ReadColumnChecks();
  UpdateCmdUI(window, 0);
  --exchanging;
}

// ---- the controls ----

void iQVCSVSimplePlugIn::ExchangeControl(WPARAM *, LPARAM *lParam) {
  // The control arrives as a pointer in the message's LPARAM, and its flags decide the direction
  // of this exchange.
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  bool write = (ui->flags & CMDUI_WRITE) != 0;
  UINT id = ui->GetId();
  auto exchangeSwitch = [&](DWORD flag) {
    if (write)
      ui->SetCheck(flags & flag ? 1 : 0);
    else
      flags = ui->GetCheck() ? flags | flag : flags & ~flag;
  };
  auto exchangeText = [&](String &value, int room) {
    if (write) {
      ui->SetText(value.Text());
      return;
    }
    std::u16string typed = ui->GetText() ? ui->GetText() : u"";
    // The room counts the closing zero, so a room of 10 keeps 9 characters. OnLoadValues reads the
    // same settings back with the same rooms.
    if (typed.size() >= static_cast<size_t>(room)) typed.resize(static_cast<size_t>(room - 1));
    value.WriteText(0, typed.c_str(), -1);
  };
  switch (id) {
    case kOpenAfter: return exchangeSwitch(CSVF_OPEN);
    case kOverwrite: return exchangeSwitch(CSVF_OVERWRITE);
    case kAppendDate: return exchangeSwitch(CSVF_APPENDDATE);
    case kFormatId:
      // The switch is greyed from the stored encoding and not from the radio buttons, so a new
      // choice has to be read before this control is updated.
      ui->Enable(encoding != CSV_ANSI);
      return exchangeSwitch(CSVF_FORMATID);
    case kPath: return exchangeText(pathName, kPathRoom);
    case kOpenWith: return exchangeText(openWith, kPathRoom);
    case kRemove: return exchangeText(removePattern, kPatternRoom);
    case kAnsi:
    case kUtf8:
    case kUtf16: {
      // The distance from kAnsi is stored as the encoding, so the three button ids must be
      // consecutive and in the order of the encoding values. On reading, an unchecked button
      // changes nothing.
      int mine = static_cast<int>(id - kAnsi);
      if (write)
        ui->SetCheck(encoding == mine ? 1 : 0);
      else if (ui->GetCheck())
        encoding = mine;
      return;
    }
    case kQuote:
    case kSeparator:
    case kRecord: {
      if (write) {
        WCHAR single[2] = {id == kQuote ? writer.quote : writer.separator, 0};
        std::u16string shown = EscapeRecordStyle(id == kRecord ? writer.record : single);
        const WCHAR *current = ui->GetText();
        if (!current || shown != current) ui->SetText(shown.c_str());  // no change while the user types
        return;
      }
      // Quote and separator keep just the first character after unescaping: "\t" gives a tab and
      // "ab" gives "a". An empty edit gives the character 0, which for the separator makes
      // Validate return S_FALSE.
      std::u16string value = UnescapeRecordStyle(ui->GetText());
      if (id == kRecord) {
        if (value.size() > static_cast<size_t>(CSV_WRITER::kRecordRoom)) value.resize(CSV_WRITER::kRecordRoom);
        writer.SetRecordEnd(value.c_str());
      } else {
        (id == kQuote ? writer.quote : writer.separator) = value.empty() ? 0 : value[0];
      }
      return;
    }
    case kAutoQuote:
    case kRemoveCr: ui->Enable(0); return;
    case kUp: {
      int selected = SelectedColumn();
      ui->Enable(selected > 0);
      return;
    }
    case kDown: {
      int selected = SelectedColumn();
      // With no selection the index is -1, which disables both buttons. With nine columns, rows 0
      // to 7 can move down and row 8 can't.
      ui->Enable(selected >= 0 && selected < CSVCOL_COUNT - 1);
      return;
    }
    default: return;
  }
}

// A change of a record-style edit is read back at once (edit notifications come as notes).
void iQVCSVSimplePlugIn::OnStyleChange(WPARAM *, LPARAM *lParam) {
  const auto *header = reinterpret_cast<const NMHDR *>(*lParam);
  // Setting an edit's text from code also raises EN_CHANGE; the test of exchanging keeps such a
  // change from marking the page dirty.
  if (!header || header->code != EN_CHANGE || exchanging || !hwnd) return;
  ++exchanging;
  // Flags of 0 mean reading, and just the edit that sent the note is read. This comes before
  // NotifyValidate, so the new value is already stored when that is called.
  UpdateCommandCmdUI(hwnd, static_cast<UINT>(header->idFrom), 0);
  UpdateCommandCmdUI(hwnd, kFormatId, CMDUI_WRITE);
  SetDirty(true);
  NotifyValidate();
  --exchanging;
}

void iQVCSVSimplePlugIn::OnEncoding(WPARAM *wParam, LPARAM *) {
  if (HIWORD(*wParam) != BN_CLICKED || exchanging || !hwnd) return;
  // The encoding must be stored first, since the next call enables or greys kFormatId from it.
  ReadControls(hwnd);
  UpdateCommandCmdUI(hwnd, kFormatId, CMDUI_WRITE);
  SetDirty(true);
}

void iQVCSVSimplePlugIn::OnColumnsNotify(WPARAM *, LPARAM *lParam) {
  HWND list = GetDlgItem(hwnd, kColumns);
  if (!list) return;
  BOOL changed = FALSE;
  current.result = ListViewOnNotifyChecks(list, reinterpret_cast<NMHDR *>(*lParam), &changed);
  auto *header = reinterpret_cast<NMHDR *>(*lParam);
  // A mere change of selection comes through here too: it marks nothing dirty, but Up and Down
  // depend on the selected row and are refreshed.
  if (changed || header->code == static_cast<UINT>(LVN_ITEMCHANGED)) {
    if (changed) SetDirty(true);
    if (!exchanging) ReadControls(hwnd);
    UpdateCommandCmdUI(hwnd, kUp, CMDUI_WRITE);
    UpdateCommandCmdUI(hwnd, kDown, CMDUI_WRITE);
  }
}

void iQVCSVSimplePlugIn::OnMove(WPARAM *wParam, LPARAM *) { MoveColumn(LOWORD(*wParam) == kUp ? -1 : 1); }

int iQVCSVSimplePlugIn::SelectedColumn() const {
  HWND list = hwnd ? GetDlgItem(hwnd, kColumns) : nullptr;
  if (!list) return -1;
  // Starting at -1 searches from the first row, and the list answers -1 when nothing is selected.
  return static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void iQVCSVSimplePlugIn::ReadColumnChecks() {
  HWND list = hwnd ? GetDlgItem(hwnd, kColumns) : nullptr;
  // A list that isn't completely filled is not read, otherwise missing rows would clear marks in
  // columnCheck.
  if (!list || ListView_GetItemCount(list) != CSVCOL_COUNT) return;
  DWORD states[CSVCOL_COUNT] = {};
  ListViewGetCheckStates(list, states, CSVCOL_COUNT, nullptr);
  for (int i = 0; i < CSVCOL_COUNT; ++i) columnCheck[i] = states[i] ? 1 : 0;
}

void iQVCSVSimplePlugIn::FillColumnList() {
  HWND list = hwnd ? GetDlgItem(hwnd, kColumns) : nullptr;
  if (!list) return;
  const WCHAR *texts[CSVCOL_COUNT];
  DWORD states[CSVCOL_COUNT];
  for (int i = 0; i < CSVCOL_COUNT; ++i) {
    // Row i shows the column kind columnOrder[i], whereas columnCheck[i] belongs to the row and
    // not to the kind.
    texts[i] = CsvText(IDS_CSV_COLUMN_FIRST + static_cast<UINT>(columnOrder[i]));
    states[i] = columnCheck[i] ? 1 : 0;
  }
  ++exchanging;
  ListViewFillChecks(list, texts, states, CSVCOL_COUNT, CsvText(IDS_CSV_COLUMNS));
  --exchanging;
}

void iQVCSVSimplePlugIn::MoveColumn(int step) {
  int selected = SelectedColumn();
  int other = selected + step;
  // The selection is tested by itself, because -1 with a step of 1 would give the valid row 0.
  if (selected < 0 || other < 0 || other >= CSVCOL_COUNT) return;
  // Marks set in the list must be stored before the swap, since FillColumnList rebuilds the rows
  // from the members. Both arrays are swapped so that a mark travels with its column: order 0,1,2
  // with row 1 moved up becomes 1,0,2.
  ReadColumnChecks();
  std::swap(columnOrder[selected], columnOrder[other]);
  std::swap(columnCheck[selected], columnCheck[other]);
  FillColumnList();
  HWND list = GetDlgItem(hwnd, kColumns);
  ++exchanging;
  ListViewSelectItem(list, other);
  LVITEMW focus{};
  focus.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  focus.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(other), reinterpret_cast<LPARAM>(&focus));
  --exchanging;
  SetDirty(true);
  ReadControls(hwnd);
  UpdateCommandCmdUI(hwnd, kUp, CMDUI_WRITE);
  UpdateCommandCmdUI(hwnd, kDown, CMDUI_WRITE);
  NotifyDirty();
}
