// iQVComment: the comments module's one object. It owns the comment store and offers it
// through ICommentFiles, ICommentAutoInsert and IObjectCapabilites, to scripts, and to the
// settings dialog as an empty page.
#pragma once
#include <interfaces/comments.h>
#include <interfaces/plugin.h>
#include "automation/dispatch.h"
#include "store.h"
#include "windows/proppage.h"

class iQVCommentArray;

// The plug-in identity of the comments module.
QV_DEFINE_GUID(CLSID_QVNotes, 0x3F9B2B4F, 0xD8B7, 0x485D, 0x9D, 0x7F, 0xBA, 0xB6, 0x5D, 0x88, 0xEF, 0x76);

class iQVComment : public bDispatch,
                   public IPlugIn,
                   public IPersist,
                   public ICommentFiles,
                   public ICommentAutoInsert,
                   public IObjectCapabilites,
                   public biPropertyPage,
                   public CCommentStore {
 public:
  enum Member : DISPID { kDoModal = 3, kEmpty, kLoad, kSave, kSaveAll, kArray, kFileExtension, kContentType, kModified };
  static const WCHAR kMemberList[];

  iQVComment();
  ~iQVComment() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  // ---- IDispatchEx ----
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;
  // ---- IPlugIn (SetHost is IHostDepends::SetHost too) ----
  HRESULT SetHost(IUnknown *host) override;
  HRESULT SetLanguage(LANGID language) override;
  HRESULT GetOrder(LONG *order) override;
  // ---- IPersist ----
  HRESULT GetClassID(CLSID *clsid) override;
  // ---- ICommentFiles ----
  HRESULT CloseAll() override;
  HRESULT IsModified() override;
  HRESULT OpenFile(const WCHAR *documentPath, ULONG *fileIndex) override;
  HRESULT SaveFile(const WCHAR *documentPath) override;
  HRESULT SaveAll() override;
  HRESULT SaveModified() override;
  // ---- ICommentAutoInsert ----
  HRESULT Insert(ULONG fileIndex, PARAM *param) override;
  HRESULT InsertFor(const WCHAR *documentPath, PARAM *param) override;
  HRESULT EnumLast(ULONG fileIndex, ULONG segment, ULONG n, IMalloc *allocator, void **block,
                   PARAM *param) override;
  // ---- IObjectCapabilites ----
  HRESULT CreateObject(IUnknown *outer, REFIID riid, void **out) override;
  HRESULT GetCapabilities(REFIID, DWORD, DWORD *) override { return E_NOTIMPL; }
  HRESULT Reserved() override { return E_NOTIMPL; }
  // ---- IExtractIconW ----
  HRESULT GetIconLocation(UINT flags, LPWSTR iconFile, UINT capacity, int *index, UINT *outFlags) override;
  HRESULT Extract(LPCWSTR file, UINT iconIndex, HICON *large, HICON *small, UINT iconSize) override;

  // ---- the page base: dialog 101, no values ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *, int) override { return 0; }
  HRESULT Help(LPCOLESTR) override { return E_NOTIMPL; }
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void OnSaveValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void FillControls(HWND) override {}
  void ReadControls(HWND) override {}

 protected:
  const WCHAR *DefaultCategory() const override;
  HRESULT QueryHostService(REFIID riid, void **out) override;

 private:
  // Empties the store; its script pane first shows no segment.
  HRESULT EmptyStore();
  HRESULT ScriptArray(VARIANT *result);
  // The side-file path for Load and Save: built from a non-empty document path, else the
  // second argument. DISP_E_PARAMNOTOPTIONAL when both are empty.
  HRESULT ScriptPaths(DISPPARAMS *params, std::u16string &sideFile, std::u16string &document);
  HRESULT ScriptLoad(DISPPARAMS *params, VARIANT *result);
  HRESULT ScriptSave(DISPPARAMS *params, VARIANT *result);
  HRESULT ScriptDoModal(DISPPARAMS *params, VARIANT *result);

  // The store's own pane for scripts, made on first use; it holds no reference back.
  iQVCommentArray *scriptPane = nullptr;
};
