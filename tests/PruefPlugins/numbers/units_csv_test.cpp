// The physical quantity validator over a units book that the CSV term source serves as the
// host's shared data: chosen by the source's class identifier and the book's field names,
// and the package file name.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <interfaces/importfilter.h>
#include <interfaces/plugin.h>
#include "errlist.h"
#include "processfiles.h"
#include "runfixture.h"
#include "support/com_ptr.h"
#include "objects/alloc.h"
#include "objects/guid.h"
#include "physical.h"
#include "plugin.h"
#include "support/fakeprofile.h"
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

// The CSV source's plug-in object (made through its module) and its class identifier.
IUnknown *CsvSource(CLSID *clsid) {
  static HMODULE module = LoadLibraryW((qv::FromUtf8(QV_BIN_DIR) + u"/QVCsvSource.dll").c_str());
  if (!module) return nullptr;
  auto get = reinterpret_cast<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  IClassFactory *factory = nullptr;
  if (!get || get(CLSID_CsvSource, IID_IClassFactory, reinterpret_cast<void **>(&factory)) != S_OK) return nullptr;
  IUnknown *plugin = nullptr;
  factory->CreateInstance(nullptr, IID_IPlugIn, reinterpret_cast<void **>(&plugin));
  factory->Release();
  IPersist *persist = nullptr;
  if (plugin && plugin->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist)) == S_OK) {
    persist->GetClassID(clsid);
    persist->Release();
  }
  return plugin;
}

// The first quantity of the text as "value base", or "none".
std::string Quantity(iNVphysical *physical, const std::u16string &text) {
  _RESULT_NUMBER r;
  if (physical->ParseValue(text.c_str(), static_cast<int>(text.size()), &r) != S_OK) return "none";
  WCHAR buffer[64];
  int length = 64;
  if (physical->FormatValue(&r, buffer, &length) != S_OK) return "unformatted";
  return checktest::Narrow(std::u16string(buffer, static_cast<size_t>(length)));
}

// The file's first line names the columns; "hr" and "dr" count the lines after it, so a
// headline row of 1 makes the first unit ("km") a headline and no record.
TEST(PhysicalUnitsBook, TheCsvSourceServesTheUnits) {
  BindTexts();
  CLSID clsid{};
  IUnknown *plugin = CsvSource(&clsid);
  ASSERT_NE(plugin, nullptr);

  // The units book, as UTF-16 with a header line (unit, base unit, factor, offset, SI, tolerance).
  const std::string path = (qvtest::FreshFolder("units_book") / "units.csv").string();
  std::u16string text = u"\ufeffUnit;Base;Factor;Offset;SI;Tolerance\r\nkm;m;1000;;1;\r\nm;m;1;;1;\r\n"
                        u"g;kg;0.001;;1;\r\n\u00b0F;K;0.5555556;255.3722;0;0.1\r\n";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(text.data()),
                                              std::streamsize(text.size() * 2));
  const struct {
    const char *name;
    std::u16string parts;
    std::string km, g, fahrenheit;
  } cases[] = {
      // "5 ": a unit the book does not hold leaves the number without a base unit.
      {"no parts: every line after the header line is a record", u"", "5000 m", "0.25 kg", "233.15 K"},
      {"first data row 1", u"?dr=1", "5000 m", "0.25 kg", "233.15 K"},
      {"first data row 2 skips the first unit", u"?dr=2", "5 ", "0.25 kg", "233.15 K"},
      {"a headline row among the records is no record", u"?dr=1&hr=1", "5 ", "0.25 kg", "233.15 K"},
      {"a headline row before the records", u"?dr=2&hr=1", "5 ", "0.25 kg", "233.15 K"},
  };
  auto *shared = new CShared(plugin);
  iNumberFlags *flags = new iNumberFlags;
  CTableLanguage *language = MakeLanguage(u".", u",", u"3;0");
  flags->BuildFromLanguage(language);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto *physical = new iNVphysical;
    physical->SetNumberFlags(static_cast<IUnknown *>(flags));
    physical->SetLanguage(language, TRUE);
    static_cast<IHostDepends *>(physical)->SetHost(static_cast<IEnumShareData *>(shared));
    physical->SetOptions(iNVphysical::kSpaceBeforeUnit);
    physical->SetSource(clsid);
    physical->SetCommand(qv::FromUtf8(path) + c.parts);
    const std::u16string names[] = {u"Unit", u"Base", u"Factor", u"Offset", u"SI", u"Tolerance"};
    for (int i = 0; i < iNVphysical::kFieldCount; ++i) physical->SetField(i, names[i]);
    physical->Connect();
    ASSERT_TRUE(physical->Connected());
    for (int i = 0; i < iNVphysical::kFieldCount; ++i) EXPECT_EQ(physical->FieldIndex(i), i);
    EXPECT_EQ(Quantity(physical, u"5 km"), c.km);
    EXPECT_EQ(Quantity(physical, u"250 g"), c.g);
    EXPECT_EQ(Quantity(physical, u"-40\u00b0F"), c.fahrenheit);

    // The project package names the book's file.
    IPreparePack *pack = nullptr;
    ASSERT_EQ(physical->QueryInterface(IID_IPreparePack, reinterpret_cast<void **>(&pack)), S_OK);
    WCHAR buffer[1024];
    ULONG size = 1024;
    ASSERT_EQ(pack->GetFileName(0, buffer, &size), S_OK);
    EXPECT_EQ(std::u16string(buffer, size), qv::FromUtf8(path));
    size = 1024;
    EXPECT_NE(pack->GetFileName(1, buffer, &size), S_OK);  // the one file
    pack->Release();
    physical->Release();
  }
  flags->Release();
  language->Release();
  shared->Release();
  plugin->Release();
}

// The text of the combo box's selected item.
std::u16string Chosen(HWND page, int id) {
  HWND box = GetDlgItem(page, id);
  LRESULT at = SendMessageW(box, CB_GETCURSEL, 0, 0);
  if (at < 0) return u"(none)";
  WCHAR text[512] = {};
  SendMessageW(box, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
  return text;
}

// The settings page lists the shared CSV source and the book's fields, shows the settings,
// and Apply takes the controls and connects again.
TEST(PhysicalUnitsBook, ThePageShowsAndAppliesTheSettings) {
  BindTexts();
  CLSID clsid{};
  IUnknown *plugin = CsvSource(&clsid);
  ASSERT_NE(plugin, nullptr);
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
  physical->SetTolerance(0.25);
  physical->SetCommand(qv::FromUtf8(QV_TEST_DATA "/PruefPlugins/numbers/units.csv"));
  const std::u16string names[] = {u"Unit", u"Base", u"Factor", u"Offset", u"SI", u"Tolerance"};
  for (int i = 0; i < iNVphysical::kFieldCount; ++i) physical->SetField(i, names[i]);
  physical->Connect();
  ASSERT_TRUE(physical->Connected());

  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400, nullptr, nullptr, nullptr,
                                nullptr);
  RECT area{0, 0, 580, 380};
  ASSERT_EQ(static_cast<IPropertyPage *>(physical)->Activate(parent, &area, FALSE), S_OK);
  HWND page = physical->PageWindow();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(SendMessageW(GetDlgItem(page, iNVphysical::kSourceCombo), CB_GETCOUNT, 0, 0), 1);
  EXPECT_EQ(SendMessageW(GetDlgItem(page, iNVphysical::kSourceCombo), CB_GETITEMDATA, 0, 0), 1);
  const struct {
    int combo;
    std::u16string name;
  } shown[] = {
      {iNVphysical::kUnitCombo, u"Unit"},     {iNVphysical::kBaseUnitCombo, u"Base"},
      {iNVphysical::kFactorCombo, u"Factor"}, {iNVphysical::kOffsetCombo, u"Offset"},
      {iNVphysical::kIsSICombo, u"SI"},       {iNVphysical::kToleranceCombo, u"Tolerance"},
  };
  for (const auto &f : shown) EXPECT_EQ(Chosen(page, f.combo), f.name);
  EXPECT_EQ(IsDlgButtonChecked(page, iNVphysical::kSpaceBox), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(page, iNVphysical::kOnlySIBox), BST_UNCHECKED);

  // Only SI units, no space before the unit, no tolerance field (the setting instead).
  CheckDlgButton(page, iNVphysical::kOnlySIBox, BST_CHECKED);
  CheckDlgButton(page, iNVphysical::kSpaceBox, BST_UNCHECKED);
  SendMessageW(GetDlgItem(page, iNVphysical::kToleranceCombo), CB_SETCURSEL, 0, 0);
  SetDlgItemTextW(page, iNVphysical::kToleranceEdit, u"0.5");
  ASSERT_EQ(physical->Apply(), S_OK);
  EXPECT_EQ(physical->Options(), DWORD(iNVphysical::kOnlySI));
  ASSERT_TRUE(physical->Connected());
  EXPECT_EQ(physical->FieldIndex(iNVphysical::kUnit), 0);
  EXPECT_EQ(physical->FieldIndex(iNVphysical::kTolerance), -1);
  _RESULT_NUMBER r;
  const std::u16string text = u"5km";
  ASSERT_EQ(physical->ParseValue(text.c_str(), static_cast<int>(text.size()), &r), S_OK);
  double tolerance = 0;
  std::memcpy(&tolerance, &r.detail64[1], sizeof tolerance);
  EXPECT_EQ(tolerance, 0.5);

  static_cast<IPropertyPage *>(physical)->Deactivate();
  DestroyWindow(parent);
  physical->Release();
  flags->Release();
  language->Release();
  shared->Release();
  plugin->Release();
}

// The host of the numbers settings page: the shared CSV source and the user's profile.
class CSettingsHost final : public CShared {
 public:
  CSettingsHost(IUnknown *source, qvtest::FakeProfile *profile) : CShared(source), profile(profile) {
    profile->AddRef();
  }
  ~CSettingsHost() override { profile->Release(); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IProfileW)) return profile->QueryInterface(riid, ppv);
    return CShared::QueryInterface(riid, ppv);
  }
  qvtest::FakeProfile *profile;
};

// The physical quantities' panel of the numbers settings page over the host's shared
// data: it lists the CSV source and the book's fields; what is changed there is stored
// with the page and read back on both sides, connected to the book again.
TEST(PhysicalUnitsBook, ThePanelOfTheNumbersPageStoresTheBookSettings) {
  BindTexts();
  CLSID clsid{};
  IUnknown *source = CsvSource(&clsid);
  ASSERT_NE(source, nullptr);
  auto *profile = new qvtest::FakeProfile;
  profile->values[QVPROF_USERMODE] = 4;
  auto *host = new CSettingsHost(source, profile);
  auto *plugin = new iQVFiguresPlugIn;
  static_cast<IHostDepends *>(plugin)->SetHost(static_cast<IEnumShareData *>(host));
  plugin->SetUserModeForTest(4);
  qvtest::Ptr<IQVXmlDocument> document;
  qvtest::Ptr<IQVXmlNode> node;
  // Plain numbers and physical quantities.
  ASSERT_EQ(checktest::SettingsNode("<figures><val Name=\"executechecks\">33</val></figures>", &document, &node),
            S_OK);
  IUnknown *objects[] = {document.p, node.p};
  IPropertyPage *page = plugin;
  ASSERT_EQ(page->SetObjects(2, objects), S_OK);
  ASSERT_EQ(static_cast<IPropertyValidate *>(plugin)->LoadValues(), S_OK);
  auto *physical = static_cast<iNVphysical *>(plugin->SourceValidator(NV_PHYSICAL));
  physical->SetSource(clsid);
  physical->SetCommand(qv::FromUtf8(QV_TEST_DATA "/PruefPlugins/numbers/units.csv"));
  const std::u16string names[] = {u"Unit", u"Base", u"Factor", u"Offset", u"SI", u"Tolerance"};
  for (int i = 0; i < iNVphysical::kFieldCount; ++i) physical->SetField(i, names[i]);
  physical->Connect();
  ASSERT_TRUE(physical->Connected());

  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPEDWINDOW, 0, 0, 700, 700, nullptr, nullptr, nullptr,
                                nullptr);
  RECT area{0, 0, 620, 620};
  ASSERT_EQ(page->Activate(parent, &area, FALSE), S_OK);
  const int index = plugin->PanelIndex(NV_PHYSICAL);
  ASSERT_GE(index, 0);
  ASSERT_NE(plugin->Panels(), nullptr);
  HWND panel = physical->PageWindow();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(plugin->Panels()->GetPanel(index)->window, panel);
  EXPECT_EQ(plugin->Panels()->GetPanelState(index) & (BLIND_CLOSED | BLIND_DISABLED), 0u);
  EXPECT_EQ(SendMessageW(GetDlgItem(panel, iNVphysical::kSourceCombo), CB_GETCOUNT, 0, 0), 1);
  EXPECT_EQ(Chosen(panel, iNVphysical::kUnitCombo), u"Unit");
  EXPECT_EQ(Chosen(panel, iNVphysical::kToleranceCombo), u"Tolerance");
  CheckDlgButton(panel, iNVphysical::kOnlySIBox, BST_CHECKED);
  ASSERT_EQ(static_cast<IPropertyValidate *>(plugin)->SaveValues(), S_OK);
  EXPECT_EQ(physical->Options(), DWORD(iNVphysical::kOnlySI));
  page->Deactivate();
  page->SetObjects(0, nullptr);
  DestroyWindow(parent);

  auto *again = new iQVFiguresPlugIn;
  static_cast<IHostDepends *>(again)->SetHost(static_cast<IEnumShareData *>(host));
  again->LoadSettings(document, node);
  for (INumValidate *side : {again->SourceValidator(NV_PHYSICAL), again->TargetValidator(NV_PHYSICAL)}) {
    auto *read = static_cast<iNVphysical *>(side);
    EXPECT_EQ(read->Options(), DWORD(iNVphysical::kOnlySI));
    EXPECT_TRUE(read->Connected());
  }
  static_cast<IHostDepends *>(again)->SetHost(nullptr);
  again->Release();
  static_cast<IHostDepends *>(plugin)->SetHost(nullptr);
  plugin->Release();
  host->Release();
  profile->Release();
  source->Release();
}

std::string Findings(runtest::ListHolder &holder) {
  ULONG count = 0;
  EXPECT_EQ(holder.report->GetErrorCount(&count), S_OK);
  std::string findings;
  for (ULONG i = 0; i < count; ++i) {
    ERROR_INFO info{};
    info.size = sizeof(ERROR_INFO);
    EXPECT_EQ(holder.report->GetError(i, &info), S_OK);
    findings += std::to_string(info.segment) + " " + checktest::Narrow(info.errorId ? info.errorId : u"") + " " +
                checktest::Narrow(info.value ? info.value : u"") + "\n";
  }
  return findings;
}

// The check run with the units book the CSV source serves as the host's shared data:
// quantities in different units pair by their base values, exclusions (common and by
// expression) and numerations as in the same run.
TEST(PhysicalUnitsBook, ACheckRunOverQuantitiesWithTheCsvUnitsBook) {
  runtest::BindCoreTexts();
  BindTexts();
  CLSID clsid{};
  IUnknown *plugin = CsvSource(&clsid);
  ASSERT_NE(plugin, nullptr);
  auto *shared = new CShared(plugin);
  qvtest::Ptr<IProcessSegments> check;
  ASSERT_EQ(checktest::FromModule(u"QVNumbers.dll", IID_IProcessSegments, &check.p), S_OK);
  qvtest::Ptr<IHostDepends> depends;
  ASSERT_EQ(check->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends.p)), S_OK);
  ASSERT_EQ(depends->SetHost(static_cast<IEnumShareData *>(shared)), S_OK);
  qvtest::Ptr<IImportFilter> filter(runtest::XliffFilter());
  qvtest::Ptr<IUnknown> languages(runtest::LanguageModule());
  WCHAR id[40] = {};
  GuidToString(clsid, id, 40);
  const std::string book = QV_TEST_DATA "/PruefPlugins/numbers/units.csv";
  // Numbers, physical quantities (a space allowed before the unit), numerations and
  // exclusions: "ISO 9001" common, part codes by an expression.
  ASSERT_EQ(checktest::LoadThroughPage(
                check, "<figures><val Name=\"options\">57</val><val Name=\"executechecks\">1185</val>"
                       "<NumTyp CLSID=\"{E491665D-D602-4688-A217-228C272351AE}\"><options>2</options>"
                       "<DataSource>" + checktest::Narrow(std::u16string(id)) + "</DataSource>"
                       "<DataSourceCmd>" + book + "</DataSourceCmd>"
                       "<DataUnitField>Unit</DataUnitField><DataBaseUnitField>Base</DataBaseUnitField>"
                       "<DataBaseFactorField>Factor</DataBaseFactorField><DataBaseOffsetField>Offset</DataBaseOffsetField>"
                       "<DataIsSIField>SI</DataIsSIField><DataToleranzField>Tolerance</DataToleranzField>"
                       "<Toleranz>0.001</Toleranz></NumTyp>"
                       "<NumTyp CLSID=\"{AD79A824-130B-4F87-A6A1-775821A0CDB4}\">"
                       "<item option=\"0\" src=\"ISO 9001\" dst=\"ISO 9001\"/></NumTyp>"
                       "<NumTyp CLSID=\"{B06A773D-D806-4E49-B02B-069F36406DCF}\">"
                       "<item option=\"1\" src=\"[A-Z]{2}-[0-9]+\" dst=\"[A-Z]{2}-[0-9]+\"/></NumTyp>"
                       "</figures>"),
            S_OK);
  // The check names the units book for a project package, once.
  qvtest::Ptr<IPreparePack> pack;
  ASSERT_EQ(check->QueryInterface(IID_IPreparePack, reinterpret_cast<void **>(&pack.p)), S_OK);
  WCHAR file[516];
  ULONG size = 516;
  ASSERT_EQ(pack->GetFileName(0, file, &size), S_OK);
  EXPECT_EQ(std::u16string(file, size), qv::FromUtf8(book));
  size = 516;
  EXPECT_NE(pack->GetFileName(1, file, &size), S_OK);
  auto *holder = new runtest::ListHolder(languages);
  ASSERT_EQ(runtest::RunOneDocument(filter, check, QV_TEST_DATA "/PruefPlugins/numbers/quantities.xlf", *holder),
            S_OK);
  holder->list->Commit();
  // Segments count from 0: 5 km pairs with 5000 m; 5 km against 6 km is reported in the base
  // unit; "ISO 9001", the part code and "Chapter 1.2" against "Kapitel 1.2" give nothing.
  EXPECT_EQ(Findings(*holder), "1 1.2.1.1 5000 m \xE2\x89\xA0 6000 m [m]\n");
  delete holder;
  depends->SetHost(nullptr);
  shared->Release();
  plugin->Release();
}

}  // namespace
