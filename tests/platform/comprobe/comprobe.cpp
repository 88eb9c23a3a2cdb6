// qvcomprobe: creates objects by ProgID or class identifier in a process of its own, as a
// program started in a fresh installation would, and prints what each look-up answered.
//   qvcomprobe [--iid {IID}] NAME... [key:PATH]...
// For each NAME (a ProgID or "{...}"): "NAME {class} 0xHRESULT" (the class the name gave,
// the answer of CoCreateInstance, or of the name's look-up when it failed). For each
// "key:PATH": "key:PATH yes" when HKEY_CLASSES_ROOT\PATH has a default text value, else "no".
#include <cstdio>
#include <cstring>
#include <string>
#include <win32/win32.h>
#include <win32/wstring.h>

namespace {

std::string Text(REFGUID guid) {
  char16_t text[39] = {};
  StringFromGUID2(guid, text, 39);
  return qv::ToUtf8(text);
}

void Create(const std::u16string &name, REFIID iid) {
  CLSID clsid = GUID_NULL;
  HRESULT hr = CLSIDFromString(name.c_str(), &clsid);
  if (SUCCEEDED(hr)) {
    IUnknown *object = nullptr;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void **>(&object));
    if (SUCCEEDED(hr) && !object) hr = E_POINTER;
    if (object) object->Release();
  }
  std::printf("%s %s 0x%08X\n", qv::ToUtf8(name).c_str(), Text(clsid).c_str(), unsigned(hr));
}

void Key(const char *arg) {
  std::u16string path = qv::FromUtf8(arg + 4);
  DWORD size = 0;
  bool present = RegGetValueW(HKEY_CLASSES_ROOT, path.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, nullptr, &size) ==
                 ERROR_SUCCESS;
  std::printf("%s %s\n", arg, present ? "yes" : "no");
}

}  // namespace

int main(int argc, char **argv) {
  IID iid = IID_IUnknown;
  if (CoInitialize(nullptr) != S_OK) return 2;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--iid") == 0 && i + 1 < argc) {
      if (FAILED(IIDFromString(qv::FromUtf8(argv[++i]).c_str(), &iid))) return 2;
    } else if (std::strncmp(argv[i], "key:", 4) == 0) {
      Key(argv[i]);
    } else {
      Create(qv::FromUtf8(argv[i]), iid);
    }
  }
  std::fflush(stdout);
  CoUninitialize();
  return 0;
}
