// The MXLIFF filter: identity, the script members it leaves to the import-filter base,
// and the segment properties from the MXLIFF attributes of each unit.
#include "mxlifffilter.h"

#include <string>
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "xmlfile.h"

// Answers some segment properties from the "m:" attributes of a unit and passes the others to the
// XLIFF base. GetProperty fetches the unit by index, ReadMxliffState turns its attributes into
// presence and state bits, and the presence bits decide whether this filter or the base replies.
bMultiLangModule &MxliffTexts() {
  static bMultiLangModule texts;
  return texts;
}

iQVMxliffFilter::iQVMxliffFilter() : bXLIFFStateFilter(u"mxlf", &MxliffTexts(), u"mxliff") {}

HRESULT iQVMxliffFilter::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_QVMxliffFilter;
  return S_OK;
}

HRESULT iQVMxliffFilter::MemberOpenFile(WORD flags, DISPPARAMS *params, VARIANT *result) {
  return bQVImportPlugin::MemberOpenFile(flags, params, result);
}

HRESULT iQVMxliffFilter::MemberResultPage(WORD flags, DISPPARAMS *params, VARIANT *result) {
  return bQVImportPlugin::MemberResultPage(flags, params, result);
}

DWORD iQVMxliffFilter::ReadMxliffState(IQVXmlNode *unit, DWORD *state) {
  *state = 0;
  DWORD presence = 0;
  if (!unit) return 0;
  std::u16string value;
  if (ReadAttribute(unit, u"m:locked", Heap(), value)) {
    // Only the exact text "true" sets the state bit; another value still marks the attribute as
    // present, so m:locked="false" gives presence 1 and state 0.
    if (value == u"true") *state |= kLocked;
    presence |= kLockOrEdit;
  }
  if (ReadAttribute(unit, u"m:level-edited", Heap(), value)) {
    if (value == u"true") *state |= kLevelEdited;
    presence |= kLockOrEdit;
  }
  if (ReadAttribute(unit, u"m:confirmed", Heap(), value)) presence |= kConfirmed;
  return presence;
}

HRESULT iQVMxliffFilter::GetProperty(ULONG index, DWORD id, void *buffer, ULONG *size) {
  if (!buffer || !size) return E_POINTER;
  if (index >= Segments().Count()) return E_INVALIDARG;
  // Context match, new translation and machine translation have no MXLIFF answer.
  if (id < 12 || id > 20 || id == 14 || id == 16 || id == 18)
    return bXLIFFImportPlugin::GetProperty(index, id, buffer, size);
  DWORD state = 0;
  // Guarded passes on an HRESULT, so presence is folded into S_OK or S_FALSE while the state bits
  // come back through the captured variable.
  HRESULT read = Guarded([&]() -> HRESULT { return ReadMxliffState(UnitOf(index), &state) ? S_OK : S_FALSE; });
  if (FAILED(read)) return read;
  if (read == S_FALSE) return bXLIFFImportPlugin::GetProperty(index, id, buffer, size);
  switch (id) {
    case 19: return WriteLongValue(buffer, size, (state & kLevelEdited) ? 2 : 0);
    case 20: return WriteSizedValue(buffer, *size, (state & kLocked) ? 1 : 0);
    // Ids 12, 13, 15 and 17 read as 0 once the unit has one of the three attributes, even
    // m:confirmed alone.
    default: return WriteSizedValue(buffer, *size, 0);
  }
}
