// iDlgPluginSettings: the settings dialog over one node of a settings tree: the node's page
// and the pages below it, their values kept below an element of a given document.
#pragma once
#include <interfaces/xmldom.h>
#include "settings/dlgsettings.h"

class iDlgPluginSettings : public bDlgSettings {
 public:
  static constexpr UINT kTemplate = 122;

  // Each may be null.
  iDlgPluginSettings(INode *root, IQVXmlDocument *document, IQVXmlNode *parent);
  ~iDlgPluginSettings() override;

  int DoModal(HWND owner) override;
  int LayoutPanes() override;
  HWND CreatePane(UINT id, HWND parent, const RECT *rect) override;
  HRESULT BuildSettingsTree(INode **out, int forDisplay) override;
  void AttachPages(INode *node) override;
  HRESULT GetPluginNode(IUnknown *page, IQVXmlNode **node) override;

 private:
  INode *pluginRoot;
  IQVXmlDocument *document;
  IQVXmlNode *parent;
};

// The plug-in node's settings over the owner: with the host's project settings document
// when the host has one. 1 after OK, else 0.
int ShowPluginSettings(IUnknown *host, INode *node, HWND owner);
