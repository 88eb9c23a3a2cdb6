// Static pages: modeless child dialogs placed inside another window as a fixed part of it.
// bDlgStatic hands its commands to its parent, keeps its design size as the minimum
// tracking size and paints in the look's colours or its own; CDlgStatic anchors its
// controls; CDlgStaticPages hosts one property page object that fills it.
#pragma once
#include <climits>
#include "interfaces/proppage.h"
#include "windows/colors.h"
#include "windows/dlg.h"
#include "windows/objinfo.h"
#include "windows/resize.h"

// Size flags of a static page.
enum : DWORD {
  DSF_FIXEDWIDTH = 0x1,   // the maximum tracking width is the minimum
  DSF_FIXEDHEIGHT = 0x2,  // the maximum tracking height is the minimum
};

// Not counted: owned by the window that embeds it. IPersist reports the class identifier
// the owner set (GUID_NULL by default); AddRef and Release count nothing.
class bDlgStatic : public bDlg, public biObjectInfo, public IPersist, public bColoredDialog {
 public:
  bDlgStatic();
  ~bDlgStatic() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetClassID(CLSID *clsid) override;

  // ---- bDlg ----
  void OnCommand(WPARAM *wParam, LPARAM *lParam) override;
  void RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) override;
  void OnInitDialog() override;

  // ---- the static page's own operations ----
  virtual void GetSize(MINMAXINFO **info);
  virtual void OnSize(WPARAM *wParam, LPARAM *lParam);

  void SetClassId(const GUID *id) { classId = id ? id : &GUID_NULL; }
  void SetSizeFlags(DWORD flags) { sizeFlags = flags; }
  // The background when the look gives none; CLR_INVALID: the dialog manager's.
  void SetOwnColor(COLORREF color);
  // The own colour becomes the host's frame-drawing colour of the button face (fill colour
  // 15), none without a host or one that has no such colour.
  void TakeDialogColour(IUnknown *host);
  const RECT &DesignRect() const { return designRect; }

  // ---- handlers of the map ----
  void HandleGetMinMaxInfo(WPARAM *wParam, LPARAM *lParam);
  void HandleSize(WPARAM *wParam, LPARAM *lParam);
  void OnOwnBackground(WPARAM *wParam, LPARAM *lParam);
  void OnObjectIdentity(WPARAM *wParam, LPARAM *lParam);

 protected:
  // The minimum tracking size is width x height; the size flags fix it as the maximum.
  void ReportSize(MINMAXINFO *info, int width, int height) const;

  const GUID *classId = &GUID_NULL;
  RECT designRect{};
  DWORD sizeFlags = 0;
  COLORREF ownColor = CLR_INVALID;
  HBRUSH ownBrush = nullptr;

 private:
  static MessageMap map_;
  static MessageMapEntry entries_[6];
};

class CDlgStatic : public bDlgStatic, public dlgResize {
 public:
  void OnInitDialog() override;
  void OnSize(WPARAM *wParam, LPARAM *lParam) override;
};

class CDlgStaticPages : public bDlgStatic {
 public:
  ~CDlgStaticPages() override;

  void OnInitDialog() override;
  void OnNcDestroy() override;
  void GetSize(MINMAXINFO **info) override;
  void OnSize(WPARAM *wParam, LPARAM *lParam) override;

  // Holds one reference on the page (null: none). Where the module's build shows it
  // (PageSettings().staticPagesShowPage), a page that was hosted before is hidden and the
  // new one activated, moved to the client area and shown while the window exists; when
  // one of them fails the page is let go.
  void SetPage(IPropertyPage *newPage);
  IPropertyPage *Page() const { return page; }
  // The minimum tracking size to report; INT_MAX: the design size.
  void SetPageSize(int pageWidth, int pageHeight) {
    width = pageWidth;
    height = pageHeight;
  }
  SIZE PageSize() const { return SIZE{width, height}; }

 private:
  IPropertyPage *page = nullptr;
  int width = INT_MAX;
  int height = INT_MAX;
};
