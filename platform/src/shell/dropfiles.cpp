// Files dropped on a window that accepts them: the CF_HDROP block handed over with
// WM_DROPFILES and the functions that read it.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <win32/heap.h>
#include <win32/nls.h>
#include <win32/shellapi.h>
#include <win32/user.h>
#include <win32/winmsg.h>
#include <win32/winstyle.h>

#include "oledrag/internal.h"
#include "shell/filetypes.h"

namespace {

// The names of a CF_HDROP block; an unterminated or misplaced list gives what is complete.
std::vector<std::u16string> Names(HDROP drop) {
  std::vector<std::u16string> names;
  auto block = static_cast<HGLOBAL>(drop);
  SIZE_T size = GlobalSize(block);
  const BYTE *p = static_cast<const BYTE *>(GlobalLock(block));
  if (!p) return names;
  DROPFILES head;
  if (size >= sizeof head) {
    std::memcpy(&head, p, sizeof head);
    size_t at = head.pFiles;
    if (head.fWide) {
      for (std::u16string name; at + 2 <= size; at += 2) {
        char16_t c;
        std::memcpy(&c, p + at, 2);
        if (c == 0 && name.empty()) break;
        if (c == 0) names.push_back(std::exchange(name, {}));
        else name += c;
      }
    } else {
      for (std::string name; at < size; ++at) {
        char c = static_cast<char>(p[at]);
        if (c == 0 && name.empty()) break;
        if (c != 0) {
          name += c;
          continue;
        }
        int n = MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
        std::u16string wide(static_cast<size_t>(n > 0 ? n : 0), u'\0');
        if (n > 0) MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), wide.data(), n);
        names.push_back(wide);
        name.clear();
      }
    }
  }
  GlobalUnlock(block);
  return names;
}

}  // namespace

namespace qv::ole {

bool PostDroppedFiles(HWND window, IDataObject *data, POINT screen) {
  FORMATETC fe{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  if (FAILED(data->GetData(&fe, &medium))) return false;
  std::vector<BYTE> bytes;
  bool ok = MediumBytes(medium, bytes) && bytes.size() >= sizeof(DROPFILES);
  ReleaseStgMedium(&medium);
  if (!ok) return false;
  // The receiver's own block, its point in the window's client coordinates.
  DROPFILES head;
  std::memcpy(&head, bytes.data(), sizeof head);
  POINT client = screen;
  ScreenToClient(window, &client);
  RECT area;
  GetClientRect(window, &area);
  head.pt = client;
  head.fNC = !PtInRect(&area, client);
  std::memcpy(bytes.data(), &head, sizeof head);
  HGLOBAL block = BlockOf(bytes);
  if (!block) return false;
  if (PostMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(block), 0)) return true;
  GlobalFree(block);
  return false;
}

}  // namespace qv::ole

void DragAcceptFiles(HWND window, BOOL accept) {
  LONG_PTR style = GetWindowLongPtrW(window, GWL_EXSTYLE);
  SetWindowLongPtrW(window, GWL_EXSTYLE, accept ? style | WS_EX_ACCEPTFILES : style & ~LONG_PTR{WS_EX_ACCEPTFILES});
}

UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR file, UINT count) {
  try {
    std::vector<std::u16string> names = Names(drop);
    if (index == 0xFFFFFFFF) return static_cast<UINT>(names.size());
    if (index >= names.size()) return 0;
    const std::u16string &name = names[index];
    if (!file) return static_cast<UINT>(name.size());
    if (count == 0) return 0;
    size_t n = name.size() < count - 1 ? name.size() : count - 1;
    std::memcpy(file, name.data(), n * sizeof(WCHAR));
    file[n] = 0;
    return static_cast<UINT>(n);
  } catch (const std::bad_alloc &) {
    return 0;
  }
}

BOOL DragQueryPoint(HDROP drop, LPPOINT point) {
  if (!point) return FALSE;
  auto block = static_cast<HGLOBAL>(drop);
  const BYTE *p = static_cast<const BYTE *>(GlobalLock(block));
  if (!p) return FALSE;
  DROPFILES head{};
  if (GlobalSize(block) >= sizeof head) std::memcpy(&head, p, sizeof head);
  GlobalUnlock(block);
  *point = head.pt;
  return !head.fNC;
}

void DragFinish(HDROP drop) { GlobalFree(static_cast<HGLOBAL>(drop)); }

// Changed file associations reach the desktop's MIME and application databases; other events
// have nobody to hear them here.
void SHChangeNotify(LONG eventId, UINT, LPCVOID, LPCVOID) {
  if (!(eventId & SHCNE_ASSOCCHANGED)) return;
  try {
    qv::shell::ReflectFileTypes();
  } catch (...) {  // nothing unwinds out of the platform: the desktop just misses this change
  }
}
