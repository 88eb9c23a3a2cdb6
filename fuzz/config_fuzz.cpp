// Fuzz target: the project's configuration files and the importers' filters. The first byte
// chooses what the rest is:
//   even: a ".qvconfig" file loaded through "LoadConfiguration" into a project with one
//         document; when it loads, the configuration saved from it is loaded into a second
//         project and saved again, and both saved files must be equal byte for byte;
//   1:    an importer's answer to GetFileFilter (a 32-bit count, then UTF-16 units) combined
//         with a well-formed importer's: the filter must end in "||" and a zero, hold the
//         base, and take the fuzzed filter only when its count fits and it ends in a zero;
//   3:    the common report page's settings element: loaded, saved, loaded into a second
//         page and saved again alike, advanced weighting off after every load;
//   7:    a page configuration file loaded into the check page; when it loads, the page's
//         configuration saved from it is loaded into a second page and saved again alike;
//   15:   a project template tested against a project with English and French documents
//         into German: read from its file it must fit as the same bytes read in memory do,
//         and fit whenever they are no XML document.
// (0, 2, 4 and 6 are configurations, 5 a filter answer, 11 a page configuration.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <unistd.h>
#include <interfaces/configimport.h>
#include <win32/oledrag.h>
#include <win32/wstring.h>
#include "objects/depmod.h"
#include "modulepins.h"
#include "objects/unk.h"
#include "project/projsettings.h"
#include "settings/commonreport.h"
#include "settings/configimporters.h"
#include "settings/listpages.h"
#include "settings/templates.h"

namespace {
namespace fs = std::filesystem;

void Check(bool condition) {
  if (!condition) std::abort();
}

const fs::path &Folder() {
  static const fs::path folder = [] {
    const char *home = std::getenv("QUORVIX_HOME");
    fs::path base = home && *home ? fs::path(home) : fs::temp_directory_path();
    fs::path f = base / ("fuzz_config_" + std::to_string(static_cast<long>(getpid())));
    fs::create_directories(f / "importers");
    return f;
  }();
  return folder;
}

std::u16string Wide(const fs::path &p) { return qv::FromUtf8(p.string()); }

std::string ReadAll(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A document of the XML module the project uses.
bool MakeDocument(IQVXmlDocument **out) {
  static DependentModules modules;
  *out = nullptr;
  return SUCCEEDED(CreateFromGetClassObject(out, modules.LoadDependentModule(kXmlDomModule), IID_IQVXmlDocument)) &&
         *out;
}

iDlgProjectSettings *NewProject() {
  IDispatch *dispatch = nullptr;
  Check(CreateProjectSettings(nullptr, IID_IDispatch, reinterpret_cast<void **>(&dispatch)) == S_OK);
  auto *project = static_cast<iDlgProjectSettings *>(static_cast<IDispatchEx *>(dispatch));
  project->SetImporterFolder(Wide(Folder() / "importers").c_str());
  Check(project->NewProject() == S_OK);
  return project;
}

void ConfigurationRoundTrip(const uint8_t *data, size_t size) {
  const fs::path in = Folder() / "in.qvconfig", a = Folder() / "a.qvconfig", b = Folder() / "b.qvconfig";
  std::ofstream(in, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char *>(data),
                                                               static_cast<std::streamsize>(size));
  iDlgProjectSettings *first = NewProject();
  first->AddFile(u"/d/doc.xlf", 1033, 1031);
  if (first->LoadConfiguration(Wide(in).c_str()) == S_OK) {
    Check(first->Documents().Count() == 1);  // a configuration brings no documents
    Check(first->SaveConfigFile(Wide(a).c_str()) == S_OK);
    iDlgProjectSettings *second = NewProject();
    second->AddFile(u"/d/doc.xlf", 1033, 1031);
    Check(second->LoadConfiguration(Wide(a).c_str()) == S_OK);
    Check(second->SaveConfigFile(Wide(b).c_str()) == S_OK);
    Check(ReadAll(a) == ReadAll(b));
    second->Release();
  }
  first->Release();
}

class FuzzImporter final : public bUnk, public IConfigImport {
 public:
  FuzzImporter(std::vector<WCHAR> units, UINT32 count) : units(std::move(units)), count(count) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGuid(riid, IID_IConfigImport)) return bUnk::QueryInterface(riid, ppv);
    *ppv = static_cast<IConfigImport *>(this);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetFileFilter(WCHAR *buffer, UINT32 *room) override {
    size_t n = units.size() < *room ? units.size() : *room;
    if (n) std::memcpy(buffer, units.data(), n * sizeof(WCHAR));
    for (size_t k = n; k < *room; ++k) buffer[k] = u'x';  // what the importer did not write
    *room = count;
    return S_OK;
  }
  HRESULT CanImport(const WCHAR *, INT32) override { return S_FALSE; }
  HRESULT Import(const WCHAR *, INT32, IStream **out) override {
    if (out) *out = nullptr;
    return E_FAIL;
  }

 private:
  std::vector<WCHAR> units;
  UINT32 count;
};

void Filter(const uint8_t *data, size_t size) {
  if (size < 4) return;
  UINT32 count = 0;
  std::memcpy(&count, data, 4);
  std::vector<WCHAR> units((size - 4) / 2);
  if (!units.empty()) std::memcpy(units.data(), data + 4, units.size() * sizeof(WCHAR));
  static const WCHAR kGood[] = u"Good\0*.good\0";
  static const WCHAR kBase[] = u"Configuration file|*.qvconfig||";
  auto *fuzzed = new FuzzImporter(units, count);
  auto *good = new FuzzImporter(std::vector<WCHAR>(kGood, kGood + 13), 13);
  CConfigImporters importers(Wide(Folder() / "importers").c_str());
  importers.AddImporter(fuzzed);
  importers.AddImporter(good);
  CConfigImporters alone(Wide(Folder() / "importers").c_str());
  alone.AddImporter(good);
  fuzzed->Release();
  good->Release();
  const std::u16string filter = importers.BuildFilter(kBase);
  const std::u16string without = alone.BuildFilter(kBase);
  Check(filter.size() >= 4 && filter.compare(filter.size() - 2, 2, u"||") == 0);
  Check(filter.compare(0, 29, u"Configuration file|*.qvconfig") == 0);
  Check(filter.find(u"Good|*.good|") != std::u16string::npos);
  const bool taken = count > 0 && count <= CConfigImporters::kFilterRoom && count <= units.size() && units[count - 1] == 0;
  if (!taken) Check(filter == without);
  Check(filter.size() <= without.size() + CConfigImporters::kFilterRoom);
}
std::string SavedPage(iPageCommonReport *page) {
  IQVXmlDocument *document = nullptr;
  IStream *memory = nullptr;
  std::string text;
  if (!MakeDocument(&document)) return text;
  IQVXmlNode *root = nullptr;
  IQVXmlNode *node = nullptr;
  if (SUCCEEDED(document->GetRoot(&root)) && root && SUCCEEDED(document->CreateElement(u"page", root, &node)) && node) {
    page->StoreValues(document, node);
    if (SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &memory)) && memory && SUCCEEDED(document->Save(memory))) {
      STATSTG stat{};
      memory->Stat(&stat, 0);
      text.resize(static_cast<size_t>(stat.cbSize.QuadPart));
      LARGE_INTEGER zero{};
      memory->Seek(zero, STREAM_SEEK_SET, nullptr);
      ULONG got = 0;
      memory->Read(text.data(), static_cast<ULONG>(text.size()), &got);
      text.resize(got);
    }
  }
  if (memory) memory->Release();
  if (node) node->Release();
  if (root) root->Release();
  document->Release();
  return text;
}

IQVXmlDocument *LoadBytes(const uint8_t *data, size_t size) {
  IQVXmlDocument *document = nullptr;
  if (!MakeDocument(&document)) return nullptr;
  IStream *memory = nullptr;
  HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &memory);
  ULONG written = 0;
  LARGE_INTEGER zero{};
  if (SUCCEEDED(hr) && size) hr = memory->Write(data, static_cast<ULONG>(size), &written);
  if (SUCCEEDED(hr)) hr = memory->Seek(zero, STREAM_SEEK_SET, nullptr);
  if (SUCCEEDED(hr)) hr = document->Load(memory, 0);
  if (memory) memory->Release();
  if (hr != S_OK) {
    document->Release();
    return nullptr;
  }
  return document;
}

void ReportPage(const uint8_t *data, size_t size) {
  IQVXmlDocument *document = LoadBytes(data, size);
  if (!document) return;
  IQVXmlNode *root = nullptr;
  INode *first = nullptr;
  IQVXmlNode *node = nullptr;
  if (SUCCEEDED(document->GetRoot(&root)) && root && root->GetFirstChild(&first) == S_OK && first)
    first->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&node));
  if (node) {
    auto *page = new iPageCommonReport;
    auto *again = new iPageCommonReport;
    page->InitValues(document, node);
    LONG advanced = -1;
    Check(page->GetValue(ReportKey::AdvancedWeight, &advanced) == S_OK && advanced == 0);
    const std::string saved = SavedPage(page);
    IQVXmlDocument *reread = LoadBytes(reinterpret_cast<const uint8_t *>(saved.data()), saved.size());
    Check(reread != nullptr);
    IQVXmlNode *rereadRoot = nullptr;
    INode *rereadFirst = nullptr;
    IQVXmlNode *rereadNode = nullptr;
    Check(SUCCEEDED(reread->GetRoot(&rereadRoot)) && rereadRoot->GetFirstChild(&rereadFirst) == S_OK && rereadFirst);
    rereadFirst->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&rereadNode));
    Check(rereadNode != nullptr);
    again->InitValues(reread, rereadNode);
    Check(SavedPage(again) == saved);
    rereadNode->Release();
    rereadFirst->Release();
    rereadRoot->Release();
    reread->Release();
    again->Release();
    page->Release();
    node->Release();
  }
  if (first) first->Release();
  if (root) root->Release();
  document->Release();
}
IPropertyValidateStore *StoreOf(iPageCheckPlugins *page) {
  IPropertyValidateStore *store = nullptr;
  Check(SUCCEEDED(page->QueryInterface(IID_IPropertyValidateStore, reinterpret_cast<void **>(&store))) && store);
  return store;
}

void PageConfiguration(const uint8_t *data, size_t size) {
  const fs::path in = Folder() / "in.page", a = Folder() / "a.page", b = Folder() / "b.page";
  std::ofstream(in, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char *>(data),
                                                               static_cast<std::streamsize>(size));
  iDlgProjectSettings *project = NewProject();
  auto *first = new iPageCheckPlugins;
  IPropertyValidateStore *store = StoreOf(first);
  if (project->LoadPageConfigInto(store, Wide(in).c_str()) == S_OK) {
    Check(project->SavePageConfigFrom(store, Wide(a).c_str()) == S_OK);
    auto *second = new iPageCheckPlugins;
    IPropertyValidateStore *again = StoreOf(second);
    Check(project->LoadPageConfigInto(again, Wide(a).c_str()) == S_OK);
    Check(project->SavePageConfigFrom(again, Wide(b).c_str()) == S_OK);
    Check(ReadAll(a) == ReadAll(b));
    again->Release();
    second->Release();
  }
  store->Release();
  first->Release();
  project->Release();
}
void TemplateLanguages(const uint8_t *data, size_t size) {
  const fs::path in = Folder() / "in.qvconfig";
  std::ofstream(in, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char *>(data),
                                                               static_cast<std::streamsize>(size));
  iDlgProjectSettings *project = NewProject();
  project->AddFile(u"/d/en.xlf", 1033, 1031);
  project->AddFile(u"/d/fr.xlf", 1036, 1031);
  IEnumLanguages *languages = nullptr;
  Check(project->QueryInterface(IID_IEnumLanguages, reinterpret_cast<void **>(&languages)) == S_OK && languages);
  IQVXmlDocument *document = nullptr;
  Check(MakeDocument(&document));
  const bool fromFile = FitsProjectLanguages(document, Wide(in).c_str(), languages);
  document->Release();
  IQVXmlDocument *inMemory = LoadBytes(data, size);
  Check(fromFile == (inMemory ? DocumentFitsLanguages(inMemory, languages) : true));
  if (inMemory) inMemory->Release();
  languages->Release();
  project->Release();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // Every project loads the document module and lets it go again when it is released; a
  // page configuration's plug-in that names no GUID has COM load and free each installed
  // module to find it. They all stay loaded for the whole run.
  if (!qvfuzz::PinModule(kXmlDomModule)) std::abort();
  qvfuzz::PinInstalledModules();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  if (data[0] % 2 == 0)
    ConfigurationRoundTrip(data + 1, size - 1);
  else if (data[0] % 4 == 1)
    Filter(data + 1, size - 1);
  else if (data[0] % 8 == 3)
    ReportPage(data + 1, size - 1);
  else if (data[0] % 16 == 15)
    TemplateLanguages(data + 1, size - 1);
  else
    PageConfiguration(data + 1, size - 1);
  return 0;
}
