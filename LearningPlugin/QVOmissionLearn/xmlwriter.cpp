// The Unicode file stream and the XML writer of the selection files.
#include "xmlwriter.h"

#include <cstdio>
#include <ctime>
#include <win32/file.h>
#include "objects/arr.h"
#include "streams/safesave.h"
#include "streams/textfile.h"

namespace {
// Builds a UTF-16 document in memory and saves it in one piece. CXMLWriter turns elements into
// indented, escaped lines and passes them to COutUniFileStream, which appends them to a string
// while it is open. Close hands that string to SaveFileSafely, which calls back WriteHeld for the
// bytes, so nothing reaches the disk earlier. Writes to a stream that is not open are dropped
// silently, so the result of Open must be checked.
bool IsFolder(const std::u16string &path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The context is the string that Close passes. Each character goes out low byte first, so the mark
// 0xFEFF becomes FF FE, and a short write counts as a failure.
HRESULT WriteHeld(ISequentialStream *stream, void *context) {
  const auto *text = static_cast<const std::u16string *>(context);
  std::string bytes;
  bytes.reserve(text->size() * 2);
  for (char16_t c : *text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  ULONG done = 0;
  const HRESULT hr = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &done);
  return FAILED(hr) ? hr : (done == bytes.size() ? S_OK : E_FAIL);
}

// Each byte becomes one character; going through unsigned char keeps values from 0x80 up from
// being sign-extended.
std::u16string Widen(const char *text) {
  std::u16string out;
  while (*text) out.push_back(static_cast<unsigned char>(*text++));
  return out;
}

void ReplaceAll(std::u16string &text, const std::u16string &what, const std::u16string &by) {
  // The search goes on behind the inserted text; otherwise the ampersand of a new entity would be
  // found and replaced without end.
  for (size_t at = text.find(what); at != std::u16string::npos; at = text.find(what, at + by.size()))
    text.replace(at, what.size(), by);
}
}  // namespace

// ---- COutUniFileStream ----

int COutUniFileStream::Open(UINT) {
  open = false;
  written.clear();
  if (fileName.empty() || IsFolder(fileName)) return 0;
  const size_t slash = fileName.find_last_of(u"/\\");
  // A name without a slash is relative and a slash at 0 means the root, so neither has a folder
  // part to check.
  if (slash != std::u16string::npos && slash > 0 && !IsFolder(fileName.substr(0, slash))) return 0;
  open = true;
  return 1;
}

int COutUniFileStream::OpenAppend(UINT flags) {
  if (!Open(flags)) return 0;
  tArr<BYTE> bytes;
  size_t n = 0;
  // A file that cannot be read just leaves the text empty. Bytes are taken in pairs, so five bytes
  // give two characters and the last byte is dropped.
  if (ReadFileBytes(fileName.c_str(), FILE_SHARE_READ, bytes, &n))
    for (size_t i = 0; i + 1 < n; i += 2) written.push_back(char16_t(bytes[i] | (bytes[i + 1] << 8)));
  return 1;
}

bool COutUniFileStream::Close() {
  if (!open) return false;
  // Cleared before the save, so the stream is closed even if that fails; a second Close answers
  // false.
  open = false;
  const bool ok = SUCCEEDED(SaveFileSafely(fileName.c_str(), &WriteHeld, &written));
  written.clear();
  return ok;
}

COutUniStream &COutUniFileStream::WriteTime(int64_t time) {
  const std::time_t when = static_cast<std::time_t>(time);
  std::tm local{};
  char text[32];
  if (localtime_r(&when, &local) && std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local))
    WriteString(Widen(text));
  return *this;
}

COutUniStream &COutUniFileStream::WriteDouble(double value) {
  // The largest double has 309 digits before the point; with sign, point, six decimals and
  // terminator that makes 317 characters.
  char text[400];
  std::snprintf(text, sizeof text, "%f", value);
  return WriteString(Widen(text));
}

COutUniStream &COutUniFileStream::WriteInt(int64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
  return WriteString(Widen(text));
}

COutUniStream &COutUniFileStream::WriteChar(unsigned char c) { return WriteWChar(c); }

COutUniStream &COutUniFileStream::WriteString(const std::u16string &text) {
  if (open) written += text;
  return *this;
}

// Unlike WriteString this also writes the terminating null, and for a null or empty text it writes
// nothing at all.
COutUniStream &COutUniFileStream::WriteText(const WCHAR *text) {
  if (open && text && *text) {
    written += text;
    written.push_back(0);
  }
  return *this;
}

COutUniStream &COutUniFileStream::WriteWChar(WCHAR c) {
  if (open) written.push_back(c);
  return *this;
}

COutUniStream &COutUniFileStream::WriteNewLine() { return WriteString(lineEnd); }

COutUniStream &COutUniFileStream::WriteBuffer(const WCHAR *text, size_t count) {
  if (open && text) written.append(text, count);
  return *this;
}

COutUniStream &COutUniFileStream::BackUp() {
  if (open && !written.empty()) written.pop_back();
  return *this;
}

// ---- CXMLWriter ----

CXMLWriter::~CXMLWriter() { open.clear(); }

std::u16string CXMLWriter::Escape(const std::u16string &text) {
  std::u16string out = text;
  // Entities themselves begin with an ampersand, so a later turn for this line would escape those
  // already put in.
  ReplaceAll(out, u"&", u"&amp;");
  ReplaceAll(out, u"<", u"&lt;");
  ReplaceAll(out, u">", u"&gt;");
  ReplaceAll(out, u"\"", u"&quot;");
  ReplaceAll(out, u"'", u"&apos;");
  return out;
}

bool CXMLWriter::Open() {
  stream.SetFileName(fileName);
  if (!stream.Open(0x1011)) return false;
  stream.WriteWChar(0xFEFF).WriteString(u"<?xml version=\"1.0\" encoding=\"unicode\"?>").WriteNewLine();
  return true;
}

void CXMLWriter::Indent() {
  for (int i = 0; i < depth; ++i) stream.WriteString(u"    ");
}

void CXMLWriter::StartElement(const std::u16string &name) {
  Indent();
  stream.WriteString(u"<" + name + u">").WriteNewLine();
  open.push_back(name);
  ++depth;
}

void CXMLWriter::WriteElement(const std::u16string &name, const std::u16string &text) {
  Indent();
  stream.WriteString(u"<" + name + u">" + Escape(text) + u"</" + name + u">").WriteNewLine();
}

void CXMLWriter::EndElement() {
  if (open.empty()) return;
  const std::u16string name = open.back();
  open.pop_back();
  // The depth drops before the indent, so the closing tag lines up with its opening one.
  --depth;
  Indent();
  stream.WriteString(u"</" + name + u">").WriteNewLine();
}

bool CXMLWriter::Close() {
  // Elements still open get no closing tag here; callers end each one first. The reset lets the
  // writer be opened again at depth 0.
  open.clear();
  depth = 0;
  return stream.Close();
}
