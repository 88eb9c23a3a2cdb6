// Fuzz target: arbitrary bytes as the user profile file; the profile loads, every page of
// the program settings loads its values from the profile document (user mode, options,
// fonts, the table's "TableView"/"Order" over a real error list, the "Plugin" colours and
// flags, the "Path" elements, the help values, the replacement, logging and editor values 6,
// 7, 8 and 11, the term source's values 9 and 10 with the aliases of "Predefined"/
// "DataSource", the extra tools' "Tools" and the user-defined errors' "UserPlugins"), saves
// them, and pages made anew read back the same values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>
#include <interfaces/errorlist.h>
#include <win32/module.h>
#include <win32/wstring.h>
#include "errlist/errlist.h"
#include "modulepins.h"
#include "objects/unk.h"
#include "profile.h"
#include "settings/profilefonts.h"
#include "settings/profilegeneral.h"
#include "settings/profilehelppage.h"
#include "settings/profilepaths.h"
#include "settings/profileplugins.h"
#include "settings/profileoptions.h"
#include "settings/profiletable.h"
#include "settings/profileterms.h"
#include "settings/profiletools.h"
#include "plugins.h"
#include "settings/settingstext.h"

namespace {
namespace fs = std::filesystem;
std::u16string g_file;
fs::path g_folder;
fs::path g_base;
IUnknown *g_errorList = nullptr;

IMalloc *Heap() {
  IMalloc *heap = nullptr;
  CoGetMalloc(MEMCTX_TASK, &heap);
  return heap;
}

// The pages' host: the profile, and the error list for the table's columns.
class Host final : public bUnk {
 public:
  explicit Host(iProfile *profile) : profile(profile) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IErrorList) && g_errorList) return g_errorList->QueryInterface(riid, ppv);
    if (IsEqualGuid(riid, IID_IUnknown)) return bUnk::QueryInterface(riid, ppv);
    return profile->QueryInterface(riid, ppv);
  }
  iProfile *profile;
};

// config/Common/page[Name="General"] or the named page below it; made when missing.
IQVXmlNode *PageElement(IQVXmlDocument *document, const WCHAR *name) {
  IQVXmlNode *node = nullptr;
  if (FAILED(document->GetRoot(&node)) || !node) return nullptr;
  auto step = [&](const WCHAR *tag, const WCHAR *attribute, const WCHAR *value) {
    if (!node) return;
    IQVXmlNode *found = FindChildElement(node, nullptr, tag, attribute, value, Heap());
    if (!found && SUCCEEDED(document->CreateElement(tag, node, &found)) && found && attribute)
      found->SetAttribute(attribute, value, -1);
    node->Release();
    node = found;
  };
  step(u"config", nullptr, nullptr);
  step(u"Common", nullptr, nullptr);
  step(u"page", u"Name", u"General");
  if (name) step(u"page", u"Name", name);
  return node;
}

struct Values {
  int mode = 0, interval = 0;
  DWORD language = 0;
  std::vector<DWORD> options;
  std::vector<BYTE> fonts;
  std::vector<int32_t> columns;
  DWORD tableFlags = 0;
  std::map<std::u16string, std::pair<std::u16string, DWORD>> paths;
  std::vector<std::string> plugins;
  std::u16string help[4];
  int browser = 0;
  DWORD replace = 0;
  int logLevel = 0, editor = 0;
  std::u16string logFile, connection;
  std::string termSource;
  std::vector<std::u16string> aliases, tools, users;
  bool operator==(const Values &) const = default;
};

struct Pages {
  iProfile_PageGeneral *general = new iProfile_PageGeneral;
  iProfile_FontColors *fonts = new iProfile_FontColors;
  iProfile_Table *table = new iProfile_Table;
  iProfile_PagePath *paths = new iProfile_PagePath;
  iProfile_PluginSettings *plugins = new iProfile_PluginSettings;
  iProfile_HelpSystem *help = new iProfile_HelpSystem;
  iProfile_ReplaceOptions *replace = new iProfile_ReplaceOptions;
  iProfile_LogFile *log = new iProfile_LogFile;
  iProfile_Editor *editor = new iProfile_Editor;
  iProfile_Terminologie *terms = new iProfile_Terminologie;
  iProfile_ExtraTools *extra = new iProfile_ExtraTools;
  iUserPlugIn *users = new iUserPlugIn;

  void ForEach(IUnknown *host, IQVXmlDocument *document, bool save) {
    struct Item {
      biPropertyPage *page;
      const WCHAR *name;
    } items[] = {{general, nullptr},   {fonts, u"FontsAndColors"},  {table, u"Table"},
                 {paths, u"Paths"},    {plugins, u"PluginSettings"}, {help, u"HelpSystem"},
                 {replace, u"ReplaceOptions"}, {log, u"Logging"}, {editor, u"Editors"},
                 {terms, u"Terminology"}, {extra, u"ExtraTools"}, {users, u"UserErrors"}};
    for (Item &item : items) {
      IQVXmlNode *element = PageElement(document, item.name);
      item.page->SetHost(host);
      if (save)
        item.page->OnSaveValues(document, element);
      else
        item.page->LoadFrom(document, element);
      if (element) element->Release();
    }
  }
  Values Read() const {
    Values v;
    v.mode = general->userModeValue;
    v.interval = general->saveInterval;
    v.language = general->language;
    v.options.assign(general->flags, general->flags + kProgramOptionCount);
    for (const CLogFont *font : {&fonts->TableFont(), &fonts->EditFont()}) {
      const auto *bytes = reinterpret_cast<const BYTE *>(&font->GetLogFont());
      v.fonts.insert(v.fonts.end(), bytes, bytes + CLogFont::kSize);
    }
    for (const auto &column : table->Columns()) {
      v.columns.push_back(column.visible);
      v.columns.push_back(column.order);
      v.columns.push_back(column.width);
    }
    v.tableFlags = table->Flags();
    // Entries of one name share one element: the last one written is what reads back.
    for (const auto &entry : paths->Table()) v.paths[entry.name] = {entry.path, entry.flags};
    for (const auto &row : plugins->Rows()) {
      char text[64];
      std::snprintf(text, sizeof text, "%08X-%04X %08X %u", static_cast<unsigned>(row.clsid.Data1), row.clsid.Data2,
                    static_cast<unsigned>(row.colour), static_cast<unsigned>(row.check));
      v.plugins.push_back(text);
    }
    v.help[0] = help->pattern;
    v.help[1] = help->startPage;
    v.help[2] = help->program;
    v.help[3] = help->parameters;
    v.browser = help->browserType;
    v.replace = replace->Flags();
    v.logLevel = log->Level();
    v.logFile = log->FileName();
    v.editor = editor->Choice();
    v.connection = terms->Connection();
    char id[64];
    const GUID &g = terms->DefaultId();
    std::snprintf(id, sizeof id, "%08X-%04X-%04X-%02X%02X", static_cast<unsigned>(g.Data1), g.Data2, g.Data3,
                  g.Data4[0], g.Data4[7]);
    v.termSource = id;
    for (int i = 0; i < terms->Aliases().Count(); ++i) {
      GUID clsid{};
      const WCHAR *text = nullptr;
      const WCHAR *name = nullptr;
      if (terms->Aliases().Get(i, &clsid, &text, &name))
        v.aliases.push_back(std::u16string(name) + u"|" + text + u"|" + static_cast<char16_t>(clsid.Data1 & 0xFFFF));
    }
    for (UINT i = 0; i < extra->Tools().Count(); ++i) {
      const CToolsList::ITEM *item = extra->Tools().Item(i);
      v.tools.push_back(item->id + u"|" + item->title + u"|" + item->program + u"|" + item->arguments + u"|" +
                        item->folder);
    }
    int columns = 0, items = 0;
    users->GetSize(&columns, &items);
    for (int i = 0; i < items; ++i) {
      const WCHAR *name = nullptr;
      std::u16string row;
      if (users->GetText(0, static_cast<unsigned>(i), &name) == S_OK && name) row = name;
      const WCHAR *weight = nullptr;
      if (users->GetText(1, static_cast<unsigned>(i), &weight) == S_OK && weight) row += u"=" + std::u16string(weight);
      v.users.push_back(row);
    }
    return v;
  }
  // The values as the first entry of each name reads them back.
  static void FirstOfEachName(Values &v, const iProfile_PagePath *paths) {
    v.paths.clear();
    for (const auto &entry : paths->Table())
      v.paths.emplace(entry.name, std::make_pair(entry.path, entry.flags));
  }
  void Release() {
    biPropertyPage *all[] = {general, fonts, table, paths, plugins, help, replace, log, editor, terms, extra, users};
    for (biPropertyPage *page : all) page->SetHost(nullptr);
    replace->Release();
    log->Release();
    editor->Release();
    terms->Release();
    extra->Release();
    users->Release();
    general->Release();
    fonts->Release();
    table->Release();
    paths->Release();
    plugins->Release();
    help->Release();
  }
};

void CheckNothingOutside() {
  std::error_code ec;
  for (const auto &entry : fs::directory_iterator(g_base, ec)) {
    std::string name = entry.path().filename().string();
    if (name != "profile" && name != "home") std::abort();
  }
}
}  // namespace

namespace {
// The private folders, set up once before the first input: nothing is written outside them.
void SetUpOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  std::string pattern = (fs::temp_directory_path() / "qvfuzz-pages-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  g_base = pattern;
  setenv("QUORVIX_HOME", (g_base / "home").c_str(), 1);
  fs::create_directories(g_base / "home");
  g_folder = fs::path(pattern) / "profile";
  fs::create_directories(g_folder);
  g_file = qv::FromUtf8((g_folder / "QVFront.xml").string());
  // The document module stays loaded for the whole run where it is found beside the target;
  // otherwise the profile loads it itself. A plug-in's "clsid" that is no GUID has COM load
  // and free each installed module to find it: they stay loaded too.
  qvfuzz::PinModule(kXmlDomModule);
  qvfuzz::PinInstalledModules();
  ERRORLIST_CREATE create{0, 0};
  if (FAILED(CreateErrorList(nullptr, &create, IID_IErrorList, reinterpret_cast<void **>(&g_errorList))))
    std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  SetUpOnce();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  SetUpOnce();
  if (g_folder.empty() || !g_folder.is_absolute()) std::abort();
  std::error_code ec;
  for (const auto &entry : fs::directory_iterator(g_folder, ec)) fs::remove_all(entry.path(), ec);
  std::ofstream(g_folder / "QVFront.xml", std::ios::binary).write(reinterpret_cast<const char *>(data), size);
  iProfile *profile = new iProfile;
  profile->SetProfileFile(g_file.c_str());
  IQVXmlDocument *document = nullptr;
  if (SUCCEEDED(profile->QueryInterface(IID_IQVXmlDocument, reinterpret_cast<void **>(&document))) && document) {
    auto *host = new Host(profile);
    Pages first;
    first.ForEach(host, document, false);
    first.ForEach(host, document, true);
    Values saved = first.Read();  // after the save: the table's orders renumbered
    Pages second;
    second.ForEach(host, document, false);
    Values reread = second.Read();
    Pages::FirstOfEachName(reread, second.paths);
    if (!(saved == reread)) std::abort();
    first.Release();
    second.Release();
    host->Release();
    document->Release();
  }
  profile->Close();
  profile->Release();
  CheckNothingOutside();
  return 0;
}
