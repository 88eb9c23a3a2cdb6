// iQVAcrossXliffFilter: the import filter of the module QVAcrossXliffFilter for XLIFF
// files exported by Across (extension "xlf" or "xliff", "xmlns:ax" = "AcrossXliff" on the root).
// Everything about the XLIFF structure is the XLIFF filter base; the filter adds
// recognition and the segment states of the attributes "ax:state-id" and
// "ax:state-flags" of each unit.
#pragma once
#include "statefilter.h"

QV_DEFINE_GUID(CLSID_QVAcrossXliffFilter, 0x76460029, 0x1FA5, 0x6740, 0xB0, 0x83, 0x95, 0x3E, 0xD8, 0x07, 0x4C, 0x7C);
inline constexpr WCHAR kAcrossXliffProgId[] = u"Quorvix.QVAcrossXliffFilter";

// The module's interface texts.
bMultiLangModule &AcrossXliffTexts();

// Accepts a document whose root element "xliff" carries "xmlns:ax" = "AcrossXliff".
class CWalkAcrossValid final : public bRootMarkWalk {
 public:
  CWalkAcrossValid() : bRootMarkWalk(u"xmlns:ax", u"AcrossXliff") {}
};

class iQVAcrossXliffFilter final : public bXLIFFStateFilter {
 public:
  // Bits of "ax:state-flags" (counted from 0).
  enum : int32_t {
    kMachineTranslated = 1 << 24,
    kContextMatch = 1 << 26,
    kLocked = 1 << 27,
    kNewTranslation = 1 << 28,
  };
  static constexpr int32_t kPerfectMatchState = 4;

  iQVAcrossXliffFilter();

  // ---- IImportSegmentInfo ----
  HRESULT GetProperty(ULONG index, DWORD id, void *buffer, ULONG *size) override;
  // ---- IPersist ----
  HRESULT GetClassID(CLSID *clsid) override;

  // The Across state of a unit: false when it carries neither attribute; a missing one
  // reads as 0, as does a value that is not a number.
  bool ReadAcrossState(IQVXmlNode *unit, int32_t *state, int32_t *flags);

 protected:
  bRootMarkWalk *NewMarkWalk() override { return new CWalkAcrossValid; }
  bXLIFFStateFilter *NewFilter() override { return new iQVAcrossXliffFilter; }
};
