// The script enumerator of a filter's segments.
#include "enumsegments.h"

#include "automation/dispargs.h"
#include "objects/alloc.h"

namespace {
// Lets a script read a filter's segments by number: names become ids through the member list, and
// InvokeEx answers the count or the text of one side. Text fetches both sides from the filter into
// the enumerator's own heap, passes on the wanted one and frees the rest with it. A fetch that
// does not give S_OK reaches the script as an empty string, not as an error.
const WCHAR kMembers[] = u"length,Source,Target";
// The order must match kMembers, whose first name has the id 3: length 3, Source 4, Target 5.
enum : DISPID { kLength = 3, kSource, kTarget };
}  // namespace

iEnumSegments::iEnumSegments(IImportFilter *f) : filter(f), heap(new iMallocHeap) {
  if (filter) filter->AddRef();
}

iEnumSegments::~iEnumSegments() {
  if (filter) filter->Release();
  heap->Release();
}

HRESULT iEnumSegments::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!id) return E_POINTER;
  return FindDispIDInList(name, grfdex, id, 0, kMembers);
}

HRESULT iEnumSegments::Text(DISPPARAMS *params, VARIANT *result, bool target) {
  // The default of -1 sends a call without an index to the empty string below.
  INT index = GetDispArgInt(0, params, -1);
  WCHAR *texts[2] = {};
  DWORD *marks[2] = {};
  HRESULT hr = index < 0 || !filter ? E_FAIL
                                    : filter->GetSegment(static_cast<ULONG>(index), heap, &texts[0], &marks[0],
                                                         &texts[1], &marks[1]);
  if (hr != S_OK) return VariantSetString(result, u"");
  hr = VariantSetString(result, texts[target ? 1 : 0]);
  // Both sides are freed whichever was asked for, and only after the text has gone into the
  // result.
  for (int k = 0; k < 2; ++k) {
    heap->Free(texts[k]);
    heap->Free(marks[k]);
  }
  return hr;
}

HRESULT iEnumSegments::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                EXCEPINFO *excep, IServiceProvider *caller) {
  try {
    switch (id) {
      case kLength: {
        if (!result) return S_OK;
        ULONG count = 0;
        if (!filter || filter->GetSegmentCount(&count) != S_OK) count = 0;
        return VariantSetUInt(result, count);
      }
      case kSource:
      case kTarget:
        if (!result) return S_OK;
        return Text(params, result, id == kTarget);
      default:
        return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
    }
  } catch (...) {
    return E_FAIL;
  }
}
