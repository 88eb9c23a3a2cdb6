// iQVMxliffFilter: the import filter of the module QVMxliffFilter for MXLIFF files
// (extension "mxliff", the MXLIFF 2.0 namespace declared under the prefix "m" on the
// root). Everything about the XLIFF structure is the XLIFF filter base; the filter adds
// recognition and the locked and edited states that MXLIFF keeps on its units.
#pragma once
#include "statefilter.h"

QV_DEFINE_GUID(CLSID_QVMxliffFilter, 0x8E0661C0, 0x43E4, 0x872B, 0xF6, 0xB0, 0x36, 0x34, 0xA8, 0x0C, 0x0F, 0xDD);
inline constexpr WCHAR kMxliffProgId[] = u"Quorvix.QVMxliffFilter";
inline constexpr WCHAR kMxliffNamespace[] = u"http://www.memsource.com/mxlf/2.0";

// The module's interface texts.
bMultiLangModule &MxliffTexts();

// Accepts a document whose root element "xliff" declares the MXLIFF 2.0 namespace as
// "xmlns:m".
class CMXLFWalk final : public bRootMarkWalk {
 public:
  CMXLFWalk() : bRootMarkWalk(u"xmlns:m", kMxliffNamespace) {}
};

class iQVMxliffFilter final : public bXLIFFStateFilter {
 public:
  // Presence bits of ReadMxliffState.
  enum : DWORD { kLockOrEdit = 1, kConfirmed = 2 };
  // State bits of ReadMxliffState.
  enum : DWORD { kLocked = 1, kLevelEdited = 2 };

  iQVMxliffFilter();

  // ---- IImportSegmentInfo ----
  HRESULT GetProperty(ULONG index, DWORD id, void *buffer, ULONG *size) override;
  // ---- IPersist ----
  HRESULT GetClassID(CLSID *clsid) override;
  // ---- script members this filter does not serve ----
  HRESULT MemberOpenFile(WORD flags, DISPPARAMS *params, VARIANT *result) override;
  HRESULT MemberResultPage(WORD flags, DISPPARAMS *params, VARIANT *result) override;

  // The MXLIFF attributes of a unit: the presence bits (0 when it has none of
  // "m:locked", "m:level-edited" and "m:confirmed"), the state bits into state.
  DWORD ReadMxliffState(IQVXmlNode *unit, DWORD *state);

 protected:
  bRootMarkWalk *NewMarkWalk() override { return new CMXLFWalk; }
  bXLIFFStateFilter *NewFilter() override { return new iQVMxliffFilter; }
};
