// The text store of a document (iStringHolder): the loaded text, a pool of further
// texts, and the conversions of the encoding in force.
#pragma once
#include <interfaces/progress.h>
#include <interfaces/xmldom.h>
#include "objects/strpool.h"
#include "objects/unk.h"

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
  size_t DecodeName(const WCHAR *name, size_t length, WCHAR *buffer) const;
  WCHAR *DecodeNameTo(IMalloc *heap, const WCHAR *name, ULONG *outLength) const;

  void SelectEncoding(DWORD index) { encoding = index <= 4 ? index : 4; }
  DWORD Encoding() const { return encoding; }
  // The loaded text is UTF-16 (read with a UTF-16 byte-order mark), not 8-bit units.
  bool Wide() const { return wide; }
  WCHAR *Text() const { return text; }
  UINT Length() const { return length; }
  bool InText(const WCHAR *p) const { return text && p >= text && p <= text + length; }
  HRESULT Error() const { return error; }
  ULONG RefCount() const { return static_cast<ULONG>(refcount.load()); }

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

  HRESULT error = S_OK;
  WCHAR *text = nullptr;
  UINT length = 0;
  DWORD encoding;
  bool wide = false;
  tStrPool<WCHAR> pool;
};
