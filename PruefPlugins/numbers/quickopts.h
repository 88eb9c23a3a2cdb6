// iFigureOptions: the page the numbers check hands back for one finding. It keeps the
// finding's page kind (also its dialog template), both sides' values and items, the
// validators of both sides with their number flags, and the correction the error list
// holds for the finding; through IEnumSuggest it offers the corrected text.
#pragma once
#include <string>
#include <vector>
#include <interfaces/plugin.h>
#include "engine.h"
#include "quickoptions.h"

class iFigureOptions : public iQuickOptions, public IEnumSuggest {
 public:
  // Page kinds: the kind of finding, and the dialog of the page.
  enum : int {
    kIdentical = 101, kMismatch = 102, kSourceFormat = 103, kTargetFormat = 104, kSourceMissing = 105,
    kTargetMissing = 106,
  };
  // The page kind of a finding kind the finder recognised, 0 for one without a page.
  static int PageKindOf(int findingKind);

  iFigureOptions();
  ~iFigureOptions() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // Per side the validators (references taken, the previous ones released) and the
  // side's number-flags table.
  void SetValidators(INumValidate *const *sources, INumValidate *const *targets, unsigned count,
                     iNumberFlags *sourceFlags, iNumberFlags *targetFlags);
  // The finding: page kind, link code and the finder's copies of the values and items
  // (a side the page kind does not keep is emptied).
  void SetFinding(int pageKind, int link, const CEmitErrorProcessSegment &finder);
  // Asks the host's error list for the stored correction of the finding.
  void LookUpCorrection(const ERROR_INFO &record);

  int PageKind() const { return pageKind; }
  int Link() const { return link; }
  const NUMBER_VALUE &Value(int side) const { return values[side]; }
  const _NUMBER_ITEM &Item(int side) const { return items[side]; }
  // The correction found (text empty and record zeroed when there is none).
  const REPLACEMENT &Correction() const { return correction; }
  const std::u16string &CorrectionText() const { return correctionText; }
  unsigned ValidatorCount() const { return static_cast<unsigned>(sources.size()); }
  // The suggestion of the page kind (empty when it cannot be written).
  std::u16string Suggestion();

  // ---- IEnumSuggest ----
  HRESULT GetCount(ULONG *count) override;
  HRESULT GetSuggestion(ULONG index, IMalloc *allocator, WCHAR **text) override;

  // ---- the page base ----
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  bool Create(HWND parent) override;
  void OnInitDialog() override;
  void FillControls(HWND) override {}

 private:
  void Clear();
  void KeepSide(int side, const CEmitErrorProcessSegment &finder, bool withValue);
  // The item evaluated by its own validator and written by writer.
  std::u16string Rewrite(const _NUMBER_ITEM &item, iNumberFlags *flags, INumValidate *writer);

  int pageKind = 0;
  int link = -1;
  std::vector<INumValidate *> sources, targets;
  iNumberFlags *sourceFlags = nullptr, *targetFlags = nullptr;
  NUMBER_VALUE values[2];
  _NUMBER_ITEM items[2];
  // The page's own copies of the texts its values and items point to.
  std::u16string itemTexts[2], valueTexts[2][2];
  std::vector<DWORD> itemClasses[2];
  REPLACEMENT correction{};
  std::u16string correctionText;
};
