// The element writer of the XML report.
#include "writer.h"

#include <cstring>
#include <win32/nls.h>
#include "objects/strings.h"

namespace {
// Writes XML piece by piece: a CXmlWriteTag holds its attributes until the start tag goes out and
// passes UTF-16 text to a CXmlOut, which encodes it into a byte buffer and drains that to the
// stream. Nested tags are made with the open parent's Depth(), while each tag tracks line starts
// only for itself. Tags report no write errors; the caller learns of them from Flush or Result.
// WriteXmlDeclaration comes before any tag, as a byte-order mark has to be first.
constexpr size_t kFlushRoom = 1u << 16;
const WCHAR kDefaultIndent[] = u"\t";
const WCHAR kDefaultNewLine[] = u"\r\n";

void AppendUtf8(std::string &bytes, const WCHAR *text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    uint32_t c = text[i];
    // A pair becomes one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, stored as
    // F0 9F 98 80. A pair split over two calls is seen as two lone halves, each turned into
    // U+FFFD.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      bytes.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      bytes.push_back(static_cast<char>(0xC0 | (c >> 6)));
      bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      bytes.push_back(static_cast<char>(0xE0 | (c >> 12)));
      bytes.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      bytes.push_back(static_cast<char>(0xF0 | (c >> 18)));
      bytes.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      bytes.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
}

bool IsHighSurrogate(WCHAR c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(WCHAR c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

// ---- output ----

CXmlOut::CXmlOut(ISequentialStream *stream, int format) : stream(stream), format(format) {
  // The buffer drains only after an append has reached 64 KB, so the extra 1024 bytes let a small
  // last chunk pass that limit without reallocation.
  buffer.reserve(kFlushRoom + 1024);
}

// The last write may happen here, so the stream, held as a plain pointer, must outlive this
// object. The result is lost; call Flush first to learn it.
CXmlOut::~CXmlOut() { Flush(); }

void CXmlOut::Text(const WCHAR *text, size_t length) {
  if (!length || FAILED(result)) return;
  if (format == XMLFORMAT_UTF16) {
    buffer.append(reinterpret_cast<const char *>(text), length * sizeof(WCHAR));
  } else if (format == XMLFORMAT_UTF8) {
    AppendUtf8(buffer, text, length);
  } else {
    // Each chunk on its own, with the system's default character for what the code page
    // cannot represent.
    size_t at = buffer.size();
    buffer.resize(at + length + 32);
    int n = WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), buffer.data() + at,
                                static_cast<int>(length + 32), nullptr, nullptr);
    buffer.resize(at + (n > 0 ? static_cast<size_t>(n) : 0));
  }
  if (buffer.size() >= kFlushRoom) Drain();
}

void CXmlOut::Bytes(const void *data, size_t length) {
  if (!length || FAILED(result)) return;
  buffer.append(static_cast<const char *>(data), length);
  if (buffer.size() >= kFlushRoom) Drain();
}

void CXmlOut::Drain() {
  if (buffer.empty() || FAILED(result)) {
    buffer.clear();
    return;
  }
  if (!stream) {
    result = E_POINTER;
  } else {
    ULONG written = 0;
    HRESULT hr = stream->Write(buffer.data(), static_cast<ULONG>(buffer.size()), &written);
    // A stream that takes fewer bytes without an error counts as full, so truncation also reaches
    // the caller as a failure.
    if (FAILED(hr)) result = hr;
    else if (written != buffer.size()) result = STG_E_MEDIUMFULL;
  }
  buffer.clear();
}

HRESULT CXmlOut::Flush() {
  Drain();
  return result;
}

// ---- escaping ----

bool IsXmlUnsafeChar(WCHAR unit) {
  if (unit < 32) return unit != 9 && unit != 10 && unit != 13;
  return (unit >= 0xD800 && unit <= 0xDFFF) || unit == 0xFFFE || unit == 0xFFFF;
}

void XmlEscapeText(const WCHAR *text, size_t length, std::u16string &out) {
  // The room first, so that one allocation suffices.
  size_t room = 0;
  // An unsafe unit counts 10, the length of the longest possible reference, "&#1114111;". A pair
  // counts 20 but needs at most 10, so room is an upper bound.
  for (size_t i = 0; i < length; ++i) {
    WCHAR c = text[i];
    if (IsXmlUnsafeChar(c)) room += 10;
    else if (c == u'"') room += 6;
    else if (c == u'&') room += 5;
    else if (c == u'<' || c == u'>') room += 4;
    else room += 1;
  }
  out.reserve(out.size() + room);
  for (size_t i = 0; i < length; ++i) {
    WCHAR c = text[i];
    switch (c) {
      case u'"': out.append(u"&quot;"); continue;
      case u'&': out.append(u"&amp;"); continue;
      case u'<': out.append(u"&lt;"); continue;
      case u'>': out.append(u"&gt;"); continue;
      default: break;
    }
    if (!IsXmlUnsafeChar(c)) {
      out.push_back(c);
      continue;
    }
    uint32_t code = 0xFFFD;
    // D83D DE00 comes out as "&#128512;"; the low half is skipped so that it is not also written
    // as a replacement.
    if (IsHighSurrogate(c) && i + 1 < length && IsLowSurrogate(text[i + 1])) {
      code = 0x10000 + ((static_cast<uint32_t>(c) - 0xD800) << 10) + (static_cast<uint32_t>(text[i + 1]) - 0xDC00);
      ++i;
    }
    WCHAR reference[16];
    int n = WcsFormat(reference, 16, u"&#%u;", code);
    out.append(reference, static_cast<size_t>(n > 0 ? n : 0));
  }
}

// ---- one element ----

CXmlWriteTag::CXmlWriteTag(vXMLWriteProps *props, CXmlOut *out, const WCHAR *name, int depth)
    : name(name ? name : u""), out(out), depth(depth) {
  // The tag keeps these pointers, not copies, so the strings props returns must stay valid until
  // the tag is destroyed.
  indent = props ? props->GetIndent() : kDefaultIndent;
  newLine = props ? props->GetNewLine() : kDefaultNewLine;
  if (!indent) indent = u"";
  if (!newLine) newLine = u"";
  indentLength = WcsLen(indent);
  newLineLength = WcsLen(newLine);
}

CXmlWriteTag::~CXmlWriteTag() {
  if (open) Close();
}

// Attributes must be added before Open or WriteDeclaration, which write them in this order; a
// repeated name is written twice.
void CXmlWriteTag::AddAttribute(const WCHAR *attribute, const WCHAR *value) {
  attributes.push_back(PROPVAL{attribute ? attribute : u"", value ? value : u""});
}

void CXmlWriteTag::PutEscaped(const WCHAR *text, size_t length) {
  scratch.clear();
  XmlEscapeText(text, length, scratch);
  Put(scratch.data(), scratch.size());
}

void CXmlWriteTag::WriteStart(const WCHAR *lead, const WCHAR *end) {
  Put(lead, WcsLen(lead));
  Put(name.data(), name.size());
  for (const PROPVAL &a : attributes) {
    Put(u" ", 1);
    Put(a.name.data(), a.name.size());
    Put(u"=\"", 2);
    PutEscaped(a.value.data(), a.value.size());
    Put(u"\"", 1);
  }
  Put(end, WcsLen(end));
}

HRESULT CXmlWriteTag::Open() {
  if (open) return S_OK;
  NewLine();
  Indent();
  WriteStart(u"<", u">");
  atLineStart = false;
  // Children are made with the raised depth: a tag created with 2 is indented twice, reports 3
  // while open and returns to 2 in Close.
  ++depth;
  open = true;
  return S_OK;
}

void CXmlWriteTag::Indent() {
  for (int i = 0; i < depth; ++i) Put(indent, indentLength);
}

void CXmlWriteTag::Text(const WCHAR *text, int length) {
  if (!text) return;
  size_t n = length < 0 ? WcsLen(text) : static_cast<size_t>(length);
  // Empty text leaves atLineStart alone, so a Close right after NewLine still indents the end tag.
  if (!n) return;
  PutEscaped(text, n);
  atLineStart = false;
}

void CXmlWriteTag::NewLine() {
  if (!atLineStart) Put(newLine, newLineLength);
  atLineStart = true;
}

void CXmlWriteTag::Close() {
  if (open) {
    if (depth > 0) --depth;
    // After text the end tag stays on the same line. Children write through their own tags and do
    // not set this flag, so a parent needs NewLine before Close to get its end tag on an indented
    // line.
    if (atLineStart) Indent();
    Put(u"</", 2);
    Put(name.data(), name.size());
    Put(u">", 1);
    open = false;
    atLineStart = false;
  }
  attributes.clear();
  attributes.shrink_to_fit();
}

void CXmlWriteTag::WriteDeclaration(WCHAR first, WCHAR last) {
  WCHAR lead[3] = {u'<', first, 0};
  WCHAR end[3] = {last, u'>', 0};
  WriteStart(lead, end);
  atLineStart = false;
  // With open false, neither Close nor the destructor adds an end tag to the instruction.
  open = false;
}

void CXmlWriteTag::WriteRaw(const WCHAR *text, int length) {
  if (!text) return;
  Put(text, length < 0 ? WcsLen(text) : static_cast<size_t>(length));
  atLineStart = false;
}

// ---- the start of the file ----

void WriteXmlDeclaration(CXmlOut &out, vXMLWriteProps *props, bool byteOrderMark, bool declaration) {
  static const BYTE utf16[] = {0xFF, 0xFE};
  static const BYTE utf8[] = {0xEF, 0xBB, 0xBF};
  int format = out.Format();
  if (byteOrderMark) {
    if (format == XMLFORMAT_UTF16) out.Bytes(utf16, sizeof(utf16));
    else if (format == XMLFORMAT_UTF8) out.Bytes(utf8, sizeof(utf8));
  }
  if (!declaration) return;
  CXmlWriteTag tag(props, &out, u"xml", 0);
  tag.AddAttribute(u"version", u"1.0");
  tag.AddAttribute(u"encoding", format == XMLFORMAT_UTF16  ? u"UTF-16"
                                : format == XMLFORMAT_UTF8 ? u"UTF-8"
                                                           : u"windows-1252");
  tag.WriteDeclaration(u'?', u'?');
  // The style-sheet link writes no line break before itself, so this one separates it from the
  // declaration. The link needs none after it, since Open starts with a break.
  tag.NewLine();
}

void WriteStyleSheetLink(CXmlOut &out, vXMLWriteProps *props, const WCHAR *reference) {
  if (!reference || !*reference) return;
  CXmlWriteTag tag(props, &out, u"xml-stylesheet", 0);
  tag.AddAttribute(u"type", u"text/xsl");
  tag.AddAttribute(u"href", reference);
  tag.WriteDeclaration(u'?', u'?');
}

void WriteValueElement(vXMLWriteProps *props, CXmlOut &out, int depth, const WCHAR *name, const WCHAR *text,
                       int length) {
  CXmlWriteTag tag(props, &out, name, depth);
  tag.Open();
  tag.Text(text, length);
  tag.Close();
}
