// The font dialog's lists (faces from the font enumeration, styles, sizes, colours, scripts)
// and the conversions between them and a LOGFONTW.
#include <algorithm>
#include <cmath>
#include <string>

#include <win32/systime.h>
#include <win32/wstring.h>

#include "commdlg/fontdlg.h"

namespace qv::commdlg {
namespace {

const char16_t *const kStyles[] = {u"Regular", u"Italic", u"Bold", u"Bold Italic"};
constexpr int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

struct Named {
  const char16_t *name;
  DWORD value;
};
constexpr Named kColors[] = {
    {u"Black", RGB(0, 0, 0)},      {u"Maroon", RGB(128, 0, 0)},    {u"Green", RGB(0, 128, 0)},
    {u"Olive", RGB(128, 128, 0)},  {u"Navy", RGB(0, 0, 128)},      {u"Purple", RGB(128, 0, 128)},
    {u"Teal", RGB(0, 128, 128)},   {u"Gray", RGB(128, 128, 128)},  {u"Silver", RGB(192, 192, 192)},
    {u"Red", RGB(255, 0, 0)},      {u"Lime", RGB(0, 255, 0)},      {u"Yellow", RGB(255, 255, 0)},
    {u"Blue", RGB(0, 0, 255)},     {u"Fuchsia", RGB(255, 0, 255)}, {u"Aqua", RGB(0, 255, 255)},
    {u"White", RGB(255, 255, 255)}};
constexpr Named kScripts[] = {{u"Western", ANSI_CHARSET},
                              {u"Central European", EASTEUROPE_CHARSET},
                              {u"Cyrillic", RUSSIAN_CHARSET},
                              {u"Greek", GREEK_CHARSET},
                              {u"Turkish", TURKISH_CHARSET},
                              {u"Baltic", BALTIC_CHARSET},
                              {u"Hebrew", HEBREW_CHARSET},
                              {u"Arabic", ARABIC_CHARSET},
                              {u"Vietnamese", VIETNAMESE_CHARSET},
                              {u"Thai", THAI_CHARSET},
                              {u"Japanese", SHIFTJIS_CHARSET},
                              {u"Korean", HANGUL_CHARSET},
                              {u"Chinese Simplified", GB2312_CHARSET},
                              {u"Chinese Traditional", CHINESEBIG5_CHARSET},
                              {u"Symbol", SYMBOL_CHARSET}};

int CALLBACK CollectFace(const LOGFONTW *font, const TEXTMETRICW *, DWORD, LPARAM param) {
  auto &faces = *reinterpret_cast<std::vector<Face> *>(param);
  std::u16string name = font->lfFaceName;
  if (name.empty() || name[0] == u'@') return 1;
  auto same = [&](const Face &f) { return f.name == name; };
  if (std::none_of(faces.begin(), faces.end(), same)) faces.push_back({name, font->lfPitchAndFamily});
  return 1;
}

void Add(HWND combo, const std::u16string &text, LPARAM data) {
  LRESULT i = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  if (i >= 0) SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(i), data);
}

int FindData(HWND combo, LPARAM data) {
  LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i)
    if (SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == data) return static_cast<int>(i);
  return -1;
}

std::u16string Text(HWND window) {
  std::u16string text(static_cast<size_t>(std::max(0, GetWindowTextLengthW(window))) + 1, u'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// "10" or "10.5" in tenths of a point; -1 for anything else.
int ParseTenths(const std::u16string &text) {
  int whole = 0, tenths = 0, digits = 0;
  size_t i = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9' && digits < 5; ++i, ++digits)
    whole = whole * 10 + (text[i] - u'0');
  if (digits == 0) return -1;
  if (i < text.size() && text[i] == u'.') {
    ++i;
    if (i < text.size() && text[i] >= u'0' && text[i] <= u'9') tenths = text[i++] - u'0';
  }
  return i == text.size() ? whole * 10 + tenths : -1;
}

std::u16string TenthsText(int tenths) {
  std::string s = std::to_string(tenths / 10);
  if (tenths % 10) s += "." + std::to_string(tenths % 10);
  return qv::FromUtf8(s);
}

int Ask(const FontDialog &d, const std::u16string &text) {
  return MessageBoxW(d.dialog, text.c_str(), u"Font", MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

std::vector<Face> ListFaces(DWORD flags) {
  std::vector<Face> faces;
  HDC dc = GetDC(nullptr);
  LOGFONTW query{};
  query.lfCharSet = DEFAULT_CHARSET;
  EnumFontFamiliesExW(dc, &query, CollectFace, reinterpret_cast<LPARAM>(&faces), 0);
  ReleaseDC(nullptr, dc);
  if (flags & CF_FIXEDPITCHONLY)
    std::erase_if(faces, [](const Face &f) { return (f.pitchAndFamily & 3) != FIXED_PITCH; });
  return faces;
}

void FillLists(FontDialog &d) {
  const CHOOSEFONTW &cf = *d.cf;
  HWND faces = GetDlgItem(d.dialog, kFaceCombo);
  for (size_t i = 0; i < d.faces.size(); ++i) Add(faces, d.faces[i].name, static_cast<LPARAM>(i));
  for (int i = 0; i < 4; ++i) Add(GetDlgItem(d.dialog, kStyleCombo), kStyles[i], i);
  for (int size : kSizes) {
    if ((cf.Flags & CF_LIMITSIZE) && (size < cf.nSizeMin || size > cf.nSizeMax)) continue;
    Add(GetDlgItem(d.dialog, kSizeCombo), TenthsText(size * 10), size * 10);
  }
  for (const Named &c : kColors) Add(GetDlgItem(d.dialog, kColorCombo), c.name, static_cast<LPARAM>(c.value));
  for (const Named &s : kScripts) Add(GetDlgItem(d.dialog, kScriptCombo), s.name, static_cast<LPARAM>(s.value));
}

void ShowFont(FontDialog &d, const LOGFONTW &font, COLORREF color) {
  HWND faces = GetDlgItem(d.dialog, kFaceCombo);
  LRESULT face =
      SendMessageW(faces, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(font.lfFaceName));
  SendMessageW(faces, CB_SETCURSEL, static_cast<WPARAM>(face), 0);
  if (face < 0) SetWindowTextW(faces, font.lfFaceName);
  int style = (font.lfWeight >= FW_SEMIBOLD ? 2 : 0) + (font.lfItalic ? 1 : 0);
  SendDlgItemMessageW(d.dialog, kStyleCombo, CB_SETCURSEL, static_cast<WPARAM>(style), 0);
  int height = font.lfHeight < 0 ? -font.lfHeight : font.lfHeight;
  int tenths = height ? MulDiv(height, 720, d.dpi) : 0;
  tenths = (tenths + 5) / 10 * 10;
  HWND sizes = GetDlgItem(d.dialog, kSizeCombo);
  int at = FindData(sizes, tenths);
  SendMessageW(sizes, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
  SetWindowTextW(sizes, tenths ? TenthsText(tenths).c_str() : u"");
  CheckDlgButton(d.dialog, kStrikeCheck, font.lfStrikeOut ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(d.dialog, kUnderlineCheck, font.lfUnderline ? BST_CHECKED : BST_UNCHECKED);
  HWND colors = GetDlgItem(d.dialog, kColorCombo);
  int c = FindData(colors, static_cast<LPARAM>(color & 0xFFFFFF));
  if (c < 0) {
    Add(colors, u"Custom", static_cast<LPARAM>(color & 0xFFFFFF));
    c = FindData(colors, static_cast<LPARAM>(color & 0xFFFFFF));
  }
  SendMessageW(colors, CB_SETCURSEL, static_cast<WPARAM>(c), 0);
  HWND scripts = GetDlgItem(d.dialog, kScriptCombo);
  int s = FindData(scripts, font.lfCharSet);
  SendMessageW(scripts, CB_SETCURSEL, static_cast<WPARAM>(s < 0 ? 0 : s), 0);
}

COLORREF ChosenColor(const FontDialog &d) {
  HWND colors = GetDlgItem(d.dialog, kColorCombo);
  LRESULT i = SendMessageW(colors, CB_GETCURSEL, 0, 0);
  return i < 0 ? 0 : static_cast<COLORREF>(SendMessageW(colors, CB_GETITEMDATA, static_cast<WPARAM>(i), 0));
}

bool ReadFont(FontDialog &d, LOGFONTW &font, int &tenths, bool ask) {
  const CHOOSEFONTW &cf = *d.cf;
  std::u16string face = Text(GetDlgItem(d.dialog, kFaceCombo));
  auto known = [&](const Face &f) {
    return CompareStringOrdinal(f.name.c_str(), -1, face.c_str(), -1, TRUE) == CSTR_EQUAL;
  };
  auto it = std::find_if(d.faces.begin(), d.faces.end(), known);
  if (it == d.faces.end()) {
    if (ask) Ask(d, u"There is no font with that name.\nChoose a font from the list of fonts.");
    return false;
  }
  tenths = ParseTenths(Text(GetDlgItem(d.dialog, kSizeCombo)));
  if (tenths <= 0) {
    if (ask) Ask(d, u"Size must be a number.");
    return false;
  }
  if ((cf.Flags & CF_LIMITSIZE) && (tenths < cf.nSizeMin * 10 || tenths > cf.nSizeMax * 10)) {
    if (ask)
      Ask(d, u"Size must be between " + TenthsText(cf.nSizeMin * 10) + u" and " + TenthsText(cf.nSizeMax * 10) +
                 u" points.");
    return false;
  }
  LRESULT style = std::max<LRESULT>(0, SendDlgItemMessageW(d.dialog, kStyleCombo, CB_GETCURSEL, 0, 0));
  font.lfHeight = -MulDiv(tenths, d.dpi, 720);
  font.lfWidth = 0;
  font.lfWeight = style >= 2 ? FW_BOLD : FW_NORMAL;
  font.lfItalic = (style & 1) ? 1 : 0;
  font.lfUnderline = (cf.Flags & CF_EFFECTS) && IsDlgButtonChecked(d.dialog, kUnderlineCheck) == BST_CHECKED;
  font.lfStrikeOut = (cf.Flags & CF_EFFECTS) && IsDlgButtonChecked(d.dialog, kStrikeCheck) == BST_CHECKED;
  HWND scripts = GetDlgItem(d.dialog, kScriptCombo);
  LRESULT script = SendMessageW(scripts, CB_GETCURSEL, 0, 0);
  if (script >= 0)
    font.lfCharSet = static_cast<BYTE>(SendMessageW(scripts, CB_GETITEMDATA, static_cast<WPARAM>(script), 0));
  font.lfPitchAndFamily = it->pitchAndFamily;
  std::fill(std::begin(font.lfFaceName), std::end(font.lfFaceName), u'\0');
  it->name.copy(font.lfFaceName, LF_FACESIZE - 1);
  return true;
}

}  // namespace qv::commdlg
