// CMMLStatic: a static control of a dialog taken over to show an interface text written in
// mini markup, drawn in the look's font and zoom, with its text places filled from named
// variables that the owner sets.
#pragma once
#include <win32/win32.h>

#include "interfaces/drawframe.h"
#include "objects/arr.h"
#include "objects/strpool.h"
#include "windows/miniml.h"
#include "windows/subclass.h"
#include "windows/wnd.h"

class bMultiLangModule;

enum : DWORD {
  MMLSTATIC_FIXEDHEIGHT = 0x1,  // maximum tracking height = minimum
  MMLSTATIC_FIXEDWIDTH = 0x2,   // maximum tracking width = minimum
  MMLSTATIC_OWNSFONT = 0x4,
};

// The label as the module builds it (set at attach; tests set it): the core's build keeps
// margins of 6 all round, draws in the look's normal font and clips to the inner
// rectangle; the language module's build has margins of 6 left and right and 8 at top and
// bottom, keeps no font of its own (the markup's styles give all fonts) and does not clip.
struct MarkupLabelSettings {
  int marginX = 6;
  int marginY = 6;
  bool lookFont = true;
  bool clipToMargins = true;
};
MarkupLabelSettings &MarkupLabels();

class CMMLStatic : public bWnd, public CMiniMLContext, public vMMLData {
 public:
  // The texts' module gives SetTextId its texts (none: every text is empty).
  explicit CMMLStatic(bMultiLangModule *texts = nullptr);
  ~CMMLStatic() override;

  // Takes the control over. Its own procedure is kept for what this class leaves to default
  // processing, so that the control releases what it holds when its window goes.
  bool Attach(HWND control) { return previous.Take(*this, control); }
  void DefaultProcessing() override;
  // Lays out interface text number `id`; 1.
  int SetTextId(UINT id);
  // Lays out the given markup (what SetTextId does with the loaded text); 1.
  int SetText(const WCHAR *markup);
  // With a resource type (not empty): the module's resource of that type and number as
  // text in the ANSI code page (empty when there is none); else SetTextId. 1.
  int SetMarkup(UINT number, const WCHAR *resourceType);
  void SetDrawFrame(IDrawFrame *frame);
  void SetVariable(const WCHAR *name, const WCHAR *value);
  void SetFlags(DWORD value) { flags = (flags & MMLSTATIC_OWNSFONT) | (value & ~static_cast<DWORD>(MMLSTATIC_OWNSFONT)); }
  void SetMargins(int x, int y) {
    marginX = x;
    marginY = y;
  }

  int GetData(const WCHAR *id, const WCHAR **text, int *length, void *value) override;

  const CMiniML &Layout() const { return layout; }
  SIZE MinimumSize() const { return SIZE{minWidth, minHeight}; }
  SIZE Margins() const { return SIZE{marginX, marginY}; }
  UINT VariableCount() const { return names.Count(); }
  HFONT Font() const { return font; }

  void OnPaint(WPARAM *wParam, LPARAM *lParam);
  void OnEraseBkgnd(WPARAM *wParam, LPARAM *lParam);
  void OnSize(WPARAM *wParam, LPARAM *lParam);
  void OnGetMinMaxInfo(WPARAM *wParam, LPARAM *lParam);
  const MessageMap *GetMessageMap() override { return &map_; }

 private:
  // Binary search over the pooled names; true with the position when found.
  bool FindName(const WCHAR *pooled, UINT *position) const;

  CMiniML layout;
  int marginX = MarkupLabels().marginX;
  int marginY = MarkupLabels().marginY;
  LONG minWidth = 8;
  LONG minHeight = 8;
  tArr<const WCHAR *> names;
  tArr<const WCHAR *> values;
  tStrPool<WCHAR> variables;
  DWORD flags = 0;
  HFONT font = nullptr;
  bMultiLangModule *texts;
  CPreviousProc previous;

  static MessageMap map_;
  static MessageMapEntry entries_[4];
};
