// Whether a document is checked at all: the suffixes of its name and its data type looked
// up in the outside tag editor's "TagValidate.ini" beside the module.
#include <vector>
#include <win32/nls.h>
#include <win32/profile.h>
#include "lang/multilang.h"
#include "objects/strings.h"
#include "plugin.h"
#include "streams/streamfile.h"
#include "texts.h"
#include "windows/xmlfind.h"
#include "xml/xmldocument.h"

namespace {
constexpr DWORD kLoadOptions = 0x6A;

// The key's value in the section: -1 when absent or empty, else 1 for "check", 0 otherwise.
int IniDecision(const WCHAR *ini, const WCHAR *section, const WCHAR *key) {
  WCHAR value[32] = {};
  if (!GetPrivateProfileStringW(section, key, u"", value, 32, ini) || !value[0]) return -1;
  return WStrToInt(value) == 1 ? 1 : 0;
}

// The document's "DataType" from its front matter; empty when it cannot be read.
std::u16string DocumentDataType(const WCHAR *path) {
  std::u16string type;
  IQVXmlDocument *document = nullptr;
  if (FAILED(NewXmlDocument(&document)) || !document) return type;
  auto *file = new iStreamFile(nullptr, false);
  if (file->Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE) == 0 &&
      document->Load(file, kLoadOptions) == S_OK) {
    const WCHAR *const steps[] = {u"TRADOStag", nullptr, nullptr, u"FrontMatter", nullptr, nullptr,
                                  u"UserSettings", nullptr, nullptr};
    IQVXmlNode *settings = nullptr;
    if (XmlFindNode(document, nullptr, steps, 9, &settings, FALSE) == S_OK && settings) {
      WCHAR *value = nullptr;
      ULONG length = 0;
      iMallocHeap *heap = new iMallocHeap;
      if (settings->GetAttribute(u"DataType", heap, &value, &length) == S_OK && value)
        type.assign(value, std::min<ULONG>(length, 515));
      if (value) heap->Free(value);
      heap->Release();
      settings->Release();
    }
  }
  file->Release();
  document->Release();
  return type;
}
}  // namespace

std::u16string iQVPlugIn::ValidateIniPath() {
  WCHAR folder[516] = {};
  int n = MarkupTexts().GetModuleFolder(folder, 516);
  std::u16string path(folder, static_cast<size_t>(n > 0 ? n : 0));
  if (!path.empty() && path.back() != u'/' && path.back() != u'\\') path += u'/';
  return path + u"TagValidate.ini";
}

bool iQVPlugIn::DecideDocument(const WCHAR *ini, const WCHAR *document) {
  if (!ini || !document) return false;
  bool checked = false;
  auto apply = [&](int decision) {
    if (decision >= 0) checked = decision == 1;
  };
  apply(IniDecision(ini, u"Extension", u"*.*"));
  // The keys are formed from an upper-cased copy; the document is opened by its own name.
  std::u16string upper(document);
  if (!upper.empty()) CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
  size_t folderEnd = upper.find_last_of(u"\\/");
  size_t first = folderEnd == std::u16string::npos ? 0 : folderEnd + 1;
  for (size_t i = upper.size(); i-- > first;) {
    if (upper[i] != u'.') continue;
    std::u16string key = u"*." + upper.substr(i + 1);
    apply(IniDecision(ini, u"Extension", key.c_str()));
  }
  if (!checked) return false;
  std::u16string type = DocumentDataType(document);
  if (!type.empty()) apply(IniDecision(ini, u"DataType", type.c_str()));
  return checked;
}
