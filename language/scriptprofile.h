// The script profile of the automation object: the folders and the user mode a script
// sets, offered to its language databases and parse tables as a user profile.
#pragma once
#include <string>
#include <utility>
#include <vector>
#include <interfaces/profile.h>
#include "automation/dispatch.h"
#include "objects/unk.h"

// Every property name is a folder path: a name read for the first time is added with
// an empty value. Names are compared exactly (case counts).
class iScriptProfilePath : public bDispatch {
 public:
  // Entry i has DISPID i + 26, clear of the built-in members and of member lists.
  static constexpr DISPID kFirstDispId = 26;

  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;

  void SetPath(const WCHAR *name, const WCHAR *value);
  // The value of the entry, the empty text when there is none (nothing is added).
  const std::u16string &Value(const WCHAR *name) const;

 private:
  size_t EntryOf(const WCHAR *name);

  std::vector<std::pair<std::u16string, std::u16string>> entries;
};

class iScriptProfile : public bDispatch, public IProfileW {
 public:
  static constexpr const WCHAR *kMembers = u"UserPath,Path,UserMode";

  iScriptProfile();
  ~iScriptProfile() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bDispatch)

  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;

  // IProfileW: named folders and the user mode; the rest is the core's profile's.
  HRESULT GetBinary(const WCHAR *, const WCHAR *, BYTE *, ULONG *) override { return E_NOTIMPL; }
  HRESULT SetBinary(const WCHAR *, const WCHAR *, const BYTE *, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetString(const WCHAR *, const WCHAR *, WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT SetString(const WCHAR *, const WCHAR *, const WCHAR *) override { return E_NOTIMPL; }
  HRESULT GetBinaryAlloc(IMalloc *, const WCHAR *, const WCHAR *, BYTE **, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetPath(const WCHAR *name, WCHAR *buffer, ULONG *length) override;
  HRESULT GetValue(DWORD id, void *buffer, ULONG bytes) override;
  HRESULT GetPluginValue(REFCLSID, DWORD, DWORD *, ULONG *) override { return E_NOTIMPL; }

 private:
  HRESULT PutUserPath(DISPPARAMS *params);
  void FillStandardFolders();

  std::u16string userFolder;
  iScriptProfilePath *paths = nullptr;
  LONG userMode = 0;
};
