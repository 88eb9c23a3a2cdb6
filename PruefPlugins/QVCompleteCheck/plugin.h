// iQVCompletenessPlugin: the completeness check. For every segment pair of a check run
// it finds empty targets, targets identical to their sources, translations out of
// proportion to their source, targets over a maximum length, partially translated
// segments and translated words of the list of words not to be translated. The object
// is also its own settings page ("qvcomp") and hands out a quick options page for one
// finding.
#pragma once
#include <string>
#include <string_view>
#include <vector>
#include <interfaces/errorlist.h>
#include <interfaces/language.h>
#include <interfaces/learning.h>
#include <interfaces/plugin.h>
#include "pluginshell/checkplugin.h"
#include "processparam.h"
#include "windows/blindgroup.h"
#include "windows/cmdui.h"
#include "xml/learneddata.h"

QV_DEFINE_GUID(CLSID_QVCompleteCheck, 0x2ED600AC, 0x5318, 0x441B, 0xB5, 0x1F, 0x26, 0x17, 0x04, 0x74, 0xCC, 0xDB);

class iQuickOptions;

// Counting modes.
enum : int { COUNT_CHARACTERS = 0, COUNT_WORDS = 1, COUNT_SEGMENT = 2, COUNT_USER = 3 };

// The settings as the page and the settings node hold them.
struct COMPLETE_SETTINGS {
  // A complete professional translation from English into German, Spanish or French has
  // 75% to 185% of its source's words; a target with half of them removed has less than 70%.
  WCHAR minFactor[32] = u"70";
  WCHAR maxFactor[32] = u"200";
  WCHAR minLength[32] = u"5";
  WCHAR targetLength[32] = u"";
  WCHAR shortLimit[256] = u"";
  WCHAR partialPercentage[32] = u"";
  int checkEmptyTarget = 0;
  int checkSourceEqualTarget = 0;
  int minExpansion = 1;
  int maxExpansion = 1;
  int ignoreTags = 0;
  int checkTargetLength = 0;
  int ignoreShort = 0;
  int excludeAcronyms = 0;
  int ignoreDigitWords = 0;
  int useUntranslatables = 0;
  int caseSensitive = 0;
  int checkPartial = 0;
  int mode = COUNT_WORDS;
  WCHAR ignoreCharacters[128] = u",.:;+-()[]{}<>!\"'";
  std::u16string userExpression = u"\\w+";
};

class iQVCompletenessPlugin : public bCheckPlugInInfo, public vUIwnd {
 public:
  static constexpr LONG kOrder = 831;

  iQVCompletenessPlugin();
  ~iQVCompletenessPlugin() override;

  // ---- IPlugIn: the shell's, and the check's services and learned data found ----
  HRESULT SetHost(IUnknown *host) override;
  // ---- IProcessSegments ----
  HRESULT SetLanguages(IParseTable *source, IParseTable *target) override;
  HRESULT ProcessSegment(SEGMENT_DATA *data) override;
  HRESULT CheckSegment(SEGMENT_DATA *data, IUnknown *sink, IUnknown **result) override;
  HRESULT BeginFile(IErrorList *list, IProgress *progress) override;
  HRESULT EndFile(IProgress *progress) override;
  HRESULT BeginRun(IErrorList *list, IProgress *progress) override;
  HRESULT EndRun(IProgress *progress) override;
  // ---- IPluginInfo, IPluginInfoEx: the texts, S_FALSE for an empty one ----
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
  COMPLETE_SETTINGS &Settings() { return settings; }
  static const WCHAR *ModeKey(int mode);
  void LoadValues(IQVXmlDocument *document, IQVXmlNode *element);
  void SaveValues(IQVXmlDocument *document, IQVXmlNode *element);
  // With a user mode of 1 or lower "Characters" and "User defined" are not offered.
  bool IsOptionAvailable(UINT control);
  void ValidateMode();
  // A change of the counting unit on the page: the three per-unit texts of the old unit
  // stored, those of the new one read.
  void SwitchMode(int mode);
  // The dialog template number for the current user mode.
  UINT TemplateNumber() const;
  // The control table's handler (both directions) and the unit buttons' clicks.
  void ExchangeControl(WPARAM *wParam, LPARAM *lParam);
  void OnUnitClick(WPARAM *wParam, LPARAM *lParam);

  // ---- the run ----
  void PrepareRun();  // the run numbers and the ignore set from the settings
  void FindServices();
  void LoadLearnedData();
  void BuildWordList();
  // The list file of words not to be translated: BOM, quotes, title line dropped.
  static void ReadWordListFile(const WCHAR *path, std::vector<std::u16string> &words);
  static void ReadWordListBytes(const BYTE *bytes, size_t n, std::vector<std::u16string> &words);
  static bool ReadWordListText(const WCHAR *text, size_t length, std::vector<std::u16string> &words);
  static std::u16string UnquoteField(const WCHAR *text, size_t length);

  void RunChecks(const SEGMENT_DATA &segment, ProcessParam &param);
  void CheckLengths(const SEGMENT_DATA &view, ProcessParam &param, int sourceCount, int targetCount);
  void CheckIdentity(const SEGMENT_DATA &view, ProcessParam &param);
  void CheckPartialTranslation(const SEGMENT_DATA &view, ProcessParam &param);
  // A normalised word (or text) on the list of words not to be translated.
  bool IsUntranslatableWord(const WCHAR *text, size_t length, bool caseSensitive) const;
  bool IsLearnedSegment(std::u16string_view text) const;
  // Whether learned data holds a segment at all (most runs have none to compare).
  bool HasLearnedSegments() const;
  // IsUntranslatableWord for the source's separated text (with runs of no-break spaces
  // collapsed too, when asked), looked up once per segment; a text longer than every
  // word of the list is not separated to the end.
  bool IsListedSource(ProcessParam &param, const SEGMENT_DATA &view, bool noBreak) const;
  const WCHAR *ModeName(int mode) const;

  // ---- reporting ----
  // A finding's value, made in place without an allocation. The first kRoom characters
  // are kept, enough for any cut to fewer.
  class CValue {
   public:
    static constexpr size_t kRoom = 256;
    CValue() { text[0] = 0; }
    CValue &Append(std::u16string_view part);
    CValue &Append(int number);
    // At most `most` (below kRoom) characters, never inside a surrogate pair.
    CValue &Cut(size_t most);
    // The text itself up to 32 characters, else its first 32 and " \u2026".
    CValue &Short(const WCHAR *from, size_t length);
    const WCHAR *Text() const { return text; }
    std::u16string_view View() const { return std::u16string_view(text, length); }

   private:
    WCHAR text[kRoom + 1];
    size_t length = 0;
  };
  struct FINDING {
    FINDING(const WCHAR *id, UINT message) : id(id), message(message) {}
    const WCHAR *id;
    UINT message;
    CValue value;
    bool display = false;
    bool sourceRange = false, targetRange = false;
    UINT sourceStart = 0, sourceEnd = 0, targetStart = 0, targetEnd = 0;
  };
  void AddFinding(int segment, const FINDING &finding);
  // An interface text of the findings: as looked up when the file began, else now.
  const WCHAR *RunText(UINT number) const;
  void RememberOmitted(int segment, const WCHAR *source, UINT length);
  // How much of a text a cut to at most `most` characters keeps: never half a surrogate pair.
  static size_t CutLength(const WCHAR *text, size_t length, size_t most);

  const std::vector<std::u16string> &Untranslatables() const { return untranslatables; }
  const CLearningData &Learned() const { return learned; }
  const std::u16string &LearnedPath() const { return learnedPath; }
  IAcronymCheck *AcronymCheck() const { return acronyms; }
  IErrorList *ErrorList() const { return errorList; }
  const std::vector<WCHAR> &IgnoreSet() const { return ignoreSet; }
  CBlindGroupBox *Panels() const { return panels; }
  const tArr<BYTE> &PanelState() const { return panelState; }
  size_t OmittedCount() const { return omitted.size(); }

  // Run numbers.
  int minLength = 0, minFactor = 0, maxFactor = 0, targetLimit = 0, shortLimit = 0, partialPercentage = 0;

 private:
  void LinkPageMap();
  void BuildPanels(HWND placeholder);
  void KeepPanelState();
  // Keeps the settings node of the last loading for a change of unit.
  void HoldSettings(IQVXmlDocument *document, IQVXmlNode *element);
  void ReleaseServices();
  void ReleaseLanguages();
  int CountForMode(ProcessParam &param, const SEGMENT_DATA &view, bool source);

  COMPLETE_SETTINGS settings;
  IParseTable *sourceLanguage = nullptr, *targetLanguage = nullptr;
  IErrorList *errorList = nullptr;
  IAcronymCheck *acronyms = nullptr;
  IUntranslatableExchange *untranslatableModule = nullptr;
  IOmittedTranslationLearning *learning = nullptr;
  std::vector<WCHAR> ignoreSet;
  std::vector<std::u16string> untranslatables, untranslatablesLower;  // both sorted
  CWordSet untranslatableSet, untranslatableLowerSet;                 // over them, for the run
  static constexpr UINT kRunTextCount = 25;
  const WCHAR *runTexts[kRunTextCount] = {};  // set when a file begins, read on the run's thread
  CLearningData learned;
  std::u16string learnedPath;
  struct OMITTED {
    int segment;
    std::u16string source;
  };
  std::vector<OMITTED> omitted;
  CCountExpression sourceExpression, targetExpression;
  iQuickOptions *quickOptions = nullptr;
  IQVXmlDocument *heldDocument = nullptr;
  IQVXmlNode *heldNode = nullptr;
  CBlindGroupBox *panels = nullptr;  // the panel layout's container while its window lives
  tArr<BYTE> panelState;             // its open and closed panels ("blind_state")

  static MessageMap map_;
  static MessageMapEntry entries_[31];
};
