// The consistency engines. biQVPlugIn collects a compact record of every segment of a
// file (or of the whole run), groups the records by their source words, and reports the
// members of every group whose translations differ, proposing the majority translation
// and keeping the group's texts for the difference markers. iQVPlugInNormal checks the
// target language (same source, different translations); iQVPlugInInvers runs the same
// engine on exchanged records (same translation, different sources).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <interfaces/errorlist.h>
#include <interfaces/language.h>
#include <interfaces/node.h>
#include <interfaces/plugin.h>
#include "objects/ptrlistpool.h"
#include "objects/seqpool.h"
#include "objects/strpool.h"
#include "objects/unk.h"
#include "objects/leafnode.h"
#include "pluginshell/checkplugin.h"
#include "markers.h"
#include "settings.h"
#include "windows/cmdui.h"

QV_DEFINE_GUID(CLSID_QVUniformNormal, 0xBA1395D1, 0xAAC0, 0x44B7, 0xBC, 0xC3, 0xE1, 0x1C, 0x5B, 0xDC, 0xAF, 0xB3);
QV_DEFINE_GUID(CLSID_QVUniformInvers, 0x43A205E2, 0xBC63, 0x45C5, 0xA9, 0xF4, 0x99, 0xE6, 0x01, 0x41, 0xE8, 0xD5);

struct ILogFile;
class CBlindGroupBox;
class iQVPlugInInvers;

using WordList = const WCHAR *const *;

// The current document's source (or target) file name of the list, pooled; null when the
// list has none. The buffer grows while the list answers that it is too small.
const WCHAR *PoolListFileName(IErrorList *list, bool target, tStrPool<WCHAR> &pool);

// One collected segment.
struct HOLD_SEGMENT {
  int32_t segment;
  WordList sourceWords;
  WordList targetWords;
  const WCHAR *sourceText;
  const WCHAR *targetText;
  const WCHAR *sourceFile;  // "" when none
  const WCHAR *targetFile;  // null when none
  IUnknown *importFilter;   // held by the engine's list of kept filters
  uint32_t segmentInfo;
  int32_t matchValue;
  uint32_t filtered;
  // Kept beside the record so that grouping never counts a list twice.
  UINT sourceCount;
  UINT targetCount;
  UINT sourceOrdinal;  // the pool's ordinal of the source list: the grouping order
};

// The groups of one evaluation.
class CGroups {
 public:
  struct GRPITEM {
    UINT record;
    UINT weight;  // 0 .. 100
    UINT wordTotal;
    UINT wordsKept;
  };
  struct _GROUP_ITEM {
    UINT first;
    UINT count;
    UINT same;
    UINT filtered;
  };

  explicit CGroups(UINT records) { groups.reserve(records); }
  static bool IsValid(const _GROUP_ITEM &g) { return g.count >= 2 && g.filtered < g.count; }
  // A new empty group, or the last one emptied when it is not valid.
  void Start();
  void Add(UINT record, bool same, bool filtered);
  void SetWeight(UINT weight, UINT total, UINT kept);
  // Drops the last group when it is not valid.
  void Finish();
  UINT Count() const { return static_cast<UINT>(groups.size()); }
  const _GROUP_ITEM &Group(UINT g) const { return groups[g]; }
  _GROUP_ITEM &Last() { return groups.back(); }
  GRPITEM &Member(UINT m) { return members[m]; }
  UINT MemberTotal() const { return static_cast<UINT>(members.size()); }

 private:
  std::vector<GRPITEM> members;
  std::vector<_GROUP_ITEM> groups;
};

// The engine behind both checks.
class biQVPlugIn : public bCheckPlugIn, public vLeafNode, public vUIwnd {
 public:
  explicit biQVPlugIn(const CHECK_IDENTITY &identity);
  ~biQVPlugIn() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // ---- IPlugIn: unlike the shell's, the engine answers as its page (S_FALSE for the host
  // it holds) and takes the language only from a new host ----
  HRESULT SetHost(IUnknown *host) override;
  // ---- IProcessSegments ----
  HRESULT SetLanguages(IParseTable *source, IParseTable *target) override;
  HRESULT ProcessSegment(SEGMENT_DATA *data) override;
  HRESULT CheckSegment(SEGMENT_DATA *data, IUnknown *sink, IUnknown **result) override;
  HRESULT BeginFile(IErrorList *list, IProgress *progress) override;
  HRESULT EndFile(IProgress *progress) override;
  HRESULT BeginRun(IErrorList *list, IProgress *progress) override;
  HRESULT EndRun(IProgress *progress) override;
  // ---- INode: the next node is the inverse engine when there is one ----
  HRESULT GetNext(INode **node) override;
  // ---- the page base: the engine's own page on template 103 ----
  UINT PageTemplate() override;
  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void OnInitDialog() override;
  void OnNcDestroy() override;
  void ExchangeControl(WPARAM *wParam, LPARAM *lParam);
  void OnPartialClick(WPARAM *wParam, LPARAM *lParam);
  void OnNumberChange(WPARAM *wParam, LPARAM *lParam);
  void OnPageDestroy(WPARAM *wParam, LPARAM *lParam);

  // The property page that the page's group box holds: in the basic user mode the page
  // shows it inside the group box and applies and closes it when the page closes. An
  // engine with a whole-text listing of its own gives it that listing's page; the engines
  // of this module's main object hold none.
  void SetInnerPage(IPropertyPage *page);
  CBlindGroupBox *Container() const { return container; }
  bool InnerPageShown() const { return innerShown; }

  // Own virtual operations.
  int IsBasicUserMode() const { return userMode == 0 ? 1 : 0; }
  // Groups and reports the held records.
  virtual void Evaluate(IProgress *progress);

  // The settings the main object pushes: numbers and a copy of the valid characters.
  void ApplySettings(const CONSISTENCY_SETTINGS &s) { settings = s; }
  const CONSISTENCY_SETTINGS &Settings() const { return settings; }
  CDeltaGroupCache &GroupCache() { return cache; }
  UINT HeldCount() const { return static_cast<UINT>(held.size()); }
  const HOLD_SEGMENT &Held(UINT i) const { return held[i]; }
  IParseTable *TargetLanguage() const { return targetLanguage; }

  // The words of text[0..length) by its class words, pooled; the list pooled as a whole.
  WordList SplitWords(const WCHAR *text, const DWORD *classes, UINT length, UINT *ordinal = nullptr);

  // Log line of the last evaluation (also when no log was there to take it).
  const std::u16string &LastStatistics() const { return lastStatistics; }

 protected:
  // What differs between the two engines.
  struct REPORTING {
    const WCHAR *identical;
    UINT identicalType;
    const WCHAR *similar;
    UINT similarType;
    bool proposes;
  };
  virtual const REPORTING &Reporting() const = 0;

  // Evaluates records[0..count) (exchanged by the inverse engine).
  void GroupAndReport(IProgress *progress, std::vector<HOLD_SEGMENT> &records);
  void EmptyCollection();
  void ReleaseRunObjects();

  CONSISTENCY_SETTINGS settings;
  iQVPlugInInvers *inverse = nullptr;  // not made in this module's build
  std::vector<HOLD_SEGMENT> held;

 private:
  friend class CEvaluation;
  void LinkPageMap();

  // A segment text kept until the collection is emptied. Texts are compared by their
  // words while grouping, so they are stored as they come, in chunks, and not pooled.
  const WCHAR *Keep(const WCHAR *text, UINT length);
  tStrPool<WCHAR> texts;  // file names and messages
  tSeqPool<WCHAR> words;
  std::vector<std::unique_ptr<WCHAR[]>> chunks;
  size_t chunkUsed = 0, chunkSize = 0;
  tPtrListPool<WCHAR> lists;
  std::vector<const WCHAR *> scratchWords;
  std::u16string scratchWord;
  std::vector<IUnknown *> keptFilters;
  IUnknown *currentFilter = nullptr;
  const WCHAR *sourceFile = u"";
  const WCHAR *targetFile = nullptr;
  IErrorList *errorList = nullptr;
  IParseTable *sourceLanguage = nullptr;
  IParseTable *targetLanguage = nullptr;
  CDeltaGroupCache cache;
  std::u16string lastStatistics;
  CBlindGroupBox *container = nullptr;
  IPropertyPage *innerPage = nullptr;
  bool innerShown = false;

  void ShowInnerPage();
  void CloseInnerPage();

  static MessageMap map_;
  static MessageMapEntry entries_[18];
};

class iQVPlugInNormal : public biQVPlugIn {
 public:
  static constexpr LONG kOrder = 821;
  iQVPlugInNormal();

 protected:
  const REPORTING &Reporting() const override;
};

class iQVPlugInInvers : public biQVPlugIn {
 public:
  static constexpr LONG kOrder = 822;
  iQVPlugInInvers();
  void Evaluate(IProgress *progress) override;

 protected:
  const REPORTING &Reporting() const override;
};
