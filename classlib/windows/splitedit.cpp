// Arrangement editing of the split view: pane windows replaced by snapshot icons of their
// top-left corner while the user edits, and shown again afterwards.
#include <algorithm>
#include <vector>
#include <win32/icon.h>

#include "windows/splitview.h"

namespace {

constexpr int kSnapshotSize = 256;

// 255 at the top-left corner, falling linearly to 0 at the right and bottom edges of the
// covered width and height.
BYTE Fade(int x, int y, int width, int height) {
  // Past the covered size the weight is 0, which also keeps both differences below from going
  // negative. Inside, each axis gives 0 to 255 and the product is scaled back from 65025 (255
  // times 255): at the middle of a 200 by 100 area both axes give 128, the product is 16384 and
  // the result 64.
  if (x > width || y > height) return 0;
  return static_cast<BYTE>(
      MulDiv(MulDiv(width - x, 255, width) * MulDiv(height - y, 255, height), 255, 65025));
}

BITMAPINFO HeaderFor(int bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = kSnapshotSize;
  // The negative height makes the rows run top-down, so row y of a buffer is row y of the
  // snapshot.
  info.bmiHeader.biHeight = -kSnapshotSize;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = static_cast<WORD>(bits);
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

void FillMask(HDC dc, HBITMAP mask, int width, int height) {
  BITMAP format{};
  if (!GetObjectW(mask, sizeof format, &format)) return;
  int bits = format.bmBitsPixel;
  if (bits != 8 && bits != 24 && bits != 32) return;
  int bytes = bits / 8;
  size_t stride = (static_cast<size_t>(kSnapshotSize) * bytes + 3) & ~size_t(3);
  std::vector<BYTE> pixels(stride * kSnapshotSize);
  for (int y = 0; y < kSnapshotSize; ++y)
    for (int x = 0; x < kSnapshotSize; ++x) {
      BYTE value = Fade(x, y, width, height);
      BYTE *p = pixels.data() + stride * static_cast<size_t>(y) + static_cast<size_t>(x) * bytes;
      for (int i = 0; i < std::min(bytes, 3); ++i) p[i] = value;
    }
  BITMAPINFO info = HeaderFor(bits);
  std::vector<BYTE> withPalette;
  BITMAPINFO *used = &info;
  if (bits == 8) {
    // A grey palette, so that each byte stands for its own value.
    withPalette.resize(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
    auto *grey = reinterpret_cast<BITMAPINFO *>(withPalette.data());
    grey->bmiHeader = info.bmiHeader;
    for (int i = 0; i < 256; ++i)
      grey->bmiColors[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    used = grey;
  }
  SetDIBits(dc, mask, 0, kSnapshotSize, pixels.data(), used, DIB_RGB_COLORS);
}

void FadeColour(HDC dc, HBITMAP colour, int width, int height) {
  BITMAP format{};
  if (!GetObjectW(colour, sizeof format, &format) || format.bmBitsPixel != 32) return;
  BITMAPINFO info = HeaderFor(32);
  std::vector<BYTE> pixels(static_cast<size_t>(kSnapshotSize) * kSnapshotSize * 4);
  if (!GetDIBits(dc, colour, 0, kSnapshotSize, pixels.data(), &info, DIB_RGB_COLORS)) return;
  for (int y = 0; y < kSnapshotSize; ++y)
    for (int x = 0; x < kSnapshotSize; ++x)
      pixels[(static_cast<size_t>(y) * kSnapshotSize + static_cast<size_t>(x)) * 4 + 3] = Fade(x, y, width, height);
  // GetDIBits may have filled in fields of the header, so writing back starts from a fresh one.
  info = HeaderFor(32);
  SetDIBits(dc, colour, 0, kSnapshotSize, pixels.data(), &info, DIB_RGB_COLORS);
}

// Copies the top-left corner, at most 256 by 256, from the screen and not from the window, so the
// window must still be shown. Null when the window has no area or a bitmap cannot be made; the
// caller owns the icon.
HICON Snapshot(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  int width = std::min<int>(r.right - r.left, kSnapshotSize), height = std::min<int>(r.bottom - r.top, kSnapshotSize);
  if (width <= 0 || height <= 0) return nullptr;
  HDC screen = GetDCEx(nullptr, nullptr, DCX_WINDOW);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = kSnapshotSize;
  header.biHeight = kSnapshotSize;
  header.biPlanes = 1;
  header.biCompression = BI_RGB;
  // The colour bitmap is a DIB section: only a 32-bit DIB carries its alpha into the icon.
  BITMAPINFO colourInfo = HeaderFor(32);
  void *colourBits = nullptr;
  HBITMAP colour = CreateDIBSection(screen, &colourInfo, DIB_RGB_COLORS, &colourBits, nullptr, 0);
  header.biBitCount = 8;
  // This bitmap takes the screen's format whatever depth the header names, so FillMask asks for
  // the real depth.
  HBITMAP mask = CreateDIBitmap(screen, &header, 0, nullptr, nullptr, DIB_RGB_COLORS);
  HICON icon = nullptr;
  if (memory && colour && mask) {
    HGDIOBJ old = SelectObject(memory, colour);
    BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    // GetDIBits and SetDIBits need a bitmap that is not selected into a device context.
    SelectObject(memory, old);
    FillMask(memory, mask, width, height);
    FadeColour(memory, colour, width, height);
    ICONINFO info{TRUE, 0, 0, mask, colour};
    // The icon gets its own copies of both bitmaps, so the originals are deleted below in either
    // case.
    icon = CreateIconIndirect(&info);
  }
  if (colour) DeleteObject(colour);
  if (mask) DeleteObject(mask);
  if (memory) DeleteDC(memory);
  if (screen) ReleaseDC(nullptr, screen);
  return icon;
}

class CWalkSnapshot final : public vWalkSplitter {
 public:
  CWalkSnapshot(CSplitter *root, DWORD mode) : root(root), mode(mode) {}
  bool Enter(CSplitter *node) override {
    HWND window = node->GetView();
    // Splits hold no window and are passed over too, as are panes hidden by the layout, so leaving
    // edit mode does not bring those back.
    if ((node->Flags() & SPLIT_HIDDEN) || !window || !IsWindow(window)) return true;
    if (mode) {
      // The picture is taken before the window is hidden. A root that answers 0 has not taken the
      // icon, which is then destroyed here.
      if (HICON icon = Snapshot(window))
        if (!root->SetPaneIcon(node->GetId(), icon)) DestroyIcon(icon);
      ShowWindow(window, SW_HIDE);
    } else {
      ShowWindow(window, SW_SHOWNA);
    }
    return true;
  }
  void Leave(CSplitter *) override {}

 private:
  CSplitter *root;
  DWORD mode;
};

}  // namespace

void CSplitter::SnapshotPanes(DWORD mode) {
  // Icons go to the root even when only a branch is walked.
  CWalkSnapshot walk(parent ? GetRoot() : this, mode);
  Walk(&walk);
}

HICON CSplitView::PaneIcon(UINT paneId) const {
  // The search relies on iconIds being sorted ascending and on icons having the same order.
  auto at = std::lower_bound(iconIds.begin(), iconIds.end(), paneId);
  return at != iconIds.end() && *at == paneId ? icons[static_cast<size_t>(at - iconIds.begin())] : nullptr;
}

// Going from one non-zero mode to another only stores the value, because the panes are already
// snapshots. On entering, editMode is set last; on leaving, it is cleared last, so LayoutChanged
// still runs under the old mode.
void CSplitView::SetEditMode(DWORD mode) {
  if (editMode) {
    if (mode) {
      editMode = mode;
      return;
    }
    SnapshotPanes(0);
    Clear();
    if (hwnd) InvalidateRect(hwnd, nullptr, TRUE);
    if (host) host->LayoutChanged(nullptr);
    editMode = 0;
    return;
  }
  if (!mode) return;
  Clear();
  SnapshotPanes(mode);
  if (hwnd) InvalidateRect(hwnd, nullptr, TRUE);
  editMode = mode;
}
