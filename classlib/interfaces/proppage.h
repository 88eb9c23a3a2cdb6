// The system's own interfaces of settings pages and window-backed objects:
// IPropertyValidate (values between the settings element and the page), the wizard's
// question to a page and IWindow.
#pragma once
#include <win32/com.h>
#include <win32/proppage.h>

QV_DEFINE_GUID(IID_IPropertyValidate, 0x76C6D419, 0x6ADF, 0x4D5C, 0xBF, 0xF9, 0x2C, 0x7A, 0xA9, 0x13, 0x28, 0xC0);
QV_DEFINE_GUID(IID_IPropertyValidateStore, 0xFC35A4DA, 0xF7F4, 0x43CF, 0xAD, 0x84, 0xCD, 0x44, 0x6B, 0x1B, 0x99, 0x8F);
QV_DEFINE_GUID(IID_IPropertyValidateWizard, 0x001CF15D, 0x1CE7, 0x1793, 0x91, 0x01, 0x90, 0x05, 0xC9, 0x9B, 0x59, 0xFB);
QV_DEFINE_GUID(IID_IWindow, 0xD80219D8, 0xA742, 0x4CB9, 0x95, 0xEF, 0xBE, 0x23, 0xE3, 0x46, 0x2F, 0x93);

struct IPropertyValidate : IUnknown {
  // S_OK when the page's values are acceptable (the modal frame enables OK by it).
  virtual HRESULT Validate() = 0;
  // A text telling the user what is not acceptable; the caller frees it with CoTaskMemFree.
  virtual HRESULT GetHint(WCHAR **hint) = 0;
  // Settings element -> page fields (and controls when the window exists).
  virtual HRESULT LoadValues() = 0;
  // Controls -> fields -> settings element (only after a load).
  virtual HRESULT SaveValues() = 0;
};

// A page of a wizard: which of the wizard's buttons its values allow (S_OK allows).
struct IPropertyValidateWizard : IUnknown {
  virtual HRESULT CanFinish() = 0;
  virtual HRESULT CanCancel() = 0;
  virtual HRESULT CanGoBack() = 0;
  virtual HRESULT CanGoNext() = 0;
};

struct IQVXmlDocument;
struct IQVXmlNode;
// A page whose values a settings store loads and saves below a node of its own choice
// (the child "page" whose "clsid" names the page). flags: 0; other values E_INVALIDARG.
struct IPropertyValidateStore : IUnknown {
  virtual HRESULT LoadStore(IQVXmlDocument *document, IQVXmlNode *node, DWORD flags) = 0;
  virtual HRESULT SaveStore(IQVXmlDocument *document, IQVXmlNode *node, DWORD flags) = 0;
};

// A window-backed object that a host places in its own window. Objects made through
// another interface (pages, grids) answer the creating operation with E_FAIL.
struct IWindow : IUnknown {
  virtual HRESULT GetWindow(HWND *window) = 0;
  virtual HRESULT Create() = 0;
  virtual HRESULT GetWindowRect(RECT *rect) = 0;
  virtual HRESULT Move(RECT *rect) = 0;
};

// A page that keeps its values in its parent page's settings element (non-zero) instead of
// an element of its own.
QV_DEFINE_GUID(IID_IPageSaveTree, 0xA592B904, 0x361F, 0x4809, 0x8C, 0xC2, 0x65, 0x96, 0xA3, 0x43, 0x4C, 0xE5);
struct IPageSaveTree : IUnknown {
  virtual BOOL UsesParentElement() = 0;
};
