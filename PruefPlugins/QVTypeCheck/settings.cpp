// The typography check's settings in the settings node "qvtypo" and the slash
// exclusion file.
#include <algorithm>
#include <climits>
#include "pluginshell/settingsstring.h"
#include "settings/settingstext.h"
#include "plugin.h"
#include "objects/strings.h"
#include "streams/textfile.h"

namespace {
#define QV_NUMBER(key, member, missing) {key, &TYPO_SETTINGS::member, nullptr, missing}
#define QV_TEXT(key, member) {key, nullptr, &TYPO_SETTINGS::member, 0}
const TYPO_KEY kKeys[] = {
    QV_NUMBER(u"use_lang_settings", useLangSettings, 0),
    QV_NUMBER(u"typ_space_at_beginning_of_segment", spaceAtBeginning, 0),
    QV_NUMBER(u"typ_space_at_end_of_segment", spaceAtEnd, 0),
    QV_NUMBER(u"typ_multiple_spaces", multipleSpaces, 0),
    QV_NUMBER(u"typ_ut_as_nospaces", utAsNoSpaces, 0),
    QV_NUMBER(u"typ_punctuation", punctuation, 1),
    QV_NUMBER(u"typ_punctuation_format", punctuationFormat, 0),
    QV_NUMBER(u"typ_double_punct", doublePunct, 0),
    QV_NUMBER(u"typ_slash", slash, 1),
    QV_NUMBER(u"typ_slash_type", slashType, 0),
    QV_NUMBER(u"typ_slash_numbers", slashNumbers, 1),
    QV_NUMBER(u"typ_slash_chars_before_after", slashCharsBeforeAfter, 0),
    QV_NUMBER(u"typ_slash_chars_before", slashCharsBefore, 1),
    QV_NUMBER(u"typ_slash_chars_after", slashCharsAfter, 1),
    QV_NUMBER(u"typ_slash_exclude", slashExclude, 0),
    QV_TEXT(u"typ_slash_exclude_list", slashExcludeList),
    QV_NUMBER(u"typ_parentheses", parentheses, 0),
    QV_NUMBER(u"typ_parentheses_format", parenthesesFormat, 0),
    QV_NUMBER(u"typ_parentheses_showfound", parenthesesShowFound, 0),
    QV_NUMBER(u"typ_parentheses_showmissing", parenthesesShowMissing, 0),
    QV_NUMBER(u"typ_quotation", quotation, 0),
    QV_NUMBER(u"typ_apostrophe", apostrophe, 0),
    QV_NUMBER(u"typ_apostrophe_space_before_after", apostropheSpacing, 0),
    QV_NUMBER(u"typ_quotation_space_before_after", quotationSpacing, 0),
    QV_NUMBER(u"typ_space_before_tags", spaceBeforeTags, 0),
    QV_NUMBER(u"typ_space_after_tags", spaceAfterTags, 0),
    QV_NUMBER(u"typ_tab_number", tabNumber, 0),
    QV_NUMBER(u"typ_capitalization", capitalization, 0),
    QV_NUMBER(u"typ_automatic_correct", automaticCorrect, 0),
    QV_NUMBER(u"typ_valid_chars", validChars, 0),
    QV_TEXT(u"user_quot_left", userQuotLeft),
    QV_TEXT(u"user_quot_right", userQuotRight),
    QV_TEXT(u"user_apos_left", userAposLeft),
    QV_TEXT(u"user_apos_right", userAposRight),
    QV_NUMBER(u"typ_dash", dash, 0),
    QV_NUMBER(u"typ_dash_type", dashType, 0),
    QV_NUMBER(u"typ_dash_is_error", dashIsError, 0),
    QV_NUMBER(u"typ_dash_if_spaces", dashIfSpaces, 0),
    QV_NUMBER(u"typ_dash_for_spaces", dashForSpaces, 0),
    QV_NUMBER(u"typ_dash_spaces_number", dashSpacesNumber, 0),
    QV_NUMBER(u"typ_dash_spaces_letter", dashSpacesLetter, 0),
    QV_NUMBER(u"typ_dash_spaces_word", dashSpacesWord, 0),
};
#undef QV_NUMBER
#undef QV_TEXT

}  // namespace

const TYPO_KEY *TypoKeys(unsigned *count) {
  if (count) *count = sizeof(kKeys) / sizeof(kKeys[0]);
  return kKeys;
}

void iQVPlugIn::LoadValues(IQVXmlDocument *document, IQVXmlNode *element) {
  settings = TYPO_SETTINGS{};
  for (const TYPO_KEY &key : kKeys) {
    if (key.number) {
      WCHAR text[32];
      settings.*key.number =
          ReadSettingString(*this, document, element, key.name, text, 32) == S_OK ? ParseDecimal(text) : key.missing;
    } else {
      String text;
      ReadSettingText(*this, document, element, key.name, text, u"");
      settings.*key.text = text.Text() ? std::u16string(text.Text()) : std::u16string();
    }
  }
  panelState.SetSize(0);
  if (element && ReadBinary(element, u"blind_state", panelState) == S_OK && panels && panels->GetHwnd())
    panels->SetState(panelState.Items(), panelState.Count());
  if (pageMode == 0 || pageMode == 1) {
    settings.parenthesesShowFound = 0;
    settings.parenthesesShowMissing = 1;
  }
}

void iQVPlugIn::SaveValues(IQVXmlDocument *document, IQVXmlNode *element) {
  for (const TYPO_KEY &key : kKeys) {
    if (key.number) {
      WCHAR text[16];
      WcsFormat(text, 16, u"%d", settings.*key.number);
      WriteSettingString(*this, document, element, key.name, text);
    } else {
      WriteSettingString(*this, document, element, key.name, (settings.*key.text).c_str());
    }
  }
  KeepPanelState();
  if (element) WriteBinary(document, element, u"blind_state", panelState.Items(), panelState.Count());
}

// ---- the slash exclusion file ----

namespace {
// CR LF, or LF standing alone; a CR alone stays in the line.
UINT ExclusionBreak(const WCHAR *text, UINT at, UINT length, void *) {
  if (text[at] == u'\n') return 1;
  return text[at] == u'\r' && at + 1 < length && text[at + 1] == u'\n' ? 2 : 0;
}
}  // namespace

void iQVPlugIn::ReadExclusionText(WCHAR *text, UINT length, std::vector<std::u16string> &entries) {
  entries.clear();
  tArr<WCHAR *> lines;
  UINT n = SplitTextLines(text, length, lines, ExclusionBreak, nullptr);
  for (UINT i = 0; i < n; ++i) {
    // A line ends at its separator, the last one at the text's end.
    const WCHAR *end = i + 1 < n ? lines[i + 1] : text + length;
    const WCHAR *p = lines[i];
    UINT count = 0;
    while (p + count < end && p[count]) ++count;
    entries.emplace_back(p, count);
  }
}

void iQVPlugIn::ReadExclusionFile() {
  exclusions.clear();
  if (settings.slashExcludeList.empty()) return;
  String text;
  if (!ReadTextFile(text, settings.slashExcludeList.c_str())) return;
  UINT length = text.Count();
  if (length && text[length - 1] == 0) --length;
  ReadExclusionText(text.Items() ? text.Items() : const_cast<WCHAR *>(u""), length, exclusions);
}
