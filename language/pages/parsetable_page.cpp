// iParseTable_Page: the language settings page base and its binding helpers.
#include "parsetable_page.h"

#include <algorithm>
#include <cstdio>
#include <vector>
#include <interfaces/drawframe.h>
#include "broker.h"
#include "interfaces/translate.h"
#include "lang/multilang.h"
#include "langdb.h"
#include "parsetable.h"
#include "windows/wndutil.h"

namespace {

// The length from the window leaves out the terminator, so the buffer takes one unit more and the
// resize drops it again. The resize uses the count really copied, as the text may have become
// shorter between the two calls; a failed copy gives an empty string.
std::u16string ControlText(HWND control) {
  int length = GetWindowTextLengthW(control);
  if (length <= 0) return {};
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  int got = GetWindowTextW(control, text.data(), length + 1);
  text.resize(static_cast<size_t>(std::max(got, 0)));
  return text;
}

// Decimal digits and the sign are ASCII, so widening them one by one gives valid UTF-16. The
// longest value, -2147483648, needs 11 characters and the terminator, which fits the 16.
std::u16string Decimal(int value) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%i", value);
  return std::u16string(digits, digits + std::char_traits<char>::length(digits));
}

// The leading decimal number of the text (blanks and a sign allowed), 0 without one.
int LeadingInt(const WCHAR *text) {
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  long long value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    // Clamping inside the loop keeps the next multiplication by ten within 64 bits however many
    // digits follow: "99999999999" ends as 2147483647, and with a minus sign as -2147483647.
    if (value > 0x7FFFFFFFLL) value = 0x7FFFFFFFLL;
  }
  return static_cast<int>(negative ? -value : value);
}

}  // namespace

// The kind is copied, but its title key and class identifier remain pointers, so what they point
// to must live as long as the page. The language pointer is stored without taking a reference.
iParseTable_Page::iParseTable_Page(iParseTable *languageObject, const Kind &pageKind)
    : biPropertyPage(u"parser"), language(languageObject), kind(pageKind) {}

iParseTable_Page::~iParseTable_Page() = default;

HRESULT iParseTable_Page::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The page family's interfaces (page, validation, host, window, title) first.
  if (SUCCEEDED(biPropertyPage::QueryInterface(riid, ppv))) return S_OK;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IExtractIconW))
    *ppv = static_cast<IExtractIconW *>(this);
  else if (IsEqualGuid(riid, IID_INode))
    *ppv = static_cast<INode *>(this);
  else if (IsEqualGuid(riid, IID_IParseTableDepends))
    *ppv = static_cast<IParseTableDepends *>(this);
  else if (IsEqualGuid(riid, IID_IPersist))
    *ppv = static_cast<IPersist *>(this);
  else
    return bUnk::QueryInterface(riid, ppv);
  // Reached by the four interfaces matched above, which point into this object. The two delegated
  // queries return before it, so nothing is counted here on their behalf.
  AddRef();
  return S_OK;
}

HRESULT iParseTable_Page::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = *kind.classId;
  return S_OK;
}

// The low word of the size is the large icon's edge and the high word the small one's: 0x00100020
// asks for 32 and 16 pixels. Either output may be null. S_OK comes back whatever the loads gave,
// so callers have to look at the handles.
HRESULT iParseTable_Page::Extract(LPCWSTR, UINT, HICON *large, HICON *small, UINT iconSize) {
  int big = LOWORD(iconSize), little = HIWORD(iconSize);
  if (large) *large = LanguageTexts().LoadIconImage(kind.templateId, big, big, 0);
  if (small) *small = LanguageTexts().LoadIconImage(kind.templateId, little, little, 0);
  return S_OK;
}

bool iParseTable_Page::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

const DLGTEMPLATE *iParseTable_Page::GetTemplate(DWORD *size) {
  DWORD n = 0;
  const void *found = LanguageTexts().LoadDialogTemplate(kind.templateId, &n);
  // The size is zeroed when no template was found, so pointer and size agree.
  if (size) *size = found ? n : 0;
  return static_cast<const DLGTEMPLATE *>(found);
}

int iParseTable_Page::GetTitle(WCHAR *buffer, int capacity, DWORD *textNumber) {
  // The number is stored before the buffer is checked, so a caller can ask for it alone with a
  // null buffer. The length returned further down is that of the title as cut to the capacity.
  if (textNumber) *textNumber = kind.titleText;
  if (!buffer || capacity <= 0) return 0;
  lstrcpynW(buffer, TranslateString(kind.titleKey, u"parser"), capacity);
  return lstrlenW(buffer);
}

int iParseTable_Page::GetHelpFile(WCHAR *buffer, int capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}

// Both hooks go through the virtual settings methods with the page's own language, so a derived
// page implements just those two. Their results are dropped here, E_NOTIMPL from the base
// included.
void iParseTable_Page::FillControls(HWND) { LoadSettings(language); }
void iParseTable_Page::ReadControls(HWND) { SaveSettings(language); }

void iParseTable_Page::OnInitDialog() {
  InitPage();
  // Virtual hook between the two base steps: a page sets its limits, ranges and fixed lists there
  // instead of replacing this method.
  InitControls();
  FinishInit();
}

// ---- helpers ----

HWND iParseTable_Page::Control(int control) const {
  // The handle may outlast the window, hence the IsWindow test. The binding helpers rely on null
  // from here to do nothing when the page is not shown.
  if (!hwnd || !IsWindow(hwnd)) return nullptr;
  return GetDlgItem(hwnd, control);
}

// The text is stored as it stands. An emptied edit stores an empty value, which ShowText later
// treats as missing and replaces with its default.
void iParseTable_Page::PutText(int control, DWORD key) {
  HWND window = Control(control);
  if (!window || !language) return;
  std::u16string text = ControlText(window);
  language->SetValueText(key, text.c_str(), static_cast<int>(text.size()));
}

// The text is normalised before it is stored: "12abc" becomes "12", and an empty or non-numeric
// edit becomes "0". At most 256 characters are looked at.
void iParseTable_Page::PutInt(int control, DWORD key) {
  HWND window = Control(control);
  if (!window || !language) return;
  WCHAR text[257] = {};
  GetWindowTextW(window, text, 257);
  std::u16string value = Decimal(LeadingInt(text));
  language->SetValueText(key, value.c_str(), static_cast<int>(value.size()));
}

void iParseTable_Page::PutCheck(int control, DWORD key) {
  HWND window = Control(control);
  if (!window || !language) return;
  // The third state of a three-state box counts as unchecked and is stored as "0".
  bool checked = SendMessageW(window, BM_GETCHECK, 0, 0) == BST_CHECKED;
  language->SetValueText(key, checked ? u"1" : u"0", 1);
}

// The item data of the selection is stored, not its position, so a sorted list does not change the
// setting's meaning.
void iParseTable_Page::PutComboData(int control, DWORD key) {
  HWND window = Control(control);
  if (!window || !language) return;
  std::u16string value = Decimal(static_cast<int>(GetComboSelData(window)));
  language->SetValueText(key, value.c_str(), static_cast<int>(value.size()));
}

void iParseTable_Page::ShowText(int control, DWORD key, const WCHAR *defaultText) {
  HWND window = Control(control);
  if (!window) return;
  std::u16string text;
  if (!language || FAILED(language->GetValueText(key, text)) || text.empty()) text = defaultText ? defaultText : u"";
  SetWindowTextW(window, text.c_str());
}

void iParseTable_Page::ShowInt(int control, DWORD key, int defaultValue) {
  HWND window = Control(control);
  if (!window) return;
  DWORD value = 0;
  // The default stands in for a failed read, not for a zero: a stored 0 is shown as 0.
  int shown = language && SUCCEEDED(language->GetLocaleInt(key, &value)) ? static_cast<int>(value) : defaultValue;
  SetWindowTextW(window, Decimal(shown).c_str());
}

// Counterpart of PutComboData: the stored number is looked up among the item data, which FillCombo
// sets to the index in its source array.
void iParseTable_Page::ShowComboData(int control, DWORD key, int defaultValue) {
  HWND window = Control(control);
  if (!window) return;
  DWORD value = 0;
  int shown = language && SUCCEEDED(language->GetLocaleInt(key, &value)) ? static_cast<int>(value) : defaultValue;
  SelectComboByData(window, shown);
}

void iParseTable_Page::SetControlText(int control, const WCHAR *text, int length) {
  HWND window = Control(control);
  if (!window) return;
  if (!text) text = u"";
  // A negative length means the text is null-terminated and can be used directly. Otherwise it may
  // be a slice of a longer string, so exactly that many units are copied to gain a terminator.
  if (length < 0) {
    SetWindowTextW(window, text);
    return;
  }
  std::u16string part(text, static_cast<size_t>(length));
  SetWindowTextW(window, part.c_str());
}

std::u16string iParseTable_Page::LocaleDefault(DWORD key) {
  WCHAR text[257] = {};
  // Without a language the lookup runs with locale 0. The buffer has one unit more than the
  // capacity passed, which leaves room for the terminator set below; a failed lookup gives an
  // empty string.
  LCID lcid = language ? language->Lcid() : 0;
  if (LanguageTexts().GetLocaleInfo(lcid, key, text, 256, nullptr) <= 0) text[0] = 0;
  text[256] = 0;
  return text;
}

void iParseTable_Page::ShowLocaleDefault(int control, DWORD key) {
  HWND window = Control(control);
  if (!window) return;
  SetWindowTextW(window, LocaleDefault(key).c_str());
}

// Only the leading number of the locale text counts: a grouping of "3;2;0" gives 3, and a missing
// value gives 0.
int iParseTable_Page::GetLocaleDefaultInt(DWORD key) { return LeadingInt(LocaleDefault(key).c_str()); }

void iParseTable_Page::ShowLocaleDefaultInt(int control, DWORD key) {
  HWND window = Control(control);
  if (!window) return;
  SetWindowTextW(window, Decimal(GetLocaleDefaultInt(key)).c_str());
}

void iParseTable_Page::ResetLanguageFont() {
  IDrawFrame *frame = nullptr;
  // A failed query forces the pointer to null, so Reset is told there is no frame and the release
  // is skipped. The reference is held just for the duration of Reset.
  if (FAILED(ObjectQueryInterface(host, IID_IDrawFrame, reinterpret_cast<void **>(&frame)))) frame = nullptr;
  languageFont.Reset(frame);
  if (frame) frame->Release();
}

bool iParseTable_Page::LoadLanguageFont() {
  BYTE bytes[CLogFont::kSize] = {};
  ULONG size = sizeof bytes;
  // The size goes in as the buffer's capacity and comes back as the bytes stored. A short or
  // unreadable record falls through to the default font, so SetControlFont can be called whatever
  // this returns.
  if (language && language->GetTableBlob(QVLT_FONT, bytes, &size) == S_OK && size >= CLogFont::kSize &&
      languageFont.Load(bytes, CLogFont::kSize) == CLogFont::kSize)
    return true;
  ResetLanguageFont();
  return false;
}

// WM_SETFONT hands over the handle, not a copy: the font stays owned by languageFont and must live
// while the control uses it. TRUE redraws at once.
void iParseTable_Page::SetControlFont(int control) {
  if (HWND window = Control(control))
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(languageFont.GetHFont()), TRUE);
}

// EM_LIMITTEXT restricts what the user types, not text set by the program, so a longer stored
// value still appears in full.
void iParseTable_Page::SetEditLimit(int control, int limit) {
  if (HWND window = Control(control)) SendMessageW(window, EM_LIMITTEXT, static_cast<WPARAM>(limit), 0);
}

// The 32-bit message carries the low end in wParam and the high end in lParam, so the range is not
// held to 16 bits.
void iParseTable_Page::SetSpinRange(int spin, int low, int high) {
  if (HWND window = Control(spin)) SendMessageW(window, UDM_SETRANGE32, static_cast<WPARAM>(low), high);
}

void iParseTable_Page::FillCombo(int control, const WCHAR *const *items, int count) {
  HWND window = Control(control);
  if (!window) return;
  SendMessageW(window, CB_RESETCONTENT, 0, 0);
  for (int i = 0; i < count; ++i) {
    // A sorted combo inserts at its own position, so the data goes to the position returned. With
    // items "b", "a", the second lands at 0 and carries 1, its source index. Negative results are
    // errors and get no data.
    LRESULT at = SendMessageW(window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(items[i]));
    if (at >= 0) SendMessageW(window, CB_SETITEMDATA, static_cast<WPARAM>(at), i);
  }
}
