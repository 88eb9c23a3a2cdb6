// The physical quantity validator over a units book that the CSV term source serves as the
// host's shared data: chosen by the source's class identifier and the book's field names,
// and the package file name.
#include <gtest/gtest.h>

#include <fstream>
#include <interfaces/plugin.h>
#include "objects/alloc.h"
#include "physical.h"
#include "support.h"
#include "support/test_env.h"
#include <win32/wstring.h>

using namespace numtest;

namespace {

QV_DEFINE_GUID(CLSID_CsvSource, 0x35FE5F5B, 0xB92F, 0x436E, 0xAA, 0x40, 0xE2, 0xE7, 0x9C, 0x54, 0xB0, 0x78);

// The host's shared data: the one CSV source.
class CShared : public bUnk, public IEnumShareData {
 public:
  explicit CShared(IUnknown *s) : source(s) { source->AddRef(); }
  ~CShared() override { source->Release(); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IEnumShareData)) {
      *ppv = static_cast<IEnumShareData *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Next(ULONG, REFIID riid, void **out, ULONG *fetched) override {
    *fetched = 0;
    if (given) return S_FALSE;
    given = true;
    *fetched = 1;
    return source->QueryInterface(riid, out);
  }
  HRESULT Skip(ULONG) override { return E_NOTIMPL; }
  HRESULT Reset() override {
    given = false;
    return S_OK;
  }
  HRESULT Clone(IEnumShareData **) override { return E_NOTIMPL; }
  IUnknown *source;
  bool given = false;
};

TEST(PhysicalUnitsBook, TheCsvSourceServesTheUnits) {
  BindTexts();
  static HMODULE module = LoadLibraryW((qv::FromUtf8(QV_BIN_DIR) + u"/QVCsvSource.dll").c_str());
  ASSERT_NE(module, nullptr);
  auto get = reinterpret_cast<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  ASSERT_NE(get, nullptr);
  IClassFactory *factory = nullptr;
  ASSERT_EQ(get(CLSID_CsvSource, IID_IClassFactory, reinterpret_cast<void **>(&factory)), S_OK);
  IUnknown *plugin = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPlugIn, reinterpret_cast<void **>(&plugin)), S_OK);
  factory->Release();
  CLSID clsid{};
  IPersist *persist = nullptr;
  ASSERT_EQ(plugin->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist)), S_OK);
  persist->GetClassID(&clsid);
  persist->Release();

  // The units book, as UTF-16 with a header line (unit, base unit, factor, offset, SI, tolerance).
  const std::string path = (qvtest::FreshFolder("units_book") / "units.csv").string();
  std::u16string text = u"\ufeffUnit;Base;Factor;Offset;SI;Tolerance\r\nkm;m;1000;;1;\r\nm;m;1;;1;\r\n"
                        u"g;kg;0.001;;1;\r\n\u00b0F;K;0.5555556;255.3722;0;0.1\r\n";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(text.data()),
                                              std::streamsize(text.size() * 2));
  auto *shared = new CShared(plugin);
  iNumberFlags *flags = new iNumberFlags;
  CTableLanguage *language = MakeLanguage(u".", u",", u"3;0");
  flags->BuildFromLanguage(language);
  auto *physical = new iNVphysical;
  physical->SetNumberFlags(static_cast<IUnknown *>(flags));
  physical->SetLanguage(language, TRUE);
  static_cast<IHostDepends *>(physical)->SetHost(static_cast<IEnumShareData *>(shared));
  physical->SetOptions(iNVphysical::kSpaceBeforeUnit);
  physical->SetSource(clsid);
  physical->SetCommand(qv::FromUtf8(path) + u"?dr=2&hr=1");
  const std::u16string names[] = {u"Unit", u"Base", u"Factor", u"Offset", u"SI", u"Tolerance"};
  for (int i = 0; i < iNVphysical::kFieldCount; ++i) physical->SetField(i, names[i]);
  physical->Connect();
  ASSERT_TRUE(physical->Connected());
  for (int i = 0; i < iNVphysical::kFieldCount; ++i) EXPECT_EQ(physical->FieldIndex(i), i);

  // The project package names the book's file.
  IPreparePack *pack = nullptr;
  ASSERT_EQ(physical->QueryInterface(IID_IPreparePack, reinterpret_cast<void **>(&pack)), S_OK);
  WCHAR buffer[1024];
  ULONG size = 1024;
  if (pack->GetFileName(0, buffer, &size) == S_OK) {
    EXPECT_NE(std::u16string(buffer, size).find(u"units.csv"), std::u16string::npos);
  }
  pack->Release();

  physical->Release();
  flags->Release();
  language->Release();
  shared->Release();
  plugin->Release();
}

}  // namespace
