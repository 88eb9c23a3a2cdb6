// bCheckPlugIn: the shell of a check plug-in, the one object of a check module that the
// host runs over the segments of a check and shows as the check's settings page. What
// every check answers alike is here: the check's identity (class, order among the checks,
// icon), its interface language, the page made from the check's template with the check's
// title and no help file, and the walk over the shell's interfaces. A check adds its run
// (IProcessSegments), its settings and findings and the interfaces of its own, which its
// QueryInterface answers before it hands over to the shell's.
//
// bCheckPlugInInfo adds the published list of the check's findings (IPluginInfo,
// IPluginInfoEx) over the check's ErrorIdTable.
#pragma once
#include <interfaces/plugin.h>
#include "errorid/erroridtable.h"
#include "objects/unk.h"
#include "windows/proppage.h"

class bMultiLangModule;

struct CHECK_IDENTITY {
  const CLSID &classId;
  LONG order;  // the place among the checks of a run
  UINT icon;   // the icon's number in the module
  UINT title;  // the interface text of the page's title
};

class bCheckPlugIn : public bUnk, public IPlugIn, public IProcessSegments, public IPersist, public biPropertyPage {
 public:
  // texts: the module's interface texts; page: the settings node's and the page's name.
  bCheckPlugIn(const WCHAR *page, bMultiLangModule &texts, const CHECK_IDENTITY &identity);

  // IPlugIn, IProcessSegments, IPersist, IExtractIconW, the page's interfaces, IUnknown.
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // ---- IPlugIn (SetHost is IHostDepends::SetHost too) ----
  // The host kept for the page; the interface language the host names is taken.
  HRESULT SetHost(IUnknown *host) override;
  // The module's interface texts of the language, from the "mls" folder beside the module.
  HRESULT SetLanguage(LANGID language) override;
  HRESULT GetOrder(LONG *order) override;
  // ---- IPersist ----
  HRESULT GetClassID(CLSID *clsid) override;
  // ---- IExtractIconW: the module's icon, small in the size's low word, large in its high word ----
  HRESULT GetIconLocation(UINT flags, LPWSTR iconFile, UINT capacity, int *index, UINT *outFlags) override {
    return biPropertyPage::GetIconLocation(flags, iconFile, capacity, index, outFlags);
  }
  HRESULT Extract(LPCWSTR file, UINT iconIndex, HICON *large, HICON *small, UINT iconSize) override;

  // ---- the page base ----
  bool Create(HWND parent) override;
  // The template of PageTemplate from the module.
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;

 protected:
  // The number of the page's template now (a check may choose by the host's user mode).
  virtual UINT PageTemplate() = 0;
  bMultiLangModule &Texts() const { return texts; }

 private:
  bMultiLangModule &texts;
  const CHECK_IDENTITY identity;
};

class bCheckPlugInInfo : public bCheckPlugIn, public IPluginInfoEx {
 public:
  // rows[0] is the check's group; the identifiers of its findings follow.
  template <size_t N>
  bCheckPlugInInfo(const WCHAR *page, bMultiLangModule &texts, const CHECK_IDENTITY &identity,
                   const ERRORID_ROW (&rows)[N])
      : bCheckPlugIn(page, texts, identity), errorIds(rows) {}

  // IPluginInfo, IPluginInfoEx, then the shell's.
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // ---- IPluginInfo ----
  // The index-th identifier in identifier order (at most *size - 1 characters; *size set
  // to the number copied): E_POINTER for null arguments or a capacity of 0, E_INVALIDARG
  // past the end.
  HRESULT GetErrorId(ULONG index, WCHAR *buffer, ULONG *size) override;

 protected:
  // The interface text of the identifier's number, as GetErrorId copies: E_POINTER for
  // null arguments or a capacity of 0, `unknown` for an identifier not in the table (the
  // checks' callers know them by different answers: E_FAIL from the completeness and tag
  // checks, E_INVALIDARG from the typography check).
  HRESULT CopyErrorText(const WCHAR *id, WCHAR *buffer, ULONG *size, HRESULT unknown);

  ErrorIdTable errorIds;
};
