// iQVFiguresPlugIn: the numbers check. It owns a source and a target set of number
// validators (slots of later kinds stay empty until they exist), the two number-flag
// tables, the settings of section "figures" and the error identifiers 1.2.x, and runs
// extraction, pairing and reporting per segment.
#pragma once
#include <algorithm>
#include <vector>
#include <interfaces/checkrun.h>
#include <interfaces/errorlist.h>
#include <interfaces/language.h>
#include <interfaces/logfile.h>
#include <interfaces/plugin.h>
#include "engine.h"
#include "quickopts.h"
#include "errorid/erroridtable.h"
#include "objects/alloc.h"
#include "objects/filteredtext.h"
#include "objects/unk.h"
#include "validator.h"
#include "windows/blindgroup.h"
#include "windows/cmdui.h"
#include "windows/proppage.h"

class iQVFiguresPlugIn : public bUnk,
                         public IPlugIn,
                         public IProcessSegments,
                         public IProcessValidate,
                         public IPersist,
                         public IPreparePack,
                         public IPluginInfoEx,
                         public biPropertyPage,
                         public vUIwnd,
                         public vBlindDelegate {
 public:
  static constexpr LONG kOrder = 811;
  // Plain numbers, written numbers, dates and times, amounts: a number a source writes as a
  // word ("two points") pairs with the target's digits.
  static constexpr DWORD kDefaultChecks = 29;
  static constexpr DWORD kDefaultOptions = 56;

  iQVFiguresPlugIn();
  ~iQVFiguresPlugIn() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // ---- IPlugIn (SetHost is IHostDepends::SetHost too) ----
  HRESULT SetHost(IUnknown *host) override;
  HRESULT SetLanguage(LANGID language) override;
  HRESULT GetOrder(LONG *order) override;
  // ---- IProcessSegments ----
  HRESULT SetLanguages(IParseTable *source, IParseTable *target) override;
  HRESULT ProcessSegment(SEGMENT_DATA *data) override;
  // The segment checked again for the finding of the error record (an ERROR_INFO); the
  // page of that finding (an iFigureOptions) for the caller.
  HRESULT CheckSegment(SEGMENT_DATA *data, IUnknown *record, IUnknown **result) override;
  HRESULT BeginFile(IErrorList *list, IProgress *progress) override;
  HRESULT EndFile(IProgress *progress) override;
  HRESULT BeginRun(IErrorList *list, IProgress *progress) override;
  HRESULT EndRun(IProgress *progress) override;
  // ---- IProcessValidate ----
  HRESULT ValidateSource(SEGMENT_DATA *, LONG, LONG *) override { return E_NOTIMPL; }
  // One side (side not 0: the source) looked at with the number and date validators: 0
  // nothing found, 1 numbers found, 3 the side is one number.
  HRESULT Validate(SEGMENT_DATA *data, LONG side, LONG *result) override;
  // ---- IPersist ----
  HRESULT GetClassID(CLSID *clsid) override;
  // ---- IPreparePack ----
  HRESULT Begin(int packing) override;
  HRESULT GetFileName(ULONG index, WCHAR *buffer, ULONG *size) override;
  HRESULT SetFileName(ULONG index, const WCHAR *path) override;
  // ---- IPluginInfo, IPluginInfoEx ----
  HRESULT GetErrorText(const WCHAR *id, WCHAR *buffer, ULONG *size) override;
  HRESULT GetErrorId(ULONG index, WCHAR *buffer, ULONG *size) override;
  HRESULT IsErrorEnabled(const WCHAR *id, int *enabled) override;
  // ---- IExtractIconW ----
  HRESULT GetIconLocation(UINT, LPWSTR, UINT, int *, UINT *) override { return E_NOTIMPL; }
  HRESULT Extract(LPCWSTR file, UINT iconIndex, HICON *large, HICON *small, UINT iconSize) override;

  // ---- the settings page: dialog 100 (the kinds, the panel container), 200 in user mode 0 ----
  static constexpr UINT kPageDialog = 100, kEmptyDialog = 200, kOptionsDialog = 1000, kContainer = 200;
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override {
    if (buffer && capacity > 0) buffer[0] = 0;
    return 0;
  }
  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override { LoadSettings(document, element); }
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override { SaveSettings(document, element); }
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void OnNcDestroy() override;
  // ---- vBlindDelegate ----
  void PaintPanel(HWND) override {}
  void PanelHidden(HWND panel) override;
  void PanelShown(HWND panel, BOOL firstTime) override;
  // ---- the page's map ----
  void ExchangeControl(WPARAM *wParam, LPARAM *lParam);
  void OnTypeRefresh(WPARAM *wParam, LPARAM *lParam);
  void OnShowAllErrors(WPARAM *wParam, LPARAM *lParam);
  // The dialog the page was built from (0 before).
  UINT TemplateChoice() const { return templateChoice; }
  CBlindGroupBox *Panels() const { return panels; }
  // The panel of the options (-1) or of a kind 0 to 10; -1 where there is none.
  int PanelIndex(int type) const { return panelIndex[type + 1]; }
  void SetShowExecPage(LONG value) { bshowexecpage = value; }

  // ---- settings ----
  void LoadSettings(IQVXmlDocument *document, IQVXmlNode *section);
  void SaveSettings(IQVXmlDocument *document, IQVXmlNode *section);
  // Sets the word with the bit-12 rule.
  void SetExecuteChecks(DWORD word);
  DWORD ExecuteChecks() const { return executechecks; }
  DWORD Options() const { return options; }
  void SetOptions(DWORD word) { options = word; }
  LONG ShowExecPage() const { return bshowexecpage; }
  const std::u16string &LineSeparators() const { return lineSeparators; }
  void SetUserModeForTest(DWORD mode) { userMode = mode; }
  INumValidate *SourceValidator(int type) const { return sources[type]; }
  INumValidate *TargetValidator(int type) const { return targets[type]; }
  iNumberFlags *SourceFlags() const { return sourceFlags; }
  iNumberFlags *TargetFlags() const { return targetFlags; }

  // The segment procedure with an emitter (the run's or a finder).
  void RunSegment(const SEGMENT_DATA &segment, vEmitError &emitter);
  // The page of the last single-segment check (null before the first).
  iFigureOptions *QuickOptions() const { return quickOptions; }

  // The common exclusions: the validator whose entries a run injects into both exclusion
  // validators (none while that kind is not built; tests give one).
  void SetCommonExclusions(INumValidate *validator);
  // Puts validators into the slots of a kind (either may be null; the plug-in takes a
  // reference on each and gives each its side's number flags).
  void SetValidator(int type, INumValidate *source, INumValidate *target);
  INumValidate *CommonExclusions() const { return excludeCommon; }
  DWORD ExclusionState() const { return exclusionState; }

 private:
  HRESULT FindValidatorNode(IQVXmlDocument *document, IQVXmlNode *section, INumValidate *validator, bool create,
                            IQVXmlNode **node);
  void ReleaseRun();
  void InjectExclusions();
  void UndoExclusions();
  // The formatting words of one side of the segment, or null (freed with the allocator).
  DWORD *FormattingWords(const SEGMENT_DATA &segment, int side, ULONG *count);
  LONG ValidateSide(const SEGMENT_DATA &segment, bool sourceSide);
  void WriteDebugLine(ILogFile *log, INumValidate *validator, _RESULT_NUMBER &result);

  IMalloc *allocator = nullptr;
  ErrorIdTable errorIds;
  DWORD executechecks = kDefaultChecks;
  DWORD exclusionState = 0, savedExclusionBit = 0;
  IParseTable *sourceLanguage = nullptr, *targetLanguage = nullptr;
  IErrorList *errorList = nullptr;
  ILogFile *logFile = nullptr;
  iNumberFlags *sourceFlags = nullptr, *targetFlags = nullptr;
  INumValidate *sources[NV_COUNT] = {};
  INumValidate *targets[NV_COUNT] = {};
  INumValidate *excludeCommon = nullptr;
  LONG bshowexecpage = -1;
  DWORD options = kDefaultOptions;
  std::u16string lineSeparators;
  CFilteredText sourceText, targetText;
  ULONG packIndex = 0, packBase = 0, packCount = 0;
  CEmitErrorProcess *emitter = nullptr;
  // Per-segment work lists, kept between segments.
  std::vector<_NUMBER_ITEM> sourceItems, targetItems;
  NUMBER_WORDS numberWords[2];  // of the run's languages, read in SetLanguages
  std::vector<_NUMBER_PAIR> pairs;
  PAIR_SCRATCH pairScratch;
  // The start rules of each side's validators for the extraction, and the validators of
  // this module they were asked of (found once per validator).
  START_RULE startRules[2][NV_COUNT];
  START_MASKS startMasks[2];
  bool masksMade[2] = {};
  INumValidate *ruleAsked[2][NV_COUNT] = {};
  iNumValidate *ruleOwner[2][NV_COUNT] = {};
  // What the rules of a side were made from: while it stays the same, they are kept from
  // segment to segment.
  struct RULE_KEY {
    DWORD checks = 0;
    iNumberFlags *flags = nullptr;
    INumValidate *validator[NV_COUNT] = {}, *partner[NV_COUNT] = {};
    iNumberFlags *ownFlags[NV_COUNT] = {};
    unsigned version[NV_COUNT] = {}, partnerVersion[NV_COUNT] = {};
  };
  RULE_KEY ruleKeys[2];
  bool rulesKept[2] = {};
  iNumValidate *RuleOwner(int side, int i, INumValidate *v);
  bool RulesKept(int side, INumValidate *const *validators, INumValidate *const *partners);
  void FindStartRules(int side, INumValidate *const *validators, INumValidate *const *partners);
  void MakeStartRules(int side, INumValidate *const *validators, INumValidate *const *partners,
                      START_RULE (&rules)[NV_COUNT]);
  // After a validator changed: its successor may have the address of one asked before.
  void ForgetStartRules() {
    std::fill(&ruleAsked[0][0], &ruleAsked[0][0] + 2 * NV_COUNT, nullptr);
    rulesKept[0] = rulesKept[1] = false;
  }
  std::vector<DWORD> sourceFormats, targetFormats;
  // The work of Validate, kept between calls.
  CFilteredText validateText;
  std::vector<_NUMBER_ITEM> validateItems;
  std::vector<_RESULT_NUMBER> validateResults;
  std::vector<unsigned char> validateUsed;
  iFigureOptions *quickOptions = nullptr;
  // The settings page.
  void LinkPageMap();
  void BuildContainer();
  void AddPanels();
  void ShowPanels();
  void StorePanelStates();
  HWND CreateValidatorPage(INumValidate *validator, bool giveHost);
  UINT templateChoice = 0;
  CBlindGroupBox *panels = nullptr;
  int panelIndex[12] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  static MessageMap map_;
  static MessageMapEntry entries_[37];
};
