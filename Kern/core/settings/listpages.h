// The plug-in list pages of the project settings: one page per kind of plug-in (checks,
// import filters, term sources, reports, learning plug-ins, plug-ins of no known kind), each
// listing the plug-ins below its node with a check box. In user mode 0 the check page and the
// report page show the plug-ins' own settings pages as combined panels instead.
#pragma once
#include "settings/combined.h"
#include "settings/pagecheck.h"
#include "windows/mmlstatic.h"

// What tells the six pages apart.
struct PluginListKind {
  CLSID classId;
  UINT headerText;    // the header's markup (UI text)
  DWORD helpContext;
  UINT titleText;     // UI text of the title; 0: the fixed title
  const WCHAR *fixedTitle;
  UINT listTemplate;  // the template of the list form
};

class biPluginListPage : public bUnk, public biPageCheckPlugins {
 public:
  explicit biPluginListPage(const PluginListKind &kind);
  ~biPluginListPage() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  HRESULT GetClassID(CLSID *clsid) override;
  HRESULT GetPageInfo(PROPPAGEINFO *info) override;
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *, int) override { return 0; }
  void FillControls(HWND page) override;

  // The flags the project settings dialog gives the page (bit 1: it runs as a wizard).
  void SetFlags(DWORD value) { flags = value; }
  DWORD Flags() const { return flags; }
  UINT TemplateId() const { return templateId; }
  CMMLStatic &Header() { return header; }

 protected:
  // The template of the next page window.
  virtual UINT ChooseTemplate() { return kind.listTemplate; }
  bool IsListForm() const { return templateId == kind.listTemplate; }
  // The header takes over control 101; header and list follow the page's size.
  void SetUpHeader();
  void HeaderFromFrame();
  void FillPluginList(std::vector<CLSID> *classIds);

  const PluginListKind &kind;
  CMMLStatic header;
  DWORD flags = 0;
  UINT templateId = 0;
};

// Segment checks and file processors; in user mode 0 the built-in checks' own pages.
class iPageCheckPlugins final : public biPluginListPage, public bPageCombinedPlugins {
 public:
  enum : UINT { kListTemplate = 11002, kCombinedTemplate = 13002, kImages = 11002, kWizardImages = 11003 };
  enum : DWORD { kWizard = 0x2 };

  iPageCheckPlugins();
  ~iPageCheckPlugins() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override { return biPluginListPage::QueryInterface(riid, ppv); }
  ULONG AddRef() override { return biPluginListPage::AddRef(); }
  ULONG Release() override { return biPluginListPage::Release(); }

  void SetPluginRoot(INode *node) override;
  void FillControls(HWND page) override;
  HRESULT SetHost(IUnknown *host) override;
  void OnCommand(WPARAM *wParam, LPARAM *lParam) override;
  void OnNcDestroy() override;
  void OnCheckListNotify(WPARAM *wParam, LPARAM *lParam);

  HIMAGELIST Images() const { return images; }

 protected:
  UINT ChooseTemplate() override { return userMode == 0 ? kCombinedTemplate : kListTemplate; }

 private:
  HIMAGELIST images = nullptr;

  static MessageMap map_;
  static MessageMapEntry entries_[1];
};

// Reports; disabled reports are not listed; in user mode 0 the common report pages.
class iPageReportPlugins final : public biPluginListPage, public bPageCombinedPlugins {
 public:
  enum : UINT { kListTemplate = 11005, kCombinedTemplate = 13005 };
  iPageReportPlugins();
  ~iPageReportPlugins() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override { return biPluginListPage::QueryInterface(riid, ppv); }
  ULONG AddRef() override { return biPluginListPage::AddRef(); }
  ULONG Release() override { return biPluginListPage::Release(); }

  void SetPluginRoot(INode *node) override;
  void FillControls(HWND page) override;
  int FilterRows(HWND list, const PluginsListItem *rows, unsigned *order, int count) override;
  void OnCommand(WPARAM *wParam, LPARAM *lParam) override;
  void OnNcDestroy() override;

 protected:
  UINT ChooseTemplate() override { return userMode == 0 ? kCombinedTemplate : kListTemplate; }
};

class iPageImportPlugins final : public biPluginListPage {
 public:
  iPageImportPlugins();
};
class iPageDataPlugins final : public biPluginListPage {
 public:
  iPageDataPlugins();
};
class iPageLearnPlugins final : public biPluginListPage {
 public:
  iPageLearnPlugins();
};
class iPageUnknownPlugins final : public biPluginListPage {
 public:
  iPageUnknownPlugins();
};
