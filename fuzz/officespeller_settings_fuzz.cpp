// Fuzz target: arbitrary bytes as the office speller's settings document. The page's load
// values read "CheckState" and the "dict" paths; the list holds no empty path and no two
// paths equal ignoring the case of A to Z, the check state only its two bits; saved and
// loaded into a new plug-in the state and the list come back the same, and a second load
// into the live plug-in adds nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "document.h"
#include "plugin.h"
#include "streams/streammem.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

IQVXmlDocument *Load(const void *data, size_t size) {
  IQVXmlDocument *document = new iQVXmlDocument(nullptr);
  IStream *stream = nullptr;
  CreateStreamOnMemory(nullptr, &stream);
  ULONG written = 0;
  if (size) stream->Write(data, static_cast<ULONG>(size), &written);
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  HRESULT hr = document->Load(stream, 0);
  stream->Release();
  if (FAILED(hr)) {
    document->Release();
    return nullptr;
  }
  return document;
}

IQVXmlNode *FirstElement(IQVXmlDocument *document) {
  IQVXmlNode *root = nullptr, *node = nullptr;
  INode *first = nullptr;
  if (FAILED(document->GetRoot(&root)) || !root) return nullptr;
  if (SUCCEEDED(root->GetFirstChild(&first)) && first) {
    first->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&node));
    first->Release();
  }
  root->Release();
  return node;
}

bool SameAsciiCase(const std::u16string &a, const std::u16string &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = char16_t(x - 32);
    if (y >= u'a' && y <= u'z') y = char16_t(y - 32);
    if (x != y) return false;
  }
  return true;
}

void CheckList(const std::vector<std::u16string> &list) {
  for (size_t i = 0; i < list.size(); ++i) {
    Check(!list[i].empty());
    for (size_t j = i + 1; j < list.size(); ++j) Check(!SameAsciiCase(list[i], list[j]));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The first byte picks the user mode.
  static const DWORD kModes[] = {0, 1, 2, 4, 5, 100};
  DWORD mode = size ? kModes[data[0] % 6] : 5;
  IQVXmlDocument *document = Load(data, size);
  if (!document) return 0;
  IQVXmlNode *node = FirstElement(document);
  if (node) {
    auto *check = new iQVOfficeSpeller;
    check->SetUserMode(mode);
    check->LoadValues(document, node);
    Check(check->CheckState() <= 3);
    if (mode == 0 || mode == 1 || mode == 100) Check(check->CheckState() == 0);
    CheckList(check->Dictionaries());
    std::vector<std::u16string> loaded = check->Dictionaries();
    check->LoadValues(document, node);
    Check(check->Dictionaries() == loaded);

    IQVXmlDocument *saved = new iQVXmlDocument(nullptr);
    {
      IQVXmlNode *root = nullptr, *element = nullptr;
      if (SUCCEEDED(saved->GetRoot(&root)) && root &&
          SUCCEEDED(saved->CreateElement(u"MSOspell", root, &element)) && element) {
        check->SaveValues(saved, element);
        auto *again = new iQVOfficeSpeller;
        again->SetUserMode(mode);
        again->LoadValues(saved, element);
        Check(again->CheckState() == check->CheckState());
        Check(again->Dictionaries() == loaded);
        static_cast<IPlugIn *>(again)->Release();
      }
      if (element) element->Release();
      if (root) root->Release();
      saved->Release();
    }
    static_cast<IPlugIn *>(check)->Release();
    node->Release();
  }
  document->Release();
  return 0;
}
