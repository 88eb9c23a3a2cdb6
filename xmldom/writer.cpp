// Saving a document: byte-order mark, declaration and tree through the output cache.
#include "writer.h"

#include <cstring>
#include <new>
#include <string>
#include <win32/nls.h>
#include "convert.h"
#include "document.h"

// ---- the caches ---------------------------------------------------------------------

iSeqStreamCache::iSeqStreamCache(ISequentialStream *stream) : target(stream) {
  if (target) target->AddRef();
}

iSeqStreamCache::~iSeqStreamCache() {
  // The result is lost here, so a caller that must know whether the last bytes arrived calls Flush
  // itself before releasing the cache.
  Flush();
  if (target) target->Release();
}

HRESULT iSeqStreamCache::QueryInterface(REFIID riid, void **ppv) {
  if (ppv && IsEqualGuid(riid, IID_ISequentialStream)) {
    *ppv = static_cast<ISequentialStream *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

// The first failure sticks: it is kept in failure, later calls return it again and nothing more is
// written. The buffer is emptied on each path, so bytes that could not be written are dropped, not
// retried.
HRESULT iSeqStreamCache::Flush() {
  if (!used || FAILED(failure)) {
    used = 0;
    return failure;
  }
  if (!target) {
    failure = E_FAIL;
  } else {
    ULONG written = 0;
    HRESULT hr = target->Write(buffer, used, &written);
    // A target may answer success and still take fewer bytes than it was given; that counts as a
    // full medium.
    if (FAILED(hr))
      failure = hr;
    else if (written < used)
      failure = STG_E_MEDIUMFULL;
  }
  used = 0;
  return failure;
}

void iSeqStreamCache::PutBytes(const BYTE *data, size_t n) {
  while (n && SUCCEEDED(failure)) {
    // A full buffer is flushed only when more bytes are waiting, so data that exactly fills it
    // stays there until the next put or Flush.
    if (used == kSize && FAILED(Flush())) return;
    size_t take = kSize - used < n ? kSize - used : n;
    std::memcpy(buffer + used, data, take);
    used += static_cast<ULONG>(take);
    data += take;
    n -= take;
  }
}

// Success means the bytes were taken into the buffer, not that the target has them; a write error
// can show up later, at Flush. The count reported is all or nothing.
HRESULT iSeqStreamCache::Write(const void *data, ULONG count, ULONG *written) {
  if (!data || !written) return E_POINTER;
  *written = 0;
  if (!target) return E_FAIL;
  if (FAILED(failure)) return failure;
  PutBytes(static_cast<const BYTE *>(data), count);
  if (FAILED(failure)) return failure;
  *written = count;
  return count ? S_OK : S_FALSE;
}

HRESULT iSeqStreamCache::Read(void *out, ULONG count, ULONG *read) {
  if (!out || !read) return E_POINTER;
  *read = 0;
  if (!target) return E_FAIL;
  BYTE *p = static_cast<BYTE *>(out);
  while (count) {
    if (used >= readEnd) {
      used = 0;
      readEnd = 0;
      // A target that claims more than kSize bytes is treated as a failed read, because the copy
      // below would otherwise run past the buffer. Bytes already delivered still count, so a
      // failure halfway answers S_OK with a smaller *read.
      if (FAILED(target->Read(buffer, kSize, &readEnd)) || readEnd == 0 || readEnd > kSize) {
        readEnd = 0;
        break;
      }
    }
    ULONG take = readEnd - used < count ? readEnd - used : count;
    std::memcpy(p, buffer + used, take);
    used += take;
    p += take;
    count -= take;
    *read += take;
  }
  return *read ? S_OK : S_FALSE;
}

void iSeqStreamCache::PutUnits(const WCHAR *units, size_t n) {
  // Little-endian UTF-16, as the byte-order mark says.
  BYTE pair[2];
  while (n && SUCCEEDED(failure)) {
    // An odd number of bytes may stand in the buffer, leaving room for half a unit. Flushing then
    // keeps units whole and makes room for at least one; with room 0 the loop would make no
    // progress.
    if (used + 2 > kSize && FAILED(Flush())) return;
    size_t room = (kSize - used) / 2;
    size_t take = room < n ? room : n;
    for (size_t i = 0; i < take; ++i) {
      pair[0] = static_cast<BYTE>(units[i]);
      pair[1] = static_cast<BYTE>(units[i] >> 8);
      buffer[used++] = pair[0];
      buffer[used++] = pair[1];
    }
    units += take;
    n -= take;
  }
}

// Widens the text in blocks of up to 64 units and hands them to PutUnits, so markup takes the same
// path as the document's text.
void iSeqStreamCache::PutAscii(const char *text) {
  WCHAR units[64];
  while (*text) {
    size_t n = 0;
    while (n < 64 && text[n]) {
      units[n] = static_cast<unsigned char>(text[n]);
      ++n;
    }
    PutUnits(units, n);
    text += n;
  }
}

// Units up to 0xFF are taken as bytes already in the target encoding and go out unchanged: a
// stored é under UTF-8 is the units 0xC3 0xA9 and becomes those two bytes. Larger units are
// encoded here, one character at a time.
void iSeqStreamCacheAnsi::PutUnits(const WCHAR *units, size_t n) {
  for (size_t i = 0; i < n && SUCCEEDED(failure); ++i) {
    WCHAR c = units[i];
    if (c <= 0xFF) {
      if (used == kSize && FAILED(Flush())) return;
      buffer[used++] = static_cast<BYTE>(c);
      continue;
    }
    // A character the stored form did not narrow (a name, or a foreign text).
    UINT cp = c;
    // Both halves of a surrogate pair must come in the same call to be joined. 0xD83D 0xDE00 gives
    // 0x10000 + 0xF400 + 0x200 = 0x1F600, and the ++i uses up the second half.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
      cp = 0x10000 + ((c - 0xD800u) << 10) + (units[++i] - 0xDC00u);
    WCHAR encoded[16];
    WCHAR one[2] = {static_cast<WCHAR>(cp), 0};
    WCHAR pair[2] = {static_cast<WCHAR>(0xD800 + ((cp - 0x10000) >> 10)), static_cast<WCHAR>(0xDC00 + ((cp - 0x10000) & 0x3FF))};
    // One character must encode to no more than 16 units, the size of both arrays, and each of
    // them must fit a byte.
    size_t m = qvxml::EncodeInto(encoding, cp < 0x10000 ? one : pair, cp < 0x10000 ? 1 : 2, encoded);
    BYTE bytes[16];
    for (size_t k = 0; k < m; ++k) bytes[k] = static_cast<BYTE>(encoded[k]);
    PutBytes(bytes, m);
  }
}

HRESULT iSeqStreamCacheAnsi::Write(const void *data, ULONG count, ULONG *written) {
  if (!data || !written) return E_POINTER;
  *written = 0;
  if (!target) return E_FAIL;
  const auto *bytes = static_cast<const BYTE *>(data);
  // The input is little-endian UTF-16. Testing i + 1 keeps the second byte in range: of 5 bytes,
  // the first four are read as two units.
  for (ULONG i = 0; i + 1 < count && SUCCEEDED(failure); i += 2) {
    WCHAR unit = static_cast<WCHAR>(bytes[i] | (bytes[i + 1] << 8));
    PutUnits(&unit, 1);
  }
  if (FAILED(failure)) return failure;
  *written = count;
  return count ? S_OK : S_FALSE;
}

// Only collects: nothing reaches the buffer or the target before Convert. The text is therefore
// converted in one piece, and a surrogate pair split between two calls is whole again.
void iSeqStreamCacheCharset::PutUnits(const WCHAR *units, size_t n) {
  if (FAILED(failure)) return;
  try {
    pending.append(units, n);
  } catch (...) {
    failure = E_OUTOFMEMORY;
  }
}

HRESULT iSeqStreamCacheCharset::Write(const void *data, ULONG count, ULONG *written) {
  if (!data || !written) return E_POINTER;
  *written = 0;
  if (!target) return E_FAIL;
  const auto *bytes = static_cast<const BYTE *>(data);
  for (ULONG i = 0; i + 1 < count && SUCCEEDED(failure); i += 2) {
    WCHAR unit = static_cast<WCHAR>(bytes[i] | (bytes[i + 1] << 8));
    PutUnits(&unit, 1);
  }
  if (FAILED(failure)) return failure;
  *written = count;
  return count ? S_OK : S_FALSE;
}

// Must run after the last PutUnits and before the final Flush. Clearing pending makes a second
// call do nothing, and an empty text leaves the output as it is.
HRESULT iSeqStreamCacheCharset::Convert() {
  if (FAILED(failure) || pending.empty()) return failure;
  // The converter counts in int, so the size is limited before the cast.
  if (pending.size() > 0x3FFFFFFF) return failure = E_OUTOFMEMORY;
  const int units = static_cast<int>(pending.size());
  // The first call has no output buffer and only measures; the second must produce exactly that
  // many bytes, or the save fails.
  const int n = WideCharToEncoding(name.c_str(), ENC_XML_REFERENCES, pending.data(), units, nullptr, 0);
  if (n <= 0) return failure = E_FAIL;
  std::string bytes(static_cast<size_t>(n), '\0');
  if (WideCharToEncoding(name.c_str(), ENC_XML_REFERENCES, pending.data(), units, bytes.data(), n) != n)
    return failure = E_FAIL;
  pending.clear();
  PutBytes(reinterpret_cast<const BYTE *>(bytes.data()), bytes.size());
  return failure;
}

// ---- node output ---------------------------------------------------------------------

namespace {
// Layout is added only when both flags are clear, so flags of 0 mean pretty output.
bool Pretty(DWORD flags) { return !(flags & (iNodeWalkSaveTree::kNoBreaks | iNodeWalkSaveTree::kNoDeclNodes)); }

void Indent(iSeqStreamCache &out, int level, DWORD flags) {
  static const WCHAR kTabs[] = u"\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
  if (!Pretty(flags)) return;
  // Level 40 writes 16, 16 and then 8 tabs; a level of 0 or less writes none.
  for (; level > 16; level -= 16) out.PutUnits(kTabs, 16);
  if (level > 0) out.PutUnits(kTabs, static_cast<size_t>(level));
}

void LineEnd(iSeqStreamCache &out, DWORD flags) {
  if (Pretty(flags)) out.PutAscii("\r\n");
}

// Runs of white space between tags are the layout's own in pretty layout: they are
// replaced by it rather than written beside it, so that pretty output reads back the same.
bool IsLayoutSpace(biQVXmlNode *node) {
  // A raw node without any data passes the test too, since the loop finds nothing against it.
  if (!node->IsRaw()) return false;
  const WCHAR *data = node->Data();
  for (UINT i = 0; i < node->DataLength(); ++i) {
    WCHAR c = data[i];
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  }
  return true;
}

// Line breaks inside an element: when it has children other than one run of text.
bool BreaksInside(biQVXmlNode *node) {
  // A lone run of text must stay tight between its tags, as a line break beside it would be read
  // back as part of the text.
  biQVXmlNode *child = node->FirstChild();
  return child && !(child->IsRaw() && !child->HasNext());
}

void Text(iSeqStreamCache &out, const WCHAR *text) {
  size_t n = 0;
  while (text[n]) ++n;
  out.PutUnits(text, n);
}

// Values are written in the quotes they were read in: apostrophes for a value read in
// apostrophes (it may hold double quotes), double quotes otherwise.
const char *QuoteFor(const WCHAR *value, const iStringHolder *store) {
  // The unit before a value in the loaded text is its opening quote. The comparison with Text()
  // comes first so that value[-1] cannot lie before the text. Values from elsewhere are decided by
  // whether they hold a double quote.
  if (store->InText(value) && value > store->Text() && value[-1] == '\'') return "'";
  for (const WCHAR *p = value; *p; ++p)
    if (*p == '"') return "'";
  return "\"";
}

// Names and values are written just as they are stored; no escaping is done at this point.
void Attributes(biQVXmlNode *node, iSeqStreamCache &out) {
  const iStringHolder *store = node->Context()->store;
  for (UINT i = 0, n = node->AttributeCount(); i < n; ++i) {
    const WCHAR *value = node->AttributeValue(i);
    const char *quote = QuoteFor(value, store);
    out.PutAscii(" ");
    Text(out, node->AttributeName(i));
    out.PutAscii("=");
    out.PutAscii(quote);
    Text(out, value);
    out.PutAscii(quote);
  }
}
}  // namespace

void iNodeWalkSaveTree::WriteStart(biQVXmlNode *node, iSeqStreamCache &out, int indent, DWORD flags) {
  const WCHAR *name = node->Name();
  switch (node->NodeKind()) {
    case biQVXmlNode::kElement:
      Indent(out, indent, flags);
      out.PutAscii("<");
      Text(out, name);
      // The kept text behind the name, closing bracket included, is reused only while it still
      // fits the node. If an element read as <a x="1"/> has since gained a child, startEmpty is
      // true but IsEmpty() is false, so the tag is built anew and closed with a plain bracket.
      if (biQVXmlNode::TagLayout layout = node->Layout(); !layout.start.empty() && layout.startEmpty == node->IsEmpty()) {
        out.PutUnits(layout.start.data(), layout.start.size());
        if (node->IsEmpty()) return;
      } else {
        Attributes(node, out);
        if (node->IsEmpty()) {
          out.PutAscii("/>");
          return;
        }
        out.PutAscii(">");
      }
      if (node->HasData()) out.PutUnits(node->Data(), node->DataLength());
      if (BreaksInside(node)) LineEnd(out, flags);
      return;
    case biQVXmlNode::kComment:
      // Only nodes named with '!' depend on kComments; other nodes of this kind are written in any
      // case.
      if (name[0] == '!' && !(flags & kComments)) return;
      Indent(out, indent, flags);
      out.PutAscii(name[0] == '!' ? "<!--" : "<!");
      // The data must bring its own closing dashes, because only the '>' is added.
      out.PutUnits(node->Data(), node->DataLength());
      out.PutAscii(">");
      LineEnd(out, flags);
      return;
    case biQVXmlNode::kCDATA:
      // Neither this case nor the raw one indents, since white space added here would become part
      // of the content.
      out.PutAscii("<![CDATA[");
      out.PutUnits(node->Data(), node->DataLength());
      out.PutAscii("]]>");
      return;
    case biQVXmlNode::kRaw:
      out.PutUnits(node->Data(), node->DataLength());
      return;
    case biQVXmlNode::kDocProp: {
      out.PutAscii("<");
      Text(out, name);
      if (biQVXmlNode::TagLayout layout = node->Layout(); !layout.start.empty()) {
        out.PutUnits(layout.start.data(), layout.start.size());
      } else {
        Attributes(node, out);
        // The declaration closes with the first character of its own name, so ?xml ends in "?>".
        WCHAR close[2] = {name[0], '>'};
        out.PutUnits(close, name[0] ? 2 : 1);
      }
      if (BreaksInside(node)) LineEnd(out, flags);
      return;
    }
    case biQVXmlNode::kRoot:
      return;
  }
}

void iNodeWalkSaveTree::WriteEnd(biQVXmlNode *node, iSeqStreamCache &out, int indent, DWORD flags) {
  // Empty elements were closed in WriteStart, and the other kinds have no end tag, so calling this
  // for them writes nothing.
  if (node->NodeKind() != biQVXmlNode::kElement || node->IsEmpty()) return;
  // This is the test WriteStart used for its line end, so <a>text</a> stays on one line while an
  // end tag behind child elements gets a line of its own.
  if (BreaksInside(node)) Indent(out, indent, flags);
  out.PutAscii("</");
  Text(out, node->Name());
  if (biQVXmlNode::TagLayout layout = node->Layout(); !layout.end.empty())
    out.PutUnits(layout.end.data(), layout.end.size());
  else
    out.PutAscii(">");
  LineEnd(out, flags);
}

iNodeWalkSaveTree::iNodeWalkSaveTree(iSeqStreamCache *cache, DWORD options) : out(cache) {
  out->AddRef();
  // Bits 0x01 and 0x02 are turned round: a set bit removes the restriction, while 0x20 switches
  // comments on directly. Options 0x03 give flags 0, the pretty layout; options 0 give both
  // kNoBreaks and kNoDeclNodes.
  flags = ((options & 0x01) ? 0 : kNoBreaks) | ((options & 0x02) ? 0 : kNoDeclNodes) | ((options & 0x20) ? kComments : 0);
}

iNodeWalkSaveTree::~iNodeWalkSaveTree() { out->Release(); }

HRESULT iNodeWalkSaveTree::QueryInterface(REFIID riid, void **ppv) {
  if (ppv && IsEqualGuid(riid, IID_INodeWalk)) {
    *ppv = static_cast<INodeWalk *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT iNodeWalkSaveTree::Enter(INode *node) {
  // The node the walk starts from is only counted, not written. Its children are then entered at
  // depth 1 and are the first to be output.
  if (depth <= 0) {
    ++depth;
    return 0;
  }
  biQVXmlNode *n = biQVXmlNode::FromUnknown(node);
  if (!n || FAILED(out->Failure())) return 1;
  // White space is dropped only where the layout puts its own in place. In <a> </a> the space is
  // the only child, BreaksInside is false for the parent, and so the space is kept as content.
  bool layout = Pretty(flags) && IsLayoutSpace(n) && (parents.empty() || BreaksInside(parents.back()));
  if (!layout) WriteStart(n, *out, indent, flags);
  // Nothing is pushed or counted for these nodes, so the walk must not call Leave for a node
  // answered with 1; parents, indent and depth would otherwise go out of step.
  if (n->NodeKind() == biQVXmlNode::kComment || n->IsRaw()) return 1;
  parents.push_back(n);
  ++indent;
  ++depth;
  return 0;
}

HRESULT iNodeWalkSaveTree::Leave(INode *node) {
  if (depth > 1) {
    biQVXmlNode *n = biQVXmlNode::FromUnknown(node);
    if (!n) return 1;
    if (!parents.empty()) parents.pop_back();
    // The level goes back before the end tag is written, so that it lines up with its start tag.
    --indent;
    --depth;
    WriteEnd(n, *out, indent, flags);
  } else {
    --depth;
  }
  return 0;
}

// ---- the document's Save ---------------------------------------------------------

HRESULT iQVXmlDocument::SaveTo(ISequentialStream *stream) {
  // The encoding chosen for this save is put back, so whatever ApplyDeclaration does to the field
  // has no effect on the output.
  DWORD remembered = encoding;
  ApplyDeclaration();
  encoding = remembered;
  iStringHolder *store = context->store;
  store->SelectEncoding(encoding);

  bool wide = encoding == 1 || encoding == 4;
  // This is the same object as cache, kept under its own type so that Convert can be called. It is
  // released once, through cache.
  iSeqStreamCacheCharset *charset =
      encoding == QVXML_CHARSET ? new iSeqStreamCacheCharset(stream, store->CharsetName()) : nullptr;
  iSeqStreamCache *cache = charset ? charset
                           : wide  ? new iSeqStreamCache(stream)
                                   : new iSeqStreamCacheAnsi(stream, encoding);
  static const BYTE kUtf8Mark[] = {0xEF, 0xBB, 0xBF}, kUtf16Mark[] = {0xFF, 0xFE};
  if (wide) cache->PutBytes(kUtf16Mark, 2);
  // A load that keeps every byte writes the UTF-8 mark exactly when the input had one.
  bool utf8Mark = (options & QVXML_KEEP_BYTES) ? store->HadUtf8Mark() : (options & QVXML_UTF8_BOM) != 0;
  if (encoding == 0 && utf8Mark) cache->PutBytes(kUtf8Mark, 3);

  // A document read keeps the name its declaration gives the encoding; a new one, or one
  // whose encoding changed, gets the usual name.
  biQVXmlNode *declared = declarations;
  while (declared && std::u16string_view(declared->Name()) != u"?xml") declared = declared->Next();
  iMallocHeap heap;
  WCHAR *declaredName = nullptr;
  ULONG declaredLength = 0;
  if (declared && declared->GetAttribute(u"encoding", &heap, &declaredName, &declaredLength) != S_OK) {
    // A name may have been handed out even though the result was not S_OK, so it is freed here as
    // well.
    if (declaredName) heap.Free(declaredName);
    declaredName = nullptr;
  }
  std::u16string encodingName = encoding == QVXML_CHARSET           ? store->CharsetName()
                                : KeepsDeclaredName(declaredName, encoding) ? std::u16string(declaredName)
                                                                        : std::u16string(EncodingName(encoding));
  // encodingName holds its own copy by now, so the heap's string can go.
  if (declaredName) heap.Free(declaredName);

  // With bit 0x02 clear a fresh declaration is written and the document's own declaration nodes
  // are left out. Version 1.0 with the name UTF-8 gives <?xml version="1.0" encoding="UTF-8"?>.
  if (!(options & 0x02)) {
    WCHAR declaration[256];
    WcsFormat(declaration, 256, u"<%c%s %s=\"%i.%i\" %s=\"%s\"%c>", u'?', u"xml", u"version", versionMajor, versionMinor,
              u"encoding", encodingName.c_str(), u'?');
    Text(*cache, declaration);
    if (!(options & 0x01)) cache->PutAscii("\r\n");
  } else {
    // Unless bit 0x08 is set, saving changes the document itself: a missing ?xml node is created
    // and linked in, and its encoding attribute is set to the name being written.
    if (!(options & 0x08)) {
      biQVXmlNode *xml = declarations;
      while (xml && std::u16string_view(xml->Name()) != u"?xml") xml = xml->Next();
      if (!xml) {
        xml = biQVXmlNode::New(biQVXmlNode::kDocProp, context, u"?xml", -1);
        WCHAR version[32];
        WcsFormat(version, 32, u"%i.%i", versionMajor, versionMinor);
        xml->SetAttribute(u"version", version, -1);
        // The old list is hung behind the new node before declarations is moved to it; in the
        // other order the list would be lost.
        xml->ExchangeNext(declarations);  // a new declaration goes first
        declarations = xml;
      }
      xml->SetAttribute(u"encoding", encodingName.c_str(), -1);
    }
    for (biQVXmlNode *d = declarations; d; d = d->Next()) {
      // Flags 0 are passed in place of the caller's options, so declarations get the pretty layout
      // in any case.
      iNodeWalkSaveTree::WriteStart(d, *cache, 0, 0);
      iNodeWalkSaveTree::WriteEnd(d, *cache, 0, 0);
    }
  }

  // A document without a root still gets its mark and declarations.
  if (root) {
    auto *walker = new iNodeWalkSaveTree(cache, options);
    root->Walk(walker);
    walker->Release();
  }
  // The result can be ignored because a failure stays in the cache and the Flush below returns it.
  // The order matters: Flush sends only what Convert has already put into the buffer.
  if (charset) charset->Convert();
  HRESULT hr = cache->Flush();
  cache->Release();
  return hr;
}

// Running out of memory is turned into a result code here, so that this exception does not cross
// the interface.
HRESULT iQVXmlDocument::Save(ISequentialStream *stream) {
  if (!stream) return E_POINTER;
  try {
    return SaveTo(stream);
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  }
}
