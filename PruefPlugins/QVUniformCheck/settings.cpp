// Loading, storing and validating the consistency check's settings, and the page's
// controls bound to them.
#include "settings.h"

#include <algorithm>
#include "objects/strings.h"
#include "pluginshell/settingsstring.h"
#include "windows/cmdui.h"

namespace {
// Loading and saving both walk this table, so a number added here is read and written under the
// same key. fuzzyFactor is absent because it is derived from fuzzyPercent.
const struct {
  const WCHAR *key;
  int CONSISTENCY_SETTINGS::*field;
} kNumbers[] = {
    {u"fuzzy_percent", &CONSISTENCY_SETTINGS::fuzzyPercent},
    {u"min_diff_words", &CONSISTENCY_SETTINGS::minDiffWords},
    {u"min_count_words", &CONSISTENCY_SETTINGS::minCountWords},
};

// A decimal value of the node; false, value untouched, when the key is missing.
bool ReadNumber(CXmlProps &store, IQVXmlDocument *document, IQVXmlNode *node, const WCHAR *key, int &value) {
  WCHAR text[32] = {};
  // On failure the caller's value stands, so a field whose key is missing keeps the default set
  // before.
  if (ReadSettingString(store, document, node, key, text, 32) != S_OK) return false;
  value = WStrToInt(text);
  return true;
}

// The wide type keeps a DWORD with its top bit set positive in the text. The buffer suffices for
// the longest value, which takes 20 characters and the closing zero.
void WriteNumber(CXmlProps &store, IQVXmlDocument *document, IQVXmlNode *node, const WCHAR *key, long long value) {
  WCHAR text[32] = {};
  WcsFormat(text, 32, u"%lld", value);
  WriteSettingString(store, document, node, key, text);
}

void ExchangeBit(CmdUI *ui, DWORD &field, DWORD bit) {
  if (ui->flags & CMDUI_WRITE)
    ui->SetCheck(field & bit ? 1 : 0);
  else
    field = ui->GetCheck() ? field | bit : field & ~bit;
}

// A number edit with the spin that follows it: the range goes to the spin first, since
// setting it may rewrite the edit.
void ExchangeNumber(CmdUI *ui, int &value, int minimum, int maximum) {
  if (ui->flags & CMDUI_WRITE) {
    ui->SetRange(minimum, maximum);
    ui->SetValue(value);
  } else {
    value = ui->GetValue();
  }
}
}  // namespace

bool ValidateConsistencySettings(CONSISTENCY_SETTINGS &s) {
  const int count = s.minCountWords, diff = s.minDiffWords;
  // The count is settled first because the limit of the difference depends on it. Count 1 and
  // difference 3 become 2 and 1, as (2 + 1) / 2 is 1; a count of 5 would allow a difference up to
  // 3.
  if (s.minCountWords < 2) s.minCountWords = 2;
  s.minDiffWords = std::clamp(s.minDiffWords, 1, std::max(1, (s.minCountWords + 1) / 2));
  return count != s.minCountWords || diff != s.minDiffWords;
}

void LoadConsistencySettings(CXmlProps &store, IQVXmlDocument *document, IQVXmlNode *node, bool withBoth,
                             DWORD userMode, const CONSISTENCY_SETTINGS &defaults, CONSISTENCY_SETTINGS &s) {
  // Resets the whole record, so nothing of earlier settings survives. With a null node these
  // defaults are the result, after the checks at the end.
  s = defaults;
  if (node) {
    int value = 0;
    if (withBoth && ReadNumber(store, document, node, u"both_options", value)) s.bothOptions = static_cast<DWORD>(value);
    if (ReadNumber(store, document, node, u"options", value)) s.options = static_cast<DWORD>(value);
    for (const auto &number : kNumbers) ReadNumber(store, document, node, number.key, s.*number.field);
    // Whole hundreds only: 250 percent gives factor 2, and anything from 0 to 99 gives 0.
    s.fuzzyFactor = s.fuzzyPercent / 100;
    String text;
    if (ReadSettingText(store, document, node, u"valid_chars", text, nullptr) == S_OK) {
      s.validChars.assign(text.Text() ? text.Text() : u"");
      // IsValidChar stops at the first greater character, so an unsorted list would make it miss
      // entries.
      std::sort(s.validChars.begin(), s.validChars.end());
    } else {
      // Unlike the numbers, a missing list does not fall back to the defaults but leaves no valid
      // characters.
      s.validChars.clear();
    }
  }
  // Comes after the options are read, so a stored bit cannot bring the option back in another user
  // mode.
  if (userMode != kUniShowMatchesMode) s.options &= ~DWORD(UNIOPT_SHOW_MATCHES);
  ValidateConsistencySettings(s);
}

void SaveConsistencySettings(CXmlProps &store, IQVXmlDocument *document, IQVXmlNode *node, bool withBoth,
                             CONSISTENCY_SETTINGS &s) {
  if (!node) {
    // The record is brought into range even when there is nowhere to write it, so callers can rely
    // on valid numbers after either path.
    ValidateConsistencySettings(s);
    return;
  }
  if (withBoth) WriteNumber(store, document, node, u"both_options", s.bothOptions);
  ValidateConsistencySettings(s);
  WriteNumber(store, document, node, u"options", s.options);
  for (const auto &number : kNumbers) WriteNumber(store, document, node, number.key, s.*number.field);
  WriteSettingString(store, document, node, u"valid_chars", s.validChars.c_str());
}

bool ExchangeConsistencyControl(CmdUI *ui, CONSISTENCY_SETTINGS &s, DWORD userMode, bool withBoth) {
  const bool write = ui->flags & CMDUI_WRITE;
  // Taken from the options as they stand before this control is exchanged. A click on the partial
  // option therefore needs a reading pass and then a writing pass before the number controls
  // follow it.
  const bool numbers = (s.options & (UNIOPT_PARTIAL | UNIOPT_NOGROUPS)) != 0;
  switch (ui->GetId()) {
    case kUniTarget:
      if (!withBoth) return false;
      ExchangeBit(ui, s.bothOptions, UNIBOTH_TARGET);
      return true;
    case kUniSource:
      if (!withBoth) return false;
      ExchangeBit(ui, s.bothOptions, UNIBOTH_SOURCE);
      return true;
    case kUniCase: ExchangeBit(ui, s.options, UNIOPT_CASE); return true;
    case kUniPartial: ExchangeBit(ui, s.options, UNIOPT_PARTIAL); return true;
    case kUniWholeRun: ExchangeBit(ui, s.options, UNIOPT_WHOLE_RUN); return true;
    case kUniCorrect: ExchangeBit(ui, s.options, UNIOPT_CORRECT); return true;
    case kUniApprove: ExchangeBit(ui, s.options, UNIOPT_APPROVE_FILTER); return true;
    case kUniShowMatches:
      ui->Enable(userMode == kUniShowMatchesMode);
      // Outside that user mode an engine's page hides the box, while the main page leaves it
      // visible but disabled.
      if (!withBoth) ui->Show(userMode == kUniShowMatchesMode);
      ExchangeBit(ui, s.options, UNIOPT_SHOW_MATCHES);
      return true;
    case kUniDiff:
    case kUniDiffSpin:
      ui->Enable(numbers);
      // The edit carries the number; its spin is merely enabled with it and has no value of its
      // own to exchange.
      if (ui->GetId() != kUniDiffSpin) ExchangeNumber(ui, s.minDiffWords, 1, 100);
      return true;
    case kUniCount:
    case kUniCountSpin:
      ui->Enable(numbers);
      if (ui->GetId() != kUniCountSpin) ExchangeNumber(ui, s.minCountWords, 1, 100);
      return true;
    case kUniFuzzy:
    case kUniFuzzySpin:
      ui->Enable(numbers);
      if (ui->GetId() == kUniFuzzySpin) return true;
      // The main page offers factors 0 to 3, an engine's page 1 to 300.
      ExchangeNumber(ui, s.fuzzyFactor, withBoth ? 0 : 1, withBoth ? 3 : 300);
      // The percentage is what gets saved, so it has to follow the factor whenever the edit is
      // read: factor 3 becomes 300.
      if (!write) s.fuzzyPercent = s.fuzzyFactor * 100;
      return true;
    case kUniValidChars: {
      String text;
      if (write) {
        text.WriteText(0, s.validChars.c_str(), -1);
        ui->ExchangeText(text);
      } else {
        ui->ExchangeText(text);
        s.validChars.assign(text.Text() ? text.Text() : u"");
        // Typed characters arrive in any order and are sorted again to keep the list's ascending
        // order.
        std::sort(s.validChars.begin(), s.validChars.end());
      }
      return true;
    }
    default: return false;
  }
}
