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
#include "windows/cmdui.h"
#include "windows/proppage.h"
#include "objects/nodenone.h"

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

// The page's script object (the factory's PropertyPage member): DoModal, Left, Top, Right,
// Bottom. It refers to the page without holding it; once the page is gone every member fails.
class iPageScript : public bDispatch {
 public:
  static const WCHAR kMemberList[];
  explicit iPageScript(IPropertyPage *page) : page(page) {}
  void Forget() { page = nullptr; }
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;

 private:
  IPropertyPage *page;
  LONG rect[4] = {};
};
class CPageDlg;
// Destroys a tab's child dialog object (and its window) and empties the slot.
void DeleteDialog(CPageDlg *&dialog);

// JScript string escapes of the page's conditions: tab, line feed, carriage return, double
// quote and backslash; everything else unchanged.
std::u16string EscapeScriptText(std::u16string_view text);
// The field as the expression names it: itself when it is an ASCII identifier, else
// this["..."] with the name escaped.
std::u16string FieldReference(std::u16string_view field);
// (field op "value"); empty when the field or the operator is empty.
std::u16string BuildCondition(std::u16string_view field, std::u16string_view op, std::u16string_view value);

class iQVDataFilter : public bDispatch,
                      public IPlugIn,
                      public IPersist,
                      public IQVScriptFilterFactory,
                      public IOleInPlaceActiveObject,
                      public tNodeNone<>,
                      public biPropertyPage,
                      public vUIwnd {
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
  void StoreValues(HWND window) override;
  HRESULT IsPageDirty() override;
  int DoModal(HWND parent) override;

  // ---- the page's controls ----
  enum : UINT {
    kTabs = 101, kFieldsLabel = 201, kFields = 202, kValuesLabel = 203, kValues = 204, kCodeLabel = 205, kCode = 206,
    kResult = 207, kOperatorsLabel = 208, kOperators = 209, kSetExpression = 210, kAnd = 211, kOr = 212,
  };
  void OnPageSize(WPARAM *wParam, LPARAM *lParam);
  void OnPageDestroy(WPARAM *wParam, LPARAM *lParam);
  void OnPageMouseMove(WPARAM *wParam, LPARAM *lParam);
  void OnPageSetCursor(WPARAM *wParam, LPARAM *lParam);
  void OnTabNotify(WPARAM *wParam, LPARAM *lParam);
  void OnCodeNotify(WPARAM *wParam, LPARAM *lParam);
  void OnFieldsNotify(WPARAM *wParam, LPARAM *lParam);
  void OnOperatorsNotify(WPARAM *wParam, LPARAM *lParam);
  void OnSetExpression(WPARAM *wParam, LPARAM *lParam);
  void OnAnd(WPARAM *wParam, LPARAM *lParam);
  void OnOr(WPARAM *wParam, LPARAM *lParam);
  // States: the code box exchanges its text with the current kind's expression; the condition
  // buttons are enabled by the fields and operators chosen (and the code, for AND and OR).
  void OnCodeState(WPARAM *wParam, LPARAM *lParam);
  void OnConditionState(WPARAM *wParam, LPARAM *lParam);
  // The result box's text for a code text (what the preview shows).
  std::u16string PreviewText(const std::u16string &code);
  HWND ChildWindow() const { return child; }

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
  // The command-state walk over the page and its child: controls into the values (true when
  // the current kind's expression changed), or values into the controls.
  bool PullPage();
  void PushPage();

  void SwitchTab(int kind);
  void PlaceChild(bool show);
  void FillFields();
  void FillValues();
  void Preview();
  void UpdateButtons();
  // Replaces (joiner null) or extends the code box text with the condition.
  void WriteCondition(const WCHAR *joiner);
  // Reads the code box back; when it changed, dirty and the term source told.
  bool Commit();
  void Tooltip(POINT pagePoint);
  void HideTooltip();
  void DestroyTooltip();
  IDispatch *RowObject();

  HWND child = nullptr;
  CPageDlg *dialogs[kFilterKinds + 1] = {};
  HWND tooltip = nullptr;
  HWND tooltipOwner = nullptr;
  std::u16string tooltipText;
  POINT tooltipPoint{-1, -1};
  bool modalRun = false;
  bool filling = false;
  bool pulledChange = false;  // set by the code box's state while controls are read back

  static MessageMap map_;
  static MessageMapEntry entries_[16];

  iPageScript *pageScript = nullptr;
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
