// iQVDataFilter: the script filter module's factory object (plug-in, scriptable object,
// settings page and IQVScriptFilterFactory), and iQVScriptFilter, one compiled expression.
#pragma once
#include <string>
#include <interfaces/node.h>
#include <interfaces/plugin.h>
#include <interfaces/scriptfilter.h>
#include <win32/oleinplace.h>
#include "automation/dispatch.h"
#include "objects/unk.h"
#include "script.h"
#include "windows/proppage.h"

// The plug-in identity and the class the module registers.
QV_DEFINE_GUID(CLSID_QVScriptFilter, 0x5D3A3327, 0xBB2A, 0x48B4, 0xA7, 0x5C, 0x81, 0x27, 0xAB, 0x5B, 0x0D, 0x5E);
QV_DEFINE_GUID(CLSID_QVScriptFilterModule, 0xE07E06CE, 0x6F33, 0x4DE7, 0x95, 0x2B, 0x5C, 0x0B, 0xC2, 0x4D, 0x01, 0x12);

constexpr int kFilterKinds = 6;
// The kind number (1 to 6) of a kind identifier; 0 for anything else.
int FilterKindOf(REFGUID kind);
// The identifier of kind number 1 to 6.
const GUID &FilterKindId(int kind);
// Kinds 1 and 2 default to take (true), the others to false.
bool FilterKindDefault(int kind);
// The truth rule: the verdict of an Evaluate answer and its value.
bool FilterVerdict(int kind, HRESULT evaluated, const VARIANT &value);

class iPageScript;
class CPageDlg;

class iQVDataFilter : public bDispatch,
                      public IPlugIn,
                      public IPersist,
                      public IQVScriptFilterFactory,
                      public IOleInPlaceActiveObject,
                      public INode,
                      public biPropertyPage {
 public:
  enum Member : DISPID {
    kClsid = 3, kPropertyPage, kLoad, kSave, kSelectTab, kSourceTermFilter, kTargetTermFilter, kSourceProhibited,
    kTargetProhibited, kSourceCaseSensitive, kTargetCaseSensitive,
  };
  static const WCHAR kMemberList[];

  iQVDataFilter();
  ~iQVDataFilter() override;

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
  // ---- IQVScriptFilterFactory ----
  HRESULT CreateFilter(REFGUID kind, IQVScriptFilter **filter) override;
  HRESULT SetExpression(REFGUID kind, const WCHAR *text, LONG length) override;
  HRESULT GetExpression(REFGUID kind, WCHAR *buffer, ULONG *count) override;
  // ---- IOleWindow, IOleInPlaceActiveObject (and IPropertyPage's TranslateAccelerator) ----
  HRESULT GetWindow(HWND *window) override;
  HRESULT TranslateAccelerator(MSG *msg) override;
  HRESULT ContextSensitiveHelp(BOOL enterMode) override { return biPropertyPage::ContextSensitiveHelp(enterMode); }
  HRESULT OnFrameWindowActivate(BOOL) override { return E_NOTIMPL; }
  HRESULT OnDocWindowActivate(BOOL) override { return E_NOTIMPL; }
  HRESULT ResizeBorder(LPCRECT, IOleInPlaceUIWindow *, BOOL) override { return E_NOTIMPL; }
  HRESULT EnableModeless(BOOL) override { return E_NOTIMPL; }
  // ---- INode: answered, nothing offered ----
  HRESULT GetRoot(INode **) override { return E_NOTIMPL; }
  HRESULT GetParent(INode **) override { return E_NOTIMPL; }
  HRESULT GetNext(INode **) override { return E_NOTIMPL; }
  HRESULT GetPrevious(INode **) override { return E_NOTIMPL; }
  HRESULT GetFirstChild(INode **) override { return E_NOTIMPL; }
  HRESULT RemoveNext(INode **) override { return E_NOTIMPL; }
  HRESULT RemoveChildren(INode **) override { return E_NOTIMPL; }
  HRESULT AddChild(INode *) override { return E_NOTIMPL; }
  HRESULT AddNext(INode *) override { return E_NOTIMPL; }
  HRESULT Walk(INodeWalk *) override { return E_NOTIMPL; }
  // ---- IExtractIconW (the page base's) ----
  HRESULT GetIconLocation(UINT flags, LPWSTR iconFile, UINT capacity, int *index, UINT *outFlags) override {
    return biPropertyPage::GetIconLocation(flags, iconFile, capacity, index, outFlags);
  }

  // ---- the page base: dialog 101 ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *, int) override { return 0; }
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void OnSaveValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void OnInitDialog() override;

  // ---- the filters' side ----
  const std::u16string &Expression(int kind) const { return expressions[kind - 1]; }
  void SetKindExpression(int kind, const std::u16string &text) { expressions[kind - 1] = text; }
  // The shared engine, made on first use (null when there is no scripting engine).
  IActiveScript *Engine();
  int CurrentKind() const { return currentKind; }

 private:
  HRESULT KindMember(int kind, DISPPARAMS *params, VARIANT *result);
  // PropertyPage, Load, Save and the base's members.
  HRESULT PageMember(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                     IServiceProvider *caller);
  // Shows the tab of the kind when the page window exists, else records it.
  void SelectKind(int kind);
  // The page's code box into the expression of the current kind (true when it changed).
  bool PullPage();
  void PushPage();

  IMalloc *heap = nullptr;
  IActiveScript *engine = nullptr;
  bool engineTried = false;
  int currentKind = 0;
  int recordedKind = 0;
  std::u16string expressions[kFilterKinds];
};

class iQVScriptFilter : public bUnk, public IQVScriptFilter {
 public:
  iQVScriptFilter(iQVDataFilter *owner, int kind);
  ~iQVScriptFilter() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT Attach(IDispatch *row) override;
  HRESULT Detach() override;
  HRESULT Evaluate(VARIANT *result) override;

 private:
  iQVDataFilter *owner;
  iScriptCode *code = nullptr;
  IDispatch *row = nullptr;
  int kind;
  std::u16string expression;
};
