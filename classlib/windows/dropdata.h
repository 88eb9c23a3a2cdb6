// Dropped files and window fitting: file names out of a drag-and-drop or clipboard data
// object, fitting a window around its visible children, and the system's major version.
#pragma once
#include <win32/win32.h>

// Holds one reference to a dropped or pasted data object.
class DropData {
 public:
  explicit DropData(IDataObject *data);
  ~DropData();
  DropData(const DropData &) = delete;
  DropData &operator=(const DropData &) = delete;
  IDataObject *Object() const { return data_; }

 private:
  IDataObject *data_;
};

// File name number `index` (0-based) of the data: its length, the name in buffer (at most
// size characters with the null). Index -1: the number of names. 0 when there is none.
// Offers of CF_HDROP, "Shell IDList Array" and "UniformResourceLocator" are read, the first
// usable one in the object's order; blocks that do not hold together give 0.
int GetDroppedFile(const DropData *drop, int index, WCHAR *buffer, int size);

// The direct child of window under a screen point (the point in its client coordinates into
// *point, the screen point when there is none); null outside the children or without window.
HWND ChildWindowAtPoint(HWND window, POINTL screen, POINT *point);

// Moves the visible descendants so that their bounding box starts at (left, top) of the
// client area; when some descendant is hidden the window is sized around the box. 1.
int FitWindowToChildren(HWND window, int left, int top, int extraWidth, int extraHeight);
// The frame's total width and height (window size less client size).
void GetWindowFrameSize(HWND window, int *width, int *height);
// Grows rect to include other.
void UnionRect(RECT *rect, const RECT *other);
// The WS_VISIBLE bit of the window's own style.
bool IsWindowStyleVisible(HWND window);
// The major version of the system, 0 when it cannot be read.
DWORD GetWindowsMajorVersion();
