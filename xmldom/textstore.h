// The text store of a document (iStringHolder): the loaded text, a pool of further
// texts, and the conversions of the encoding in force.
#pragma once
#include <interfaces/progress.h>
#include <interfaces/xmldom.h>
#include <string>
#include <unordered_map>
#include "objects/strpool.h"
#include "objects/unk.h"
#include "pool.h"

// The name of raw-data nodes.
extern const WCHAR kRawNodeName[];

// A 32-bit reference to a stored text: 0 for none; below kTableRef an offset + 1 into
// the loaded text; from kTableRef an entry of the table of further texts (pooled texts
// and constant names, the first of them fixed).
using TextRef = UINT;
enum : TextRef { kTableRef = 0x80000000u, kRefEmpty = kTableRef, kRefRawName, kRefCData, kRefRootName };

class iStringHolder : public bUnk, public IStringHolder {
 public:
  explicit iStringHolder(DWORD encoding);
  ~iStringHolder() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  const WCHAR *Keep(const WCHAR *text, int length) override;
  const WCHAR *Encode(const WCHAR *text, int length, ULONG *outLength) override;
  const WCHAR *Decode(const WCHAR *text, int length, ULONG *outLength) override;
  WCHAR *EncodeTo(IMalloc *heap, const WCHAR *text, int length, ULONG *outLength) override;
  WCHAR *DecodeTo(IMalloc *heap, const WCHAR *text, int length, ULONG *outLength) override;

  // Names are not escaped; under UTF-8 they are held as UTF-8 bytes like the texts.
  const WCHAR *EncodeName(const WCHAR *name);
  // The plain form of a stored name into buffer (at least length + 1 units); its length.
  // Whether a stored name reads back as it is stored (no UTF-8 bytes to join).
  bool NameIsPlain(const WCHAR *name, size_t length) const;
  size_t DecodeName(const WCHAR *name, size_t length, WCHAR *buffer) const;
  WCHAR *DecodeNameTo(IMalloc *heap, const WCHAR *name, ULONG *outLength) const;

  void SelectEncoding(DWORD index) { encoding = index <= QVXML_CHARSET ? index : 4; }
  // The name of the encoding of QVXML_CHARSET: the one the loaded text's declaration gave.
  const std::u16string &CharsetName() const { return charset; }
  DWORD Encoding() const { return encoding; }
  // The loaded text is UTF-16 (read with a UTF-16 byte-order mark), not 8-bit units.
  bool Wide() const { return wide; }
  // The last input began with the UTF-8 byte-order mark.
  bool HadUtf8Mark() const { return utf8Mark; }
  WCHAR *Text() const { return text; }
  UINT Length() const { return length; }
  bool InText(const WCHAR *p) const { return text && p >= text && p <= text + length; }
  HRESULT Error() const { return error; }
  ULONG RefCount() const { return static_cast<ULONG>(refcount.load()); }

  // The reference of a text in the loaded text, the pool or the constants (a new
  // table entry for any other text); 0 for null.
  TextRef RefOf(const WCHAR *p);
  TextRef RefInText(const WCHAR *p) const { return static_cast<TextRef>(p - text) + 1; }
  const WCHAR *At(TextRef r) const { return r >= kTableRef ? table[r - kTableRef] : r ? text + r - 1 : nullptr; }

  // Frees the loaded text; the pool keeps its strings.
  void Empty();
  // The input step of a load: reads the whole stream and makes the loaded text.
  // S_OK with no text for inputs of two bytes or fewer.
  // The bytes read go to *base and the progress total to *total.
  HRESULT ReadInput(IStream *stream, IProgress *progress, DWORD *base, DWORD *total);

 private:
  HRESULT ReadSeekable(IStream *stream, ULONG size, IProgress *progress, BYTE *&buffer, ULONG &offset,
                       ULONG &got);
  HRESULT ReadSequential(IStream *stream, BYTE *&buffer, ULONG &offset, ULONG &got);
  HRESULT MakeText(BYTE *buffer, ULONG offset, ULONG size);
  // The text of input in the named encoding, through the platform's converter.
  HRESULT MakeCharsetText(BYTE *buffer, ULONG offset, ULONG size, const std::u16string &name);

  HRESULT error = S_OK;
  WCHAR *text = nullptr;
  UINT length = 0;
  DWORD encoding;
  bool wide = false;
  bool utf8Mark = false;
  std::u16string charset;  // QVXML_CHARSET: the encoding's name
  tStrPool<WCHAR> pool;
  qvxml::tStableArray<const WCHAR *> table;
  std::unordered_map<const WCHAR *, TextRef> known;  // the table's entries
};
