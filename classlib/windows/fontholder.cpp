// The font picker and the font holder.
#include "windows/fontholder.h"

#include <cstring>

bFontSelect::bFontSelect(HWND owner) {
  choose.lStructSize = sizeof(CHOOSEFONTW);
  choose.hwndOwner = owner;
  choose.hInstance = owner != nullptr ? reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(owner, GWLP_HINSTANCE))
                                      : GetModuleHandleW(nullptr);
  choose.lpLogFont = &font;
  choose.Flags = CF_SCREENFONTS;
  choose.nFontType = SCREEN_FONTTYPE;
}

BOOL bFontSelect::DoModal() {
  choose.lpLogFont = &font;
  choose.Flags |= CF_INITTOLOGFONTSTRUCT;
  return ChooseFontW(&choose);
}

CLogFont::CLogFont() { Reset(); }

CLogFont::~CLogFont() {
  if (font_ != nullptr) DeleteObject(font_);
}

void CLogFont::Reset() {
  if (font_ != nullptr) DeleteObject(font_);
  logFont_ = LOGFONTW{};
  logFont_.lfHeight = -17;
  lstrcpynW(logFont_.lfFaceName, u"Arial", LF_FACESIZE);
  font_ = CreateFontIndirectW(&logFont_);
}

UINT CLogFont::Save(tArr<BYTE> &bytes) const {
  bytes.SetSize(kSize);
  std::memcpy(bytes.Items(), &logFont_, kSize);
  return kSize;
}

UINT CLogFont::Load(const void *data, UINT size) {
  if (data == nullptr || size < kSize) return 0;
  LOGFONTW loaded;
  std::memcpy(&loaded, data, kSize);
  HFONT made = CreateFontIndirectW(&loaded);
  if (made == nullptr) return 0;
  logFont_ = loaded;
  if (font_ != nullptr) DeleteObject(font_);
  font_ = made;
  return kSize;
}

int CLogFont::Update(const LOGFONTW *logFont) {
  if (logFont == nullptr || std::memcmp(logFont, &logFont_, kSize) == 0) return 0;
  HFONT made = CreateFontIndirectW(logFont);
  if (made == nullptr) return 0;
  std::memcpy(&logFont_, logFont, kSize);
  if (font_ != nullptr) DeleteObject(font_);
  font_ = made;
  return 1;
}

bool CLogFont::Choose(HWND owner) {
  bFontSelect picker(owner);
  picker.font = logFont_;
  if (!picker.DoModal()) return false;
  HFONT made = CreateFontIndirectW(&picker.font);
  if (made == nullptr) return false;
  logFont_ = picker.font;
  if (font_ != nullptr) DeleteObject(font_);
  font_ = made;
  return true;
}
