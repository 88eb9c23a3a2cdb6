// The common part of the filters that recognise their files by a root mark and read
// unit states: recognition, texts, error ids, the settings page and value widths.
#include "statefilter.h"

#include <cstring>
#include <new>
#include "automation/dispargs.h"
#include "lang/multilang.h"
#include "objects/guarded.h"

namespace {
// Ties the error ids to numbers in the range of the finding texts 201 to 205. The numbers do not
// follow the order of the ids, and 202 has no row.
const ERRORID_ROW kErrorRows[] = {
    {nullptr, 0},  // head row
    {u"2.2.1.3", 201},
    {u"2.2.1.4", 204},
    {u"2.2.1.5", 205},
    {u"2.2.2.4", 203},
};

enum : UINT { kValidateBox = 101 };
constexpr UINT kFileFilter = 102;
constexpr UINT kFirstFindingText = 201;
}  // namespace

MessageMap bXLIFFStateFilter::map_{};
// The second entry leads the update of control 101 to ValidateState, for filling and for reading
// alike.
MessageMapEntry bXLIFFStateFilter::entries_[2] = {
    MapEntry(kCmdUIPlaceholder, &bWnd::DispatchById),
    MapEntry(MessageKey(kValidateBox, kCmdUIPlaceholder), &bXLIFFStateFilter::ValidateState),
};

// The two extensions are kept as bare pointers, so the strings must outlive the filter. The error
// table is handed to the base in the body, once the member it points to has been built.
bXLIFFStateFilter::bXLIFFStateFilter(const WCHAR *section, bMultiLangModule *moduleTexts, const WCHAR *extension,
                                     const WCHAR *alternative)
    : bXLIFFImportPlugin(section, moduleTexts), errorIds(kErrorRows), extension(extension), alternative(alternative) {
  LinkMessageMap(map_, entries_);
  errorTable = &errorIds;
  fileFilterText = kFileFilter;
}

// Closing here happens while errorIds still exists; the base's errorTable points to it, and it is
// gone by the time the base destructor runs.
bXLIFFStateFilter::~bXLIFFStateFilter() { Close(); }

HRESULT bXLIFFStateFilter::CanOpen(const WCHAR *path, LONG *score) {
  if (!score) return E_POINTER;
  // The extension is checked first, so a file with a foreign one is never read.
  if (!PathHasExtension(path, extension) && !(alternative && PathHasExtension(path, alternative))) return S_FALSE;
  *score = 0;
  return Guarded([&]() -> HRESULT {
    bRootMarkWalk *walk = NewMarkWalk();
    *score = ScoreRootMark(path, walk);
    walk->Release();
    return S_OK;
  });
}

HRESULT bXLIFFStateFilter::GetFileFilter(IMalloc *allocator, WCHAR **text, ULONG *length, LONG *index) {
  // The base gets null for the index, because this class gives its own answer of -1 below.
  HRESULT hr = bXLIFFImportPlugin::GetFileFilter(allocator, text, length, nullptr);
  // Once the copy was tried, whatever came of it.
  if (allocator && text && length && index) *index = -1;
  return hr;
}

const WCHAR *bXLIFFStateFilter::GetFindingText(int kind) {
  // Text numbers are 201 plus the kind; a kind outside the range falls back to its id.
  if (kind >= kRefMismatch && kind <= kRefMoved) return Text(kFirstFindingText + static_cast<UINT>(kind));
  return GetFindingId(kind);
}

HRESULT bXLIFFStateFilter::Construct(DISPPARAMS *, VARIANT *result) {
  if (!result) return E_POINTER;
  bXLIFFStateFilter *fresh = nullptr;
  try {
    fresh = NewFilter();
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  if (!fresh) return E_OUTOFMEMORY;
  IDispatch *dispatch = nullptr;
  HRESULT hr = fresh->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch));
  // QueryInterface has taken its own reference, so this gives back the one from NewFilter. If the
  // query failed, the new filter goes away here.
  fresh->Release();
  if (FAILED(hr) || !dispatch) return E_OUTOFMEMORY;
  // Reached only on success; on failure the result stays untouched. VariantInit does not free an
  // earlier value, so the caller must pass a variant that holds none.
  VariantInit(result);
  result->vt = VT_DISPATCH;
  result->pdispVal = dispatch;
  return S_OK;
}

// ---- values --------------------------------------------------------------------------------

HRESULT bXLIFFStateFilter::WriteSizedValue(void *buffer, ULONG size, int32_t value) {
  switch (size) {
    case 1: *static_cast<uint8_t *>(buffer) = static_cast<uint8_t>(value); return S_OK;
    case 2: {
      auto narrow = static_cast<uint16_t>(value);
      // Copied bytewise, so the caller's buffer needs no particular alignment.
      std::memcpy(buffer, &narrow, sizeof narrow);
      return S_OK;
    }
    case 4: std::memcpy(buffer, &value, sizeof value); return S_OK;
    default: return TYPE_E_BUFFERTOOSMALL;
  }
}

// The size is read and written: a caller passing 8 gets 4 bytes written and 4 back. It must not be
// null.
HRESULT bXLIFFStateFilter::WriteLongValue(void *buffer, ULONG *size, int32_t value) {
  if (*size < sizeof(int32_t)) return TYPE_E_BUFFERTOOSMALL;
  std::memcpy(buffer, &value, sizeof value);
  *size = sizeof(int32_t);
  return S_OK;
}

// ---- the settings page ---------------------------------------------------------------------

void bXLIFFStateFilter::FillControls(HWND window) { UpdateCmdUI(window, CMDUI_WRITE); }
// Without CMDUI_WRITE the same handler runs in the other direction, from the check box to the
// settings.
void bXLIFFStateFilter::ReadControls(HWND window) { UpdateCmdUI(window, 0); }

// The lParam points to a value that is itself the CmdUI pointer, hence the two steps. When
// reading, the one-error setting is passed back as it was, because SetRefTagSettings takes both
// and this page has no box for it.
void bXLIFFStateFilter::ValidateState(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  if (ui->flags & CMDUI_WRITE)
    ui->SetCheck(ValidateRefTags() ? 1 : 0);
  else
    SetRefTagSettings(ui->GetCheck() != 0, OneErrorRefTags());
}
