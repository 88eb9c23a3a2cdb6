// Dropped files and window fitting.
#include "windows/dropdata.h"
#include "windows/filehelpers.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Registered once per module.
UINT g_formats[5] = {};
enum { kIdList, kFileContents, kFileName, kGroupDescriptor, kUrl };

void RegisterFormats() {
  if (g_formats[0] != 0) return;
  g_formats[kFileContents] = RegisterClipboardFormatW(u"FileContents");
  g_formats[kFileName] = RegisterClipboardFormatW(u"FileNameW");
  g_formats[kGroupDescriptor] = RegisterClipboardFormatW(u"FileGroupDescriptorW");
  g_formats[kUrl] = RegisterClipboardFormatW(u"UniformResourceLocator");
  g_formats[kIdList] = RegisterClipboardFormatW(u"Shell IDList Array");
}

// Copies text into the buffer (cut to size with the null); its length.
int CopyOut(const std::u16string &text, WCHAR *buffer, int size) {
  if (buffer == nullptr || size <= 0) return static_cast<int>(text.size());
  size_t n = text.size() < static_cast<size_t>(size - 1) ? text.size() : static_cast<size_t>(size - 1);
  std::memcpy(buffer, text.data(), n * sizeof(WCHAR));
  buffer[n] = 0;
  return static_cast<int>(n);
}

// The block of a fetched medium, locked for as long as this lives.
class LockedBlock {
 public:
  explicit LockedBlock(HGLOBAL block) : block_(block) {
    data_ = block_ != nullptr ? static_cast<const BYTE *>(GlobalLock(block_)) : nullptr;
    size_ = data_ != nullptr ? GlobalSize(block_) : 0;
  }
  ~LockedBlock() {
    if (data_ != nullptr) GlobalUnlock(block_);
  }
  const BYTE *data() const { return data_; }
  size_t size() const { return size_; }

 private:
  HGLOBAL block_;
  const BYTE *data_;
  size_t size_;
};

// The item list at offset, copied out (aligned, with its closing zero size) when every item
// lies inside the block; empty when it does not.
bool CopyIdList(const LockedBlock &block, size_t offset, std::vector<BYTE> *list) {
  size_t at = offset;
  for (;;) {
    if (at > block.size() || block.size() - at < sizeof(USHORT)) return false;
    USHORT itemSize;
    std::memcpy(&itemSize, block.data() + at, sizeof itemSize);
    if (itemSize == 0) break;
    if (itemSize < sizeof(USHORT) || block.size() - at < itemSize) return false;
    at += itemSize;
  }
  list->assign(block.data() + offset, block.data() + at + sizeof(USHORT));
  return true;
}

std::u16string PathOfList(const std::vector<BYTE> &list) {
  WCHAR path[MAX_PATH + 1] = {};
  if (!SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(list.data()), path)) return {};
  return path;
}

int FromIdList(const LockedBlock &block, int index, WCHAR *buffer, int size) {
  if (block.data() == nullptr || block.size() < 2 * sizeof(UINT)) return 0;
  UINT count;
  std::memcpy(&count, block.data(), sizeof count);
  // The count and count + 1 offsets must lie inside the block.
  if (count > block.size() / sizeof(UINT) - 2) return 0;
  if (index == -1) return static_cast<int>(count);
  if (index < 0 || static_cast<UINT>(index) >= count) return 0;
  UINT offsets[2];
  std::memcpy(&offsets[0], block.data() + sizeof(UINT), sizeof(UINT));
  std::memcpy(&offsets[1], block.data() + sizeof(UINT) * (2 + static_cast<size_t>(index)), sizeof(UINT));
  std::vector<BYTE> folderList, itemList;
  if (!CopyIdList(block, offsets[0], &folderList) || !CopyIdList(block, offsets[1], &itemList)) return 0;
  std::u16string folder = PathOfList(folderList), item = PathOfList(itemList);
  std::u16string name = item;
  if (!FileExists(item.c_str())) {
    size_t cut = item.find_last_of(u"/\\");
    std::u16string last = cut == std::u16string::npos ? item : item.substr(cut + 1);
    name = folder;
    if (!name.empty() && name.back() != u'/' && name.back() != u'\\') name += u'/';
    name += last;
    if (name.size() > 516) name.resize(516);
  }
  if (name.empty() || !FileExists(name.c_str())) return 0;
  return CopyOut(name, buffer, size);
}

int FromUrl(const LockedBlock &block, int index, WCHAR *buffer, int size) {
  if (block.data() == nullptr) return 0;
  if (index == -1) return 1;
  if (index != 0) return 0;
  const char *text = reinterpret_cast<const char *>(block.data());
  size_t length = 0;
  while (length < block.size() && text[length] != 0) ++length;
  if (length == 0) return CopyOut(std::u16string(), buffer, size);
  int wide = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0);
  if (wide <= 0) return 0;
  std::u16string url(static_cast<size_t>(wide), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), url.data(), wide);
  return CopyOut(url, buffer, size);
}

int FromHdrop(HGLOBAL block, int index, WCHAR *buffer, int size) {
  HDROP drop = static_cast<HDROP>(block);
  if (index == -1) return static_cast<int>(DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0));
  if (index < 0 || buffer == nullptr || size <= 0) return 0;
  return static_cast<int>(DragQueryFileW(drop, static_cast<UINT>(index), buffer, static_cast<UINT>(size)));
}

}  // namespace

DropData::DropData(IDataObject *data) : data_(data) {
  if (data_ != nullptr) data_->AddRef();
  RegisterFormats();
}

DropData::~DropData() {
  if (data_ != nullptr) data_->Release();
}

int GetDroppedFile(const DropData *drop, int index, WCHAR *buffer, int size) {
  if (drop == nullptr || drop->Object() == nullptr) return 0;
  IDataObject *data = drop->Object();
  IEnumFORMATETC *formats = nullptr;
  if (FAILED(data->EnumFormatEtc(DATADIR_GET, &formats)) || formats == nullptr) return 0;
  int result = 0;
  FORMATETC offer{};
  while (formats->Next(1, &offer, nullptr) == S_OK) {
    if (offer.ptd != nullptr) CoTaskMemFree(offer.ptd);
    CLIPFORMAT format = offer.cfFormat;
    if (format != CF_HDROP && format != g_formats[kIdList] && format != g_formats[kUrl]) continue;
    FORMATETC ask{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (FAILED(data->GetData(&ask, &medium))) continue;
    if (medium.tymed != TYMED_HGLOBAL || medium.hGlobal == nullptr) {
      ReleaseStgMedium(&medium);
      continue;
    }
    if (format == CF_HDROP) {
      result = FromHdrop(medium.hGlobal, index, buffer, size);
    } else {
      LockedBlock block(medium.hGlobal);
      result = format == g_formats[kUrl] ? FromUrl(block, index, buffer, size) : FromIdList(block, index, buffer, size);
    }
    ReleaseStgMedium(&medium);
    break;
  }
  formats->Release();
  return result;
}

void UnionRect(RECT *rect, const RECT *other) {
  if (rect == nullptr || other == nullptr) return;
  if (other->left < rect->left) rect->left = other->left;
  if (other->top < rect->top) rect->top = other->top;
  if (other->right > rect->right) rect->right = other->right;
  if (other->bottom > rect->bottom) rect->bottom = other->bottom;
}

bool IsWindowStyleVisible(HWND window) { return (GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) != 0; }

void GetWindowFrameSize(HWND window, int *width, int *height) {
  RECT outer{}, inner{};
  GetWindowRect(window, &outer);
  GetClientRect(window, &inner);
  if (width != nullptr) *width = (outer.right - outer.left) - (inner.right - inner.left);
  if (height != nullptr) *height = (outer.bottom - outer.top) - (inner.bottom - inner.top);
}

namespace {

struct ChildCensus {
  std::vector<HWND> visible;
  int all = 0;
  RECT box{};
};

BOOL CALLBACK CountChild(HWND child, LPARAM param) {
  auto *census = reinterpret_cast<ChildCensus *>(param);
  ++census->all;
  // The own style counts: a window is often fitted before it is shown.
  if (!IsWindowStyleVisible(child)) return TRUE;
  RECT rect{};
  GetWindowRect(child, &rect);
  if (census->visible.empty()) {
    census->box = rect;
  } else {
    UnionRect(&census->box, &rect);
  }
  census->visible.push_back(child);
  return TRUE;
}

}  // namespace

int FitWindowToChildren(HWND window, int left, int top, int extraWidth, int extraHeight) {
  ChildCensus census;
  EnumChildWindows(window, CountChild, reinterpret_cast<LPARAM>(&census));
  for (HWND child : census.visible) {
    RECT rect{};
    GetWindowRect(child, &rect);
    // Deeper descendants move with their parents.
    if (GetParent(child) != window) continue;
    POINT corner{rect.left - census.box.left + left, rect.top - census.box.top + top};
    SetWindowPos(child, nullptr, corner.x, corner.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (census.all == 0 || static_cast<size_t>(census.all) == census.visible.size()) return 1;
  int frameWidth = 0, frameHeight = 0;
  GetWindowFrameSize(window, &frameWidth, &frameHeight);
  SetWindowPos(window, nullptr, 0, 0, census.box.right - census.box.left + frameWidth + left + extraWidth,
               census.box.bottom - census.box.top + frameHeight + top + extraHeight,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return 1;
}

DWORD GetWindowsMajorVersion() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  if (!GetVersionExW(&info)) return 0;
  if (info.dwPlatformId != VER_PLATFORM_WIN32_WINDOWS && info.dwPlatformId != VER_PLATFORM_WIN32_NT) return 0;
  return info.dwMajorVersion;
}

HWND ChildWindowAtPoint(HWND window, POINTL screen, POINT *point) {
  *point = POINT{screen.x, screen.y};
  if (!window || !IsWindow(window)) return nullptr;
  POINT client = *point;
  ScreenToClient(window, &client);
  HWND child = ChildWindowFromPoint(window, client);
  if (child) ScreenToClient(child, point);
  return child;
}
