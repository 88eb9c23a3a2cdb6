// Fuzz target: the input split into a TTX document and its ".comments" side file (both
// untrusted; the first two bytes give the document's length share), opened by the TTX
// filter, then every segment, property, attribute and node read as the check run does,
// the comments read and one added; then the editing calls on every segment (coded text,
// tags, formats, position maps, the target written back unchanged and changed), saving
// with the side file, both exports and a copy into a second filter.
// With QV_TTX_FUZZ=settings in the environment the input is the filter's settings node
// instead (an XML document whose root element holds the values and the "DTD" list):
// loaded and saved three times over, and the last two saves must agree.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <win32/oledrag.h>
#include <interfaces/importfilter.h>
#include "coded.h"
#include "objects/alloc.h"
#include "streams/streamfile.h"
#include "settings/settingstext.h"
#include "ttxplugin.h"

namespace {
std::string Folder() {
  static std::string folder = [] {
    char name[] = "/tmp/qv_ttx_fuzz_XXXXXX";
    const char *made = mkdtemp(name);
    return std::string(made ? made : "/tmp");
  }();
  return folder;
}

void WriteFile(const std::string &path, const uint8_t *data, size_t size) {
  FILE *file = std::fopen(path.c_str(), "wb");
  if (!file) return;
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);
}

std::u16string Wide(const std::string &text) { return std::u16string(text.begin(), text.end()); }

void ReadComments(IEnumComments *comments, IMalloc *heap) {
  for (ULONG k = 0;; ++k) {
    WCHAR *text = nullptr;
    ULONG length = 0;
    if (comments->GetComment(k, heap, &text, &length) != S_OK) break;
    heap->Free(text);
  }
  comments->AddComment(u"fuzz", 4);
}

// The editing calls on one segment: coded text, tags behind its placeholders, formats,
// position maps, the read target written back and then a changed one.
void Edit(iQVTTXPlugIn *filter, ULONG index, IMalloc *heap, uint8_t salt) {
  CODED_SEGMENT segment{};
  if (filter->GetCodedTarget(index, heap, &segment) != S_OK) return;
  for (ULONG k = 0; k < segment.sourceLength; ++k) {
    WCHAR *tag = nullptr;
    ULONG length = 0;
    if (filter->GetSourceTag(index, k, 0, heap, &tag, &length) == S_OK) heap->Free(tag);
  }
  for (ULONG k = 0; k < segment.targetLength; ++k) {
    WCHAR *tag = nullptr;
    ULONG length = 0;
    if (filter->GetTargetTag(index, k, 0, heap, &tag, &length) == S_OK) heap->Free(tag);
  }
  SEGMENT_STYLE style{};
  for (ULONG k = 0; k < segment.targetLength; ++k) filter->GetSegmentRecord(segment.targetStyles[k], &style);
  for (int side = 0; side < 2; ++side) {
    DWORD *words = nullptr;
    ULONG count = 0;
    HRESULT hr = side ? filter->GetTargetFormat(heap, index, &words, &count)
                      : filter->GetSourceFormat(heap, index, &words, &count);
    if (hr == S_OK) heap->Free(words);
    std::vector<ULONG> in(count + 2), out(count + 2);
    for (ULONG k = 0; k < in.size(); ++k) in[k] = k;
    if (side)
      filter->MapTargetPositions(index, in.data(), out.data(), static_cast<ULONG>(in.size()));
    else
      filter->MapSourcePositions(index, in.data(), out.data(), static_cast<ULONG>(in.size()));
  }
  filter->SetTarget(index, segment.targetText, segment.targetMarks, segment.targetLength);
  // A changed text: a character dropped or a marker added where the salt says.
  std::u16string text(segment.targetText, segment.targetLength);
  std::vector<DWORD> marks(segment.targetMarks, segment.targetMarks + segment.targetLength);
  size_t at = text.empty() ? 0 : salt % (text.size() + 1);
  if (salt & 1) {
    text.insert(at, 1, (salt & 2) ? kCodedStart : u'x');
    marks.insert(marks.begin() + static_cast<std::ptrdiff_t>(at), (salt & 2) ? kMarkCode : 0);
  } else if (at < text.size()) {
    text.erase(at, 1);
    marks.erase(marks.begin() + static_cast<std::ptrdiff_t>(at));
  }
  filter->SetTarget(index, text.c_str(), marks.data(), static_cast<ULONG>(text.size()));
  for (void *block : {static_cast<void *>(segment.sourceText), static_cast<void *>(segment.sourceMarks),
                      static_cast<void *>(segment.sourceStyles), static_cast<void *>(segment.targetText),
                      static_cast<void *>(segment.targetMarks), static_cast<void *>(segment.targetStyles)})
    heap->Free(block);
}

void Saves(iQVTTXPlugIn *filter) {
  IStream *stream = nullptr;
  CreateStreamOnHGlobal(nullptr, TRUE, &stream);
  if (!stream) return;
  filter->SaveTo(stream, 1, 0);
  filter->SaveAsSource(stream);
  filter->SaveAsTarget(stream);
  stream->Release();
  auto *copy = new iQVTTXPlugIn;
  COPY_OPTIONS options{};
  options.size = sizeof(options);
  copy->CopyFrom(filter, &options);
  copy->Close();
  copy->Release();
}
// The settings element "qvttxi" at the top of the document; null when there is none.
IQVXmlNode *SettingsElement(IQVXmlDocument *doc) {
  IQVXmlNode *root = nullptr;
  if (FAILED(doc->GetRoot(&root)) || !root) return nullptr;
  iMallocHeap heap;
  IQVXmlNode *element = FindChildElement(root, nullptr, u"qvttxi", nullptr, nullptr, &heap);
  root->Release();
  return element;
}

// Saves the filter's settings into a new document: its bytes.
std::string SaveSettings(iQVTTXPlugIn *filter) {
  IQVXmlDocument *doc = nullptr;
  if (FAILED(NewDocument(&doc))) return {};
  IQVXmlNode *root = nullptr, *element = nullptr;
  doc->GetRoot(&root);
  if (root) doc->CreateElement(u"qvttxi", root, &element);
  if (element) filter->OnSaveValues(doc, element);
  std::string bytes;
  IStream *stream = nullptr;
  CreateStreamOnHGlobal(nullptr, TRUE, &stream);
  if (stream && doc->Save(stream) == S_OK) {
    LARGE_INTEGER zero{};
    ULARGE_INTEGER end{};
    stream->Seek(zero, STREAM_SEEK_END, &end);
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    bytes.resize(static_cast<size_t>(end.QuadPart));
    ULONG read = 0;
    if (!bytes.empty()) stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
    bytes.resize(read);
  }
  if (stream) stream->Release();
  if (element) element->Release();
  if (root) root->Release();
  doc->Release();
  return bytes;
}

// Loads the settings node of the document in the file into the filter; false when the
// file is no XML document with a root element.
bool LoadSettings(iQVTTXPlugIn *filter, const std::string &path) {
  IQVXmlDocument *doc = nullptr;
  if (FAILED(NewDocument(&doc))) return false;
  auto *file = new iStreamFile(nullptr, false);
  bool loaded = false;
  if (file->Open(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ) == 0 && doc->Load(file, 0) == S_OK) {
    if (IQVXmlNode *element = SettingsElement(doc)) {
      filter->OnLoadValues(doc, element);
      element->Release();
      loaded = true;
    }
  }
  file->Release();
  doc->Release();
  return loaded;
}

// Loads the bytes of the file into a new filter and saves its settings; false when they
// do not load.
bool Cycle(const std::string &path, std::string &saved) {
  auto *filter = new iQVTTXPlugIn;
  bool loaded = LoadSettings(filter, path);
  if (loaded) saved = SaveSettings(filter);
  filter->Release();
  return loaded;
}

// Loaded and saved three times: what the filter writes must read back to the same save
// (the first round may still normalise, as the XML reader trims text).
void FuzzSettings(const uint8_t *data, size_t size) {
  std::string path = Folder() + "/settings.xml", again = Folder() + "/again.xml";
  WriteFile(path, data, size);
  std::string first, second, third;
  if (!Cycle(path, first)) return;
  WriteFile(again, reinterpret_cast<const uint8_t *>(first.data()), first.size());
  bool reloaded = Cycle(again, second);
  WriteFile(again, reinterpret_cast<const uint8_t *>(second.data()), second.size());
  reloaded = reloaded && Cycle(again, third);
  if (!reloaded || second != third) {
    // QV_TTX_FUZZ_SHOW=folder writes the saves there (first.xml, second.xml, third.xml).
    if (const char *show = std::getenv("QV_TTX_FUZZ_SHOW")) {
      const std::string *saves[] = {&first, &second, &third};
      const char *names[] = {"/first.xml", "/second.xml", "/third.xml"};
      for (int i = 0; i < 3; ++i)
        WriteFile(std::string(show) + names[i], reinterpret_cast<const uint8_t *>(saves[i]->data()), saves[i]->size());
    }
    __builtin_trap();
  }
}

bool SettingsMode() {
  static const bool on = [] {
    const char *mode = std::getenv("QV_TTX_FUZZ");
    return mode && std::strcmp(mode, "settings") == 0;
  }();
  return on;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (SettingsMode()) {
    FuzzSettings(data, size);
    return 0;
  }
  size_t split = size;
  if (size >= 2) {
    split = ((static_cast<size_t>(data[0]) << 8) | data[1]) % (size - 1);
    data += 2;
    size -= 2;
    if (split > size) split = size;
  }
  std::string path = Folder() + "/doc.ttx";
  WriteFile(path, data, split);
  WriteFile(path + ".comments", data + split, size - split);
  std::u16string widePath = Wide(path);

  auto *filter = new iQVTTXPlugIn;
  filter->SetOptions(iQVTTXPlugIn::kAppendExtra | iQVTTXPlugIn::kReportExtra);
  iMallocHeap heap;
  if (filter->Open(widePath.c_str(), nullptr) == S_OK) {
    ULONG count = 0;
    filter->GetSegmentCount(&count);
    for (ULONG i = 0; i <= count; ++i) {
      WCHAR *s = nullptr, *t = nullptr;
      DWORD *sm = nullptr, *tm = nullptr;
      if (filter->GetSegment(i, &heap, &s, &sm, &t, &tm) == S_OK) {
        heap.Free(s);
        heap.Free(t);
        heap.Free(sm);
        heap.Free(tm);
      }
      for (DWORD id = 1; id <= 11; ++id) {
        BYTE buffer[8] = {};
        ULONG bytes = 8;
        if (filter->GetProperty(i, id, buffer, &bytes) == S_OK && id == SEGINFO_COMMENTS) {
          IEnumComments *enumerator = nullptr;
          __builtin_memcpy(&enumerator, buffer, sizeof(enumerator));
          if (enumerator) {
            ReadComments(enumerator, &heap);
            enumerator->Release();
          }
        }
      }
      WCHAR value[16];
      ULONG length = 16;
      filter->GetAttribute(i, u"MatchPercent", value, &length);
      for (ULONG kind = 0; kind < 3; ++kind) {
        IUnknown *node = nullptr;
        if (filter->GetNode(kind, i, IID_IQVXmlNode, reinterpret_cast<void **>(&node)) != S_OK) continue;
        node->Release();
      }
    }
    LCID source = 0, target = 0;
    filter->GetLanguages(nullptr, &source, &target);
    for (ULONG i = 0; i <= count; ++i) Edit(filter, i, &heap, static_cast<uint8_t>(size ? data[i % size] : 0));
    Saves(filter);
  }
  filter->Close();
  filter->Release();
  return 0;
}
