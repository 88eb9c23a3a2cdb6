// iDrawFrameDefault: state, queries, fonts and metrics, and the colour operations.
#include "drawdefault.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>
#include <win32/dialog.h>
#include <win32/sysmetrics.h>
#include <win32/user.h>
#include <win32/winmsg.h>
#include <win32/winstyle.h>
#include <win32/module.h>
#include "look/colormath.h"
#include "objects/metricsfont.h"
#include "objects/unk.h"
#include "windows/colors.h"

namespace {
// Gathers the system's fonts, DPI and screen size, and an optional look file, into a small set of
// state that the queries then answer from. Initialize rebuilds that state in a fixed order: fonts,
// zoom, measurements, then the GDI objects made from them. GetFrameMetrics is the front door for
// callers and passes each kind on to the virtual colour, scale, metric and font methods, so a
// derived look can change single answers. BeginDraw and EndDraw bracket a drawing and hold the
// device context and clip area that the drawing methods use. Where the look file has a value, it
// mostly wins over the built-in one.
HMODULE g_designModule = nullptr;

// The module that carries this copy of the class library.
HMODULE OwnModule() {
  // The lambda runs once, on the first call. The address of this function lies inside the module
  // it is linked into, which is how the module is found, and the unchanged reference count means
  // there is no handle to free later.
  static HMODULE own = [] {
    HMODULE found = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&OwnModule), &found))
      found = nullptr;
    return found;
  }();
  return own;
}

// The one look for a missing look: everything of this Part answers from these.
const double kBuiltInFactors[] = {1.0, 0.0 /*DPI*/, 0.7, 1.05, 0.95, 2.0, 0.5, 1.0, 1.15, 1.15, 0.0 /*zoom*/,
                                  0.0 /*tablet*/, 1.0, 0.0 /*points*/, 0.9, 0.6};

// The key may sit at any address, so its four bytes are copied out instead of being read through a
// DWORD pointer. The caller must have ruled out null.
DWORD ReadKey(const void *key) {
  DWORD value;
  std::memcpy(&value, key, sizeof value);
  return value;
}

// Gives the full cell height of the font on the screen, or 0 when it can't be measured. Callers
// treat 0 as "no measurement".
int TextHeightOf(HFONT font) {
  HDC screen = GetDC(nullptr);
  if (!screen) return 0;
  HGDIOBJ old = SelectObject(screen, font);
  TEXTMETRICW metrics{};
  int height = GetTextMetricsW(screen, &metrics) ? metrics.tmHeight : 0;
  // The caller's font must be out of the device context before it can be deleted, so the old one
  // goes back in first.
  SelectObject(screen, old);
  ReleaseDC(nullptr, screen);
  return height;
}

// The record is taken by value, so the caller's height stays as it was. By the GDI rule a positive
// height asks for a cell height and a negative one for a character height; Measure uses both.
int TextHeightOfLogFont(LOGFONTW font, LONG height) {
  font.lfHeight = height;
  HFONT made = CreateFontIndirectW(&font);
  if (!made) return 0;
  int measured = TextHeightOf(made);
  DeleteObject(made);
  return measured;
}

INT_PTR CALLBACK MeasureDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// The text height of the font a hidden dialog gets for a 64-point font of `base`'s face.
int DialogFontHeight(const LOGFONTW &base) {
  // The zeroed header means a dialog with no controls. The variable part has to follow it in
  // exactly the order below.
  std::vector<BYTE> bytes(sizeof(DLGTEMPLATEEX), 0);
  auto *head = reinterpret_cast<DLGTEMPLATEEX *>(bytes.data());
  head->dlgVer = 1;
  head->signature = 0xFFFF;
  // DS_SETFONT makes the dialog manager expect size, weight, italic, charset and face after the
  // title. Without WS_VISIBLE the window never shows.
  head->style = DS_SETFONT | WS_POPUP;
  auto word = [&](WORD w) { bytes.insert(bytes.end(), reinterpret_cast<BYTE *>(&w), reinterpret_cast<BYTE *>(&w) + 2); };
  word(0);  // menu
  word(0);  // class
  word(0);  // title
  word(64);
  word(static_cast<WORD>(base.lfWeight));
  bytes.push_back(base.lfItalic);
  bytes.push_back(base.lfCharSet);
  for (const WCHAR *c = base.lfFaceName; *c && c < base.lfFaceName + LF_FACESIZE; ++c) word(*c);
  word(0);
  while (bytes.size() % 4) bytes.push_back(0);
  HWND dialog = CreateDialogIndirectParamW(DesignModule(), reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), nullptr,
                                           MeasureDialogProc, 0);
  if (!dialog) return 0;
  // The font belongs to the dialog, so it is measured before DestroyWindow.
  auto font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
  int height = font ? TextHeightOf(font) : 0;
  DestroyWindow(dialog);
  return height;
}

// A factor from a measurement: the quotient when it is a usable number, else 1.
double FactorOr1(double quotient) { return std::isfinite(quotient) && quotient > 0 ? quotient : 1.0; }
}  // namespace

// An object looks up its design file in its constructor, so this must be called before objects are
// made for the new module to count there.
void SetDesignModule(HMODULE module) { g_designModule = module; }
HMODULE DesignModule() { return g_designModule ? g_designModule : OwnModule(); }

// Only the look file is located here. Fonts, zoom and cached objects stay at their defaults until
// Initialize runs.
iDrawFrameDefault::iDrawFrameDefault(bool asLook) : lookForm(asLook) {
  if (HMODULE module = DesignModule()) lookFile.Locate(module);
}

HRESULT iDrawFrameDefault::CreateInstance(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  iDrawFrameDefault *made = nullptr;
  try {
    made = new iDrawFrameDefault(false);
    made->Initialize();
  } catch (...) {
    // Still null when the allocation itself threw, and deleting null does nothing.
    delete made;
    return E_OUTOFMEMORY;
  }
  HRESULT hr = made->QueryInterface(riid, ppv);
  // Gives back the creating reference. The object then lives by the one QueryInterface added, or
  // goes away at once when riid isn't supported.
  made->Release();
  return hr;
}

IDrawFrame *DrawFrameOf(IUnknown *host) {
  IDrawFrame *frame = nullptr;
  if (host && SUCCEEDED(QueryHostInterface(host, IID_IDrawFrame, reinterpret_cast<void **>(&frame))) && frame)
    return frame;
  frame = nullptr;
  static IDrawFrame *kept = nullptr;
  // A failed attempt leaves the pointer null, so the next call tries again.
  if (!kept && FAILED(iDrawFrameDefault::CreateInstance(IID_IDrawFrame, reinterpret_cast<void **>(&kept))))
    kept = nullptr;
  // The static pointer keeps its own reference for the life of the module, and each caller gets a
  // further one to release.
  if (kept) kept->AddRef();
  return kept;
}

iDrawFrameDefault::~iDrawFrameDefault() {
  DeleteCachedObjects();
  // DeleteCachedObjects covers only the first four slots; the fifth belongs to a drawing and may
  // still be set if EndDraw was never called.
  if (cached[4]) DeleteObject(cached[4]);
}

// Values already derived from the earlier file, such as zoom, fonts and the cached brush, stay
// until Initialize runs again.
void iDrawFrameDefault::UseLookFile(const std::u16string &path) {
  lookFile.SetPath(path);
  lookFile.ClearCaches();
}

HRESULT iDrawFrameDefault::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IDrawFrame)) {
    *ppv = static_cast<IDrawFrame *>(this);
  } else if (IsEqualGuid(riid, IID_IUnknown)) {
    *ppv = static_cast<bUnk *>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

// ---- state ---------------------------------------------------------------------------------

HRESULT iDrawFrameDefault::Initialize() {
  try {
    Reinitialize();
  } catch (...) {
    return E_OUTOFMEMORY;  // measuring ran out of memory; the state keeps its defaults
  }
  return S_OK;
}

// The order matters. Measure needs the role 0 font from ReadFonts, and CreateCachedObjects needs
// the final zoom, ratios and fonts. Clearing kZoomSet and resetting the factors first keeps
// results of an earlier run out of the new ones.
void iDrawFrameDefault::Reinitialize() {
  DeleteCachedObjects();
  lookFile.ClearCaches();
  stateBits &= ~DWORD{kZoomSet | kMeasured};
  dpi = 96;
  zoom = 1.0;
  dialogUnitFactor = 1.0;
  heightRatio = 1.0;
  fontSizeFactor = 1.0;
  ReadFonts();
  ComputeZoom();
  Measure();
  CreateCachedObjects();
}

// Starts from the stock fonts so that each role in use has a usable record even if the system
// gives none. The icon font then becomes the general font, role 0, and lends the fixed font its
// height but not its face. Records 1 and 6 stay zeroed, as GetFontInfo answers those from role 0.
void iDrawFrameDefault::ReadFonts() {
  std::memset(roles, 0, sizeof roles);
  GetObjectW(GetStockObject(ANSI_VAR_FONT), sizeof(LOGFONTW), &roles[0]);
  GetObjectW(GetStockObject(ANSI_FIXED_FONT), sizeof(LOGFONTW), &roles[7]);
  if (ReadWindowMetricsFont(kIconFont, &roles[4])) {
    roles[0] = roles[4];
    roles[7].lfHeight = roles[4].lfHeight;
  } else {
    roles[4] = roles[0];
  }
  if (!ReadWindowMetricsFont(kMenuFont, &roles[2])) roles[2] = roles[0];
  if (!ReadWindowMetricsFont(kStatusFont, &roles[3])) roles[3] = roles[0];
  if (!ReadWindowMetricsFont(kMessageFont, &roles[5])) roles[5] = roles[0];
  ChooseFixedFace(u"Consolas");
  WCHAR face[LF_FACESIZE];
  // Each call overwrites the face before it, so the file's entry 7 beats its entry 0, and both
  // beat Consolas.
  if (lookFile.FontFace(0, face)) ChooseFixedFace(face);
  if (lookFile.FontFace(7, face)) ChooseFixedFace(face);
}

namespace {
struct FaceChoice {
  bool found = false;
  DWORD type = 0;
  BYTE charset = 0;
  BYTE pitchAndFamily = 0;
};

// Enumeration callback that keeps the font with the highest type value and stops once a TrueType
// one is held. A raster font (1) followed by a TrueType font (4) ends with the TrueType one's
// charset and pitch.
int CALLBACK ChooseFace(const LOGFONTW *font, const TEXTMETRICW *, DWORD type, LPARAM data) {
  auto *choice = reinterpret_cast<FaceChoice *>(data);
  if (choice->found && choice->type == TRUETYPE_FONTTYPE) return 0;
  if (!choice->found || type > choice->type) {
    choice->found = true;
    choice->type = type;
    choice->charset = font->lfCharSet;
    choice->pitchAndFamily = font->lfPitchAndFamily;
  }
  return 1;
}
}  // namespace

void iDrawFrameDefault::ChooseFixedFace(const WCHAR *face) {
  LOGFONTW &fixed = roles[7];
  std::memset(fixed.lfFaceName, 0, sizeof fixed.lfFaceName);
  // Copies at most 31 characters. The cleared array supplies the terminating zero.
  for (int k = 0; k < LF_FACESIZE - 1 && face[k]; ++k) fixed.lfFaceName[k] = face[k];
  HDC screen = GetDC(nullptr);
  if (!screen) return;
  FaceChoice choice;
  EnumFontsW(screen, fixed.lfFaceName, ChooseFace, reinterpret_cast<LPARAM>(&choice));
  ReleaseDC(nullptr, screen);
  // With no match the new face name stays, together with the previous charset and pitch.
  if (choice.found) {
    fixed.lfCharSet = choice.charset;
    fixed.lfPitchAndFamily = choice.pitchAndFamily;
  }
}

// Takes the zoom from the file, or else as the smaller ratio of screen to reference size, so that
// both directions fit. A 1920 x 1080 screen against 1400 x 800 gives 1.371 and 1.35, so the zoom
// is 1.35.
void iDrawFrameDefault::ComputeZoom() {
  double fromFile;
  if (lookFile.Factor(10, &fromFile)) {
    zoom = fromFile;
  } else {
    double width = 1400, height = 800;
    GetMetric(3, &width);
    GetMetric(4, &height);
    double computed = GetSystemMetrics(SM_CXSCREEN) / width;
    double byHeight = GetSystemMetrics(SM_CYSCREEN) / height;
    if (byHeight < computed) computed = byHeight;
    // A reference size that gives no usable zoom leaves the zoom at 1.
    zoom = std::isfinite(computed) && computed > 0 && computed <= 100 ? computed : 1.0;
  }
  // From here on GetMetric and GetFontInfo scale by the zoom instead of the DPI factor.
  stateBits |= kZoomSet;
}

void iDrawFrameDefault::Measure() {
  LONG units = GetDialogBaseUnits();
  int unitHeight = static_cast<int>((units >> 16) & 0xFFFF);
  // The high word holds the height of a dialog base unit. A height of 16 gives 0.5, from which
  // GetMetric makes 10 / 0.5 = 20 for metric 5.
  dialogUnitFactor = unitHeight > 0 ? 8.0 / unitHeight : 1.0;
  HDC screen = GetDC(nullptr);
  if (screen) {
    int measured = GetDeviceCaps(screen, LOGPIXELSY);
    // Taking only positive values keeps dpi from ever being zero, which GetScale(13) divides by.
    if (measured > 0) dpi = measured;
    ReleaseDC(nullptr, screen);
  }
  LONG h = roles[0].lfHeight < 0 ? -roles[0].lfHeight : roles[0].lfHeight;
  if (h > 0) {
    int cell = TextHeightOfLogFont(roles[0], h);
    int character = TextHeightOfLogFont(roles[0], -h);
    // Compares the same number used as cell height and as character height. If 12 measures 12 and
    // 15, the ratio is 0.8 at 96 DPI. FactorOr1 keeps it above zero, as GetMetric divides by it.
    heightRatio = character > 0 ? FactorOr1(static_cast<double>(cell) / character / GetScale(1)) : 1.0;
  }
  int dialogHeight = DialogFontHeight(roles[0]);
  fontSizeFactor = dialogHeight > 0 ? FactorOr1(64.0 / dialogHeight) * GetScale(12) : 1.0;
  stateBits |= kMeasured;
}

// Nulling each slot makes repeated calls harmless. The fifth slot is left to EndDraw and the
// destructor.
void iDrawFrameDefault::DeleteCachedObjects() {
  for (int k = 0; k < 4; ++k) {
    if (cached[k]) DeleteObject(cached[k]);
    cached[k] = nullptr;
  }
  stateBits &= ~DWORD{kObjectsMade};
}

// Overwrites the slots without deleting what they hold, so DeleteCachedObjects has to run first. A
// slot whose object can't be made stays null, and GetFont then answers E_FAIL.
void iDrawFrameDefault::CreateCachedObjects() {
  cached[0] = CreateSolidBrush(GetColor(15));
  LOGFONTW font{};
  if (GetFrameMetrics(7, nullptr, &font, sizeof font) == S_OK) cached[1] = CreateFontIndirectW(&font);
  DWORD fixedRole = 7;
  if (GetFrameMetrics(8, &fixedRole, &font, sizeof font) == S_OK) cached[3] = CreateFontIndirectW(&font);
  if (GetFontInfo(6, &font) == S_OK) cached[2] = CreateFontIndirectW(&font);
  stateBits |= kObjectsMade;
}

// The flags tell which fields of the context are filled in; the others are replaced by null, zero
// or the device's own clip box. The device context stays the caller's.
HRESULT iDrawFrameDefault::BeginDraw(const DRAW_CONTEXT *context) {
  if (!context) return E_POINTER;
  stateBits |= kDrawing;
  contextFlags = context->flags;
  dc = (context->flags & DRAWCTX_DC) ? context->dc : nullptr;
  if (context->flags & DRAWCTX_CLIP) {
    clip = context->clip;
  } else {
    // The empty rectangle remains when there is no device context, and gradients clipped to it
    // draw nothing.
    clip = RECT{};
    if (dc) GetClipBox(dc, &clip);
  }
  values[0] = (context->flags & DRAWCTX_VALUES) ? context->values[0] : 0;
  values[1] = (context->flags & DRAWCTX_VALUES) ? context->values[1] : 0;
  return S_OK;
}

HRESULT iDrawFrameDefault::EndDraw() {
  if (stateBits & kDrawing) {
    stateBits &= ~DWORD{kDrawing};
    if (cached[4]) DeleteObject(cached[4]);
    cached[4] = nullptr;
  }
  contextFlags = 0;
  // The answer is the same whether or not a drawing was open, so it doesn't tell a caller if
  // anything was released.
  return E_NOTIMPL;
}

// ---- queries -------------------------------------------------------------------------------

HRESULT iDrawFrameDefault::GetFrameMetrics(DWORD kind, const void *key, void *out, DWORD size) {
  if (!out) return E_POINTER;
  switch (kind) {
    case 1: {
      if (size != 16) return E_INVALIDARG;
      int borders[4] = {GetSystemMetrics(SM_CXBORDER), GetSystemMetrics(SM_CYBORDER), GetSystemMetrics(SM_CXBORDER),
                        GetSystemMetrics(SM_CYBORDER)};
      std::memcpy(out, borders, 16);
      return S_OK;
    }
    case 2:
    case 3: {
      if (size != 4 || !key) return E_INVALIDARG;
      COLORREF color = kind == 2 ? GetSystemColor(static_cast<int>(ReadKey(key))) : GetColor(ReadKey(key));
      std::memcpy(out, &color, 4);
      return S_OK;
    }
    case 4: {
      if (size != 8 || !key) return E_INVALIDARG;
      double scale = GetScale(ReadKey(key));
      std::memcpy(out, &scale, 8);
      return S_OK;
    }
    case 5: {
      if (size != 16) return E_INVALIDARG;
      int answer[4] = {dpi, 0, 0, 0};
      std::memcpy(out, answer, 16);
      return S_OK;
    }
    case 6: {
      if (size != 4) return E_INVALIDARG;
      // The DPI part becomes a whole number before the tablet factor applies: at 144 DPI, 1.5 * 6
      // gives 9 first.
      int width = look::SaturateToInt(GetScale(11) * look::SaturateToInt(GetScale(1) * 6));
      std::memcpy(out, &width, 4);
      return S_OK;
    }
    case 7:
    case 8: {
      if (size != sizeof(LOGFONTW) || (kind == 8 && !key)) return E_INVALIDARG;
      LOGFONTW font{};
      // Kind 7 is the general font and ignores the key; kind 8 reads the role from it.
      HRESULT hr = GetFontInfo(kind == 7 ? 0 : ReadKey(key), &font);
      if (SUCCEEDED(hr)) std::memcpy(out, &font, sizeof font);
      return hr;
    }
    case 9: {
      if ((size != 4 && size != 8) || !key) return E_INVALIDARG;
      // The size picks the form: four bytes for the rounded integer, eight for the exact double.
      if (size == 4) {
        int value = 0;
        HRESULT hr = GetMetricInt(ReadKey(key), &value);
        if (SUCCEEDED(hr)) std::memcpy(out, &value, 4);
        return hr;
      }
      double value = 0;
      HRESULT hr = GetMetric(ReadKey(key), &value);
      if (SUCCEEDED(hr)) std::memcpy(out, &value, 8);
      return hr;
    }
    default:
      return E_INVALIDARG;
  }
}

// Hands out the brush or font itself, not a copy. It stays owned by this object and is deleted at
// the next Initialize, so callers must neither delete nor keep it.
HRESULT iDrawFrameDefault::GetFont(UINT index, HGDIOBJ *out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (index >= 4) return E_INVALIDARG;
  *out = cached[index];
  return *out ? S_OK : E_FAIL;
}

HRESULT iDrawFrameDefault::GetFixedFont(UINT index, HGDIOBJ *out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (index >= 1) return E_INVALIDARG;
  *out = cached[4];
  return *out ? S_OK : E_FAIL;
}

double iDrawFrameDefault::GetScale(DWORD id) {
  double fromFile;
  if (lookFile.Factor(id, &fromFile)) return fromFile;
  switch (id) {
    case 1:
      return dpi / 96.0;
    case 10:
      return zoom;
    case 11:
      return GetSystemMetrics(SM_TABLETPC) ? 0.8 : 1.0;
    case 13:
      return 72.0 / dpi;
    default:
      // Ids past the table and entries of zero both answer 1, so a product of scales never
      // collapses to zero here.
      return id < sizeof kBuiltInFactors / sizeof kBuiltInFactors[0] && kBuiltInFactors[id] > 0 ? kBuiltInFactors[id]
                                                                                                 : 1.0;
  }
}

HRESULT iDrawFrameDefault::GetMetric(DWORD id, double *out) {
  if (!out) return E_POINTER;
  double fromFile;
  // Metrics 6 and 7 are computed from metric 1, so the file can change them only through that one.
  // The file's values for 2 and 5 still need the DPI factor, which is applied below.
  if (id != 6 && id != 7 && lookFile.Metric(id, &fromFile)) {
    if (id == 2) fromFile *= GetScale(1) * GetScale(11);
    if (id == 5) fromFile *= GetScale(1);
    *out = fromFile;
    return S_OK;
  }
  double s = (stateBits & kZoomSet) ? zoom : GetScale(1);
  switch (id) {
    case 0:
      *out = 0;
      return S_FALSE;
    case 1:
      *out = 13;
      return S_OK;
    case 2:
      *out = look::SaturateToInt(GetScale(1) * GetSystemMetrics(SM_CXFRAME)) * GetScale(11);
      return S_OK;
    case 3:
      *out = 1400;
      return S_OK;
    case 4:
      *out = 800;
      return S_OK;
    case 5:
      *out = 10 / dialogUnitFactor;
      return S_OK;
    case 6:
    case 7: {
      double h = 13;
      GetMetric(1, &h);
      // A negative height means character height. The ratio applied here is divided out again in
      // the result, so -12 at a zoom of 1.5 gives -18. A positive 13 at 1.35 gives 17.55, which
      // becomes 18.
      double cell = h >= 0 ? h : -h * heightRatio;
      double scaled = cell * s;
      if (id == 7) scaled *= GetScale(13) * GetScale(10);
      *out = h < 0 ? -scaled / heightRatio : look::SaturateToInt(scaled + 0.5);
      return S_OK;
    }
    case 8:
      *out = s < 1 ? 1 : s;
      return S_OK;
    case 9:
      *out = 2.01;
      return S_OK;
    default:
      return E_FAIL;
  }
}

HRESULT iDrawFrameDefault::GetMetricInt(DWORD id, int *out) {
  if (!out) return E_POINTER;
  double value = 0;
  HRESULT hr = GetMetric(id, &value);
  if (FAILED(hr)) return hr;
  int n = look::SaturateToInt(value + 0.5);
  // Rounds metric 5 up to an even number: 21 becomes 22 and 20 stays. The sum is done in 64 bits
  // and capped at INT_MAX - 1, so the largest value can't overflow.
  if (id == 5) n = static_cast<int>(std::min<long long>((static_cast<long long>(n) + 1) & ~1ll, INT_MAX - 1));
  *out = n;
  return hr;
}

HRESULT iDrawFrameDefault::GetFontInfo(DWORD role, LOGFONTW *out) {
  if (!out) return E_POINTER;
  // The built-in object picks the record by the index proper; QVLook's looks by the whole value.
  DWORD record = lookForm ? role : role & kColorIdMask;
  // Role 0x04000002 picks record 2 in the built-in object but record 0 in a look, where the
  // modifier bit still counts as part of the index.
  LOGFONTW font = (record >= 2 && record <= 5) || record == 7 ? roles[record] : roles[0];
  double factor = 1.0;
  if (record == 6) {
    font.lfWeight = 700;
    factor = GetScale(7);
  }
  double h = font.lfHeight;
  // In this class metric 1 always answers, so every role starts from that common height and the
  // record's own is replaced.
  GetMetric(1, &h);
  double cell = h >= 0 ? h : -h * heightRatio;
  double s = (stateBits & kZoomSet) ? zoom : GetScale(1);
  double height = cell * s * factor;
  // The test uses the whole role, not the masked record, and needs the dialog bit to be the only
  // modifier bit set.
  if (role == 1 || (role & 0xFC000000) == kFontDialogBit) height *= fontSizeFactor;
  // The height is positive by now, so the font is requested by cell height.
  font.lfHeight = look::SaturateToInt(height + 0.5);
  *out = font;
  return S_OK;
}

// ---- colour operations ---------------------------------------------------------------------

HRESULT iDrawFrameDefault::ShadeColor(COLORREF color, COLORREF *out, int percent) {
  if (!out) return E_POINTER;
  *out = look::Shade(color, percent);
  return S_OK;
}

HRESULT iDrawFrameDefault::SaturateColor(COLORREF color, COLORREF *out, int saturation, int lightness) {
  if (!out) return E_POINTER;
  *out = look::Saturate(color, saturation, lightness, !lookForm);
  return S_OK;
}

HRESULT iDrawFrameDefault::BlendColors(COLORREF first, COLORREF second, COLORREF *out, int percent) {
  if (!out) return E_POINTER;
  *out = look::Blend(first, second, percent);
  return S_OK;
}
