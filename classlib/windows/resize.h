// dlgResize: keeps a resizable dialog's controls anchored to its edges.
#pragma once
#include "objects/arr.h"
#include <win32/win32.h>

// Anchor flags.
constexpr DWORD RESIZE_LEFT = 0x1;
constexpr DWORD RESIZE_TOP = 0x2;
constexpr DWORD RESIZE_RIGHT = 0x4;
constexpr DWORD RESIZE_BOTTOM = 0x8;
constexpr DWORD RESIZE_SCALE_LEFT = 0x10;
constexpr DWORD RESIZE_SCALE_TOP = 0x20;
constexpr DWORD RESIZE_SCALE_RIGHT = 0x40;
constexpr DWORD RESIZE_SCALE_BOTTOM = 0x80;

struct _RESIT {
  HWND window;
  RECT rect;  // client coordinates of the dialog at the reference size
  DWORD anchors;
};

class dlgResize {
 public:
  dlgResize();
  dlgResize(const dlgResize &) = delete;
  dlgResize &operator=(const dlgResize &) = delete;

  // Binds to the dialog with its design client rectangle; nothing when already bound to it.
  void Init(HWND dialog, const RECT *reference);
  // Moves every item's rectangle from the old margin rectangle to the new one (the anchoring
  // rule) and keeps the items, then binds to the window with the new rectangle; the minimum
  // size becomes the window's current size (-1 and -1 without a window).
  void Rebind(HWND dialog, const RECT *margins);
  // The control's index; -1 when the control or the dialog is not a window.
  int AddItem(HWND control, DWORD anchors);
  void RemoveItem(HWND control);
  // Places every control for a client area of width x height, offset by (dx, dy).
  void ResizeItems(int width, int height, int dx, int dy);
  void GetMinTrackSize(POINT *size) const;
  int MinWidth() const { return minWidth; }
  int MinHeight() const { return minHeight; }
  const RECT &Reference() const { return reference; }
  // The anchoring rule: the item's rectangle for `newRect` when it was laid out for `oldRect`.
  static UINT CalcItemRect(const RECT *oldRect, const RECT *newRect, const _RESIT *item, RECT *out);

  UINT Count() const { return items.Count(); }
  HWND Dialog() const { return dialog; }
  const _RESIT &Item(UINT i) const { return items[i]; }

 private:
  tArr<_RESIT> items;
  HWND dialog = nullptr;
  RECT reference{};
  int minWidth = -1;
  int minHeight = -1;
};
