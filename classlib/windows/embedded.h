// Embedded dialogs and minimum sizes: bDlgControl (a dialog living as a control inside
// another dialog), dlgPropPage (a child dialog showing one property page object, or an
// inner dialog of the interface texts when there is none) and CWndMinMax (a minimum
// tracking size for a window made elsewhere).
#pragma once
#include "interfaces/proppage.h"
#include "windows/colors.h"
#include "windows/dlg.h"
#include "windows/resize.h"
#include "windows/subclass.h"

class bMultiLangModule;

// Its commands and notifications go on to its parent; its colours come from the look.
class bDlgControl : public bDlg, public bColoredDialog {
 public:
  void RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) override;
  void DefaultProcessing() override {}
  using bWnd::ForwardToParent;
  // Sends the message unchanged to the parent window, its answer the result.
  virtual void ForwardToParent(UINT message, WPARAM wParam, LPARAM lParam);

  // Creates the dialog from the template (with the look's font) and makes it a child
  // control of parent: no popup frame, a tab stop, not a control parent.
  bool CreateChild(const DLGTEMPLATE *dialogTemplate, DWORD size, HWND parent, IDrawFrame *frame);
};

class dlgPropPage : public bDlgControl {
 public:
  // The templates come from texts (the module's interface texts), which outlive the dialog.
  explicit dlgPropPage(bMultiLangModule *texts);
  ~dlgPropPage() override;

  // Creates the dialog (template outerId) over parent; its inner dialog is innerId. The
  // look comes from host. The window, or null.
  HWND Create(HWND parent, UINT outerId, UINT innerId, IUnknown *host);
  // Shows the page (null: the inner dialog again); 0 when it is the page already shown.
  int SetPage(IPropertyPage *newPage, IPropertyPageSite *site, IUnknown *host);
  // The dialog's control, else (without a page) the inner dialog's; null when none.
  HWND GetControl(UINT id) const;
  IPropertyPage *Page() const { return page; }
  SIZE PageSize() const { return pageSize; }
  HWND InnerWindow() const { return inner.GetHwnd(); }
  // Anchors (RESIZE_* flags) of the inner dialog's control `id`, kept for every inner dialog
  // made later as well; 0 drops them. The controls follow the inner dialog's size.
  void SetInnerAnchor(UINT id, DWORD anchors);

  // ---- bDlg ----
  void OnInitDialog() override;
  void ForwardToParent(UINT message, WPARAM wParam, LPARAM lParam) override;

  // ---- handlers of the map ----
  void OnSize(WPARAM *wParam, LPARAM *lParam);
  void OnGetMinMaxInfo(WPARAM *wParam, LPARAM *lParam);

 private:
  int CreateInner(IDrawFrame *frame);
  void DropPage();
  void AnchorInnerControl(UINT id, DWORD anchors);

  struct InnerAnchor {
    UINT id;
    DWORD anchors;
  };

  bMultiLangModule *texts;
  IPropertyPage *page = nullptr;
  SIZE pageSize{};
  UINT templateId = 0;
  HWND parent = nullptr;
  bDlgControl inner;
  tArr<InnerAnchor> innerAnchors;
  dlgResize innerLayout;

  static MessageMap map_;
  static MessageMapEntry entries_[2];
};

class CWndMinMax : public bWnd {
 public:
  CWndMinMax();
  // The window was made elsewhere: it gets its own procedure back and lives on.
  ~CWndMinMax() override;

  // Subclasses the window; nothing for a non-window, a window the library already
  // subclasses, or while this object holds a window.
  void Attach(HWND window);
  void SetMinSize(int width, int height) {
    minWidth = width;
    minHeight = height;
  }
  void RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) override;

 private:
  int minWidth, minHeight;
  CPreviousProc previous;
};
