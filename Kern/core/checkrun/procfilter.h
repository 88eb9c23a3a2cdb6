// The built-in segment filter: holds segments back by index range, match value and
// category, reports held-back unsegmented text with letters as a missing target, and
// hands out the filter chain that its source/target options ask for. It is its own settings
// page: the controls each user mode may use, in panels of a collapsible group box.
#pragma once
#include <vector>
#include <interfaces/checkrun.h>
#include <interfaces/errorlist.h>
#include <interfaces/importfilter.h>
#include <interfaces/node.h>
#include <interfaces/plugin.h>
#include "objects/node.h"
#include "objects/unk.h"
#include "windows/blindgroup.h"
#include "windows/cmdui.h"
#include "windows/proppage.h"
#include "objects/nodenone.h"

class iProcessFilterChain;
struct IQVXmlDocument;
struct IQVXmlNode;

QV_DEFINE_GUID(CLSID_ProcessFilter, 0x45B82791, 0xA828, 0x483E, 0xA1, 0x3E, 0x7B, 0xD6, 0x1B, 0xBF, 0x12, 0x0C);

// Fills the record (zeroed first) from the segment information; always succeeds.
void ReadSegmentProperties(ULONG index, IImportSegmentInfo *info, SEGMENT_PROPERTIES *properties);
// The letter test of unsegmented text.
bool IsFilterLetter(WCHAR c);

enum : LONG {
  PROCF_UNSEGMENTED = 0x1,
  PROCF_VALIDATE = 0x2,
  PROCF_VALIDATE_SOURCE = 0x4,
  PROCF_REPORT_MISSING = 0x8,
  PROCF_MATCHRANGE = 0x10,
  PROCF_TARGET_BOTH = 0x20,
  PROCF_SOURCE_BOTH = 0x40,
  PROCF_INVERT = 0x80,
  PROCF_CATEGORY_FIRST = 0x100,  // one bit per category up to 0x10000
  PROCF_NEVER = 0x2A00,          // exact match, recurring, alignment: never hold back
  PROCF_LOCKABLE = 0x1FF10,
  PROCF_DEFAULT = 27,
};

struct PROCESS_FILTER_VALUES {
  LONG lowMatch = 0;
  LONG highMatch = 100;
  LONG options = PROCF_DEFAULT;
  LONG presetMask = 0;
  LONG unlock = 0;
  LONG admin = 0;
  ULONG firstIndex = 0;
  ULONG lastIndex = 0xFFFFFFFF;
};

// Whether the settings page shows a control in a user mode (ids 0, -1 and 0xFFFF always).
bool IsFilterControlAvailable(UINT id, DWORD userMode);

class iProcessFilter final : public bUnk,
                             public IPlugIn,
                             public tNodeNone<>,
                             public IProcessSegments,
                             public IProcessFilter,
                             public IProcessFilterOptions,
                             public IPersist,
                             public IPluginInfoEx,
                             public biPropertyPage,
                             public biOptional,
                             public vUIwnd,
                             public vBlindDelegate {
 public:
  enum : UINT {
    kTemplate = 128,
    kPlaceholder = 100,
    kReportMissing = 108,
    kSkipUnsegmented = 103,
    kPassSkipped = 104,
    kValidateSource = 105,
    kValidateTarget = 106,
    kValidators = 107,
    kMatchRange = 109,
    kLowMatch = 110,
    kLowMatchSpin = 111,
    kHighMatch = 101,
    kHighMatchSpin = 102,
    kMatchUnlock = 209,
    kSourceIsSource = 113,
    kSourceIsTarget = 114,
    kTargetIsSource = 115,
    kTargetIsTarget = 116,
    kCategoryFirst = 120,  // 120 ... 129, the unlock boxes 220 ... 229
    kInvert = 128,
    kIndexRange = 150,
    kFirstIndex = 151,
    kFirstIndexSpin = 152,
    kLastIndex = 153,
    kLastIndexSpin = 154,
    kPassPanel = 12803,
  };

  iProcessFilter();
  ~iProcessFilter() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // IPlugIn and IHostDepends: the page base keeps the host.
  HRESULT SetHost(IUnknown *host) override;
  HRESULT SetLanguage(LANGID) override { return E_NOTIMPL; }
  HRESULT GetOrder(LONG *) override { return E_NOTIMPL; }
  // IProcessSegments
  HRESULT SetLanguages(IParseTable *, IParseTable *) override { return E_NOTIMPL; }
  HRESULT ProcessSegment(SEGMENT_DATA *) override { return S_OK; }
  HRESULT CheckSegment(SEGMENT_DATA *, IUnknown *, IUnknown **) override { return E_NOTIMPL; }
  HRESULT BeginFile(IErrorList *, IProgress *) override { return E_NOTIMPL; }
  HRESULT EndFile(IProgress *) override { return E_NOTIMPL; }
  HRESULT BeginRun(IErrorList *list, IProgress *progress) override;
  HRESULT EndRun(IProgress *progress) override;
  // IProcessFilter
  HRESULT SkipSegment(SEGMENT_PROPERTIES *properties, SEGMENT_DATA *data) override;
  HRESULT SkipSegmentRecord(SEGMENT_DATA *data) override;
  HRESULT SetRunPlugins(IProcessSegments **plugins, DWORD count) override;
  // IProcessFilterOptions
  HRESULT SetOption(DWORD property, LONG value, LONG force) override;
  // IPersist
  HRESULT GetClassID(CLSID *clsid) override;
  // IPluginInfo, IPluginInfoEx
  HRESULT GetErrorText(const WCHAR *id, WCHAR *buffer, ULONG *size) override;
  HRESULT GetErrorId(ULONG index, WCHAR *buffer, ULONG *size) override;
  HRESULT IsErrorEnabled(const WCHAR *id, int *enabled) override;

  // The settings: read from and written to the page's settings element.
  using biPropertyPage::LoadValues;
  using biPropertyPage::SaveValues;
  HRESULT LoadValues(IQVXmlNode *node, bool advanced);
  HRESULT SaveValues(IQVXmlDocument *document, IQVXmlNode *node, bool advanced);
  void PutInOrder(bool advanced);
  PROCESS_FILTER_VALUES &Values() { return values; }
  // Modes 4 to 99 read and write the index range and the source/target options.
  bool Advanced() const { return UserModeLevel(&userMode) > 0; }

  // ---- the settings page (procfilterpage.cpp) ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void OnInitDialog() override;
  // The group box's notifications change nothing.
  void PaintPanel(HWND) override {}
  void PanelHidden(HWND) override {}
  void PanelShown(HWND, BOOL) override {}
  // The validators in use into list 107 (when the page window exists).
  void FillValidatorList();
  const CBlindGroupBox &Panels() const { return panels; }
  int PassPanel() const { return passPanel; }
  void OnControlState(WPARAM *wParam, LPARAM *lParam);
  void OnClick(WPARAM *wParam, LPARAM *lParam);

 private:
  // Steps of the test; lockTest: the editing lock's option test.
  HRESULT Test(SEGMENT_PROPERTIES *properties, SEGMENT_DATA *data, bool lockTest);
  void ReportTargetMissing(const SEGMENT_DATA &data);
  void MakeValidatorsInUse();
  void ReleaseValidators(std::vector<IProcessValidate *> &list);
  HRESULT TakeHost(IUnknown *host);

  void LinkPageMap();
  void HideUnavailable(HWND window);
  void BuildPanels(HWND placeholder);

  PROCESS_FILTER_VALUES values;
  IErrorList *list = nullptr;
  std::vector<IProcessValidate *> validators;
  std::vector<IProcessValidate *> validatorsInUse;
  iProcessFilterChain *chain = nullptr;
  CBlindGroupBox panels;
  int passPanel = -1;

  static MessageMap map_;
  static MessageMapEntry entries_[57];
};
