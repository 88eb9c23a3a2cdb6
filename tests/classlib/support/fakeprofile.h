// A user profile for tests: named folders, texts by section and entry and values by
// number held in memory; given a document, it answers IQVXmlDocument with it as the
// core's profile answers with its settings document.
#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>
#include <interfaces/profile.h>
#include <interfaces/xmldom.h>

namespace qvtest {

class FakeProfile : public IProfileW {
 public:
  explicit FakeProfile(IQVXmlDocument *document = nullptr);

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override;

  // As the core's profile: a missing value reads as 0 bytes; S_FALSE when it is larger than the buffer.
  HRESULT GetBinary(const WCHAR *section, const WCHAR *entry, BYTE *data, ULONG *size) override;
  HRESULT SetBinary(const WCHAR *section, const WCHAR *entry, const BYTE *data, ULONG *size) override;
  HRESULT GetString(const WCHAR *section, const WCHAR *entry, WCHAR *buffer, ULONG *size) override;
  HRESULT SetString(const WCHAR *section, const WCHAR *entry, const WCHAR *text) override;
  HRESULT GetBinaryAlloc(IMalloc *, const WCHAR *, const WCHAR *, BYTE **, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetPath(const WCHAR *name, WCHAR *buffer, ULONG *size) override;
  HRESULT GetValue(DWORD id, void *buffer, ULONG bytes) override;
  // The value set for the plug-in's class id and kind; E_NOTIMPL when none is.
  HRESULT GetPluginValue(REFCLSID clsid, DWORD which, DWORD *value, ULONG *size) override;

  // The text stored under section/entry, empty when none.
  std::u16string String(const std::u16string &section, const std::u16string &entry) const;

  std::map<std::u16string, std::u16string> paths;
  std::map<std::pair<std::u16string, std::u16string>, std::u16string> strings;
  std::map<DWORD, DWORD> values;
  std::map<std::pair<std::vector<BYTE>, DWORD>, DWORD> pluginValues;  // (class id bytes, kind)
  void SetPluginValue(REFCLSID clsid, DWORD which, DWORD value) {
    const BYTE *bytes = reinterpret_cast<const BYTE *>(&clsid);
    pluginValues[{std::vector<BYTE>(bytes, bytes + sizeof(CLSID)), which}] = value;
  }
  std::map<DWORD, std::vector<BYTE>> records;  // typed values larger than a number
  std::map<std::pair<std::u16string, std::u16string>, std::vector<BYTE>> binaries;
  int pathReads = 0;
  ULONG refs = 1;

 private:
  virtual ~FakeProfile();
  IQVXmlDocument *document;
};

}  // namespace qvtest
