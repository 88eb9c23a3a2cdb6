// CRTFPatchBuffer: a file's bytes with deletions (and insertions) applied in one write, used
// to take bookmarks out of a written document again.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <win32/com.h>

namespace rtfkit {

class CRTFPatchBuffer {
 public:
  // Reads the whole stream as CRTFParser::Load does, without a header check; E_FAIL when it
  // cannot be read whole.
  HRESULT Load(IStream *stream);
  // For each position where the bytes equal text, calls back with (data, position, text
  // length, length); the position advances by the answer in addition to the usual step.
  void FindAll(const char *text, const std::function<UINT(const BYTE *, UINT, UINT, UINT)> &callback);
  void AddDeletion(UINT position, UINT length);
  void AddInsertion(UINT position, const char *text);
  // S_OK, E_FAIL without data, or the failure of the first write that failed.
  HRESULT WriteWithEdits(IStream *stream) const;
  void Clear();
  const BYTE *Data() const { return data.get(); }
  UINT Length() const { return length; }

 private:
  struct RECORD {
    UINT position;
    UINT length;
    bool insertion;
    std::string text;
  };
  std::unique_ptr<BYTE[]> data;
  UINT length = 0;
  std::vector<RECORD> records;
};

}  // namespace rtfkit
