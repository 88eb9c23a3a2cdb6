// Fuzz target: the user-defined errors' settings node. The input is read as a settings
// document; its first element goes through LoadAnnotations, a run checks segments 0 to 9
// of short texts into an error list that requires every target range to lie inside the
// target, SaveAnnotations writes the node back (and a fresh object must load what was
// written), and GetErrorText answers identifiers taken from the input's "id" attributes
// and from dotted runs of its text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "../tests/platform/support/errorlistbase.h"
#include "lang/multilang.h"
#include "plugin.h"
#include "settings/settingstext.h"
#include "streams/streammem.h"
#include "texts.h"
#include "xml/xmldocument.h"

namespace {

class CCheckingList final : public qvtest::CErrorListBase {
 public:
  HRESULT AddError(const ERROR_INFO *info) override {
    if ((info->flags & ERRINFO_TARGETRANGE) &&
        (info->targetStart < 0 || info->targetStart > info->targetEnd || uint32_t(info->targetEnd) > targetLength))
      std::abort();
    if (!info->errorId || !info->value || !info->errorType) std::abort();
    ++findings;
    return S_OK;
  }
  uint32_t targetLength = 0;
  size_t findings = 0;
};

IQVXmlDocument *Read(const uint8_t *data, size_t size, IQVXmlNode **node) {
  *node = nullptr;
  IQVXmlDocument *document = nullptr;
  if (FAILED(NewXmlDocument(&document)) || !document) return nullptr;
  IStream *stream = nullptr;
  CreateStreamOnMemory(nullptr, &stream);
  ULONG written = 0;
  stream->Write(data, static_cast<ULONG>(size), &written);
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  HRESULT hr = document->Load(stream, 0);
  stream->Release();
  IQVXmlNode *root = nullptr;
  INode *first = nullptr;
  if (SUCCEEDED(hr) && SUCCEEDED(document->GetRoot(&root)) && root && SUCCEEDED(root->GetFirstChild(&first)) && first)
    first->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(node));
  if (first) first->Release();
  if (root) root->Release();
  return document;
}

void Run(iQVPlugIn *plugin, std::vector<std::u16string> &ids) {
  auto *list = new CCheckingList;
  auto *run = static_cast<IProcessSegments *>(plugin);
  run->BeginRun(list, nullptr);
  run->BeginFile(list, nullptr);
  static const char16_t *kTargets[] = {u"", u"a", u"ab{c}d", u"short text", u"x", u"", u"0123456789", u"y z", u"q",
                                       u"last one"};
  for (uint32_t i = 0; i < 10; ++i) {
    std::u16string target(kTargets[i]);
    SEGMENT_DATA segment{};
    segment.size = sizeof(SEGMENT_DATA);
    segment.index = i;
    segment.source = u"s";
    segment.sourceLength = 1;
    segment.target = target.c_str();
    segment.targetLength = static_cast<uint32_t>(target.size());
    list->targetLength = segment.targetLength;
    run->ProcessSegment(&segment);
  }
  run->EndFile(nullptr);
  run->EndRun(nullptr);
  list->Release();
  for (const auto &type : plugin->Model().Types()) ids.push_back(CUserErrors::MakeId(type.eid));
  WCHAR buffer[8];
  for (const std::u16string &id : ids) {
    for (ULONG room : {0u, 1u, 4u, 8u}) {
      ULONG size = room;
      HRESULT hr = static_cast<IPluginInfoEx *>(plugin)->GetErrorText(id.c_str(), buffer, &size);
      if ((SUCCEEDED(hr) || hr == TYPE_E_BUFFERTOOSMALL) && (size > room || (room && size >= room))) std::abort();
    }
    int enabled = 0;
    static_cast<IPluginInfoEx *>(plugin)->IsErrorEnabled(id.c_str(), &enabled);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool bound = [] {
    UserErrorTexts().Bind(LoadLibraryW(u"QVCustomErrorCheck.dll"));
    return true;
  }();
  (void)bound;
  IQVXmlNode *node = nullptr;
  IQVXmlDocument *document = Read(data, size, &node);
  if (!document) return 0;
  if (node) {
    std::vector<std::u16string> ids;
    // Identifiers: dotted runs of the input's bytes.
    std::u16string run;
    for (size_t i = 0; i <= size; ++i) {
      char c = i < size ? static_cast<char>(data[i]) : ' ';
      if ((c >= '0' && c <= '9') || c == '.') {
        run += static_cast<char16_t>(c);
      } else if (!run.empty()) {
        if (ids.size() < 16) ids.push_back(run);
        run.clear();
      }
    }
    auto *plugin = new iQVPlugIn;
    plugin->LoadAnnotations(document, node);
    Run(plugin, ids);
    if (plugin->SaveAnnotations(document, node) == S_OK) {
      auto *again = new iQVPlugIn;
      again->LoadAnnotations(document, node);
      // The saved form holds the compacted model as it is: the same annotations and types.
      if (again->Model().Items().size() != plugin->Model().Items().size()) std::abort();
      if (again->Model().Types().size() != plugin->Model().Types().size()) std::abort();
      for (size_t i = 0; i < again->Model().Items().size(); ++i) {
        const auto &a = again->Model().Items()[i], &b = plugin->Model().Items()[i];
        if (a.type != b.type || a.segment != b.segment || a.dseek != b.dseek || a.dsize != b.dsize) std::abort();
      }
      Run(again, ids);
      static_cast<IPlugIn *>(again)->Release();
    }
    static_cast<IPlugIn *>(plugin)->Release();
    node->Release();
  }
  document->Release();
  return 0;
}
