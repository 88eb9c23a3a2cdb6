// The bar parts handed to the core: the options bar, the plug-in bar and the filter-tree bar,
// each a page list over a property-page shelf window of the frame (held, not owned).
#pragma once
#include <interfaces/frame.h>
#include "frameparts.h"
#include "toolkit/pageshelf.h"

class biFrameBar : public biFrameObject2, public IFrameOptionsBar, public vPluginBarNotify {
 public:
  // A notifying bar (options, plug-in) is its window's sink from now until it closes.
  biFrameBar(CDlgErrorOpt_Shelf *window, bool notifying);
  ~biFrameBar() override;
  QV_UNK_FORWARD(biFrameObject2)

  HRESULT SetPages(IUnknown *const *pages, ULONG count) override;
  HRESULT GetPage(ULONG index, IUnknown **page) override;
  HRESULT RemovePage(ULONG index) override;
  HRESULT InsertPage(ULONG index, IUnknown *page) override;

  HRESULT GetWindow(HWND *window) override;
  using biFrameObject2::Create;
  HRESULT Create(IUnknown *parent, HWND parentWindow, const RECT *rect) override;
  HRESULT ForgetWindow() override;
  HRESULT ClosePart() override;
  // Empties the window's page list and forgets the window.
  void LetWindowGo() override;

  void OnBarCreated(HWND) override {}
  // Has the split view that holds the bar lay its panes out again.
  void OnPagesChanged() override;

  CDlgErrorOpt_Shelf *Bar() const { return bar; }

 protected:
  HRESULT AnswerBar(REFIID riid, REFIID own, void **ppv);
  void PagesChanged();

  CDlgErrorOpt_Shelf *bar;
  bool notifying;
};

class iFrameOptionsBar final : public biFrameBar {
 public:
  explicit iFrameOptionsBar(CDlgErrorOpt_Shelf *window) : biFrameBar(window, true) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return AnswerBar(riid, IID_IFrameOptionsBar, ppv); }
};

class iFramePluginBar final : public biFrameBar {
 public:
  explicit iFramePluginBar(CDlgErrorOpt_Shelf *window) : biFrameBar(window, true) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return AnswerBar(riid, IID_IPluginBar, ppv); }
};

class iFrameFilterTreeBar final : public biFrameBar {
 public:
  explicit iFrameFilterTreeBar(CDlgErrorOpt_Shelf *window) : biFrameBar(window, false) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return AnswerBar(riid, IID_IFilterTreeBar, ppv); }
};
