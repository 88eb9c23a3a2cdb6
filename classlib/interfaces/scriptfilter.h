// The script filter contract between the term sources and the script filter module: a factory
// holding six filter expressions, compiled filters evaluated per term against a row object,
// and the two services a term source offers the module through its host.
#pragma once
#include <win32/com.h>

QV_DEFINE_GUID(IID_IQVScriptFilterFactory, 0x755AC574, 0xD45D, 0x4A13, 0x9A, 0xCA, 0xD1, 0xDF, 0x63, 0x8D, 0xEA, 0x15);
QV_DEFINE_GUID(IID_IQVScriptFilter, 0xE1363C5E, 0x8A49, 0x49CE, 0x88, 0xF1, 0xEE, 0x49, 0xB7, 0x92, 0x7A, 0x0B);
QV_DEFINE_GUID(IID_IQVScriptFilterNotify, 0xAE4B1D87, 0xC71F, 0x40A2, 0xBD, 0xFF, 0x04, 0x5E, 0x43, 0x4F, 0x7D, 0x3C);
QV_DEFINE_GUID(IID_IQVScriptFilterDispatch, 0x08C1A911, 0xE7E9, 0x4E64, 0x9D, 0xAA, 0xC7, 0xC9, 0xEB, 0x5E, 0xEF, 0x01);

// The six filter kinds (kind numbers 1 to 6 in this order). Term sources store the expressions
// under the keys "stf", "ttf", "spr", "tpr", "scs", "tcs".
QV_DEFINE_GUID(GUID_SourceTermFilter, 0xAC72AFBF, 0x8FC1, 0x441A, 0x9A, 0xA6, 0x8D, 0x41, 0xB4, 0x4E, 0xFA, 0x66);
QV_DEFINE_GUID(GUID_TargetTermFilter, 0x43BD1C83, 0x0137, 0x4BB9, 0xBE, 0xB6, 0x19, 0x48, 0x2E, 0x97, 0xCA, 0xBA);
QV_DEFINE_GUID(GUID_SourceProhibited, 0xA186E70E, 0x7A55, 0x4E6F, 0xA2, 0x99, 0xDF, 0xAE, 0xDB, 0x44, 0x72, 0xE2);
QV_DEFINE_GUID(GUID_TargetProhibited, 0x4BE9393B, 0x6B8D, 0x47CA, 0x9F, 0x2C, 0x6A, 0x06, 0xC9, 0xE3, 0xE9, 0xDC);
QV_DEFINE_GUID(GUID_SourceCaseSensitive, 0x323AB9D7, 0x3B5C, 0x4907, 0x93, 0xBC, 0x04, 0xB2, 0x3F, 0x76, 0x61, 0x15);
QV_DEFINE_GUID(GUID_TargetCaseSensitive, 0x7A1E5DF5, 0x0238, 0x426B, 0xBC, 0x54, 0xF0, 0x19, 0x65, 0xDF, 0xBD, 0xA2);

struct IQVScriptFilter;

// The module's factory object: six expressions, one compiled filter per request.
struct IQVScriptFilterFactory : IUnknown {
  // A new filter with a copy of the kind's current expression; E_NOINTERFACE for no kind.
  virtual HRESULT CreateFilter(REFGUID kind, IQVScriptFilter **filter) = 0;
  // length -1: up to the closing zero.
  virtual HRESULT SetExpression(REFGUID kind, const WCHAR *text, LONG length) = 0;
  // count in: the buffer's capacity in characters; out: the characters copied, or with a null
  // buffer the length + 2 (TYPE_E_BUFFERTOOSMALL). S_OK only when copied + 1 < capacity.
  virtual HRESULT GetExpression(REFGUID kind, WCHAR *buffer, ULONG *count) = 0;
};

// One compiled expression of one kind.
struct IQVScriptFilter : IUnknown {
  virtual HRESULT Attach(IDispatch *row) = 0;
  virtual HRESULT Detach() = 0;
  // The expression's value (VT_EMPTY when it gave none); the caller clears it.
  virtual HRESULT Evaluate(VARIANT *result) = 0;
};

// The term source's change notification: kind GUID_NULL means any of the six.
struct IQVScriptFilterNotify : IUnknown {
  virtual HRESULT FilterChanged(REFGUID kind) = 0;
};

// The term source's row objects: the source side for kinds 1, 3, 5, the target side for 2, 4, 6.
struct IQVScriptFilterDispatch : IDispatchEx {
  virtual HRESULT GetRowObject(REFGUID kind, IDispatch **row) = 0;
};
