// The state handlers of a pattern page's editor controls: each exchanges one control with
// the edit row or the option word and decides whether the control is enabled or shown.
#include "engine.h"
#include "pageexchange.h"
#include "windows/cmdui.h"

namespace {

// Moves values between a pattern page's controls and the edit row or option word. CMDUI_WRITE sets
// the direction: when set, the stored value goes into the control, otherwise the control is read
// and stored. Handlers with an enable rule derive it from the stored flags first, then exchange
// the value. The predefined list ties in by index: FillPredefinedCombo stores the set's index as
// item data, and StatePredefined uses it to find the set again.
bool Writing(const CmdUI *ui) { return (ui->flags & CMDUI_WRITE) != 0; }

// A check box bound to one bit of a word.
void ExchangeBit(CmdUI *ui, DWORD &word, DWORD bit) {
  // Other bits of the word survive a read: word 0x5 with bit 0x4 and an unchecked box becomes 0x1.
  if (Writing(ui))
    ui->SetCheck((word & bit) ? 1 : 0);
  else if (ui->GetCheck())
    word |= bit;
  else
    word &= ~bit;
}

// The match type is a field of several bits, so it is masked out and compared whole.
bool IgnoreMatch(DWORD flag) { return (flag & REXROW_MATCHTYPE) == REXMATCH_IGNORE; }

}  // namespace

void bRegexPlugin::StateName(CmdUI *ui) {
  std::u16string text = editRow.Data().name;
  ExchangeString(ui, text);
  if (!Writing(ui)) editRow.SetName(text.c_str());
}

void bRegexPlugin::StateSource(CmdUI *ui) {
  const DWORD flag = editRow.Data().flag;
  // The source text is locked only when both hold: the type is ignore and the direction is target.
  // StateTarget mirrors this.
  ui->Enable(!(IgnoreMatch(flag) && (flag & REXROW_DIRECTION) == REXDIR_TARGET));
  std::u16string text = editRow.Data().src;
  ExchangeString(ui, text);
  if (!Writing(ui)) editRow.SetSource(text.c_str());
}

void bRegexPlugin::StateTarget(CmdUI *ui) {
  const DWORD flag = editRow.Data().flag;
  ui->Enable(!(IgnoreMatch(flag) && (flag & REXROW_DIRECTION) == REXDIR_SOURCE));
  std::u16string text = editRow.Data().dst;
  ExchangeString(ui, text);
  if (!Writing(ui)) editRow.SetTarget(text.c_str());
}

void bRegexPlugin::StateExcludeChars(CmdUI *ui) {
  const DWORD both = REXROW_CONTENT | REXROW_EXCLUDE;
  // Exclusions refine the content comparison, so both bits must be set.
  ui->Enable((editRow.Data().flag & both) == both);
  std::u16string text = editRow.Data().exclude;
  ExchangeString(ui, text);
  if (!Writing(ui)) editRow.SetExclude(text.c_str());
}

// The direction is one field shared by several buttons. On reading, only a checked button stores
// its value; an unchecked one must not clear what another has stored.
void bRegexPlugin::ExchangeCondition(CmdUI *ui, DWORD condition) {
  const DWORD flag = editRow.Data().flag;
  if (Writing(ui))
    ui->SetCheck((flag & REXROW_DIRECTION) == condition ? 1 : 0);
  else if (ui->GetCheck())
    editRow.SetFlag((flag & ~REXROW_DIRECTION) | condition);
}

void bRegexPlugin::StateShowFound(CmdUI *ui) {
  // Visible in user mode 4 only; the option is exchanged whether the box is shown or not.
  ui->Show(pageUserMode == 4);
  ExchangeOption(ui, REXOPT_SHOWFOUND);
}

void bRegexPlugin::ExchangeOption(CmdUI *ui, DWORD bit) { ExchangeBit(ui, options, bit); }

void bRegexPlugin::ExchangeSideBit(CmdUI *ui, int side, DWORD bit) {
  DWORD word = side == 0 ? editRow.Data().srcflg : editRow.Data().dstflg;
  // The plain-text options are locked while this side is a regular expression.
  ui->Enable(!(word & REXSIDE_REGEX));
  ExchangeBit(ui, word, bit);
  if (side == 0)
    editRow.SetSourceFlags(word);
  else
    editRow.SetTargetFlags(word);
}

void bRegexPlugin::ExchangeCommonRegex(CmdUI *ui) {
  DWORD source = editRow.Data().srcflg, target = editRow.Data().dstflg;
  if (Writing(ui)) {
    // Checked only if both sides have the bit. Reading the box gives both sides the same setting.
    ui->SetCheck((source & target & REXSIDE_REGEX) ? 1 : 0);
    return;
  }
  ExchangeBit(ui, source, REXSIDE_REGEX);
  ExchangeBit(ui, target, REXSIDE_REGEX);
  editRow.SetSourceFlags(source);
  editRow.SetTargetFlags(target);
}

void bRegexPlugin::ExchangeCommonCase(CmdUI *ui) {
  DWORD source = editRow.Data().srcflg, target = editRow.Data().dstflg;
  // One regular-expression side is enough to lock the box, and returning here leaves both case
  // bits untouched.
  if ((source | target) & REXSIDE_REGEX) {
    ui->Enable(0);
    return;
  }
  ui->Enable(1);
  if (Writing(ui)) {
    ui->SetCheck((source & target & REXSIDE_CASE) ? 1 : 0);
    return;
  }
  ExchangeBit(ui, source, REXSIDE_CASE);
  ExchangeBit(ui, target, REXSIDE_CASE);
  editRow.SetSourceFlags(source);
  editRow.SetTargetFlags(target);
}

void bRegexPlugin::StateAddToList(CmdUI *ui) { ui->Enable(1); }

void bRegexPlugin::StateUpdateItem(CmdUI *ui) {
  ui->Show(0);
  // -1 stands for no selected row.
  ui->Enable(GetSelectedRow() != -1);
}

void bRegexPlugin::StateDeleteSelected(CmdUI *ui) { ui->Enable(GetSelectedRow() != -1); }

namespace {

// The context must be the bRegexPlugin pointer that FillPredefinedCombo hands over, since the cast
// cannot check it.
HRESULT AskHost(void *context, REFIID riid, void **ppv) {
  return static_cast<bRegexPlugin *>(context)->QueryHostService(riid, ppv);
}

}  // namespace

void bRegexPlugin::FillPredefinedCombo(HWND combo, const _EXPRESSION_DATA &current, vExDataFilter *filter) {
  if (!combo || !IsWindow(combo)) return;
  ReadPredefined(predefined, filter, &AskHost, this);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (UINT i = 0; i < predefined.Count(); ++i) {
    const WCHAR *text = predefined.Text(i);
    if (!text || !*text) break;
    const LRESULT item = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    if (item < 0) break;
    // A sorting combo box can place the item elsewhere than at position i, so the list index
    // travels with the item.
    SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(item), static_cast<LPARAM>(i));
    const _PREDEFINED &set = predefined[i];
    if (set.codeFlags == current.flag && set.flagsSource == current.srcflg && set.flagsTarget == current.dstflg)
      SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
  }
}

// ---- the handlers both pages bind ----

namespace {
constexpr UINT kSourceSide = 1000, kTargetSide = 2000;
}  // namespace

void bRegexPlugin::StateRowBit(CmdUI *ui) {
  const DWORD flag = EditRow().Data().flag;
  // The content options need a direction and a match type other than ignore.
  const bool open = (flag & REXROW_DIRECTION) != REXDIR_NONE && (flag & REXROW_MATCHTYPE) != REXMATCH_IGNORE;
  DWORD bit = REXROW_CONTENT;
  switch (ui->GetId()) {
    case 113: ui->Enable(open); break;
    // The exclude and case boxes also need the content bit, as they only qualify that comparison.
    case 115: bit = REXROW_EXCLUDE; ui->Enable(open && (flag & REXROW_CONTENT)); break;
    default: bit = REXROW_CONTENT_CASE; ui->Enable(open && (flag & REXROW_CONTENT)); break;
  }
  DWORD word = flag;
  ExchangeBit(ui, word, bit);
  if (!Writing(ui)) EditRow().SetFlag(word);
}

void bRegexPlugin::StateMatchType(CmdUI *ui) {
  const DWORD flag = EditRow().Data().flag;
  // The control number encodes the type: 128 gives 0, 129 gives 0x100 and 130 gives 0x200.
  const DWORD type = (ui->GetId() - 128) * 0x100;
  ui->Enable((flag & REXROW_DIRECTION) != REXDIR_NONE);
  if (Writing(ui))
    ui->SetCheck((flag & REXROW_MATCHTYPE) == type ? 1 : 0);
  else if (ui->GetCheck())
    EditRow().SetFlag((flag & ~DWORD(REXROW_MATCHTYPE)) | type);
}

void bRegexPlugin::StateSideFlag(CmdUI *ui) {
  const UINT id = ui->GetId();
  const int side = id >= kTargetSide ? 1 : 0;
  // Source controls count from 1000 and target controls from 2000, so 1006 and 2006 both reach
  // case 6, for sides 0 and 1.
  switch (id - (side ? kTargetSide : kSourceSide)) {
    case 6: return side ? ExchangeTargetCase(ui) : ExchangeSourceCase(ui);
    case 7: return side ? ExchangeTargetWords(ui) : ExchangeSourceWords(ui);
    default: break;
  }
  DWORD word = side ? EditRow().Data().dstflg : EditRow().Data().srcflg;
  DWORD bit = REXSIDE_REGEX;
  switch (id - (side ? kTargetSide : kSourceSide)) {
    case 4: bit = REXSIDE_PREFIX; break;
    case 5: bit = REXSIDE_SUFFIX; break;
    default: break;
  }
  // Prefixes and suffixes matter only to the plain whole-word search, so the words bit must be set
  // and the regex bit clear.
  if (bit != REXSIDE_REGEX) ui->Enable((word & (REXSIDE_REGEX | REXSIDE_WORDS)) == REXSIDE_WORDS);
  ExchangeBit(ui, word, bit);
  if (side)
    EditRow().SetTargetFlags(word);
  else
    EditRow().SetSourceFlags(word);
}

void bRegexPlugin::StatePredefined(CmdUI *ui) {
  HWND combo = ui->hwnd;
  if (!combo) return;
  const _EXPRESSION_DATA &row = EditRow().Data();
  const CPredefinedList &sets = PredefinedSets();
  if (Writing(ui)) {
    LRESULT chosen = -1;
    const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT item = 0; item < count && chosen < 0; ++item) {
      const auto index = static_cast<UINT>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(item), 0));
      // Also skips a failed query, whose -1 becomes the largest UINT.
      if (index >= sets.Count()) continue;
      const _PREDEFINED &set = sets[index];
      if (set.codeFlags == row.flag && set.flagsSource == row.srcflg && set.flagsTarget == row.dstflg) chosen = item;
    }
    // With no matching set chosen is still -1, which clears the selection.
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
    return;
  }
  // A list without entries (one going away answers 0 to everything) chooses no set.
  const LRESULT item = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (item < 0 || item >= SendMessageW(combo, CB_GETCOUNT, 0, 0)) return;
  const auto index = static_cast<UINT>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(item), 0));
  if (index >= sets.Count()) return;
  // All three words are replaced together; the comparison above recognises a set only if all three
  // agree.
  EditRow().SetFlag(sets[index].codeFlags);
  EditRow().SetSourceFlags(sets[index].flagsSource);
  EditRow().SetTargetFlags(sets[index].flagsTarget);
}
