// The single-file pattern check: identity, interfaces, the host's services and the run's
// start.
#include "single.h"

#include "lang/multilang.h"
#include "objects/guarded.h"
#include "objects/strings.h"
#include "texts.h"

// Connects the check to its host: answers interface queries, takes over the host, starts a run
// over the rows and supplies the page's template and title. LoadEditRow copies the current row
// into editRow and fills the controls from it; ReadControls goes the other way and stores the edit
// row. GetTemplate also sets the kAdministrator bit in state, which the page's availability checks
// test, so it has to run before the panes are laid out.
iSinglePlugin::iSinglePlugin() : biPropertyPage(u"regexsingle") { LinkMessageMap(map_, entries_); }

iSinglePlugin::~iSinglePlugin() = default;

HRESULT iSinglePlugin::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Each cast names one base because every interface has its own address inside the object; a
  // plain this would hand out the wrong method table.
  void *part = nullptr;
  if (IsEqualGuid(riid, IID_IPlugIn))
    part = static_cast<IPlugIn *>(this);
  else if (IsEqualGuid(riid, IID_INode))
    part = static_cast<INode *>(static_cast<biNode *>(this));
  else if (IsEqualGuid(riid, IID_IProcessSegments))
    part = static_cast<IProcessSegments *>(this);
  else if (IsEqualGuid(riid, IID_ISingleProcessSegments))
    part = static_cast<ISingleProcessSegments *>(this);
  else if (IsEqualGuid(riid, IID_IPersist))
    part = static_cast<IPersist *>(this);
  else if (IsEqualGuid(riid, IID_IExtractIconW))
    part = static_cast<IExtractIconW *>(this);
  if (part) {
    *ppv = part;
    // The caller owns this reference and has to release it. The two base calls below return
    // without an AddRef here, so counting is left to them.
    AddRef();
    return S_OK;
  }
  if (IsEqualGuid(riid, IID_IPropertyPage) || IsEqualGuid(riid, IID_IPropertyValidate) ||
      IsEqualGuid(riid, IID_IHostDepends))
    return biPropertyPage::QueryInterface(riid, ppv);
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT iSinglePlugin::SetHost(IUnknown *newHost) {
  // The group is offered the new host first, but only the base's result goes back to the caller.
  return Guarded([&] {
    group.QueryDrawFrame(newHost);
    return biPropertyPage::SetHost(newHost);
  });
}

HRESULT iSinglePlugin::SetLanguage(LANGID) { return S_OK; }

HRESULT iSinglePlugin::GetOrder(LONG *order) {
  if (!order) return E_POINTER;
  *order = kOrder;
  return S_OK;
}

HRESULT iSinglePlugin::GetMode(LONG *) { return E_NOTIMPL; }

HRESULT iSinglePlugin::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_QVPatternSingle;
  return S_OK;
}

HRESULT iSinglePlugin::QueryHostService(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Without a host the answer is a plain failure with *ppv already null, which the pane code
  // treats as having no draw frame.
  if (!host) return E_NOINTERFACE;
  return biPropertyPage::QueryHostInterface(riid, ppv);
}

// ApplyDisplayMode empties the table in modes 0 to 2, so without the added row the run would have
// nothing to check. The row stays afterwards as row 0, which keeps a second run from adding it
// again and lets StoreEditRow overwrite it.
HRESULT iSinglePlugin::BeginRun(IErrorList *list, IProgress *progress) {
  return Guarded([&] {
    // In a simple display mode the expression being edited is the check.
    if (displayMode >= 0 && displayMode <= 2 && rows.Count() == 0) rows.AddRow(editRow);
    return bRegexPlugin::BeginRun(list, progress);
  });
}

int iSinglePlugin::CurrentRow() { return TableView() ? GetSelectedRow() : currentRow; }

void iSinglePlugin::LoadEditRow(int) {
  if (state & kLoadingRow) return;
  state |= kLoadingRow;
  Guarded([&] {
    const int row = CurrentRow();
    // A repeated report of the same row is ignored, so edits waiting in editRow are not
    // overwritten by the stored row.
    if (row != lastRowCopied) {
      lastRowCopied = row;
      rows.GetRow(static_cast<UINT>(row), editRow);
      Exchange(CMDUI_WRITE);
    }
    return S_OK;
  });
  state &= ~DWORD(kLoadingRow);
}

void iSinglePlugin::ReadControls(HWND) {
  // Without the page window nothing was read, and no row takes the edit row.
  if (hwnd) {
    Exchange(0);
    StoreEditRow();
  }
  // The trace of the edit row's flags at the administrator levels.
  if (UserModeLevel(&userMode) == 0) return;
  const _EXPRESSION_DATA &row = editRow.Data();
  CPrintParam code, source, target;
  code.AddUInt(row.flag);
  source.AddUInt(row.srcflg);
  target.AddUInt(row.dstflg);
  LogCheckDebug(u"codeFlags   = 0x{1:08X}", code);
  LogCheckDebug(u"flagsSource = 0x{1:08X}", source);
  LogCheckDebug(u"flagsTarget = 0x{1:08X}", target);
}

bool iSinglePlugin::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

const DLGTEMPLATE *iSinglePlugin::GetTemplate(DWORD *size) {
  // The level is refreshed before the bit is derived from it; any level other than 0 counts as
  // administrator.
  RefreshUserMode(&userMode, host);
  if (UserModeLevel(&userMode))
    state |= kAdministrator;
  else
    state &= ~DWORD(kAdministrator);
  DWORD n = 0;
  const void *resource = PatternTexts().LoadDialogTemplate(kPageTemplate, &n);
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

int iSinglePlugin::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  if (!buffer || capacity <= 0) return 0;
  // room goes in as the capacity and is then used as the length copied, which places the
  // terminator and is the return value.
  ULONG room = static_cast<ULONG>(capacity);
  CopyStringLimited(PatternText(IDS_PAT_SINGLE_TITLE), buffer, &room);
  buffer[room] = 0;
  return static_cast<int>(room);
}

int iSinglePlugin::GetHelpFile(WCHAR *buffer, int capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}
