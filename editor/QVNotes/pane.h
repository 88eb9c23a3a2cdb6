// iQVCommentArray: the comment pane. A page that lists the comments of the store, marks those
// of the current segment, adds a comment to it and filters the list by category; it tells the
// editor's selection service and the script's sink which comment the user picked. Reports read
// every comment through it, and scripts use it as an array of comment elements.
#pragma once
#include <string>
#include <interfaces/comments.h>
#include "automation/dispatch.h"
#include "store.h"
#include "toolkit/font.h"
#include "windows/cmdui.h"
#include "windows/proppage.h"

class iQVComment;

// The comment pane's own identity.
QV_DEFINE_GUID(CLSID_QVCommentArray, 0x3C59E102, 0xF7AC, 0x4F4A, 0x77, 0x86, 0xED, 0xED, 0x4D, 0x46, 0x66, 0xDD);

class iQVCommentArray final : public bDispatch,
                              public ICommentArray,
                              public IPersist,
                              public biPropertyPage,
                              public vFontChangeNotify,
                              public vUIwnd,
                              public bNotifyChain {
 public:
  enum Member : DISPID { kLength = 3, kDoModal, kListFont, kFileIndex, kSegmentIndex, kShowAll, kEvents, kAdd };
  // Index n of the array is DISPID kFirstItem + n.
  static constexpr DISPID kFirstItem = 0x1000;
  static const WCHAR kMemberList[];
  enum : UINT { kList = 101, kNewText = 102, kAddButton = 103, kShowAllBox = 104, kFileBox = 105, kSegmentBox = 106,
                kCategories = 107 };

  // holdsStore: the pane keeps the store alive (panes made for callers); the store's own
  // script pane holds none and is detached when the store goes.
  iQVCommentArray(iQVComment *store, bool holdsStore);

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  // ---- ICommentArray ----
  HRESULT GetCount(ULONG *count) override;
  HRESULT GetComment(ULONG index, DWORD wanted, IMalloc *allocator, COMMENT_INFO *info) override;
  HRESULT SetSegment(LONG fileIndex, LONG segment) override;
  HRESULT GetSegmentCommentCount(ULONG fileIndex, ULONG segment, ULONG *count) override;
  // ---- IPersist ----
  HRESULT GetClassID(CLSID *clsid) override;
  // ---- IHostDepends ----
  HRESULT SetHost(IUnknown *host) override;
  // ---- IDispatchEx ----
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;

  // ---- the page ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *, int) override { return 0; }
  HRESULT Help(LPCOLESTR) override { return E_NOTIMPL; }
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void OnSaveValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void OnInitDialog() override;
  void OnNcDestroy() override;
  bool OnGetMinMaxInfo(MINMAXINFO *info) override;

  // ---- the list font's changes (nothing to do) ----
  void OnFontChanged(iFont *, HFONT) override {}
  void OnColorChanged(iFont *, COLORREF) override {}

  // ---- the store ----
  // Refreshes the pane on every change of the store.
  void Notify(int code) override;
  // The store goes: no store, no host, no sink from now on.
  void Detach();
  // No segment (the store is emptied).
  void ClearSegment();
  // The host as the page's, and the look's interface font as the list font.
  void TakeHost(IUnknown *host);

  // ---- handlers of the page's map ----
  void OnCtlColor(WPARAM *wParam, LPARAM *lParam);
  void OnAdd(WPARAM *wParam, LPARAM *lParam);
  void OnTextChange(WPARAM *wParam, LPARAM *lParam);
  void OnListNotify(WPARAM *wParam, LPARAM *lParam);
  void OnCategoryNotify(WPARAM *wParam, LPARAM *lParam);
  void OnShowAllClick(WPARAM *wParam, LPARAM *lParam);
  void OnTextState(WPARAM *wParam, LPARAM *lParam);
  void OnAddState(WPARAM *wParam, LPARAM *lParam);
  void OnShowAllState(WPARAM *wParam, LPARAM *lParam);
  void OnIndexState(WPARAM *wParam, LPARAM *lParam);

  ULONG FileIndex() const { return file; }
  ULONG SegmentIndex() const { return segment; }
  bool ShowsAll() const { return showAll; }

 protected:
  ~iQVCommentArray() override;

 private:
  bool HasWindow() const { return hwnd && IsWindow(hwnd); }
  bool FileIsOpen() const;
  // Inserts the text as a comment of the file's segment.
  HRESULT AddComment(const WCHAR *text, LONG segmentIndex, ULONG fileIndex, ULONG *index);
  void FillList(LONG caret);
  void FillCategories(LPARAM position);
  void Refresh();
  // The user picked the list's current item.
  void Picked();
  iFont *NewListFont();

  HRESULT ScriptIndexValue(ULONG &value, DISPPARAMS *params, VARIANT *result);
  HRESULT ScriptShowAll(DISPPARAMS *params, VARIANT *result);
  HRESULT ScriptEvents(DISPPARAMS *params, VARIANT *result);
  HRESULT ScriptAdd(DISPPARAMS *params, VARIANT *result);
  HRESULT ScriptItem(ULONG index, VARIANT *result);

  iFont *listFont = nullptr;
  iQVComment *store;
  IDispatchEx *sink = nullptr;
  DISPID selectHandler = DISPID_UNKNOWN;
  bool holdsStore;
  bool showAll = false;
  ULONG file = 0xFFFFFFFFu;
  ULONG segment = 0xFFFFFFFFu;
  std::u16string newText;
  SIZE minimumSize{0, 0};
  HBRUSH background = nullptr;
  bool fontInUse = false;

  static MessageMap map_;
  static MessageMapEntry entries_[13];
};
