// iQVPlugIn: the user-defined errors' check plug-in. It holds the error types and the
// segment annotations, reports the annotations of every checked segment, makes the
// annotation page for a segment and is its own settings page ("usererror"), which lists
// the types with their annotations in a tree list.
#pragma once
#include <string>
#include <vector>
#include <interfaces/annotation.h>
#include <interfaces/checkrun.h>
#include <interfaces/errorlist.h>
#include <interfaces/plugin.h>
#include <interfaces/treelist.h>
#include "automation/dispatch.h"
#include "model.h"
#include "windows/proppage.h"

QV_DEFINE_GUID(CLSID_QVCustomErrorCheck, 0x1E787BC7, 0x4ADE, 0x4467, 0x95, 0x5A, 0x0A, 0xB4, 0xA2, 0xCC, 0x4C, 0x99);
QV_DEFINE_GUID(CLSID_QVUserErrorPlugIn, 0xFC19F6DC, 0x63C2, 0x48B6, 0x9C, 0x87, 0x89, 0x46, 0x79, 0x4A, 0xA8, 0xFA);

struct IDrawFrame;

class iQVPlugIn : public bDispatch,
                  public biPropertyPage,
                  public IPlugIn,
                  public IProcessSegments,
                  public IPluginInfoEx,
                  public IPersist,
                  public ISegmentAnnotation,
                  public ITreeListDataW {
 public:
  static constexpr LONG kOrder = 1000;

  iQVPlugIn();
  ~iQVPlugIn() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  // ---- scripting: "Name"; the script's "new" makes another plug-in ----
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;

  // ---- IPlugIn (SetHost is IHostDepends::SetHost too) ----
  HRESULT SetHost(IUnknown *host) override;
  HRESULT SetLanguage(LANGID language) override;
  HRESULT GetOrder(LONG *order) override;
  // ---- IProcessSegments ----
  HRESULT SetLanguages(IParseTable *source, IParseTable *target) override;
  HRESULT ProcessSegment(SEGMENT_DATA *data) override;
  HRESULT CheckSegment(SEGMENT_DATA *data, IUnknown *sink, IUnknown **result) override;
  HRESULT BeginFile(IErrorList *list, IProgress *progress) override;
  HRESULT EndFile(IProgress *progress) override;
  HRESULT BeginRun(IErrorList *list, IProgress *progress) override;
  HRESULT EndRun(IProgress *progress) override;
  // ---- IPersist ----
  HRESULT GetClassID(CLSID *clsid) override;
  // ---- IPluginInfo, IPluginInfoEx ----
  HRESULT GetErrorText(const WCHAR *id, WCHAR *buffer, ULONG *size) override;
  HRESULT GetErrorId(ULONG index, WCHAR *buffer, ULONG *size) override;
  HRESULT IsErrorEnabled(const WCHAR *id, int *enabled) override;
  // ---- ISegmentAnnotation ----
  HRESULT CreateAnnotation(SEGMENT_DATA *segment, REFIID riid, void **ppv) override;
  // ---- the list data ----
  HRESULT GetSize(int *columns, int *items) override;
  HRESULT GetColumnTitle(unsigned column, const WCHAR **text) override;
  HRESULT GetText(unsigned column, unsigned item, const WCHAR **text) override;
  HRESULT SetText(unsigned column, unsigned item, const WCHAR *text) override;
  HRESULT GetItemInfo(unsigned column, unsigned item, int *flags) override;
  HRESULT GetParent(unsigned item, unsigned *parent) override;
  HRESULT GetTextColor(unsigned, unsigned, COLORREF *) override { return E_NOTIMPL; }
  HRESULT GetExtent(unsigned, unsigned, int[2]) override { return E_NOTIMPL; }
  HRESULT DrawCell(HDC, unsigned, unsigned, const RECT *) override { return E_NOTIMPL; }
  // ---- IExtractIconW ----
  HRESULT GetIconLocation(UINT flags, LPWSTR iconFile, UINT capacity, int *index, UINT *outFlags) override {
    return biPropertyPage::GetIconLocation(flags, iconFile, capacity, index, outFlags);
  }

  // ---- the page base ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void FillControls(HWND window) override;
  void ReadControls(HWND) override {}
  void OnNcDestroy() override;

  // ---- the model (user-interface thread; each change under the model's lock) ----
  CUserErrors &Model() { return model; }
  int AddType(const std::u16string &name);
  int AddItem(int type, const std::u16string &message, int segment, int start, int length);
  void RemoveItem(int item);
  void RemoveType(int type);
  void LoadAnnotations(IQVXmlDocument *document, IQVXmlNode *node);
  HRESULT SaveAnnotations(IQVXmlDocument *document, IQVXmlNode *node);

  // ---- the settings page ----
  HRESULT CreateListView(const RECT &rect);
  void SetColumnWidths();
  void RemoveSelected();
  ITreeListView *ListView() const { return listView; }
  void OnPageSize(WPARAM *wParam, LPARAM *lParam);
  void OnRemove(WPARAM *wParam, LPARAM *lParam);

  // The run's copy of the annotations (worker thread).
  const std::vector<CUserErrors::RUNITEM> &RunCopy() const { return runCopy; }

 private:
  void TakeRunCopy();
  const CUserErrors::ROW *RowAt(unsigned row);

  CUserErrors model;
  IErrorList *errorList = nullptr;
  std::vector<CUserErrors::RUNITEM> runCopy;
  bool runCopyTaken = false;
  std::vector<size_t> found;  // the run's search result, reused per segment
  std::u16string cellText;    // the last text the list data handed out
  ITreeListView *listView = nullptr;
  IDrawFrame *drawFrame = nullptr;
  HFONT listFont = nullptr;

  static MessageMap map_;
  static MessageMapEntry entries_[2];
};
