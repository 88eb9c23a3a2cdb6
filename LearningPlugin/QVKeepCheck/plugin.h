// iQVPlugIn of QVKeepCheck: the list of words that are never translated. The terminology
// check takes every word as a term that must stand unchanged on both sides
// (ILearnTermSource); the completeness check reads the list file itself, whose path it
// gets through IUntranslatableExchange. The object is its own settings page ("qvuntransl"):
// a one-column grid of the words with Open, Save and Reset, and the path in its settings.
#pragma once
#include <interfaces/learning.h>
#include <interfaces/plugin.h>
#include <interfaces/treelist.h>
#include "automation/dispatch.h"
#include "learning/tabledata.h"
#include "windows/cmdui.h"
#include "windows/proppage.h"

QV_DEFINE_GUID(CLSID_QVKeepCheck, 0x9D3491E5, 0x3542, 0xA640, 0x9C, 0x74, 0xD7, 0x9B, 0xD4, 0x02, 0x97, 0x71);

bMultiLangModule &KeepCheckTexts();

class iQVPlugIn : public bDispatch,
                  public IPlugIn,
                  public ILearnPlugins,
                  public IPersist,
                  public biPropertyPage,
                  public vUIwnd,
                  public IUntranslatableExchange {
 public:
  static constexpr LONG kOrder = 1009;
  static constexpr const WCHAR *kMembers = u"DoModal,PathBinaries,Load,Save,FileName";
  enum Member { kDoModal, kPathBinaries, kLoad, kSave, kFileName };

  iQVPlugIn();
  ~iQVPlugIn() override;

  // IPlugIn, the page's interfaces, ILearnPlugins and ILearnTermSource (one part),
  // IUntranslatableExchange, IPersist, the frame drawing (host, else QVLook), then the
  // scripting part's.
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  // ---- IPlugIn (SetHost is IHostDepends::SetHost too) ----
  // The host to the page, the interface language from its profile; a null host lets the
  // grid go.
  HRESULT SetHost(IUnknown *host) override;
  HRESULT SetLanguage(LANGID language) override;
  HRESULT GetOrder(LONG *order) override;
  HRESULT GetClassID(CLSID *clsid) override;

  // ---- ILearnPlugins ----
  // E_FAIL without a word table; else the rows as the grid sees them (at least 2).
  HRESULT GetCount(ULONG *count) override;
  HRESULT GetItem(ULONG index, IMalloc *allocator, LEARN_ITEM *item) override;
  HRESULT Reserved1(DWORD first, DWORD second, void *record) override;
  HRESULT Reserved2(DWORD first, DWORD second, void *record) override;

  // ---- IUntranslatableExchange ----
  HRESULT Reserved() override { return E_NOTIMPL; }
  HRESULT GetFileName(WCHAR *buffer, ULONG *length) override;

  // ---- scripting ----
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;

  // ---- the page ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  HRESULT GetIconLocation(UINT flags, LPWSTR file, UINT capacity, int *index, UINT *outFlags) override {
    return biPropertyPage::GetIconLocation(flags, file, capacity, index, outFlags);
  }
  HRESULT Extract(LPCWSTR, UINT, HICON *, HICON *, UINT) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG *) override { return S_FALSE; }
  // "untranslatable_file" and its list; a list that cannot be read leaves a new one
  // without a file.
  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  // "untranslatable_file", then the list written to that file, unless the list was not
  // read whole from it; a failed write is answered by the settings save.
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void FillControls(HWND window) override { UpdateCmdUI(window, CMDUI_WRITE); }
  void ReadControls(HWND window) override { UpdateCmdUI(window, 0); }
  void OnInitDialog() override;
  void OnNcDestroy() override;
  void ExchangeControl(WPARAM *wParam, LPARAM *lParam);
  void OnButton(WPARAM *wParam, LPARAM *lParam);

  // ---- the list ----
  // E_INVALIDARG for a path that names no existing file (a folder does not count). A list
  // read whole replaces the word table (and the path becomes the file name when take is
  // set); a failed read answers its failure and leaves table and file name as they were.
  HRESULT Load(const WCHAR *path, bool take);
  // The table written to the path through the safe save; E_FAIL without a table or when
  // the write fails (the old file stays).
  HRESULT Save(const WCHAR *path);
  // A new list: the header "Word" and one empty row; keep false (or no table) clears the
  // file name.
  void Reset(bool keep);
  // The dialogs of the page (nothing while the grid does not exist).
  void OpenDialog();
  void SaveDialog();

  iTableData *Table() const { return table; }
  const WCHAR *FileName() const { return fileName; }
  ITreeListView *ListView() const { return listView; }

 private:
  void SetFileName(const WCHAR *path);
  // An entry about the list file in the host's log (nothing without one).
  void LogProblem(UINT text, const WCHAR *fallback, HRESULT hr);
  // The table (or nothing) given to the grid as data and event sink.
  void ShowTable();
  bool MakeListView();

  ITreeListView *listView = nullptr;
  iTableData *table = nullptr;
  DWORD optionWord = 0;
  WCHAR fileName[kUntranslatablePathRoom] = {};

  static MessageMap map_;
  static MessageMapEntry entries_[8];
};
