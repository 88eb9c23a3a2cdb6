// iQVPlugIn: the typography check. For every segment pair of a check run it prepares
// both texts (hidden elements taken out), loads the languages' character tables and
// sequence lists, and reports prohibited sequences, spaces at the segment's ends,
// multiple spaces, tabs, capital letters, spaces beside tags, invalid characters,
// slashes, dashes, punctuation marks, quotation marks, parentheses and apostrophes. The object is also its own settings page ("qvtypo").
#pragma once
#include <string>
#include <vector>
#include <interfaces/errorlist.h>
#include <interfaces/language.h>
#include <interfaces/node.h>
#include <interfaces/plugin.h>
#include <interfaces/segtextsource.h>
#include "objects/filteredtext.h"
#include "objects/leafnode.h"
#include "pairs.h"
#include "pluginshell/checkplugin.h"
#include "settings.h"
#include "tables.h"
#include "windows/blindgroup.h"
#include "windows/cmdui.h"

QV_DEFINE_GUID(CLSID_QVTypeCheck, 0x4A8C8536, 0xA98F, 0x4D45, 0x96, 0x3C, 0x56, 0x4B, 0x57, 0x31, 0x45, 0xC6);

// What the checks of one segment look at: the prepared texts with their class words and
// the objects that map prepared positions back to the texts as received.
struct SegmentCheckContext {
  const WCHAR *source = u"";
  const DWORD *sourceClasses = nullptr;
  UINT sourceLength = 0;
  const WCHAR *target = u"";
  const DWORD *targetClasses = nullptr;
  UINT targetLength = 0;
  const CFilteredText *sourceMap = nullptr;
  const CFilteredText *targetMap = nullptr;
  int segment = 0;
  CSegementSequence *sourceSequences = nullptr;
  CSegementSequence *targetSequences = nullptr;

  DWORD SourceClass(UINT i) const { return sourceClasses ? sourceClasses[i] : 0; }
  DWORD TargetClass(UINT i) const { return targetClasses ? targetClasses[i] : 0; }
};

class iTypoCorrection;

class iQVPlugIn : public bCheckPlugInInfo, public vLeafNode, public vUIwnd {
 public:
  static constexpr LONG kOrder = 861;

  iQVPlugIn();
  ~iQVPlugIn() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // ---- INode: a leaf without a next sibling ----
  HRESULT GetNext(INode **node) override { return None(node, E_NOINTERFACE); }
  // ---- IProcessSegments ----
  HRESULT SetLanguages(IParseTable *source, IParseTable *target) override;
  HRESULT ProcessSegment(SEGMENT_DATA *data) override;
  HRESULT CheckSegment(SEGMENT_DATA *data, IUnknown *sink, IUnknown **result) override;
  HRESULT BeginFile(IErrorList *list, IProgress *progress) override;
  HRESULT EndFile(IProgress *progress) override;
  HRESULT BeginRun(IErrorList *list, IProgress *progress) override;
  HRESULT EndRun(IProgress *progress) override;
  // ---- IPluginInfo, IPluginInfoEx ----
  HRESULT GetErrorText(const WCHAR *id, WCHAR *buffer, ULONG *size) override;
  HRESULT IsErrorEnabled(const WCHAR *id, int *enabled) override;

  // ---- the page base ----
  UINT PageTemplate() override;
  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void OnInitDialog() override;
  void OnNcDestroy() override;

  // ---- settings ----
  TYPO_SETTINGS &Settings() { return settings; }
  void LoadValues(IQVXmlDocument *document, IQVXmlNode *element);
  void SaveValues(IQVXmlDocument *document, IQVXmlNode *element);
  DWORD ModeWord() const { return modeWord; }
  void SetModeWord(DWORD word) { modeWord = word; }
  // The page mode the host gave (0 compact page).
  int PageMode() const { return pageMode; }
  void SetPageMode(int mode) { pageMode = mode; }
  // The section container of the shown full page, or null.
  CBlindGroupBox *Panels() const { return panels; }
  void ExchangeControl(WPARAM *wParam, LPARAM *lParam);
  void OnCommand(WPARAM *wParam, LPARAM *lParam);
  // "Show found" and "Show missing" appear only in the page modes 4 to 99.
  bool IsControlShown(UINT id);

  // ---- tables (source 0, target 1) ----
  const CCharTable &Punctuation(int side) const { return punctuation[side]; }
  const CCharTable &Parentheses(int side) const { return parentheses[side]; }
  const CCharTable &Quotation(int side) const { return quotation[side]; }
  const CCharTable &Apostrophe(int side) const { return apostrophe[side]; }
  const CSequenceList &Allowed(int side) const { return allowed[side]; }
  const CSequenceList &Prohibited(int side) const { return prohibited[side]; }
  const std::u16string &NumberCharacters() const { return numberCharacters; }
  void ResetTables();

  // ---- slash exclusion file ----
  void ReadExclusionFile();
  static void ReadExclusionText(WCHAR *text, UINT length, std::vector<std::u16string> &entries);
  const std::vector<std::u16string> &Exclusions() const { return exclusions; }

  // ---- the checks of one segment ----
  void RunChecks(SegmentCheckContext &context);
  void ReportProhibited(const SegmentCheckContext &context);
  void CheckSpaceAtEnd(const SegmentCheckContext &context);
  void CheckSpaceAtBeginning(const SegmentCheckContext &context);
  void CheckMultipleSpaces(const SegmentCheckContext &context);
  void CheckTabs(const SegmentCheckContext &context);
  void CheckCapital(const SegmentCheckContext &context);
  void CheckSpacesBesideTags(const SegmentCheckContext &context);
  void CheckInvalidCharacters(const SegmentCheckContext &context);
  void CheckSlash(const SegmentCheckContext &context);
  void CheckDashes(const SegmentCheckContext &context);
  // Kinds of the pair checks: 0 punctuation marks, 1 quotation marks, 2 parentheses, 3 apostrophes.
  void CheckPairs(const SegmentCheckContext &context, int kind);
  bool StandsInSource(const SegmentCheckContext &context, UINT a, UINT b) const;
  bool IsInvalidCharacter(DWORD word) const;

  // ---- reporting ----
  struct FINDING {
    UINT text = 0;
    const WCHAR *value = nullptr;
    bool code = false;  // check code and probability set
    int checkCode = 0;
    int probability = 0;
    bool sourceRange = false, targetRange = false;
    int sourceStart = -1, sourceEnd = -1, targetStart = -1, targetEnd = -1;
    int state = -1;
    bool valueAlways = false;  // the value flag even for an empty value
  };
  void Report(const SegmentCheckContext &context, const FINDING &finding);
  void ProposeReplacement(const SegmentCheckContext &context, int start, int end, const WCHAR *text, UINT length);
  static const WCHAR *ErrorIdOf(UINT text);
  IErrorList *ErrorList() const { return errorList; }
  IParseTable *TargetLanguage() const { return targetLanguage; }
  // The correction page last handed out, or null.
  iTypoCorrection *CorrectionPage() const { return correctionPage; }

 private:
  void LinkPageMap();
  void SetupRun();
  void ReleaseTextSource();
  void ReleaseLanguages();
  // Prepares both texts of a segment into the context; true when a text source filled the record.
  bool Prepare(const SEGMENT_DATA &segment, SEGMENT_TEXT_RECORD &record, SegmentCheckContext &context);
  void LanguageName(IParseTable *language, WCHAR *buffer, ULONG capacity) const;
  void BuildPanels(HWND placeholder);
  void KeepPanelState();
  void UpdateSections();

  TYPO_SETTINGS settings;
  DWORD modeWord = 0x20000;
  int pageMode = 1;
  IParseTable *sourceLanguage = nullptr, *targetLanguage = nullptr;
  IErrorList *errorList = nullptr;
  ISegmentTextSource *textSource = nullptr;
  iTypoCorrection *correctionPage = nullptr;
  CFilteredText sourceText, targetText;
  CCharTable punctuation[2], parentheses[2], quotation[2], apostrophe[2];
  CSequenceList allowed[2], prohibited[2];
  CSegementSequence sourceSequences, targetSequences;
  std::u16string numberCharacters;
  std::vector<std::u16string> exclusions;
  // Working lists of the pair checks, kept between segments.
  CPairFinder pairFinder;
  std::vector<POSFOUND> sourceFound, targetFound;
  std::vector<CTS_PAIR> sourcePairs, targetPairs;
  std::vector<PAIR_ALIGN> alignment;
  std::vector<int> unmatchedPairs, sourcePairUse;
  std::vector<char> pairSeen;
  std::u16string pairValue;
  std::u16string countCharacters[2];
  std::vector<UINT> countPositions[2];
  std::u16string scratch;  // per-object scratch of the reporting routines (one thread per object)
  CBlindGroupBox *panels = nullptr;
  tArr<BYTE> panelState;

  static MessageMap map_;
  static MessageMapEntry entries_[67];
};
