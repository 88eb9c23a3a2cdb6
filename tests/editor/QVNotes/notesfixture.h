// What the comments module's in-process suites share: a store with a fixed clock, side files
// written into a fresh folder of the test home, and reading them back as text.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include "store.h"
#include "support/test_env.h"
#include "win32/wstring.h"

namespace qvnotes_test {

// 2020-01-02 03:04:05, whatever the real time.
inline SYSTEMTIME FixedTime() {
  SYSTEMTIME t{};
  t.wYear = 2020;
  t.wMonth = 1;
  t.wDay = 2;
  t.wHour = 3;
  t.wMinute = 4;
  t.wSecond = 5;
  return t;
}

class CFixedClockStore : public CCommentStore {
 public:
  SYSTEMTIME clock = FixedTime();

 protected:
  void Now(SYSTEMTIME *time) const override { *time = clock; }
};

inline std::string ReadText(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text of a side file as UTF-8, whether the file is UTF-16 (with its byte-order mark) or
// UTF-8.
inline std::string ReadXml(const std::filesystem::path &path) {
  const std::string bytes = ReadText(path);
  if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF || static_cast<unsigned char>(bytes[1]) != 0xFE)
    return bytes;
  std::u16string wide;
  for (size_t k = 2; k + 1 < bytes.size(); k += 2)
    wide += char16_t(static_cast<unsigned char>(bytes[k]) | static_cast<unsigned char>(bytes[k + 1]) << 8);
  return qv::ToUtf8(wide);
}

inline void WriteText(const std::filesystem::path &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline size_t CountOf(const std::string &text, const std::string &part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

inline std::u16string Wide(const std::filesystem::path &path) { return qv::FromUtf8(path.string()); }

inline ICommentAutoInsert::PARAM Param(LONG segment, const WCHAR *text, const WCHAR *category = nullptr,
                                       const WCHAR *original = nullptr) {
  ICommentAutoInsert::PARAM p{};
  p.flags = ICommentAutoInsert::PARAM_SEGMENT | ICommentAutoInsert::PARAM_TEXT;
  p.segment = segment;
  p.text = text;
  if (category) {
    p.flags |= ICommentAutoInsert::PARAM_CATEGORY;
    p.category = category;
  }
  if (original) {
    p.flags |= ICommentAutoInsert::PARAM_ORIGINAL;
    p.original = original;
  }
  return p;
}

}  // namespace qvnotes_test
