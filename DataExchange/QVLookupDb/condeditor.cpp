// The condition editor of the look-up source's pages: the tabs of condition kinds, the
// field/operator/value builder, the condition text with its check and error button, and page 2's
// attribute columns.
#include <win32/commctrl.h>
#include <win32/treetab.h>
#include <win32/user.h>

#include "condcompiler.h"
#include "exdatapage.h"
#include "objects/strings.h"
#include "recordset.h"
#include "texts.h"

using namespace lookuppage;

namespace {

// The operators of a field type, in the order they are added (the box sorts them).
struct TYPE_OPERATORS {
  LONG type;
  const WCHAR *operators[6];
};
// The types are the compiler's field types less 4, so row 3 belongs to kFieldBoolean (7). Each row
// must agree with ConditionCompiler::SupportsOperator, or the builder would offer operators that
// the check refuses. Unused places are null and skipped by ChooseField; a type without a row gets
// no operators.
constexpr TYPE_OPERATORS kTypeOperators[] = {
    {1, {u"=", u"!=", u"begins", u"ends", u"contains", u"!contains"}},
    {2, {u"=", u"!=", u">", u"<", u">=", u"<="}},
    {3, {u"checked", u"!checked"}},
    {4, {u"=", u"!=", u">", u"<", u">=", u"<="}},
    {5, {u"=", u"!="}},
};

std::u16string ListText(HWND list, LRESULT at) {
  if (!list || at < 0) return {};
  const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, WPARAM(at), 0);
  if (length < 0) return {};
  // The length reported leaves out the closing zero that LB_GETTEXT writes, so the buffer gets one
  // more character and is cut back afterwards.
  std::u16string text(size_t(length) + 1, u'\0');
  SendMessageW(list, LB_GETTEXT, WPARAM(at), reinterpret_cast<LPARAM>(text.data()));
  text.resize(size_t(length));
  return text;
}

// Reads the selected list entry and not the edit part, so text that was typed without selecting an
// entry gives an empty result.
std::u16string ComboChosenText(HWND combo) {
  const LRESULT at = combo ? SendMessageW(combo, CB_GETCURSEL, 0, 0) : CB_ERR;
  if (at < 0) return {};
  const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, WPARAM(at), 0);
  if (length < 0) return {};
  std::u16string text(size_t(length) + 1, u'\0');
  SendMessageW(combo, CB_GETLBTEXT, WPARAM(at), reinterpret_cast<LPARAM>(text.data()));
  text.resize(size_t(length));
  return text;
}

}  // namespace

// Even kinds belong to language 0 and odd ones to language 1: kind 2 gives 0, kind 3 gives 1.
int bExchangeDataPage::LanguageOfKind(int kind) { return kind % 2; }

// ---- tabs and kinds ----

void bExchangeDataPage::AddTab(UINT text, int kindOfTab) {
  HWND tabs = GetDlgItem(hwnd, int(kTabs));
  if (!tabs) return;
  std::u16string caption = LookupText(text);
  TCITEMW item{};
  item.mask = TCIF_TEXT | TCIF_PARAM;
  item.pszText = caption.data();
  // The kind travels with the tab. SelectTabOfKind and SwitchKind read it back from here, so a
  // tab's position need not match its kind.
  item.lParam = kindOfTab;
  const LRESULT count = SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0);
  SendMessageW(tabs, TCM_INSERTITEMW, WPARAM(count), reinterpret_cast<LPARAM>(&item));
}

void bExchangeDataPage::SelectTabOfKind() {
  HWND tabs = GetDlgItem(hwnd, int(kTabs));
  if (!tabs) return;
  const LRESULT count = SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    TCITEMW item{};
    item.mask = TCIF_PARAM;
    if (SendMessageW(tabs, TCM_GETITEMW, WPARAM(i), reinterpret_cast<LPARAM>(&item)) && item.lParam == kind) {
      SendMessageW(tabs, TCM_SETCURSEL, WPARAM(i), 0);
      break;
    }
  }
  // Selecting a tab by message sends no TCN_SELCHANGE, so SwitchKind does not run and the fields
  // have to be filled here.
  FillFieldList();
}

void bExchangeDataPage::SwitchKind() {
  HWND tabs = GetDlgItem(hwnd, int(kTabs));
  if (!tabs) return;
  const LRESULT at = SendMessageW(tabs, TCM_GETCURSEL, 0, 0);
  TCITEMW item{};
  item.mask = TCIF_PARAM;
  if (at < 0 || !SendMessageW(tabs, TCM_GETITEMW, WPARAM(at), reinterpret_cast<LPARAM>(&item))) return;
  const int chosen = int(item.lParam);
  if (!OwnsKind(chosen) || chosen == kind) return;
  // The old kind's condition is stored before the edit shows the new one's.
  Exchange(0);
  kind = chosen;
  // The old error range refers to the previous kind's text, so it is dropped before the new text
  // is written and checked.
  check = CHECK{};
  Exchange(CMDUI_WRITE);
  FillFieldList();
  CheckCondition();
}

// ---- fields, operators and values ----

void bExchangeDataPage::FillFieldList() {
  HWND fields = GetDlgItem(hwnd, int(kFields));
  if (!fields) return;
  SendMessageW(fields, LB_RESETCONTENT, 0, 0);
  // Operators and values depend on the chosen field, so they are emptied together with the field
  // list.
  if (HWND operators = GetDlgItem(hwnd, int(kOperators))) SendMessageW(operators, LB_RESETCONTENT, 0, 0);
  if (HWND value = GetDlgItem(hwnd, int(kValue))) {
    SendMessageW(value, CB_RESETCONTENT, 0, 0);
    SetWindowTextW(value, u"");
  }
  if (!owner) return;
  // The lock is held to the end of the method because the loop reads names directly from the
  // worker's rows.
  auto held = owner->Worker().Lock();
  const CIndividualFieldValues &join = owner->Worker().FieldValues(LanguageOfKind(kind));
  // Only neighbouring rows are compared, so the rows of one field must follow each other. Rows A,
  // A, B give two entries with the row numbers 0 and 2.
  const WCHAR *previous = nullptr;
  for (UINT i = 0; i < join.RecordCount(); ++i) {
    const WCHAR *name = join.Record(i).name;
    if (!name) continue;
    // Every field once, at its first row.
    if (previous && std::u16string_view(previous) == std::u16string_view(name)) continue;
    previous = name;
    const LRESULT at = SendMessageW(fields, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    // The list may place the entry elsewhere than the row order would, so the row number is
    // attached to it. ChooseField and BuiltComparison find the field through this number.
    if (at >= 0) SendMessageW(fields, LB_SETITEMDATA, WPARAM(at), LPARAM(i));
  }
}

void bExchangeDataPage::ChooseField() {
  HWND fields = GetDlgItem(hwnd, int(kFields)), operators = GetDlgItem(hwnd, int(kOperators));
  if (!fields || !operators || !owner) return;
  const LRESULT at = SendMessageW(fields, LB_GETCURSEL, 0, 0);
  const LRESULT data = at >= 0 ? SendMessageW(fields, LB_GETITEMDATA, WPARAM(at), 0) : -1;
  // Without a selection the row becomes UINT(-1), and the owner's methods are still called with
  // it.
  const UINT row = data >= 0 ? UINT(data) : UINT(-1);
  const int language = LanguageOfKind(kind);
  const LONG type = owner->FieldType(language, row, 0);
  SendMessageW(operators, LB_RESETCONTENT, 0, 0);
  for (const TYPE_OPERATORS &entry : kTypeOperators) {
    if (entry.type != type) continue;
    for (const WCHAR *op : entry.operators)
      if (op) SendMessageW(operators, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(op));
  }
  SendMessageW(operators, LB_SETCURSEL, 0, 0);
  owner->FillFieldValueBox(GetDlgItem(hwnd, int(kValue)), language, row);
  // Selecting the first operator by message sends no LBN_SELCHANGE, so the exchange which that
  // notice would start is made here.
  Exchange(0);
}

// Puts together one comparison in the form the compiler reads, such as "Status"!="open". Only a
// missing operator makes the result empty, which the callers take as nothing to insert; an empty
// value is allowed and gives a pair of quotes.
std::u16string bExchangeDataPage::BuiltComparison() {
  if (!Window() || !owner) return {};
  HWND operators = GetDlgItem(hwnd, int(kOperators)), fields = GetDlgItem(hwnd, int(kFields));
  const std::u16string op = ListText(operators, operators ? SendMessageW(operators, LB_GETCURSEL, 0, 0) : LB_ERR);
  if (op.empty()) return {};
  const std::u16string value = ControlText(GetDlgItem(hwnd, int(kValue)));
  const LRESULT at = fields ? SendMessageW(fields, LB_GETCURSEL, 0, 0) : LB_ERR;
  const LRESULT data = at >= 0 ? SendMessageW(fields, LB_GETITEMDATA, WPARAM(at), 0) : -1;
  std::u16string name;
  if (data >= 0) owner->FieldName(LanguageOfKind(kind), UINT(data), &name);
  return u"\"" + name + u"\"" + op + u"\"" + value + u"\"";
}

// ---- the check ----

void bExchangeDataPage::CheckCondition() {
  // Bit 2 of the flag word is the state of the kValidate box, and without it no condition is
  // compiled.
  if (!owner || !Window() || !(owner->FlagWord() & 2)) return;
  HWND edit = GetDlgItem(hwnd, int(kCondition));
  if (!edit) return;
  UpdateCommand(hwnd, edit, 0);
  check = CHECK{};
  // Taken before the compiler is built and released after it is gone, because the compiler keeps a
  // pointer to the field values.
  auto held = owner->Worker().Lock();
  const std::u16string text = ControlText(edit);
  if (kind >= kSourceFilter && kind <= kProhibitTarget) {
    ConditionCompiler compiler(&owner->Worker().FieldValues(LanguageOfKind(kind)));
    // The results of both calls can be ignored: the compiler keeps its first error, and Check
    // stops at once if Tokenize has recorded one.
    compiler.Tokenize(text.c_str(), int(text.size()));
    compiler.Check();
    const WCHAR *message = nullptr;
    int start = 0, end = 0;
    if (compiler.GetError(&message, &start, &end)) {
      check.flags |= 1;
      check.start = start;
      check.end = end;
      // The message is copied because the compiler goes out of scope at the end of this block.
      check.text = message ? message : u"";
    }
  }
  // Writing to the edit can raise EN_CHANGE. With this bit set EditorNotice ignores it; otherwise
  // it would store the text and call this method again.
  state |= kExchanging;
  if (HWND button = GetDlgItem(hwnd, int(kErrorButton))) UpdateCommand(hwnd, button, CMDUI_WRITE);
  UpdateCommand(hwnd, edit, CMDUI_WRITE);
  state &= ~kExchanging;
}

// ---- attribute columns ----

void bExchangeDataPage::HideAttributesForUserMode() {
  // Mode 4 and above keep the attribute controls; mode 3 and below lose them.
  if (UserMode() > 3) return;
  for (UINT id : {kAttribute1Box, kAttribute1Check, kAttribute2Box, kAttribute2Check})
    if (HWND control = GetDlgItem(hwnd, int(id))) ShowWindow(control, SW_HIDE);
}

void bExchangeDataPage::FillAttributeBoxes() {
  if (!owner) return;
  const CLookUpConnection &descriptor = owner->Descriptor();
  const struct {
    UINT id;
    CLookUpConnection::Field field;
  } boxes[] = {{kAttribute1Box, CLookUpConnection::kAttribute1}, {kAttribute2Box, CLookUpConnection::kAttribute2}};
  for (const auto &box : boxes) {
    HWND combo = GetDlgItem(hwnd, int(box.id));
    if (!combo) continue;
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    {
      // The attribute columns are read over the target language.
      auto held = owner->Worker().Lock();
      const CIndividualFieldValues &join = owner->Worker().FieldValues(1);
      for (UINT i = 0; i < join.RecordCount(); ++i) {
        const WCHAR *name = join.Record(i).name;
        // The whole box is searched, so repeated names need not be neighbours here. The search
        // ignores case, so names that differ only in case appear once.
        if (name && SendMessageW(combo, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(name)) < 0)
          SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
      }
    }
    const std::u16string &chosen = descriptor.Text(box.field);
    // With no stored name, or one that the box does not contain, the position is -1, and
    // CB_SETCURSEL then clears the selection.
    const LRESULT at = chosen.empty() ? CB_ERR
                                      : SendMessageW(combo, CB_FINDSTRINGEXACT, WPARAM(-1),
                                                     reinterpret_cast<LPARAM>(chosen.c_str()));
    SendMessageW(combo, CB_SETCURSEL, WPARAM(at), 0);
  }
}

void bExchangeDataPage::FillAfterFieldValues() {
  FillAttributeBoxes();
  // The field list stores row numbers of the field values, so it has to be rebuilt when they
  // change. The condition is checked again because its names are looked up in the same rows.
  FillFieldList();
  CheckCondition();
}

// ---- command states, notices and buttons ----

void bExchangeDataPage::EditorState(CmdUI *ui) {
  const UINT id = ui->GetId();
  // With CMDUI_WRITE the owner's data goes to the control; without it the control's state goes
  // back to the owner. The enabling and showing of controls is done in both directions.
  const bool write = (ui->flags & CMDUI_WRITE) != 0;
  // This is a reference, so the assignments below change the owner's flags directly. The owner
  // must be set before this method is called.
  DWORD &flags = owner->FlagWord();
  const bool checking = (flags & 2) != 0, busyNow = busy.Nesting() > 0;
  switch (id) {
    case kCondition:
      if (write) {
        ui->SetText(owner->Condition(kind).c_str());
      } else {
        const WCHAR *text = ui->GetText();
        // Only a changed text is handed on, so an exchange started by another control does not set
        // the same condition again.
        if (owner->Condition(kind) != (text ? text : u"")) owner->SetCondition(kind, text);
      }
      return;
    case kValidate:
      if (write)
        ui->SetCheck(checking ? 1 : 0);
      else
        flags = ui->GetCheck() ? flags | 2u : flags & ~2u;
      return;
    case kErrorButton:
      // The first page hides the button while there is no error. The other pages keep it visible
      // as long as checking is on and only disable it.
      if (IsFirstPage()) {
        ui->Show(checking && HasError() ? 1 : 0);
        ui->Enable(checking && HasError() ? 1 : 0);
      } else {
        ui->Show(checking ? 1 : 0);
        ui->Enable(HasError() ? 1 : 0);
      }
      ui->SetText(HasError() ? check.text.c_str() : u"");
      return;
    case kSetExpression: ui->Enable(BuiltComparison().empty() ? 0 : 1); return;
    case kAnd:
    // AND and OR need a condition to extend, the same rule by which EditorButton ignores them when
    // the current one is empty.
    case kOr: ui->Enable(!BuiltComparison().empty() && !owner->Condition(kind).empty() ? 1 : 0); return;
    case kAttribute1Check:
    case kAttribute2Check: {
      if (IsFirstPage()) return;
      const DWORD bit = id == kAttribute1Check ? 4u : 8u;
      ui->Enable(busyNow ? 0 : 1);
      if (write)
        ui->SetCheck((flags & bit) ? 1 : 0);
      else
        flags = ui->GetCheck() ? flags | bit : flags & ~bit;
      return;
    }
    case kAttribute1Box:
    case kAttribute2Box: {
      if (IsFirstPage()) return;
      const DWORD bit = id == kAttribute1Box ? 4u : 8u;
      // The box can be used only while its own check is set, since both share the bit: 4 for the
      // first attribute, 8 for the second.
      ui->Enable(!busyNow && (flags & bit) ? 1 : 0);
      return;
    }
    default: return;
  }
}

void bExchangeDataPage::EditorNotice(UINT id, UINT code) {
  if (!owner) return;
  switch (id) {
    case kCondition: {
      if (code != EN_CHANGE || (state & kExchanging)) return;
      // The text is kept and checked at once; the term list is asked for once the keys pause,
      // for the latest text only: a half-typed condition never reaches the server.
      owner->StoreCondition(kind, ControlText(GetDlgItem(hwnd, int(kCondition))).c_str());
      CheckCondition();
      // Setting a timer with the same id restarts it, so it runs out only after the last key. If
      // no timer can be had, the text is applied at once and not left waiting.
      if (hwnd && SetTimer(hwnd, kTypingTimer, kTypingMs, nullptr))
        pageFlagBits |= kTypingPending;
      else
        FlushTyping();
      return;
    }
    case kFields:
      if (code == LBN_SELCHANGE) ChooseField();
      return;
    case kOperators:
      // A new operator can make the built comparison empty or complete, so the states of the
      // buttons that insert it are worked out again.
      if (code == LBN_SELCHANGE) Exchange(0);
      return;
    case kValue:
      if (code == CBN_SELCHANGE || code == CBN_EDITCHANGE) Exchange(0);
      return;
    case kTabs:
      if (code == UINT(TCN_SELCHANGE)) SwitchKind();
      return;
    case kAttribute1Box:
    case kAttribute2Box:
      if (code == CBN_SELENDOK && !IsFirstPage())
        owner->SetAttributeField(id == kAttribute1Box ? 2 : 3, ComboChosenText(GetDlgItem(hwnd, int(id))).c_str());
      return;
    default: return;
  }
}

void bExchangeDataPage::FlushTyping() {
  // A window timer repeats until it is killed, so it is stopped before the stored text is applied.
  if (hwnd) KillTimer(hwnd, kTypingTimer);
  pageFlagBits &= ~kTypingPending;
  if (owner) owner->ApplyTypedConditions();
}

void bExchangeDataPage::EditorButton(UINT id) {
  if (!owner || !Window()) return;
  switch (id) {
    case kSetExpression:
    case kAnd:
    case kOr: {
      const std::u16string built = BuiltComparison();
      if (built.empty()) return;
      // The new part is appended without parentheses, and AND binds tighter than OR. Adding C with
      // AND to "A OR B" therefore means A OR (B AND C).
      const std::u16string &current = owner->Condition(kind);
      if (id == kSetExpression)
        owner->SetCondition(kind, built.c_str());
      else if (!current.empty())
        owner->SetCondition(kind, (current + (id == kAnd ? u" AND " : u" OR ") + built).c_str());
      else
        return;
      // The edit must show the new condition before the check, because CheckCondition first takes
      // the edit's text back into the owner and would restore the old one.
      Exchange(CMDUI_WRITE);
      CheckCondition();
      return;
    }
    case kValidate:
      // The flag is set from the box first, because CheckCondition returns without doing anything
      // while bit 2 is clear.
      if (HWND box = GetDlgItem(hwnd, int(kValidate)))
        owner->FlagWord() = SendMessageW(box, BM_GETCHECK, 0, 0) ? owner->FlagWord() | 2u : owner->FlagWord() & ~2u;
      Exchange(0);
      CheckCondition();
      return;
    case kErrorButton:
      if (HWND edit = GetDlgItem(hwnd, int(kCondition))) {
        // The range excludes its end, as EM_SETSEL expects: 4 to 7 selects the characters 4, 5 and
        // 6. The focus follows because an edit normally hides its selection without it.
        SendMessageW(edit, EM_SETSEL, WPARAM(check.start), LPARAM(check.end));
        SetFocus(edit);
      }
      return;
    case kAttribute1Check:
    case kAttribute2Check: {
      if (IsFirstPage()) return;
      const DWORD bit = id == kAttribute1Check ? 4u : 8u;
      HWND box = GetDlgItem(hwnd, int(id));
      const bool on = box && SendMessageW(box, BM_GETCHECK, 0, 0) != 0;
      owner->FlagWord() = on ? owner->FlagWord() | bit : owner->FlagWord() & ~bit;
      // Clearing the check also drops the stored column name, so setting it again later does not
      // bring the old column back.
      if (!on)
        owner->Descriptor().SetText(id == kAttribute1Check ? CLookUpConnection::kAttribute1
                                                           : CLookUpConnection::kAttribute2,
                                    u"");
      Exchange(0);
      return;
    }
    default: return;
  }
}
