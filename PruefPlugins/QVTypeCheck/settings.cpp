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
// A number row has a null text member and a text row a null number member; loading and saving tell
// the two kinds apart by testing number. The initial value is not used here, only in the
// structure's member declarations.
#define QV_NUMBER(member, initial, key, missing) {key, &TYPO_SETTINGS::member, nullptr, missing},
#define QV_TEXT(member, key) {key, nullptr, &TYPO_SETTINGS::member, 0},
// Expanding the same list as TYPO_SETTINGS keeps keys and members together: a setting added to the
// list is loaded and saved without a change here.
const TYPO_KEY kKeys[] = {QV_TYPO_SETTINGS(QV_NUMBER, QV_TEXT)};
#undef QV_NUMBER
#undef QV_TEXT

}  // namespace

const TYPO_KEY *TypoKeys(unsigned *count) {
  if (count) *count = sizeof(kKeys) / sizeof(kKeys[0]);
  return kKeys;
}

// Starts from fresh settings, then overwrites every stored key. A missing number key gets its own
// value, not the initial one: multipleSpaces starts at 1 but becomes 0 without its key. The
// take-over members have no key and so return to 1 on each load.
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
  // Emptied first, so that no state of an earlier node survives a missing entry. Without a panel
  // window the bytes read just stay in panelState.
  panelState.SetSize(0);
  if (element && ReadBinary(element, u"blind_state", panelState) == S_OK && panels && panels->GetHwnd())
    panels->SetState(panelState.Items(), panelState.Count());
  // In these modes the page does not show the two boxes, so stored values the user could not see
  // or change are replaced by fixed ones.
  if (pageMode == 0 || pageMode == 1) {
    settings.parenthesesShowFound = 0;
    settings.parenthesesShowMissing = 1;
  }
}

void iQVPlugIn::SaveValues(IQVXmlDocument *document, IQVXmlNode *element) {
  for (const TYPO_KEY &key : kKeys) {
    if (key.number) {
      // The longest int, -2147483648, takes 11 characters and the terminator, so 16 are enough.
      WCHAR text[16];
      WcsFormat(text, 16, u"%d", settings.*key.number);
      WriteSettingString(*this, document, element, key.name, text);
    } else {
      WriteSettingString(*this, document, element, key.name, (settings.*key.text).c_str());
    }
  }
  // Has to come before the write, which takes its bytes from panelState. Without an element the
  // panel state is not stored.
  KeepPanelState();
  if (element) WriteBinary(document, element, u"blind_state", panelState.Items(), panelState.Count());
}

// ---- the slash exclusion file ----

namespace {
// CR LF, or LF standing alone; a CR alone stays in the line.
UINT ExclusionBreak(const WCHAR *text, UINT at, UINT length, void *) {
  // Returns the separator's length, 0 for none. At the CR of "a\r\nb" it is 2, so the pair counts
  // as one break. The length test keeps a CR at the very end from reading past the text.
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
    // Empty lines are kept as empty entries. Counting stops at a zero character or at the start of
    // the next line, whichever comes first.
    entries.emplace_back(p, count);
  }
}

void iQVPlugIn::ReadExclusionFile() {
  // Cleared before anything can fail, so an empty path or an unreadable file leaves no exclusions
  // from the file before.
  exclusions.clear();
  if (settings.slashExcludeList.empty()) return;
  String text;
  if (!ReadTextFile(text, settings.slashExcludeList.c_str())) return;
  UINT length = text.Count();
  // A closing zero is not part of the text and would otherwise count towards the last line's
  // length.
  if (length && text[length - 1] == 0) --length;
  ReadExclusionText(text.Items() ? text.Items() : const_cast<WCHAR *>(u""), length, exclusions);
}
