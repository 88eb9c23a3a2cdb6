// Property pages and their site (IPropertyPage, IPropertyPageSite, PROPPAGEINFO) and the
// shell's icon extraction (IExtractIconW), in their published slot order and record layout.
#pragma once
#include "com.h"
#include "winmsg.h"
#include "oleinplace.h"

QV_DEFINE_GUID(IID_IPropertyPage, 0xB196B28D, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);
QV_DEFINE_GUID(IID_IPropertyPageSite, 0xB196B28C, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);
QV_DEFINE_OLEGUID(IID_IExtractIconW, 0x000214FA, 0, 0);

// Status bits a page reports to its site.
enum : DWORD {
  PROPPAGESTATUS_DIRTY = 0x1,
  PROPPAGESTATUS_VALIDATE = 0x2,
  PROPPAGESTATUS_CLEAN = 0x4,
};

// 48 bytes on a 64-bit build: cb must say so.
typedef struct tagPROPPAGEINFO {
  ULONG cb;
  LPOLESTR pszTitle;
  SIZE size;
  LPOLESTR pszDocString;
  LPOLESTR pszHelpFile;
  DWORD dwHelpContext;
} PROPPAGEINFO, *LPPROPPAGEINFO;

struct IPropertyPageSite : IUnknown {
  virtual HRESULT OnStatusChange(DWORD flags) = 0;
  virtual HRESULT GetLocaleID(LCID *locale) = 0;
  virtual HRESULT GetPageContainer(IUnknown **container) = 0;
  virtual HRESULT TranslateAccelerator(MSG *msg) = 0;
};

struct IPropertyPage : IUnknown {
  virtual HRESULT SetPageSite(IPropertyPageSite *site) = 0;
  virtual HRESULT Activate(HWND parent, LPCRECT rect, BOOL modal) = 0;
  virtual HRESULT Deactivate() = 0;
  virtual HRESULT GetPageInfo(PROPPAGEINFO *info) = 0;
  virtual HRESULT SetObjects(ULONG count, IUnknown **objects) = 0;
  virtual HRESULT Show(UINT command) = 0;
  virtual HRESULT Move(LPCRECT rect) = 0;
  virtual HRESULT IsPageDirty() = 0;
  virtual HRESULT Apply() = 0;
  virtual HRESULT Help(LPCOLESTR helpDir) = 0;
  virtual HRESULT TranslateAccelerator(MSG *msg) = 0;
};

struct IExtractIconW : IUnknown {
  virtual HRESULT GetIconLocation(UINT flags, LPWSTR iconFile, UINT capacity, int *index, UINT *outFlags) = 0;
  virtual HRESULT Extract(LPCWSTR file, UINT iconIndex, HICON *large, HICON *small, UINT iconSize) = 0;
};
