// iProfile_PluginSettings: the check plug-ins of the running system in the program settings,
// one row each with the "mandatory check" box and a colour label. The rows are copies of
// the template row of the page's dialog in a scrolling page; the values are the "Plugin"
// elements of the page's element.
#pragma once
#include <string>
#include <vector>
#include <interfaces/node.h>
#include "objects/node.h"
#include "objects/unk.h"
#include "settings/profilepage.h"
#include "windows/multiline.h"
#include "windows/proppage.h"

using bDlgMultiLinePage = bDlgMultiLine<biPropertyPage, const WCHAR *>;

class iProfile_PluginSettings final : public bUnk,
                                      public IPersist,
                                      public biNode,
                                      public bDlgMultiLinePage,
                                      public bDlgMultiLinePage::vNotify {
 public:
  enum : UINT {
    kTemplate = 11705,
    kMandatoryLabel = 101,
    kColourLabel = 102,
    kCheck = 201,
    kColour = 202,
    kUserDefinedText = 1463,
  };
  static constexpr COLORREF kUserDefined = 0xFFFFFF;
  static constexpr int kColourCount = 34;
  static const COLORREF kColours[kColourCount];

  // One row: a check plug-in with its colour and mandatory flag.
  struct Row {
    CLSID clsid;
    COLORREF colour;
    DWORD check;
    std::u16string name;
  };

  iProfile_PluginSettings();

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }

  HRESULT GetClassID(CLSID *clsid) override;
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  HRESULT Extract(LPCWSTR, UINT, HICON *large, HICON *small, UINT iconSize) override;

  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void FillControls(HWND) override {}
  void ReadControls(HWND) override {}
  void OnInitDialog() override;

  // ---- the rows ----
  void OnRowControl(bDlgMultiLinePage *dialog, int row, UINT templateId, HWND window) override;
  void OnExchange(bDlgMultiLinePage *, int, UINT, HWND, RowExchange *) override {}
  void OnRowCommand(int row, UINT templateId, WPARAM wParam, LPARAM lParam) override;

  // Merges the running check plug-ins below the node into the rows: the loaded rows of
  // plug-ins no longer present are dropped, new ones come unchecked in colour 0; sorted by
  // name. The rows are not added to the window.
  void MergePlugIns(INode *collection);
  // Fills a colour box: the 34 colours, the wanted one added when it is none of them,
  // then "User defined"; the wanted colour selected.
  static void FillColourBox(HWND box, COLORREF wanted);

  const std::vector<Row> &Rows() const { return rows; }
  COLORREF *CustomColours() { return custom; }

  void OnMeasureItem(WPARAM *wParam, LPARAM *lParam);
  void OnDrawItem(WPARAM *wParam, LPARAM *lParam);
  void OnPageSize(WPARAM *wParam, LPARAM *lParam);

 private:
  std::vector<Row> rows;
  COLORREF custom[16] = {};

  static MessageMap map_;
  static MessageMapEntry entries_[3];
};

HRESULT CreatePluginSettingsPage(IPropertyPage **page);
