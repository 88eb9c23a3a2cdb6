/*
 * Loads two fonts from a profile document, shows each on a sample control and writes both back on
 * save. OnLoadValues fills the font members, FillControls hands their handles to the samples, and
 * a choose button goes through OnCommand to ChooseInto, which changes one member and marks the
 * page dirty. The document itself changes only in OnSaveValues.
 */
#include "settings/profilefonts.h"

#include <cstring>
#include <interfaces/drawframe.h>
#include <interfaces/profile.h>
#include "profile.h"

namespace {
constexpr DWORD kTextboxFontValue = 12;  // the edit boxes' font (value 2 is the table's)
const ProfilePageKind kFontsKind{iProfile_FontColors::kTemplate, u"FontsAndColors", 1205, &CLSID_iProfile_FontColors};

// The value's bytes into the font when they make one; true when the value was there whole.
bool LoadFont(IQVXmlDocument *document, DWORD id, CLogFont &font, BYTE (&bytes)[CLogFont::kSize]) {
  // Any result but S_OK, even another success code, counts as no value and leaves the font
  // untouched.
  if (ProfileGetValue(document, id, bytes, CLogFont::kSize) != S_OK) return false;
  font.Load(bytes, CLogFont::kSize);
  return true;
}
}  // namespace

iProfile_FontColors::iProfile_FontColors() : bProfilePage(kFontsKind) {}

void iProfile_FontColors::OnLoadValues(IQVXmlDocument *document, IQVXmlNode *) {
  BYTE table[CLogFont::kSize] = {};
  bool haveTable = LoadFont(document, QVPROF_TABLEFONT, tableFont, table);
  // Without a font of the user's the page offers the one the window shows: the look's normal
  // font (the error table takes it then too).
  if (!haveTable) {
    IDrawFrame *look = nullptr;
    if (SUCCEEDED(QueryHostInterface(IID_IDrawFrame, reinterpret_cast<void **>(&look))) && look) {
      HGDIOBJ normal = nullptr;
      LOGFONTW shown{};
      // GetObjectW returns the number of bytes it copied, so only a full LOGFONTW (92 bytes) is
      // accepted; kSize must be at least that for the copy into table.
      if (look->GetFont(1, &normal) == S_OK && normal &&
          GetObjectW(normal, sizeof shown, &shown) == static_cast<int>(sizeof shown)) {
        std::memcpy(table, &shown, sizeof shown);
        haveTable = tableFont.Load(table, CLogFont::kSize) == CLogFont::kSize;
      }
      look->Release();
    }
  }
  BYTE edit[CLogFont::kSize] = {};
  // Runs after the table font is settled, because a missing edit font takes the same bytes,
  // whether they came from the document or the look.
  if (!LoadFont(document, kTextboxFontValue, editFont, edit) && haveTable) editFont.Load(table, CLogFont::kSize);
}

// Both values are written unconditionally, so a fallback font becomes a stored one after a save.
void iProfile_FontColors::OnSaveValues(IQVXmlDocument *document, IQVXmlNode *) {
  tArr<BYTE> bytes;
  tableFont.Save(bytes);
  ProfileSetValue(document, QVPROF_TABLEFONT, bytes.Items(), bytes.Count());
  editFont.Save(bytes);
  ProfileSetValue(document, kTextboxFontValue, bytes.Items(), bytes.Count());
}

void iProfile_FontColors::FillControls(HWND window) {
  if (!window) return;
  // WM_SETFONT does not pass ownership: the font member must keep its handle alive while the
  // sample uses it.
  SendDlgItemMessageW(window, kTableSample, WM_SETFONT, reinterpret_cast<WPARAM>(tableFont.GetHFont()), TRUE);
  SendDlgItemMessageW(window, kEditSample, WM_SETFONT, reinterpret_cast<WPARAM>(editFont.GetHFont()), TRUE);
  // Cleared first so that filling again does not register the controls twice.
  ClearResizeItems();
  AddResizeItem(GetDlgItem(window, kTableSample), 7);
  AddResizeItem(GetDlgItem(window, kTableChoose), 6);
  AddResizeItem(GetDlgItem(window, kEditSample), 7);
  AddResizeItem(GetDlgItem(window, kEditChoose), 6);
}

void iProfile_FontColors::ChooseInto(CLogFont &font, UINT sample) {
  // A cancelled choice leaves here, before the page is marked dirty.
  if (!font.Choose(hwnd)) return;
  SendDlgItemMessageW(hwnd, sample, WM_SETFONT, reinterpret_cast<WPARAM>(font.GetHFont()), TRUE);
  InvalidateRect(hwnd, nullptr, TRUE);
  NotifyDirty();
}

void iProfile_FontColors::OnCommand(WPARAM *wParam, LPARAM *lParam) {
  UINT id = LOWORD(*wParam);
  if (HIWORD(*wParam) == BN_CLICKED && (id == kTableChoose || id == kEditChoose)) {
    ChooseInto(id == kTableChoose ? tableFont : editFont, id == kTableChoose ? kTableSample : kEditSample);
    return;
  }
  bProfilePage::OnCommand(wParam, lParam);
}

HRESULT CreateFontsPage(IPropertyPage **page) { return MakeProfilePage<iProfile_FontColors>(page); }
