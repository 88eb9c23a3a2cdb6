// The XLIFF filter module's filter: identity, scoring, texts, error ids and settings
// page. The XLIFF 1.2 export is in export.cpp; the result page is the filter base's.
#include "xlifffilter.h"

#include "automation/dispargs.h"
#include "lang/multilang.h"
#include "objects/strings.h"

namespace {
// The constructor builds errorIds over this array. The real entries start at index 1, behind the
// head row.
const ERRORID_ROW kErrorRows[] = {
    {nullptr, 0},  // head row
    {u"2.2.1.3", 201},
    {u"2.2.1.4", 204},
    {u"2.2.1.5", 205},
    {u"2.2.2.4", 203},
};

// Controls of the settings page.
enum : UINT { kSdlxliffBox = 101, kSkipBox = 102, kValidateBox = 103, kOneErrorBox = 104 };
}  // namespace

// A function-local static is built on first use, so the module's other static objects can call
// this without depending on initialization order. The factory binds this same object when the
// module is attached.
bMultiLangModule &XliffTexts() {
  static bMultiLangModule texts;
  return texts;
}

// ---- the filter ----------------------------------------------------------------------------

MessageMap iQVXliffFilter::map_{};
// The first entry handles the placeholder message without a control id; the others combine it with
// one control each. Another control needs its own entry here and a larger array bound, in the
// header as well.
MessageMapEntry iQVXliffFilter::entries_[5] = {
    MapEntry(kCmdUIPlaceholder, &bWnd::DispatchById),
    MapEntry(MessageKey(kSdlxliffBox, kCmdUIPlaceholder), &iQVXliffFilter::SdlxliffState),
    MapEntry(MessageKey(kSkipBox, kCmdUIPlaceholder), &iQVXliffFilter::SkipState),
    MapEntry(MessageKey(kValidateBox, kCmdUIPlaceholder), &iQVXliffFilter::ValidateState),
    MapEntry(MessageKey(kOneErrorBox, kCmdUIPlaceholder), &iQVXliffFilter::OneErrorState),
};

// The map is static, but each new filter links it again. errorTable points into this object, and
// both reference tag settings start switched on.
iQVXliffFilter::iQVXliffFilter()
    : bXLIFFImportPlugin(u"qvxlfi", &XliffTexts()), errorIds(kErrorRows) {
  LinkMessageMap(map_, entries_);
  errorTable = &errorIds;
  SetRefTagSettings(true, true);
}

// The flag has to be cleared first: Close refuses during an export, and the unit still held would
// then not be released.
iQVXliffFilter::~iQVXliffFilter() {
  exporting = false;
  Close();
}

// Only IExportFilter is answered here. The cast matters because that interface is a separate base
// with its own address inside the object.
HRESULT iQVXliffFilter::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGuid(riid, IID_IExportFilter)) {
    *ppv = static_cast<IExportFilter *>(this);
    AddRef();
    return S_OK;
  }
  return bXLIFFImportPlugin::QueryInterface(riid, ppv);
}

// Judges by the extension alone, without opening the file, and leaves the score untouched when it
// answers S_FALSE. A path ending in sdlxliff also sets the member flag, which this method never
// clears again.
HRESULT iQVXliffFilter::CanOpen(const WCHAR *path, LONG *score) {
  if (!score) return E_POINTER;
  if (PathHasXliffExtension(path)) {
    *score = 1;
    return S_OK;
  }
  if (PathHasExtension(path, u"sdlxliff")) {
    sdlxliff = true;
    *score = 1;
    return S_OK;
  }
  return S_FALSE;
}

HRESULT iQVXliffFilter::Open(const WCHAR *path, IProgress *progress) {
  if (exporting) return E_FAIL;
  Close();
  // CanOpen only ever sets the flag, so it is cleared first; otherwise it would stay set after an
  // earlier sdlxliff file. CanOpen is called for that side effect: its answer is ignored, and the
  // base gets paths with other extensions too.
  sdlxliff = false;
  LONG score = 0;
  CanOpen(path, &score);
  ReloadSettings();
  return bXLIFFImportPlugin::Open(path, progress);
}

HRESULT iQVXliffFilter::Close() {
  if (exporting) return E_FAIL;
  // The held unit is released before the base closes the document that it belongs to.
  ResetExport();
  return bXLIFFImportPlugin::Close();
}

// Refused during an export, like Open and Close.
HRESULT iQVXliffFilter::Prefetch(DWORD flags, const WCHAR *path) {
  if (exporting) return E_FAIL;
  return bXLIFFImportPlugin::Prefetch(flags, path);
}

// As the base's, but the position maps of the segment last coded stay.
HRESULT iQVXliffFilter::BeginProcessing(IUnknown *list, IProgress *) { return BeginRun(list, false); }

HRESULT iQVXliffFilter::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_QVXliffFilter;
  return S_OK;
}

// The order is written, but filters of this module answer that they keep no order.
HRESULT iQVXliffFilter::GetOrder(LONG *order) {
  if (!order) return E_POINTER;
  *order = 1000;
  return E_NOTIMPL;
}

// ---- error ids ---------------------------------------------------------------------------

HRESULT iQVXliffFilter::Supports(REFIID riid) { return IsEqualGuid(riid, IID_IExportFilter) ? S_OK : E_NOTIMPL; }

const WCHAR *iQVXliffFilter::GetFindingText(int kind) {
  // The value of the kind itself is added, not its distance from kRefMismatch: a kind of value 2
  // within the range gives text 203. Kinds outside the range are answered with their id.
  if (kind >= kRefMismatch && kind <= kRefMoved) return Text(201 + static_cast<UINT>(kind));
  return GetFindingId(kind);
}

// ---- script members ----------------------------------------------------------------------

HRESULT iQVXliffFilter::Construct(DISPPARAMS *, VARIANT *result) {
  iQVXliffFilter *fresh = nullptr;
  try {
    fresh = new iQVXliffFilter;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  HRESULT hr = VariantSetDispatch(result, fresh->AsDispatch());
  // The local reference is dropped whether or not the variant could be set; after success the
  // object lives by the variant's reference.
  fresh->Release();
  return hr;
}

// ---- the settings page ---------------------------------------------------------------------

void iQVXliffFilter::FillControls(HWND window) { UpdateCmdUI(window, CMDUI_WRITE); }
// Filling and reading use the same handlers. With CMDUI_WRITE they copy the filter's state into
// the boxes; with 0 they take the other branch and copy the boxes back.
void iQVXliffFilter::ReadControls(HWND window) { UpdateCmdUI(window, 0); }

// The parameter's value is itself the CmdUI pointer. SetRefTagSettings takes both settings at
// once, so the other one is passed back unchanged here and in OneErrorState.
void iQVXliffFilter::ValidateState(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  if (ui->flags & CMDUI_WRITE)
    ui->SetCheck(ValidateRefTags() ? 1 : 0);
  else
    SetRefTagSettings(ui->GetCheck() != 0, OneErrorRefTags());
}

void iQVXliffFilter::OneErrorState(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  if (ui->flags & CMDUI_WRITE)
    ui->SetCheck(OneErrorRefTags() ? 1 : 0);
  else
    SetRefTagSettings(ValidateRefTags(), ui->GetCheck() != 0);
}

// This box is disabled in every user mode, and its state is neither shown nor read.
void iQVXliffFilter::SdlxliffState(WPARAM *, LPARAM *lParam) { reinterpret_cast<CmdUI *>(*lParam)->Enable(0); }

void iQVXliffFilter::SkipState(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  DWORD mode = UserMode();
  // The box is usable for modes 4 to 99 only; 3 and 100 disable it. The flag is still copied in
  // either direction when it is disabled, and the next Open sets it anew from the extension.
  ui->Enable(mode >= 4 && mode <= 99);
  if (ui->flags & CMDUI_WRITE)
    ui->SetCheck(sdlxliff ? 1 : 0);
  else
    sdlxliff = ui->GetCheck() != 0;
}
