// iFont: a scriptable description of a GDI font plus a text colour. Scripts change it
// through six members ("Name,Size,Color,Italic,Bold,Underline"); the objects that draw with
// it take the one shared GDI font with GetHFont and give it back with ReleaseHFont. An
// object that wants to hear of changes registers a change link; a font without links
// refuses the changes of its GDI font while it is in use. A font may follow a parent font
// in every property that was not set on it.
#pragma once
#include <atomic>
#include <win32/oleauto.h>
#include <win32/gdi.h>

#include "automation/dispatch.h"
#include "objects/guid.h"
#include "objects/unk.h"

QV_DEFINE_GUID(IID_iFont, 0x7BBBC768, 0x4730, 0x4DBE, 0xB1, 0x0F, 0xF7, 0x15, 0x6F, 0xAE, 0x3D, 0xCE);

class iFont;

// A change link: told when a font's description or its colour changes.
class vFontChangeNotify {
 public:
  vFontChangeNotify() = default;
  vFontChangeNotify(const vFontChangeNotify &) = delete;
  vFontChangeNotify &operator=(const vFontChangeNotify &) = delete;
  virtual void OnFontChanged(iFont *font, HFONT hfont) = 0;
  virtual void OnColorChanged(iFont *font, COLORREF color) = 0;
  // A link that is still in a list leaves it.
  virtual ~vFontChangeNotify();

  vFontChangeNotify *previousLink = nullptr;
  vFontChangeNotify *nextLink = nullptr;
};

class iFont : public bDispatch, public vFontChangeNotify {
 public:
  // Explicit-property flags: set when a script assigns the property.
  enum : DWORD { kSetName = 1, kSetSize = 2, kSetColor = 4, kSetItalic = 8, kSetBold = 16, kSetUnderline = 32 };

  // With a template font its description, colour and size scale are copied; else the
  // stock variable-pitch font's description with the fixed fields of the toolkit.
  explicit iFont(vFontChangeNotify *firstLink = nullptr, const iFont *templateFont = nullptr);

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;

  // One more use of the GDI font (made from the description when the count was 0).
  HFONT GetHFont();
  // One use less; at 0 or below the GDI font is deleted.
  void ReleaseHFont();
  // Every use ends: the count becomes 0 and the GDI font is deleted.
  void DeleteHFont();
  // The GDI font is deleted when nobody uses it.
  void DropIdleHFont();
  // The value times the size: the size in points for a character height (0 or below),
  // else the stored cell height itself.
  int ScaleBySize(int value) const;
  // A LOGFONT height for a size in points, with the font's own DPI ratio.
  int HeightForPoints(int points) const;

  // A whole new description (the links are told, as for a script's change).
  void SetDescription(const LOGFONTW &description);

  // The font follows a parent (its own link joins the parent's list); null ends that.
  void SetParent(iFont *parent);
  void AddListener(vFontChangeNotify *link);
  void RemoveListener(vFontChangeNotify *link);

  bool InUse() const { return uses.load() > 0; }
  LONG UseCount() const { return uses.load(); }
  const LOGFONTW &Description() const { return logfont; }
  COLORREF Color() const { return color; }
  HFONT CurrentHFont() const { return hfont; }
  DWORD ExplicitFlags() const { return explicitFlags; }
  int SizeInPoints() const;

  // A font with the link as its first change link and the default description.
  static HRESULT CreateTabFont(iFont **out, vFontChangeNotify *link);

  static constexpr const WCHAR *kMembers = u"Name,Size,Color,Italic,Bold,Underline";

 protected:
  ~iFont() override;

  // From the parent.
  void OnFontChanged(iFont *font, HFONT hfont) override;
  void OnColorChanged(iFont *font, COLORREF color) override;

 private:
  // A description change: the GDI font is made again (or dropped) and the links told.
  void NotifyChanged();
  bool RefusesChange() const { return !firstLink && uses.load() > 0; }
  void SetFaceName(const WCHAR *name);

  vFontChangeNotify *firstLink = nullptr;
  iFont *parent = nullptr;
  std::atomic<LONG> uses{0};
  LOGFONTW logfont{};
  COLORREF color = 0;
  HFONT hfont = nullptr;
  int numerator = 72, denominator = 72;
  DWORD explicitFlags = 0;
};
