// The shell link object (CLSID_ShellLink): IShellLinkW over a shortcut's fields and
// IPersistFile saving them as a desktop entry, written to a temporary file and renamed.
#include <atomic>
#include <cstring>
#include <new>

#include <win32/error.h>
#include <win32/file.h>
#include <win32/shellapi.h>
#include <win32/wstring.h>

#include "com/internal.h"
#include "shell/desktop_entry.h"
#include "shell/idlist.h"
#include "qvcom/unknown.h"

namespace qv::shell {
namespace {

// Implements shortcuts as COM objects. Each link keeps its fields in a Shortcut; setters change
// them in memory and raise a dirty flag, and Save turns them into text for QvSaveFileSafely. Load
// goes the other way and replaces the fields only once the file has parsed. Load, and Save when
// asked to remember, record the file name, which Resolve needs to turn the stored relative path
// into a full one. Callers reach links through PlatformClassObject, whose one factory creates
// them.
constexpr DWORD kMaxEntry = 1 << 20;

// Cuts the text to fit and still returns S_OK: "notes" into a buffer of 4 gives "not" and the
// terminator. A count of 0 is refused first because -1 cast to size_t would lift the limit.
HRESULT CopyOut(const std::u16string &value, LPWSTR out, int count) {
  if (!out || count <= 0) return E_INVALIDARG;
  size_t n = std::min(value.size(), static_cast<size_t>(count - 1));
  std::memcpy(out, value.data(), n * sizeof(WCHAR));
  out[n] = 0;
  return S_OK;
}

// A null leaves the field and the flag as they were. The assignment can throw when memory runs
// out, so callers run this inside Guard.
HRESULT CopyIn(LPCWSTR value, std::u16string &field, bool &dirty) {
  if (!value) return E_INVALIDARG;
  field = value;
  dirty = true;
  return S_OK;
}

// Only the last extension goes: "/a/b.tar.gz" gives "b.tar", while a name whose only dot comes
// first, such as ".profile", stays whole.
std::u16string Stem(const std::u16string &file) {
  size_t slash = file.find_last_of(u"/\\");
  std::u16string name = slash == std::u16string::npos ? file : file.substr(slash + 1);
  size_t dot = name.rfind(u'.');
  return dot == std::u16string::npos || dot == 0 ? name : name.substr(0, dot);
}

// The path of `to` from the folder `from` (both normalized): "../data/x.txt".
std::u16string RelativePath(const std::u16string &from, const std::u16string &to) {
  std::vector<std::u16string> base = Components(from), target = Components(to);
  // Each folder of `from` past the shared start costs one "../", then the rest of `to` follows.
  // From "/a/b" to "/a/c/x.txt" one component is shared, which gives "../" and "c/x.txt".
  size_t common = 0;
  while (common < base.size() && common < target.size() && base[common] == target[common]) ++common;
  std::u16string out;
  for (size_t i = common; i < base.size(); ++i) out += u"../";
  for (size_t i = common; i < target.size(); ++i) out += (i > common ? u"/" : u"") + target[i];
  // Equal paths leave nothing to write; "." keeps the result from being empty, which Resolve takes
  // as no relative path.
  return out.empty() ? u"." : out;
}

struct FileHandle {
  HANDLE h;
  ~FileHandle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

HRESULT LastErrorResult() {
  DWORD e = GetLastError();
  // A zero code would convert to S_OK and pass the failure off as success.
  return e ? HRESULT_FROM_WIN32(e) : E_FAIL;
}

HRESULT WriteText(const std::u16string &path, const std::string &text) {
  struct Content {
    const std::string &text;
  } content{text};
  return QvSaveFileSafely(
      path.c_str(),
      [](LPCWSTR temp, void *context) -> HRESULT {
        const std::string &bytes = static_cast<Content *>(context)->text;
        FileHandle f{CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)};
        if (f.h == INVALID_HANDLE_VALUE) return LastErrorResult();
        DWORD written = 0;
        if (!WriteFile(f.h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) return LastErrorResult();
        return written == bytes.size() ? S_OK : HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
      },
      &content);
}

HRESULT ReadText(const std::u16string &path, std::string &text) {
  FileHandle f{CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr)};
  if (f.h == INVALID_HANDLE_VALUE) return LastErrorResult();
  char buffer[8192];
  for (DWORD got = 0;;) {
    if (!ReadFile(f.h, buffer, sizeof buffer, &got, nullptr)) return LastErrorResult();
    if (got == 0) return S_OK;
    text.append(buffer, got);
    // Checked after each block, so `text` passes the limit by at most one buffer before the read
    // is given up; a file of exactly 1048576 bytes is still accepted.
    if (text.size() > kMaxEntry) return E_FAIL;
  }
}

class ShellLink final : public qv::com::Object<qv::com::Answers<IShellLinkW, IID_IShellLinkW>,
                                              qv::com::Answers<IPersistFile, IID_IPersist, IID_IPersistFile>> {
 public:

  // ---- IShellLinkW
  HRESULT GetPath(LPWSTR file, int count, WIN32_FIND_DATAW *data, DWORD) override {
    HRESULT hr = CopyOut(link_.target, file, count);
    if (FAILED(hr)) return hr;
    if (data) {
      *data = WIN32_FIND_DATAW{};
      size_t slash = link_.target.find_last_of(u"/\\");
      std::u16string name = slash == std::u16string::npos ? link_.target : link_.target.substr(slash + 1);
      CopyOut(name, data->cFileName, MAX_PATH);
      DWORD attributes = GetFileAttributesW(link_.target.c_str());
      data->dwFileAttributes = attributes == INVALID_FILE_ATTRIBUTES ? 0 : attributes;
    }
    return link_.target.empty() ? S_FALSE : S_OK;
  }
  HRESULT GetIDList(PIDLIST_ABSOLUTE *idl) override {
    if (!idl) return E_INVALIDARG;
    *idl = link_.target.empty() ? nullptr : ILCreateFromPathW(link_.target.c_str());
    return *idl ? S_OK : S_FALSE;
  }
  HRESULT SetIDList(PCIDLIST_ABSOLUTE idl) override {
    std::u16string path;
    if (!PathOf(idl, path)) return E_INVALIDARG;
    link_.target = path;
    dirty_ = true;
    return S_OK;
  }
  HRESULT GetDescription(LPWSTR out, int count) override { return CopyOut(link_.description, out, count); }
  HRESULT SetDescription(LPCWSTR v) override { return Guard([&] { return CopyIn(v, link_.description, dirty_); }); }
  HRESULT GetWorkingDirectory(LPWSTR out, int count) override { return CopyOut(link_.workingDir, out, count); }
  HRESULT SetWorkingDirectory(LPCWSTR v) override { return Guard([&] { return CopyIn(v, link_.workingDir, dirty_); }); }
  HRESULT GetArguments(LPWSTR out, int count) override { return CopyOut(link_.arguments, out, count); }
  HRESULT SetArguments(LPCWSTR v) override { return Guard([&] { return CopyIn(v, link_.arguments, dirty_); }); }
  HRESULT GetHotkey(WORD *hotkey) override {
    if (!hotkey) return E_INVALIDARG;
    *hotkey = link_.hotkey;
    return S_OK;
  }
  HRESULT SetHotkey(WORD hotkey) override {
    link_.hotkey = hotkey;
    dirty_ = true;
    return S_OK;
  }
  HRESULT GetShowCmd(int *showCmd) override {
    if (!showCmd) return E_INVALIDARG;
    *showCmd = link_.showCmd;
    return S_OK;
  }
  HRESULT SetShowCmd(int showCmd) override {
    link_.showCmd = showCmd;
    dirty_ = true;
    return S_OK;
  }
  HRESULT GetIconLocation(LPWSTR path, int count, int *index) override {
    if (!index) return E_INVALIDARG;
    *index = link_.iconIndex;
    return CopyOut(link_.iconPath, path, count);
  }
  HRESULT SetIconLocation(LPCWSTR path, int index) override {
    link_.iconIndex = index;
    return Guard([&] { return CopyIn(path ? path : u"", link_.iconPath, dirty_); });
  }
  // `reference`: the link's own file, or any file in the folder the link will be kept in.
  HRESULT SetRelativePath(LPCWSTR reference, DWORD) override {
    if (!reference || !*reference) return E_INVALIDARG;
    return Guard([&] {
      std::u16string file = Normalize(reference), to = Normalize(link_.target);
      if (file.empty() || to.empty()) return E_INVALIDARG;  // no target yet, or relative names
      // The path starts from the folder holding `reference`: with the target "/u/data/x.txt" and
      // the reference "/u/links/x.lnk" it becomes "../data/x.txt".
      link_.relativePath = RelativePath(Parent(file), to);
      dirty_ = true;
      return S_OK;
    });
  }
  // The target as given when it exists; else the one the relative path names from the link's
  // folder, taken over (and saved with SLR_UPDATE). There is no search and no dialog: a target
  // found neither way is reported as not found.
  HRESULT Resolve(HWND, DWORD flags) override {
    return Guard([&] {
      std::u16string target = Normalize(link_.target);
      if (!target.empty() && Exists(target)) return S_OK;
      // Only a link that was loaded, or saved under a remembered name, has a folder to start from.
      // From "/m/links/x.lnk" the relative path "../data/x.txt" leads to "/m/data/x.txt".
      std::u16string file = Normalize(current_);
      std::u16string folder = file.empty() ? std::u16string() : Parent(file);
      std::u16string moved =
          folder.empty() || link_.relativePath.empty() ? std::u16string() : Normalize(folder + u"/" + link_.relativePath);
      if (moved.empty() || !Exists(moved)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
      link_.target = moved;
      dirty_ = true;
      // SLR_NOUPDATE wins when both flags are set. Save(nullptr) writes back to current_, which
      // can't be empty here since `moved` was built from its folder; without the save the link
      // stays dirty.
      if ((flags & SLR_UPDATE) && !(flags & SLR_NOUPDATE)) return Save(nullptr, TRUE);
      return S_OK;
    });
  }
  HRESULT SetPath(LPCWSTR file) override { return Guard([&] { return CopyIn(file, link_.target, dirty_); }); }

  // ---- IPersistFile
  HRESULT GetClassID(CLSID *clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_ShellLink;
    return S_OK;
  }
  HRESULT IsDirty() override { return dirty_ ? S_OK : S_FALSE; }
  HRESULT Load(LPCOLESTR name, DWORD) override {
    if (!name) return E_INVALIDARG;
    return Guard([&] {
      std::string text;
      HRESULT hr = ReadText(name, text);
      if (FAILED(hr)) return hr;
      // Parsed into a separate object so that a file that is no valid entry leaves the current
      // fields, name and dirty flag alone.
      Shortcut read;
      if (!ReadEntry(text, read)) return E_FAIL;
      link_ = read;
      current_ = name;
      dirty_ = false;
      return S_OK;
    });
  }
  HRESULT Save(LPCOLESTR name, BOOL remember) override {
    return Guard([&] {
      // A null name means the file last loaded or remembered; a link with neither is refused.
      std::u16string path = name ? std::u16string(name) : current_;
      if (path.empty()) return E_INVALIDARG;
      std::u16string target = Normalize(link_.target);
      bool folder = !target.empty() && IsFolder(target);
      HRESULT hr = WriteText(path, WriteEntry(link_, Stem(path), folder));
      if (FAILED(hr)) return hr;
      // With a name and `remember` false this only wrote a copy: the link stays tied to its
      // earlier file and its changes still count as unsaved.
      if (!name || remember) {
        current_ = path;
        dirty_ = false;
      }
      return S_OK;
    });
  }
  HRESULT SaveCompleted(LPCOLESTR) override { return S_OK; }
  // The caller owns the returned string and frees it with CoTaskMemFree; a link with no file yet
  // gives null and S_FALSE.
  HRESULT GetCurFile(LPOLESTR *name) override {
    if (!name) return E_POINTER;
    *name = nullptr;
    if (current_.empty()) return S_FALSE;
    *name = static_cast<LPOLESTR>(CoTaskMemAlloc((current_.size() + 1) * sizeof(WCHAR)));
    if (!*name) return E_OUTOFMEMORY;
    std::memcpy(*name, current_.c_str(), (current_.size() + 1) * sizeof(WCHAR));
    return S_OK;
  }

 private:
  // Keeps std::bad_alloc from crossing the COM boundary by turning it into E_OUTOFMEMORY; other
  // exceptions pass through.
  template <class F>
  static HRESULT Guard(F f) {
    try {
      return f();
    } catch (const std::bad_alloc &) {
      return E_OUTOFMEMORY;
    }
  }

  Shortcut link_;
  std::u16string current_;
  bool dirty_ = false;
};

class LinkFactory final : public qv::com::Interfaces<qv::com::Answers<IClassFactory, IID_IClassFactory>> {
 public:
  // One object for the process: it holds no state.
  ULONG AddRef() override { return 2; }
  // The counts are constants, so releasing the factory never destroys the static object.
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto *link = new (std::nothrow) ShellLink;
    if (!link) return E_OUTOFMEMORY;
    HRESULT hr = link->QueryInterface(riid, ppv);
    // Gives up the creation reference. After a successful QueryInterface the caller's pointer
    // keeps the link alive; after a refused riid nothing does.
    link->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

}  // namespace
}  // namespace qv::shell

namespace qv::com {

// The return value says only whether the class is handled here; an interface the factory lacks
// still returns true, with the failure in *result.
bool PlatformClassObject(REFCLSID clsid, REFIID riid, void **ppv, HRESULT *result) {
  static shell::LinkFactory factory;
  if (clsid != CLSID_ShellLink) return false;
  *result = factory.QueryInterface(riid, ppv);
  return true;
}

}  // namespace qv::com
