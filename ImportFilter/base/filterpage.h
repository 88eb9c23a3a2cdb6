// bFilterResultPage: the base of an import filter's result page, a scriptable property page
// on dialog 102 of the module's interface texts (a biTextsPage: the title is the derived
// page's choice, no help file). It makes the page with the controls the derived page names
// following its size, stores no values, and publishes the derived page's member list.
// Derived pages fill the controls, answer their commands and carry out their script members.
#pragma once
#include <cstddef>
#include "automation/dispatch.h"
#include "windows/textspage.h"

class bMultiLangModule;

class bFilterResultPage : public bDispatch, public biTextsPage {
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
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void OnSaveValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void ReadControls(HWND) override {}

  // ---- scripting: the member list ----
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;

 private:
  const ANCHOR *anchors;
  size_t anchorCount;
  const WCHAR *members;
};
