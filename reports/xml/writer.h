// The element writer of the XML report: one CXmlWriteTag per element (or processing
// instruction) over an output that encodes the text as UTF-16, UTF-8 or the ANSI code page
// and keeps the first failed write, the escaping of texts and attribute values, and the
// start of the file.
#pragma once
#include <string>
#include <vector>
#include <win32/com.h>

// Layout of a document: the text written once per nesting level and the line break.
class vXMLWriteProps {
 public:
  virtual ~vXMLWriteProps() = default;
  virtual const WCHAR *GetIndent() = 0;
  virtual const WCHAR *GetNewLine() = 0;
};

enum : int { XMLFORMAT_UTF16 = 0, XMLFORMAT_UTF8 = 1, XMLFORMAT_ANSI = 2 };

// The encoded output of one document, buffered; the first failure of the stream is kept
// and everything after it is dropped.
class CXmlOut {
 public:
  CXmlOut(ISequentialStream *stream, int format);
  ~CXmlOut();
  CXmlOut(const CXmlOut &) = delete;
  CXmlOut &operator=(const CXmlOut &) = delete;
  // Text in the output encoding; one chunk is converted on its own.
  void Text(const WCHAR *text, size_t length);
  void Bytes(const void *data, size_t length);
  // Writes what is buffered; the first failure (S_OK when none).
  HRESULT Flush();
  HRESULT Result() const { return result; }
  int Format() const { return format; }

 private:
  void Drain();
  ISequentialStream *stream;
  int format;
  std::string buffer;
  HRESULT result = S_OK;
};

// Whether a UTF-16 unit cannot stand as itself in an XML 1.0 document: control characters
// other than tab, line feed and carriage return, surrogates, U+FFFE and U+FFFF.
bool IsXmlUnsafeChar(WCHAR unit);
// The escaped text: "&quot;", "&amp;", "&lt;", "&gt;"; a surrogate pair as one reference
// of its code point; any other unsafe unit as "&#65533;". Appended to out.
void XmlEscapeText(const WCHAR *text, size_t length, std::u16string &out);

// Writer of one element; it lives for that element.
class CXmlWriteTag {
 public:
  struct PROPVAL {
    std::u16string name;
    std::u16string value;
  };
  // props null: one tab and CR LF.
  CXmlWriteTag(vXMLWriteProps *props, CXmlOut *out, const WCHAR *name, int depth);
  ~CXmlWriteTag();
  CXmlWriteTag(const CXmlWriteTag &) = delete;
  CXmlWriteTag &operator=(const CXmlWriteTag &) = delete;

  void AddAttribute(const WCHAR *name, const WCHAR *value);
  HRESULT Open();
  void Text(const WCHAR *text, int length = -1);
  void NewLine();
  void Close();
  // A processing instruction: "<?name attributes?>" with the two characters given.
  void WriteDeclaration(WCHAR first, WCHAR last);
  void WriteRaw(const WCHAR *text, int length);
  // The depth the element's children are made with.
  int Depth() const { return depth; }
  bool IsOpen() const { return open; }

 private:
  void Indent();
  void Put(const WCHAR *text, size_t length) { out->Text(text, length); }
  void PutEscaped(const WCHAR *text, size_t length);
  void WriteStart(const WCHAR *lead, const WCHAR *end);

  std::u16string name;
  std::vector<PROPVAL> attributes;
  CXmlOut *out;
  int depth;
  const WCHAR *indent;
  size_t indentLength;
  const WCHAR *newLine;
  size_t newLineLength;
  bool open = false;
  bool atLineStart = false;
  std::u16string scratch;
};

// The byte-order mark and the declaration by format and switches, before any element.
void WriteXmlDeclaration(CXmlOut &out, vXMLWriteProps *props, bool byteOrderMark, bool declaration);
// The style-sheet link, when there is a reference.
void WriteStyleSheetLink(CXmlOut &out, vXMLWriteProps *props, const WCHAR *reference);
// A value element: start tag, escaped text, end tag on one line.
void WriteValueElement(vXMLWriteProps *props, CXmlOut &out, int depth, const WCHAR *name, const WCHAR *text,
                       int length = -1);
