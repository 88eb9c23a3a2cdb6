// The omission learner's writing side: COutUniFileStream, an output stream of UTF-16 text
// (two bytes a character, little-endian, no conversion), and CXMLWriter, which writes an
// indented XML document element by element through it. The stream gathers what is
// written and puts it in place at Close through the safe save: a write that fails midway
// leaves the old file as it was.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <win32/com.h>

// The abstract stream: every write does nothing and answers the stream, the opens fail.
class COutUniStream {
 public:
  virtual ~COutUniStream() = default;
  virtual int Open(UINT) { return 0; }
  virtual int OpenAppend(UINT) { return 0; }
  // True when what was written reached the file.
  virtual bool Close() { return false; }
  virtual COutUniStream &WriteTime(int64_t) { return *this; }
  virtual COutUniStream &WriteDouble(double) { return *this; }
  virtual COutUniStream &WriteInt(int64_t) { return *this; }
  virtual COutUniStream &WriteChar(unsigned char) { return *this; }
  virtual COutUniStream &WriteString(const std::u16string &) { return *this; }
  virtual COutUniStream &WriteText(const WCHAR *) { return *this; }
  virtual COutUniStream &WriteWChar(WCHAR) { return *this; }
  virtual COutUniStream &WriteNewLine() { return *this; }
  virtual COutUniStream &WriteBuffer(const WCHAR *, size_t) { return *this; }
  virtual COutUniStream &BackUp() { return *this; }
};

class COutUniFileStream : public COutUniStream {
 public:
  void SetFileName(const std::u16string &name) { fileName = name; }
  const std::u16string &FileName() const { return fileName; }
  // A new file in place of any old one: fails when the name is empty, names a folder or
  // lies in no existing folder.
  int Open(UINT flags) override;
  // As Open, continuing after what the file holds.
  int OpenAppend(UINT flags) override;
  // Everything written replaces the file through the safe save; false when it could not.
  bool Close() override;
  bool IsOpen() const { return open; }

  // The 64-bit time as local time "%Y%m%d%H%M%S"; nothing for a time that does not convert.
  COutUniStream &WriteTime(int64_t time) override;
  COutUniStream &WriteDouble(double value) override;
  COutUniStream &WriteInt(int64_t value) override;
  // The character whose code is the 8-bit value.
  COutUniStream &WriteChar(unsigned char c) override;
  COutUniStream &WriteString(const std::u16string &text) override;
  COutUniStream &WriteText(const WCHAR *text) override;
  COutUniStream &WriteWChar(WCHAR c) override;
  COutUniStream &WriteNewLine() override;
  COutUniStream &WriteBuffer(const WCHAR *text, size_t count) override;
  // The next write replaces the last character.
  COutUniStream &BackUp() override;

 private:
  std::u16string fileName;
  std::u16string lineEnd = u"\n";
  std::u16string written;
  bool open = false;
};

class CXMLWriter {
 public:
  ~CXMLWriter();
  void SetFileName(const std::u16string &name) { fileName = name; }
  // Opens the file anew and writes the mark and the declaration line; false when the file
  // cannot be made.
  bool Open();
  void StartElement(const std::u16string &name);
  void WriteElement(const std::u16string &name, const std::u16string &text);
  void EndElement();
  // Puts the document in place; false when it could not be written (the old file stays).
  bool Close();
  // The text with & < > " ' as entities (the ampersand first).
  static std::u16string Escape(const std::u16string &text);

 private:
  void Indent();
  std::u16string fileName;
  int depth = 0;
  std::deque<std::u16string> open;
  COutUniFileStream stream;
};
