// iEmptyPage: the page a settings dialog shows for a tree entry without a page of its own:
// the interface-text module's empty dialog, no values, no title and no help.
#pragma once
#include "objects/unk.h"
#include "windows/proppage.h"

class bMultiLangModule;

class iEmptyPage : public bUnk, public biPropertyPage {
 public:
  static constexpr UINT kTemplateNumber = 129;

  // The template comes from texts (the module's interface texts), which outlive the page.
  explicit iEmptyPage(bMultiLangModule *texts);

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void OnSaveValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void FillControls(HWND) override {}
  void ReadControls(HWND) override {}

 private:
  bMultiLangModule *texts;
};
