// biPropertyPage: the base of every settings and option page. The page's fields are the hub
// of its values: LoadValues fills them from the settings element, creation and Show fill
// the controls from them, hiding, SaveValues and destruction read the controls back, and
// SaveValues writes them into the element (only after a load).
#pragma once
#include <algorithm>
#include <type_traits>
#include <win32/win32.h>
#include "interfaces/proppage.h"
#include "interfaces/translate.h"
#include "interfaces/xmldom.h"
#include "objects/arr.h"
#include "objects/hostdepends.h"
#include "settings/xmlprops.h"
#include "windows/colors.h"
#include "windows/dlg.h"
#include "windows/tabdialog.h"
#include "windows/objinfo.h"

// A copy the caller frees with CoTaskMemFree (page titles, hints); null when out of memory.
WCHAR *TaskCopy(const WCHAR *text);

// Frees the texts of a record GetPageInfo filled, then clears it with cb = 48.
void FreePropPageInfo(PROPPAGEINFO *info);

// The client (or window) size of a dialog made from the template over a hidden helper;
// (0, 0) for a null template or one that cannot be made.
SIZE *MeasureDialogTemplate(const DLGTEMPLATE *dialogTemplate, SIZE *size, bool client);

// Page flags.
enum : DWORD {
  PPF_DIRTY = 0x1,
  PPF_MODAL = 0x2,          // running in the modal page frame
  PPF_DESIGNSIZE = 0x4,     // design size known
  PPF_LOADED = 0x8,         // LoadValues ran the load hook
  PPF_FILLED = 0x10,        // controls filled since the last read-back
  PPF_ACTIVATED = 0x20,     // OnActivated ran since the last read-back
  PPF_BUILTINFRAME = 0x40,  // modal frame with the built-in template
};

// The user mode kept from the profile: 100 fixes it.
DWORD RefreshUserMode(DWORD *mode, IUnknown *host);
inline DWORD UserModeLevelOf(DWORD mode) { return mode >= 4 && mode <= 99 ? mode - 3 : 0; }
inline DWORD UserModeLevel(const DWORD *mode) { return UserModeLevelOf(*mode); }
inline int IsUserModeSet(const DWORD *mode) { return *mode >= 1 && *mode <= 99; }
inline int IsUserModeFree(const DWORD *mode) { return *mode != 100; }
inline int IsUserModeAbove1(const DWORD *mode) { return *mode >= 2 && *mode <= 99; }
inline int IsUserModeFour(const DWORD *mode) { return *mode == 4; }

// Translates the dialog's caption and its children's texts ("STATIC", "BUTTON"; nested
// dialogs with WS_EX_CONTROLPARENT walked too) within group.
void WalkDialogControls(HWND dialog, const WCHAR *group, ITranslateStringW *translator);

// The page family as a module builds it. The class library is linked into every module,
// so each module has its own: it sets them at attach (tests set them). The core's build
// passes a page's control texts through the host's text translation when the page
// starts, and its modal frame hands the page the key messages WM_KEYDOWN to 0x108; the
// language module's build leaves the texts as the template gives them, hands on
// WM_UNICHAR (0x109) too and lets its page area show the page it is given.
struct PageBuildSettings {
  bool translateControlTexts = true;
  UINT lastFrameKey = 0x108;
  // CDlgStaticPages::SetPage also shows the page (the language module's build); the
  // core's owners activate the page themselves.
  bool staticPagesShowPage = false;
};
PageBuildSettings &PageSettings();

// What the page's helpers (the modal page frame, the title object, the scripting object)
// ask of a page, whichever dialog class its window part is.
class vPropertyPage {
 public:
  virtual IPropertyPage *PageInterface() = 0;
  virtual HWND PageWindow() const = 0;
  virtual HRESULT QueryHostInterface(REFIID riid, void **ppv) = 0;
  virtual bool Create(HWND parent) = 0;
  virtual HICON GetIcon() = 0;
  virtual int DoModal(HWND parent) = 0;
  virtual int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) = 0;
  virtual void ReadControls(HWND window) = 0;
  virtual void StoreValues(HWND window) = 0;
  virtual void GetPageArea(HWND frame, HWND page, RECT *area) = 0;
  virtual void OnFocusMoved() = 0;
  virtual void SetFrameWindow(HWND frame) = 0;
  virtual int UserValue(int index, int value, bool set) = 0;

 protected:
  ~vPropertyPage() = default;
};

// The page's own colours, unless its dialog class brings them.
struct bNoPageColors {};
template <class D>
using tPageColors = std::conditional_t<std::is_base_of_v<bColoredDialog, D>, bNoPageColors, bColoredDialog>;

// The property page over a dialog class D: bDlg (biPropertyPage) or CTabDialog (a page whose
// window is a tab dialog; its constructor takes the module's texts first).
template <class D>
class tbiPropertyPage : public D,
                        public IPropertyPage,
                        public IPropertyValidate,
                        public IHostDepends,
                        public IExtractIconW,
                        public IWindow,
                        public IOleWindow,
                        public CXmlProps,
                        public tPageColors<D>,
                        public bColoredControls,
                        public biObjectInfo,
                        public vPropertyPage {
 public:
  struct RESIT {
    HWND window;
    RECT rect;   // client coordinates for the design size
    DWORD flags; // 1 left, 2 top, 4 right, 8 bottom, 0x10/0x20/0x40/0x80 that edge scaled
  };

  // Constructor templates, so that instantiating the class for one dialog class never
  // instantiates the constructor meant for the other.
  template <class B = D>
    requires(!std::is_constructible_v<B, bMultiLangModule *>)
  explicit tbiPropertyPage(const WCHAR *translationGroup) : translationGroup(translationGroup) {
    this->LinkMessageMap(map_, entries_);
  }
  template <class B = D>
    requires std::is_constructible_v<B, bMultiLangModule *>
  tbiPropertyPage(bMultiLangModule *texts, const WCHAR *translationGroup)
      : D(texts), translationGroup(translationGroup) {
    this->LinkMessageMap(map_, entries_);
    // The tab pages are made after the page's own texts were translated, and again
    // whenever the pages change: each is translated in the page's group when it is made.
    if constexpr (std::is_base_of_v<CTabDialog, B>)
      this->SetPageMadeHook([](void *page, HWND made) { static_cast<tbiPropertyPage *>(page)->TranslateTexts(made); },
                            this);
  }
  ~tbiPropertyPage() override;

  // The page's interfaces (not IUnknown: the concrete class answers that and counts).
  HRESULT QueryInterface(REFIID riid, void **ppv) override;

  // ---- IPropertyPage ----
  HRESULT SetPageSite(IPropertyPageSite *site) override;
  HRESULT Activate(HWND parent, LPCRECT rect, BOOL modal) override;
  HRESULT Deactivate() override;
  HRESULT GetPageInfo(PROPPAGEINFO *info) override;
  HRESULT SetObjects(ULONG count, IUnknown **objects) override;
  HRESULT Show(UINT command) override;
  HRESULT Move(LPCRECT rect) override;
  HRESULT IsPageDirty() override;
  HRESULT Apply() override;
  HRESULT Help(LPCOLESTR helpDir) override;
  HRESULT TranslateAccelerator(MSG *msg) override;
  // ---- IPropertyValidate ----
  HRESULT Validate() override;
  HRESULT GetHint(WCHAR **hint) override;
  HRESULT LoadValues() override;
  HRESULT SaveValues() override;
  // ---- IHostDepends ----
  HRESULT SetHost(IUnknown *host) override;
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;
  // ---- IExtractIconW ----
  HRESULT GetIconLocation(UINT flags, LPWSTR iconFile, UINT capacity, int *index, UINT *outFlags) override;
  HRESULT Extract(LPCWSTR file, UINT iconIndex, HICON *large, HICON *small, UINT iconSize) override;
  // ---- IWindow and IOleWindow ----
  HRESULT GetWindow(HWND *window) override;
  HRESULT Create() override;
  HRESULT GetWindowRect(RECT *rect) override;
  HRESULT Move(RECT *rect) override;
  HRESULT ContextSensitiveHelp(BOOL enterMode) override;

  // ---- bDlg ----
  void OnInitDialog() override;
  void OnNcDestroy() override;

  // ---- the page's own operations ----
  bool Create(HWND parent) override = 0;
  IPropertyPage *PageInterface() override { return this; }
  HWND PageWindow() const override { return hwnd; }
  // The modal frame's template and its size; null: the built-in one.
  virtual const DLGTEMPLATE *GetFrameTemplate(DWORD *) { return nullptr; }
  HICON GetIcon() override { return nullptr; }
  // The page's template and its size in bytes.
  virtual const DLGTEMPLATE *GetTemplate(DWORD *size) = 0;
  int DoModal(HWND parent) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override = 0;
  virtual int GetHelpFile(WCHAR *buffer, int capacity) = 0;
  virtual void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) = 0;
  virtual void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) = 0;
  virtual void FillControls(HWND window) = 0;
  void ReadControls(HWND window) override = 0;
  virtual void OnActivated(HWND) {}
  void StoreValues(HWND window) override;
  void GetPageArea(HWND frame, HWND page, RECT *area) override;
  void OnFocusMoved() override {}
  virtual bool OnGetMinMaxInfo(MINMAXINFO *) { return false; }

  // ---- for derived pages ----
  bool CreateFromTemplate(const DLGTEMPLATE *dialogTemplate, DWORD size, HWND parent);
  HRESULT QueryObjects(REFIID riid, void **ppv);
  int AddResizeItem(HWND control, DWORD flags);
  void ClearResizeItems() { resizeItems.RemoveAll(); }
  void ResizeItems(int width, int height);
  void CompactResizeItems();
  static UINT CalcItemRect(const RECT *oldRect, const RECT *newRect, const RESIT *item, RECT *out);
  void NotifyDirty();
  void NotifyValidate();
  // The four values scripts may give a page (index 0 to 3; -1 for another index). With set
  // the value is stored and answered; else the stored value, or -1 when none was set.
  int UserValue(int index, int value, bool set) override;
  void SetDirty(bool dirty) { pageFlags = dirty ? pageFlags | PPF_DIRTY : pageFlags & ~PPF_DIRTY; }
  // A save hook that could not write what the values depend on says so here; SaveValues
  // answers the first such failure instead of S_OK.
  void ReportValuesFailure(HRESULT hr) {
    if (SUCCEEDED(valuesFailure) && FAILED(hr)) valuesFailure = hr;
  }
  HACCEL SetAccelerators(const ACCEL *accelerators, int count);
  void SetFocusControl(HWND control);
  HFONT GetBoldFont();
  HGDIOBJ GetStockFont(int number);
  const WCHAR *TranslateString(const WCHAR *text, const WCHAR *group);
  // Loads the fields from the element (and fills the controls when the window exists):
  // clean afterwards unless the load hook marked the page changed.
  void LoadFrom(IQVXmlDocument *document, IQVXmlNode *element);
  void InitPage();
  void FinishInit();
  void ReadBack();
  void MeasureDesignSize();
  void SetFrameWindow(HWND frame) override { frameWindow = frame; }
  const int *FramePlacement() const { return framePlacement; }
  void SetFramePlacement(const int placement[5]) { std::copy(placement, placement + 5, framePlacement); }
  DWORD PageFlags() const { return pageFlags; }
  SIZE DesignSize() const { return SIZE{designWidth, designHeight}; }
  DWORD UserMode() const { return userMode; }
  IUnknown *Host() const { return host; }

  // ---- handlers of the page's map ----
  void OnSize(WPARAM *wParam, LPARAM *lParam);
  void OnDestroy(WPARAM *wParam, LPARAM *lParam);
  void HandleGetMinMaxInfo(WPARAM *wParam, LPARAM *lParam);
  void OnCtlColorDlg(WPARAM *wParam, LPARAM *lParam);
  void OnCtlColorStatic(WPARAM *wParam, LPARAM *lParam);
  void OnPrintClient(WPARAM *wParam, LPARAM *lParam);
  void OnObjectIdentity(WPARAM *wParam, LPARAM *lParam);

 protected:
  using D::hwnd;
  using D::current;
  using D::dialogFlags;

  int userValues[4] = {-1, -1, -1, -1};
  UINT userValuesSet = 0;  // bit i: value i was set
  tArr<RESIT> resizeItems;
  int framePlacement[5] = {};
  int designWidth = 0, designHeight = 0;
  DWORD pageFlags = 0;
  HRESULT valuesFailure = S_OK;
  IUnknown *host = nullptr;
  IPropertyPageSite *pageSite = nullptr;
  tArr<IUnknown *> objects;
  HWND focusControl = nullptr;
  HFONT boldFont = nullptr;
  HACCEL accelerators = nullptr;
  const WCHAR *translationGroup;
  HWND frameWindow = nullptr;
  DWORD userMode = 0;

 private:
  void RecordDesignSize();
  void TranslateControlTexts();
  // The window's caption and the texts of its static and button controls, through the
  // host's translator in the page's group.
  void TranslateTexts(HWND window);
  void ReleaseObjects();
  template <class Use>
  HRESULT WithSettings(Use use);

  static MessageMap map_;
  static MessageMapEntry entries_[9];
};

class biPropertyPage : public tbiPropertyPage<bDlg> {
 public:
  using tbiPropertyPage<bDlg>::tbiPropertyPage;
};

// Implemented for these dialog classes.
extern template class tbiPropertyPage<bDlg>;
extern template class tbiPropertyPage<CTabDialog>;
