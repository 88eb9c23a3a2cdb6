// CreateToolbarEx and toolbars made from toolbar resources (RT_TOOLBAR with the bitmap of the
// same name).
#include <cstring>
#include <new>
#include <vector>

#include "commctl/toolbar/toolbar.h"

// Sets the toolbar up by messages in a fixed order: the caller's struct size first, since the
// button array is read by it, then the sizes, the images and the buttons. The autosize comes last
// so that the placement counts everything added before it.
HWND CreateToolbarEx(HWND parent, DWORD style, UINT id, int bitmaps, HINSTANCE bitmapModule, UINT_PTR bitmapId,
                     LPCTBBUTTON buttons, int count, int buttonWidth, int buttonHeight, int bitmapWidth,
                     int bitmapHeight, UINT structSize) {
  if (count < 0 || (count > 0 && !buttons)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The 100 by 30 size is provisional: the TB_AUTOSIZE below replaces it unless CCS_NORESIZE is
  // set.
  HWND h = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr, style | WS_CHILD, 0, 0, 100, 30, parent,
                           reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
  if (!h) return nullptr;
  SendMessageW(h, TB_BUTTONSTRUCTSIZE, structSize, 0);
  if (bitmapWidth > 0 && bitmapHeight > 0) SendMessageW(h, TB_SETBITMAPSIZE, 0, MAKELONG(bitmapWidth, bitmapHeight));
  // Both dimensions must be positive, so the resource loader below passes 0, 0 to keep the
  // computed button size.
  if (buttonWidth > 0 && buttonHeight > 0) SendMessageW(h, TB_SETBUTTONSIZE, 0, MAKELONG(buttonWidth, buttonHeight));
  if (bitmapModule || bitmapId) {
    // Without a module the id is the bitmap's handle.
    TBADDBITMAP add{bitmapModule, bitmapId};
    SendMessageW(h, TB_ADDBITMAP, static_cast<WPARAM>(bitmaps), reinterpret_cast<LPARAM>(&add));
  }
  if (count > 0) SendMessageW(h, TB_ADDBUTTONSW, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(buttons));
  SendMessageW(h, TB_AUTOSIZE, 0, 0);
  return h;
}

// The items pointer handed back points into the resource itself, so it is readable only while the
// module stays loaded.
BOOL QvReadToolbarResourceW(HINSTANCE module, LPCWSTR name, QVTOOLBARRESOURCE *out) {
  if (!out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  HRSRC found = FindResourceW(module, name, RT_TOOLBAR);
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const auto *words = static_cast<const WORD *>(LockResource(loaded));
  DWORD size = found ? SizeofResource(module, found) : 0;
  if (!words) return FALSE;
  // A resource is outside input: its count must fit the bytes it has.
  if (size < 8 || words[3] > (size - 8) / 2) {
    // Four header words take 8 bytes and each item 2, so 20 bytes hold at most (20 - 8) / 2 = 6
    // items and a count of 7 ends here.
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  *out = {words[0], words[1], words[2], words[3], words + 4};
  return TRUE;
}

HWND QvCreateToolbarFromResourceW(HWND parent, DWORD style, UINT id, HINSTANCE module, LPCWSTR name) {
  QVTOOLBARRESOURCE res{};
  if (!QvReadToolbarResourceW(module, name, &res)) return nullptr;
  try {
    std::vector<TBBUTTON> buttons(res.wItemCount);
    // Counts real buttons only, as separators take no picture: items 100, 0, 101 get images 0, 0
    // and 1, and the final 2 is passed on as the bitmap count.
    int image = 0;
    for (size_t i = 0; i < buttons.size(); ++i) {
      TBBUTTON &b = buttons[i];
      b.idCommand = res.items[i];
      b.fsState = TBSTATE_ENABLED;
      b.fsStyle = res.items[i] ? BTNS_BUTTON : BTNS_SEP;
      b.iBitmap = res.items[i] ? image++ : 0;
      b.iString = -1;
    }
    HBITMAP bitmap = LoadBitmapW(module, name);
    HWND h = CreateToolbarEx(parent, style, id, image, nullptr, reinterpret_cast<UINT_PTR>(bitmap), buttons.data(),
                             static_cast<int>(buttons.size()), 0, 0, res.wWidth, res.wHeight, sizeof(TBBUTTON));
    // The toolbar copied the images; the bitmap is ours.
    if (bitmap) DeleteObject(bitmap);
    return h;
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}
