// The editor window's search bar, replace bar and filter pane, and the search criteria the
// search bar offers the segment filter as children of its container group.
#pragma once
#include <string>
#include <vector>
#include <interfaces/editdocument.h>
#include <interfaces/segmentfilter.h>
#include "mainwnd/panes.h"
#include "objects/unk.h"
#include "windows/wnd.h"

class iSegmentFilter;

// The slots of the panes.
constexpr UINT kEditorSearchPane = 10101;
constexpr UINT kEditorReplacePane = 10102;
constexpr UINT kEditorFilterPane = 10103;

// Option bits of a search criterion, by its item number (SetChecked).
enum : DWORD {
  CRITERION_TEXT = 0x1,        // item 0: the criterion's text is searched
  CRITERION_FILTER = 0x2,      // item 1: only rows with a find stay
  CRITERION_MATCHCASE = 0x80,  // item 2
  CRITERION_TARGET = 0x8,      // item 3: the target is searched
  CRITERION_SOURCE = 0x10,     // item 4: the source is searched
  CRITERION_WHOLEWORD = 0x40,  // item 5
  CRITERION_INUSE = 0x1F,      // any of these makes the criterion in use
};

// One search criterion: a text and its options. As a filter group it lists its six
// options; it takes part in filtering while it is in use and has a text; its matcher finds
// the text; as a find-all sink it counts the finds.
class CSearchCriterion final : public bUnk,
                               public IFilterGroup,
                               public IFilterMatcher,
                               public IFilterGroupContainer,
                               public IHitSink {
 public:
  static constexpr int kItems = 6;
  static DWORD BitOfItem(int item);

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // IFilterGroup
  HRESULT GetTitle(const WCHAR **text, int *length) override;
  HRESULT GetCount(int *items) override;
  HRESULT GetItem(int index, const WCHAR *const **texts, int *textCount, int *checked) override;
  HRESULT SetChecked(int index, int state, int value) override;
  HRESULT TestFile(int, const WCHAR *, int) override { return S_OK; }
  // With the filter option: 1 (exclude) when none of the searched texts holds a find.
  HRESULT TestSegment(UINT segment, SEGMENT_FULL *record, int *orGroup) override;
  HRESULT TestSegmentInfo(UINT, SEGMENT_INFO *, int) override { return S_OK; }
  HRESULT GetKind(int *kinds) override;
  HRESULT EndFilter() override { return S_OK; }
  // IFilterMatcher
  HRESULT Reserved() override { return E_NOTIMPL; }
  HRESULT Find(DWORD flags, const WCHAR *text, int length, int start, int *position, int *found,
               int *kind) override;
  // IFilterGroupContainer (as a child): only IsEmpty answers.
  HRESULT GetChild(IUnknown **) override { return E_NOTIMPL; }
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT IsEmpty() override { return (options & CRITERION_INUSE) ? 0 : 1; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  // IHitSink: the finds of a find-all, counted.
  HRESULT SourceHit(UINT, UINT, UINT, int, int, int) override;
  HRESULT TargetHit(UINT, UINT, UINT, int, int, int) override;

  const std::u16string &Text() const { return text; }
  void SetText(const std::u16string &fresh) { text = fresh; }
  DWORD Options() const { return options; }
  void SetOptions(DWORD fresh) { options = fresh; }
  void ResetCounts() { sourceFinds = targetFinds = 0; }
  UINT SourceFinds() const { return sourceFinds; }
  UINT TargetFinds() const { return targetFinds; }

 private:
  bool FindIn(const WCHAR *text, int length, int start, int *position) const;
  std::u16string text;
  DWORD options = 0;
  UINT sourceFinds = 0, targetFinds = 0;
  std::u16string title, itemTexts[kItems];
  const WCHAR *itemPointer = nullptr;
};

// The search bar's container group: covers no rows of its own and takes no part in
// filtering; its children are the criteria (the bar's own first, then empty ones).
class CSearchContainer final : public bUnk, public IFilterGroup, public IFilterGroupContainer {
 public:
  explicit CSearchContainer(CSearchCriterion *own);
  ~CSearchContainer() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT GetTitle(const WCHAR **text, int *length) override;
  HRESULT GetCount(int *items) override;
  HRESULT GetItem(int, const WCHAR *const **, int *, int *) override { return E_INVALIDARG; }
  HRESULT SetChecked(int, int, int) override { return E_INVALIDARG; }
  HRESULT TestFile(int, const WCHAR *, int) override { return S_OK; }
  HRESULT TestSegment(UINT, SEGMENT_FULL *, int *) override { return S_OK; }
  HRESULT TestSegmentInfo(UINT, SEGMENT_INFO *, int) override { return S_OK; }
  HRESULT GetKind(int *) override { return E_FAIL; }
  HRESULT EndFilter() override { return S_OK; }
  HRESULT GetChild(IUnknown **child) override;
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT IsEmpty() override { return 1; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  // The bar's own criterion is handed out again (after the filter's tree was reset).
  void Rejoin() { ownGiven = false; }

 private:
  CSearchCriterion *own;
  bool ownGiven = false;
  std::u16string title;
};

// A pane's window: control notifications go to the pane.
class CPaneWindow final : public bWnd {
 public:
  struct OWNER {
    virtual void OnControl(UINT id, UINT code) = 0;
    virtual void OnNotifyFrom(NMHDR *header) = 0;
    virtual void OnResize() = 0;
    // The window is being destroyed (with the frame, too).
    virtual void OnWindowGone() = 0;
  };
  explicit CPaneWindow(OWNER *owner) : owner(owner) {}
  void OnCommand(WPARAM *wParam, LPARAM *lParam) override;
  void OnNotify(WPARAM *wParam, LPARAM *lParam) override;
  void RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) override;

 private:
  OWNER *owner;
};

// The base of the three panes: the pane base over a pane window with controls.
class bControlPane : public bEditorPane, protected CPaneWindow::OWNER {
 public:
  bControlPane() : window(this) {}
  ~bControlPane() override;
  HRESULT CreatePane(HWND parent, const RECT *rect) override;
  // The pane's window shown or hidden; the frame fits its panes again.
  void Show(bool shown);
  bool Shown() const;
  // The height a bar needs (bars), else 0.
  virtual int BarHeight() const { return 0; }

 protected:
  virtual void MakeControls() = 0;
  // The pane's handle as the window object has it (none once the frame took the window).
  void Sync();
  void OnResize() override {}
  void OnWindowGone() override { hwnd = nullptr; }
  void OnNotifyFrom(NMHDR *) override {}
  // The window's editor broadcast (through the host), held; null without.
  IEditorBroadcast *Broadcaster();
  HRESULT Send(UINT code, void *data);
  HWND MakeControl(const WCHAR *className, const WCHAR *text, DWORD style, UINT id);
  CPaneWindow window;
};

// The search bar: the text, its options, the count of finds and the steps from hit to hit.
class CSearchBar final : public bControlPane {
 public:
  enum : UINT { kText = 1, kMatchCase, kWholeWord, kSource, kNext, kPrevious, kCount };
  explicit CSearchBar(iSegmentFilter *filter);
  ~CSearchBar() override;
  HRESULT SetHost(IUnknown *host) override;
  int BarHeight() const override { return 30; }
  HRESULT OnEvent(IUnknown *sender, UINT code, void *data) override;
  HRESULT TranslateAccelerator(MSG *message) override;

  // The bar's text and options as its criterion: when they changed the document finds its
  // hits again and the finds are counted. Then one step (1 next, -1 previous) from the
  // current hit; the first step after a change goes to the first (last) hit.
  void Step(int step);
  // The container and the bar's criterion taken out of the filter (before the window goes).
  void Leave();
  // The documents asked to find the criterion's hits again.
  void FindAgain();
  // The criterion made current without a step (the replace bar's first use).
  bool Refresh();
  void FocusText();
  std::u16string EditText() const;
  CSearchCriterion *Criterion() const { return criterion; }
  UINT CountShown() const { return countShown; }

 private:
  void MakeControls() override;
  void OnControl(UINT id, UINT code) override;
  void OnResize() override;
  void Join();
  DWORD OptionsFromControls() const;
  iSegmentFilter *filter;
  CSearchCriterion *criterion;
  CSearchContainer *container;
  bool joined = false;
  bool fresh = true;  // the next step is the first after a change
  UINT countShown = 0;
};

// The replace bar: the replacement, Replace (the current hit, then the next) and Replace
// all (every shown hit as one undoable replacement).
class CReplaceBar final : public bControlPane {
 public:
  enum : UINT { kText = 1, kReplace, kReplaceAll };
  explicit CReplaceBar(CSearchBar *search);
  ~CReplaceBar() override;
  int BarHeight() const override { return 30; }
  HRESULT TranslateAccelerator(MSG *message) override;
  void ReplaceNext();
  // The number of replaced ranges.
  UINT ReplaceAll();
  void FocusText();
  std::u16string EditText() const;

 private:
  void MakeControls() override;
  void OnControl(UINT id, UINT code) override;
  void OnResize() override;
  CSearchBar *search;
};

// The filter pane: the segment filter's tree as rows with check boxes (each row a group's
// item, named by the group's title); checking a row narrows the rows of the document.
class CFilterPane final : public bControlPane {
 public:
  enum : UINT { kList = 1 };
  explicit CFilterPane(iSegmentFilter *filter);
  ~CFilterPane() override;
  HRESULT OnEvent(IUnknown *sender, UINT code, void *data) override;
  // The rows read again from the filter.
  void Fill();
  UINT RowCount() const;
  std::u16string RowText(UINT row) const;
  bool RowChecked(UINT row) const;
  // A row checked or unchecked as the user's click does it.
  void CheckRow(UINT row, bool checked);

 private:
  void MakeControls() override;
  void OnControl(UINT, UINT) override {}
  void OnNotifyFrom(NMHDR *header) override;
  void OnResize() override;
  void OnWindowGone() override {
    list = nullptr;
    bControlPane::OnWindowGone();
  }
  void Apply(UINT row, bool checked);
  iSegmentFilter *filter;
  HWND list = nullptr;
  bool filling = false;
};
