// The segment displays: one side of a segment, either as text or RTF in a rich-edit control
// the owner binds (edit mode), or as an HTML page shown in an embedded web browser (browser
// mode, after Create). Pages are written into a folder of the display's own (mode 0700,
// made on the first page, removed at Close) under the display's document name. The owner
// calls Close when its window goes: until then the browser holds the display as its site.
#pragma once
#include <string>
#include <interfaces/frame.h>
#include <win32/webbrowser.h>
#include <win32/win32.h>
#include "automation/dispatch.h"
#include "objects/unk.h"
#include "windows/browsersite.h"

// How browser events and ambient requests reach the display.
struct vEventSink {
  virtual HRESULT OnBrowserEvent(DISPID id, WORD flags, DISPPARAMS *params, VARIANT *result) = 0;

 protected:
  ~vEventSink() = default;
};

// The browser's client site: answers the browser's events and hands every other question
// to its display.
class iClientEventSink : public bDispatch, public IOleClientSite {
 public:
  iClientEventSink(vEventSink *sink, IUnknown *display) : events(sink), owner(display) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  // IOleClientSite: every operation fails.
  HRESULT SaveObject() override { return E_FAIL; }
  HRESULT GetMoniker(DWORD, DWORD, IMoniker **) override { return E_FAIL; }
  HRESULT GetContainer(IOleContainer **) override { return E_FAIL; }
  HRESULT ShowObject() override { return E_FAIL; }
  HRESULT OnShowWindow(BOOL) override { return E_FAIL; }
  HRESULT RequestNewObjectLayout() override { return E_FAIL; }
  // The display goes: the sink answers on its own from now on.
  void Detach() { events = nullptr, owner = nullptr; }

 private:
  vEventSink *events;
  IUnknown *owner;  // not counted
};

class bDisplaySourceTarget : public bDispatch,
                             public IFrameSegmentDisplay,
                             public IFrameSegmentHTMLView,
                             public bBrowserSite,
                             public vEventSink {
 public:
  bDisplaySourceTarget();
  ~bDisplaySourceTarget() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  // Browser mode in the parent window; the browser's window, or null. The style is not used.
  HWND Create(HWND parent, DWORD style, const RECT &rect);
  void Close();
  HWND GetBrowserWindow();
  static void SetBrowserRect(IUnknown *browser, const RECT &rect);
  // Edit mode: the owner's rich-edit control (not destroyed by the display until Close).
  void BindEditWindow(HWND richEdit) { window = richEdit; }
  HWND Window() const { return window; }
  bool BrowserMode() const { return browserMode; }
  IDispatch *Browser() const { return browser; }
  int DocumentState() const { return documentState; }
  // The page file of the page being written or last shown; empty without one.
  const std::u16string &PagePath() const { return pagePath; }
  // "source", "target"; null for the base.
  virtual const WCHAR *DocumentName() const { return nullptr; }

  // IFrameSegmentDisplay
  HRESULT SetText(const WCHAR *text) override;
  HRESULT SetRtf(const char *rtf) override;
  HRESULT GetSelection(LONG *, LONG *) override { return E_NOTIMPL; }
  HRESULT SetSelection(LONG, LONG) override { return E_NOTIMPL; }
  // IFrameSegmentHTMLView
  HRESULT BeginDocument() override;
  HRESULT EndDocument() override;
  HRESULT WriteStyle(const WCHAR *text) override;
  HRESULT BeginBody() override;
  HRESULT EndBody() override;
  HRESULT WriteText(const WCHAR *text, int count) override;
  HRESULT WriteBytes(const BYTE *bytes, int count) override;
  HRESULT WriteMarkup(const WCHAR *text, int count) override;
  // IOleInPlaceSite (the rest: bBrowserSite, each of its own operations E_FAIL)
  HRESULT GetWindow(HWND *out) override;
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  // IDocHostUIHandler
  HRESULT GetHostInfo(DOCHOSTUIINFO *info) override;
  HRESULT GetExternal(IDispatch **external) override;
  // vEventSink
  HRESULT OnBrowserEvent(DISPID, WORD, DISPPARAMS *, VARIANT *) override { return E_FAIL; }

 protected:
  // The side's own identifiers (none for the base).
  virtual bool IsSideDisplayId(REFIID) const { return false; }
  virtual bool IsSideHTMLViewId(REFIID) const { return false; }

 private:
  HWND CreateOnce(HWND parent, DWORD style, const RECT &rect);
  bool Live() const { return browserMode && browser && window && IsWindow(window); }
  HRESULT Put(const char *bytes, size_t count);
  HRESULT Put(const std::string &bytes) { return Put(bytes.data(), bytes.size()); }
  void DeletePageFile();
  iClientEventSink *EventSink();
  void Navigate(const WCHAR *url);

  HWND parent = nullptr;
  HWND window = nullptr;
  bool browserMode = false;
  IDispatch *browser = nullptr;
  iClientEventSink *sink = nullptr;
  std::u16string folder;    // the display's private folder, once made
  std::u16string pagePath;  // the page file
  std::u16string pageUrl;
  HANDLE page = INVALID_HANDLE_VALUE;
  int documentState = 0;
  DWORD guard = 0;
};

// A display of one side: its document name, its own pair of identifiers and the page that
// made it (not counted; none in the main program).
class bSideDisplay : public bDisplaySourceTarget {
 public:
  const WCHAR *DocumentName() const override { return name; }
  void *OwnerPage() const { return ownerPage; }

 protected:
  bSideDisplay(const WCHAR *documentName, REFIID displayId, REFIID viewId, void *page)
      : name(documentName), display(displayId), view(viewId), ownerPage(page) {}
  bool IsSideDisplayId(REFIID riid) const override { return IsEqualGuid(riid, display); }
  bool IsSideHTMLViewId(REFIID riid) const override { return IsEqualGuid(riid, view); }

 private:
  const WCHAR *name;
  const IID &display;
  const IID &view;
  void *ownerPage;
};

class iSrcDisplay : public bSideDisplay {
 public:
  explicit iSrcDisplay(void *page = nullptr)
      : bSideDisplay(u"source", IID_IFrameSourceDisplay, IID_IFrameSourceHTMLView, page) {}
};

class iDstDisplay : public bSideDisplay {
 public:
  explicit iDstDisplay(void *page = nullptr)
      : bSideDisplay(u"target", IID_IFrameTargetDisplay, IID_IFrameTargetHTMLView, page) {}
};
