// The corrected copy of an open memory: the file as it was read, with every correction of
// the error list for each segment side applied in the segment's plain-text positions (its
// code kept), written beside it under the first free numbered name, in the file's encoding.
#include <algorithm>
#include <cstdio>
#include <interfaces/errorlist.h>
#include "automation/dispargs.h"
#include "corrections.h"
#include "helpers.h"
#include "memfilter.h"
#include "memreview.h"
#include "memsegment.h"
#include "objects/guarded.h"
#include "streams/safesave.h"

namespace {
HRESULT WriteBytes(ISequentialStream *out, void *context) {
  const auto *bytes = static_cast<const std::string *>(context);
  ULONG written = 0;
  if (bytes->empty()) return S_OK;
  HRESULT hr = out->Write(bytes->data(), static_cast<ULONG>(bytes->size()), &written);
  return SUCCEEDED(hr) && written == bytes->size() ? S_OK : E_FAIL;
}
}  // namespace

namespace tmtext {
// UTF-16LE after FF FE, UTF-8 after EF BB BF or for a file read as UTF-8 without a mark,
// else the ANSI code page.
bool EncodeMemoryText(const std::u16string &text, DWORD marker, std::string &bytes, bool utf8WithoutMark) {
  bytes.clear();
  if (marker == 0xFEFF) {
    bytes.reserve(text.size() * 2 + 2);
    bytes += "\xFF\xFE";
    for (char16_t c : text) {
      bytes += static_cast<char>(c & 0xFF);
      bytes += static_cast<char>(c >> 8);
    }
    return true;
  }
  UINT codePage = CP_ACP;
  if (marker == 0xBFBBEF) {
    bytes += "\xEF\xBB\xBF";
    codePage = CP_UTF8;
  } else if (utf8WithoutMark) {
    codePage = CP_UTF8;
  }
  if (text.empty()) return true;
  const size_t head = bytes.size();
  const int length = static_cast<int>(text.size());
  BOOL lost = FALSE;
  int n = WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0, nullptr,
                              codePage == CP_ACP ? &lost : nullptr);
  if (n <= 0) return false;
  bytes.resize(head + static_cast<size_t>(n));
  WideCharToMultiByte(codePage, 0, text.data(), length, bytes.data() + head, n, nullptr, nullptr);
  // A file without a mark is read as UTF-8 when its bytes are valid UTF-8, else through the
  // ANSI code page. A text the ANSI code page cannot hold, or whose ANSI bytes would read
  // back as UTF-8, is written in UTF-8 (read back as it was) instead of changing its text.
  if (codePage == CP_ACP) {
    bool high = false;
    for (size_t i = head; i < bytes.size(); ++i) high = high || (static_cast<unsigned char>(bytes[i]) & 0x80);
    if (lost || (high && MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data() + head, n, nullptr, 0) > 0)) {
      n = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
      if (n <= 0) return false;
      bytes.assign(static_cast<size_t>(n), '\0');
      WideCharToMultiByte(CP_UTF8, 0, text.data(), length, bytes.data(), n, nullptr, nullptr);
    }
  }
  return true;
}
}  // namespace tmtext

std::u16string iQVPlugIn::NumberedName() const {
  // The first free name.0001.ext ... name.9999.ext beside the file.
  CWorkingCopy copy;
  if (!copy.MakeCopyName(OpenName())) return {};
  return copy.CopyPath();
}

HRESULT iQVPlugIn::WriteCorrectedCopy(const WCHAR *path) {
  if (!path || !*path) return E_INVALIDARG;
  if (!OpenName()[0]) return E_FAIL;
  rtfkit::CCorrectionSet corrections;
  corrections.Collect(static_cast<IHostDepends *>(this), OpenName(), u"");
  std::u16string out;
  out.reserve(fileText.size());
  size_t at = 0;
  auto segment = [&](int32_t record, int32_t pair, int32_t side) {
    const auto &r = segs[static_cast<size_t>(record)];
    out.append(fileText, at, r.contentStart - at);
    std::u16string text(fileText, r.contentStart, r.contentLength);
    tmtext::CorrectSegment(text, pair, side, corrections.Records(), corrections.Count());
    out += text;
    at = r.contentStart + r.contentLength;
  };
  for (size_t i = 0; i < pairs.size(); ++i) {
    segment(pairs[i].source, static_cast<int32_t>(i), 1);
    if (pairs[i].target >= 0) segment(pairs[i].target, static_cast<int32_t>(i), 2);
  }
  out.append(fileText, at, std::u16string::npos);
  std::string bytes;
  if (!tmtext::EncodeMemoryText(out, marker, bytes, utf8WithoutMark)) return E_FAIL;
  return SaveFileSafely(path, WriteBytes, &bytes);
}

HRESULT iQVPlugIn::MemberCleanFile(WORD, DISPPARAMS *, VARIANT *result) {
  return Guarded([&]() -> HRESULT {
    std::u16string name = NumberedName();
    bool written = !name.empty() && WriteCorrectedCopy(name.c_str()) == S_OK;
    return VariantSetInt(result, written ? 1 : 0);
  });
}
