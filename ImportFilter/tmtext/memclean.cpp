// The corrected copy of an open memory: the file as it was read, with the first correction
// of the error list for each segment side applied to the segment's text as it stands in
// the file, written beside it under the first free numbered name, in the file's encoding.
#include <algorithm>
#include <cstdio>
#include <interfaces/errorlist.h>
#include "automation/dispargs.h"
#include "memfilter.h"
#include "objects/guarded.h"
#include "streams/safesave.h"

namespace {
struct Correction {
  int32_t segment, side, start, end;
  std::u16string text;
};

// The replacements of the open file from the host's error list, sorted by segment (the
// first of a segment and side is the one applied).
std::vector<Correction> CorrectionsOf(IHostDepends *page, const WCHAR *file) {
  std::vector<Correction> out;
  IErrorListReport *report = nullptr;
  if (FAILED(page->QueryHostInterface(IID_IErrorListReport, reinterpret_cast<void **>(&report))) || !report)
    return out;
  for (ULONG n = 0;; ++n) {
    REPLACEMENT record{};
    record.size = sizeof(REPLACEMENT);
    record.sourceFile = file;
    record.targetFile = u"";
    if (report->GetReplacement(n, &record) != S_OK) break;
    out.push_back({record.segment, record.kind, record.key1, record.key2, record.text ? record.text : u""});
  }
  report->Release();
  std::stable_sort(out.begin(), out.end(), [](const Correction &a, const Correction &b) { return a.segment < b.segment; });
  return out;
}

const Correction *FindCorrection(const std::vector<Correction> &all, int32_t segment, int32_t side) {
  auto first = std::lower_bound(all.begin(), all.end(), segment,
                                [](const Correction &c, int32_t wanted) { return c.segment < wanted; });
  for (auto it = first; it != all.end() && it->segment == segment; ++it)
    if (it->side == side) return &*it;
  return nullptr;
}

struct CopyWrite {
  const std::u16string *text;
  DWORD marker;
};

HRESULT WriteAll(ISequentialStream *out, const void *data, size_t size) {
  ULONG written = 0;
  if (!size) return S_OK;
  HRESULT hr = out->Write(data, static_cast<ULONG>(size), &written);
  return SUCCEEDED(hr) && written == size ? S_OK : E_FAIL;
}

// The text in the file's encoding: UTF-16LE after FF FE, UTF-8 after EF BB BF, else the
// ANSI code page.
HRESULT WriteEncoded(ISequentialStream *out, void *context) {
  auto *copy = static_cast<CopyWrite *>(context);
  const std::u16string &text = *copy->text;
  if (copy->marker == 0xFEFF) {
    static const unsigned char kMark[] = {0xFF, 0xFE};
    if (FAILED(WriteAll(out, kMark, 2))) return E_FAIL;
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t c : text) {
      bytes += static_cast<char>(c & 0xFF);
      bytes += static_cast<char>(c >> 8);
    }
    return WriteAll(out, bytes.data(), bytes.size());
  }
  UINT codePage = CP_ACP;
  if (copy->marker == 0xBFBBEF) {
    static const unsigned char kMark[] = {0xEF, 0xBB, 0xBF};
    if (FAILED(WriteAll(out, kMark, 3))) return E_FAIL;
    codePage = CP_UTF8;
  }
  if (text.empty()) return S_OK;
  const int length = static_cast<int>(text.size());
  BOOL lost = FALSE;
  int n = WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0, nullptr,
                              codePage == CP_ACP ? &lost : nullptr);
  if (n <= 0) return E_FAIL;
  std::string bytes(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(codePage, 0, text.data(), length, bytes.data(), n, nullptr, nullptr);
  // A file without a mark is read as UTF-8 when its bytes are valid UTF-8, else through the
  // ANSI code page. A copy the ANSI code page cannot hold, or whose ANSI bytes would read
  // back as UTF-8, is written in UTF-8 (read back as it was) instead of changing its text.
  if (codePage == CP_ACP) {
    bool high = false;
    for (char c : bytes) high = high || (static_cast<unsigned char>(c) & 0x80);
    if (lost || (high && MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), n, nullptr, 0) > 0)) {
      n = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
      if (n <= 0) return E_FAIL;
      bytes.assign(static_cast<size_t>(n), '\0');
      WideCharToMultiByte(CP_UTF8, 0, text.data(), length, bytes.data(), n, nullptr, nullptr);
    }
  }
  return WriteAll(out, bytes.data(), bytes.size());
}
}  // namespace

std::u16string iQVPlugIn::NumberedName() const {
  std::u16string path = OpenName();
  if (path.empty()) return {};
  size_t dot = path.rfind(u'.');
  size_t slash = path.find_last_of(u"/\\");
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return {};
  std::u16string head = path.substr(0, dot + 1), extension = path.substr(dot);
  for (int number = 1; number <= 10000; ++number) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04i", number);
    std::u16string name = head + std::u16string(digits, digits + std::char_traits<char>::length(digits)) + extension;
    if (GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES) return name;
  }
  return {};
}

HRESULT iQVPlugIn::WriteCorrectedCopy(const WCHAR *path) {
  if (!path || !*path) return E_INVALIDARG;
  if (!OpenName()[0]) return E_FAIL;
  std::vector<Correction> corrections = CorrectionsOf(static_cast<IHostDepends *>(this), OpenName());
  std::u16string out;
  out.reserve(fileText.size());
  size_t at = 0;
  auto segment = [&](int32_t record, int32_t pair, int32_t side) {
    const auto &r = segs[static_cast<size_t>(record)];
    out.append(fileText, at, r.contentStart - at);
    std::u16string_view text(fileText.data() + r.contentStart, r.contentLength);
    if (const Correction *c = FindCorrection(corrections, pair, side)) {
      size_t start = std::min<size_t>(static_cast<size_t>(std::max(c->start, 0)), text.size());
      size_t end = std::clamp<size_t>(static_cast<size_t>(std::max(c->end, 0)), start, text.size());
      out.append(text.substr(0, start));
      out.append(c->text);
      out.append(text.substr(end));
    } else {
      out.append(text);
    }
    at = r.contentStart + r.contentLength;
  };
  for (size_t i = 0; i < pairs.size(); ++i) {
    segment(pairs[i].source, static_cast<int32_t>(i), 1);
    if (pairs[i].target >= 0) segment(pairs[i].target, static_cast<int32_t>(i), 2);
  }
  out.append(fileText, at, std::u16string::npos);
  CopyWrite copy{&out, marker};
  return SaveFileSafely(path, WriteEncoded, &copy);
}

HRESULT iQVPlugIn::MemberCleanFile(WORD, DISPPARAMS *, VARIANT *result) {
  return Guarded([&]() -> HRESULT {
    std::u16string name = NumberedName();
    bool written = !name.empty() && WriteCorrectedCopy(name.c_str()) == S_OK;
    return VariantSetInt(result, written ? 1 : 0);
  });
}
