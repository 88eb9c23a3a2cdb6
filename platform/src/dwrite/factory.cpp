// The factory (shared and isolated), text formats and rendering parameters.
#include <atomic>

#include "dwrite/internal.h"

namespace qv::dwrite {
namespace {

// Builds the objects that text drawing starts from: the factory, text formats and rendering
// parameters. DWriteCreateFactory hands out either one process-wide factory or a new one per call,
// and the factory's methods check their arguments before passing the work to free creator
// functions. A format carries its FormatData, which CreateTextLayout later gets back through
// FormatOf, so the format links the two calls.
std::u16string Name(const WCHAR *name) {
  std::u16string s;
  for (size_t i = 0; name && name[i]; ++i) s.push_back(name[i]);
  return s;
}

// The second base is what FormatOf looks for with dynamic_cast; without it CreateTextLayout would
// refuse the formats made here.
class TextFormat : public qv::com::Object<qv::com::Answers<IDWriteTextFormat, IID_IDWriteTextFormat>>,
                   public FormatHolder {
 public:
  explicit TextFormat(const FormatData &data) { format = data; }
  HRESULT SetWordWrapping(DWRITE_WORD_WRAPPING wrapping) override {
    if (wrapping != DWRITE_WORD_WRAPPING_WRAP && wrapping != DWRITE_WORD_WRAPPING_NO_WRAP) return E_INVALIDARG;
    format.wrapping = wrapping;
    return S_OK;
  }
  DWRITE_WORD_WRAPPING GetWordWrapping() override { return format.wrapping; }
  // Leaves out the closing zero, so a caller's buffer needs one more: "Arial" gives 5, and
  // CopyName wants a size of at least 6.
  UINT32 GetFontFamilyNameLength() override { return UINT32(format.family.size()); }
  HRESULT GetFontFamilyName(WCHAR *name, UINT32 size) override { return CopyName(format.family, name, size); }
  DWRITE_FONT_WEIGHT GetFontWeight() override { return format.weight; }
  DWRITE_FONT_STYLE GetFontStyle() override { return format.style; }
  DWRITE_FONT_STRETCH GetFontStretch() override { return format.stretch; }
  FLOAT GetFontSize() override { return format.size; }
  UINT32 GetLocaleNameLength() override { return UINT32(format.locale.size()); }
  HRESULT GetLocaleName(WCHAR *name, UINT32 size) override { return CopyName(format.locale, name, size); }
};

// Grey-scale anti-aliasing, as the platform's GDI draws text.
class RenderingParams : public qv::com::Object<qv::com::Answers<IDWriteRenderingParams, IID_IDWriteRenderingParams>> {
 public:
  FLOAT GetGamma() override { return 1.8f; }
  FLOAT GetEnhancedContrast() override { return 0.5f; }
  FLOAT GetClearTypeLevel() override { return 0.0f; }
  DWRITE_PIXEL_GEOMETRY GetPixelGeometry() override { return DWRITE_PIXEL_GEOMETRY_FLAT; }
  DWRITE_RENDERING_MODE GetRenderingMode() override { return DWRITE_RENDERING_MODE_NATURAL; }
};

class Factory : public qv::com::Interfaces<qv::com::Answers<IDWriteFactory, IID_IDWriteFactory>> {
 public:
  explicit Factory(bool shared) : shared_(shared) {}
  ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG Release() override {
    // The shared factory lives as long as the process.
    if (shared_) return std::max<ULONG>(refs_.fetch_sub(1, std::memory_order_acq_rel) - 1, 1);
    // The acquire-release order lets the thread that reaches zero see what other threads wrote
    // before their own releases.
    ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

  HRESULT CreateMonitorRenderingParams(HMONITOR monitor, IDWriteRenderingParams **params) override {
    if (!params) return E_INVALIDARG;
    *params = nullptr;
    // The monitor must be given but does not change the result.
    if (!monitor) return E_INVALIDARG;
    return CreateRenderingParams(params);
  }

  HRESULT CreateTextFormat(const WCHAR *family, IDWriteFontCollection *collection, DWRITE_FONT_WEIGHT weight,
                           DWRITE_FONT_STYLE style, DWRITE_FONT_STRETCH stretch, FLOAT size, const WCHAR *locale,
                           IDWriteTextFormat **format) override {
    if (!format) return E_INVALIDARG;
    *format = nullptr;
    // Only a null collection is accepted. Weight must lie in 1 to 999 and size above 0 and up to
    // 16384, which also refuses NaN.
    if (!family || !locale || collection || !ValidWeight(weight) || !ValidStyle(style) || !ValidStretch(stretch) ||
        !ValidSize(size))
      return E_INVALIDARG;
    return Guarded([&] {
      FormatData data;
      // Keeps the caller's name for GetFontFamilyName beside the mapped one used for drawing.
      // Wrapping is not a parameter and stays at its default until SetWordWrapping.
      data.family = Name(family);
      data.pango_family = PangoFamily(data.family);
      data.weight = weight, data.style = style, data.stretch = stretch, data.size = size;
      data.locale = Name(locale);
      return dwrite::CreateTextFormat(data, format);
    });
  }

  HRESULT GetGdiInterop(IDWriteGdiInterop **interop) override {
    if (!interop) return E_INVALIDARG;
    return CreateGdiInterop(interop);
  }

  HRESULT CreateTextLayout(const WCHAR *text, UINT32 length, IDWriteTextFormat *format, FLOAT max_width,
                           FLOAT max_height, IDWriteTextLayout **layout) override {
    if (!layout) return E_INVALIDARG;
    *layout = nullptr;
    const FormatData *data = format ? FormatOf(format) : nullptr;
    // Null text is accepted with length 0. A format without a FormatHolder behind it is refused.
    if (!data || (!text && length)) return E_INVALIDARG;
    return dwrite::CreateTextLayout(text, length, *data, max_width, max_height, layout);
  }

 private:
  virtual ~Factory() = default;
  bool shared_;
  std::atomic<ULONG> refs_{1};
};

}  // namespace

// Can throw when memory runs out, so a caller needs Guarded around it, as
// Factory::CreateTextFormat has.
HRESULT CreateTextFormat(const FormatData &data, IDWriteTextFormat **out) {
  *out = new TextFormat(data);
  return S_OK;
}

HRESULT CreateRenderingParams(IDWriteRenderingParams **out) {
  return Guarded([&] {
    *out = new RenderingParams;
    return S_OK;
  });
}

}  // namespace qv::dwrite

HRESULT DWriteCreateFactory(DWRITE_FACTORY_TYPE type, REFIID iid, IUnknown **out) {
  using qv::dwrite::Factory;
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (type != DWRITE_FACTORY_TYPE_SHARED && type != DWRITE_FACTORY_TYPE_ISOLATED) return E_INVALIDARG;
  return qv::dwrite::Guarded([&]() -> HRESULT {
    IDWriteFactory *factory;
    if (type == DWRITE_FACTORY_TYPE_SHARED) {
      // Made once even when threads race here; the static pointer keeps the first reference.
      static Factory *shared = new Factory(true);
      factory = shared;
      factory->AddRef();
    } else {
      factory = new Factory(false);
    }
    // A successful query adds the caller's reference, and the release below drops the local one.
    // An isolated factory's count goes 1, 2, 1; for an unknown interface it goes 1, 0 and the
    // factory is deleted.
    HRESULT hr = factory->QueryInterface(iid, reinterpret_cast<void **>(out));
    factory->Release();
    return hr;
  });
}
