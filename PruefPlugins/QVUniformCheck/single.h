// iSinglePlugin: the whole-text consistency listing. Over a whole run it collects a
// normalised source and target text of every segment; at the end it sorts the segments
// and reports each one as an entry of a listing, with a group number and colours for the
// segments that share their source with a neighbour. It runs as a check of its own.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include <interfaces/checkrun.h>
#include <interfaces/errorlist.h>
#include <interfaces/plugin.h>
#include "objects/filteredtext.h"
#include "objects/node.h"
#include "objects/strpool.h"
#include "objects/unk.h"
#include "windows/cmdui.h"
#include "windows/proppage.h"

QV_DEFINE_GUID(CLSID_QVUniformSingle, 0x9062714A, 0xBC7E, 0x4F9C, 0x80, 0x96, 0x44, 0xAC, 0xF6, 0x1A, 0xEF, 0x9E);

// listing bits
enum : DWORD { UNILIST_TARGET = 1, UNILIST_SOURCE = 2 };
// trimming bits: 1, 2 the page's source controls; 4 leading, 8 trailing spaces.
enum : DWORD { UNITRIM_SOURCE_LEAD = 1, UNITRIM_SOURCE_TRAIL = 2, UNITRIM_LEAD = 4, UNITRIM_TRAIL = 8 };

class iSinglePlugin : public bUnk,
                      public IPlugIn,
                      public biNode,
                      public IProcessSegments,
                      public ISingleProcessSegments,
                      public IPersist,
                      public IPreferredLayout,
                      public IErrorListFilter,
                      public biOptional,
                      public biPropertyPage,
                      public vUIwnd {
 public:
  static constexpr LONG kOrder = 823;
  static constexpr UINT kDialog = 104;
  enum : UINT {
    kListTarget = 401, kListSource = 402, kSourceLead = 403, kSourceTrail = 404, kTargetLead = 405,
    kTargetTrail = 406, kName = 407,
  };

  struct HOLD_SINGLE {
    int32_t segment;
    const WCHAR *sourceFile;  // "" when none
    const WCHAR *targetFile;  // null when none
    const WCHAR *source;
    const WCHAR *target;
    IUnknown *importFilter;   // held by the list of kept filters
  };
  struct HOLDERROR {
    int32_t segment;
    int32_t state;
    DWORD flags;              // bit 1: an entry of the source-language listing
    std::u16string sourceFile;  // the entry's document, empty when the record named none
  };

  iSinglePlugin();
  ~iSinglePlugin() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // ---- IPlugIn ----
  HRESULT SetHost(IUnknown *host) override;
  HRESULT SetLanguage(LANGID language) override;
  HRESULT GetOrder(LONG *order) override;
  // ---- IPersist ----
  HRESULT GetClassID(CLSID *clsid) override;
  // ---- ISingleProcessSegments, IPreferredLayout ----
  HRESULT GetMode(LONG *mode) override;
  HRESULT GetLayout(LONG *layout) override;
  // ---- IOptionalElement ----
  HRESULT IsEnabled() override;
  // ---- IProcessSegments ----
  HRESULT SetLanguages(IParseTable *source, IParseTable *target) override;
  HRESULT ProcessSegment(SEGMENT_DATA *data) override;
  HRESULT CheckSegment(SEGMENT_DATA *data, IUnknown *sink, IUnknown **result) override;
  HRESULT BeginFile(IErrorList *list, IProgress *progress) override;
  HRESULT EndFile(IProgress *progress) override;
  HRESULT BeginRun(IErrorList *list, IProgress *progress) override;
  HRESULT EndRun(IProgress *progress) override;
  // ---- IErrorListFilter ----
  HRESULT Accept(const ERROR_INFO *info, LONG state) override;
  HRESULT Collect(const ERROR_INFO *info, LONG state) override;
  // ---- IExtractIconW ----
  HRESULT GetIconLocation(UINT flags, LPWSTR iconFile, UINT capacity, int *index, UINT *outFlags) override {
    return biPropertyPage::GetIconLocation(flags, iconFile, capacity, index, outFlags);
  }
  HRESULT Extract(LPCWSTR file, UINT iconIndex, HICON *large, HICON *small, UINT iconSize) override {
    return biPropertyPage::Extract(file, iconIndex, large, small, iconSize);
  }

  // ---- the page base ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void OnSaveValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void OnInitDialog() override;
  void ExchangeControl(WPARAM *wParam, LPARAM *lParam);
  void OnListingClick(WPARAM *wParam, LPARAM *lParam);

  // What the main object sets whenever it loads or stores its settings.
  void SetListings(DWORD bits) { listings = bits; }
  DWORD Listings() const { return listings; }
  void SetTrimming(DWORD bits) { trimming = bits; }
  DWORD Trimming() const { return trimming; }
  void SetErrorName(const std::u16string &name) { errorName = name; }
  const std::u16string &ErrorName() const { return errorName; }
  const std::vector<HOLDERROR> &KeptStates() const { return kept; }
  UINT CollectedCount() const { return static_cast<UINT>(records.size()); }

 private:
  void LinkPageMap();
  const WCHAR *Normalise(CFilteredText &filter, const WCHAR *text, const DWORD *classes, UINT length, DWORD leadBit,
                         DWORD trailBit);
  void BuildListing(IProgress *progress, const WCHAR *id, UINT typeText, DWORD listing, int32_t colour1,
                    int32_t colour2);
  void Report(const HOLD_SINGLE &record, const WCHAR *id, UINT typeText, DWORD listing, int32_t group,
              int32_t colour1, int32_t colour2);
  void ForgetRun();

  DWORD listings = UNILIST_TARGET | UNILIST_SOURCE;
  DWORD trimming = 15;
  std::u16string errorName;
  int32_t colours[4] = {0xFFFF00, 0x00FFFF, 0xFFFF00, 0x00FFFF};
  tStrPool<WCHAR> texts;
  CFilteredText sourceFilter, targetFilter;
  IErrorList *errorList = nullptr;
  IUnknown *currentFilter = nullptr;
  std::vector<IUnknown *> keptFilters;
  const WCHAR *sourceFile = u"";
  const WCHAR *targetFile = nullptr;
  std::vector<HOLD_SINGLE> records;
  std::vector<HOLDERROR> kept;

  static MessageMap map_;
  static MessageMapEntry entries_[10];
};
