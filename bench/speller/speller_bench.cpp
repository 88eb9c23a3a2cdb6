// Spell check benchmark: the check's ProcessSegment, both sides on, over a generated XLIFF
// file read through the XLIFF filter and classified outside the figures, into a counting
// error list; against calling libhunspell's Hunspell::spell directly on the same words
// (cut and encoded beforehand) in the same run. Prints words/s of both, the ratio and the
// two rejection counts, which must be equal.
//   speller_bench FILE.xlf DICTIONARY_FOLDER (holding 0409.dic/.aff and 0407.dic/.aff)
#include <hunspell.hxx>
#include <cstdio>
#include <string>
#include <vector>
#include <win32/wstring.h>
#include "checks/segments.h"
#include "dictset.h"
#include "lang/multilang.h"
#include "objects/alloc.h"
#include "plugin.h"
#include "support/countinglist.h"
#include "support/timing.h"
#include "texts.h"
#include "xml/xmldocument.h"

namespace {

IQVXmlNode *SettingsNode(IQVXmlDocument *document, const std::string &folder) {
  IQVXmlNode *root = nullptr, *node = nullptr, *side = nullptr;
  document->GetRoot(&root);
  document->CreateElement(u"Hunspell", root, &node);
  root->Release();
  CXmlProps props;
  props.WriteString(document, node, u"dictionary_path", qv::FromUtf8(folder).c_str());
  for (const WCHAR *name : {u"source", u"target"}) {
    document->CreateElement(name, node, &side);
    props.WriteString(document, side, u"active", u"1");
    props.WriteString(document, side, u"usage", u"1");
    side->Release();
  }
  return node;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: speller_bench FILE.xlf DICTIONARY_FOLDER\n");
    return 2;
  }
  std::string folder = argv[2];
  qvbench::CLanguagePair languages(0x409, 0x407);
  if (!languages.Ok()) {
    std::fprintf(stderr, "no language objects\n");
    return 1;
  }
  iMallocHeap *heap = new iMallocHeap;
  std::vector<qvbench::Segment> segments;
  if (!qvbench::ReadSegments(qv::FromUtf8(argv[1]), languages.source, languages.target, heap, segments)) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  SpellTexts().Bind(LoadLibraryW(u"QVSpeller.dll"));

  // The words as the check cuts them, encoded for the dictionaries beforehand (UTF-8); a
  // word directly followed by a period also with it, as the check asks again with the
  // period for such a word the dictionary rejects. Words in capitals are left out: the check
  // never reports them. (The generated text has no hyphens.)
  struct Word {
    std::string bare, dotted;
  };
  std::vector<Word> sourceWords, targetWords;
  tArr<LENSTR> words;
  auto cut = [&](const WCHAR *text, const DWORD *classes, UINT length, std::vector<Word> &into) {
    UINT n = CutWords(text, classes, length, words);
    for (UINT i = 0; i < n; ++i) {
      const LENSTR &w = words.Items()[i];
      UINT capitals = 0;
      bool small = false;
      for (UINT k = 0; k < w.length; ++k) {
        small = small || IsCharLowerW(w.text[k]);
        capitals += IsCharUpperW(w.text[k]) ? 1 : 0;
      }
      if (!small && capitals >= 2) continue;
      bool period = w.end < length && text[w.end] == u'.';
      into.push_back(Word{qv::ToUtf8(std::u16string(w.text, w.length)),
                          period ? qv::ToUtf8(std::u16string(w.text, w.length + 1)) : std::string()});
    }
  };
  for (const qvbench::Segment &seg : segments) {
    cut(seg.data.source, seg.data.sourceClasses, seg.data.sourceLength, sourceWords);
    cut(seg.data.target, seg.data.targetClasses, seg.data.targetLength, targetWords);
  }
  size_t total = sourceWords.size() + targetWords.size();

  // The check, as the host sets it up.
  iQVPlugIn *check = new iQVPlugIn();
  IQVXmlDocument *document = nullptr;
  NewXmlDocument(&document);
  IQVXmlNode *node = SettingsNode(document, folder);
  check->LoadValues(document, node);
  node->Release();
  document->Release();
  auto *list = new qvbench::CCountingList();
  if (check->SetLanguages(languages.source, languages.target) != S_OK || check->BeginFile(list, nullptr) != S_OK) {
    std::fprintf(stderr, "no dictionaries in %s\n", folder.c_str());
    return 1;
  }
  ::Hunspell english((folder + "/0409.aff").c_str(), (folder + "/0409.dic").c_str());
  ::Hunspell german((folder + "/0407.aff").c_str(), (folder + "/0407.dic").c_str());

  // Warm both once, then best of three rounds each, alternating.
  double bestCheck = 1e300, bestDirect = 1e300;
  size_t checkRejected = 0, directRejected = 0;
  for (int round = 0; round < 4; ++round) {
    list->count = 0;
    double ms = qvbench::TimeMs([&] {
      for (qvbench::Segment &seg : segments) check->ProcessSegment(&seg.data);
    });
    checkRejected = list->count;
    size_t rejected = 0;
    double direct = qvbench::TimeMs([&] {
      for (const Word &w : sourceWords)
        rejected += english.spell(w.bare) || (!w.dotted.empty() && english.spell(w.dotted)) ? 0 : 1;
      for (const Word &w : targetWords)
        rejected += german.spell(w.bare) || (!w.dotted.empty() && german.spell(w.dotted)) ? 0 : 1;
    });
    directRejected = rejected;
    if (round == 0) continue;
    if (ms < bestCheck) bestCheck = ms;
    if (direct < bestDirect) bestDirect = direct;
  }
  check->EndRun(nullptr);
  std::printf("segments   %zu, words %zu (source %zu, target %zu)\n", segments.size(), total, sourceWords.size(),
              targetWords.size());
  std::printf("check      %9.2f ms %12.0f words/s  rejected %zu\n", bestCheck, total / (bestCheck / 1e3), checkRejected);
  std::printf("hunspell   %9.2f ms %12.0f words/s  rejected %zu\n", bestDirect, total / (bestDirect / 1e3),
              directRejected);
  std::printf("ratio      %9.2f (goal within 1.5)  rejections %s\n", bestCheck / bestDirect,
              checkRejected == directRejected ? "equal" : "DIFFERENT");
  list->Release();
  AsPlugIn(check)->Release();
  heap->Release();
  return checkRejected == directRejected ? 0 : 1;
}
