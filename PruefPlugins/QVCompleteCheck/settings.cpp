// The completeness check's settings in the settings node, the run preparation, the
// optional services found through the host and the lists they give.
#include <algorithm>
#include <climits>
#include "pluginshell/settingsstring.h"
#include "plugin.h"
#include "streams/textfile.h"
#include <interfaces/tabledata.h>
#include <win32/file.h>
#include "objects/strings.h"

namespace {
// Indexed directly by the counting mode, so the order must follow the values from COUNT_CHARACTERS
// to COUNT_USER. The suffixes become part of stored keys; a changed string would no longer find
// values saved under the old one.
const WCHAR *const kModeSuffix[] = {u"_chars", u"_words", u"_segment", u"_user"};

// Decimal text to number: leading white space and a sign allowed, reading stops at the
// first character that is no digit; anything not a number is 0.
int RunNumber(const WCHAR *text) {
  while (*text == ' ' || (*text >= 9 && *text <= 13)) ++text;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  long long value = 0;
  // The value is held at INT_MAX + 1 after each digit, so a long run of digits cannot overflow,
  // while "-2147483648" still comes out exactly. The clamp at the end brings a positive 2147483648
  // down to INT_MAX. "12abc" gives 12.
  for (; *text >= '0' && *text <= '9'; ++text) value = std::min<long long>(value * 10 + (*text - '0'), INT_MAX + 1LL);
  value = negative ? -value : value;
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

std::u16string Key(const WCHAR *name, const WCHAR *suffix) { return std::u16string(name) + (suffix ? suffix : u""); }

// Reset comes first because FindServices runs several searches on the same enumerator, and each
// must start at its beginning. Null means that no plug-in offered the interface.
template <class I>
I *FindShared(IEnumShareData *plugins, REFIID riid) {
  plugins->Reset();
  void *found = nullptr;
  ULONG fetched = 0;
  if (plugins->Next(1, riid, &found, &fetched) == S_OK && fetched == 1 && found) return static_cast<I *>(found);
  return nullptr;
}
}  // namespace

// A mode outside the range takes the words suffix, so a number read from the settings cannot index
// past the array.
const WCHAR *iQVCompletenessPlugin::ModeKey(int mode) {
  return mode >= COUNT_CHARACTERS && mode <= COUNT_USER ? kModeSuffix[mode] : kModeSuffix[COUNT_WORDS];
}

// ---- loading and saving ----

namespace {
struct SettingsIo {
  CXmlProps &store;
  IQVXmlDocument *document;
  IQVXmlNode *node;
  void Text(const std::u16string &key, WCHAR *buffer, ULONG size) {
    // The value is read into a local buffer first, so a failed read leaves the field as it was.
    // The copy is limited to the smaller of the field's width and 256, and its last character is
    // forced to zero. The width must be at least 1.
    WCHAR value[256];
    ULONG room = std::min<ULONG>(size, 256);
    if (ReadSettingString(store, document, node, key.c_str(), value, room) == S_OK)
      std::copy(value, value + room, buffer), buffer[room - 1] = 0;
  }
  void Switch(const std::u16string &key, int &value) {
    WCHAR text[32];
    // Any number but 0 switches on, so "1" and "-3" give 1, while "yes" gives 0 because RunNumber
    // finds no digits.
    if (ReadSettingString(store, document, node, key.c_str(), text, 32) == S_OK) value = RunNumber(text) ? 1 : 0;
  }
  void WriteText(const std::u16string &key, const WCHAR *text) {
    WriteSettingString(store, document, node, key.c_str(), text);
  }
  void WriteSwitch(const std::u16string &key, int value) { WriteText(key, value ? u"1" : u"0"); }
};
}  // namespace

namespace {
// The stored keys in their order: a switch or a text of the settings, with the counting
// mode as a suffix where the key says so.
struct SETTING_KEY {
  const WCHAR *name;
  bool perMode;
  // A row fills either this or the text accessor. Loading and saving test only this pointer and
  // call the accessor when it is null, so a row with neither would crash.
  int COMPLETE_SETTINGS::*flag;            // a switch, or
  WCHAR *(*text)(COMPLETE_SETTINGS &s);   // a text of
  // Loading writes up to this many characters into the field, so it must not be larger than the
  // member's array.
  ULONG width;                             // this many characters with the closing zero
};

// Arrays of different lengths have different member pointer types. A lambda without captures
// converts to one plain function pointer type, so all text fields fit the same column.
#define QV_TEXT(member) [](COMPLETE_SETTINGS &s) -> WCHAR * { return s.member; }
// Loading and saving both walk this table, so a new row is enough to have a setting read and
// written.
const SETTING_KEY kKeys[] = {
    {u"comp_min_expansion", true, &COMPLETE_SETTINGS::minExpansion, nullptr, 0},
    {u"comp_max_expansion", true, &COMPLETE_SETTINGS::maxExpansion, nullptr, 0},
    {u"comp_min_exp_factor", true, nullptr, QV_TEXT(minFactor), 32},
    {u"comp_max_exp_factor", true, nullptr, QV_TEXT(maxFactor), 32},
    {u"comp_min_length", true, nullptr, QV_TEXT(minLength), 32},
    {u"comp_chk_target_length", true, &COMPLETE_SETTINGS::checkTargetLength, nullptr, 0},
    {u"comp_target_length", true, nullptr, QV_TEXT(targetLength), 32},
    {u"comp_empty_target_segment", false, &COMPLETE_SETTINGS::checkEmptyTarget, nullptr, 0},
    {u"comp_source_equal_target", false, &COMPLETE_SETTINGS::checkSourceEqualTarget, nullptr, 0},
    {u"comp_ignore_tags", false, &COMPLETE_SETTINGS::ignoreTags, nullptr, 0},
    {u"omitted_transl_length", false, nullptr, QV_TEXT(shortLimit), 256},
    {u"omitted_transl_size", false, &COMPLETE_SETTINGS::ignoreShort, nullptr, 0},
    {u"omitted_transl_acronyms", false, &COMPLETE_SETTINGS::excludeAcronyms, nullptr, 0},
    {u"omitted_transl_figures", false, &COMPLETE_SETTINGS::ignoreDigitWords, nullptr, 0},
    {u"omitted_transl_untranslatable", false, &COMPLETE_SETTINGS::useUntranslatables, nullptr, 0},
    {u"omitted_transl_case_sensitive", false, &COMPLETE_SETTINGS::caseSensitive, nullptr, 0},
    {u"omitted_transl_partial_translation", false, &COMPLETE_SETTINGS::checkPartial, nullptr, 0},
    {u"omitted_transl_partial_percentage", false, nullptr, QV_TEXT(partialPercentage), 32},
    {u"ignore_characters", false, nullptr, QV_TEXT(ignoreCharacters), 128},
};
#undef QV_TEXT
}  // namespace

void iQVCompletenessPlugin::LoadValues(IQVXmlDocument *document, IQVXmlNode *element) {
  HoldSettings(document, element);
  ValidateMode();
  SettingsIo io{*this, document, element};
  WCHAR text[32];
  settings.mode = ReadSettingString(*this, document, element, u"comp_default_test", text, 32) == S_OK
                      ? RunNumber(text)
                      : COUNT_WORDS;
  // The mode is read before the loop because it chooses the keys: with COUNT_WORDS,
  // comp_min_length is looked up as comp_min_length_words.
  const WCHAR *suffix = ModeKey(settings.mode);
  // Without the key the ignore characters are empty; every other key that is missing
  // leaves its value as it is.
  settings.ignoreCharacters[0] = 0;
  for (const SETTING_KEY &k : kKeys) {
    std::u16string key = Key(k.name, k.perMode ? suffix : nullptr);
    if (k.flag)
      io.Switch(key, settings.*k.flag);
    else
      io.Text(key, k.text(settings), k.width);
  }
  // SaveValues has the same condition, so without the option a stored expression is neither loaded
  // nor overwritten.
  if (IsOptionAvailable(226)) {
    String expression;
    if (ReadSettingText(*this, document, element, u"comp_user_expression", expression, nullptr) == S_OK)
      settings.userExpression = expression.Text();
  }
  // The stored mode may need an option that is not available here; it then becomes COUNT_WORDS.
  ValidateMode();
  // The state is read before the panels are tested, so panelState is filled even while they have
  // no window to apply it to.
  if (element && ReadBinary(element, u"blind_state", panelState) == S_OK && panels && panels->GetHwnd())
    panels->SetState(panelState.Items(), panelState.Count());
}

void iQVCompletenessPlugin::SaveValues(IQVXmlDocument *document, IQVXmlNode *element) {
  SettingsIo io{*this, document, element};
  WCHAR mode[16];
  WcsFormat(mode, 16, u"%d", settings.mode);
  io.WriteText(u"comp_default_test", mode);
  // Only the current mode's keys are written by the loop; it does not touch values stored under
  // the other suffixes.
  const WCHAR *suffix = ModeKey(settings.mode);
  for (const SETTING_KEY &k : kKeys) {
    std::u16string key = Key(k.name, k.perMode ? suffix : nullptr);
    if (k.flag)
      io.WriteSwitch(key, settings.*k.flag);
    else
      io.WriteText(key, k.text(settings));
  }
  if (IsOptionAvailable(226)) io.WriteText(u"comp_user_expression", settings.userExpression.c_str());
  KeepPanelState();
  if (element) WriteBinary(document, element, u"blind_state", panelState.Items(), panelState.Count());
}

// Each call refreshes userMode from the host first, so the answer follows a change there. Only
// controls 203 and 226 are restricted: they need a userMode above 1. ValidateMode ties them to
// character counting and to the user expression.
bool iQVCompletenessPlugin::IsOptionAvailable(UINT control) {
  RefreshUserMode(&userMode, host);
  if (control != 203 && control != 226) return true;
  return userMode > 1;
}

void iQVCompletenessPlugin::ValidateMode() {
  if ((settings.mode == COUNT_CHARACTERS && !IsOptionAvailable(203)) ||
      (settings.mode == COUNT_USER && !IsOptionAvailable(226)))
    settings.mode = COUNT_WORDS;
}

// Uses userMode as last refreshed and does not ask the host itself, so the answer is only as
// recent as the last IsOptionAvailable call.
UINT iQVCompletenessPlugin::TemplateNumber() const {
  if (userMode == 0) return 103;
  if (userMode == 100) return 102;
  return 101;
}

// ---- the run ----

void iQVCompletenessPlugin::PrepareRun() {
  ignoreSet.assign(settings.ignoreCharacters, settings.ignoreCharacters + StrLenW(settings.ignoreCharacters));
  // White space is always ignored, whatever the user entered. A character the user typed as well
  // is then in the set twice, which does not disturb a search.
  for (WCHAR c : {u' ', u'\r', u'\n', u'\t', u'\u00A0'}) ignoreSet.push_back(c);
  // Sorted by character value, the form bSplitWords::CountOutsideSet requires of a set for its
  // binary search.
  std::sort(ignoreSet.begin(), ignoreSet.end());
  // The limits are kept as text in the settings and turned into numbers once per run, so a changed
  // setting takes effect only after another PrepareRun. An empty or non-numeric field gives 0.
  minLength = RunNumber(settings.minLength);
  minFactor = RunNumber(settings.minFactor);
  maxFactor = RunNumber(settings.maxFactor);
  targetLimit = RunNumber(settings.targetLength);
  shortLimit = RunNumber(settings.shortLimit);
  partialPercentage = RunNumber(settings.partialPercentage);
  sourceExpression.Reset();
  targetExpression.Reset();
}

void iQVCompletenessPlugin::FindServices() {
  // Services from an earlier search are given up first, so FindServices can be called again
  // without losing their references.
  ReleaseServices();
  IEnumShareData *plugins = nullptr;
  if (FAILED(QueryHostInterface(IID_IEnumShareData, reinterpret_cast<void **>(&plugins))) || !plugins) return;
  acronyms = FindShared<IAcronymCheck>(plugins, IID_IAcronymCheck);
  untranslatableModule = FindShared<IUntranslatableExchange>(plugins, IID_IUntranslatableExchange);
  learning = FindShared<IOmittedTranslationLearning>(plugins, IID_IOmittedTranslationLearning);
  // The services found hold their own references and stay usable after the enumerator is gone.
  plugins->Release();
}

// Depends on FindServices having set the learning service. Without the service, or without a file
// selected in it, the project lists are cleared so that entries from an earlier project do not
// stay in use.
void iQVCompletenessPlugin::LoadLearnedData() {
  learnedPath.clear();
  const WCHAR *path = nullptr;
  if (learning && learning->GetSelectionFile(&path) == S_OK && path) learnedPath = path;
  if (learnedPath.empty()) {
    learned.ClearProjectLists();
    return;
  }
  CLearningData reader;
  reader.ReadFile(learnedPath.c_str(), &learned);
}

// Merges the source language's table and the exchange module's file into one sorted list without
// duplicates, plus a lower-case twin. Either source may be missing. FindServices must run first,
// or the module's file is left out.
void iQVCompletenessPlugin::BuildWordList() {
  untranslatables.clear();
  if (sourceLanguage) {
    ITableDataW *table = nullptr;
    if (sourceLanguage->QueryTable(65548, IID_ITableDataW, reinterpret_cast<void **>(&table)) == S_OK && table) {
      int columns = 0, rows = 0;
      // Words are taken from column 0, hence the test for at least one column; cells without text
      // are passed over.
      if (table->GetSize(&columns, &rows) == S_OK && columns > 0)
        for (int row = 0; row < rows; ++row)
          if (const WCHAR *text = table->GetText(0, row)) untranslatables.emplace_back(text);
      table->Release();
    }
  }
  if (untranslatableModule) {
    WCHAR path[kUntranslatablePathRoom] = {};
    ULONG length = kUntranslatablePathRoom;
    if (untranslatableModule->GetFileName(path, &length) == S_OK && length) {
      // Closes the path even if the module filled the whole buffer.
      path[kUntranslatablePathRoom - 1] = 0;
      if (path[0]) ReadWordListFile(path, untranslatables);
    }
  }
  // std::unique drops only equal neighbours, so the sort has to come first.
  std::sort(untranslatables.begin(), untranslatables.end());
  untranslatables.erase(std::unique(untranslatables.begin(), untranslatables.end()), untranslatables.end());
  untranslatablesLower = untranslatables;
  for (std::u16string &word : untranslatablesLower) LowerCase(sourceLanguage, word);
  // Lower-casing changes the order, so the copy is sorted again: "Zeta" stands before "alpha", but
  // "zeta" after it. Words differing only in case stay in this list as equal entries.
  std::sort(untranslatablesLower.begin(), untranslatablesLower.end());
}

// Takes off one quote at each end, each on its own, and then turns doubled quotes into single
// ones: "say ""hi""" becomes say "hi". A field that is a single quote is empty after the first
// step, which is why the second tests again.
std::u16string iQVCompletenessPlugin::UnquoteField(const WCHAR *text, size_t length) {
  std::u16string field(text, length);
  if (!field.empty() && field.front() == '"') field.erase(0, 1);
  if (!field.empty() && field.back() == '"') field.pop_back();
  std::u16string out;
  for (size_t i = 0; i < field.size(); ++i) {
    out += field[i];
    if (field[i] == '"' && i + 1 < field.size() && field[i + 1] == '"') ++i;
  }
  return out;
}

bool iQVCompletenessPlugin::ReadWordListText(const WCHAR *text, size_t length, std::vector<std::u16string> &words) {
  // The split works on a writable copy and its lines are read from there, so the copy must live as
  // long as they are used.
  std::u16string copy(text, length);
  tArr<WCHAR *> lines;
  UINT count = SplitTextLines(copy.data(), static_cast<UINT>(copy.size()), lines, LineBreakAt, nullptr);
  bool title = true;
  for (UINT i = 0; i < count; ++i) {
    const WCHAR *line = lines[i];
    size_t n = StrLenW(line);
    if (!n) continue;
    // Only the first tab-separated column counts; what follows the first tab is ignored.
    size_t end = 0;
    while (end < n && line[end] != '\t') ++end;
    size_t start = 0;
    auto space = [](WCHAR c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0xA0 || c == 0x3000; };
    while (start < end && space(line[start])) ++start;
    while (end > start && space(line[end - 1])) --end;
    std::u16string entry = UnquoteField(line + start, end - start);
    // The first line that is not empty is the column title and gives no word. Empty lines before
    // it do not use up the title.
    if (title) {
      title = false;
      continue;
    }
    words.push_back(entry);
  }
  return true;
}

void iQVCompletenessPlugin::ReadWordListBytes(const BYTE *bytes, size_t n, std::vector<std::u16string> &words) {
  // The file must begin with the UTF-16 little-endian byte-order mark.
  if (n < 2 || (bytes[0] != 0xFF && bytes[1] != 0xFE)) return;
  String text;
  if (bytes[0] == 0xFF && bytes[1] == 0xFE) {
    DecodeText(bytes, n, text);
  } else {
    // Half a mark: the rest is taken as UTF-16 little endian all the same.
    size_t units = (n - 2) / 2;
    // An odd byte at the end is dropped: 7 bytes leave 5 after the mark, which make 2 characters.
    // One more place holds the closing zero.
    text.SetSize(static_cast<UINT>(units + 1));
    for (size_t i = 0; i < units; ++i) text[static_cast<UINT>(i)] = static_cast<WCHAR>(bytes[2 + 2 * i] | (bytes[3 + 2 * i] << 8));
    text[static_cast<UINT>(units)] = 0;
  }
  // The length is measured up to the first zero, so text behind an embedded zero is not read.
  ReadWordListText(text.Text(), StrLenW(text.Text()), words);
}

void iQVCompletenessPlugin::ReadWordListFile(const WCHAR *path, std::vector<std::u16string> &words) {
  tArr<BYTE> bytes;
  size_t n = 0;
  // The sharing flags let the list be read while another program has it open for writing. A file
  // that cannot be read adds no words.
  if (ReadFileBytes(path, FILE_SHARE_READ | FILE_SHARE_WRITE, bytes, &n)) ReadWordListBytes(bytes.Items(), n, words);
}
