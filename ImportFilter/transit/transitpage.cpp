// The Transit filter's settings page and the settings values of its section "qvtrans".
#include <win32/controls.h>
#include "lang/multilang.h"
#include "objects/strings.h"
#include "objects/version.h"
#include "transitplugin.h"

namespace transit {

// Keeps the file extensions of the two sides and the decoder choice in step between the settings
// store, the filter's members and the dialog controls. OnLoadValues takes stored text into the
// members, FillControls shows them, ReadControls takes the edits back and OnSaveValues stores
// them. The page's controls and the store meet only in these members, so an edit must pass
// ReadControls before OnSaveValues can write it. The two helpers answer 0 for success and 1 for a
// failed access; 1 equals S_FALSE, which SUCCEEDED accepts, so a result has to be compared with 0.
HRESULT ReadTextSetting(CXmlProps &store, IQVXmlNode *node, const WCHAR *key, WCHAR *buffer, ULONG capacity) {
  if (!buffer || !node || !capacity) return E_POINTER;
  return store.ReadString(node, key, buffer, capacity) == S_OK ? 0 : 1;
}

HRESULT WriteTextSetting(CXmlProps &store, IQVXmlDocument *document, IQVXmlNode *node, const WCHAR *key,
                         const WCHAR *text) {
  if (!document || !node || !key) return E_POINTER;
  return store.WriteString(document, node, key, text) == S_OK ? 0 : 1;
}

namespace {
enum : int { kModulePath = 101, kVersion = 102, kSourceExtension = 104, kTargetExtension = 105, kDecoder = 106 };
constexpr ULONG kExtensionRoom = 256;

// The room counts the closing NUL, so a room of 256 yields at most 255 characters. The string is
// then cut to the count copied; an empty control or a failed call gives an empty string.
std::u16string WindowText(HWND window, size_t room) {
  std::u16string text(room, u'\0');
  const int n = GetWindowTextW(window, text.data(), static_cast<int>(room));
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return text;
}
}  // namespace

const DLGTEMPLATE *iQVPlugIn::GetTemplate(DWORD *size) {
  DWORD n = 0;
  const void *resource = PairTexts().LoadDialogTemplate(101, &n);
  // A missing resource reports size 0 along with the null pointer, and Create then stops before
  // building a window.
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

bool iQVPlugIn::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

int iQVPlugIn::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  if (!buffer || capacity <= 0) return 0;
  return WcsCopyLimit(buffer, texts->GetString(1001, u"Transit import"), capacity);
}

int iQVPlugIn::GetHelpFile(WCHAR *buffer, int capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}

void iQVPlugIn::OnLoadValues(IQVXmlDocument *, IQVXmlNode *element) {
  // Nothing may unwind into the page base.
  try {
    if (!element) return;
    WCHAR buffer[kExtensionRoom];
    // A value that cannot be read leaves its member as it was, so defaults survive a store without
    // these keys.
    if (ReadTextSetting(*this, element, u"SourceExtension", buffer, kExtensionRoom) == 0) sourceExtension = buffer;
    if (ReadTextSetting(*this, element, u"TargetExtension", buffer, kExtensionRoom) == 0) targetExtension = buffer;
    WCHAR number[32];
    if (ReadTextSetting(*this, element, u"Decoder", number, 32) == 0) decoder = WStrToInt(number);
  } catch (...) {
  }
}

void iQVPlugIn::OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) {
  // Nothing may unwind into the page base.
  try {
    if (!element) return;
    WriteTextSetting(*this, document, element, u"SourceExtension", sourceExtension.c_str());
    WriteTextSetting(*this, document, element, u"TargetExtension", targetExtension.c_str());
    // Sixteen characters hold any 32-bit number: the longest, -2147483648, needs 11 and the NUL.
    WCHAR number[16];
    WcsFormat(number, 16, u"%d", static_cast<int>(decoder));
    WriteTextSetting(*this, document, element, u"Decoder", number);
  } catch (...) {
  }
}

void iQVPlugIn::FillControls(HWND window) {
  // Nothing may unwind into the page base.
  try {
    if (!window) return;
    // Walks every id from 101 to 106, also 103, which has no name here; an id without a control is
    // skipped.
    for (int id = kModulePath; id <= kDecoder; ++id)
      if (HWND control = GetDlgItem(window, id)) AddResizeItem(control, 7);
    HINSTANCE instance = bWnd::Instance();
    WCHAR modulePath[MAX_PATH] = {};
    GetModuleFileNameW(instance, modulePath, MAX_PATH);
    SetDlgItemTextW(window, kModulePath, modulePath);
    CVersionInfo version(static_cast<HMODULE>(instance));
    String fileVersion;
    if (version.Load() && version.GetString(fileVersion, 3) && fileVersion.Text())
      SetDlgItemTextW(window, kVersion, fileVersion.Text());
    SetDlgItemTextW(window, kSourceExtension, sourceExtension.c_str());
    SetDlgItemTextW(window, kTargetExtension, targetExtension.c_str());
    if (HWND list = GetDlgItem(window, kDecoder)) {
      // Emptied first, so that filling the page again does not double the entries.
      SendMessageW(list, CB_RESETCONTENT, 0, 0);
      for (LONG item = 0; item < 2; ++item) {
        const LRESULT at = SendMessageW(list, CB_ADDSTRING, 0,
                                        reinterpret_cast<LPARAM>(texts->GetString(1002 + static_cast<UINT>(item))));
        // The decoder value travels as item data because the list may place an entry elsewhere
        // than its number; ReadControls reads this data back, not the position. A decoder other
        // than 0 or 1 selects nothing.
        SendMessageW(list, CB_SETITEMDATA, static_cast<WPARAM>(at), item);
        if (item == decoder) SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
      }
    }
  } catch (...) {
  }
}

void iQVPlugIn::ReadControls(HWND window) {
  // Nothing may unwind into the page base.
  try {
    if (!window) return;
    if (HWND edit = GetDlgItem(window, kSourceExtension)) sourceExtension = WindowText(edit, kExtensionRoom);
    if (HWND edit = GetDlgItem(window, kTargetExtension)) targetExtension = WindowText(edit, kExtensionRoom);
    if (HWND list = GetDlgItem(window, kDecoder)) {
      const LRESULT at = SendMessageW(list, CB_GETCURSEL, 0, 0);
      // With no entry selected CB_GETCURSEL gives -1, and the decoder falls back to 0.
      decoder = at >= 0 ? static_cast<LONG>(SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(at), 0)) : 0;
    }
  } catch (...) {
  }
}

}  // namespace transit
