// iQVTermLinks: the terminology relations plug-in. It keeps the relations of a term base and,
// for every segment, grows the related concepts of the source terms and of the candidate
// translations of one term; the candidate whose concepts overlap the segment's context best
// wins. Accepted concepts are remembered across segments with a weight that halves per
// segment. The plug-in is its own settings page, naming a relation file.
#pragma once
#include <string>
#include <interfaces/exchange.h>
#include <interfaces/learning.h>
#include <interfaces/tabledata.h>
#include <interfaces/treelist.h>
#include "automation/dispatch.h"
#include "pluginshell/learningplugin.h"
#include "relations.h"
#include "windows/cmdui.h"
#include "windows/proppage.h"

QV_DEFINE_GUID(CLSID_QVTermLinks, 0xF26681AE, 0x4E6C, 0xE2E5, 0x83, 0x0F, 0x0E, 0xAB, 0xCF, 0x80, 0x36, 0x62);

class bMultiLangModule;
class iTableData;
bMultiLangModule &TermLinksTexts();

class iQVTermLinks : public bDispatch,
                     public bLearningPlugin,
                     public biPropertyPage,
                     public ITerminologyContext,
                     public vUIwnd {
 public:
  static constexpr const WCHAR *kMembers =
      u"TermList,Relations,SourceLang,TargetLang,SourceTerms,TargetTerms,FullRelations,Reset,ContextTree,SourceTree,"
      u"TargetTree,Accumulate";
  enum Member { kTermList, kRelations, kSourceLang, kTargetLang, kSourceTerms, kTargetTerms, kFullRelations, kReset,
                kContextTree, kSourceTree, kTargetTree, kAccumulate };
  static constexpr HRESULT kNotMine = 1413;

  iQVTermLinks();
  ~iQVTermLinks() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  // ---- scripting ----
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  // A fresh plug-in object.
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;

  // ---- IPlugIn ----
  HRESULT SetHost(IUnknown *host) override;
  HRESULT SetLanguage(LANGID language) override { return bLearningPlugin::SetLanguage(language); }
  HRESULT GetOrder(LONG *) override { return E_NOTIMPL; }
  HRESULT GetClassID(CLSID *clsid) override;
  // ---- ILearnPlugins: no word list ----
  HRESULT GetCount(ULONG *) override { return E_NOTIMPL; }
  HRESULT GetItem(ULONG, IMalloc *, LEARN_ITEM *) override { return E_NOTIMPL; }
  HRESULT Reserved1(DWORD, DWORD, void *) override { return E_NOTIMPL; }
  HRESULT Reserved2(DWORD, DWORD, void *) override { return E_NOTIMPL; }

  // ---- ITerminologyContext ----
  HRESULT Reserved() override { return kNotMine; }
  HRESULT SetLocales(DWORD source, DWORD target) override;
  // The first record set is the term side (the second is the relations, handed in next).
  HRESULT SetSources(IUnknown *terms, IUnknown *relations) override;
  HRESULT SetSecondSource(IUnknown *relations) override;
  // 0 clears the accumulated context; any other flag answers 1413 and changes nothing.
  HRESULT Attached(DWORD flag) override;
  HRESULT SetSourceTerms(const WCHAR *const *texts, ULONG count) override;
  HRESULT Choose(const WCHAR *const *candidates, ULONG count, ULONG *choice) override;
  HRESULT Taken(const WCHAR *const *candidates, ULONG count, ULONG index) override;
  HRESULT SetSourceText(const WCHAR *text, const DWORD *classes, ULONG length) override;
  HRESULT SetTargetText(const WCHAR *text, const DWORD *classes, ULONG length) override;

  // ---- the page ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  const DLGTEMPLATE *GetFrameTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  HRESULT GetIconLocation(UINT flags, LPWSTR file, UINT capacity, int *index, UINT *outFlags) override {
    return biPropertyPage::GetIconLocation(flags, file, capacity, index, outFlags);
  }
  HRESULT Extract(LPCWSTR, UINT, HICON *, HICON *, UINT) override { return E_NOTIMPL; }
  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void OnInitDialog() override;
  void OnNcDestroy() override;
  // The page's command table: the state query of the path's edit (the path to the control
  // or from it) and the "..." button.
  void ExchangePath(WPARAM *wParam, LPARAM *lParam);
  void OnBrowse(WPARAM *wParam, LPARAM *lParam);

  // The relation file shown on the page: its full table replaces the relation tables.
  void SetRelationFile(const WCHAR *path);
  const std::u16string &RelationFile() const { return relationFile; }

  CRelations &Tables() { return tables; }
  const CRelationTree &AccumulatedContext() const { return accumulated; }
  const CRelationTree &SourceContext() const { return sourceContext; }
  const CRelationTree &CandidateTree() const { return candidateTree; }
  DWORD SourceLanguage() const { return sourceLanguage; }
  DWORD TargetLanguage() const { return targetLanguage; }
  // How many of the eight source slots hold a reference.
  int HeldSources() const;

 private:
  enum Kind { kRecords, kGrid, kTree, kText, kKinds };
  // Keeps the object as that kind's side (0 terms, 1 relations), releasing that side of
  // the other kinds.
  void Hold(int side, int kind, IUnknown *object);
  void ReleaseSources();
  void FetchRelations();
  // The object as one of the three kinds a script may hand over; false when none.
  bool TakeScriptSide(int side, VARIANT *argument);
  void RunFileDialog();

  static MessageMap map_;
  static MessageMapEntry entries_[3];

  DWORD pageFlags = 0;
  DWORD sourceLanguage = 0, targetLanguage = 0;
  CRelations tables;
  CRelationTree accumulated, sourceContext, candidateTree;
  IUnknown *sources[kKinds][2] = {};
  ITreeListView *view = nullptr;
  iTableData *fileData = nullptr;
  std::u16string relationFile;
};
