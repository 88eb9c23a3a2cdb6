// The user book in-process over the real CSV module: a book written as a file of its own
// folder, opened through DataURI, and small helpers over its interfaces.
#pragma once
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <win32/module.h>
#include <win32/qvtest.h>
#include <win32/wstring.h>
#include "automation/dispargs.h"
#include "lang/multilang.h"
#include "objects/alloc.h"
#include "plugin.h"
#include "support/test_env.h"

namespace booktest {
namespace fs = std::filesystem;
using qvtest::ui::ClearMessageBoxAnswers;
using qvtest::ui::QueueMessageBoxAnswer;

// Paths reach the plug-in as UTF-16 text, so the narrow path string is widened here as UTF-8.
inline std::u16string Wide(const fs::path &path) { return qv::FromUtf8(path.string()); }

inline std::string ReadBytes(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The file's text: UTF-16 with its byte-order mark, else the bytes widened.
inline std::u16string ReadText(const fs::path &path) {
  // The bytes are cast to uint8_t because char may be signed, and 0xFF would then compare as -1.
  // After the mark, 7 bytes in all give (7 - 2) / 2 = 2 characters, and the odd last byte is
  // dropped.
  const std::string bytes = ReadBytes(path);
  if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE) {
    std::u16string text((bytes.size() - 2) / 2, u'\0');
    std::memcpy(text.data(), bytes.data() + 2, text.size() * 2);
    return text;
  }
  return qv::FromUtf8(bytes);
}

// Binary mode keeps the stream from turning "\r\n" into "\r\r\n". The stream closes on return, so
// the file is complete before Open hands it to the plug-in.
inline void WriteLines(const fs::path &path, const std::vector<std::string> &lines) {
  std::ofstream out(path, std::ios::binary);
  for (const std::string &line : lines) out << line << "\r\n";
}

// The module's resources (its dialogs) for the in-process plug-in.
inline void BindModuleTexts() {
  // Loaded once per process and kept loaded, since the bound texts go on using the module. If
  // loading fails, nothing is bound and later calls do not try again.
  static HMODULE module = LoadLibraryW((qv::FromUtf8(QV_BIN_DIR) + u"/QVUserLexicon.dll").c_str());
  static bool bound = false;
  if (module && !bound) {
    UserLexiconTexts().Bind(module);
    bound = true;
  }
}

// Gives each test a plug-in and a folder named after the test. The fixture holds one reference to
// book and releases it in TearDown, so a test that releases the book early must set the pointer to
// null or to a new plug-in.
class Book : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = qvtest::FreshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    book = new iQVUserLexiconPlugIn;
  }
  void TearDown() override {
    if (book) book->Release();
    // Answers a test queued but did not use must not reach the message boxes of the next test.
    ClearMessageBoxAnswers();
  }
  // A book file of this folder with the lines; opened through DataURI.
  fs::path Open(const std::string &name, const std::vector<std::string> &lines) {
    const fs::path path = folder / name;
    WriteLines(path, lines);
    // The answer of Put is dropped, so a book that failed to open shows only in what the test
    // checks later.
    Put(u"DataURI", Wide(path));
    return path;
  }
  // Resolves the name to its id, then calls it as a script engine would. A property put must pass
  // its value as the one named argument DISPID_PROPERTYPUT; other calls pass theirs by position.
  // The caller clears both variants.
  HRESULT Invoke(const WCHAR *name, WORD flags, VARIANT *argument, VARIANT *result) {
    DISPID id = 0;
    BSTR bname = SysAllocString(name);
    HRESULT hr = book->GetDispID(bname, 0, &id);
    SysFreeString(bname);
    if (FAILED(hr)) return hr;
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{argument, argument && (flags & DISPATCH_PROPERTYPUT) ? &named : nullptr, argument ? 1u : 0u,
                      argument && (flags & DISPATCH_PROPERTYPUT) ? 1u : 0u};
    return book->InvokeEx(id, 0, flags, &params, result, nullptr, nullptr);
  }
  std::u16string Put(const WCHAR *name, const std::u16string &text) {
    VARIANT argument, result;
    // Initialized before the call, because Invoke may fail before anything writes the result.
    VariantInit(&result);
    VariantSetString(&argument, text.c_str());
    Invoke(name, DISPATCH_PROPERTYPUT, &argument, &result);
    VariantClear(&argument);
    // Copied before VariantClear frees the string. A failed call and an empty answer both come
    // back as "".
    std::u16string answer = result.vt == VT_BSTR && result.bstrVal ? result.bstrVal : u"";
    VariantClear(&result);
    return answer;
  }
  void PutNumber(const WCHAR *name, int value) {
    VARIANT argument, result;
    VariantInit(&result);
    VariantSetInt(&argument, value);
    Invoke(name, DISPATCH_PROPERTYPUT, &argument, &result);
    VariantClear(&result);
  }
  std::u16string Get(const WCHAR *name) {
    VARIANT result;
    VariantInit(&result);
    Invoke(name, DISPATCH_PROPERTYGET, nullptr, &result);
    std::u16string answer = result.vt == VT_BSTR && result.bstrVal ? result.bstrVal : u"";
    // A boolean becomes "true" or "false"; other types that are not strings read as "".
    if (result.vt == VT_BOOL) answer = result.boolVal ? u"true" : u"false";
    VariantClear(&result);
    return answer;
  }
  ULONG Words() {
    // Stays 0 if the call fails, so a failure reads like an empty book.
    ULONG count = 0;
    book->GetWordCount(&count);
    return count;
  }
  HRESULT Add(const WCHAR *source, const WCHAR *target) {
    WORD_PAIR pair{};
    pair.size = sizeof pair;
    pair.flags = WORD_PAIR_SOURCE | WORD_PAIR_TARGET;
    pair.source = const_cast<WCHAR *>(source);
    // The structure's text fields are not const because GetWord fills the same structure.
    pair.target = const_cast<WCHAR *>(target);
    return book->AddWord(&pair);
  }
  // "source/target" of a row, or the failure as a number.
  std::u16string Word(ULONG row) {
    // The book allocates the texts from this heap, so they must go back to it below.
    iMallocHeap heap;
    WORD_PAIR pair{};
    pair.size = sizeof pair;
    HRESULT hr = book->GetWord(row, &heap, &pair);
    if (FAILED(hr)) return u"failed";
    // A side the book did not fill shows as "?", as in "cat/?". The flags are tested before the
    // pointers are used, here and when freeing.
    std::u16string answer = (pair.flags & WORD_PAIR_SOURCE ? pair.source : u"?") + std::u16string(u"/") +
                            (pair.flags & WORD_PAIR_TARGET ? pair.target : u"?");
    if (pair.flags & WORD_PAIR_SOURCE) heap.Free(pair.source);
    if (pair.flags & WORD_PAIR_TARGET) heap.Free(pair.target);
    return answer;
  }

  fs::path folder;
  iQVUserLexiconPlugIn *book = nullptr;
};
}  // namespace booktest
