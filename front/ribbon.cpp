// The main frame's ribbon: frame side, application, command states, images, recent items.
#include "ribbon.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <win32/user.h>
#include "automation/dispargs.h"
#include "fronttexts.h"
#include "lang/multilang.h"
#include "objects/alloc.h"
#include "objects/guarded.h"
#include "streams/streammem.h"

// ---- texts and property values ----

QV_EXPORT HRESULT __SHStrDupW(const WCHAR *text, WCHAR **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!text) return E_POINTER;
  const size_t length = std::char_traits<char16_t>::length(text);
  // The copy comes from the COM task allocator because RibbonPropertyFromString puts it in a
  // PROPVARIANT, and PropVariantClear frees VT_LPWSTR text with CoTaskMemFree.
  auto *copy = static_cast<WCHAR *>(CoTaskMemAlloc((length + 1) * sizeof(WCHAR)));
  if (!copy) return E_OUTOFMEMORY;
  std::memcpy(copy, text, (length + 1) * sizeof(WCHAR));
  *out = copy;
  return S_OK;
}

HRESULT RibbonPropertyFromBool(REFPROPERTYKEY key, bool flag, PROPVARIANT *value) {
  if (!value) return E_POINTER;
  // A ribbon property key carries the VARTYPE of its value in pid, so this test alone refuses a
  // key of another type before the value is touched. The three functions below test in the same
  // way.
  if (key.pid != VT_BOOL) return E_INVALIDARG;
  value->vt = VT_BOOL;
  value->boolVal = flag ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT RibbonPropertyFromString(REFPROPERTYKEY key, const WCHAR *text, PROPVARIANT *value) {
  if (!value) return E_POINTER;
  if (key.pid != VT_LPWSTR) return E_INVALIDARG;
  WCHAR *copy = nullptr;
  HRESULT hr = __SHStrDupW(text, &copy);
  // A null text ends here too, since __SHStrDupW answers it with E_POINTER. A caller who wants an
  // empty text has to pass u"".
  if (FAILED(hr)) {
    PropVariantClear(value);
    return hr;
  }
  value->vt = VT_LPWSTR;
  value->pwszVal = copy;
  return S_OK;
}

HRESULT RibbonPropertyFromUnknown(REFPROPERTYKEY key, IUnknown *object, PROPVARIANT *value) {
  if (!value) return E_POINTER;
  if (key.pid != VT_UNKNOWN) return E_INVALIDARG;
  value->vt = VT_UNKNOWN;
  value->punkVal = object;
  // The value holds a reference of its own, which PropVariantClear releases later; the caller
  // keeps and releases its own. A null object gives a VT_UNKNOWN value with a null pointer and
  // S_OK.
  if (object) object->AddRef();
  return S_OK;
}

HRESULT RibbonPropertyFromUInt32(REFPROPERTYKEY key, UINT32 number, PROPVARIANT *value) {
  if (!value) return E_POINTER;
  if (key.pid != VT_UI4) return E_INVALIDARG;
  value->vt = VT_UI4;
  value->ulVal = number;
  return S_OK;
}

// Works on channels scaled to 0..1, and the third byte is the midpoint of the largest and smallest
// channel. Pure red (0x0000FF) gives hue 0, saturation 255 and 127.5 cut to 127, so 0x7FFF00.
// 0x6BADF8 (248, 173, 107) gives 19, 231 and 177.
UI_HSBCOLOR HsbFromColor(COLORREF colour) {
  const double r = (colour & 0xFF) / 255.0, g = ((colour >> 8) & 0xFF) / 255.0, b = ((colour >> 16) & 0xFF) / 255.0;
  const double max = std::fmax(r, std::fmax(g, b)), min = std::fmin(r, std::fmin(g, b));
  const double d = max - min;
  double hue = 0, saturation = 0;
  // For a grey all channels are equal, so hue and saturation stay 0. This also guards both
  // divisions: the divisor of the saturation is 0 only for black and white, where d is 0.
  if (d != 0) {
    if (max == r) {
      hue = (g - b) / d;
      // With red largest and blue above green the quotient lies between -1 and 0; adding 6 turns
      // it into the last sixth of the circle. Red 1, green 0, blue 0.5 gives -0.5, then 5.5, then
      // 330 degrees.
      if (hue < 0) hue += 6;
      hue *= 60;
    } else if (max == g) {
      hue = ((b - r) / d + 2) * 60;
    } else {
      hue = ((r - g) / d + 4) * 60;
    }
    saturation = d / (1 - std::fabs(max + min - 1));
  }
  const double brightness = (max + min) / 2;
  // Cuts the fraction off instead of rounding, then keeps the low byte so that no part can spill
  // into its neighbour.
  auto byte = [](double v) { return static_cast<DWORD>(static_cast<int>(v)) & 0xFF; };
  return byte(hue * 255 / 360) | byte(saturation * 255) << 8 | byte(brightness * 255) << 16;
}

namespace {

struct ImageOfCommand {
  UINT id;
  int image;
};

// RibbonImageIndex searches this from the front, so the rows need no order. Commands may share an
// image, as 1106 and 2102 share 19. The image numbers are cell positions in the strip and have to
// change with it.
constexpr ImageOfCommand kImages[] = {
    {8, 0},      {20, 0},     {9, 1},      {10, 2},     {11, 3},     {12, 4},     {13, 5},     {14, 6},
    {15, 7},     {16, 8},     {17, 9},     {101, 10},   {104, 11},   {112, 12},   {113, 13},   {114, 14},
    {115, 15},   {2309, 15},  {1102, 16},  {1103, 17},  {1105, 18},  {1106, 19},  {2102, 19},  {1107, 20},
    {1108, 21},  {1110, 22},  {1111, 23},  {1113, 24},  {1114, 25},  {1201, 26},  {1202, 27},  {1203, 28},
    {1204, 29},  {2306, 29},  {1205, 30},  {1206, 31},  {1207, 32},  {1208, 33},  {1209, 34},  {1210, 35},
    {1211, 36},  {1212, 37},  {1213, 38},  {1215, 39},  {1301, 40},  {1902, 41},  {2201, 42},  {2202, 43},
    {2203, 44},  {2204, 45},  {2205, 46},  {2307, 47},  {2308, 48},  {2330, 49},  {2331, 50},  {2332, 51},
    {2333, 52},  {2305, 53},  {2311, 54},  {1112, 55},  {1115, 56},  {2312, 57},  {201, 58},   {2313, 59},
    {2212, 60},  {111, 61},   {1399, 62},  {1216, 63},  {2600, 64},  {1601, 65},  {1602, 66},  {1603, 67},
    {2334, 68},
};

// The keys Execute looks at, in the order it looks.
enum ExecuteKey { kLargeImage, kLargeHighContrast, kSmallImage, kSmallHighContrast, kRecent, kSelected, kContext };
// The order has to match ExecuteKey: FindExecuteKey returns a position in this array and Execute
// switches on it as an ExecuteKey.
const PROPERTYKEY *const kExecuteKeys[] = {&UI_PKEY_LargeImage,     &UI_PKEY_LargeHighContrastImage,
                                           &UI_PKEY_SmallImage,     &UI_PKEY_SmallHighContrastImage,
                                           &UI_PKEY_RecentItems,    &UI_PKEY_SelectedItem,
                                           &UI_PKEY_ContextAvailable};

// Compares the whole key, identifier and pid. The -1 for an unlisted key leads to the default case
// in Execute, where the command is sent.
int FindExecuteKey(const PROPERTYKEY &key) {
  for (int i = 0; i < int(sizeof kExecuteKeys / sizeof kExecuteKeys[0]); ++i)
    if (std::memcmp(&key, kExecuteKeys[i], sizeof key) == 0) return i;
  return -1;
}

// The four keys get the same answer in UpdateProperty: one image at the strip's own cell size,
// whichever size or contrast was asked for.
bool IsImageKey(const PROPERTYKEY &key) {
  return key == UI_PKEY_LargeImage || key == UI_PKEY_LargeHighContrastImage || key == UI_PKEY_SmallImage ||
         key == UI_PKEY_SmallHighContrastImage;
}

// A 32-bit top-down DIB section of the size, its bits.
HBITMAP NewDib(int width, int height, DWORD **bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height puts the top row first. At 32 bits a pixel the rows have no padding either,
  // so callers can run over width * height pixels in one loop.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void *pixels = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
  *bits = static_cast<DWORD *>(pixels);
  return pixels ? bitmap : (bitmap ? (DeleteObject(bitmap), nullptr) : nullptr);
}

}  // namespace

int RibbonImageIndex(UINT commandId, int imageCount) {
  for (const ImageOfCommand &entry : kImages)
    if (entry.id == commandId) return entry.image;
  return imageCount - 1;
}

// ---- iUIImage ----

iUIImage::iUIImage(HBITMAP strip, int cellWidth, int cellHeight, int index, bool shared)
    : strip(strip), cellWidth(cellWidth), cellHeight(cellHeight), index(index), shared(shared) {}

iUIImage::~iUIImage() {
  if (!shared && strip) DeleteObject(strip);
}

HRESULT iUIImage::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_IUIImage)) {
    *ppv = static_cast<IUIImage *>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG iUIImage::AddRef() { return ULONG(++refcount); }

ULONG iUIImage::Release() {
  // The count is kept in a local because the object may be gone once the delete has run.
  LONG left = --refcount;
  if (!left) delete this;
  return ULONG(left);
}

HBITMAP iUIImage::MakeStandIn(COLORREF fill) const {
  DWORD *bits = nullptr;
  HBITMAP bitmap = NewDib(32, 32, &bits);
  if (!bitmap) return nullptr;
  // COLORREF has red in the low byte, a DIB pixel has blue there, so the two change places and the
  // alpha is set to opaque: 0x8080FF becomes 0xFFFF8080.
  const DWORD pixel = 0xFF000000u | (fill & 0xFF) << 16 | (fill & 0xFF00) | ((fill >> 16) & 0xFF);
  for (int i = 0; i < 32 * 32; ++i) bits[i] = pixel;
  // Without a device context the plain coloured square is still returned, just without its number.
  if (HDC dc = CreateCompatibleDC(nullptr)) {
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(ANSI_FIXED_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, 0xFF141414);
    std::string digits = std::to_string(index);
    std::u16string text(digits.begin(), digits.end());
    RECT area{0, 0, 32, 32};
    DrawTextW(dc, text.c_str(), int(text.size()), &area, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    // The bitmap has to leave the context before it is handed out, because GDI lets a bitmap be
    // selected into one context at a time.
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteDC(dc);
  }
  return bitmap;
}

HRESULT iUIImage::GetBitmap(HBITMAP *out) {
  return Guarded([&]() -> HRESULT {
    if (!out) return E_POINTER;
    *out = nullptr;
    BITMAP info{};
    const bool readable = strip && GetObjectW(strip, sizeof info, &info) == int(sizeof info) && info.bmWidth > 0;
    HBITMAP made = nullptr;
    // The product is taken in 64 bits so that a large index cannot overflow. The test looks at the
    // cell's left edge: with cells of 32 in a strip 320 wide, index 9 starts at 288 and passes, 10
    // starts at 320 and does not.
    if (readable && index >= 0 && cellWidth > 0 && cellHeight > 0 && LONGLONG(index) * cellWidth < info.bmWidth) {
      DWORD *bits = nullptr;
      made = NewDib(cellWidth, cellHeight, &bits);
      // Each handle is asked for only when the one before it was made, so a non-null "to" means
      // that the bitmap and both contexts exist.
      HDC from = made ? CreateCompatibleDC(nullptr) : nullptr;
      HDC to = from ? CreateCompatibleDC(nullptr) : nullptr;
      bool copied = false;
      if (to) {
        HGDIOBJ oldFrom = SelectObject(from, strip);
        HGDIOBJ oldTo = SelectObject(to, made);
        copied = BitBlt(to, 0, 0, cellWidth, cellHeight, from, index * cellWidth, 0, SRCCOPY) != FALSE;
        SelectObject(to, oldTo);
        SelectObject(from, oldFrom);
      }
      if (to) DeleteDC(to);
      if (from) DeleteDC(from);
      // A strip below 32 bits has no alpha, and the copy leaves that byte unset; without this step
      // the ribbon would take the pixels as transparent.
      if (copied && info.bmBitsPixel < 32) {
        for (int i = 0; i < cellWidth * cellHeight; ++i) bits[i] |= 0xFF000000u;
      } else if (copied) {
        // The strip keeps straight alpha, as bitmap files do; the ribbon draws its images
        // premultiplied.
        for (int i = 0; i < cellWidth * cellHeight; ++i) {
          const DWORD p = bits[i], a = p >> 24;
          // Scales one channel by alpha, rounding to the nearest, and puts it back in place. With
          // alpha 128 the channel 255 becomes 128 and 128 becomes 64, so 0x80FF8000 turns into
          // 0x80804000.
          auto times = [&](int shift) { return (((p >> shift) & 0xFF) * a + 127) / 255 << shift; };
          bits[i] = a << 24 | times(16) | times(8) | times(0);
        }
      }
      if (!copied && made) {
        DeleteObject(made);
        made = nullptr;
      }
    } else {
      // The fill tells the two cases apart: 0x8080C0 for a readable strip without that cell,
      // 0x8080FF for a strip that is missing or unreadable.
      made = MakeStandIn(readable ? 0x8080C0 : 0x8080FF);
    }
    if (!made) return E_FAIL;
    *out = made;
    return S_OK;
  });
}

// ---- iRecentItem ----

namespace {
// The names have to keep the order of RecentMember, because InvokeEx compares the index of a
// dispatch id with those values.
constexpr WCHAR kRecentMembers[] = u"Title,Description,Pinned,Value";
enum RecentMember { kTitle, kDescription, kPinned, kValue };
}  // namespace

iRecentItem::iRecentItem(const WCHAR *title, const WCHAR *description)
    : title(title ? title : u""), description(description ? description : u"") {}

HRESULT iRecentItem::QueryInterface(REFIID riid, void **ppv) {
  if (ppv && IsEqualGuid(riid, IID_IUISimplePropertySet)) {
    *ppv = static_cast<IUISimplePropertySet *>(this);
    AddRef();
    return S_OK;
  }
  return bDispatch::QueryInterface(riid, ppv);
}

// Answers the ribbon from the same four fields that scripts read and write through InvokeEx. The
// texts are copied into the value, so later changes to the item do not reach what was handed out.
// Other keys get E_FAIL.
HRESULT iRecentItem::GetValue(REFPROPERTYKEY key, PROPVARIANT *out) {
  return Guarded([&]() -> HRESULT {
    if (!out) return E_POINTER;
    if (key == UI_PKEY_Label) return RibbonPropertyFromString(key, title.c_str(), out);
    if (key == UI_PKEY_LabelDescription) return RibbonPropertyFromString(key, description.c_str(), out);
    if (key == UI_PKEY_Pinned) return RibbonPropertyFromBool(key, (pinned & 1) != 0, out);
    if (key == UI_PKEY_StringValue) return RibbonPropertyFromString(key, value.c_str(), out);
    return E_FAIL;
  });
}

HRESULT iRecentItem::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  return FindDispIDInList(name, grfdex, id, 0, kRecentMembers);
}

// One call can both write and read: an argument is stored first, then the result receives the
// stored value. The flags are not consulted for the item's own members; other ids go to the base
// with everything they came with.
HRESULT iRecentItem::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                              EXCEPINFO *excep, IServiceProvider *caller) {
  const int member = IndexFromDispId(id);
  if (member < kTitle || member > kValue) return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  return Guarded([&]() -> HRESULT {
    const bool hasArgument = params && params->cArgs > 0;
    if (member == kPinned) {
      if (hasArgument) pinned = GetDispArgInt(0, params, 0) != 0 ? 1 : 0;
      if (result) {
        result->vt = VT_BOOL;
        result->boolVal = (pinned & 1) ? VARIANT_TRUE : VARIANT_FALSE;
      }
      return S_OK;
    }
    std::u16string &text = member == kTitle ? title : member == kDescription ? description : value;
    if (hasArgument) {
      std::u16string given;
      // An argument that cannot be read as text empties the member instead of leaving the old
      // text.
      if (!GetDispArgString(0, params, given)) given.clear();
      text = given;
    }
    return result ? VariantSetString(result, text.c_str()) : S_OK;
  });
}

HRESULT iRecentItem::Construct(DISPPARAMS *params, VARIANT *result) {
  return Guarded([&]() -> HRESULT {
    auto *made = new (std::nothrow) iRecentItem();
    if (!made) return E_OUTOFMEMORY;
    std::u16string text;
    // Positions count from 0, and position 1 is not read. A text that cannot be had leaves its
    // field empty; a missing pin counts as not pinned.
    if (GetDispArgString(0, params, text)) made->title = text;
    if (GetDispArgString(2, params, text)) made->description = text;
    if (GetDispArgString(3, params, text)) made->value = text;
    made->pinned = GetDispArgInt(4, params, 0) != 0 ? 1 : 0;
    // A caller that wants no result still gets S_OK, but the new item has to be released here or
    // it would leak.
    if (!result) {
      made->Release();
      return S_OK;
    }
    result->vt = VT_DISPATCH;
    result->pdispVal = made->AsDispatch();
    return S_OK;
  });
}

// ---- CRibbonUI ----

CRibbonUI::CRibbonUI(IUIFramework *framework, UINT id, REFPROPERTYKEY key, const PROPVARIANT *current,
                     PROPVARIANT *newValue)
    : framework(framework), id(id), key(key), current(current), newValue(newValue) {
  if (framework) framework->AddRef();
}

CRibbonUI::~CRibbonUI() {
  if (framework) framework->Release();
}

bool CRibbonUI::IsKey(REFPROPERTYKEY other) const {
  // The ribbon's own keys differ in the first field of the identifier, so its first eight bytes
  // together with the value type are enough to tell them apart.
  return key.pid == other.pid && std::memcmp(&key.fmtid, &other.fmtid, 8) == 0;
}

// The window's state handler may call every setter on the record, whichever property was asked
// for. Each setter writes only when the key is its own, so the others fall through without marking
// the property as handled.
int CRibbonUI::Enable(int on) {
  if (IsKey(UI_PKEY_Enabled) && newValue) {
    // The property writers overwrite without clearing, so anything the value already owned has to
    // be freed first. The other setters do the same.
    PropVariantClear(newValue);
    RibbonPropertyFromBool(UI_PKEY_Enabled, on != 0, newValue);
    handled = true;
  }
  return on;
}

// Writes no value but marks the property as handled, so UpdateProperty does not copy the current
// value back. GetCheck and GetRadio have the same effect.
int CRibbonUI::Show(int) {
  handled = true;
  return 1;
}

void CRibbonUI::PutText(const WCHAR *text) {
  if (!IsKey(UI_PKEY_TooltipDescription) || !newValue) return;
  PropVariantClear(newValue);
  RibbonPropertyFromString(UI_PKEY_TooltipDescription, text ? text : u"", newValue);
  handled = true;
}

void CRibbonUI::SetText(const WCHAR *text) {
  if (!IsKey(UI_PKEY_Label) || !newValue) return;
  PropVariantClear(newValue);
  RibbonPropertyFromString(UI_PKEY_Label, text ? text : u"", newValue);
  handled = true;
}

int CRibbonUI::GetCheck() {
  handled = true;
  return 0;
}

int CRibbonUI::GetRadio() {
  handled = true;
  return 0;
}

void CRibbonUI::SetCheck(int check) {
  if (!IsKey(UI_PKEY_BooleanValue) || !newValue) return;
  PropVariantClear(newValue);
  RibbonPropertyFromBool(UI_PKEY_BooleanValue, check != 0, newValue);
  handled = true;
}

// The ribbon has one Boolean value for both kinds, so a radio state is stored as a check.
void CRibbonUI::SetRadio(int on) { SetCheck(on); }

// ---- iRibbonApp ----

iRibbonApp::~iRibbonApp() {
  if (ribbon) ribbon->Release();
}

HRESULT iRibbonApp::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  // Both bases derive from IUnknown, so that request has to get the same base pointer every time;
  // COM compares objects by it.
  if (IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_IUIApplication)) {
    *ppv = static_cast<IUIApplication *>(this);
  } else if (IsEqualGuid(riid, IID_IUICommandHandler)) {
    *ppv = static_cast<IUICommandHandler *>(this);
  } else {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG iRibbonApp::AddRef() { return ULONG(++refcount); }

ULONG iRibbonApp::Release() {
  LONG left = --refcount;
  if (!left) delete this;
  return ULONG(left);
}

// Keeps the held view in step with the framework's notices and passes them to the virtual hooks.
// Views of another type are refused with E_FAIL.
HRESULT iRibbonApp::OnViewChanged(UINT32, UI_VIEWTYPE typeId, IUnknown *view, UI_VIEWVERB verb, INT32) {
  return Guarded([&]() -> HRESULT {
    if (typeId != UI_VIEWTYPE_RIBBON) return E_FAIL;
    switch (verb) {
      case UI_VIEWVERB_CREATE: {
        if (!view) break;
        // During ReloadRibbon the new view can arrive while the old one is still held, so the old
        // reference is dropped first.
        if (ribbon) {
          ribbon->Release();
          ribbon = nullptr;
        }
        IUIRibbon *asked = nullptr;
        if (SUCCEEDED(view->QueryInterface(IID_IUIRibbon, reinterpret_cast<void **>(&asked))) && asked) {
          // The reference from QueryInterface is kept as the held one. It is stored before the
          // hook runs, so code called from there already finds the new view through Ribbon().
          ribbon = asked;
          RibbonCreated(ribbon);
        }
        break;
      }
      case UI_VIEWVERB_DESTROY: {
        // A view that is not the one held (the old ribbon going after a new one came) leaves
        // the new one in place.
        if (view && ribbon) {
          IUIRibbon *going = nullptr;
          if (SUCCEEDED(view->QueryInterface(IID_IUIRibbon, reinterpret_cast<void **>(&going))) && going) {
            const bool other = going != ribbon;
            // Only the pointer is compared, so the reference just obtained can go before the
            // result is used.
            going->Release();
            if (other) break;
          }
        }
        // The hook runs while the view is still referenced, because the frame's version saves the
        // ribbon's settings from it. It gets null when no view was held.
        RibbonDestroyed(ribbon);
        if (ribbon) {
          ribbon->Release();
          ribbon = nullptr;
        }
        break;
      }
      case UI_VIEWVERB_SIZE: {
        UINT32 given = 0;
        if (ribbon && SUCCEEDED(ribbon->GetHeight(&given))) {
          height = given;
          RibbonResized(given);
        }
        break;
      }
      case UI_VIEWVERB_ERROR:
        RibbonError();
        break;
    }
    return S_OK;
  });
}

HRESULT iRibbonApp::OnCreateUICommand(UINT32, UI_COMMANDTYPE, IUICommandHandler **handler) {
  if (!handler) return E_POINTER;
  *handler = static_cast<IUICommandHandler *>(this);
  AddRef();
  return S_OK;
}

// The base accepts an execution without doing anything and has no property to give.
// iFrameRibbonApp falls back on both answers once it is detached.
HRESULT iRibbonApp::Execute(UINT32, UI_EXECUTIONVERB, const PROPERTYKEY *, const PROPVARIANT *,
                            IUISimplePropertySet *) {
  return S_OK;
}

HRESULT iRibbonApp::UpdateProperty(UINT32, REFPROPERTYKEY, const PROPVARIANT *, PROPVARIANT *) { return E_FAIL; }

// ---- iFrameRibbonApp ----

iFrameRibbonApp::~iFrameRibbonApp() {
  if (strip) DeleteObject(strip);
}

// Turns a ribbon action into WM_COMMAND for the frame window. No key, or one not in kExecuteKeys,
// such as a toggle's Boolean value, means a plain command; image, list and context keys are
// refused.
HRESULT iFrameRibbonApp::Execute(UINT32 commandId, UI_EXECUTIONVERB verb, const PROPERTYKEY *key,
                                 const PROPVARIANT *currentValue, IUISimplePropertySet *executionProperties) {
  return Guarded([&]() -> HRESULT {
    if (!frame) return iRibbonApp::Execute(commandId, verb, key, currentValue, executionProperties);
    HWND window = frame->RibbonWindow();
    switch (key ? FindExecuteKey(*key) : -1) {
      case kLargeImage:
      case kLargeHighContrast:
      case kSmallImage:
      case kSmallHighContrast:
      case kRecent:
      case kContext:
        return E_FAIL;
      case kSelected: {
        if (commandId != kRecentItemsCommand || !currentValue || currentValue->vt != VT_UI4) return E_FAIL;
        // Only the core's commands: a large index names nothing.
        if (currentValue->ulVal >= kCoreCommandEnd - kRecentItemsCommand) return E_FAIL;
        const WORD command = WORD(kRecentItemsCommand + currentValue->ulVal);
        // Posted, so the command runs after this call has returned to the ribbon; a plain command
        // below is sent and has been handled by the time Execute returns. Index 2 posts command
        // 1152.
        return PostMessageW(window, WM_COMMAND, command, 0) ? S_OK : E_FAIL;
      }
      default:
        SendMessageW(window, WM_COMMAND, WORD(commandId), 0);
        return S_OK;
    }
  });
}

// Images and the recent list are answered here or by the frame. Other properties are put to the
// window as a command-state question, with a CRibbonUI record that turns the handler's calls into
// the new value.
HRESULT iFrameRibbonApp::UpdateProperty(UINT32 commandId, REFPROPERTYKEY key, const PROPVARIANT *currentValue,
                                        PROPVARIANT *newValue) {
  return Guarded([&]() -> HRESULT {
    if (!frame || !commandId) return iRibbonApp::UpdateProperty(commandId, key, currentValue, newValue);
    if (IsImageKey(key)) {
      if (!count) return E_FAIL;
      if (!newValue) return E_POINTER;
      // Marked as shared because the strip stays with this application and serves every command;
      // the image must not delete it.
      auto *image = new iUIImage(strip, cellWidth, cellHeight, RibbonImageIndex(commandId, count), true);
      HRESULT hr = RibbonPropertyFromUnknown(key, image, newValue);
      // Drops the creator's reference. After a success the property value holds the only one left;
      // after a failure this deletes the image.
      image->Release();
      return hr;
    }
    if (key == UI_PKEY_RecentItems) {
      if (!newValue) return E_POINTER;
      return frame->RecentItems(newValue);
    }
    if (key == UI_PKEY_ContextAvailable) return E_FAIL;
    HWND window = frame->RibbonWindow();
    if (!window || !IsWindow(window)) return E_FAIL;
    CRibbonUI ui(GetFramework(), commandId, key, currentValue, newValue);
    // This has to be a send: the record lives on this stack and the window must be done with it
    // before the call returns. The cast to vEx comes first because an LPARAM carries no type and
    // the address must be that of the base.
    SendMessageW(window, CmdUIMessage(), commandId, reinterpret_cast<LPARAM>(static_cast<vEx *>(&ui)));
    // No handler answered for this property, so the current value is given back as the new one and
    // S_FALSE says that nothing changed.
    if (!ui.Handled() && currentValue && newValue) {
      PropVariantClear(newValue);
      PropVariantCopy(newValue, currentValue);
      return S_FALSE;
    }
    return S_OK;
  });
}

void iFrameRibbonApp::RibbonResized(UINT32) {
  if (frame) frame->RibbonLayout();
}

// Settings loaded before there was a ribbon reach it here, through the stream the frame has kept.
void iFrameRibbonApp::RibbonCreated(IUIRibbon *view) {
  if (!frame) return;
  frame->ApplySettings(view);
  SetColours();
}

void iFrameRibbonApp::RibbonDestroyed(IUIRibbon *view) {
  if (frame) frame->StoreSettings(view);
}

IUIFramework *iFrameRibbonApp::GetFramework() { return frame ? frame->Framework() : nullptr; }

// Callers check the frame first; it is used here without a test. The two arrays run in step:
// background, highlight, text. A default stays when there is no drawing object or when it fails
// for that entry.
void iFrameRibbonApp::SetColours() {
  COLORREF colours[3] = {0xA7A5A4, 0x6BADF8, 0xFFFFFF};
  if (IDrawFrame *look = frame->RibbonDrawFrame()) {
    const DWORD numbers[3] = {18, 16, 17};
    for (int i = 0; i < 3; ++i) {
      COLORREF asked = colours[i];
      if (SUCCEEDED(look->GetFrameMetrics(3, &numbers[i], &asked, sizeof asked))) colours[i] = asked;
    }
  }
  frame->SetBackgroundColor(colours[0]);
  frame->SetHighlightColor(colours[1]);
  frame->SetTextColor(colours[2]);
}

// Cells are squares as high as the bitmap: 320 by 32 gives 10 images, and a rest narrower than a
// cell is not counted. With an unreadable bitmap the count stays 0, and UpdateProperty then
// refuses the image keys.
int iFrameRibbonApp::SetImages(HBITMAP bitmap) {
  if (strip) DeleteObject(strip);
  strip = bitmap;
  cellWidth = cellHeight = count = 0;
  BITMAP info{};
  if (strip && GetObjectW(strip, sizeof info, &info) == int(sizeof info) && info.bmHeight > 0 && info.bmWidth > 0) {
    cellWidth = cellHeight = info.bmHeight;
    count = info.bmWidth / info.bmHeight;
  }
  return count;
}

// As a DIB section: a device bitmap would lose the strip's alpha.
int iFrameRibbonApp::LoadImages(UINT bitmap) { return SetImages(FrontTexts().LoadBitmap(bitmap, LR_CREATEDIBSECTION)); }

// ---- CRibbonFrame ----

CRibbonFrame::CRibbonFrame() {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  OleInitialize(nullptr);
}

CRibbonFrame::~CRibbonFrame() {
  // The ribbon goes first: destroying it can call back into StoreSettings, which makes a new
  // settings stream. The release after it frees that one too.
  DestroyRibbon();
  if (settings) settings->Release();
}

HRESULT CRibbonFrame::NewFramework(HWND window, IUIApplication *application, IUIFramework **made) {
  *made = nullptr;
  IUIFramework *created = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_UIRibbonFramework, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                IID_IUIFramework, reinterpret_cast<void **>(&created));
  if (FAILED(hr)) return hr;
  if (!created) return E_FAIL;
  // LoadUI needs an initialized framework. The application can be called back from inside these
  // calls, before the caller has stored the new framework.
  hr = created->Initialize(window, application);
  if (SUCCEEDED(hr)) hr = created->LoadUI(RibbonInstance(), u"APPLICATION_RIBBON");
  if (FAILED(hr)) {
    // Destroy comes before Release so that the framework lets go of the window and the
    // application; dropping the reference alone does not end it.
    created->Destroy();
    created->Release();
    return hr;
  }
  *made = created;
  return S_OK;
}

HRESULT CRibbonFrame::CreateRibbon(HWND window, IUIApplication *application) {
  if (!application) return E_INVALIDARG;
  // The old ribbon goes before the new one is tried, so a failure leaves the frame without any.
  // ReloadRibbon is the way to keep the old one in that case.
  DestroyRibbon();
  return NewFramework(window, application, &framework);
}

HRESULT CRibbonFrame::DestroyRibbon() {
  if (IUIFramework *going = framework) {
    // Cleared before Destroy, which calls back into the application: code reached from there finds
    // no framework, and a nested DestroyRibbon does nothing.
    framework = nullptr;
    going->Destroy();
    going->Release();
  }
  return S_OK;
}

HRESULT CRibbonFrame::ReloadRibbon(HWND window, IUIApplication *application) {
  if (!framework || !application) return E_FAIL;
  IUIFramework *made = nullptr;
  // The new framework is built while the old one still runs, so a failure changes nothing. When
  // the old one is destroyed below, OnViewChanged sees that its view is no longer the held one and
  // leaves the new view alone.
  HRESULT hr = NewFramework(window, application, &made);
  if (FAILED(hr)) return hr;
  IUIFramework *old = framework;
  framework = made;
  old->Destroy();
  old->Release();
  return S_OK;
}

HRESULT CRibbonFrame::SetModes(int mask) {
  // Accepts masks of the five lowest mode bits, 0 to 31. The unsigned comparison also refuses
  // negative masks. S_FALSE still passes SUCCEEDED, so a caller that must know has to compare with
  // S_OK.
  if (!framework || unsigned(mask) >= 32) return S_FALSE;
  return framework->SetModes(mask);
}

// Makes the ribbon ask again through UpdateProperty. A single property has to be named by its key,
// hence the second call for the context tabs.
HRESULT CRibbonFrame::InvalidateCommands() {
  if (!framework) return S_FALSE;
  framework->InvalidateUICommand(UI_ALL_COMMANDS, UI_INVALIDATIONS_STATE | UI_INVALIDATIONS_VALUE, nullptr);
  framework->InvalidateUICommand(UI_ALL_COMMANDS, UI_INVALIDATIONS_PROPERTY, &UI_PKEY_ContextAvailable);
  return S_OK;
}

void CRibbonFrame::SetGlobalColor(REFPROPERTYKEY key, COLORREF colour) {
  if (!framework) return;
  IPropertyStore *store = nullptr;
  if (FAILED(framework->QueryInterface(IID_IPropertyStore, reinterpret_cast<void **>(&store))) || !store) return;
  PROPVARIANT value;
  PropVariantInit(&value);
  RibbonPropertyFromUInt32(key, HsbFromColor(colour), &value);
  // The store applies a global colour on Commit. The value is a plain number and owns nothing, so
  // it needs no clearing.
  if (SUCCEEDED(store->SetValue(key, value))) store->Commit();
  store->Release();
}

void CRibbonFrame::SetBackgroundColor(COLORREF colour) { SetGlobalColor(UI_PKEY_GlobalBackgroundColor, colour); }
void CRibbonFrame::SetHighlightColor(COLORREF colour) { SetGlobalColor(UI_PKEY_GlobalHighlightColor, colour); }
void CRibbonFrame::SetTextColor(COLORREF colour) { SetGlobalColor(UI_PKEY_GlobalTextColor, colour); }

void CRibbonFrame::LoadSettings(const BYTE *bytes, ULONG size) {
  if (settings) {
    settings->Release();
    settings = nullptr;
  }
  // The stream keeps a copy: the caller frees its bytes once this returns.
  auto *heap = new (std::nothrow) iMallocHeap;
  if (heap) {
    auto *stream = new (std::nothrow) iStreamMem(heap, const_cast<BYTE *>(bytes), bytes ? size : 0, nullptr);
    heap->Release();
    if (stream) settings = static_cast<IStream *>(stream);
  }
  // Without a ribbon this does nothing, and the stream waits until RibbonCreated applies it.
  ApplySettings(GetRibbon());
}

ULONG CRibbonFrame::SaveSettings(std::vector<BYTE> &bytes) {
  bytes.clear();
  // Takes a fresh copy from the live ribbon. Without one, StoreSettings drops the held stream, and
  // the result is 0 even if settings had been loaded earlier.
  StoreSettings(GetRibbon());
  if (!settings) return 0;
  LARGE_INTEGER zero{};
  ULARGE_INTEGER end{};
  // Seeking to the end yields the size; the limit keeps it within what the ULONG count of Read can
  // carry.
  if (FAILED(settings->Seek(zero, STREAM_SEEK_END, &end)) || end.QuadPart > 0x7FFFFFFF) return 0;
  bytes.resize(size_t(end.QuadPart));
  ULONG read = 0;
  if (bytes.empty() || FAILED(settings->Seek(zero, STREAM_SEEK_SET, nullptr)) ||
      FAILED(settings->Read(bytes.data(), ULONG(bytes.size()), &read)) || read != bytes.size()) {
    bytes.clear();
    return 0;
  }
  return read;
}

void CRibbonFrame::ApplySettings(IUIRibbon *ribbon) {
  if (!ribbon || !settings) return;
  LARGE_INTEGER zero{};
  // Earlier reading or writing leaves the position at the end, and the ribbon reads from where the
  // stream stands.
  settings->Seek(zero, STREAM_SEEK_SET, nullptr);
  ribbon->LoadSettingsFromStream(settings);
}

void CRibbonFrame::StoreSettings(IUIRibbon *ribbon) {
  // The old stream is dropped before anything can fail, so after a failure there are no settings
  // rather than outdated ones.
  if (settings) {
    settings->Release();
    settings = nullptr;
  }
  if (!ribbon) return;
  IStream *made = nullptr;
  if (FAILED(CreateStreamOnMemory(nullptr, &made)) || !made) return;
  // A state the ribbon could not write whole is not kept.
  if (FAILED(ribbon->SaveSettingsToStream(made))) {
    made->Release();
    return;
  }
  settings = made;
}

// The base has no list; a frame with recent files overrides this, and UpdateProperty passes its
// answer on to the ribbon.
HRESULT CRibbonFrame::RecentItems(PROPVARIANT *value) {
  if (!value) return E_POINTER;
  return E_FAIL;
}
