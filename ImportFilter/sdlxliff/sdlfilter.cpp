// The SDL XLIFF filter: recognition, opening with its walk modes and settings, the
// machine-translation property, error ids and the module's texts.
#include "sdlfilter.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include "automation/dispargs.h"
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "objects/strings.h"
#include "pluginshell/settingsstring.h"
#include "resultpage.h"
#include "xmlfile.h"

namespace {
const ERRORID_ROW kErrorRows[] = {
    {nullptr, 0},  // head row
    {u"2.2.1.3", 1020},
    {u"2.2.1.4", 1017},
    {u"2.2.1.5", 1019},
    {u"2.2.2.4", 1018},
};

// Accepts a document whose root element xliff carries "sdl:version" or "xmlns:sdl".
class CWalkSDLValid final : public bUnk, public INodeWalk {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    // INodeWalk is a second base with its own address in the object, so the pointer must come from
    // the cast; other interfaces are left to bUnk.
    if (ppv && IsEqualGuid(riid, IID_INodeWalk)) {
      *ppv = static_cast<INodeWalk *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Enter(INode *node) override {
    // The first call is for the node the walk starts from: the comma expression sets the flag and
    // returns 0, and only later nodes are tested.
    if (!entered) return entered = true, 0;
    IQVXmlNode *x = nullptr;
    if (!node || FAILED(node->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&x))) || !x) return 1;
    WCHAR name[256];
    ULONG size = 256;
    // The terminator is set after GetName and before the comparison, so a name that fills the
    // buffer is still read within its 256 units.
    if (SUCCEEDED(x->GetName(name, &size)) && (name[255] = 0, std::u16string_view(name) == u"xliff")) {
      std::u16string value;
      // Either attribute is enough for Accepted, which asks only for a nonzero value.
      if (ReadAttribute(x, u"sdl:version", &heap, value)) bits |= 1;
      if (ReadAttribute(x, u"xmlns:sdl", &heap, value)) bits |= 2;
    }
    x->Release();
    return 1;
  }
  HRESULT Leave(INode *) override { return 0; }
  bool Accepted() const { return bits != 0; }

 private:
  iMallocHeap heap;
  bool entered = false;
  DWORD bits = 0;
};

// Only a is folded, and only for A to Z, so b must be given in lower case: "MT" equals "mt", but a
// "mt" does not equal a b of "MT".
bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char16_t>(a[i] + 32) : a[i];
    if (x != b[i]) return false;
  }
  return true;
}
}  // namespace

// Built on first use, so the factory, itself a static object, does not depend on the order in
// which statics are set up.
bMultiLangModule &SdlXliffTexts() {
  static bMultiLangModule texts;
  return texts;
}

// ---- the filter ------------------------------------------------------------------------------

iQVSdlXliffFilter::iQVSdlXliffFilter() : bXLIFFImportPlugin(u"qvxlfi", &SdlXliffTexts()), errorIds(kErrorRows) {
  walkFlags = bXLFNodeWalk::kSdlRevisions;
  errorTable = &errorIds;
  // Both reference tag checks start switched on.
  SetRefTagSettings(true, true);
}

// Called here because tagDefs still exists; the base destructor could no longer reach this class's
// Close.
iQVSdlXliffFilter::~iQVSdlXliffFilter() { Close(); }

// Leaves score alone and returns S_FALSE for another extension. The extension alone scores 1, even
// if the file cannot be loaded; a root with SDL attributes scores 2. It also sets sdlExtension,
// which Open relies on.
HRESULT iQVSdlXliffFilter::CanOpen(const WCHAR *path, LONG *score) {
  if (!score) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    if (!PathHasExtension(path, u"sdlxliff")) return S_FALSE;
    sdlExtension = 1;
    *score = 1;
    IQVXmlDocument *document = LoadFilePrefix(path);
    if (!document) return S_OK;
    IQVXmlNode *root = nullptr;
    if (SUCCEEDED(document->GetRoot(&root)) && root) {
      auto *valid = new CWalkSDLValid;
      if (root->Walk(valid) != E_FAIL && valid->Accepted()) *score = 2;
      // The walker deletes itself with its last reference, so Accepted has to be read before this.
      valid->Release();
      root->Release();
    }
    document->Release();
    return S_OK;
  });
}

// Depends on fields that Open sets before it calls the base's Open. The two bits are independent
// and may both be set.
DWORD iQVSdlXliffFilter::WalkMode() {
  DWORD mode = 0;
  if (skipUnits) mode |= CWalkBuildArray::kHonourTranslate;
  if (sdlExtension) mode |= CWalkBuildArray::kOnlySegDefs;
  return mode;
}

HRESULT iQVSdlXliffFilter::Open(const WCHAR *path, IProgress *progress) {
  return Guarded([&]() -> HRESULT {
    Close();
    // CanOpen only ever sets this flag, so the value from an earlier file must be cleared first.
    sdlExtension = 0;
    if (!path) return E_POINTER;
    LONG score = 0;
    // Called for its effect on sdlExtension; the score is not used.
    CanOpen(path, &score);
    // Without a stored setting an SDL XLIFF file leaves its untranslatable units out.
    if (sdlExtension) skipUnits = 1;
    HRESULT hr = bXLIFFImportPlugin::Open(path, progress);
    // Needs the document loaded by the base's Open, so it runs last and only on S_OK.
    if (hr == S_OK) tagDefs.Build(Document());
    return hr;
  });
}

HRESULT iQVSdlXliffFilter::Close() {
  // Cleared before the base closes the document that tagDefs was built from.
  tagDefs.Clear();
  return bXLIFFImportPlugin::Close();
}

HRESULT iQVSdlXliffFilter::BeginProcessing(IUnknown *list, IProgress *) { return BeginRun(list, true); }

HRESULT iQVSdlXliffFilter::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_QVSdlXliffFilter;
  return S_OK;
}

// ---- segment properties ------------------------------------------------------------------

bool iQVSdlXliffFilter::MachineTranslated(ULONG index) {
  IQVXmlNode *definition = FindDefinition(index);
  if (!definition) return false;
  std::u16string origin;
  // The segment's own origin decides first. If it is not mt, the sdl:prev-origin below it is
  // asked, so a segment with origin "interactive" and a previous origin "MT" still counts as
  // machine-translated.
  bool mt = ReadAttribute(definition, u"origin", Heap(), origin) && EqualsNoCase(origin, u"mt");
  if (!mt) {
    auto *find = new CWalkFindNode(u"sdl:prev-origin", 0);
    IQVXmlNode *previous = nullptr;
    find->Find(definition, &previous);
    find->Release();
    if (previous) {
      mt = ReadAttribute(previous, u"origin", Heap(), origin) && EqualsNoCase(origin, u"mt");
      previous->Release();
    }
  }
  definition->Release();
  return mt;
}

// Answers id 18 itself and leaves the others to the base. The buffer size is in bytes and must be
// at least 4; when it is smaller, buffer and size stay unchanged.
HRESULT iQVSdlXliffFilter::GetProperty(ULONG index, DWORD id, void *buffer, ULONG *size) {
  if (id != 18) return bXLIFFImportPlugin::GetProperty(index, id, buffer, size);
  if (!buffer || !size) return E_POINTER;
  if (index >= Segments().Count()) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    int32_t value = MachineTranslated(index) ? 1 : 0;
    if (*size < sizeof(int32_t)) return TYPE_E_BUFFERTOOSMALL;
    std::memcpy(buffer, &value, sizeof value);
    *size = sizeof(int32_t);
    return S_OK;
  });
}

// ---- settings and script members -----------------------------------------------------------

void iQVSdlXliffFilter::OnLoadValues(IQVXmlDocument *doc, IQVXmlNode *element) {
  if (!element) return;
  bXLIFFImportPlugin::OnLoadValues(doc, element);
  WCHAR text[256] = {};
  // A setting that cannot be read counts as 1. Otherwise the lowest bit decides: "0" and "2" give
  // 0, "1" and "3" give 1.
  skipUnits = ReadSettingString(*this, doc, element, u"skipunit_transno", text, 256) != S_OK ? 1 : WStrToInt(text) & 1;
}

void iQVSdlXliffFilter::OnSaveValues(IQVXmlDocument *doc, IQVXmlNode *element) {
  if (!element) return;
  bXLIFFImportPlugin::OnSaveValues(doc, element);
  // Written as "1" or "0", which OnLoadValues reads back unchanged.
  WriteSettingString(*this, doc, element, u"skipunit_transno", skipUnits ? u"1" : u"0");
}

// ---- the settings page ---------------------------------------------------------------------

namespace {
// These must match the control ids in the settings page's dialog.
enum : int { kValidateBox = 101, kOneErrorBox = 102, kSkipBox = 103 };
}  // namespace

void iQVSdlXliffFilter::FillControls(HWND window) {
  CheckDlgButton(window, kValidateBox, ValidateRefTags() ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(window, kOneErrorBox, OneErrorRefTags() ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(window, kSkipBox, skipUnits ? BST_CHECKED : BST_UNCHECKED);
}

// The reverse of FillControls. It changes only the fields in memory; OnSaveValues writes skipUnits
// to the settings.
void iQVSdlXliffFilter::ReadControls(HWND window) {
  SetRefTagSettings(IsDlgButtonChecked(window, kValidateBox) == BST_CHECKED,
                    IsDlgButtonChecked(window, kOneErrorBox) == BST_CHECKED);
  skipUnits = IsDlgButtonChecked(window, kSkipBox) == BST_CHECKED ? 1 : 0;
}
