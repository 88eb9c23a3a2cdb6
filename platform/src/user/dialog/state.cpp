// The per-dialog records, dialog base units and template fonts.
#include "user/dialog/state.h"

#include <unordered_map>

#include <win32/sysmetrics.h>
#include <win32/wstring.h>

namespace qv::user::dialog {
namespace {

// Keeps one record per dialog window and measures or creates the fonts dialogs use. The records
// sit in a single table guarded by the window-system lock: InfoLocked hands out a pointer into it
// that is valid only while the lock is held and the record exists, while GetInfo copies the record
// out. DropInfo ends a record and frees its font if the dialog owns it.
std::unordered_map<HWND, Info> &Table() {
  static auto *table = new std::unordered_map<HWND, Info>;
  return *table;
}

}  // namespace

Info *InfoLocked(HWND dialog, bool create) {
  auto &t = Table();
  auto it = t.find(dialog);
  if (it != t.end()) return &it->second;
  // Records are created only for live windows, so a stale handle cannot add an entry.
  if (!create || !Get(dialog)) return nullptr;
  return &t[dialog];
}

bool GetInfo(HWND dialog, Info &out) {
  Guard g(Lock());
  Info *info = InfoLocked(dialog, false);
  if (!info) return false;
  out = *info;
  return true;
}

bool IsDialog(HWND window) {
  Guard g(Lock());
  return InfoLocked(window, false) != nullptr;
}

void DropInfo(HWND dialog) {
  Info info;
  {
    Guard g(Lock());
    auto &t = Table();
    auto it = t.find(dialog);
    if (it == t.end()) return;
    info = it->second;
    t.erase(it);
  }
  // The font is deleted from the copy, after the record is gone and the lock is released.
  if (info.ownsFont && info.font) DeleteObject(info.font);
}

SIZE BaseUnits(HFONT font) {
  static const char16_t kLetters[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  SIZE units{8, 16};
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return units;
  HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT));
  SIZE extent{};
  TEXTMETRICW tm{};
  if (GetTextExtentPoint32W(dc, kLetters, 52, &extent) && GetTextMetricsW(dc, &tm) && extent.cx > 0) {
    // Halving with one added rounds to nearest: an extent of 390 gives 15, then 16 / 2 = 8 for an
    // average of 7.5.
    units.cx = (extent.cx / 26 + 1) / 2;
    units.cy = tm.tmHeight;
  }
  // The font must be deselected before the DC is deleted.
  SelectObject(dc, old);
  DeleteDC(dc);
  return units;
}

HFONT CreateTemplateFont(const std::u16string &face, WORD pointSize, WORD weight, bool italic, BYTE charset) {
  LOGFONTW lf{};
  // A negative height asks for character height without internal leading; 8 points at 96 DPI gives
  // -11.
  lf.lfHeight = -MulDiv(pointSize, static_cast<int>(GetDpiForSystem()), 72);
  lf.lfWeight = weight ? weight : FW_NORMAL;
  lf.lfItalic = italic ? TRUE : FALSE;
  lf.lfCharSet = charset ? charset : DEFAULT_CHARSET;
  size_t n = std::min<size_t>(face.size(), LF_FACESIZE - 1);
  face.copy(lf.lfFaceName, n);
  lf.lfFaceName[n] = 0;
  return CreateFontIndirectW(&lf);
}

}  // namespace qv::user::dialog
