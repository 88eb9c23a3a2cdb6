// bFilterResultPage: the base of an import filter's result page, a scriptable property page
// on dialog 102 of the module's interface texts. It makes the page with its controls kept
// at the edges the derived page names, gives the title the derived page chooses, has no
// help file and stores no values, and publishes the derived page's member list. Derived
// pages fill the controls, answer their commands and carry out their script members.
#pragma once
#include <cstddef>
#include "automation/dispatch.h"
#include "windows/proppage.h"

class bMultiLangModule;

class bFilterResultPage : public bDispatch, public biPropertyPage {
 public:
  // A control that follows the page's size (flags as AddResizeItem takes them).
  struct ANCHOR {
    int control;
    DWORD flags;
  };

  // pageName: the page's name and translation group; texts: the module's interface texts
  // (dialog 102); members: the script member names, the first at DISPID 3.
  bFilterResultPage(const WCHAR *pageName, bMultiLangModule &texts, const ANCHOR *anchors, size_t anchorCount,
                    const WCHAR *members);

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  // ---- the page (dialog 102) ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void OnSaveValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void ReadControls(HWND) override {}

  // ---- scripting: the member list ----
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;

 protected:
  // The page's title, from the module's texts.
  virtual const WCHAR *Title() = 0;

 private:
  bMultiLangModule &pageTexts;
  const ANCHOR *anchors;
  size_t anchorCount;
  const WCHAR *members;
};
