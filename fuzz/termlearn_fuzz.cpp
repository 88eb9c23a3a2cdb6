// Fuzz target: the terminology learner's table and run. The input is cut at 0xFF 0xFE
// marks into a table file's bytes, the text of an embedded "table" element and side
// texts, each side text led by two bytes of term start and length. The table goes
// through the load rule, the element through the settings; then Begin, Emit of every side
// with the language module's en-US parse table (its class words, and once without them),
// Commit, the prune and the write of the table. Nothing may read past a side's text or
// its class words, and every answer of Emit is S_OK or S_FALSE.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "languageobject.h"
#include "objects/alloc.h"
#include "plugin.h"
#include "xml/xmldocument.h"

namespace {

std::vector<std::string> Split(const uint8_t *data, size_t size) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < size; ++i) {
    if (i + 1 < size && data[i] == 0xFF && data[i + 1] == 0xFE && parts.size() < 12) {
      parts.emplace_back();
      ++i;
      continue;
    }
    parts.back().push_back(static_cast<char>(data[i]));
  }
  return parts;
}

std::u16string Wide(const std::string &bytes) {
  std::u16string out;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    out.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
  return out;
}

const std::filesystem::path &Folder() {
  static const std::filesystem::path folder = [] {
    auto f = std::filesystem::temp_directory_path() / ("termlearn_fuzz_" + std::to_string(::getpid()));
    std::filesystem::create_directories(f);
    return f;
  }();
  return folder;
}

void Settings(iQVPlugIn *learner, const std::string &embedded) {
  IQVXmlDocument *document = nullptr;
  if (NewXmlDocument(&document) != S_OK || !document) return;
  std::string xml = "<termlearn><table>" + embedded + "</table></termlearn>";
  IStream *stream = nullptr;
  if (CreateStreamOnHGlobal(nullptr, TRUE, &stream) == S_OK && stream) {
    stream->Write(xml.data(), static_cast<ULONG>(xml.size()), nullptr);
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    if (document->Load(stream, 0) == S_OK) {
      IQVXmlNode *root = nullptr;
      INode *first = nullptr;
      IQVXmlNode *node = nullptr;
      if (document->GetRoot(&root) == S_OK && root && root->GetFirstChild(&first) == S_OK && first &&
          first->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&node)) == S_OK && node) {
        learner->OnLoadValues(document, node);
        learner->OnSaveValues(document, node);
      }
      if (node) node->Release();
      if (first) first->Release();
      if (root) root->Release();
    }
    stream->Release();
  }
  document->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 16) return 0;
  const std::vector<std::string> parts = Split(data, size);
  IParseTable *language = qvfuzz::Language();
  auto *learner = new iQVPlugIn;
  if (parts.size() > 1) Settings(learner, parts[1]);
  const auto file = Folder() / "table.tlearn";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << parts[0];
  }
  learner->LoadTableFile(file.u16string().c_str(), true);
  learner->SetMinimalOccurrences(1);
  learner->Begin();
  iMallocHeap heap;
  for (size_t p = 2; p < parts.size(); ++p) {
    const std::string &part = parts[p];
    if (part.size() < 2) continue;
    const uint32_t start = static_cast<uint8_t>(part[0]);
    const int32_t length = static_cast<int8_t>(part[1]);
    // An exact copy of the side text on the heap, so that any read past it is caught.
    const std::u16string wide = Wide(part.substr(2));
    std::vector<char16_t> text(wide.begin(), wide.end());
    DWORD *classes = nullptr;
    ULONG count = 0;
    if (language)
      language->ClassifyText(text.data(), static_cast<int>(text.size()), &heap, &classes, &count);
    for (int withClasses = 0; withClasses < 2; ++withClasses) {
      LEARN_ERROR e{};
      e.size = sizeof e;
      e.parts = LEARN_PART_FIRST | (withClasses ? LEARN_PART_SECOND : 0u);
      LEARN_ERROR_SIDE &s = e.side[0];
      s.text = text.empty() ? nullptr : text.data();
      s.textLength = static_cast<uint32_t>(text.size());
      s.termStart = start;
      s.termLength = length;
      s.flags = LEARN_SIDE_TEXT | LEARN_SIDE_TERMLENGTH;
      if (withClasses && classes && language) {
        s.classes = classes;
        s.language = language;
        s.flags |= LEARN_SIDE_CLASSES | LEARN_SIDE_LANGUAGE;
      }
      const HRESULT hr = learner->Emit(GUID_NULL, &e);
      if (hr != S_OK && hr != S_FALSE) std::abort();
    }
    if (classes) heap.Free(classes);
  }
  learner->Commit();
  learner->Table()->Prune();
  learner->SaveTableFile((Folder() / "out.tlearn").u16string().c_str());
  learner->Release();
  return 0;
}
