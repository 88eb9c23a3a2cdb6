// The XML report's item writer on arbitrary segment texts: UTF-16 source, target, previous
// target and message, the finding's ranges, parts a group of findings marks and change
// items, written as two items of a small report (one with the finding's marks, one with
// the whole texts). The report must parse with QVXmlDom and with libxml2, and the whole
// target must read back as its input after the display rules.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include "document.h"
#include "htmlfakes.h"
#include "items.h"
#include "report.h"
#include "objects/alloc.h"
#include "streams/streammem.h"

namespace {

// Reads the input as little-endian numbers and UTF-16 units. At the end of the data numbers are
// filled up with zeros and texts are cut short, so nothing here can fail: the bytes 34 12 at the
// very end read as 0x1234.
struct Input {
  const uint8_t *data;
  size_t size;
  size_t at = 0;
  uint32_t Take32() {
    uint32_t v = 0;
    for (int i = 0; i < 4 && at < size; ++i) v |= static_cast<uint32_t>(data[at++]) << (8 * i);
    return v;
  }
  uint8_t Take8() { return at < size ? data[at++] : 0; }
  std::u16string Text(size_t units) {
    std::u16string t;
    for (size_t i = 0; i < units && at + 1 < size; ++i, at += 2)
      t.push_back(static_cast<char16_t>(data[at] | (data[at + 1] << 8)));
    return t;
  }
};

// Stands in for the plugin that marks parts of a group of findings. It answers with the same
// fuzzed parts for source and target and for every index, so they need not fit the text they are
// applied to.
class CParts : public bUnk, public IGroupDeltaProvider {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_IGroupDeltaProvider)) {
      *ppv = static_cast<IGroupDeltaProvider *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetTexts(const WCHAR **, const WCHAR **, ULONG) override { return S_OK; }
  HRESULT GetSourceParts(ULONG, IMalloc *a, MERGE_DELTA_ITEM **p, ULONG *n) override { return Hand(a, p, n); }
  HRESULT GetTargetParts(ULONG, IMalloc *a, MERGE_DELTA_ITEM **p, ULONG *n) override { return Hand(a, p, n); }
  std::vector<MERGE_DELTA_ITEM> parts;

 private:
  // The block comes from the caller's allocator and becomes the caller's to free. Without parts
  // the answer is still a success, with a null pointer and a count of 0.
  HRESULT Hand(IMalloc *allocator, MERGE_DELTA_ITEM **out, ULONG *count) {
    *out = nullptr;
    *count = 0;
    if (parts.empty()) return S_OK;
    *out = static_cast<MERGE_DELTA_ITEM *>(allocator->Alloc(parts.size() * sizeof(MERGE_DELTA_ITEM)));
    std::memcpy(*out, parts.data(), parts.size() * sizeof(MERGE_DELTA_ITEM));
    *count = static_cast<ULONG>(parts.size());
    return S_OK;
  }
};

// One finding over the texts; the first row with ranges and a group, the second without.
class CTextList : public htest::CRowList {
 public:
  HRESULT GetError(ULONG index, ERROR_INFO *info) override {
    HRESULT hr = CRowList::GetError(index, info);
    if (hr != S_OK) return hr;
    // The base row's range flags are cleared first, so only the first row can have ranges and the
    // second is written as whole texts. The final comparison relies on that.
    info->flags &= ~(ERRINFO_SOURCERANGE | ERRINFO_TARGETRANGE);
    if (index == 0) {
      info->flags |= ERRINFO_SOURCERANGE | ERRINFO_TARGETRANGE;
      info->sourceStart = ranges[0];
      info->sourceEnd = ranges[1];
      info->targetStart = ranges[2];
      info->targetEnd = ranges[3];
      // Without a provider the group flags stay unset, because they would announce a plugin that
      // is not there.
      if (provider) {
        info->flags |= ERRINFO_PLUGIN | ERRINFO_GROUP;
        info->plugIn = provider;
        info->errorGroup = 1;
      }
    }
    return S_OK;
  }
  int32_t ranges[4] = {};
  // Borrowed: the list neither adds nor drops a reference.
  IUnknown *provider = nullptr;
};

// Indentation and line breaks are switched on, so the report is parsed with white space between
// its elements.
class CProps : public vXMLWriteProps {
 public:
  const WCHAR *GetIndent() override { return u"  "; }
  const WCHAR *GetNewLine() override { return u"\r\n"; }
};

// What a reader gets back of a whole text: the display rules, then what XML carries (an
// unsafe unit as U+FFFD, line ends as line feeds).
std::u16string Expected(const std::u16string &text) {
  // Starts false for an empty text, so only a text made up entirely of display white space takes
  // the branch that makes all of it visible.
  bool blank = !text.empty();
  for (char16_t c : text) blank = blank && IsDisplayWhitespace(c);
  std::u16string shown = RemoveInlineTags(blank ? VisibleWhitespaceAll(text) : DisplayText(text));
  std::u16string out;
  for (size_t i = 0; i < shown.size(); ++i) {
    char16_t c = shown[i];
    // A complete surrogate pair is copied as a unit. Half of a pair falls through to the last
    // branch, where it is judged as a single character.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < shown.size() && shown[i + 1] >= 0xDC00 && shown[i + 1] <= 0xDFFF) {
      out.push_back(c);
      out.push_back(shown[++i]);
    } else if (c == u'\r') {
      out.push_back(u'\n');
      if (i + 1 < shown.size() && shown[i + 1] == u'\n') ++i;
    } else {
      out.push_back(IsXmlUnsafeChar(c) ? u'\uFFFD' : c);
    }
  }
  return out;
}

// Relies on the well-formed UTF-8 that libxml2 returns and does not validate. The first byte tells
// how many follow: E2 96 BA keeps 2 from the first byte, then takes in 0x16 and 0x3A to give
// 0x25BA.
std::u16string FromUtf8(const char *text) {
  std::u16string out;
  const auto *p = reinterpret_cast<const unsigned char *>(text);
  while (*p) {
    uint32_t c = *p++;
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    c &= more == 3 ? 0x07 : more == 2 ? 0x0F : more == 1 ? 0x1F : 0x7F;
    for (int i = 0; i < more && *p; ++i) c = (c << 6) | (*p++ & 0x3F);
    if (c >= 0x10000) {
      // Splits characters above 0xFFFF into two units: 0x1F600 leaves 0xF600, which gives 0xD83D
      // and 0xDE00.
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

// Adds an element before looking at its children and siblings, so the result is in document order
// and the second entry belongs to the second item.
void CollectElements(xmlNode *node, const char *name, std::vector<xmlNode *> &found) {
  for (; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    if (std::strcmp(reinterpret_cast<const char *>(node->name), name) == 0) found.push_back(node);
    CollectElements(node->children, name, found);
  }
}

// Swallows libxml2's messages, which would otherwise be printed for input it complains about.
void Ignore(void *, const char *, ...) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // A static initialiser, so the handler is installed once per process and before the first parse.
  static bool quiet = [] {
    xmlSetGenericErrorFunc(nullptr, Ignore);
    return true;
  }();
  (void)quiet;
  Input in{data, size};
  int format = in.Take8() & 1 ? XMLFORMAT_UTF8 : XMLFORMAT_UTF16;
  auto *list = new CTextList;
  // Any 32-bit values, so ranges may be negative, reversed or far outside the text, and the report
  // must still be well formed.
  for (int32_t &r : list->ranges) r = static_cast<int32_t>(in.Take32());
  size_t lengths[4];
  for (size_t &n : lengths) n = in.Take8();
  uint8_t partCount = in.Take8() % 5, itemCount = in.Take8() % 6;
  auto *provider = new CParts;
  // Values up to 299, while source and target have at most 255 units, so parts can begin or end
  // beyond the text.
  for (uint8_t i = 0; i < partCount; ++i) provider->parts.push_back({in.Take32() % 300, in.Take32() % 300});
  std::vector<DELTA_ITEM> items(itemCount);
  for (DELTA_ITEM &d : items) {
    d.kind = in.Take8() % 3;
    d.start = in.Take32() % 300;
    d.length = in.Take32() % 300;
  }
  // With no parts the provider is not attached, and the first row then has ranges but no group.
  if (partCount) list->provider = static_cast<IGroupDeltaProvider *>(provider);
  std::u16string source = in.Text(lengths[0]), target = in.Text(lengths[1]), previous = in.Text(lengths[2]);
  // Asks for at least as many units as are left, so the message takes up the rest of the input.
  std::u16string message = in.Text(lengths[3] + (size - in.at) / 2);
  htest::Row row;
  row.source = source;
  row.target = target;
  row.message = message;
  // The two rows are identical; CTextList tells them apart by index.
  list->rows = {row, row};

  auto *stream = new htest::CMemoryStream;
  {
    // The inner block ends the lifetime of the writer and the group before the stream and the list
    // they use are released.
    CProps props;
    CXmlOut out(stream, format);
    WriteXmlDeclaration(out, &props, true, true);
    CXmlWriteTag root(&props, &out, u"quorvixreport", 0);
    root.AddAttribute(u"version", message.c_str());
    root.Open();
    CReportGroup group(list, nullptr, nullptr, nullptr);
    // Item 0 exercises ranges and group marks, item 1 the plain texts.
    for (UINT i = 0; i < 2; ++i) {
      CErrorItemView view(i, list, group.GetDeltaGroup(i));
      CXmlWriteTag item(&props, &out, u"erroritem", root.Depth());
      item.Open();
      CXmlWriteTag description(&props, &out, u"description", item.Depth());
      description.AddAttribute(u"value", message.c_str());
      description.Open();
      description.Text(message.c_str(), static_cast<int>(message.size()));
      description.Close();
      WriteSourceElement(&props, out, item.Depth(), view);
      WriteTargetElement(&props, out, item.Depth(), view);
      CXmlWriteTag change(&props, &out, u"change", item.Depth());
      change.Open();
      // The change items were drawn without regard to these texts, so their starts and lengths may
      // lie outside both.
      WriteChangeRuns(&props, out, change.Depth(), items.data(), static_cast<ULONG>(items.size()), previous, target);
      change.Close();
      item.NewLine();
      item.Close();
    }
    root.NewLine();
    root.Close();
    // Must come before the bytes are taken, since output may still be held in the writer.
    if (out.Flush() != S_OK) std::abort();
  }
  std::string bytes = stream->bytes;
  stream->Release();
  provider->Release();
  list->Release();

  // QVXmlDom.
  {
    auto *doc = new iQVXmlDocument(nullptr);
    IStream *memory = nullptr;
    CreateStreamOnMemory(nullptr, &memory);
    ULONG written = 0;
    memory->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    LARGE_INTEGER zero{};
    // After writing, the position is at the end; without going back, Load would find nothing to
    // read.
    memory->Seek(zero, STREAM_SEEK_SET, nullptr);
    if (doc->Load(memory, 0) != S_OK) std::abort();
    memory->Release();
    doc->Release();
  }
  // libxml2, and the whole target of the second item.
  xmlDoc *doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "report.xml", nullptr, XML_PARSE_NONET);
  // Null means that the report is not well-formed XML, whatever texts went into it.
  if (!doc) std::abort();
  std::vector<xmlNode *> targets;
  CollectElements(xmlDocGetRootElement(doc), "target", targets);
  // One target element for each item; another count would mean that an item lost its target or
  // that text was read as markup.
  if (targets.size() != 2) std::abort();
  // Joins the text of all nested elements, so markup inside the target does not matter. The
  // returned buffer is ours to free.
  xmlChar *content = xmlNodeGetContent(targets[1]);
  std::u16string back = FromUtf8(content ? reinterpret_cast<const char *>(content) : "");
  xmlFree(content);
  xmlFreeDoc(doc);
  // The row's target as the list hands it out (up to its first zero).
  std::u16string handed(target.c_str());
  if (back != Expected(handed)) std::abort();
  return 0;
}
