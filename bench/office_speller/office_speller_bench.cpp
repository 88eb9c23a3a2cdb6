// Word stand-in speller benchmark: the office speller's CheckText through office/word.h (the
// text put into a scratch document over its whole content, the language put on it, the
// misspellings read back with their text and positions) over generated German segments,
// against libhunspell's Hunspell::spell called directly on the same words, cut beforehand, in
// the same run. Prints words/s of both, the ratio and the two rejection counts, which must be
// equal.
// Times are the thread's processor time, best of three alternating rounds.
//   office_speller_bench [segments]
#include <hunspell.hxx>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <office/word.h>
#include <random>
#include <string>
#include <vector>
#include <win32/win32.h>
#include <win32/wstring.h>

#include "support/timing.h"

namespace {

const char kAffix[] = "/usr/share/hunspell/de_DE.aff";
const char kWords[] = "/usr/share/hunspell/de_DE.dic";

template <class T>
struct Ptr {
  T *p = nullptr;
  ~Ptr() {
    if (p) p->Release();
  }
  T **Out() {
    if (p) p->Release();
    p = nullptr;
    return &p;
  }
  T *operator->() const { return p; }
};

bool Letters(const std::u16string &w) {
  if (w.size() < 3 || w.size() > 14) return false;
  bool lower = false;
  for (char16_t c : w) {
    bool upper = (c >= u'A' && c <= u'Z') || c == u'Ä' || c == u'Ö' || c == u'Ü';
    bool small = (c >= u'a' && c <= u'z') || c == u'ä' || c == u'ö' || c == u'ü' || c == u'ß';
    if (!upper && !small) return false;
    lower = lower || small;
  }
  return lower;
}

VARIANT Long(long n) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = n;
  return v;
}

}  // namespace

int main(int argc, char **argv) {
  size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20000;
  Hunspell reference(kAffix, kWords);

  // The vocabulary: the word list's stems that the dictionary takes, letters only.
  std::vector<std::u16string> vocabulary;
  std::ifstream list(kWords);
  std::string line;
  std::getline(list, line);
  while (std::getline(list, line)) {
    std::string stem = line.substr(0, line.find('/'));
    std::u16string w = qv::FromUtf8(stem);
    if (Letters(w) && reference.spell(stem)) vocabulary.push_back(w);
  }
  if (vocabulary.empty()) {
    std::fprintf(stderr, "no words from %s\n", kWords);
    return 1;
  }

  // Segments of 5 to 20 words, 3% of them misspelt (a letter changed until hunspell rejects it).
  std::mt19937 random(4711);
  std::vector<std::u16string> texts;
  std::vector<std::vector<std::string>> cut;
  size_t words = 0;
  for (size_t i = 0; i < count; ++i) {
    size_t n = 5 + random() % 16;
    std::u16string text;
    std::vector<std::string> segmentWords;
    for (size_t k = 0; k < n; ++k) {
      std::u16string w = vocabulary[random() % vocabulary.size()];
      if (random() % 100 < 3) {
        for (int tries = 0; tries < 10; ++tries) {
          std::u16string m = w;
          m[1 + random() % (m.size() - 1)] = char16_t(u'a' + random() % 26);
          if (!reference.spell(qv::ToUtf8(m))) {
            w = m;
            break;
          }
        }
      }
      if (!text.empty()) text += u' ';
      text += w;
      segmentWords.push_back(qv::ToUtf8(w));
    }
    text += u'.';
    texts.push_back(std::move(text));
    words += segmentWords.size();
    cut.push_back(std::move(segmentWords));
  }

  // The reference: hunspell's spell on the cut words.
  size_t rejectedByHunspell = 0;
  auto runHunspell = [&] {
    rejectedByHunspell = 0;
    double start = qvbench::ThreadCpuSeconds();
    for (const auto &segment : cut)
      for (const std::string &w : segment)
        if (!reference.spell(w)) ++rejectedByHunspell;
    return qvbench::ThreadCpuSeconds() - start;
  };

  // The stand-in, attached as the office speller attaches.
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  CLSID clsid{};
  Ptr<IUnknown> unknown;
  Ptr<Word::_Application> app;
  if (FAILED(CLSIDFromProgID(u"Word.Application", &clsid)) ||
      FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void **>(unknown.Out()))) ||
      FAILED(OleRun(unknown.p)) ||
      FAILED(unknown->QueryInterface(IID__Application, reinterpret_cast<void **>(app.Out())))) {
    std::fprintf(stderr, "the word processor cannot be started\n");
    return 1;
  }
  Ptr<Word::Documents> documents;
  Ptr<Word::_Document> doc;
  Ptr<Word::Dictionaries> custom;
  VARIANT missing;
  VariantInit(&missing);
  missing.vt = VT_ERROR;
  missing.scode = DISP_E_PARAMNOTFOUND;
  VARIANT missing2 = missing;
  app->get_Documents(documents.Out());
  documents->Add(&missing, &missing2, doc.Out());
  app->get_CustomDictionaries(custom.Out());
  custom->ClearAll();

  auto whole = [&](Ptr<Word::Range> *range) {
    Ptr<Word::Characters> characters;
    long n = 0;
    doc->get_Characters(characters.Out());
    characters->get_Count(&n);
    VARIANT s = Long(0), e = Long(n - 1);
    return doc->Range(&s, &e, range->Out());
  };
  size_t rejectedByWord = 0;
  // The first check opens the dictionary: outside the figure, as hunspell's was made before.
  {
    Ptr<Word::Range> range;
    whole(&range);
    BSTR b = SysAllocString(u"Haus");
    range->put_Text(b);
    SysFreeString(b);
    whole(&range);
    range->put_LanguageID(1031);
    Ptr<Word::ProofreadingErrors> errors;
    doc->get_SpellingErrors(errors.Out());
    long n = 0;
    errors->get_Count(&n);
  }
  auto failed = [](const char *what, HRESULT hr) {
    std::fprintf(stderr, "%s failed: 0x%08X\n", what, unsigned(hr));
    return -1.0;
  };
  auto runWord = [&]() -> double {
  rejectedByWord = 0;
  double start = qvbench::ThreadCpuSeconds();
  for (const std::u16string &text : texts) {
    Ptr<Word::Range> range;
    HRESULT hr = whole(&range);
    if (FAILED(hr)) return failed("Range", hr);
    BSTR b = SysAllocStringLen(text.data(), UINT(text.size()));
    hr = range->put_Text(b);
    SysFreeString(b);
    if (FAILED(hr)) {
      IErrorInfo *info = nullptr;
      BSTR why = nullptr;
      if (GetErrorInfo(0, &info) == S_OK && info) {
        info->GetDescription(&why);
        info->Release();
      }
      if (&text != texts.data()) std::fprintf(stderr, "before: %s\n", qv::ToUtf8(*(&text - 1)).c_str());
      std::fprintf(stderr, "segment %zu: %s: %s\n", size_t(&text - texts.data()), qv::ToUtf8(text).c_str(), why ? qv::ToUtf8(std::u16string(why)).c_str() : "");
      SysFreeString(why);
      return failed("Range.Text", hr);
    }
    if (FAILED(hr = whole(&range)) || FAILED(hr = range->put_LanguageID(1031))) return failed("Range.LanguageID", hr);
    Ptr<Word::ProofreadingErrors> errors;
    if (FAILED(hr = doc->get_SpellingErrors(errors.Out()))) return failed("SpellingErrors", hr);
    long n = 0;
    for (long i = 1; SUCCEEDED(errors->get_Count(&n)) && i <= n; ++i) {
      Ptr<Word::Range> word;
      if (FAILED(hr = errors->Item(i, word.Out()))) return failed("ProofreadingErrors.Item", hr);
      BSTR t = nullptr;
      long s = 0, e = 0;
      word->get_Text(&t);
      word->get_Start(&s);
      word->get_End(&e);
      SysFreeString(t);
      ++rejectedByWord;
    }
  }
  return qvbench::ThreadCpuSeconds() - start;
  };
  // Best of three alternating rounds, in processor time of this thread (everything runs on it).
  double hunspellSeconds = 1e30, wordSeconds = 1e30;
  for (int round = 0; round < 3; ++round) {
    hunspellSeconds = std::min(hunspellSeconds, runHunspell());
    double w = runWord();
    if (w < 0) return 1;
    wordSeconds = std::min(wordSeconds, w);
  }
  app->Quit(nullptr, nullptr, nullptr);

  std::printf("segments %zu, words %zu\n", texts.size(), words);
  std::printf("processor time, best of three rounds\n");
  std::printf("stand-in CheckText: %.3f s, %.0f words/s, %zu misspellings\n", wordSeconds, double(words) / wordSeconds,
              rejectedByWord);
  std::printf("hunspell spell:     %.3f s, %.0f words/s, %zu misspellings\n", hunspellSeconds,
              double(words) / hunspellSeconds, rejectedByHunspell);
  std::printf("ratio (stand-in time / hunspell time): %.2f (goal: at most 3)\n", wordSeconds / hunspellSeconds);
  std::printf("counts %s\n", rejectedByWord == rejectedByHunspell ? "equal" : "DIFFER");
  return rejectedByWord == rejectedByHunspell ? 0 : 1;
}
