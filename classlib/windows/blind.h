// CBlind: a child window that stacks panels under caption bars; a caption click closes or
// opens a collapsible panel, the panels below follow, and the container scrolls when its
// content is higher than its client area. The open/closed states can be kept in settings.
#pragma once
#include <vector>
#include <win32/win32.h>

#include "windows/wnd.h"

class CXmlProps;
struct IQVXmlDocument;
struct IQVXmlNode;

// Told about the panels of a container.
class vBlindDelegate {
 public:
  virtual void PaintPanel(HWND panel) = 0;
  virtual void PanelHidden(HWND panel) = 0;
  virtual void PanelShown(HWND panel, BOOL firstTime) = 0;

 protected:
  ~vBlindDelegate() = default;
};

// Panel state bits.
enum BlindPanelState : DWORD {
  BLIND_CLOSED = 0x01,
  BLIND_DISABLED = 0x02,
  BLIND_OWNICON = 0x04,
  BLIND_COLLAPSIBLE = 0x08,
  BLIND_REPORTED = 0x10,
  BLIND_NOCAPTION = 0x20,
  BLIND_STRETCH = 0x40,
};

// User word bit 1: started closed, OpenPanel may not open it.
constexpr DWORD BLIND_USER_STARTCLOSED = 0x02;

// Colours of a panel, in the order SetPanelColours takes them.
enum BlindColour { BC_OPEN_A, BC_OPEN_B, BC_CLOSED_A, BC_CLOSED_B, BC_OPEN_TEXT, BC_CLOSED_TEXT, BC_DISABLED_TEXT };

class CBlind : public bWnd {
 public:
  struct Anchor {
    RECT rect;
    HWND child;
    DWORD kind;
  };
  struct Panel {
    int bodyTop = 0, bodyBottom = 0;
    HWND window = nullptr;
    DWORD state = 0;
    COLORREF colours[7] = {};
    int minWidth = 0, minHeight = 0, maxWidth = 0x7FFFFFFF, maxHeight = 0x7FFFFFFF;
    HICON icon = nullptr;
    int iconWidth = -1, iconHeight = -1;
    RECT addedClient{};
    std::vector<Anchor> anchors;
    DWORD user = 0;
  };

  explicit CBlind(HINSTANCE instance);
  ~CBlind() override;

  HWND Create(HWND parent, const RECT *rect, UINT id);
  HWND CreatePanelDialog(HINSTANCE instance, const DLGTEMPLATE *dialogTemplate);
  int AddPanel(HWND window);
  int AddPanelWindow(HWND window, DWORD flag, BOOL startClosed);
  // A panel dialog made from the template and added open (collapsible when its style says
  // so); null when there is no template or it cannot be made.
  HWND AddPanelFromTemplate(HINSTANCE instance, const void *dialogTemplate);
  void AdoptChildWindow(HWND window, Panel *record);
  void SetPanelOpen(int index, BOOL open);
  void OpenPanel(int index, BOOL open);
  void EnablePanel(int index, BOOL enable);
  void ShowPanelCaption(int index, BOOL show);
  void SetPanelState(int index, DWORD set, DWORD clear);
  DWORD GetPanelState(int index) const;
  DWORD GetUserWord(int index) const;
  DWORD SetUserWord(int index, DWORD value);
  HWND FindPanelItem(UINT id) const;
  void SetPanelItemState(UINT id, DWORD kind);
  void SetDelegate(vBlindDelegate *d) { delegate = d; }
  void SetMetrics(int m1, int m2, int m3, int m4, int m5, int m6, int m7, int m8);
  const int *Metrics() const { return metrics; }
  void SetBackColor(COLORREF colour) { background = colour; }
  void SetPanelColours(const COLORREF colours[7]);
  // The state block: the panel count and each panel's state word. Without a buffer or with size 0
  // only counts; answers the bytes written or needed.
  ULONG GetState(void *buffer, ULONG size);
  // Restores from a block; reads only as far as its bytes reach. Answers the size.
  ULONG SetState(const void *bytes, ULONG size);
  int FindPanel(HWND window) const;
  void RemoveAllPanels();
  int PanelCount() const { return int(panels.size()); }
  const Panel *GetPanel(int index) const;
  int GetHeaderHeight(int index);
  int CalcLayout();
  void UpdateScrollBars();
  void MovePanels();
  // Scrolls the control that holds the focus, with a margin, into the client area (what the
  // container also does by its timer while it scrolls); nothing when the focus is elsewhere.
  void ScrollFocusIntoView();
  POINT Offset() const { return offset; }
  SIZE Content() const { return content; }
  SIZE MinSize() const { return minSize; }
  DWORD Flags() const { return stateFlags; }
  COLORREF BackColor() const;
  HFONT CaptionFont() const { return font; }
  void SetCaptionFont(HFONT f);

  // ---- virtual operations of the container ----
  virtual void DrawPanel(HDC dc, const RECT *area, const RECT *body, const RECT *clip, Panel *record);
  virtual void AdjustBodyRect(RECT *rect, Panel *record);
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual void Relayout();
  virtual BOOL GetScrollInfo(int bar, SCROLLINFO *info);
  virtual int SetScrollInfo(int bar, SCROLLINFO *info, BOOL redraw);
  virtual void ScrollBarsChanged(BOOL vertical, BOOL horizontal);

  void RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) override;

  static INT_PTR CALLBACK PanelDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  // The module's class name ("blind" and the instance's low 32 bits in hexadecimal).
  static const WCHAR *ClassName(HINSTANCE instance);

 protected:
  // Draws the caption bar of a panel the way CBlind does.
  void DrawCaption(HDC dc, const RECT *area, const RECT *body, Panel *record);
  void DrawGlyph(HDC dc, int right, int top, int bottom, Panel *record);
  // Moves the focus away from a window inside the container that is no longer visible.
  void KeepFocusVisible(bool toContainer);
  void ScrollTo(int bar, int position);
  Panel *At(int index);
  void Changed();

  vBlindDelegate *delegate = nullptr;
  std::vector<Panel> panels;
  COLORREF defaults[7];
  COLORREF background = COLORREF(-1);
  SIZE content{}, minSize{};
  SIZE charSize{16, 16};
  SIZE client{};
  SIZE glyph{16, 16};
  POINT offset{};
  DWORD stateFlags = 8;
  HFONT font = nullptr;
  HICON glyphs[3] = {};
  int metrics[8] = {8, 0, 2, 2, 2, 2, 16, 16};
  bool barsShown[2] = {false, false};

 private:
  void MeasureFont();
  void BuildGlyphs();
  void OnPaint();
  void OnScroll(int bar, WPARAM wParam);
  void OnTimer();
  void OnLButtonDown(int x, int y);
  void OnShowWindow(BOOL show);
  void MeasureIcon(Panel &panel);
  void AnchorChildren(Panel &panel);
};

// The record a page keeps for a container's state in its settings.
struct BlindStateRecord {
  std::vector<BYTE> block;
  ULONG size = 0;
  DWORD version = 0;  // 0: the block has no version word in front
};

// Restores from stored bytes: with a version, a value shorter than 4 bytes or with another
// version word is ignored (0). Answers the bytes used, without the version word.
ULONG ApplyBlindState(CBlind *blind, DWORD version, const BYTE *bytes, ULONG size);
// Writes "blind_state" (version word first when not 0) into the settings element.
HRESULT SaveBlindState(CBlind *blind, BlindStateRecord *record, CXmlProps *values, IQVXmlDocument *document,
                       IQVXmlNode *element);
// Reads "blind_state" from the settings element into the record and the container.
ULONG LoadBlindState(CBlind *blind, BlindStateRecord *record, CXmlProps *values, IQVXmlNode *element);
