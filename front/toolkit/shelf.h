// CShelf: a container window (class "vxShelf") that shows one of several pages at a time.
// Each page has a narrow tab with its name written upwards: the tabs of the pages before
// the current one stand at the left edge, those after it at the right edge, and the
// current page fills the space between. A click on a tab selects its page.
#pragma once
#include <string>
#include <vector>
#include <win32/win32.h>
#include <interfaces/drawframe.h>

// Notification codes a shelf sends its parent.
constexpr int kShelfPageChanged = -551;
constexpr int kShelfPageNotify = -552;

class CShelf {
 public:
  CShelf();
  virtual ~CShelf();
  CShelf(const CShelf &) = delete;
  CShelf &operator=(const CShelf &) = delete;

  // Tells the parent (WM_NOTIFY with kShelfPageChanged); its answer.
  virtual LRESULT OnPageChanged();
  // Tells the parent (WM_NOTIFY with kShelfPageNotify); its answer.
  virtual LRESULT OnPageNotify();
  virtual int OnCreate() { return 1; }
  virtual int OnDestroy() { return 1; }
  virtual int OnSize(int, int) { return 1; }
  // The content's size limits; the sizes are left as they are given.
  virtual int GetMinSize(SIZE *, SIZE *) { return 1; }

  // Registers "vxShelf" for the instance and remembers it; a null instance unregisters the
  // class from the remembered one. The atom, or the result of unregistering.
  static ATOM RegisterShelfClass(HINSTANCE instance);

  // Creates the shelf window (the frame drawing object from the host connector, when it
  // has one). Whether the window exists.
  bool Create(IUnknown *hostConnector, DWORD style, DWORD exStyle, HWND parent, const RECT *rect);
  HWND GetHwnd() const { return hwnd; }

  void AddPage(const WCHAR *name, int value);
  // Replaces page `index`, or appends when the index is past the end.
  void SetPage(const WCHAR *name, int index, int value);
  // 0 for an unknown index, else 1; nothing is repainted.
  int RemovePage(int index);
  void Clear();
  int GetPageCount() const { return static_cast<int>(pages.size()); }
  int GetCurrent() const { return current; }
  const WCHAR *PageName(int index) const;
  int PageValue(int index) const;
  void SelectPage(int index);
  // The content rectangle of `rect` (the client rectangle when null).
  RECT GetContentRect(const RECT *rect = nullptr) const;
  void SetClientRect(const RECT *rect);
  // The window placed on the content rectangle (none: null).
  void SetContentWindow(HWND window);
  HWND ContentWindow() const { return content; }
  // Width of one tab: the tab font's text height + 3.
  int TabStride() const { return tabWidth + 3; }
  int LeftStrip() const { return leftStrip; }
  int RightStrip() const { return rightStrip; }
  IDrawFrame *DrawFrame() const { return drawFrame; }
  // The page under a client x position; -1 for none.
  int HitTest(int x) const;

 private:
  struct Page {
    std::u16string name;
    int value;
  };
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Notify(int code);
  LRESULT Route(UINT message, WPARAM wParam, LPARAM lParam);
  void LayOut();
  void PlaceContent();
  void Paint(HDC dc);
  void Slide(RECT r, int distance, bool leftwards);
  void RenewText();
  void Detach();

  HWND hwnd = nullptr;
  IDrawFrame *drawFrame = nullptr;
  bool ownedByWindow = false;
  std::vector<Page> pages;
  int current = -1;
  int leftStrip = 0, rightStrip = 0, topMargin = 0, bottomMargin = 0;
  RECT client{};
  HFONT tabFont = nullptr;
  int tabWidth = 0;
  HWND content = nullptr;
};
