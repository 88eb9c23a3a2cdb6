// The two settings pages of a look-up source: page 1 (the connection, the term base, the
// languages, the connection test and the two term-list conditions) and page 2 (the prohibit and
// case-sensitivity conditions and the two attribute columns). Both show the record set's
// background work (busy state, job notices) and share the condition editor: tabs of condition
// kinds, the field/operator/value builder, the condition text and its check.
#pragma once
#include <string>

#include "busywindow.h"
#include "interfaces/node.h"
#include "objects/unk.h"
#include "postdelay.h"
#include "windows/cmdui.h"
#include "windows/proppage.h"
#include "objects/nodenone.h"

class iExchangeData;

// The controls of the two pages (the condition editor's have the same ids on both).
namespace lookuppage {
enum : UINT {
  kHost = 101, kSourceLanguage = 103, kTargetLanguage = 104, kUser = 105, kPassword = 106, kConnect = 113,
  kStatus = 114, kTermBase = 115, kAttribute2Box = 111, kAttribute2Check = 112, kAttribute1Box = 117,
  kAttribute1Check = 118, kTabs = 120, kCondition = 121, kValidate = 122, kErrorButton = 123, kFieldsLabel = 150,
  kFields = 151, kOperatorsLabel = 152, kOperators = 153, kValueLabel = 154, kValue = 155, kSetExpression = 156,
  kAnd = 157, kOr = 158,
};
// A control's whole text (empty for none).
std::u16string ControlText(HWND control);
}  // namespace lookuppage

class bExchangeDataPage : public bUnk, public biPropertyPage, public tNodeNone<>, public vUIwnd {
 public:
  // The job notice a page posts itself (wParam: the job number).
  static constexpr UINT kJobNotice = WM_USER + 0x64;
  static constexpr UINT_PTR kIdleTimer = 34, kFlashTimer = 33;
  // Typing in the condition edit: the worker is told once the keys have paused this long.
  static constexpr UINT_PTR kTypingTimer = 35;
  static constexpr UINT kTypingMs = 400;
  static constexpr UINT kIdleMs = 100, kFlashMs = 500, kNoticeDelayMs = 100;
  // Condition kinds: the record set's condition numbers.
  enum Kind { kSourceFilter, kTargetFilter, kProhibitSource, kProhibitTarget, kCaseSource, kCaseTarget };

  // The record set is not counted unless countsOnOwner (page 1: the record set's own page
  // interface); the next page is.
  bExchangeDataPage(iExchangeData *owner, bExchangeDataPage *next, bool countsOnOwner, int firstKind);
  ~bExchangeDataPage() override;

  // ---- IUnknown ----
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;
  // ---- INode: only the next page ----
  HRESULT GetNext(INode **node) override;
  // ---- IPropertyValidate, IHostDepends, IExtractIconW ----
  HRESULT Validate() override;
  HRESULT GetHint(WCHAR **) override { return E_NOTIMPL; }
  HRESULT SetHost(IUnknown *host) override;
  HRESULT GetIconLocation(UINT, LPWSTR, UINT, int *, UINT *) override { return E_NOTIMPL; }
  HRESULT Extract(LPCWSTR, UINT, HICON *, HICON *, UINT) override { return E_NOTIMPL; }

  // ---- page hooks ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void OnSaveValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void FillControls(HWND) override { Exchange(CMDUI_WRITE); }
  void ReadControls(HWND) override { Exchange(0); }
  void OnInitDialog() override;
  void OnNcDestroy() override;
  void OnTimer(WPARAM *wParam, LPARAM *lParam) override;

  // ---- what the record set asks of its pages ----
  // The record set goes first: the page forgets it.
  void Detach() { owner = nullptr; }
  HWND Window() const { return hwnd && IsWindow(hwnd) ? hwnd : nullptr; }
  bExchangeDataPage *NextPage() const { return next; }
  // Runs the command-state pass over this page and the following ones (CMDUI_WRITE: values to
  // controls, 0: controls to values); how many page windows took part.
  int Exchange(DWORD direction);
  void SetStatus(const WCHAR *text);
  // The record set tests its connection anew: what the page showed of the old one (status text,
  // the flashing Connect button) goes.
  void ShowConnectionTest();
  // The page's first state: its controls count as not read into the values since.
  void ForgetRead() { state &= ~kRead; }
  // The values changed from outside the page (a script): the page is changed, and says so.
  void MarkChanged();
  bool ControlsRead() const { return (state & kRead) != 0; }
  // Posts the job notice to the page itself after the notice delay; equal pending notices
  // are posted once. False without a window (the caller reports at once).
  bool PostJobNotice(int job);
  void Busy(bool enter);
  CPostMessageTimeout &Poster() { return poster; }
  // What depends on the job is filled again (page 1; page 2 refreshes nothing).
  virtual void RefreshAfterJob(int) {}
  int CurrentKind() const { return kind; }

  // ---- the condition editor ----
  // The comparison the builder makes of the chosen field, operator and value; empty when
  // nothing can be built.
  std::u16string BuiltComparison();
  // Checks the condition of the current kind when checking is on.
  void CheckCondition();
  // The check's error: whether one is recorded, its text and range.
  bool HasError() const { return (check.flags & 1) != 0; }
  const std::u16string &ErrorText() const { return check.text; }
  int ErrorStart() const { return check.start; }
  int ErrorEnd() const { return check.end; }

 protected:
  // The tabs of this page's kinds, the anchors and the first filling of the editor.
  virtual void InitWindow() = 0;
  virtual bool OwnsKind(int kindOfTab) const = 0;
  virtual bool IsFirstPage() const = 0;
  void AddTab(UINT text, int kindOfTab);
  void SelectTabOfKind();
  void SwitchKind();
  void FillFieldList();
  void ChooseField();
  void FillAfterFieldValues();
  void HideAttributesForUserMode();
  void FillAttributeBoxes();
  void StartIdle();
  // The language of a kind's fields: 0 source, 1 target.
  static int LanguageOfKind(int kind);
  bool Initialising() const { return (state & kInitialising) != 0; }

  // ---- handlers ----
  void OnCmdState(WPARAM *wParam, LPARAM *lParam);
  void OnNotifyControl(WPARAM *wParam, LPARAM *lParam);
  void OnButton(WPARAM *wParam, LPARAM *lParam);
  void OnJobNotice(WPARAM *wParam, LPARAM *lParam);
  void OnSetCursor(WPARAM *wParam, LPARAM *lParam);
  void StateOfControl(CmdUI *ui);
  void ConnectionNotice(UINT id, UINT code);
  void EditorNotice(UINT id, UINT code);

  struct ANCHOR_ITEM {
    UINT id;
    DWORD flags;  // 1 left, 2 top, 4 right, 8 bottom
  };
  void AddAnchors(const ANCHOR_ITEM *items, int count);
  // The condition editor's part of the command states, notices and buttons.
  void EditorState(CmdUI *ui);
  void EditorButton(UINT id);
  // The command-update hook's refresh: a pass of this page's own.
  void RefreshCommands(HWND dialog) override;

  // kExchanging: a pass of this page runs (the edits' change notices it causes are its own).
  enum : DWORD { kRead = 1, kInitialising = 2, kExchanging = 4 };
  enum : DWORD { kIdleRuns = 1, kCountsOnOwner = 2, kTypingPending = 8 };
  // Hands what was typed to the worker now (the typing timer's end, or the page's).
  void FlushTyping();

  iExchangeData *owner;
  bExchangeDataPage *next;
  struct CHECK {
    DWORD flags = 0;  // bit 0: an error is shown
    int start = 0, end = 0;
    std::u16string text;
  } check;
  CPostMessageTimeout poster;
  int kind;
  DWORD state = 0;
  CBusyWindow busy;
  DWORD pageFlagBits = 0;

 private:
  static MessageMap map_;
  static MessageMapEntry entries_[40];
};

class iExchangeDataPage2 final : public bExchangeDataPage {
 public:
  explicit iExchangeDataPage2(iExchangeData *owner);
  // The field values arrived: the attribute boxes, the field list and the check again.
  void RefreshFields() { FillAfterFieldValues(); }

 protected:
  void InitWindow() override;
  bool OwnsKind(int kindOfTab) const override { return kindOfTab >= kProhibitSource && kindOfTab <= kCaseTarget; }
  bool IsFirstPage() const override { return false; }
};

class iExchangeDataPage1 final : public bExchangeDataPage {
 public:
  iExchangeDataPage1(iExchangeData *owner, iExchangeDataPage2 *next);

  void RefreshAfterJob(int job) override;
  void OnNcDestroy() override;
  void StartFlashing();
  void StopFlashing();
  bool Flashing() const { return flashing; }

 protected:
  void InitWindow() override;
  bool OwnsKind(int kindOfTab) const override { return kindOfTab == kSourceFilter || kindOfTab == kTargetFilter; }
  bool IsFirstPage() const override { return true; }

 private:
  void FillLanguages(UINT id, LONG lcid);
  bool flashing = false;
};
