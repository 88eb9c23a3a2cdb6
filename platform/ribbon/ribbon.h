// The ribbon framework object and its view: markup, commands and their handlers, the ribbon
// window across the top of the frame, drawing, mouse and keyboard, the application menu.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <win32/uiribbon.h>
#include <win32/win32.h>

#include "markup.h"
#include "qvcom/unknown.h"
#include "settings.h"

namespace qv::ribbon {

// Layout, in pixels (the tests place their clicks by these).
constexpr int kTabRowHeight = 26;
constexpr int kBodyHeight = 94;
constexpr int kCaptionHeight = 18;
constexpr int kExpandedHeight = kTabRowHeight + kBodyHeight;
constexpr int kMinimizedHeight = kTabRowHeight;
constexpr int kAppButtonWidth = 56;
constexpr int kTabGap = 4;
constexpr int kTabPadding = 12;
constexpr int kLargeImage = 32;
constexpr int kSmallImage = 16;
constexpr int kSmallRow = 24;
constexpr int kMenuRow = 24;
constexpr int kMenuColumn = 180;

// The application's colours of the three global keys, drawn from their HSB values.
COLORREF HsbToColor(UI_HSBCOLOR hsb);

struct CommandState {
  Command markup;
  UI_COMMANDTYPE type = UI_COMMANDTYPE_ACTION;
  IUICommandHandler *handler = nullptr;  // owned
  std::u16string label, tip;
  bool enabled = true;
  bool checked = false;
  HBITMAP image = nullptr;  // owned: the application's bitmap, scaled when drawn
  bool imageAsked = false;
};

// What the framework and its view share; the window lives as long as the framework is loaded.
struct State {
  HWND frame = nullptr;
  HWND window = nullptr;
  HWND tips = nullptr;
  HWND menu = nullptr;  // the open application menu, or null
  WNDPROC frameProc = nullptr;
  HHOOK hook = nullptr;
  IUIApplication *application = nullptr;  // owned
  IUnknown *view = nullptr;               // owned: the view handed to the application
  HINSTANCE instance = nullptr;
  Markup markup;
  std::map<uint32_t, CommandState> commands;
  int32_t modes = 1;
  ViewState viewState;
  bool loaded = false;
  UI_HSBCOLOR hsb[3] = {0, 0, 0};
  bool hsbSet[3] = {false, false, false};
  COLORREF colours[3] = {0};  // background, highlight, text
  // what is drawn, in client coordinates
  struct Hit {
    enum Kind { AppButton, Tab, Command } kind;
    RECT rect;
    size_t tab;  // Tab: index among the markup's tabs
    uint32_t id; // Command
    bool large = false;  // Command: drawn large (image above its label)
  };
  std::vector<Hit> hits;
  int hot = -1;      // hit under the mouse
  int pressed = -1;  // hit pressed with the left button
  // keyboard: off, on the tab row, or on the selected tab's commands
  enum class Keys { Off, Tabs, Commands } keys = Keys::Off;
  size_t keyIndex = 0;
  HWND previousFocus = nullptr;
  bool altArmed = false;
  bool refreshPosted = false;
  std::map<uint32_t, unsigned> pending;  // command → invalidation flags asked for
  std::vector<PROPERTYKEY> pendingKeys;

  bool TabShown(const Tab &tab) const { return tab.modes == 0 || (tab.modes & modes) != 0; }
  int Height() const { return viewState.minimized ? kMinimizedHeight : kExpandedHeight; }
};

class Framework final
    : public qv::com::Object<qv::com::Answers<IUIFramework, IID_IUIFramework>,
                             qv::com::Answers<IPropertyStore, IID_IPropertyStore>> {
 public:
  Framework();
  // IUIFramework
  HRESULT Initialize(HWND frameWindow, IUIApplication *application) override;
  HRESULT Destroy() override;
  HRESULT LoadUI(HINSTANCE instance, LPCWSTR resourceName) override;
  HRESULT GetView(UINT32 viewId, REFIID riid, void **ppv) override;
  HRESULT GetUICommandProperty(UINT32 commandId, REFPROPERTYKEY key, PROPVARIANT *value) override;
  HRESULT SetUICommandProperty(UINT32 commandId, REFPROPERTYKEY key, REFPROPVARIANT value) override;
  HRESULT InvalidateUICommand(UINT32 commandId, UI_INVALIDATIONS flags, const PROPERTYKEY *key) override;
  HRESULT FlushPendingInvalidations() override;
  HRESULT SetModes(INT32 modes) override;
  // IPropertyStore: the three global colours
  HRESULT GetCount(DWORD *count) override;
  HRESULT GetAt(DWORD index, PROPERTYKEY *key) override;
  HRESULT GetValue(REFPROPERTYKEY key, PROPVARIANT *value) override;
  HRESULT SetValue(REFPROPERTYKEY key, REFPROPVARIANT value) override;
  HRESULT Commit() override;

 protected:
  ~Framework() override;

 private:
  std::shared_ptr<State> state_;
};

// Frameworks not yet released (the module stays loaded while there are any).
long FrameworksAlive();

}  // namespace qv::ribbon
