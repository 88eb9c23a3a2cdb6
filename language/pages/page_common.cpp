// The language page: short code, alternative short code, display font and valid characters.
#include <new>
#include <string>
#include "interfaces/translate.h"
#include "lang/multilang.h"
#include "langdb.h"
#include "pages_rc.h"
#include "parsetable.h"
#include "parsetable_pages.h"

namespace {
constexpr GUID kCommonPageClsid = {0x2EE15974, 0xE762, 0x3325, {0xB2, 0x15, 0x8A, 0x98, 0xD9, 0xFB, 0x7A, 0x14}};
const iParseTable_Page::Kind kCommonPage{IDD_LANGPAGE_COMMON, u"LangSettingsCommon", IDS_LANGPAGE_COMMON,
                                         &kCommonPageClsid};
constexpr WCHAR kAlphabet[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
}  // namespace

MessageMap iParseTable_PageCommon::map_{};
MessageMapEntry iParseTable_PageCommon::entries_[1] = {
    MapEntry(MessageKey(kFontButton, WM_COMMAND), &iParseTable_PageCommon::ChooseFont),
};

iParseTable_PageCommon::iParseTable_PageCommon(iParseTable *languageObject)
    : iParseTable_Page(languageObject, kCommonPage) {
  LinkMessageMap(map_, entries_);
}

void iParseTable_PageCommon::InitControls() {
  for (int control : {int(kFontLabel), int(kShortcut), int(kAltShortcut)}) AddResizeItem(Control(control), 7);
  AddResizeItem(Control(kFontButton), 6);
  AddResizeItem(Control(kValidChars), 15);
}

// Shows the label followed by the face name of languageFont, so a label "Font type" with Arial
// chosen reads "Font type (Arial)". A null label leaves only the part from the space and bracket
// on.
void iParseTable_PageCommon::ShowFont(const WCHAR *label) {
  std::u16string text = label ? label : u"";
  text += u" (";
  text += languageFont.GetLogFont().lfFaceName;
  text += u")";
  SetControlText(kFontLabel, text.c_str(), -1);
  SetControlFont(kFontLabel);
  SetControlFont(kValidChars);
  if (HWND window = Control(kFontLabel)) InvalidateRect(window, nullptr, TRUE);
}

HRESULT iParseTable_PageCommon::LoadSettings(IParseTable *given) try {
  // Stays 0 until the load has run to its end. SaveSettings refuses to write while it is 0, so the
  // blanked fields of a page without a language never replace stored values.
  valuesLoaded = 0;
  if (!hwnd || !IsWindow(hwnd)) return S_FALSE;
  // The argument only tells whether a language is open; the values themselves are read from the
  // shared language object.
  if (!given || !language) {
    ResetLanguageFont();
    fontSet = 0;
    for (int control : {int(kShortcut), int(kAltShortcut), int(kValidChars)}) SetControlText(control, u"", -1);
    SetControlFont(kFontLabel);
    SetControlFont(kValidChars);
    return S_FALSE;
  }
  // SaveSettings writes the font only when this is 1, so a language for which LoadLanguageFont
  // fails gets no font value until the user picks one in ChooseFont.
  fontSet = LoadLanguageFont() ? 1 : 0;
  SetControlText(kShortcut, language->ShortName(), -1);
  ShowText(kAltShortcut, QVLT_ALTNAMES, u"");
  // Any length; the default alphabet only when the language gives no readable value.
  std::u16string valid;
  if (FAILED(language->GetValueText(QVLT_VALIDCHARS, valid)))
    valid = LanguageTexts().GetString(IDS_DEFAULT_ALPHABET, kAlphabet);
  SetControlText(kValidChars, valid.c_str(), -1);
  ShowFont(LanguageTexts().GetString(IDS_FONT_TYPE, u"Font type"));
  valuesLoaded = 1;
  return S_OK;
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}

HRESULT iParseTable_PageCommon::SaveSettings(IParseTable *given) try {
  if (!given || !language || !hwnd || !IsWindow(hwnd) || !valuesLoaded) return S_FALSE;
  if (fontSet) {
    const LOGFONTW &font = languageFont.GetLogFont();
    language->SetValueBinary(QVLT_FONT, reinterpret_cast<const BYTE *>(&font), CLogFont::kSize);
  }
  std::u16string shortcut;
  if (HWND window = Control(kShortcut)) {
    int length = GetWindowTextLengthW(window);
    // One character more than the text, for the terminator GetWindowTextW writes. For "de" the
    // length is 2, the buffer 3, and the call returns 2, which cuts the terminator off again.
    shortcut.assign(static_cast<size_t>(length > 0 ? length : 0) + 1, u'\0');
    shortcut.resize(static_cast<size_t>(GetWindowTextW(window, shortcut.data(), length + 1)));
  }
  language->SetValueText(QVLT_SHORTNAME, shortcut.c_str(), static_cast<int>(shortcut.size()));
  PutText(kAltShortcut, QVLT_ALTNAMES);
  PutText(kValidChars, QVLT_VALIDCHARS);
  return S_OK;
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}

void iParseTable_PageCommon::ChooseFont(WPARAM *, LPARAM *) try {
  // A cancelled dialog changes neither the font nor fontSet. A chosen font is only shown here;
  // SaveSettings stores it later because fontSet is 1.
  if (!languageFont.Choose(hwnd)) return;
  fontSet = 1;
  // The label's key through the host's translation; without one the interface text, as
  // after loading.
  std::u16string label = LanguageTexts().GetString(IDS_FONT_TYPE, u"Font type");
  ITranslateStringW *translator = nullptr;
  if (SUCCEEDED(QueryHostInterface(IID_ITranslateStringW, reinterpret_cast<void **>(&translator))) && translator) {
    const WCHAR *translation = nullptr;
    // Only S_OK counts, so another success code such as S_FALSE keeps the interface text. The
    // assignment copies the translation, so the label no longer needs the translator once it is
    // released.
    if (translator->Translate(u"Schrift", u"parser", &translation) == S_OK && translation) label = translation;
    translator->Release();
  }
  ShowFont(label.c_str());
} catch (const std::bad_alloc &) {
}
