// An XLIFF 1.1 document made from the segments of another import filter: one group with
// one translation unit per segment; markup tags found in the texts become bpt and ept
// elements with numbered ids.
#include "xliffplugin.h"

#include <string>
#include <vector>
#include "langtag.h"
#include "objects/guarded.h"
#include "streams/streammem.h"
#include "objects/decimaltext.h"

namespace {
bool IsLetter(WCHAR c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// The colon directly follows 9 in the character table, so this range takes in the digits and the
// colon of prefixed names.
bool IsNameChar(WCHAR c) { return IsLetter(c) || (c >= '0' && c <= ':') || c == '_'; }

// One tag found in a text.
struct SASTAG {
  // The name points into the scanned text and is not terminated there; it ends at the first
  // character that IsNameChar rejects. The text must outlive the tag. An id of 0 means not yet
  // numbered.
  size_t start, length;
  const WCHAR *name;
  ULONG id;
  DWORD flags;  // bit 0: closing tag
};

// Positions count from 0 and lengths include both brackets: "a<b>c</b>" gives a tag at 1 of length
// 3 and a closing one at 5 of length 4.
std::vector<SASTAG> FindTags(const WCHAR *text, size_t n) {
  std::vector<SASTAG> tags;
  for (size_t i = 0; i < n; ++i) {
    if (text[i] != '<' || i + 1 >= n) continue;
    bool closing = text[i + 1] == '/' && i + 2 < n && IsLetter(text[i + 2]);
    // A bracket not followed by a letter, or by a slash and a letter, is plain text, as in "1 <5".
    if (!closing && !IsLetter(text[i + 1])) continue;
    size_t j = i + 1;
    while (j < n && text[j] != '>' && text[j] != '<') ++j;
    // A second opening bracket before the closing one makes the first plain text, and the scan
    // goes on behind it: "a<b <i>" yields only "<i>".
    if (j >= n || text[j] != '>') continue;
    tags.push_back({i, j - i + 1, text + i + (closing ? 2 : 1), 0, closing ? 1u : 0u});
    i = j;
  }
  return tags;
}

// Both names must end at the same place, so "b" matches "b class" but not "br". Case matters.
bool SameName(const WCHAR *a, const WCHAR *b) {
  for (;; ++a, ++b) {
    bool endA = !IsNameChar(*a), endB = !IsNameChar(*b);
    if (endA || endB) return endA && endB;
    if (*a != *b) return false;
  }
}

// A new document starts from a declaration of UTF-8, the encoding XLIFF files are
// exchanged in; a document the declaration cannot be loaded into stays as it came.
void DeclareUtf8(IQVXmlDocument *doc) {
  static const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  iMallocHeap *heap = new iMallocHeap;
  auto *seed = new iStreamMem(heap, nullptr);
  ULONG written = 0;
  LARGE_INTEGER start{};
  if (SUCCEEDED(seed->Write(kDeclaration, sizeof kDeclaration - 1, &written)) &&
      SUCCEEDED(seed->Seek(start, STREAM_SEEK_SET, nullptr)) && doc->Load(seed, 0) != S_OK)
    doc->Clear();
  // The stream goes before the heap it was made on.
  seed->Release();
  heap->Release();
}

// A null parent gives null, so a chain of elements can be built without a check at each step: one
// failure carries through to the last.
IQVXmlNode *NewElement(IQVXmlDocument *doc, IQVXmlNode *parent, const WCHAR *name) {
  IQVXmlNode *node = nullptr;
  if (!parent || FAILED(doc->CreateElement(name, parent, &node))) return nullptr;
  return node;
}

// Empty stretches make no node, so adjacent tags have nothing between them.
void AppendRaw(IQVXmlDocument *doc, IQVXmlNode *element, const WCHAR *text, size_t n) {
  if (!n) return;
  if (IQVXmlNode *raw = NewElement(doc, element, u"$Raw")) {
    raw->SetText(text, static_cast<int>(n));
    raw->Release();
  }
}

// The element's content from a foreign text; counter: the last tag id given.
void FillElement(IQVXmlDocument *doc, IQVXmlNode *element, const WCHAR *text, ULONG &counter) {
  size_t n = std::char_traits<char16_t>::length(text);
  std::vector<SASTAG> tags = FindTags(text, n);
  // Without tags the text is set on the element directly. With tags, raw nodes alternate with bpt
  // and ept: for "a<b>c</b>" and a counter of 4 the content is "a", bpt 5, "c", ept 5, and the
  // counter ends at 5.
  if (tags.empty()) {
    element->SetText(text, static_cast<int>(n));
    return;
  }
  size_t position = 0;
  for (size_t k = 0; k < tags.size(); ++k) {
    SASTAG &tag = tags[k];
    AppendRaw(doc, element, text + position, tag.start - position);
    // A closing tag matched by an earlier opening one already has its id. One without a partner
    // gets a fresh number here and still becomes an ept.
    if (!tag.id) {
      tag.id = ++counter;
      if (!(tag.flags & 1)) {
        for (size_t m = k + 1; m < tags.size(); ++m) {
          // The search stops at the next unnumbered tag of the same name, and only a closing one
          // takes over the id. In "<b><b></b>" the first tag keeps 1 alone, and the other two
          // share 2.
          if (tags[m].id || !SameName(tags[m].name, tag.name)) continue;
          if (tags[m].flags & 1) tags[m].id = tag.id;
          break;
        }
      }
    }
    if (IQVXmlNode *mark = NewElement(doc, element, (tag.flags & 1) ? u"ept" : u"bpt")) {
      mark->SetAttribute(u"id", DecimalText(tag.id).c_str(), -1);
      mark->SetText(text + tag.start, static_cast<int>(tag.length));
      mark->Release();
    }
    // The next raw stretch starts right behind this tag; after the loop, what remains behind the
    // last tag is appended.
    position = tag.start + tag.length;
  }
  AppendRaw(doc, element, text + position, n - position);
}
}  // namespace

HRESULT bXLIFFImportPlugin::CopyFrom(IImportFilter *other, const COPY_OPTIONS *options) {
  if (!other) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    // The cast selects the import filter's Close; being virtual, the call still reaches a derived
    // filter's override.
    static_cast<IImportFilter *>(this)->Close();
    IQVXmlDocument *fresh = nullptr;
    if (FAILED(NewDocument(&fresh)) || !fresh) return E_FAIL;
    DeclareUtf8(fresh);
    IQVXmlNode *root = nullptr;
    if (FAILED(fresh->GetRoot(&root)) || !root) {
      fresh->Release();
      return E_FAIL;
    }
    // Null options, or a structure smaller than expected, count as no flags at all. The later
    // reads of options depend on this, as each is made only when its flag is set.
    DWORD flags = options && options->size >= sizeof(COPY_OPTIONS) ? options->flags : 0;
    ULONG first = (flags & COPY_FIRST) ? options->first : 0;
    ULONG end = (flags & COPY_END) ? options->end : ~0u;
    ULONG count = 0;
    // The end is exclusive and is cut to the segment count: first 2 and end 10 with 5 segments
    // copy 2, 3 and 4. If the count is unavailable, the loop runs until GetSegment stops answering
    // S_OK.
    if (SUCCEEDED(other->GetSegmentCount(&count)) && count < end) end = count;
    std::u16string sourceTag = (flags & COPY_SOURCELANG) ? LanguageTag(options->sourceLcid) : u"";
    std::u16string targetTag = (flags & COPY_TARGETLANG) ? LanguageTag(options->targetLcid) : u"";
    // The segments get the strings from textSet, because the local tags end with this call.
    const WCHAR *sourceLanguage = textSet.Add(sourceTag.c_str());
    const WCHAR *targetLanguage = textSet.Add(targetTag.c_str());

    // The new segments are gathered here and replace the filter's own only at the end.
    CSegmentDataXLF made;
    IQVXmlNode *xliff = NewElement(fresh, root, u"xliff");
    if (xliff) {
      xliff->SetAttribute(u"version", u"1.1", -1);
      xliff->SetAttribute(u"xmlns", u"urn:oasis:names:tc:xliff:document:1.1", -1);
    }
    IQVXmlNode *file = NewElement(fresh, xliff, u"file");
    if (file) {
      file->SetAttribute(u"source-language", sourceTag.c_str(), -1);
      file->SetAttribute(u"target-language", targetTag.c_str(), -1);
      file->SetAttribute(u"original", u"", -1);
      file->SetAttribute(u"datatype", u"text;UTF-8", -1);
    }
    IQVXmlNode *body = NewElement(fresh, file, u"body");
    // The other filter allocates its texts and attribute words from this heap, and they are freed
    // to it after each segment.
    iMallocHeap *foreign = new iMallocHeap;
    ULONG counter = 0;
    for (ULONG i = first; body && i < end; ++i) {
      WCHAR *texts[2] = {};
      DWORD *marks[2] = {};
      // A segment that cannot be read ends the copy, but those already made are kept and the
      // method still succeeds.
      if (other->GetSegment(i, foreign, &texts[0], &marks[0], &texts[1], &marks[1]) != S_OK) {
        for (int k = 0; k < 2; ++k) {
          foreign->Free(texts[k]);
          foreign->Free(marks[k]);
        }
        break;
      }
      // Entries are numbered by their place in the new document, not in the other filter: with a
      // first of 10, segment 10 gets index 0 and id 1.
      size_t index = made.Count();
      made.Grow(index + 1, sourceLanguage, targetLanguage);
      if (IQVXmlNode *group = NewElement(fresh, body, u"group")) {
        if (IQVXmlNode *unit = NewElement(fresh, group, u"trans-unit")) {
          unit->SetAttribute(u"id", DecimalText(index + 1).c_str(), -1);
          CSegmentDataXLF::SetNode(made.units, index, unit);
          const WCHAR *names[2] = {u"source", u"target"};
          std::vector<IQVXmlNode *> *sides[2] = {&made.sources, &made.targets};
          for (int k = 0; k < 2; ++k) {
            if (IQVXmlNode *element = NewElement(fresh, unit, names[k])) {
              // One counter serves both sides and all segments, so tag ids do not repeat within
              // the document: "<b>x</b>" on both sides of the first segment gives 1 in the source
              // and 2 in the target.
              FillElement(fresh, element, texts[k] ? texts[k] : u"", counter);
              CSegmentDataXLF::SetNode(*sides[k], index, element);
              element->Release();
            }
          }
          unit->Release();
        }
        group->Release();
      }
      for (int k = 0; k < 2; ++k) {
        foreign->Free(texts[k]);
        foreign->Free(marks[k]);
      }
    }
    foreign->Release();
    for (IQVXmlNode *node : {body, file, xliff, root})
      if (node) node->Release();
    // The document is adopted before its segments are taken over, so the filter already holds the
    // tree that their nodes belong to.
    AdoptDocument(fresh);
    fresh->Release();
    segments.TakeOver(made);
    return S_OK;
  });
}
