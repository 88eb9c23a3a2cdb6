// Fuzz target of the look-up connection string (CLookUpConnection): the bytes (UTF-16 units)
// are parsed plain and encoded; what was read is formatted and parsed again, which must give
// the same fields and languages. The password field of the input also goes through the Base64
// reader and the data protection directly. Then one record set object, whose provider reaches
// no server, takes the input as its connection and is read: its jobs fail and end, nothing
// hangs. The key file lies in a temporary $QUORVIX_HOME.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <win32/dpapi.h>
#include <win32/heap.h>

#include "connection.h"
#include "objects/unk.h"
#include "recordset.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

const bool kHomeSet = [] {
  if (!getenv("QUORVIX_HOME")) {
    static char dir[] = "/tmp/qv_lookup_fuzz_XXXXXX";
    if (mkdtemp(dir)) setenv("QUORVIX_HOME", dir, 1);
  }
  return true;
}();

void RoundTrip(CLookUpConnection &read, uint32_t plain) {
  read.flags = plain;
  std::u16string text = read.Format();
  CLookUpConnection back;
  back.flags = plain;
  back.Parse(text);
  for (int f = 0; f < CLookUpConnection::kFields; ++f) {
    auto field = static_cast<CLookUpConnection::Field>(f);
    if (field != CLookUpConnection::kTermBaseName) Check(back.Text(field) == read.Text(field));
  }
  Check(back.Int(CLookUpConnection::kSourceLcid) == read.Int(CLookUpConnection::kSourceLcid));
  Check(back.Int(CLookUpConnection::kTargetLcid) == read.Int(CLookUpConnection::kTargetLcid));
  Check(back.Format() == text);
}

void Unprotect(const std::u16string &text) {
  DWORD bytes = 0;
  if (!CryptStringToBinaryW(text.c_str(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64, nullptr, &bytes,
                            nullptr, nullptr))
    return;
  std::vector<BYTE> blob(bytes + 1);
  Check(CryptStringToBinaryW(text.c_str(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64, blob.data(), &bytes,
                             nullptr, nullptr));
  DATA_BLOB in{bytes, blob.data()}, out{};
  if (CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) LocalFree(out.pbData);
}

// A provider that opens nothing: every query of the object's factory fails at once.
class CNoServer final : public bUnk, public IExchangeData {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGuid(riid, IID_IUnknown) && !IsEqualGuid(riid, IID_IExchangeData)) return E_NOINTERFACE;
    *ppv = static_cast<IExchangeData *>(this);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT OpenSource(const WCHAR *, REFIID, void **out) override {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT ChooseSource(HWND, IMalloc *, const WCHAR *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
};

// One object for the whole run, as the plug-in keeps its sources; made before the first input.
iExchangeData *g_source = nullptr;
iExchangeData *Source() { return g_source; }

void Connect(const std::u16string &text) {
  iExchangeData *source = Source();
  Check(source != nullptr);
  Check(source->SetConnection(text.c_str()) != E_UNEXPECTED);
  ULONG count = 0;
  // Nothing can be loaded: the record set answers a failure, never a count.
  Check(FAILED(source->GetRecordCount(&count)));
  Check(source->Worker().WaitForAll(0) == CLookUpWorker::kWaitDone);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  (void)kHomeSet;
  static CNoServer provider;
  LOOKUP_CREATE record;
  record.provider = &provider;
  g_source = iExchangeData::Create(record);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  (void)kHomeSet;
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) text += char16_t(data[i] | (data[i + 1] << 8));
  for (uint32_t plain : {CLookUpConnection::kPlain, 0u}) {
    CLookUpConnection read;
    read.flags = plain;
    read.Parse(text);
    RoundTrip(read, plain);
    RoundTrip(read, plain ^ CLookUpConnection::kPlain);
  }
  // The sixth field as the password field: Base64, then the data protection.
  size_t at = 0;
  for (int commas = 0; at < text.size() && commas < 5; ++at)
    if (text[at] == u',') ++commas;
  Unprotect(text.substr(at));
  Unprotect(text);
  Connect(text);
  return 0;
}
