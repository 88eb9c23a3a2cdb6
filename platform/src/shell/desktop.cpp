// The desktop shell folder: names of files and folders parsed into ID lists and their
// attributes; what the system does not use is not offered.
#include <atomic>
#include <new>

#include <win32/error.h>
#include <win32/shfolder.h>

#include "shell/idlist.h"
#include "qvcom/unknown.h"

namespace qv::shell {
namespace {

// A path whose attributes can't be read gives 0, which clears the whole mask in callers that AND
// with it; a folder carries all three bits.
ULONG AttributesOf(const std::u16string &path) {
  DWORD a = GetFileAttributesW(path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return 0;
  ULONG out = SFGAO_FILESYSTEM;
  if (a & FILE_ATTRIBUTE_DIRECTORY) out |= SFGAO_FOLDER | SFGAO_FILESYSANCESTOR;
  return out;
}

// A name relative to the desktop is looked for in the desktop folder.
std::u16string Resolve(const std::u16string &name) {
  // An empty result is taken to mean a relative name, which is then tried below the desktop
  // folder. If that fails too, the empty return makes ParseDisplayName report file not found.
  std::u16string path = Normalize(name);
  if (!path.empty()) return path;
  char16_t desktop[MAX_PATH];
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY | CSIDL_FLAG_DONT_VERIFY, nullptr, 0, desktop)))
    return {};
  return Normalize(std::u16string(desktop) + u"/" + name);
}

// Keeps no fields of its own: the ID lists carry the path, built from its components in
// ParseDisplayName and turned back by PathOf in GetAttributesOf.
class Desktop final : public qv::com::Object<qv::com::Answers<IShellFolder, IID_IShellFolder>> {
 public:

  HRESULT ParseDisplayName(HWND, IBindCtx *, LPWSTR name, ULONG *eaten, PIDLIST_RELATIVE *idl,
                           ULONG *attributes) override {
    if (!idl) return E_INVALIDARG;
    *idl = nullptr;
    if (!name || !*name) return E_INVALIDARG;
    try {
      std::u16string text = name;
      std::u16string path = Resolve(text);
      if (path.empty() || !Exists(path)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
      *idl = MakeList(Components(path));
      if (!*idl) return E_OUTOFMEMORY;
      // The whole name is parsed or none of it, so the count is the full length in UTF-16 units.
      if (eaten) *eaten = static_cast<ULONG>(text.size());
      // On entry the mask holds the attributes asked for, on return those that apply: a plain file
      // asked for SFGAO_FOLDER | SFGAO_FILESYSTEM keeps just SFGAO_FILESYSTEM.
      if (attributes) *attributes &= AttributesOf(path);
      return S_OK;
    } catch (const std::bad_alloc &) {
      return E_OUTOFMEMORY;
    }
  }
  HRESULT GetAttributesOf(UINT count, PCUITEMID_CHILD *items, ULONG *attributes) override {
    if (!attributes || (count && !items)) return E_INVALIDARG;
    try {
      // Each pass narrows the mask, so what remains holds for all the items: a file beside a
      // folder drops SFGAO_FOLDER. With count 0 the mask comes back as it went in.
      for (UINT i = 0; i < count; ++i) {
        std::u16string path;
        if (!PathOf(items[i], path)) return E_INVALIDARG;
        *attributes &= AttributesOf(path);
      }
      return S_OK;
    } catch (const std::bad_alloc &) {
      return E_OUTOFMEMORY;
    }
  }
  HRESULT EnumObjects(HWND, DWORD, IEnumIDList **) override { return E_NOTIMPL; }
  HRESULT BindToObject(PCUIDLIST_RELATIVE, IBindCtx *, REFIID, void **ppv) override { return NotOffered(ppv); }
  HRESULT BindToStorage(PCUIDLIST_RELATIVE, IBindCtx *, REFIID, void **ppv) override { return NotOffered(ppv); }
  HRESULT CompareIDs(LPARAM, PCUIDLIST_RELATIVE, PCUIDLIST_RELATIVE) override { return E_NOTIMPL; }
  HRESULT CreateViewObject(HWND, REFIID, void **ppv) override { return NotOffered(ppv); }
  HRESULT GetUIObjectOf(HWND, UINT, PCUITEMID_CHILD *, REFIID, UINT *, void **ppv) override { return NotOffered(ppv); }
  HRESULT GetDisplayNameOf(PCUITEMID_CHILD, DWORD, _STRRET *) override { return E_NOTIMPL; }
  HRESULT SetNameOf(HWND, PCUITEMID_CHILD, LPCWSTR, DWORD, PITEMID_CHILD *) override { return E_NOTIMPL; }

 private:
  static HRESULT NotOffered(void **ppv) {
    // COM callers expect a null out pointer on failure.
    if (ppv) *ppv = nullptr;
    return E_NOTIMPL;
  }
};

}  // namespace
}  // namespace qv::shell

HRESULT SHGetDesktopFolder(IShellFolder **folder) {
  if (!folder) return E_INVALIDARG;
  *folder = new (std::nothrow) qv::shell::Desktop;
  // Each call creates a separate object; nothrow turns a failed allocation into a null tested
  // here, as no try block surrounds it.
  return *folder ? S_OK : E_OUTOFMEMORY;
}
