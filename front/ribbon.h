// The ribbon of the main frame: the frame's ribbon side (CRibbonFrame), the ribbon
// application (iRibbonApp, iFrameRibbonApp), the command-state record the frame answers for
// ribbon properties (CRibbonUI), the command images over one image strip (iUIImage), the
// recent items (iRecentItem) and the ribbon colours.
#pragma once
#include <atomic>
#include <vector>
#include <interfaces/drawframe.h>
#include <win32/module.h>
#include <win32/uiribbon.h>
#include "automation/dispatch.h"
#include "windows/cmdui.h"

// The program's own text copy: length + 1 characters in task memory; E_POINTER for a null
// text or out, E_OUTOFMEMORY (out null) when the memory cannot be had.
QV_EXPORT HRESULT __SHStrDupW(const WCHAR *text, WCHAR **out);

// Property values from a key: E_INVALIDARG when the key's value type is another; the value is
// taken as empty (not cleared).
HRESULT RibbonPropertyFromBool(REFPROPERTYKEY key, bool flag, PROPVARIANT *value);
HRESULT RibbonPropertyFromString(REFPROPERTYKEY key, const WCHAR *text, PROPVARIANT *value);
HRESULT RibbonPropertyFromUnknown(REFPROPERTYKEY key, IUnknown *object, PROPVARIANT *value);
HRESULT RibbonPropertyFromUInt32(REFPROPERTYKEY key, UINT32 number, PROPVARIANT *value);

// A COLORREF as hue, saturation and brightness bytes.
UI_HSBCOLOR HsbFromColor(COLORREF colour);

// The image of a command in the program's strip; a command not listed takes the last image.
int RibbonImageIndex(UINT commandId, int imageCount);

// The bitmap with the ribbon's command images.
constexpr UINT kRibbonImageStrip = 202;
// The recent list's command; a chosen entry runs this + its index.
constexpr UINT kRecentItemsCommand = 1150;
// Commands from here on belong to the attached window, never to a recent entry.
constexpr UINT kCoreCommandEnd = 2000;

// One image of a strip; the caller of GetBitmap owns what it gets.
class iUIImage final : public IUIImage {
 public:
  // A shared image leaves the strip to its owner; any other deletes it when it goes.
  iUIImage(HBITMAP strip, int cellWidth, int cellHeight, int index, bool shared);

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetBitmap(HBITMAP *bitmap) override;

 private:
  ~iUIImage();
  // The 32 by 32 stand-in with the index written on the fill colour.
  HBITMAP MakeStandIn(COLORREF fill) const;

  std::atomic<LONG> refcount{1};
  HBITMAP strip;
  int cellWidth;
  int cellHeight;
  int index;
  bool shared;
};

// One entry of the application menu's recent list; scriptable as
// "Title,Description,Pinned,Value".
class iRecentItem final : public bDispatch, public IUISimplePropertySet {
 public:
  iRecentItem() = default;
  iRecentItem(const WCHAR *title, const WCHAR *description);

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  HRESULT GetValue(REFPROPERTYKEY key, PROPVARIANT *value) override;

  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  // A new item: title from argument 1, description from 3, value from 4, pinned from 5.
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;

  std::u16string title;
  std::u16string description;
  std::u16string value;
  DWORD pinned = 0;  // bit 0

 private:
  ~iRecentItem() override = default;
};

// The state record of one ribbon property: the frame's state handlers write into the new value
// when the key is the one they set.
class CRibbonUI final : public vEx {
 public:
  CRibbonUI(IUIFramework *framework, UINT id, REFPROPERTYKEY key, const PROPVARIANT *current,
            PROPVARIANT *newValue);
  ~CRibbonUI() override;

  UINT GetId() override { return id; }
  int Enable(int on) override;
  int Show(int on) override;
  // The tip (the text a toolbar button's tip record takes).
  void PutText(const WCHAR *text) override;
  void SetText(const WCHAR *text) override;
  int GetCheck() override;
  void SetCheck(int check) override;
  int GetRadio() override;
  void SetRadio(int on) override;

  bool Handled() const { return handled; }
  const PROPVARIANT *Current() const { return current; }

 private:
  // The key has the value type and the first eight bytes of the format identifier.
  bool IsKey(REFPROPERTYKEY other) const;

  IUIFramework *framework;
  UINT id;
  PROPERTYKEY key;
  const PROPVARIANT *current;
  PROPVARIANT *newValue;
  bool handled = false;
};

class CRibbonFrame;

// The ribbon application: keeps the ribbon view and its height; one command handler for every
// command.
class iRibbonApp : public IUIApplication, public IUICommandHandler {
 public:
  iRibbonApp() = default;
  iRibbonApp(const iRibbonApp &) = delete;
  iRibbonApp &operator=(const iRibbonApp &) = delete;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT OnViewChanged(UINT32 viewId, UI_VIEWTYPE typeId, IUnknown *view, UI_VIEWVERB verb,
                        INT32 reasonCode) override;
  HRESULT OnCreateUICommand(UINT32 commandId, UI_COMMANDTYPE typeId, IUICommandHandler **handler) override;
  HRESULT OnDestroyUICommand(UINT32, UI_COMMANDTYPE, IUICommandHandler *) override { return S_OK; }

  HRESULT Execute(UINT32 commandId, UI_EXECUTIONVERB verb, const PROPERTYKEY *key, const PROPVARIANT *currentValue,
                  IUISimplePropertySet *executionProperties) override;
  HRESULT UpdateProperty(UINT32 commandId, REFPROPERTYKEY key, const PROPVARIANT *currentValue,
                         PROPVARIANT *newValue) override;

  virtual void RibbonResized(UINT32) {}
  virtual void RibbonCreated(IUIRibbon *) {}
  virtual void RibbonDestroyed(IUIRibbon *) {}
  virtual void RibbonError() {}
  virtual IUIFramework *GetFramework() { return nullptr; }

  IUIRibbon *Ribbon() const { return ribbon; }
  UINT32 Height() const { return height; }

 protected:
  virtual ~iRibbonApp();

  IUIRibbon *ribbon = nullptr;
  UINT32 height = 0;

 private:
  std::atomic<LONG> refcount{1};
};

// The main frame's ribbon application: commands go to the frame window, images come from the
// strip it loads.
class iFrameRibbonApp final : public iRibbonApp {
 public:
  explicit iFrameRibbonApp(CRibbonFrame *frame) : frame(frame) {}

  HRESULT Execute(UINT32 commandId, UI_EXECUTIONVERB verb, const PROPERTYKEY *key, const PROPVARIANT *currentValue,
                  IUISimplePropertySet *executionProperties) override;
  HRESULT UpdateProperty(UINT32 commandId, REFPROPERTYKEY key, const PROPVARIANT *currentValue,
                         PROPVARIANT *newValue) override;

  void RibbonResized(UINT32 newHeight) override;
  void RibbonCreated(IUIRibbon *view) override;
  void RibbonDestroyed(IUIRibbon *view) override;
  IUIFramework *GetFramework() override;

  // The strip from the bitmap of the program's interface texts; the number of images, 0 when
  // the bitmap is missing or unreadable.
  int LoadImages(UINT bitmap);
  // Takes the strip as the images (the application owns it from here); the number of images.
  int SetImages(HBITMAP bitmap);
  int ImageCount() const { return count; }
  // The frame is gone: the handler answers as the base does.
  void Detach() { frame = nullptr; }

 private:
  ~iFrameRibbonApp() override;
  void SetColours();

  CRibbonFrame *frame;
  HBITMAP strip = nullptr;
  int cellWidth = 0;
  int cellHeight = 0;
  int count = 0;
};

// The frame's ribbon side: the framework while there is a ribbon and the ribbon's saved
// settings.
class CRibbonFrame {
 public:
  CRibbonFrame();
  CRibbonFrame(const CRibbonFrame &) = delete;
  CRibbonFrame &operator=(const CRibbonFrame &) = delete;
  virtual ~CRibbonFrame();

  HRESULT CreateRibbon(HWND window, IUIApplication *application);
  HRESULT DestroyRibbon();
  HRESULT ReloadRibbon(HWND window, IUIApplication *application);
  HRESULT SetModes(int mask);
  HRESULT InvalidateCommands();
  void SetBackgroundColor(COLORREF colour);
  void SetHighlightColor(COLORREF colour);
  void SetTextColor(COLORREF colour);
  // The settings stream becomes a copy of the bytes, applied to the current ribbon.
  void LoadSettings(const BYTE *bytes, ULONG size);
  // The current ribbon's settings; the number of bytes (0 without settings).
  ULONG SaveSettings(std::vector<BYTE> &bytes);
  void ApplySettings(IUIRibbon *ribbon);
  void StoreSettings(IUIRibbon *ribbon);

  IUIFramework *Framework() const { return framework; }
  IStream *SettingsStream() const { return settings; }

  // ---- what the frame answers for its ribbon application ----
  // The ribbon view (not AddRef'd), null without ribbon.
  virtual IUIRibbon *GetRibbon() = 0;
  // The window the ribbon's commands go to.
  virtual HWND RibbonWindow() = 0;
  // The ribbon changed its height: the frame lays its client area out again.
  virtual void RibbonLayout() {}
  // The recent-files list as an array of recent items.
  virtual HRESULT RecentItems(PROPVARIANT *value);
  // The frame drawing object whose colours the ribbon takes (not AddRef'd), or null.
  virtual IDrawFrame *RibbonDrawFrame() { return nullptr; }
  // The module with the markup "APPLICATION_RIBBON" and the interface texts.
  virtual HINSTANCE RibbonInstance() { return GetModuleHandleW(nullptr); }

 private:
  HRESULT NewFramework(HWND window, IUIApplication *application, IUIFramework **made);
  void SetGlobalColor(REFPROPERTYKEY key, COLORREF colour);

  IUIFramework *framework = nullptr;
  IStream *settings = nullptr;
};
