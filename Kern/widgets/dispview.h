// iDispatchTreeListView: the widgets' tree-list view, at once the class library's view, a
// script object ("Name,DataSource,Events,Font,Style,DataHandler,Design,TableState") and an
// in-place OLE object. Its window takes one use of its font object while it exists.
#pragma once
#include "automation/dispatch.h"
#include "objects/unk.h"
#include "olewindow.h"
#include "treelist/treelistview.h"

class iDispatchTreeListView : public bDispatch, public iTreeListView, public biOleWindow {
 public:
  iDispatchTreeListView();

  // One object behind every part.
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;

  // IWindow and IOleWindow: the view's window.
  HRESULT GetWindow(HWND *out) override { return iTreeListView::GetWindow(out); }
  // IOleObject: only in-place activation.
  HRESULT DoVerb(LONG verb, MSG *message, IOleClientSite *site, LONG index, HWND parent, LPCRECT rect) override;

  // The window hooks.
  void OnCreate(HWND window) override;
  void OnDestroy(HWND window) override;

  int StoredStyle() const { return storedStyle; }
  IDrawFrame *HeldDesign() const { return design; }
  IUnknown *BoundData() const { return boundData; }

  static constexpr const WCHAR *kMembers = u"Name,DataSource,Events,Font,Style,DataHandler,Design,TableState";

 protected:
  ~iDispatchTreeListView() override;

 private:
  void BindData(DISPPARAMS *params);
  HRESULT TableState(DISPPARAMS *params, VARIANT *result);

  int storedStyle = 2;
  IDrawFrame *design = nullptr;
  ITreeListDataW *boundData = nullptr;
  bool fontTaken = false;
};

// The column widths as text: every width a little-endian 32-bit integer, two upper-case
// hexadecimal digits a byte.
void WidthsToHexText(const int *widths, unsigned count, String &text);
