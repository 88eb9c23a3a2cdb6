// iQVPlugIn: the tag check. For every segment pair of a check run it collects the tags of
// source and target (text between a start and an end delimiter), pairs them and reports
// tags in the wrong order, tags without a counterpart, missing tags, tags whose names
// differ and, on request, tags that match. The object is its own settings page ("qvtag");
// its one child page edits the exclusion list (iQVExcludePage).
#pragma once
#include <mutex>
#include <string>
#include <interfaces/errorlist.h>
#include <interfaces/language.h>
#include <interfaces/node.h>
#include <interfaces/plugin.h>
#include <interfaces/tabledata.h>
#include "objects/arr.h"
#include "objects/strpool.h"
#include "objects/unk.h"
#include "pluginshell/checkplugin.h"
#include "windows/cmdui.h"
#include "windows/proppage.h"

QV_DEFINE_GUID(CLSID_QVMarkupCheck, 0xD488DA47, 0xE6CC, 0x47C7, 0xAD, 0xE9, 0x17, 0x77, 0x1A, 0x6F, 0x84, 0xE7);
QV_DEFINE_GUID(CLSID_QVExcludePage, 0xE598A29B, 0xD2A4, 0x4F59, 0xB4, 0xD9, 0xF6, 0x8E, 0xD1, 0x1D, 0x0E, 0xEE);

class iTagCorrection;
class iQVExcludePage;

// Option flags.
enum : DWORD {
  TAGOPT_USE_INI = 1,      // decide per document through "TagValidate.ini"
  TAGOPT_CHECKED = 2,      // the current document is checked
  TAGOPT_SHOW_MATCHES = 4, // report matching tags (user mode 4 only)
};

// The character class bit the language object sets on a filter's inline codes.
constexpr DWORD kTagMarkupClass = 0x20000;

struct TAG_SETTINGS {
  WCHAR tagBegin[256] = u"<";
  WCHAR tagEnd[256] = u">";
  WCHAR excludeFile[516] = u"";
  int exclude = 0;
  int checkOrder = 0;
  int checkMatch = 0;
  int checkMissing = 0;
  int checkNames = 0;
  int utOnly = 1;
  DWORD options = TAGOPT_USE_INI;
};

// One collected tag: its pooled text, its first character in the segment's text and its
// number of characters.
struct _TAG_INFO {
  const WCHAR *text;
  uint32_t position;
  uint32_t length;
};

// One entry of the pairing; -1 for a missing side.
struct TAG_PAIR {
  int32_t source;
  int32_t target;
  uint32_t sourceShift;
  uint32_t targetShift;
  uint32_t flags;  // bit 0: equal texts
};

// Pair classes.
enum : int {
  TAGCLASS_MATCH = 0,
  TAGCLASS_ORDER = 1,
  TAGCLASS_EXTRA = 2,
  TAGCLASS_MISSING = 3,
  TAGCLASS_NAME = 4,
  TAGCLASS_EXTRA_ORDER = 5,
};

// What the exclusion page asks of its owner; page numbers other than 102 are ignored.
class viQVPlugIn {
 public:
  static constexpr int kExcludePage = 102;
  virtual void LoadPageValues(int page, IQVXmlDocument *document, IQVXmlNode *node) = 0;
  virtual void SavePageValues(int page, IQVXmlDocument *document, IQVXmlNode *node) = 0;
  virtual void InitPageWindow(int page, biPropertyPage *owner, HWND window) = 0;
  virtual void ReadPageControls(int page) = 0;
  virtual bool TranslatePageMessage(int page, MSG *message) = 0;
  virtual void LoadListFile() = 0;
  virtual void SaveListFile() = 0;
  virtual void NewList(int flag) = 0;
  virtual void ShowListFileName(CmdUI *ui) = 0;

 protected:
  ~viQVPlugIn() = default;
};

class iQVPlugIn : public bCheckPlugInInfo, public INode, public viQVPlugIn, public vUIwnd {
 public:
  static constexpr LONG kOrder = 841;

  iQVPlugIn();
  ~iQVPlugIn() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // ---- IPlugIn: the shell's, and the exclusion page's host ----
  HRESULT SetHost(IUnknown *host) override;
  // ---- INode: one child, the exclusion page ----
  HRESULT GetRoot(INode **node) override;
  HRESULT GetParent(INode **node) override;
  HRESULT GetNext(INode **node) override;
  HRESULT GetPrevious(INode **node) override;
  HRESULT GetFirstChild(INode **node) override;
  HRESULT RemoveNext(INode **node) override;
  HRESULT RemoveChildren(INode **node) override;
  HRESULT AddChild(INode *node) override;
  HRESULT AddNext(INode *node) override;
  HRESULT Walk(INodeWalk *walker) override;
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
  void ExchangeControl(WPARAM *wParam, LPARAM *lParam);
  UINT DialogId() const { return dialogId; }

  // ---- viQVPlugIn: the exclusion page's work ----
  void LoadPageValues(int page, IQVXmlDocument *document, IQVXmlNode *node) override;
  void SavePageValues(int page, IQVXmlDocument *document, IQVXmlNode *node) override;
  void InitPageWindow(int page, biPropertyPage *owner, HWND window) override;
  void ReadPageControls(int) override {}
  bool TranslatePageMessage(int page, MSG *message) override;
  void LoadListFile() override;
  void SaveListFile() override;
  void NewList(int flag) override;
  void ShowListFileName(CmdUI *ui) override;

  // ---- settings ----
  TAG_SETTINGS &Settings() { return settings; }
  void LoadSettings(IQVXmlDocument *document, IQVXmlNode *element);
  void SaveSettings(IQVXmlDocument *document, IQVXmlNode *element);
  // The exclusion list's table, made through the host's class factory on first need (a
  // table measures its fonts when it is made) and filled from the list file; null
  // without a host or factory.
  ITableEdit *ExclusionTable();
  iQVExcludePage *ExcludePage() const { return excludePage; }
  // The list file into the table, or a new empty list (one titled column, one empty row).
  static void LoadExclusionList(ITableEdit *table, const WCHAR *path);
  // The table into the file under a temporary name renamed over the old one; false, and
  // the old file kept, when it cannot be written.
  static bool SaveExclusionList(ITableEdit *table, const WCHAR *path);

  // ---- the per-document decision ----
  // Whether the document (its name as received) is checked by the settings file at
  // iniPath ("TagValidate.ini").
  static bool DecideDocument(const WCHAR *iniPath, const WCHAR *document);
  // The module's "TagValidate.ini".
  static std::u16string ValidateIniPath();

  // ---- the comparison ----
  int CompareTags(const SEGMENT_DATA &segment);
  UINT CollectTags(const WCHAR *text, const DWORD *classes, UINT count, DWORD mask, DWORD value,
                   tArr<_TAG_INFO> &tags);
  static UINT PairTags(const _TAG_INFO *source, UINT sourceCount, const _TAG_INFO *target, UINT targetCount,
                       tArr<TAG_PAIR> &pairs);
  static int FindTagByName(const _TAG_INFO &tag, UINT hint, const _TAG_INFO *target, UINT count, const BYTE *used,
                           UINT *index);
  static int ClassifyPair(UINT index, const TAG_PAIR *pairs);

  IErrorList *ErrorList() const { return errorList; }
  iTagCorrection *CorrectionPage() const { return quickOptions; }

 private:
  void LinkPageMap();
  const WCHAR *PoolText(const WCHAR *text, UINT length);
  void Report(const SEGMENT_DATA &segment, int cls, const _TAG_INFO *source, const _TAG_INFO *target);
  void AddFinding(const SEGMENT_DATA &segment, const WCHAR *id, UINT message, int code, const _TAG_INFO *source,
                  const _TAG_INFO *target, const WCHAR *value);
  void ClearShowMatchesOutsideMode4();
  bool RunListDialog(bool save, HWND owner);

  IErrorList *errorList = nullptr;
  iTagCorrection *quickOptions = nullptr;
  iQVExcludePage *excludePage = nullptr;
  tStrPool<WCHAR> tagTexts;
  std::mutex poolLock;
  UINT dialogId = 0;
  TAG_SETTINGS settings;
  ITableEdit *exclusionTable = nullptr;

  static MessageMap map_;
  static MessageMapEntry entries_[11];
};

// The exclusion list's page below the tag check's page; its work is done by the owner.
class iQVExcludePage : public bUnk, public INode, public IPersist, public biPropertyPage, public vUIwnd {
 public:
  static constexpr UINT kDialog = 102;
  enum : UINT { kPlaceholder = 301, kLoad = 302, kSave = 303, kFile = 304, kNew = 305 };

  explicit iQVExcludePage(viQVPlugIn *owner);
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // ---- INode: a single node ----
  HRESULT GetRoot(INode **node) override;
  HRESULT GetParent(INode **node) override;
  HRESULT GetNext(INode **node) override;
  HRESULT GetPrevious(INode **node) override;
  HRESULT GetFirstChild(INode **node) override;
  HRESULT RemoveNext(INode **node) override;
  HRESULT RemoveChildren(INode **node) override;
  HRESULT AddChild(INode *node) override;
  HRESULT AddNext(INode *node) override;
  HRESULT Walk(INodeWalk *walker) override;
  // ---- IPersist ----
  HRESULT GetClassID(CLSID *clsid) override;
  // ---- IPropertyPage ----
  HRESULT TranslateAccelerator(MSG *message) override;
  // ---- IExtractIconW ----
  HRESULT GetIconLocation(UINT flags, LPWSTR iconFile, UINT capacity, int *index, UINT *outFlags) override {
    return biPropertyPage::GetIconLocation(flags, iconFile, capacity, index, outFlags);
  }
  HRESULT Extract(LPCWSTR file, UINT index, HICON *large, HICON *small, UINT size) override {
    return biPropertyPage::Extract(file, index, large, small, size);
  }

  // ---- the page base ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void OnInitDialog() override;
  void ExchangeControl(WPARAM *wParam, LPARAM *lParam);
  void OnButton(WPARAM *wParam, LPARAM *lParam);

 private:
  viQVPlugIn *owner;  // not counted; outlives the page's use
  int reserved = 0;

  static MessageMap map_;
  static MessageMapEntry entries_[5];
};
