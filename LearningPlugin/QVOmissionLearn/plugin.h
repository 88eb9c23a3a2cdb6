// iQVPlugIn of QVOmissionLearn: the omission learner. The completeness check finds it by
// IOmittedTranslationLearning, reads the selection file in effect (GetSelectionFile) and
// hands over the omitted-translation texts of each file it checked (SetErrorTexts). The
// object is its own settings page ("qvomittedlearn"): the handed-over texts with their
// frequencies, and the two learned lists "Remove from error list" (noterm) and "Case
// sensitive" (case) of the global or the project selection file.
#pragma once
#include <map>
#include <mutex>
#include <string>
#include <vector>
#include <interfaces/learning.h>
#include <interfaces/node.h>
#include <interfaces/plugin.h>
#include "objects/decimaltext.h"
#include "objects/unk.h"
#include "windows/cmdui.h"
#include "windows/proppage.h"

QV_DEFINE_GUID(CLSID_QVOmissionLearn, 0x4BA8F073, 0xD0DE, 0x3888, 0x89, 0x4E, 0x6C, 0x32, 0xC7, 0x18, 0x46, 0xC0);

bMultiLangModule &OmissionLearnTexts();
// A decimal number as the page reads it: leading white space, an optional sign, the
// digits up to the first other character; no digits give 0.
int ParseDecimalText(const WCHAR *text);

class iQVPlugIn : public bUnk,
                  public IPlugIn,
                  public INode,
                  public biPropertyPage,
                  public vUIwnd,
                  public IOmittedTranslationLearning,
                  public ILearnPlugins,
                  public IPersist {
 public:
  static constexpr LONG kOrder = 1011;
  static constexpr int kPathRoom = 516;
  static constexpr size_t kTextRoom = 255;  // the page shows and learns this much of a text
  static constexpr const WCHAR *kGlobalName = u"OmittedTranslationSelectionGlobal.dat";
  enum : UINT {
    kIdMinimum = 201, kIdApply = 202, kIdErrors = 203, kIdLearnNoError = 207, kIdUnlearnNoError = 208,
    kIdNoErrorList = 209, kIdLearnCase = 210, kIdUnlearnCase = 211, kIdCaseList = 212, kIdPath = 217,
    kIdBrowse = 218, kIdGlobal = 223, kIdProject = 224
  };

  iQVPlugIn();
  ~iQVPlugIn() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }

  // ---- IPlugIn (SetHost is IHostDepends::SetHost too) ----
  HRESULT SetHost(IUnknown *host) override;
  HRESULT SetLanguage(LANGID language) override;
  HRESULT GetOrder(LONG *order) override;
  HRESULT GetClassID(CLSID *clsid) override;

  // ---- INode: a node without relatives ----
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

  // ---- ILearnPlugins: only marks the object as a learning plug-in ----
  HRESULT GetCount(ULONG *) override { return E_NOTIMPL; }
  HRESULT GetItem(ULONG, IMalloc *, LEARN_ITEM *) override { return E_NOTIMPL; }
  HRESULT Reserved1(DWORD, DWORD, void *) override { return E_NOTIMPL; }
  HRESULT Reserved2(DWORD, DWORD, void *) override { return E_NOTIMPL; }

  // ---- IOmittedTranslationLearning ----
  HRESULT Reserved() override { return E_NOTIMPL; }
  // The global path with mode 1, else the project path; the object's own text.
  HRESULT GetSelectionFile(const WCHAR **path) override;
  // Replaces the current error texts by copies of the array's (any thread).
  HRESULT SetErrorTexts(const QV_STRING_ARRAY *texts) override;

  // ---- the page ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  HRESULT GetIconLocation(UINT flags, LPWSTR file, UINT capacity, int *index, UINT *outFlags) override {
    return biPropertyPage::GetIconLocation(flags, file, capacity, index, outFlags);
  }
  // The module has no icon 102: both handles null.
  HRESULT Extract(LPCWSTR file, UINT index, HICON *large, HICON *small, UINT size) override;
  HRESULT TranslateAccelerator(MSG *) override { return S_FALSE; }
  // The global path from the profile, the two settings, then the file of the half in effect.
  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void FillControls(HWND window) override;
  // The half in effect saved, then the mode from the radio buttons.
  void ReadControls(HWND window) override;
  void OnInitDialog() override;

  // ---- the halves ----
  bool IsGlobal() const { return mode == 1; }
  // Reads the half's file into its lists (not emptied here). A file there that cannot be
  // read whole leaves the half unread: the log and the page say so.
  void LoadSelection(bool global);
  // Writes the half's lists to its file (nothing when its path is empty, nor while the
  // half's file was not read whole and the user has not changed its lists); false when a
  // file was due and could not be written (the old one and the lists stay; the log and the
  // page say so).
  bool SaveSelection(bool global);
  // The user changed the lists of the half in effect.
  void MarkEdited() { edited[IsGlobal() ? 1 : 0] = true; }
  bool IsUnread(bool global) const { return unread[global ? 1 : 0]; }
  // The last problem with a selection file as the page showed it (empty: none).
  const std::u16string &LastProblem() const { return lastProblem; }
  bool SaveCurrent(int which) { return SaveSelection(which == 1); }

  // ---- the page's steps ----
  void SetupErrorColumns();
  void FillLearnedLists();
  void FillErrorList();
  void ApplyMinimalOccurrence();
  void Learn(bool caseList);
  void Unlearn(bool caseList);
  void SortByFrequency();
  void BrowseProjectFile();
  void SwitchToGlobal();
  void SwitchToProject();

  const WCHAR *GlobalPath() const { return globalPath; }
  const WCHAR *ProjectPath() const { return projectPath; }
  void SetGlobalPath(const WCHAR *path);
  void SetProjectPath(const WCHAR *path);
  int Mode() const { return mode; }
  void SetMode(int value) { mode = value; }
  int MinimalOccurrence() const { return minimalOccurrence; }

  // ---- message handlers ----
  void OnCommand(WPARAM *wParam, LPARAM *lParam);
  void OnErrorsNotify(WPARAM *wParam, LPARAM *lParam);
  void ExchangeRadio(WPARAM *wParam, LPARAM *lParam);

 private:
  HWND Item(UINT id) const { return hwnd ? GetDlgItem(hwnd, static_cast<int>(id)) : nullptr; }
  void ShowPathBox();
  // The text (with the path for {1}) into the host's log and onto the page: a message box
  // while the page window exists, else when it is next filled.
  void ReportFileProblem(UINT text, const WCHAR *fallback, const WCHAR *path);
  void ShowPendingProblem();
  bool unread[2] = {};  // [global]: the half's file was there but not read whole
  bool edited[2] = {};  // [global]: the user changed the half's lists since it was read
  std::u16string lastProblem;
  bool problemPending = false;

  WCHAR minimalText[256] = u"1";
  WCHAR globalPath[kPathRoom] = {};
  WCHAR projectPath[kPathRoom] = {};
  std::u16string builtGlobalPath;
  int minimalOccurrence = 0;
  std::map<std::u16string, int> frequencies;
  int mode = 0;

  static MessageMap map_;
  static MessageMapEntry entries_[12];
};
