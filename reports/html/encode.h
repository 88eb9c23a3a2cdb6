// The HTML text encoders of the HTML report: UTF-16 texts (everything read from the error
// list and the summary) and 8-bit texts (the function values) become HTML: markup
// characters and characters outside ASCII become character references, line breaks
// become <br> and paragraph elements.
#pragma once
#include <win32/com.h>
#include "objects/arr.h"

// A byte sink: put, at, append, count, clear.
class vArr {
 public:
  virtual ~vArr() = default;
  virtual vArr &Put(BYTE b) = 0;
  virtual BYTE *At(UINT i) = 0;
  virtual void Append(const void *bytes, UINT n) = 0;
  virtual UINT Count() const = 0;
  virtual void Clear() = 0;
};

// The sink over a growable byte array.
class pArr final : public vArr {
 public:
  pArr &Put(BYTE b) override {
    bytes.Add(b);
    return *this;
  }
  BYTE *At(UINT i) override { return bytes.Items() + i; }
  void Append(const void *data, UINT n) override;
  UINT Count() const override { return bytes.Count(); }
  void Clear() override { bytes.SetSize(0); }
  const BYTE *Data() const { return bytes.Items(); }

 private:
  tArr<BYTE> bytes;
};

// One row of the entity table: the text replaced, the entity name, the flags.
struct S2SI {
  const char *text;
  const char *name;
  BYTE flags;
};
enum : BYTE {
  ENTITY_AFTERSAME = 0x02,  // only directly after the same text
  ENTITY_NOTBYLETTER = 0x04,  // only when no ASCII letter stands before or after it
  ENTITY_HTMLMASK = 0x31,     // the rows the HTML report selects
};
// Unsigned byte comparison of two zero-terminated texts.
int CompareEntityText(const char *a, const char *b);

// The sorted selection of the rows with every bit of the mask, with the first-byte index;
// built once per mask and shared (read-only) by every call.
struct ENTITY_TABLE {
  const S2SI *rows[160];
  UINT count;
  BYTE index[256];    // first byte -> OR of the flags of its rows
  BYTE first[256];    // first byte -> the first row of it in rows
};
const ENTITY_TABLE &BuildEntityTable(BYTE mask = ENTITY_HTMLMASK);

// The encoders clear the sink, write the HTML and end it with one zero byte, which the
// returned count leaves out. The UTF-16 one stops at the maximum or the first zero unit.
UINT EncodeHtmlText(const WCHAR *text, vArr &sink, UINT maximum);
UINT EncodeHtmlBytes(const char *text, vArr &sink, UINT maximum);

// The report stream as the engine writes it: buffered, counting, and remembering the
// first failed write (a report with a failed write is not reported as written).
class CHtmlOut {
 public:
  explicit CHtmlOut(ISequentialStream *stream) : stream(stream) {}
  ~CHtmlOut() { Flush(); }
  CHtmlOut(const CHtmlOut &) = delete;
  CHtmlOut &operator=(const CHtmlOut &) = delete;
  // The number of bytes taken (0 after a failure).
  ULONG Write(const void *bytes, ULONG n);
  HRESULT Flush();
  bool Failed() const { return failed != S_OK; }
  HRESULT Failure() const { return failed; }
  ULONGLONG Total() const { return total; }

 private:
  static constexpr ULONG kRoom = 1 << 16;
  ISequentialStream *stream;
  BYTE buffer[kRoom];
  ULONG used = 0;
  ULONGLONG total = 0;
  HRESULT failed = S_OK;
};

// Encodes the whole text into a temporary sink and writes it in one piece; the number of
// bytes written. An empty text (or a length of 0) writes nothing.
ULONG WriteHtmlText(CHtmlOut &out, const WCHAR *text);
ULONG WriteHtmlTextN(CHtmlOut &out, const WCHAR *text, UINT length);
ULONG WriteHtmlBytes(CHtmlOut &out, const char *text, UINT length);
