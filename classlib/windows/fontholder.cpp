// The font picker and the font holder.
#include "windows/fontholder.h"

#include <cstring>
#include "windows/colors.h"

// Lets the user pick a font and keeps the chosen record together with the font made from it.
// CLogFont owns the handle, so one taken from GetHFont is invalid once the holder replaces its
// font. Loading, choosing and updating make the new font before deleting the old, so a failure
// changes nothing. The record stays unscaled; MakeFont applies the scale to a copy.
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
  // Set again because a copied picker would otherwise still point at the font of the object it was
  // copied from.
  choose.lpLogFont = &font;
  choose.Flags |= CF_INITTOLOGFONTSTRUCT;
  return ChooseFontW(&choose);
}

CLogFont::CLogFont() { Reset(); }

CLogFont::~CLogFont() {
  if (font_ != nullptr) DeleteObject(font_);
}

void CLogFont::Reset(IUnknown *host) {
  if (font_ != nullptr) DeleteObject(font_);
  font_ = nullptr;
  logFont_ = LOGFONTW{};
  logFont_.lfHeight = -17;
  lstrcpynW(logFont_.lfFaceName, u"Arial", LF_FACESIZE);
  scale_ = 1.0;
  IDrawFrame *frame = nullptr;
  if (host && SUCCEEDED(QueryHostInterface(host, IID_IDrawFrame, reinterpret_cast<void **>(&frame))) && frame) {
    DWORD key = 0;
    LOGFONTW look{};
    // The host's record replaces the Arial default only on S_OK; any other answer leaves the
    // default in place.
    if (frame->GetFrameMetrics(DFM_INTERFACEFONT, &key, &look, sizeof look) == S_OK) {
      look.lfFaceName[LF_FACESIZE - 1] = 0;
      logFont_ = look;
    }
    frame->Release();
  }
  font_ = MakeFont(logFont_);
}

HFONT CLogFont::MakeFont(const LOGFONTW &record) const {
  if (scale_ == 1.0) return CreateFontIndirectW(&record);
  LOGFONTW scaled = record;
  // The cast truncates toward zero: -17 at scale 1.5 gives -25.
  scaled.lfHeight = static_cast<LONG>(record.lfHeight * scale_);
  return CreateFontIndirectW(&scaled);
}

void CLogFont::SetScale(double factor) {
  if (font_ != nullptr) DeleteObject(font_);
  scale_ = factor;
  // Starts from the unscaled record, so scales replace each other: 2 and then 0.5 gives half the
  // height, not the original one.
  font_ = MakeFont(logFont_);
}

bool CLogFont::SetFromFont(HFONT font) {
  LOGFONTW record{};
  // A handle that is not a font does not yield a full LOGFONTW, so the size check refuses it.
  if (font == nullptr || GetObjectW(font, sizeof(record), &record) != static_cast<int>(sizeof(record))) return false;
  HFONT made = MakeFont(record);
  if (made == nullptr) return false;
  logFont_ = record;
  if (font_ != nullptr) DeleteObject(font_);
  font_ = made;
  return true;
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
  // Bytes from settings files and the registry: the face name ends within its field.
  loaded.lfFaceName[LF_FACESIZE - 1] = 0;
  HFONT made = MakeFont(loaded);
  if (made == nullptr) return 0;
  logFont_ = loaded;
  if (font_ != nullptr) DeleteObject(font_);
  font_ = made;
  return kSize;
}

int CLogFont::Update(const LOGFONTW *logFont) {
  // The comparison covers all bytes, also those behind the end of the face name, so records that
  // look alike can still count as different.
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
  // The dialog edits a copy, so cancelling leaves the held record as it was.
  picker.font = logFont_;
  if (!picker.DoModal()) return false;
  HFONT made = MakeFont(picker.font);
  if (made == nullptr) return false;
  logFont_ = picker.font;
  if (font_ != nullptr) DeleteObject(font_);
  font_ = made;
  return true;
}
