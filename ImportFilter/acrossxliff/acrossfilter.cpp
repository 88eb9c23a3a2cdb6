// The Across XLIFF filter: identity and the segment properties from the Across state of
// each unit.
#include "acrossfilter.h"

#include <string>
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "objects/strings.h"
#include "xmlfile.h"

// Answers the segment properties 12 to 20 from two attributes of a unit and leaves the other ids
// to the XLIFF import base. GetProperty looks up the unit of the segment index, ReadAcrossState
// turns its attributes into two numbers, and the wanted property goes to the caller as 0 or 1. A
// unit with neither attribute falls back to the base as well.
bMultiLangModule &AcrossXliffTexts() {
  static bMultiLangModule texts;
  return texts;
}

iQVAcrossXliffFilter::iQVAcrossXliffFilter() : bXLIFFStateFilter(u"acrossxlf", &AcrossXliffTexts(), u"xlf", u"xliff") {}

HRESULT iQVAcrossXliffFilter::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_QVAcrossXliffFilter;
  return S_OK;
}

bool iQVAcrossXliffFilter::ReadAcrossState(IQVXmlNode *unit, int32_t *state, int32_t *flags) {
  *state = *flags = 0;
  if (!unit) return false;
  std::u16string value;
  bool found = false;
  if (ReadAttribute(unit, u"ax:state-id", Heap(), value)) {
    *state = WStrToInt(value.c_str());
    found = true;
  }
  if (ReadAttribute(unit, u"ax:state-flags", Heap(), value)) {
    *flags = WStrToInt(value.c_str());
    found = true;
  }
  return found;
}

HRESULT iQVAcrossXliffFilter::GetProperty(ULONG index, DWORD id, void *buffer, ULONG *size) {
  if (!buffer || !size) return E_POINTER;
  if (index >= Segments().Count()) return E_INVALIDARG;
  if (id < 12 || id > 20) return bXLIFFImportPlugin::GetProperty(index, id, buffer, size);
  int32_t state = 0, flags = 0;
  // The lambda turns the bool into S_OK or S_FALSE, so a unit without Across attributes stays
  // distinct from a failed read, which is returned as it is.
  HRESULT read = Guarded([&]() -> HRESULT { return ReadAcrossState(UnitOf(index), &state, &flags) ? S_OK : S_FALSE; });
  if (FAILED(read)) return read;
  if (read == S_FALSE) return bXLIFFImportPlugin::GetProperty(index, id, buffer, size);
  // With flags 0x0C000000 (bits 26 and 27) the ids 14 and 20 give 1, and 16 and 18 give 0.
  auto bit = [&](int32_t mask) { return (flags & mask) != 0 ? 1 : 0; };
  int32_t value = 0;
  switch (id) {
    case 12: value = state == kPerfectMatchState ? 1 : 0; break;
    case 14: value = bit(kContextMatch); break;
    case 16: value = bit(kNewTranslation); break;
    case 18: value = bit(kMachineTranslated); break;
    case 20: value = bit(kLocked); break;
    // Once the unit has a state these ids answer 0 and the base is not asked.
    default: break;  // exact match, recurring, alignment match, approved
  }
  return WriteSizedValue(buffer, *size, value);
}
