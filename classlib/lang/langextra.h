// A language object's extra values by name, and the blank-separated words of one.
#pragma once
#include <string>
#include <vector>
#include <interfaces/language.h>
#include <win32/nls.h>

// The language's extra text of that name: empty when it has none, it is no text, or it is
// longer than a setting of the kind has reason to be.
inline std::u16string LanguageExtraText(IParseTable *language, const WCHAR *name) {
  std::u16string text;
  IParseTableExtraData *extra = nullptr;
  if (!language || FAILED(language->QueryInterface(IID_IParseTableExtraData, reinterpret_cast<void **>(&extra))) ||
      !extra)
    return text;
  ULONG size = 0;
  // Asked for its length first: the answer is the length, whatever the result says.
  extra->GetExtraText(name, nullptr, &size);
  if (size && size < 65536) {
    std::vector<WCHAR> buffer(size + 2, 0);
    ULONG room = size + 2;
    if (SUCCEEDED(extra->GetExtraText(name, buffer.data(), &room))) text = buffer.data();
  }
  extra->Release();
  return text;
}

// The words of the text between its blanks.
inline std::vector<std::u16string> BlankSeparatedWords(const std::u16string &text) {
  std::vector<std::u16string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsCharSpaceW(text[i])) ++i;
    size_t end = i;
    while (end < text.size() && !IsCharSpaceW(text[end])) ++end;
    if (end > i) words.push_back(text.substr(i, end - i));
    i = end;
  }
  return words;
}
