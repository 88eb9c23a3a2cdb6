// bWnd: the base of every window object, its message records and chained message maps.
//
// Every message of a bound window runs through SendToObject: a new current-message record,
// RouteMessage (the plain message number looked up along the chain of maps, most derived
// class first), the handler, and default processing only when nothing was found or the
// handler asks for it. Keys combine an identifier (high word) with a message (low word):
// commands, control notifications (also when they come as WM_COMMAND), system commands,
// timers and keys are looked up a second time under their identifier.
#pragma once
#include <cstdint>
#include <win32/win32.h>

class bWnd;
class bMultiLangModule;

// A handler takes the addresses of wParam and lParam and writes its result into the
// object's current record (SetResult).
typedef void (bWnd::*MessageHandler)(WPARAM *wParam, LPARAM *lParam);

struct MessageMapEntry {
  UINT key;
  MessageHandler handler;
};

// The key of a message combined with an identifier.
constexpr UINT MessageKey(UINT id, UINT message) { return (id << 16) | (message & 0xFFFF); }

// An entry of a class's table; the handler is a member of that class or of one of its bases.
template <class T>
constexpr MessageMapEntry MapEntry(UINT key, void (T::*handler)(WPARAM *, LPARAM *)) {
  return MessageMapEntry{key, static_cast<MessageHandler>(handler)};
}

// Placeholders of the registered messages in static tables (low word of a key).
constexpr UINT kCmdUIPlaceholder = 0x814D;         // "CmdUI"
constexpr UINT kObjectIdentityPlaceholder = 0x807B;  // the object-identity query

// The message that ends a modal bDlg.
constexpr UINT WM_QV_ENDMODAL = 0x8001;

// One descriptor per class with a map: zero until the first object of the class links it.
struct MessageMap {
  UINT count;
  MessageMapEntry *entries;
  MessageMap *base;
  UINT entrySize;

  // Looks the key up along the chain and calls the handler with the current record's
  // wParam and lParam; true when an entry was found.
  static bool Dispatch(bWnd *object, UINT key, const MessageMap *chain);
  // The entry of the key in the first map of the chain that has it, else null.
  static const MessageMapEntry *Find(const MessageMap *chain, UINT key);
  // Replaces the low word of every key whose low word is the placeholder.
  static void PatchMessageId(MessageMapEntry *entries, UINT count, UINT entrySize, UINT placeholder, UINT registered);
  // Sorts by key (signed 32-bit difference, the comparison the search uses).
  static void Sort(MessageMapEntry *entries, UINT count);
};

// The registered numbers ("CmdUI" and the object-identity query), registered on first use.
UINT CmdUIMessage();
UINT ObjectIdentityMessage();

// The current-message record: one in every object, further ones on the stack while
// messages nest.
struct MessageRecord {
  DWORD flags = 0;  // bit 0: an entry was found
  LRESULT result = 0;
  MessageRecord *owner = nullptr;
  MessageRecord *saved = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

constexpr DWORD MR_FOUND = 1;

class bWnd {
 public:
  bWnd();
  bWnd(const bWnd &) = delete;
  bWnd &operator=(const bWnd &) = delete;
  virtual ~bWnd();

  // ---- virtual operations (slot order) ----
  virtual int PreTranslateMessage(MSG *msg);
  virtual void OnCommand(WPARAM *wParam, LPARAM *lParam);
  virtual void OnSysCommand(WPARAM *wParam, LPARAM *lParam);
  virtual void OnNotify(WPARAM *wParam, LPARAM *lParam);
  virtual void OnTimer(WPARAM *wParam, LPARAM *lParam);
  virtual void OnKey(WPARAM *wParam, LPARAM *lParam);
  virtual void RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam);
  virtual void DefaultProcessing();
  virtual const MessageMap *GetMessageMap();

  // ---- binding ----
  bool Create(DWORD style, HWND parent, DWORD exStyle, const WCHAR *name, int x, int y, int width, int height,
              UINT_PTR menuOrId, void *creationData);
  bool SubclassWindow(HWND window, WNDPROC *previousProc, LONG_PTR *previousData);
  HWND GetHwnd() const { return hwnd; }
  void SetClassName(const WCHAR *name) { className = name; }
  // A message box owned by the window and centred over it while it is made; with an icon
  // number, that icon of the interface texts (windows/pickers.cpp).
  int MessageBoxCentered(const WCHAR *text, const WCHAR *caption, UINT style, bMultiLangModule *texts = nullptr,
                         UINT icon = 0);

  // ---- the message path ----
  static LRESULT SendToObject(bWnd *object, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void ProcessMessage(MSG *msg);
  static void PushMessage(MessageRecord *local, MessageRecord *current, UINT message, WPARAM wParam, LPARAM lParam);
  static void RestoreMessage(MessageRecord *local);
  const MessageRecord &Current() const { return current; }
  void SetResult(LRESULT result) { current.result = result; }

  // ---- maps ----
  void AddMessageMap(MessageMap *descriptor, MessageMapEntry *entries, UINT count, UINT entrySize);
  // Patches the registered-message placeholders of the table, then links it.
  template <UINT N>
  void LinkMessageMap(MessageMap &descriptor, MessageMapEntry (&entries)[N]) {
    PatchRegisteredMessages(entries, N);
    AddMessageMap(&descriptor, entries, N, sizeof(MessageMapEntry));
  }
  static void PatchRegisteredMessages(MessageMapEntry *entries, UINT count);

  // ---- handlers any map may use ----
  void DispatchById(WPARAM *wParam, LPARAM *lParam);
  void NoOp(WPARAM *wParam, LPARAM *lParam);
  void SetResultZero(WPARAM *wParam, LPARAM *lParam);
  void SetResultOne(WPARAM *wParam, LPARAM *lParam);
  void PostQuitHandler(WPARAM *wParam, LPARAM *lParam);
  void ForwardToParent(WPARAM *wParam, LPARAM *lParam);

  // ---- the window class of the module ("bWnd" unless the module names its own) ----
  // The name (static text) the class is registered and created under; only before the
  // class is registered.
  static void SetWindowClassName(const WCHAR *name);
  static const WCHAR *WindowClassName();
  static ATOM RegisterWindowClass(HINSTANCE instance);
  static void UnregisterWindowClass();
  // Takes the class `name` of `instance` away when its procedure is still `procedure`, so that
  // no window of it is made with code a module's unload took away.
  static void UnregisterClassOf(HINSTANCE instance, const WCHAR *name, WNDPROC procedure);
  // The instance every creation of the library uses (the module's when not registered).
  static HINSTANCE Instance();

  static LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 protected:
  // Keyed dispatch of WM_NOTIFY, WM_TIMER and WM_KEYDOWN/UP by the low word of wParam.
  void OnIdMessage(WPARAM *wParam, LPARAM *lParam);
  // Runs one message; false when the object was destroyed while it ran.
  static bool RunMessage(bWnd *object, UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result);

  HWND hwnd = nullptr;
  MessageRecord current;
  const WCHAR *className;
  const MessageMap *messageMap = nullptr;

 private:
  friend struct MessageMap;
  static MessageMap map_;
  static MessageMapEntry entries_[6];
};
