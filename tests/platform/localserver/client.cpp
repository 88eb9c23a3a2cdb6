// qvtest_localserver_client: starts qvtest_localserver (beside this program) with
// ShellExecuteExW, waits for it with WaitForInputIdle, calls "Echo" across the processes,
// prints the answer, stops the server and exits 0; any failure exits 1 with the reason.
#include <cstdio>
#include <string>
#include <unistd.h>
#include <win32/com.h>
#include <win32/oleauto.h>
#include <win32/process.h>
#include <win32/shellapi.h>
#include <win32/sync.h>
#include <win32/wstring.h>

#include "server.h"

namespace {
// Without an HRESULT the message shows 0x00000000, so only the text tells why. The returned 1 lets
// main end with "return Fail(...)".
int Fail(const char *what, HRESULT hr = S_OK) {
  std::fprintf(stderr, "qvtest_localserver_client: %s (0x%08X)\n", what, unsigned(hr));
  return 1;
}

// Looks the name up first, then invokes the id it got. The args array goes on as it is, so a
// caller with several arguments must already have them last first; result may be null, as for
// "Quit".
HRESULT CallByName(IDispatch *d, const char16_t *name, VARIANT *args, UINT count, VARIANT *result) {
  LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = d->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
  if (FAILED(hr)) return hr;
  DISPPARAMS params{args, nullptr, count, 0};
  return d->Invoke(id, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params, result, nullptr, nullptr);
}
}  // namespace

int main(int, char **argv) {
  std::string self = argv[0];
  // "/opt/t/client" gives "/opt/t/". Without a slash rfind returns npos, and npos + 1 wraps to 0,
  // so the folder is empty and the bare name is used.
  std::string folder = self.substr(0, self.rfind('/') + 1);
  std::u16string server = qv::FromUtf8(folder + "qvtest_localserver");
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return Fail("COM did not start");
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // Keeps the process handle in info.hProcess; both waits below need it, and it must be closed
  // here.
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = server.c_str();
  info.nShow = SW_HIDE;
  if (!ShellExecuteExW(&info) || !info.hProcess) return Fail("the server did not start");
  // The server registers its class before its message loop, so once it is idle the class can be
  // found.
  if (WaitForInputIdle(info.hProcess, 20000) != 0) return Fail("the server did not become idle");
  IDispatch *object = nullptr;
  HRESULT hr = CoCreateInstance(kLocalTestClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                reinterpret_cast<void **>(&object));
  if (FAILED(hr) || !object) return Fail("the object was not made", hr);
  VARIANT arg;
  arg.vt = VT_BSTR;
  arg.bstrVal = SysAllocString(u"across processes");
  VARIANT result;
  VariantInit(&result);
  hr = CallByName(object, u"Echo", &arg, 1, &result);
  VariantClear(&arg);
  if (FAILED(hr) || result.vt != VT_BSTR) return Fail("Echo failed", hr);
  std::printf("Echo: %s\n", qv::ToUtf8(result.bstrVal).c_str());
  VariantClear(&result);
  CallByName(object, u"Quit", nullptr, 0, nullptr);
  // The proxy goes before the wait and before CoUninitialize.
  object->Release();
  WaitForSingleObject(info.hProcess, 20000);
  CloseHandle(info.hProcess);
  CoUninitialize();
  return 0;
}
