// The splitter tree: a window area divided among pane windows by a binary tree of splits,
// with size limits per subtree, bar clamping, layout, hiding and moving panes.
#pragma once
#include <cstdint>
#include <vector>
#include <win32/win32.h>

class CSplitter;

// The owner of a split view: creates the pane windows and hears about layouts.
class vSplitterViewHost {
 public:
  virtual HWND CreateView(UINT id, const RECT *rect) = 0;
  virtual void ViewDestroyed(UINT id) = 0;  // not called by the view
  virtual void LayoutChanged(HWND view) = 0;
  // The object behind a pane (counted); not called by the view.
  virtual HRESULT GetPaneObject(UINT id, IUnknown **object) = 0;

 protected:
  ~vSplitterViewHost() = default;
};

// A visitor of the tree; Enter answering false stops the walk.
class vWalkSplitter {
 public:
  virtual bool Enter(CSplitter *node) = 0;
  virtual void Leave(CSplitter *node) = 0;

 protected:
  ~vWalkSplitter() = default;
};

constexpr int kSplitterUnlimited = 0x7FFFFFFF;

// Which of the four triangles cut by the rectangle's diagonals holds the point: 0 left,
// 1 top, 2 right, 3 bottom.
int SideOfRect(POINT point, const RECT *rect);

enum SplitterFlags : DWORD {
  SPLIT_LEFTRIGHT = 0x01,
  SPLIT_TOPBOTTOM = 0x02,
  SPLIT_FIXEDWIDTH = 0x04,
  SPLIT_FIXEDHEIGHT = 0x08,
  SPLIT_PANE = 0x10,
  SPLIT_FROMEND = 0x20,
  SPLIT_HIDDEN = 0x40,
  SPLIT_SIZECHANGED = 0x80,
  SPLIT_POSCHANGED = 0x100,
};

class CSplitter {
 public:
  CSplitter();
  CSplitter(const CSplitter &) = delete;
  CSplitter &operator=(const CSplitter &) = delete;
  virtual ~CSplitter();

  // ---- virtual operations (slot order) ----
  virtual UINT GetId() { return id; }
  virtual DWORD GetState() { return flags >> 24; }
  // Caller state = (state & ~mask) | (bits & mask); answers bits XOR the old state.
  virtual DWORD SetState(DWORD bits, DWORD mask);
  virtual HWND GetView() { return view; }
  virtual int SetExtent(int size);
  virtual int GetSplitPos() { return IsPane() ? 0 : barPos; }
  virtual BOOL IsVisible() { return !(flags & SPLIT_HIDDEN); }
  virtual BOOL Show(BOOL show);
  virtual DWORD SetView(HWND window);
  virtual int GetSplitPos2() { return GetSplitPos(); }
  virtual UINT GetSiblingId();
  virtual void DrawBar(HDC dc, const RECT *bar, const RECT *clip);
  virtual void DrawBarH(HDC dc, const RECT *bar, const RECT *clip);
  virtual int SetPaneIcon(UINT id, HICON icon);
  virtual void DrawPaneCaption(HDC dc, const RECT *pane, const RECT *clip, UINT id);
  // Asks the window for its limits (minW, maxW, minH, maxH); 0 when it is no window.
  virtual int GetPaneMinMax(HWND window, UINT id, int limits[4]);
  virtual int GetBarWidth() { return 6; }

  // ---- building ----
  CSplitter *AddPaneAbove(vSplitterViewHost *creator, UINT id);
  CSplitter *AddPaneBelow(vSplitterViewHost *creator, UINT id);
  CSplitter *AddPaneLeft(vSplitterViewHost *creator, UINT id);
  CSplitter *AddPaneRight(vSplitterViewHost *creator, UINT id);
  CSplitter *AddPaneFirst(HWND window, UINT id, DWORD set, DWORD clear);
  CSplitter *AddPaneSecond(HWND window, UINT id, DWORD set, DWORD clear);
  CSplitter *InsertFirst(CSplitter *node, DWORD set, DWORD clear);
  CSplitter *InsertSecond(CSplitter *node, DWORD set, DWORD clear);
  void DestroyPanes(bool destroyWindows);
  void Clear(bool destroyWindows);

  // ---- queries ----
  CSplitter *GetRoot();
  CSplitter *GetParent() const { return parent; }
  CSplitter *First() const { return first; }
  CSplitter *Second() const { return second; }
  CSplitter *FindById(UINT id);
  CSplitter *FindByWindow(HWND window);
  bool Walk(vWalkSplitter *visitor);
  // The layout below this node as bytes, depth first, written into `out` from `offset` on
  // (the bytes before it are the owner's; the buffer is cut or grown to the offset first):
  // per node its 32-bit flag word (without the two bits of what the last layout changed), then for a pane its 32-bit id, for a split its 32-bit
  // stored bar position (-1 unset) and one byte (bit 0: a first part follows, bit 1: a
  // second part follows) and the parts' bytes. Integers are little-endian. The buffer grows
  // in steps of 256 bytes. The offset behind the last byte written.
  size_t SaveLayout(std::vector<uint8_t> &out, size_t offset);
  // The same appended to `out`; the number of bytes this node produced.
  size_t SaveLayout(std::vector<uint8_t> &out);
  // Rebuilds this subtree from bytes that SaveLayout wrote, asking the creator for the pane
  // windows (an id it does not know gives a pane without a window; an id read a second time
  // too, so that no view is made twice in one tree). Never reads past
  // `length`; nesting deeper than kMaxLayoutDepth or more than kMaxLayoutNodes nodes ends
  // the reading (the parts not read are left out). The number of bytes used.
  size_t LoadLayout(vSplitterViewHost *creator, const uint8_t *bytes, size_t length);
  static constexpr int kMaxLayoutDepth = 32;
  static constexpr int kMaxLayoutNodes = 256;
  CSplitter *HitTest(int x, int y, int *code);
  DWORD Flags() const { return flags; }
  // A pane taken over by another window: its id, and flag bits it no longer has.
  void SetPaneId(UINT newId) { id = newId; }
  void ClearFlags(DWORD bits) { flags &= ~bits; }
  const RECT &Rect() const { return rect; }
  bool IsPane() const { return (flags & SPLIT_PANE) != 0; }
  bool IsTopBottom() const { return (flags & SPLIT_TOPBOTTOM) != 0; }
  int WantedPos() const { return wanted; }
  const int *PaneLimits() const { return limits; }

  // ---- limits ----
  void ResetPaneLimits();
  void GetMinMax(int *minWidth, int *maxWidth, int *minHeight, int *maxHeight);
  int MinWidth();
  int MinHeight();
  int MaxWidth();
  int MaxHeight();
  int EffectiveBarWidth();
  int ClampSplitPos(const RECT *area, int wanted);
  // The stored position counts from the far (bottom or right) edge from now on, so that
  // the bar keeps its distance from that edge when the area changes; and back.
  void SetPositionFromEnd();
  void SetPositionFromStart();

  // ---- geometry and layout ----
  RECT FirstRect() const;
  RECT BarRect();
  RECT SecondRect();
  int Layout(const RECT *area);
  HDWP DeferPositions(HDWP batch, UINT extraFlags);
  void ShowPanes(int command);
  BOOL NeedsPaint();
  void DrawBars(HDC dc, const RECT *clip, BOOL paneFrames);

  // ---- moving panes (side 0 left, 1 top, 2 right, 3 bottom) ----
  // 1 when the tree changed; 0 for the pane itself, a pane without parent, or a pane that
  // already lies on that side of the target.
  int MoveTo(CSplitter *target, int side);
  int DockLeft(CSplitter *target) { return MoveTo(target, 0); }
  int DockTop(CSplitter *target) { return MoveTo(target, 1); }
  int DockRight(CSplitter *target) { return MoveTo(target, 2); }
  int DockBottom(CSplitter *target) { return MoveTo(target, 3); }

  // ---- arrangement editing ----
  // With a non-zero mode every visible pane window below this node is hidden and its
  // top-left corner (at most 256 x 256 pixels, fading out to the right and bottom) goes to
  // the root as the pane's icon; with 0 the windows are shown again.
  void SnapshotPanes(DWORD mode);

 protected:
  // A new pane of `owner` holding `window`.
  static CSplitter *NewPane(CSplitter *owner, HWND window, UINT id);
  // A new node that takes over `node`'s content, with `node` as its parent.
  static CSplitter *NewFrom(CSplitter *node);

 private:
  int Extent(const RECT &area) const;
  bool InLeftRightSplit();
  CSplitter *Other(const CSplitter *child) const;
  bool Contains(const CSplitter *node) const;
  void UpdateHidden();
  void UpdateRect(const RECT &area);
  void CollapseIntoParent();
  int Limit(bool width, bool maximum);
  CSplitter *AddPane(vSplitterViewHost *creator, UINT id, bool asFirst, DWORD set, DWORD clear);
  size_t Load(vSplitterViewHost *creator, const uint8_t *bytes, size_t length, int depth, int *budget,
              std::vector<UINT> *made);
  void Store(std::vector<uint8_t> &out);

  CSplitter *parent = nullptr;
  CSplitter *first = nullptr;
  CSplitter *second = nullptr;
  int limits[4] = {0, kSplitterUnlimited, 0, kSplitterUnlimited};
  int wanted = -1;
  int barPos = 0;
  HWND view = nullptr;
  UINT id = 0;
  RECT rect{};
  DWORD flags = 0;
};
