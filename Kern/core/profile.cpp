// The user profile: sections, typed values, named folders and plug-in entries over the
// profile document, and where its file lies.
#include "profile.h"

#include <algorithm>
#include <new>
#include <win32/dialog.h>
#include <win32/file.h>
#include <win32/profile.h>
#include <win32/registry.h>
#include <win32/shellapi.h>
#include <win32/shfolder.h>
#include <win32/userinput.h>
#include "automation/dispargs.h"
#include "coretexts.h"
#include "filetypes.h"
#include "format/printparam.h"
#include "objects/guid.h"
#include "objects/node.h"
#include "objects/paths.h"
#include "objects/strings.h"
#include "settings/settingstext.h"
#include "streams/safesave.h"
#include "streams/streamfile.h"

namespace {
// Keeps the user's settings in an XML document and serves them by value number, by section and
// entry, by folder name and by plug-in class. Initialize finds the profile folder and
// SetProfileFile loads the file: Load reads it, sets an unreadable one aside or starts a new one.
// Helpers walk from config down to the wanted element and, when writing, create what is missing.
// Binary values are held as hexadecimal text. The Get methods read first and then let an active
// hook see the answer. Changes stay in the document until Save, which also runs when the file is
// changed or closed.
const WCHAR *const kWellKnown[] = {u"Binaries", u"Binaries64", u"Configuration", u"Projects",
                                   u"Documents", u"ProjectTemplates", u"WordLists", u"LanguageSettings",
                                   u"AutoStart", u"Help", u"External", u"External64"};
// Loops over kWellKnown run to this number, so it has to change with the table.
constexpr int kWellKnownCount = 12;
// Positions matter: the page numbers in kValues and the enum below index this list.
const WCHAR *const kPages[] = {u"General",        u"FontsAndColors", u"Paths",   u"Table",
                               u"PluginSettings", u"ReplaceOptions", u"Logging", u"Terminology",
                               u"Editors",        u"HelpSystem"};
enum { kPageGeneral = 0, kPagePaths = 2, kPagePlugins = 4 };

struct ValueRow {
  int page;
  const WCHAR *element;
  const WCHAR *font;  // the Font element's "name", or null
  bool binary;
};
// A value's number is its row, so a row put in the middle would shift the numbers after it; row 0
// is empty because number 0 is refused. Number 1 lies at General/UserMode. Numbers 2 and 12 are
// both Font elements of FontsAndColors, told apart by their name attribute.
const ValueRow kValues[] = {
    {},
    {0, u"UserMode", nullptr, true},         {1, u"Font", u"TableFont", true},
    {0, u"AppOptions", nullptr, true},       {0, u"AppLanguage", nullptr, true},
    {0, u"AutoSaveTime", nullptr, true},     {5, u"ReplaceOptions", nullptr, true},
    {6, u"LogLevel", nullptr, true},         {6, u"LogFile", nullptr, false},
    {7, u"DefaultCLSID", nullptr, true},     {7, u"OpenCommand", nullptr, false},
    {8, u"EnumEditor", nullptr, true},       {1, u"Font", u"TextboxFont", true},
    {9, u"HelpURLFilter", nullptr, false},   {9, u"StartPage", nullptr, false},
    {9, u"BrowserApp", nullptr, false},      {9, u"BrowserParam", nullptr, false},
    {9, u"UseBrowser", nullptr, true},
};
constexpr DWORD kValueCount = sizeof(kValues) / sizeof(kValues[0]);

// Holds one node reference and lets it go.
struct NodeRef {
  IQVXmlNode *p = nullptr;
  NodeRef() = default;
  explicit NodeRef(IQVXmlNode *node) : p(node) {}
  // A copy would release the same reference twice.
  NodeRef(const NodeRef &) = delete;
  NodeRef &operator=(const NodeRef &) = delete;
  ~NodeRef() {
    if (p) p->Release();
  }
  void Reset(IQVXmlNode *node) {
    if (p) p->Release();
    p = node;
  }
};

// The process's task allocator: it counts as no object of this module.
IMalloc *Heap() {
  IMalloc *heap = nullptr;
  CoGetMalloc(MEMCTX_TASK, &heap);
  return heap;
}

// A missing element or a failed read gives false, an element without text gives true and an empty
// string; otherwise the text is copied and the block goes back to the allocator it came from.
bool ReadText(IQVXmlNode *node, std::u16string &text) {
  WCHAR *stored = nullptr;
  ULONG length = 0;
  if (!node || node->GetText(Heap(), &stored, &length) != S_OK) return false;
  text.assign(stored ? stored : u"", stored ? length : 0);
  if (stored) Heap()->Free(stored);
  return true;
}

bool ReadAttribute(IQVXmlNode *node, const WCHAR *name, std::u16string &value) {
  WCHAR *stored = nullptr;
  ULONG length = 0;
  if (!node || node->GetAttribute(name, Heap(), &stored, &length) != S_OK || !stored) return false;
  value.assign(stored, length);
  Heap()->Free(stored);
  return true;
}

// The child with that tag (and attribute value), created when asked for and missing.
IQVXmlNode *Child(IQVXmlDocument *document, IQVXmlNode *parent, const WCHAR *tag, const WCHAR *attribute,
                  const WCHAR *value, bool create) {
  // A null parent gives null, so callers can chain the steps down the tree and test the last
  // result alone.
  if (!parent) return nullptr;
  IQVXmlNode *found = FindChildElement(parent, nullptr, tag, attribute, value, Heap());
  if (found || !create || !document) return found;
  IQVXmlNode *made = nullptr;
  if (FAILED(document->CreateElement(tag, parent, &made)) || !made) return nullptr;
  // Without the attribute the next search for the same value would not find this element and would
  // make another.
  if (attribute && value) made->SetAttribute(attribute, value, -1);
  return made;
}

IQVXmlNode *ConfigElement(IQVXmlDocument *document, bool create) {
  if (!document) return nullptr;
  NodeRef root;
  if (FAILED(document->GetRoot(&root.p)) || !root.p) return nullptr;
  return Child(document, root.p, u"config", nullptr, nullptr, create);
}

// config/Common/page[Name="General"], then page[Name=X] below it for the other pages.
IQVXmlNode *PageElement(IQVXmlDocument *document, int page, bool create) {
  NodeRef config(ConfigElement(document, create));
  NodeRef common(Child(document, config.p, u"Common", nullptr, nullptr, create));
  IQVXmlNode *general = Child(document, common.p, u"page", u"Name", kPages[0], create);
  if (page == kPageGeneral) return general;
  NodeRef holder(general);
  return Child(document, holder.p, u"page", u"Name", kPages[page], create);
}

// The number is not checked here; callers refuse 0 and anything from kValueCount up first.
IQVXmlNode *ValueElement(IQVXmlDocument *document, DWORD id, bool create) {
  const ValueRow &row = kValues[id];
  NodeRef page(PageElement(document, row.page, create));
  return Child(document, page.p, row.element, row.font ? u"name" : nullptr, row.font, create);
}

bool IsDirectory(const std::u16string &path) {
  if (path.empty()) return false;
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// C:/data/a.xml gives C:/data; a name without a separator gives an empty text, not the current
// folder.
std::u16string FolderOf(const std::u16string &path) {
  size_t cut = path.find_last_of(u"\\/");
  return cut == std::u16string::npos ? std::u16string() : path.substr(0, cut);
}

std::u16string NameOf(const std::u16string &path) {
  size_t cut = path.find_last_of(u"\\/");
  return cut == std::u16string::npos ? path : path.substr(cut + 1);
}

std::u16string Join(const std::u16string &folder, const WCHAR *name) {
  if (folder.empty()) return name;
  return IsPathSeparator(folder.back()) ? folder + name : folder + u"/" + name;
}

// A folder name that names a folder right inside the profile folder: one plain component.
bool IsPlainFolderName(const std::u16string &name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  // The zero character is added to the set because c_str would end there and the system would see
  // a shorter name.
  return name.find_first_of(std::u16string(u"\\/:", 3) + char16_t(0)) == std::u16string::npos;
}

// The program's own INI file: its extension replaced by "def", or ".def" added to a
// program without one (programs have no extension here).
std::u16string ProgramIni(const std::u16string &program) {
  // A dot counts when no separator follows it: C:/bin/front.exe gives C:/bin/front.def, while
  // C:/app.d/front gives C:/app.d/front.def.
  size_t cut = program.find_last_of(u".\\/");
  return cut != std::u16string::npos && program[cut] == '.' ? program.substr(0, cut + 1) + u"def" : program + u".def";
}

// Two folders up from the module: C:/QV/bin/core.dll gives C:/QV/QVFront.def.
std::u16string SharedIni(const std::u16string &module) { return Join(FolderOf(FolderOf(module)), u"QVFront.def"); }

// A key of the program's INI file, else of the one in the program folder.
std::u16string InstallationValue(const std::u16string &program, const std::u16string &module, const WCHAR *key) {
  auto read = [key](const std::u16string &file, const std::u16string &section) {
    WCHAR buffer[516] = u"";
    GetPrivateProfileStringW(section.c_str(), key, u"", buffer, 516, file.c_str());
    return std::u16string(buffer);
  };
  // The first non-empty answer wins: the program's own file under its file name, then the shared
  // file under the module's name, then under the fixed section. An empty entry counts as missing.
  std::u16string value = read(ProgramIni(program), NameOf(program));
  if (value.empty()) value = read(SharedIni(module), NameOf(module));
  if (value.empty()) value = read(SharedIni(module), u"QVFront.exe");
  return value;
}

// The folder of the profile file: the INI file beside the program, the one of the
// program folder, the registry; else "Quorvix" in the user's application data.
std::u16string FindProfileFolder(const std::u16string &program, const std::u16string &module) {
  std::u16string folder = InstallationValue(program, module, u"ConfigPath");
  if (folder.empty()) {
    WCHAR buffer[516] = u"";
    // The registry call counts bytes, not characters: 516 characters less the closing zero are
    // 1030 bytes.
    DWORD size = sizeof(buffer) - sizeof(WCHAR);
    if (RegGetValueW(HKEY_CURRENT_USER, u"SOFTWARE\\Tamsel\\QV4UserPath", nullptr, RRF_RT_REG_SZ, nullptr, buffer,
                     &size) == ERROR_SUCCESS)
      folder = buffer;
  }
  if (folder.empty()) {
    // Nothing installed names a folder: the user's own place for it, made when missing.
    WCHAR appData[MAX_PATH] = u"";
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, appData)) && appData[0]) {
      folder = Join(appData, u"Quorvix");
      // The profile may hold connection texts: its folder is the user's alone.
      SECURITY_ATTRIBUTES ownerOnly;
      QvOwnerOnlySecurity(&ownerOnly);
      // The rights apply to a folder made here; one that exists keeps its own. Whether it could be
      // made is left to the caller, which tests the folder.
      if (!IsDirectory(folder)) CreateDirectoryW(folder.c_str(), &ownerOnly);
    }
  }
  return folder;
}

// Decimal 12ab gives 12, hexadecimal FF gives 255, and text without digits gives 0. A minus wraps
// into the unsigned range, so -1 gives 4294967295.
DWORD ParseNumber(const std::u16string &text, bool hex) {
  // As the C library's signed conversion: stops at the first character that is no digit.
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size(); ++i) {
    int digit;
    WCHAR c = text[i];
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else break;
    value = value * (hex ? 16 : 10) + digit;
    // Held at the largest DWORD after each digit, so a long row of digits cannot overflow the
    // 64-bit sum.
    if (value > 0xFFFFFFFFLL) value = 0xFFFFFFFFLL;
  }
  return static_cast<DWORD>(negative ? -value : value);
}
}  // namespace

// ---- document-level values ----
HRESULT ProfileGetValue(IQVXmlDocument *document, DWORD id, void *buffer, ULONG bytes) {
  if (!document || !buffer) return E_POINTER;
  if (id == 0 || id >= kValueCount) return E_FAIL;
  // Until the user chooses another, findings open in the program's own editor, on its tab
  // page (a choice that is missing or cannot be read): without it a double click on a
  // finding would do nothing at all.
  auto missing = [&]() -> HRESULT {
    // The default applies to this value alone and to a buffer of exactly one DWORD; others get
    // S_FALSE with the buffer untouched.
    if (id != QVPROF_ENUMEDITOR || bytes != sizeof(DWORD)) return S_FALSE;
    const DWORD tabPage = kEditorOnTabPage;
    std::copy_n(reinterpret_cast<const BYTE *>(&tabPage), sizeof tabPage, static_cast<BYTE *>(buffer));
    return S_OK;
  };
  NodeRef element(ValueElement(document, id, false));
  std::u16string text;
  if (!element.p || !ReadText(element.p, text)) return missing();
  if (!kValues[id].binary) {
    ULONG room = bytes / 2;
    if (room == 0) return S_FALSE;  // not even the closing zero fits
    // A longer text is cut to fit: 10 bytes hold 5 characters, so 4 are copied and the zero
    // follows.
    size_t n = std::min<size_t>(text.size(), room - 1);
    auto *out = static_cast<WCHAR *>(buffer);
    std::copy_n(text.data(), n, out);
    out[n] = 0;
    return S_OK;
  }
  tArr<BYTE> decoded;
  HexDecode(text.c_str(), static_cast<ULONG>(text.size()), decoded);
  // Two hexadecimal digits make a byte, so a DWORD needs 8. Fewer bytes than asked count as
  // missing; surplus ones are ignored.
  if (decoded.Count() < bytes) return missing();
  std::copy_n(decoded.Items(), bytes, static_cast<BYTE *>(buffer));
  return S_OK;
}

HRESULT ProfileSetValue(IQVXmlDocument *document, DWORD id, const void *data, ULONG bytes) {
  if (!document || !data) return E_POINTER;
  if (id == 0 || id >= kValueCount) return E_FAIL;
  if (id == QVPROF_APPOPTIONS && bytes >= 4) {
    // The file types follow the option, whether or not the value can be stored.
    DWORD options = 0;
    std::copy_n(static_cast<const BYTE *>(data), 4, reinterpret_cast<BYTE *>(&options));
    bool wanted = (options & QVOPT_REGISTERFILETYPES) != 0;
    if (wanted != FileTypesRegistered()) RegisterFileTypes(wanted);
  }
  NodeRef element(ValueElement(document, id, true));
  if (!element.p) return S_FALSE;
  if (kValues[id].binary) {
    String text;
    HexEncode(static_cast<const BYTE *>(data), bytes, text);
    return element.p->SetText(text.Text(), -1);
  }
  const auto *text = static_cast<const WCHAR *>(data);
  ULONG n = 0;
  while (n < bytes / 2 && text[n]) ++n;  // up to the closing zero when there is one
  return element.p->SetText(text, static_cast<int>(n));
}

// ---- document-level section entries (binary, kept as hexadecimal text) ----
namespace {
IQVXmlNode *SectionEntry(IQVXmlDocument *document, const WCHAR *section, const WCHAR *entry, bool create) {
  NodeRef config(ConfigElement(document, create));
  NodeRef holder(Child(document, config.p, u"Section", u"name", section, create));
  if (!holder.p) return nullptr;
  IQVXmlNode *found = FindDescendantElement(holder.p, u"Entry", u"name", entry, Heap());
  if (found || !create) return found;
  return Child(document, holder.p, u"Entry", u"name", entry, true);
}
}  // namespace

HRESULT ProfileGetSectionBinary(IQVXmlDocument *document, const WCHAR *section, const WCHAR *entry,
                                tArr<BYTE> &bytes) try {
  // Emptied before the checks, so the caller finds no old bytes whatever the answer.
  bytes.RemoveAll();
  if (!document || !section || !entry) return E_POINTER;
  NodeRef element(SectionEntry(document, section, entry, false));
  if (!element.p) return S_FALSE;
  std::u16string text;  // an entry without text holds no bytes
  if (ReadText(element.p, text)) HexDecode(text.c_str(), static_cast<ULONG>(text.size()), bytes);
  return S_OK;
} catch (...) {
  return E_OUTOFMEMORY;
}

HRESULT ProfileSetSectionBinary(IQVXmlDocument *document, const WCHAR *section, const WCHAR *entry, const BYTE *data,
                                ULONG size) try {
  // Null data is accepted with size 0, which stores an entry without bytes.
  if (!document || !section || !entry || (!data && size)) return E_POINTER;
  String text;
  HexEncode(data, size, text);
  NodeRef element(SectionEntry(document, section, entry, true));
  if (!element.p) return E_FAIL;
  return element.p->SetText(text.Text(), -1);
} catch (...) {
  return E_OUTOFMEMORY;
}

// ---- the profile object ----
iProfile::iProfile() = default;

// Close saves before anything is torn down. The script array got this profile as its owner and a
// script may still hold it, so it is detached rather than just forgotten.
iProfile::~iProfile() {
  Close();
  if (scriptPaths) {
    scriptPaths->Detach();
    scriptPaths = nullptr;
  }
}

// Tool and menu interfaces come from the extra-tools page and the XML interface from the document,
// both E_NOINTERFACE while that object is missing; these return early because the object called
// counts its own reference. The profile's own interfaces reach the AddRef at the end.
HRESULT iProfile::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IProfileW)) {
    *ppv = static_cast<IProfileW *>(this);
  } else if (IsEqualGuid(riid, IID_IHelpSystem)) {
    *ppv = static_cast<IHelpSystem *>(this);
  } else if (IsEqualGuid(riid, IID_IToolCommands) || IsEqualGuid(riid, IID_IContextMenu)) {
    // the extra-tools page's: it counts, labels and starts the tools
    IPropertyPage *tools = pages[kExtraToolsPage];
    return tools ? tools->QueryInterface(riid, ppv) : E_NOINTERFACE;
  } else if (IsEqualGuid(riid, IID_INode)) {
    *ppv = static_cast<INode *>(static_cast<biNode *>(this));
  } else if (IsEqualGuid(riid, IID_IQVXmlDocument)) {
    if (!document) return E_NOINTERFACE;
    return document->QueryInterface(riid, ppv);
  } else if (IsEqualGuid(riid, IID_IInternalDataChange)) {
    *ppv = static_cast<IInternalDataChange *>(this);
  } else if (IsEqualGuid(riid, IID_IProfileObjectCreator)) {
    *ppv = static_cast<IProfileObjectCreator *>(this);
  } else if (IsEqualGuid(riid, IID_IInterfaceHookeable)) {
    *ppv = static_cast<IInterfaceHookeable *>(this);
  } else {
    return bDispatch::QueryInterface(riid, ppv);
  }
  AddRef();
  return S_OK;
}

bool iProfile::EnsureDocument() {
  if (document) return true;
  return SUCCEEDED(CreateFromGetClassObject(&document, modules.LoadDependentModule(kXmlDomModule),
                                            IID_IQVXmlDocument)) &&
         document;
}

std::u16string iProfile::ModuleFolder() const { return FolderOf(modulePath); }

// Both paths have to be stored before the folder search and the loading, since named folders are
// derived from the module path. A missing folder is told to the user in a message box and gives
// E_FAIL.
HRESULT iProfile::Initialize(const WCHAR *program, const WCHAR *corePath) {
  modulePath = corePath ? corePath : u"";
  programPath = program ? program : u"";
  std::u16string folder = FindProfileFolder(programPath, modulePath);
  if (!IsDirectory(folder)) {
    CPrintParam params;
    params.AddString(folder.c_str());
    MessageBoxW(GetActiveWindow(), CoreTexts().FormatString(IDS_USERDATA_NOT_FOUND, params),
                CoreTexts().GetString(IDS_PROGRAM_ERROR), MB_OK | MB_ICONERROR);
    return E_FAIL;
  }
  SetProfileFile(Join(folder, u"QVFront.xml").c_str());
  // Load clears file when an unreadable file could not be moved aside; there is then nothing to
  // save to, and starting fails.
  return file.empty() ? E_FAIL : S_OK;
}

// The order counts: Save writes the old document under the old name, and only then do the folder
// list, the name and the document change. The same path again does nothing, not even a reload. An
// empty path saves and leaves the profile without a file.
void iProfile::SetProfileFile(const WCHAR *path) {
  std::u16string next = path ? path : u"";
  if (next == file) return;
  Save();
  folders.clear();
  file = next;
  ReleaseInterface(document);
  Load();
}

// Ends in one of four ways: without a file name or document nothing is loaded; a readable profile
// is taken; an unreadable file is moved aside and a new profile written; or it cannot be moved and
// the profile works without a file. A file that does not exist leads to the new profile as well.
void iProfile::Load() {
  setAside.clear();
  if (file.empty() || !EnsureDocument()) return;
  bool exists = GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES;
  bool loaded = false;
  iStreamFile *stream = new iStreamFile(nullptr, false);
  // The texts are read as they were written (a value may begin or end with spaces), and the
  // layout between the tags as well, so that a file read and saved again stays the same.
  if (stream->Open(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE) == 0)
    loaded = SUCCEEDED(document->Load(stream, QVXML_KEEP_SPACE));
  stream->Release();
  if (loaded) {
    // Well-formed XML without the profile's root element is another program's file: taking it
    // would write a second root into it.
    NodeRef config(ConfigElement(document, false));
    loaded = config.p != nullptr;
  }
  if (loaded) {
    ReadNamedFolders();
    LoadPageSettings(nullptr);
    return;
  }
  if (exists) {
    // A file that cannot be read is the user's data all the same: it is put aside under
    // a new name, never written over.
    for (int k = 1; k < 100 && setAside.empty(); ++k) {
      // For QVFront.xml the names tried are QVFront.xml.unreadable, then QVFront.xml.unreadable.2
      // up to .99. Without flags the move fails on an existing target, so an earlier file set
      // aside stays.
      WCHAR suffix[24];
      WcsFormat(suffix, 24, k == 1 ? u".unreadable" : u".unreadable.%i", k);
      std::u16string aside = file + suffix;
      if (GetFileAttributesW(aside.c_str()) == INVALID_FILE_ATTRIBUTES &&
          MoveFileExW(file.c_str(), aside.c_str(), 0))
        setAside = aside;
    }
    if (setAside.empty()) {
      file.clear();  // it could not be moved: work without a file rather than lose it
      ReleaseInterface(document);
      return;
    }
  }
  // The document may hold parts of the failed load, so it is emptied before the default folders
  // are put in and written out.
  document->Clear();
  folders.clear();
  CompleteNamedFolders(nullptr);
  Save();
  LoadPageSettings(nullptr);
}

HRESULT iProfile::Save() {
  // This also keeps a profile whose file name was cleared from being written anywhere.
  if (!document || file.empty()) return S_FALSE;
  // Connection texts may hold credentials: a new profile file is the user's alone.
  SECURITY_ATTRIBUTES ownerOnly;
  QvOwnerOnlySecurity(&ownerOnly);
  return SaveXmlDocumentToFile(document, file.c_str(), &ownerOnly);
}

// The empty name makes SetProfileFile save the current document. It returns early when no file was
// set, so the release at the end covers a document left over in that case.
void iProfile::Close() {
  SetProfileFile(u"");
  ReleasePagesAndHook();
  ReleaseInterface(termSource);
  ReleaseInterface(document);
}

// Rebuilds the list from the document, so the folders held in memory are dropped.
// CompleteNamedFolders then fills gaps and may append entries, which is why the sorting follows
// it.
void iProfile::ReadNamedFolders() {
  NodeRef paths(PageElement(document, kPagePaths, false));
  folders.clear();
  if (!paths.p) {
    CompleteNamedFolders(nullptr);
    SortFolders();
    return;
  }
  for (IQVXmlNode *element = FindChildElement(paths.p, nullptr, u"Path", nullptr, nullptr, Heap()); element;) {
    std::u16string name, path, opt;
    if (ReadAttribute(element, u"name", name)) {
      ReadText(element, path);
      // Bit 0 of the stored options is cleared: opt 7 gives 6. Without the attribute the flags are
      // 0.
      DWORD flags = ReadAttribute(element, u"opt", opt) ? ParseNumber(opt, false) & ~1u : 0;
      int known = -1;
      for (int k = 0; k < kWellKnownCount; ++k)
        if (name == kWellKnown[k]) known = k;
      folders.push_back({name, path, flags, known});
    }
    // The search goes on from the present element, so that one is released after the next was
    // found.
    IQVXmlNode *following = FindChildElement(paths.p, element, u"Path", nullptr, nullptr, Heap());
    element->Release();
    element = following;
  }
  CompleteNamedFolders(paths.p);
  SortFolders();
}

// Adds the well-known folders that are missing, gives entries without an existing folder a place,
// and writes each path back to the document. A null element makes it create the Paths page itself.
void iProfile::CompleteNamedFolders(IQVXmlNode *pathsElement) {
  NodeRef own;
  if (!pathsElement) {
    own.Reset(PageElement(document, kPagePaths, true));
    pathsElement = own.p;
  }
  for (int k = 0; k < kWellKnownCount; ++k)
    if (!FindFolder(kWellKnown[k])) folders.push_back({kWellKnown[k], u"", 0, k});
  std::u16string profileFolder = FolderOf(file);
  std::u16string parent = FolderOf(ModuleFolder());
  for (NamedFolder &entry : folders) {
    // A path that exists is left alone. With the module at C:/QV/bin/core.dll, Binaries64 becomes
    // C:/QV/bin and Help becomes C:/QV/Help; Binaries and External keep what they had, and others
    // with a plain name get a folder inside the profile folder.
    if (!IsDirectory(entry.path)) {
      if (entry.name == u"Binaries64") {
        entry.path = ModuleFolder();
      } else if (entry.name == u"Help" || entry.name == u"External64") {
        entry.path = Join(parent, entry.name.c_str());
      } else if (entry.name != u"Binaries" && entry.name != u"External" && !profileFolder.empty() &&
                 IsPlainFolderName(entry.name)) {
        std::u16string made = Join(profileFolder, entry.name.c_str());
        if (!IsDirectory(made)) CreateDirectoryW(made.c_str(), nullptr);
        if (IsDirectory(made)) entry.path = made;
      }
    }
    NodeRef element(Child(document, pathsElement, u"Path", u"name", entry.name.c_str(), true));
    if (element.p) element.p->SetText(entry.path.c_str(), static_cast<int>(entry.path.size()));
  }
}

// Compares exactly, upper and lower case included. The pointer is good until the list grows, is
// sorted or cleared.
iProfile::NamedFolder *iProfile::FindFolder(const WCHAR *name) {
  for (NamedFolder &entry : folders)
    if (entry.name == name) return &entry;
  return nullptr;
}

void iProfile::SortFolders() {
  std::sort(folders.begin(), folders.end(), [](const NamedFolder &a, const NamedFolder &b) { return a.name < b.name; });
}

IQVXmlNode *iProfile::FindSection(const WCHAR *section, bool create) {
  if (!document) return nullptr;
  NodeRef config(ConfigElement(document, create));
  return Child(document, config.p, u"Section", u"name", section, create);
}

IQVXmlNode *iProfile::FindEntry(const WCHAR *section, const WCHAR *entry, bool create) {
  NodeRef holder(FindSection(section, create));
  if (!holder.p) return nullptr;
  IQVXmlNode *found = FindDescendantElement(holder.p, u"Entry", u"name", entry, Heap());
  if (found || !create) return found;
  return Child(document, holder.p, u"Entry", u"name", entry, true);
}

HRESULT iProfile::ReadEntryText(const WCHAR *section, const WCHAR *entry, std::u16string &text) {
  NodeRef element(FindEntry(section, entry, false));
  return element.p && ReadText(element.p, text) ? S_OK : S_FALSE;
}

// ---- IProfileW ----
HRESULT iProfile::ReadBinary(const WCHAR *section, const WCHAR *entry, BYTE *data, ULONG *size) try {
  if (!data || !size || !section || !entry) return E_POINTER;
  std::u16string text;
  if (ReadEntryText(section, entry, text) != S_OK) {
    *size = 0;
    return S_OK;
  }
  tArr<BYTE> decoded;
  HexDecode(text.c_str(), static_cast<ULONG>(text.size()), decoded);
  ULONG room = *size;
  // As much as fits is copied and the full size reported: 10 stored bytes with room for 4 give 4
  // bytes, size 10 and S_FALSE. A missing entry gives size 0 and S_OK.
  std::copy_n(decoded.Items(), std::min<ULONG>(room, decoded.Count()), data);
  *size = decoded.Count();
  return decoded.Count() > room ? S_FALSE : S_OK;
} catch (...) {
  return E_OUTOFMEMORY;
}

HRESULT iProfile::SetBinary(const WCHAR *section, const WCHAR *entry, const BYTE *data, ULONG *size) try {
  if (!data || !size || !section || !entry) return E_POINTER;
  String text;
  HexEncode(data, *size, text);
  NodeRef element(FindEntry(section, entry, true));
  // The method answers S_OK even when nothing was stored: the caller tells by the size, which
  // becomes the number of hexadecimal digits, 8 for 4 bytes, or 0 on failure.
  bool stored = element.p && SUCCEEDED(element.p->SetText(text.Text(), -1));
  *size = stored ? *size * 2 : 0;
  return S_OK;
} catch (...) {
  return E_OUTOFMEMORY;
}

HRESULT iProfile::ReadString(const WCHAR *section, const WCHAR *entry, WCHAR *buffer, ULONG *size) try {
  if (!section || !entry || !buffer || !size) return E_POINTER;
  std::u16string text;
  if (ReadEntryText(section, entry, text) != S_OK) {
    *size = 0;
    return S_OK;
  }
  // A longer text is cut to the room, and no closing zero is written; the size tells how many
  // characters are good.
  ULONG n = std::min<ULONG>(*size, static_cast<ULONG>(text.size()));
  std::copy_n(text.data(), n, buffer);
  *size = n;
  return S_OK;
} catch (...) {
  return E_OUTOFMEMORY;
}

HRESULT iProfile::SetString(const WCHAR *section, const WCHAR *entry, const WCHAR *text) try {
  if (!section || !entry || !text) return E_POINTER;
  NodeRef element(FindEntry(section, entry, true));
  bool stored = element.p && SUCCEEDED(element.p->SetText(text, -1));
  // An empty text is stored too, but answered with S_FALSE like a failure.
  return stored && *text ? S_OK : S_FALSE;
} catch (...) {
  return E_OUTOFMEMORY;
}

HRESULT iProfile::ReadBinaryAlloc(IMalloc *allocator, const WCHAR *section, const WCHAR *entry, BYTE **data,
                                 ULONG *size) try {
  if (!allocator) return E_INVALIDARG;
  if (!data || !size || !section || !entry) return E_POINTER;
  *data = nullptr;
  std::u16string text;
  bool found = ReadEntryText(section, entry, text) == S_OK;
  // Half the text's length suffices, as two digits make a byte; the extra 32 keep the request
  // above zero for a missing entry, which gives a block and size 0. The block then belongs to the
  // caller, who frees it with the same allocator.
  auto *block = static_cast<BYTE *>(allocator->Alloc(text.size() / 2 + 32));
  if (!block) return E_OUTOFMEMORY;
  tArr<BYTE> decoded;
  if (found) HexDecode(text.c_str(), static_cast<ULONG>(text.size()), decoded);
  std::copy_n(decoded.Items(), decoded.Count(), block);
  *data = block;
  *size = decoded.Count();
  return S_OK;
} catch (...) {
  return E_OUTOFMEMORY;
}

HRESULT iProfile::ReadPath(const WCHAR *name, WCHAR *buffer, ULONG *size) {
  if (!buffer || !size) return E_POINTER;
  if (!name) return E_INVALIDARG;
  const NamedFolder *entry = FindFolder(name);
  if (!entry) {
    if (*size > 0) buffer[0] = 0;
    *size = 0;
    return S_FALSE;
  }
  ULONG n = static_cast<ULONG>(entry->path.size());
  // The size asked for includes the closing zero and the size answered on success does not: a path
  // of 20 characters needs 21 and reports 20.
  if (n + 1 > *size) {
    // A cut folder would name another folder: nothing is copied.
    if (*size > 0) buffer[0] = 0;
    *size = n + 1;
    return TYPE_E_BUFFERTOOSMALL;
  }
  std::copy_n(entry->path.data(), n, buffer);
  buffer[n] = 0;
  *size = n;
  // A known folder without a path answers S_FALSE like an unknown one.
  return n ? S_OK : S_FALSE;
}

HRESULT iProfile::ReadValue(DWORD id, void *buffer, ULONG bytes) {
  if (!document) return buffer ? S_FALSE : E_POINTER;
  try {
    HRESULT hr = ProfileGetValue(document, id, buffer, bytes);
    if (hr != S_OK || (id != QVPROF_HELPURLFILTER && id != QVPROF_STARTPAGE)) return hr;
    std::u16string expanded = ExpandPlaceholders(static_cast<const WCHAR *>(buffer), nullptr, nullptr);
    if (expanded.size() + 1 > bytes / 2) return TYPE_E_BUFFERTOOSMALL;  // the buffer keeps the text as stored
    std::copy_n(expanded.c_str(), expanded.size() + 1, static_cast<WCHAR *>(buffer));
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

// Reads one attribute of the plug-in's element: which 0 is its color, 1 its check. The size must
// be at least 4 and becomes 4. A plug-in or attribute that is missing gives E_INVALIDARG.
HRESULT iProfile::GetPluginValue(REFCLSID clsid, DWORD which, DWORD *value, ULONG *size) try {
  if (!value || !size) return E_POINTER;
  if (which > 1) return E_INVALIDARG;
  if (*size <= 3) return TYPE_E_BUFFERTOOSMALL;
  WCHAR id[39];
  GuidToString(clsid, id, 39);
  NodeRef page(PageElement(document, kPagePlugins, false));
  NodeRef plugin(Child(document, page.p, u"Plugin", u"clsid", id, false));
  std::u16string text;
  if (!plugin.p || !ReadAttribute(plugin.p, which == 0 ? u"color" : u"check", text)) return E_INVALIDARG;
  // A color starting with # is hexadecimal: #FF0000 gives 16711680; without it the digits are
  // decimal.
  bool hex = which == 0 && !text.empty() && text[0] == '#';
  *value = ParseNumber(hex ? text.substr(1) : text, hex);
  *size = 4;
  return S_OK;
} catch (...) {
  return E_OUTOFMEMORY;
}

// ---- IInternalDataChange ----
HRESULT iProfile::Reload(IUnknown *, IUnknown *host) try {
  ReleasePages();
  if (document) ReadNamedFolders();
  LoadPageSettings(host);
  return S_OK;
} catch (...) {
  return E_OUTOFMEMORY;
}

HRESULT iProfile::SetValue(DWORD id, const void *data, ULONG bytes) try {
  if (!document) return data ? S_FALSE : E_POINTER;
  return ProfileSetValue(document, id, data, bytes);
} catch (...) {
  return E_OUTOFMEMORY;
}

// Changes the list in memory and not the document's Path element. A new name is marked with its
// well-known index or -1, then sorted in.
HRESULT iProfile::SetPath(const WCHAR *name, const WCHAR *path) try {
  if (!name || !path) return E_INVALIDARG;
  if (NamedFolder *entry = FindFolder(name)) {
    entry->path = path;
    return S_OK;
  }
  int known = -1;
  for (int k = 0; k < kWellKnownCount; ++k)
    if (SameText(name, kWellKnown[k])) known = k;
  folders.push_back({name, path, 0, known});
  SortFolders();
  return S_OK;
} catch (...) {
  return E_OUTOFMEMORY;
}

// ---- the hook ----
bool iProfile::HookActive() { return hook && hook->IsSuspended() == S_OK; }

// The pattern of the five Get methods: read, then show the answer to an active hook, whose own
// result is ignored. A missing entry is S_OK with size 0 and so reaches the hook; a cut answer
// with S_FALSE does not.
HRESULT iProfile::GetBinary(const WCHAR *section, const WCHAR *entry, BYTE *data, ULONG *size) {
  HRESULT hr = ReadBinary(section, entry, data, size);
  if (hr != S_OK || !HookActive()) return hr;
  hook->AfterGetBinary(section, entry, data, size);
  return S_OK;
}

HRESULT iProfile::GetString(const WCHAR *section, const WCHAR *entry, WCHAR *buffer, ULONG *size) {
  HRESULT hr = ReadString(section, entry, buffer, size);
  if (hr != S_OK || !HookActive()) return hr;
  hook->AfterGetString(section, entry, buffer, size);
  return S_OK;
}

HRESULT iProfile::GetBinaryAlloc(IMalloc *allocator, const WCHAR *section, const WCHAR *entry, BYTE **data,
                                 ULONG *size) {
  HRESULT hr = ReadBinaryAlloc(allocator, section, entry, data, size);
  if (hr != S_OK || !HookActive()) return hr;
  hook->AfterGetBinaryAlloc(allocator, section, entry, data, size);
  return S_OK;
}

// Unknown and empty folders answer S_FALSE, so the hook sees none of them.
HRESULT iProfile::GetPath(const WCHAR *name, WCHAR *buffer, ULONG *size) {
  HRESULT hr = ReadPath(name, buffer, size);
  if (hr != S_OK || !HookActive()) return hr;
  hook->AfterGetPath(name, buffer, size);
  return S_OK;
}

HRESULT iProfile::GetValue(DWORD id, void *buffer, ULONG bytes) {
  HRESULT hr = ReadValue(id, buffer, bytes);
  if (hr != S_OK || !HookActive()) return hr;
  hook->AfterGetValue(id, buffer, bytes);
  return S_OK;
}

// The old hook is released before the new object is looked at, so a null object or one without
// IProfileHookW leaves no hook at all.
HRESULT iProfile::SetHook(IUnknown *object) {
  ReleaseInterface(hook);
  if (!object) return S_FALSE;
  IProfileHookW *found = nullptr;
  if (FAILED(object->QueryInterface(IID_IProfileHookW, reinterpret_cast<void **>(&found))) || !found)
    return E_NOINTERFACE;
  hook = found;
  return S_OK;
}

HRESULT iProfile::RemoveHook(IUnknown *) {
  ReleaseInterface(hook);
  return S_OK;
}

void iProfile::ReleasePagesAndHook() {
  ReleasePages();
  ReleaseInterface(hook);
}

// ---- the default term source ----
namespace {
// The first source of the enumeration whose plug-in is of that class and that opens.
IRecordSetQV *OpenFrom(IEnumShareData *plugIns, bool active, REFCLSID clsid, const WCHAR *connection) {
  // The static casts below rest on active: the caller has to pass an enumerator obtained for the
  // matching interface, or the call would go through the wrong table of methods. Counting to
  // 100000 ends an enumeration that never does.
  IRecordSetQV *opened = nullptr;
  for (int guard = 0; guard < 100000 && !opened; ++guard) {
    IExchangeData *source = nullptr;
    ULONG fetched = 0;
    HRESULT hr = active ? static_cast<IEnumShareDataActive *>(plugIns)->NextActive(
                              1, IID_IExchangeData, reinterpret_cast<void **>(&source), &fetched)
                        : static_cast<IEnumShareDataInactive *>(plugIns)->NextInactive(
                              1, IID_IExchangeData, reinterpret_cast<void **>(&source), &fetched);
    if (hr != S_OK || fetched != 1 || !source) {
      if (source) source->Release();
      break;
    }
    IPersist *persist = nullptr;
    CLSID id{};
    bool same = SUCCEEDED(source->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist))) && persist &&
                SUCCEEDED(persist->GetClassID(&id)) && IsEqualGuid(id, clsid);
    if (persist) persist->Release();
    if (same) {
      IUnknown *info = nullptr;
      // Opened for its information and let go at once; the result does not decide, the record set
      // opened next does.
      if (SUCCEEDED(source->OpenSource(connection, IID_IExchangeDataInfo, reinterpret_cast<void **>(&info))) && info)
        info->Release();
      if (FAILED(source->OpenSource(connection, IID_IRecordSetQV, reinterpret_cast<void **>(&opened))))
        opened = nullptr;
    }
    source->Release();
  }
  return opened;
}
}  // namespace

HRESULT iProfile::CreateObject(IUnknown *host, DWORD kind, REFIID riid, void **out) try {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (kind != PROFILE_OBJECT_TERMSOURCE) return E_NOINTERFACE;
  // The earlier source goes even when the request then fails, for instance on a null host.
  ReleaseInterface(termSource);
  if (!host) return E_INVALIDARG;
  CLSID clsid{};
  std::u16string connection;
  if (!document || ProfileGetValue(document, QVPROF_DEFAULTCLSID, &clsid, sizeof(clsid)) != S_OK ||
      !ReadTextValue(QVPROF_OPENCOMMAND, connection))
    return E_FAIL;
  IEnumShareData *plugIns = nullptr;
  if (FAILED(host->QueryInterface(IID_IEnumShareData, reinterpret_cast<void **>(&plugIns))) || !plugIns)
    return E_FAIL;
  IEnumShareDataActive *active = nullptr;
  // Active plug-ins come first; the inactive ones are tried when none of these opened the
  // connection.
  if (SUCCEEDED(plugIns->QueryInterface(IID_IEnumShareDataActive, reinterpret_cast<void **>(&active))) && active) {
    active->Reset();
    termSource = OpenFrom(active, true, clsid, connection.c_str());
    active->Release();
  }
  IEnumShareDataInactive *inactive = nullptr;
  if (!termSource &&
      SUCCEEDED(plugIns->QueryInterface(IID_IEnumShareDataInactive, reinterpret_cast<void **>(&inactive))) &&
      inactive) {
    inactive->Reset();
    termSource = OpenFrom(inactive, false, clsid, connection.c_str());
    inactive->Release();
  }
  plugIns->Release();
  // The caller gets a reference of its own; the profile keeps its one until the next request for a
  // term source or Close.
  return termSource ? termSource->QueryInterface(riid, out) : E_NOINTERFACE;
} catch (...) {
  return E_OUTOFMEMORY;
}

// Gives the whole text, where ProfileGetValue cuts it to the caller's buffer. Binary values are
// refused, as their text is hexadecimal.
bool iProfile::ReadTextValue(DWORD id, std::u16string &text) {
  if (!document || id == 0 || id >= kValueCount || kValues[id].binary) return false;
  NodeRef element(ValueElement(document, id, false));
  return element.p && ReadText(element.p, text);
}

// ---- script members ----
namespace {
constexpr const WCHAR *kProfileMembers = u"Path,UserLevel";

// A class identifier's text in its braced or bare form, upper-cased; empty when it is none.
std::u16string CanonicalClsid(const WCHAR *text) {
  std::u16string s = text ? text : u"";
  // 38 characters are the braced form, 36 the bare one; anything else gives an empty text.
  if (s.size() == 38 && s.front() == '{' && s.back() == '}') s = s.substr(1, 36);
  if (s.size() != 36) return {};
  for (size_t i = 0; i < s.size(); ++i) {
    WCHAR c = s[i];
    // Groups of 8, 4, 4, 4 and 12 digits put the dashes here; a dash elsewhere or a digit in a
    // dash's place refuses the text.
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash != (c == '-')) return {};
    if (dash) continue;
    if (c >= 'a' && c <= 'f') s[i] = static_cast<WCHAR>(c - 32);
    else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return {};
  }
  return s;
}
}  // namespace

std::u16string iProfile::AdminKey() const { return InstallationValue(programPath, modulePath, u"AdminKey"); }

HRESULT iProfile::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  return FindDispIDInList(name, grfdex, id, 0, kProfileMembers);
}

HRESULT iProfile::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                           IServiceProvider *caller) try {
  switch (IndexFromDispId(id)) {
    case 0: return PathMember(result);
    case 1: return UserLevelMember(params, result);
    default: return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  }
} catch (...) {
  return E_OUTOFMEMORY;
}

HRESULT iProfile::PathMember(VARIANT *result) {
  if (!result) return S_OK;
  if (!scriptPaths) scriptPaths = new (std::nothrow) iDispatchPropArray(0, this);
  return VariantSetDispatch(result, scriptPaths ? scriptPaths->AsDispatch() : nullptr);
}

int iProfile::DispatchPropRead(int, const WCHAR *name, tArr<WCHAR> &text) {
  WCHAR path[1024];
  ULONG size = 1024;
  // Reads through GetPath, so scripts see what the hook made of it. Unknown, empty and overlong
  // paths give 0; the text goes out without a closing zero, and the length is the return value.
  if (GetPath(name, path, &size) != S_OK || size >= 1024) return 0;
  text.SetSize(size);
  std::copy_n(path, size, text.Items());
  return static_cast<int>(size);
}

// An argument asks for a new level, and the level in force is then read back and answered either
// way, so a refused request shows as the old number. Levels 0 to 3 need nothing more, 4 to 99 also
// the key; other numbers change nothing.
HRESULT iProfile::UserLevelMember(DISPPARAMS *params, VARIANT *result) {
  if (params && params->cArgs >= 1) {
    int mode = GetDispArgInt(0, params, -1);
    bool allowed = mode >= 0 && mode < 4;
    if (mode >= 4 && mode < 100 && params->cArgs >= 2) {
      // The higher modes need this installation's own key; without one they stay closed.
      String given;
      std::u16string key = CanonicalClsid(AdminKey().c_str());
      // The test for an empty key matters: a text that is no class identifier also becomes empty,
      // so without it a missing key would match any malformed one.
      allowed = !key.empty() && SUCCEEDED(GetDispArgText(1, params, given, u"")) &&
                CanonicalClsid(given.Text()) == key;
    }
    if (allowed) {
      DWORD value = static_cast<DWORD>(mode);
      SetValue(QVPROF_USERMODE, &value, 4);
    }
  }
  DWORD mode = 0;
  if (GetValue(QVPROF_USERMODE, &mode, 4) != S_OK) return E_FAIL;
  return VariantSetInt(result, static_cast<INT>(mode));
}

bool ReadXmlAttribute(IQVXmlNode *node, const WCHAR *name, std::u16string &value) {
  return ReadAttribute(node, name, value);
}
