// The main frame's side of the ribbon: made in WM_CREATE when the framework is there, its
// saved state in the profile, its modes per layout tab, the recent files it lists.
#include <interfaces/edithost.h>
#include "frame.h"
#include "objects/alloc.h"

// Ties the ribbon's life to the frame window through one field, ribbonApp: while it is null, the
// mode and state methods do nothing and GetRibbon gives null. The object is kept only if the
// ribbon itself could be made. Its state travels to and from the profile as one binary value,
// while the recent files are built on request from the core and need no ribbon.
void CFrame::CreateFrameRibbon() {
  if (!ribbonApp) ribbonApp = new (std::nothrow) iFrameRibbonApp(this);
  if (!ribbonApp) return;
  ribbonApp->LoadImages(kRibbonImageStrip);
  if (FAILED(CreateRibbon(hwnd, ribbonApp))) DropRibbonApp();
}

void CFrame::DropRibbonApp() {
  if (!ribbonApp) return;
  iFrameRibbonApp *going = ribbonApp;
  // The field is cleared before Detach, so a call that comes back into the frame meanwhile finds
  // no ribbon instead of one half taken down.
  ribbonApp = nullptr;
  going->Detach();
  going->Release();
}

IUIRibbon *CFrame::GetRibbon() { return ribbonApp ? ribbonApp->Ribbon() : nullptr; }

void CFrame::RibbonLayout() {
  HWND area = client.Window();
  if (!area) return;
  RECT r;
  GetClientArea(&r);
  SetWindowPos(area, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Tabs 23 to 25 set their modes on every call. Any other tab resets them to 0 only after a switch,
// so a plain re-apply leaves them alone.
void CFrame::ApplyRibbonModes(bool afterSwitch) {
  if (!ribbonApp) return;
  switch (currentTab) {
    case 23:
      SetModes(CoreStateEnabled(65537) ? 15 : 1);
      break;
    case 24:
      SetModes(17);
      break;
    case 25:
      SetModes(11);
      break;
    default:
      if (afterSwitch) SetModes(0);
      break;
  }
}

void CFrame::LoadRibbonState() {
  if (!profile || !ribbonApp) return;
  auto *heap = new (std::nothrow) iMallocHeap;
  if (!heap) return;
  BYTE *bytes = nullptr;
  ULONG size = 0;
  if (profile->GetBinaryAlloc(heap, u"frame", u"ribbon", &bytes, &size) == S_OK && bytes && size)
    LoadSettings(bytes, size);
  if (bytes) heap->Free(bytes);
  heap->Release();
}

void CFrame::SaveRibbonState() {
  if (!profile || !ribbonApp) return;
  std::vector<BYTE> bytes;
  ULONG size = SaveSettings(bytes);
  // With size 0 nothing is written, and the value saved earlier stays.
  if (size) profile->SetBinary(u"frame", u"ribbon", bytes.data(), &size);
}

HRESULT CFrame::RecentItems(PROPVARIANT *value) {
  if (!value) return E_POINTER;
  if (!core) return E_FAIL;
  IRecentFiles *recent = nullptr;
  if (FAILED(core->QueryInterface(IID_IRecentFiles, reinterpret_cast<void **>(&recent))) || !recent) return E_FAIL;
  auto *heap = new (std::nothrow) iMallocHeap;
  std::vector<iRecentItem *> items;
  LONG count = 0;
  if (heap && SUCCEEDED(recent->GetCount(&count))) {
    for (LONG i = 0; i < count; ++i) {
      WCHAR *block = nullptr, *title = nullptr, *again = nullptr;
      if (recent->GetItem(i, heap, &block, &title, &again) == S_OK) {
        if (auto *item = new (std::nothrow) iRecentItem(title, again)) items.push_back(item);
      }
      // The block is freed after a failed GetItem too; title and again get no Free of their own.
      if (block) heap->Free(block);
    }
  }
  recent->Release();
  if (heap) heap->Release();
  HRESULT hr = E_FAIL;
  if (!items.empty()) {
    if (SAFEARRAY *array = SafeArrayCreateVector(VT_UNKNOWN, 0, ULONG(items.size()))) {
      hr = S_OK;
      for (LONG i = 0; i < LONG(items.size()) && hr == S_OK; ++i)
        hr = SafeArrayPutElement(array, &i, static_cast<IUnknown *>(static_cast<IUISimplePropertySet *>(items[i])));
      if (hr == S_OK) {
        value->vt = VT_ARRAY | VT_UNKNOWN;
        value->parray = array;
      } else {
        SafeArrayDestroy(array);
        hr = E_FAIL;
      }
    }
  }
  // SafeArrayPutElement takes its own reference to each object, so the ones from new are given up
  // here, on success and failure alike.
  for (iRecentItem *item : items) item->Release();
  return hr;
}
