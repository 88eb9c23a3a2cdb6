// The ribbon framework: its class, the framework, application, command-handler, ribbon-view,
// image and property-set interfaces in their published slot order, the property keys and the
// view, verb, command-type and invalidation values. Served by bin/uiribbon.dll (docs/platform.md).
#pragma once
#include "com.h"
#include "gdi.h"
#include "propvariant.h"

QV_DEFINE_GUID(CLSID_UIRibbonFramework, 0x926749FA, 0x2615, 0x4987, 0x88, 0x45, 0xC3, 0x3E, 0x65, 0xF2, 0xB9, 0x57);
// QueryInterface matches interface ids over all 16 bytes. One wrong digit still compiles and shows
// up only as E_NOINTERFACE at run time.
QV_DEFINE_GUID(IID_IUIFramework, 0xF4F0385D, 0x6872, 0x43A8, 0xAD, 0x09, 0x4C, 0x33, 0x9C, 0xB3, 0xF5, 0xC5);
QV_DEFINE_GUID(IID_IUIApplication, 0xD428903C, 0x729A, 0x491D, 0x91, 0x0D, 0x68, 0x2A, 0x08, 0xFF, 0x25, 0x22);
QV_DEFINE_GUID(IID_IUICommandHandler, 0x75AE0A2D, 0xDC03, 0x4C9F, 0x88, 0x83, 0x06, 0x96, 0x60, 0xD0, 0xBE, 0xB6);
QV_DEFINE_GUID(IID_IUIRibbon, 0x803982AB, 0x370A, 0x4F7E, 0xA9, 0xE7, 0x87, 0x84, 0x03, 0x6A, 0x6E, 0x26);
QV_DEFINE_GUID(IID_IUIImage, 0x23C8C838, 0x4DE6, 0x436B, 0xAB, 0x01, 0x55, 0x54, 0xBB, 0x7C, 0x30, 0xDD);
QV_DEFINE_GUID(IID_IUISimplePropertySet, 0xC205BB48, 0x5B1C, 0x4219, 0xA1, 0x06, 0x15, 0xBD, 0x0A, 0x5F, 0x24, 0xE2);

typedef enum UI_VIEWTYPE { UI_VIEWTYPE_RIBBON = 1 } UI_VIEWTYPE;
// The reason for a call to IUIApplication::OnViewChanged. CREATE is zero, so test these with ==
// and not as bits.
typedef enum UI_VIEWVERB {
  UI_VIEWVERB_CREATE = 0,
  UI_VIEWVERB_DESTROY = 1,
  UI_VIEWVERB_SIZE = 2,
  UI_VIEWVERB_ERROR = 3
} UI_VIEWVERB;
typedef enum UI_COMMANDTYPE {
  UI_COMMANDTYPE_UNKNOWN = 0,
  UI_COMMANDTYPE_GROUP = 1,
  UI_COMMANDTYPE_ACTION = 2,
  UI_COMMANDTYPE_ANCHOR = 3,
  UI_COMMANDTYPE_CONTEXT = 4,
  UI_COMMANDTYPE_COLLECTION = 5,
  UI_COMMANDTYPE_COMMANDCOLLECTION = 6,
  UI_COMMANDTYPE_DECIMAL = 7,
  UI_COMMANDTYPE_BOOLEAN = 8,
  UI_COMMANDTYPE_FONT = 9,
  UI_COMMANDTYPE_RECENTITEMS = 10,
  UI_COMMANDTYPE_COLORANCHOR = 11,
  UI_COMMANDTYPE_COLORCOLLECTION = 12
} UI_COMMANDTYPE;
typedef enum UI_EXECUTIONVERB {
  UI_EXECUTIONVERB_EXECUTE = 0,
  UI_EXECUTIONVERB_PREVIEW = 1,
  UI_EXECUTIONVERB_CANCELPREVIEW = 2
} UI_EXECUTIONVERB;
// Bits to be combined. ALLPROPERTIES is a bit of its own, 0x8, and not the sum of the others, so
// STATE | VALUE | PROPERTY gives 0x7 and does not include it.
typedef enum UI_INVALIDATIONS {
  UI_INVALIDATIONS_STATE = 0x1,
  UI_INVALIDATIONS_VALUE = 0x2,
  UI_INVALIDATIONS_PROPERTY = 0x4,
  UI_INVALIDATIONS_ALLPROPERTIES = 0x8
} UI_INVALIDATIONS;
// The built-in | on an unscoped enum yields an int, which C++ does not convert back. This overload
// keeps the type, so STATE | VALUE (0x3) can go straight to InvalidateUICommand.
inline UI_INVALIDATIONS operator|(UI_INVALIDATIONS a, UI_INVALIDATIONS b) {
  return static_cast<UI_INVALIDATIONS>(static_cast<int>(a) | static_cast<int>(b));
}
// Stands in for a command id, so 0 cannot serve as the id of a real command.
#define UI_ALL_COMMANDS 0

// Hue, saturation and brightness bytes: hue | saturation << 8 | brightness << 16.
typedef DWORD UI_HSBCOLOR;
// Each part is cut to a byte before shifting, so 256 wraps to 0 and does not reach its neighbour.
// UI_HSB(0x10, 0x20, 0x30) is 0x00302010. The parts are not RGB, so a COLORREF cannot be passed in
// their place.
#define UI_HSB(h, s, b) ((UI_HSBCOLOR)(((BYTE)(h)) | (((BYTE)(s)) << 8) | (((BYTE)(b)) << 16)))

// The published keys: format {nnnnnnnn-7363-696E-8441-798ACF5AEBB7} with the key number in its
// first field, property number the value type.
#define QV_UI_PKEY(name, number, type)                                                                        \
  inline constexpr PROPERTYKEY name = {{number, 0x7363, 0x696E, {0x84, 0x41, 0x79, 0x8A, 0xCF, 0x5A, 0xEB, 0xB7}}, \
                                       type}
// Expands to format {00000001-7363-696E-8441-798ACF5AEBB7} with property number VT_BOOL. Both
// parts count when keys are compared, so a wrong type here makes a different key.
QV_UI_PKEY(UI_PKEY_Enabled, 1, VT_BOOL);
QV_UI_PKEY(UI_PKEY_LabelDescription, 2, VT_LPWSTR);
QV_UI_PKEY(UI_PKEY_Keytip, 3, VT_LPWSTR);
QV_UI_PKEY(UI_PKEY_Label, 4, VT_LPWSTR);
QV_UI_PKEY(UI_PKEY_TooltipDescription, 5, VT_LPWSTR);
QV_UI_PKEY(UI_PKEY_TooltipTitle, 6, VT_LPWSTR);
QV_UI_PKEY(UI_PKEY_LargeImage, 7, VT_UNKNOWN);
QV_UI_PKEY(UI_PKEY_LargeHighContrastImage, 8, VT_UNKNOWN);
QV_UI_PKEY(UI_PKEY_SmallImage, 9, VT_UNKNOWN);
QV_UI_PKEY(UI_PKEY_SmallHighContrastImage, 10, VT_UNKNOWN);
QV_UI_PKEY(UI_PKEY_SelectedItem, 104, VT_UI4);
QV_UI_PKEY(UI_PKEY_BooleanValue, 200, VT_BOOL);
QV_UI_PKEY(UI_PKEY_StringValue, 202, VT_LPWSTR);
// The property number is an OR of two type codes, 0x2000 | 0x000D = 0x200D: an array whose
// elements are interface pointers.
QV_UI_PKEY(UI_PKEY_RecentItems, 350, VT_ARRAY | VT_UNKNOWN);
QV_UI_PKEY(UI_PKEY_Pinned, 351, VT_BOOL);
QV_UI_PKEY(UI_PKEY_ContextAvailable, 1100, VT_UI4);
QV_UI_PKEY(UI_PKEY_GlobalBackgroundColor, 2000, VT_UI4);
QV_UI_PKEY(UI_PKEY_GlobalHighlightColor, 2001, VT_UI4);
QV_UI_PKEY(UI_PKEY_GlobalTextColor, 2002, VT_UI4);

// Callers reach these methods by position in the virtual table, after the three of IUnknown.
// Adding, removing or reordering methods in an interface of this header breaks binaries built
// against the old order.
struct IUISimplePropertySet : IUnknown {
  virtual HRESULT GetValue(REFPROPERTYKEY key, PROPVARIANT *value) = 0;
};

struct IUIRibbon : IUnknown {
  virtual HRESULT GetHeight(UINT32 *height) = 0;
  virtual HRESULT LoadSettingsFromStream(IStream *stream) = 0;
  virtual HRESULT SaveSettingsToStream(IStream *stream) = 0;
};

struct IUIImage : IUnknown {
  // The caller owns the bitmap it gets.
  virtual HRESULT GetBitmap(HBITMAP *bitmap) = 0;
};

// The application's side of a command: the framework calls Execute when the user acts and
// UpdateProperty when it needs a value. Execute takes its key by pointer, so it can be absent;
// UpdateProperty takes a reference and has one each time.
struct IUICommandHandler : IUnknown {
  virtual HRESULT Execute(UINT32 commandId, UI_EXECUTIONVERB verb, const PROPERTYKEY *key,
                          const PROPVARIANT *currentValue, IUISimplePropertySet *executionProperties) = 0;
  virtual HRESULT UpdateProperty(UINT32 commandId, REFPROPERTYKEY key, const PROPVARIANT *currentValue,
                                 PROPVARIANT *newValue) = 0;
};

// Callbacks that the framework makes on the object given to IUIFramework::Initialize.
struct IUIApplication : IUnknown {
  // The view arrives as a bare IUnknown; ask it for IID_IUIRibbon to reach GetHeight and the
  // settings methods.
  virtual HRESULT OnViewChanged(UINT32 viewId, UI_VIEWTYPE typeId, IUnknown *view, UI_VIEWVERB verb,
                                INT32 reasonCode) = 0;
  // The handler goes out through a pointer, so under COM rules it must carry a reference for the
  // framework to release.
  virtual HRESULT OnCreateUICommand(UINT32 commandId, UI_COMMANDTYPE typeId, IUICommandHandler **handler) = 0;
  virtual HRESULT OnDestroyUICommand(UINT32 commandId, UI_COMMANDTYPE typeId, IUICommandHandler *handler) = 0;
};

// Initialize ties the framework to a window and an application object and has to come before
// LoadUI, whose markup leads to the OnCreateUICommand calls. Destroy ends the use and lets go of
// the application object.
struct IUIFramework : IUnknown {
  virtual HRESULT Initialize(HWND frameWindow, IUIApplication *application) = 0;
  virtual HRESULT Destroy() = 0;
  virtual HRESULT LoadUI(HINSTANCE instance, LPCWSTR resourceName) = 0;
  virtual HRESULT GetView(UINT32 viewId, REFIID riid, void **ppv) = 0;
  virtual HRESULT GetUICommandProperty(UINT32 commandId, REFPROPERTYKEY key, PROPVARIANT *value) = 0;
  virtual HRESULT SetUICommandProperty(UINT32 commandId, REFPROPERTYKEY key, REFPROPVARIANT value) = 0;
  // key narrows the request to one property and goes with UI_INVALIDATIONS_PROPERTY. The new
  // values are fetched later through UpdateProperty; FlushPendingInvalidations asks for that at
  // once.
  virtual HRESULT InvalidateUICommand(UINT32 commandId, UI_INVALIDATIONS flags, const PROPERTYKEY *key) = 0;
  virtual HRESULT FlushPendingInvalidations() = 0;
  virtual HRESULT SetModes(INT32 modes) = 0;
};
