// bPageCombinedPlugins: the part of a plug-in page that shows the settings pages of the
// plug-ins below a node one below the other, each in a panel with a check box carrying the
// page's title: checking the box switches the plug-in on and opens its panel. The part is
// the page site of the embedded pages and the delegate of the panel container.
#pragma once
#include <interfaces/node.h>
#include <win32/proppage.h>
#include <vector>
#include "objects/arr.h"
#include "objects/unk.h"
#include "windows/blindgroup.h"

// Decides whether a collected page belongs in the combined view.
class vShowCombinedPages {
 public:
  virtual int ShowPage(IUnknown *page) = 0;

 protected:
  ~vShowCombinedPages() = default;
};

// One collected plug-in page.
struct _PAGE_STRUCT {
  INode *node = nullptr;          // owned
  IPropertyPage *page = nullptr;  // owned
  int panel = -1;                 // index of the body panel; -1 while there is none
};

// Collects the plug-ins right below the node it walks that have a settings page.
class CCollectPagesWalk final : public bUnk, public INodeWalk {
 public:
  CCollectPagesWalk() = default;
  ~CCollectPagesWalk() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT Enter(INode *node) override;
  HRESULT Leave(INode *node) override;
  // Hands the entries over (their references go with them).
  void TakePages(std::vector<_PAGE_STRUCT> &out);

 private:
  int depth = 0;
  std::vector<_PAGE_STRUCT> pages;
};

class bPageCombinedPlugins : public IPropertyPageSite, public vBlindDelegate {
 public:
  enum : UINT { kHeaderTemplate = 131, kBodyTemplate = 133, kCheckBox = 101 };

  explicit bPageCombinedPlugins(HINSTANCE instance);
  virtual ~bPageCombinedPlugins();
  bPageCombinedPlugins(const bPageCombinedPlugins &) = delete;
  bPageCombinedPlugins &operator=(const bPageCombinedPlugins &) = delete;

  // The check box id of entry j: (j + 1) * 1000 + 101.
  static UINT CheckBoxId(int j) { return static_cast<UINT>((j + 1) * 1000 + kCheckBox); }
  // An entry's check box id must fit the 16-bit control id of a WM_COMMAND.
  static bool FitsCommandId(int j) { return static_cast<unsigned long long>(j + 1) * 1000 + kCheckBox <= 0xFFFF; }

  // Builds the panel container in the page window.
  void Attach(HWND page);
  // Collects the plug-in pages below the node.
  void SetRoot(INode *node);
  // Panels for every collected page the filter accepts (the others are switched off).
  void BuildPanels(vShowCombinedPages *filter);
  // A panel's check box: switches the plug-in and opens or closes its panel. Always 0.
  int OnCommand(UINT id);
  void Clear() { ClearPages(); }
  void ClearPages();
  int IsPageChecked(int j);
  int IsPageEnabled(int j);
  int SetPageChecked(int j, int flag);
  void SetCheckBox(UINT id, int flag);
  void EnableCheckBox(UINT id, int flag);
  int IsCheckBoxChecked(UINT id);

  int PageCount() const { return static_cast<int>(pages.size()); }
  const _PAGE_STRUCT &Page(int j) const { return pages[static_cast<size_t>(j)]; }
  CBlindGroupBox &Box() { return box; }

  // ---- IPropertyPageSite ----
  HRESULT OnStatusChange(DWORD) override { return S_OK; }
  HRESULT GetLocaleID(LCID *locale) override;
  HRESULT GetPageContainer(IUnknown **container) override;
  HRESULT TranslateAccelerator(MSG *) override { return S_FALSE; }

  // ---- vBlindDelegate ----
  void PaintPanel(HWND panel) override;
  void PanelHidden(HWND) override {}
  void PanelShown(HWND, BOOL) override {}

 protected:
  HINSTANCE instance;
  std::vector<_PAGE_STRUCT> pages;
  CBlindGroupBox box;
};

// The pages of the built-in checks.
class CCombinePageCheckPlugins final : public vShowCombinedPages {
 public:
  int ShowPage(IUnknown *page) override;
};
// The common report settings, the sheet and HTML reports, and every page of the common
// report settings exchange.
class CCombinePageReportPlugins final : public vShowCombinedPages {
 public:
  int ShowPage(IUnknown *page) override;
};
