// The terminology check's process panes: the small page the host shows beside a checked
// segment, with the buttons that refresh and edit the terminology, open the learning
// module, and the switch that shows the term information of the segment in an embedded
// web browser. iProcessPage serves the source-to-target check, iProcessPageInv the
// target-to-source one.
#pragma once
#include <string>
#include <vector>
#include <interfaces/errorlist.h>
#include <interfaces/plugin.h>
#include <win32/webbrowser.h>
#include "objects/unk.h"
#include "terminfo.h"
#include "windows/browsersite.h"
#include "windows/cmdui.h"
#include "windows/proppage.h"

class iQVP_Term3;

QV_DEFINE_GUID(IID_IProcessPageInit, 0x6E1398F0, 0xA91B, 0xB15F, 0xAD, 0x1C, 0xC2, 0x27, 0xC4, 0x1C, 0xFD, 0xB3);
QV_DEFINE_GUID(IID_biProcessPage, 0xED32ABBA, 0x38F2, 0xF69D, 0xAC, 0xE2, 0x70, 0x3C, 0x0F, 0x05, 0x8B, 0xC5);
QV_DEFINE_GUID(IID_iProcessPage, 0x02FCB940, 0xCEB4, 0x4899, 0xB7, 0xA1, 0xB1, 0x92, 0xB8, 0xF5, 0x56, 0xFC);
QV_DEFINE_GUID(CLSID_iProcessPage, 0x4325E356, 0xE9BF, 0x1617, 0x54, 0x9C, 0x38, 0xB0, 0x15, 0x23, 0x94, 0x45);
QV_DEFINE_GUID(CLSID_iProcessPageInv, 0x4DF13401, 0xA4E2, 0x4EA5, 0x43, 0x8D, 0x06, 0x0A, 0x19, 0x70, 0x4E, 0x19);
// The host service a shown pane holds.
QV_DEFINE_GUID(IID_ITermPaneService, 0x71580E8F, 0x0EEC, 0x436B, 0xB2, 0x21, 0xBD, 0x39, 0xA7, 0xA1, 0x7E, 0xCC);

// The finding a pane is handed.
struct TERM_PANE_SEGMENT {
  const WCHAR *source = nullptr, *target = nullptr;
  // The error description; a lookup of its replacement needs a size of at least 192.
  const ERROR_INFO *error = nullptr;
  int errorId = -1;
  // The error's flags (2: it marks part of the source, from start to end offset).
  DWORD errorFlags = 0;
  int errorStart = 0, errorEnd = 0;
  bool hasOptional = false;
  const WCHAR *optional = nullptr;
  int optionalPosition = 0, optionalLength = 0;
  DWORD optionalFlags = 0;
  const _TERMITEM *term = nullptr;  // the current term, none for null
  const WCHAR *const *suggestions = nullptr;
  UINT suggestionCount = 0;
  const WCHAR *const *others = nullptr;  // the other-language terms
  UINT otherCount = 0;
  const WCHAR *const *comments = nullptr;
  UINT commentCount = 0;
};

struct IProcessPageInit : IUnknown {
  virtual HRESULT Nop() = 0;
  virtual HRESULT Close() = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT ReleasePane() = 0;
  virtual HRESULT SetFonts(HFONT first, HFONT second) = 0;
  virtual HRESULT SetContext(DWORD_PTR value) = 0;
  virtual HRESULT SetSegment(const TERM_PANE_SEGMENT *segment) = 0;
};

// The browser-hosting base: the page, its browser and its sites, and the display switch
// (bit 0: "Show terminology info").
class biProcessPage : public bUnk,
                      public biPropertyPage,
                      public IProcessPageInit,
                      public bBrowserSite,
                      public vUIwnd {
 public:
  enum : UINT {
    kTutora = 112, kRefresh = 107, kEdit = 108, kShowInfo = 110, kPlaceholder = 109, kBrowser = 111,
  };
  // previous: the pane this one replaces (its switches are taken over as changed), or null.
  explicit biProcessPage(IUnknown *previous);
  ~biProcessPage() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // ---- IProcessPageInit ----
  HRESULT Nop() override { return S_OK; }
  HRESULT Close() override;
  HRESULT Reset() override;
  HRESULT ReleasePane() override;
  HRESULT SetFonts(HFONT first, HFONT second) override;
  HRESULT SetContext(DWORD_PTR value) override;

  // ---- IOleInPlaceSite (the rest: bBrowserSite, a plain in-place site) ----
  HRESULT GetWindow(HWND *out) override { return biPropertyPage::GetWindow(out); }
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  // ---- IDocHostUIHandler ----
  HRESULT GetHostInfo(DOCHOSTUIINFO *info) override;
  HRESULT GetExternal(IDispatch **external) override {
    if (external) *external = nullptr;
    return E_NOTIMPL;
  }
  // The page's own TranslateAccelerator is IPropertyPage's.
  HRESULT TranslateAccelerator(MSG *msg) override { return biPropertyPage::TranslateAccelerator(msg); }

  // ---- the page base ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void OnSaveValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void OnNcDestroy() override;

  // current = (set | current) & ~clear; the bits that changed are added to the changed
  // word and answered.
  DWORD SetSwitches(DWORD set, DWORD clear);
  DWORD Switches() const { return current; }
  DWORD ChangedSwitches() const { return changed; }
  iQVP_Term3 *Owner() const { return owner; }
  IWebBrowser2 *Browser() const { return browser; }
  // The information document's path (empty while there is none) and the last address the
  // browser was sent to.
  const std::u16string &DocumentPath() const { return documentPath; }
  const std::u16string &LastAddress() const { return lastAddress; }

  // The browser's window: made, destroyed.
  void MakeBrowser();
  void ReleaseBrowser();
  void Navigate(const WCHAR *url);
  // Deletes the information document (the page's folder stays until the page goes).
  void DeleteTermViewFile();
  // The page's command-state pass (read, then write).
  void UpdateState();
  // One pass over the controls and the browser window.
  void Walk(DWORD direction);

  // ---- handlers ----
  void OnRefresh(WPARAM *, LPARAM *);
  void OnRefreshState(WPARAM *, LPARAM *);
  void OnEdit(WPARAM *, LPARAM *);
  void OnEditState(WPARAM *, LPARAM *);
  void OnShowInfo(WPARAM *, LPARAM *);
  void OnShowInfoState(WPARAM *, LPARAM *);
  void OnBrowserState(WPARAM *, LPARAM *);
  void OnTutora(WPARAM *, LPARAM *);
  void OnTutoraState(WPARAM *, LPARAM *);
  void OnDrawItem(WPARAM *, LPARAM *) {}

 protected:
  // The document of the current finding; its address ("about:blank" when it could not be
  // written).
  virtual std::u16string BuildDocument() = 0;
  virtual void EditTermsClicked() = 0;
  virtual void EditLearningClicked() = 0;
  // The dialog template's number.
  virtual UINT TemplateNumber() const = 0;
  // Forgets the finding (Reset).
  virtual void ClearSegment() {}
  // The folder of the page's documents, made on first need; empty when none can be made.
  const std::u16string &Folder();

  iQVP_Term3 *owner = nullptr;
  IWebBrowser2 *browser = nullptr;
  HWND browserWindow = nullptr;
  LONG lock = 0;
  DWORD current = 0, changed = 0;
  DWORD_PTR context = 0;
  HFONT fonts[2] = {};
  IUnknown *service = nullptr;
  std::u16string folder, documentPath, lastAddress;
  bool comInitialised = false;

 private:
  static MessageMap map_;
  static MessageMapEntry entries_[11];
};

// The source-to-target pane.
class iProcessPage : public biProcessPage, public IEnumSuggest, public IPersist {
 public:
  explicit iProcessPage(IUnknown *previous = nullptr) : biProcessPage(previous) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  // A pane for the next finding: the previous one when it may be reused (reset), else a
  // new one taking over its switches (the previous one closed and released through its
  // slot 6). The caller's reference of the previous pane is taken over.
  static IProcessPageInit *Make(IUnknown *previous, bool inverse);

  HRESULT SetSegment(const TERM_PANE_SEGMENT *segment) override;
  // ---- IEnumSuggest ----
  HRESULT GetCount(ULONG *count) override;
  HRESULT GetSuggestion(ULONG index, IMalloc *allocator, WCHAR **text) override;
  // ---- IPersist ----
  HRESULT GetClassID(CLSID *clsid) override;

  // Writes the document of the request into the page's folder; the address to show.
  std::u16string MakeTermViewDocument(TermViewRequest &request);

  const std::u16string &SourceSide() const { return sourceSide; }
  const std::u16string &TargetSide() const { return targetSide; }
  const std::u16string &Replacement() const { return replacement; }
  const std::u16string &Marked() const { return marked; }
  int ErrorId() const { return errorId; }
  const std::vector<std::u16string> &Suggestions() const { return suggestions; }
  const std::vector<std::u16string> &OtherTerms() const { return others; }

 protected:
  std::u16string BuildDocument() override;
  void EditTermsClicked() override;
  void EditLearningClicked() override;
  UINT TemplateNumber() const override { return 101; }
  virtual bool IsInverse() const { return false; }
  void ClearSegment() override;

  std::u16string sourceSide, targetSide, marked, replacement, optional;
  int optionalPosition = 0, optionalLength = 0;
  DWORD optionalFlags = 0;
  std::vector<std::u16string> suggestions, others, comments;
  int errorId = -1;
  bool hasTerm = false;
  std::u16string termText;
  _TERMITEM term{};

  friend class biProcessPage;
};

// The target-to-source pane: the texts the other way round, the replacement controls of
// its dialog without behaviour of their own.
class iProcessPageInv : public iProcessPage {
 public:
  explicit iProcessPageInv(IUnknown *previous = nullptr) : iProcessPage(previous) {}
  HRESULT GetClassID(CLSID *clsid) override;

 protected:
  UINT TemplateNumber() const override { return 104; }
  bool IsInverse() const override { return true; }
};
