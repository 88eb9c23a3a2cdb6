// The shape every page of the user profile's settings tree shares: one counted object with
// the property page, its class identity and a node for child pages; the dialog template,
// title and icon by number from the core's texts; the help address asked of the host's
// help system with the page's class identifier.
#pragma once
#include <new>
#include <interfaces/node.h>
#include <win32/proppage.h>
#include "objects/node.h"
#include "objects/unk.h"
#include "windows/proppage.h"

QV_DEFINE_GUID(CLSID_iProfile_PageGeneral, 0x51A109ED, 0x30A2, 0x4D2F, 0x9F, 0x70, 0x07, 0x9A, 0x3C, 0x3E, 0xB6, 0x7B);
QV_DEFINE_GUID(CLSID_iProfile_PagePath, 0x2E7CE76E, 0xEA36, 0x4784, 0xB9, 0xA4, 0x26, 0x74, 0xB7, 0xA4, 0x6E, 0x9F);
QV_DEFINE_GUID(CLSID_iProfile_FontColors, 0x1B08EA54, 0x59BB, 0x4598, 0x96, 0x7E, 0x0D, 0x8C, 0xAD, 0xA6, 0xBA, 0x91);
QV_DEFINE_GUID(CLSID_iProfile_Table, 0x10FA53CB, 0x7A07, 0x47E4, 0x82, 0x4A, 0x03, 0xEF, 0x71, 0x7B, 0x17, 0x79);
QV_DEFINE_GUID(CLSID_iProfile_PluginSettings, 0x6D28D8EF, 0xE991, 0x4CE7, 0x80, 0xAA, 0xC9, 0x92, 0x6C, 0xD9, 0x32,
               0xB2);
QV_DEFINE_GUID(CLSID_iProfile_HelpSystem, 0x5368C8ED, 0xBDC2, 0x4D36, 0x8D, 0xE9, 0x19, 0x16, 0x13, 0xDD, 0x01, 0xD6);

// The page's help address: the host's IHelpSystem::GetHelpURL (kind 0) with the page's own
// class identifier; the length, 0 on any failure.
int ProfilePageHelpFile(IUnknown *page, IHostDepends *depends, WCHAR *buffer, int capacity);

// What tells the profile pages apart.
struct ProfilePageKind {
  UINT templateId;     // dialog template and icon
  const WCHAR *title;  // the English title, translated in "kern.profile"
  DWORD helpContext;
  const CLSID *classId;
};

// The page's template, icon and title by its kind (the shared parts of every profile page).
const DLGTEMPLATE *ProfilePageTemplate(const ProfilePageKind &kind, DWORD *size);
HRESULT ProfilePageIcons(const ProfilePageKind &kind, HICON *large, HICON *small, UINT iconSize);
int ProfilePageTitle(biPropertyPage &page, const ProfilePageKind &kind, WCHAR *buffer, int capacity,
                     DWORD *helpContext);
bool CreateProfilePageWindow(biPropertyPage &page, HWND parent);

// TUnk counts the object and answers IUnknown (bUnk; bDispatch for a scriptable page).
template <class TUnk>
class tbProfilePage : public TUnk, public IPersist, public biPropertyPage, public biNode {
 public:
  explicit tbProfilePage(const ProfilePageKind &kind) : biPropertyPage(u"kern.profile"), kind(kind) {}

  // IPropertyPage, IPropertyValidate, IHostDepends, IExtractIconW, IWindow, INode, IPersist;
  // else the counting base's answer.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (CommonInterface(riid, ppv)) return S_OK;
    return TUnk::QueryInterface(riid, ppv);
  }
  ULONG AddRef() override { return TUnk::AddRef(); }
  ULONG Release() override { return TUnk::Release(); }

  HRESULT GetClassID(CLSID *clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = *kind.classId;
    return S_OK;
  }
  bool Create(HWND parent) override { return CreateProfilePageWindow(*this, parent); }
  const DLGTEMPLATE *GetTemplate(DWORD *size) override { return ProfilePageTemplate(kind, size); }
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override {
    return ProfilePageTitle(*this, kind, buffer, capacity, helpContext);
  }
  int GetHelpFile(WCHAR *buffer, int capacity) override {
    return ProfilePageHelpFile(static_cast<IPersist *>(this), static_cast<IHostDepends *>(this), buffer, capacity);
  }
  // The icon of the template's number (interface texts, else the core); large size in the
  // low, small size in the high word.
  HRESULT Extract(LPCWSTR, UINT, HICON *large, HICON *small, UINT iconSize) override {
    return ProfilePageIcons(kind, large, small, iconSize);
  }

  const ProfilePageKind &Kind() const { return kind; }

 protected:
  // The interfaces of the common set; false for another one.
  bool CommonInterface(REFIID riid, void **ppv) {
    if (IsEqualGuid(riid, IID_IExtractIconW)) {
      *ppv = static_cast<IExtractIconW *>(this);
    } else if (IsEqualGuid(riid, IID_INode)) {
      *ppv = static_cast<INode *>(this);
    } else if (IsEqualGuid(riid, IID_IPersist)) {
      *ppv = static_cast<IPersist *>(this);
    } else if (IsEqualGuid(riid, IID_IPropertyPage) || IsEqualGuid(riid, IID_IPropertyValidate) ||
               IsEqualGuid(riid, IID_IHostDepends) || IsEqualGuid(riid, IID_IWindow)) {
      return SUCCEEDED(biPropertyPage::QueryInterface(riid, ppv));
    } else {
      return false;
    }
    AddRef();
    return true;
  }

  const ProfilePageKind &kind;
};

using bProfilePage = tbProfilePage<bUnk>;

// Makes the page and hands out its IPropertyPage (the maker's reference let go).
template <class Page>
HRESULT MakeProfilePage(IPropertyPage **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  Page *page = new (std::nothrow) Page;
  if (!page) return E_OUTOFMEMORY;
  HRESULT hr = page->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(out));
  page->Release();
  return hr;
}
