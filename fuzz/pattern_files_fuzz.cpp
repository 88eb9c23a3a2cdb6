// Fuzz target: the pattern checks' files. The input is written as a ".rextab" table file,
// as a ".regex" check file loaded for the source, the target and both sides, and as
// "PredefinedOptions.ini". The rows that load are compiled and run over two short
// segment pairs (one with a UT element). A refused table leaves the rows as they were;
// every finding lies inside its segment's texts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "../tests/platform/support/errorlistbase.h"
#include "engine.h"
#include "files.h"
#include "languageobject.h"

namespace {

struct CSeg {
  std::u16string source, target;
  std::vector<DWORD> sourceClasses, targetClasses;
  SEGMENT_DATA data{};
};

std::vector<DWORD> Classes(const std::u16string &text) {
  std::vector<DWORD> words;
  bool inside = false;
  for (char16_t c : text) {
    if (c == u'{') inside = true;
    words.push_back(inside ? 0x20000 : (c == u' ' ? 0x800 : (c >= u'0' ? 0x4 : 0)));
    if (c == u'}') inside = false;
  }
  words.push_back(0);
  return words;
}

class CList final : public qvtest::CErrorListBase {
 public:
  explicit CList(const std::vector<CSeg> &segments) : segments(segments) {}
  HRESULT AddError(const ERROR_INFO *info) override {
    if (info->size != sizeof(ERROR_INFO) || info->segment < 0 || static_cast<size_t>(info->segment) >= segments.size())
      std::abort();
    const CSeg &s = segments[static_cast<size_t>(info->segment)];
    if (info->sourceStart != -1 &&
        (info->sourceStart < 0 || info->sourceEnd < info->sourceStart || info->sourceEnd > static_cast<int>(s.source.size())))
      std::abort();
    if (info->targetStart != -1 &&
        (info->targetStart < 0 || info->targetEnd < info->targetStart || info->targetEnd > static_cast<int>(s.target.size())))
      std::abort();
    if (!info->message || !info->value || !info->errorId) std::abort();
    return S_OK;
  }
  const std::vector<CSeg> &segments;
};

class CEngine final : public bRegexPlugin {
 public:
  HRESULT QueryInterface(REFIID, void **ppv) override { return *ppv = nullptr, E_NOINTERFACE; }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
};

std::string Folder() {
  static const std::string folder = [] {
    std::string pattern = "/tmp/qvpatfuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  return folder;
}

std::u16string WriteFile(const std::string &name, const uint8_t *data, size_t size) {
  const std::string path = Folder() + "/" + name;
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char *>(data),
                                                                static_cast<std::streamsize>(size));
  return std::u16string(path.begin(), path.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  iParseTable *language = qvfuzz::Language();
  if (size > 8192) return 0;
  CEngine engine;
  engine.SetOptions(size ? data[0] & 0xF : 6);

  // As a table file: all rows or none.
  const std::u16string table = WriteFile("t.rextab", data, size);
  CExpressionEdit keep;
  keep.SetSource(u"keep");
  engine.Rows().AddRow(keep);
  std::u16string reason;
  if (FAILED(LoadRextab(table.c_str(), RextabTablePath(), engine.Rows(), &reason))) {
    if (reason.empty() || engine.Rows().Count() != 1 || std::u16string(engine.Rows().Row(0).src) != u"keep")
      std::abort();
  } else if (engine.Rows().Count() > 0 && size < 16) {
    std::abort();  // no table fits in so few bytes
  }
  // As a check file, for each side.
  const std::u16string regex = WriteFile("c.regex", data, size);
  for (int side = 0; side < 3; ++side) {
    CExpressionEdit edit;
    if (side == 1) edit.SetSource(u"x");
    if (edit.LoadRegexFile(regex.c_str(), side) != 1) std::abort();
    engine.Rows().AddRow(edit);
  }
  // As the predefined sets.
  const std::u16string ini = WriteFile("PredefinedOptions.ini", data, size);
  CPredefinedList sets;
  ReadPredefined(sets, nullptr);
  const UINT builtIn = sets.Count();
  ReadPredefinedFile(sets, ini.c_str());
  for (UINT i = builtIn; i < sets.Count(); ++i)
    if (!sets.Text(i) || !*sets.Text(i)) std::abort();

  // The rows over two segment pairs.
  std::vector<CSeg> segments(2);
  segments[0].source = u"Set 1,5 mm and 2.5 mm for Quorvix{b}Pro, e.g. now.";
  segments[0].target = u"1.5 mm und 2;5 mm für Quorvix{b} Pro, z.B. jetzt.";
  segments[1].source = u"xx ab ab";
  segments[1].target = u"";
  for (size_t i = 0; i < segments.size(); ++i) {
    CSeg &s = segments[i];
    s.sourceClasses = Classes(s.source);
    s.targetClasses = Classes(s.target);
    s.data.size = sizeof(SEGMENT_DATA);
    s.data.index = static_cast<uint32_t>(i);
    s.data.source = s.source.c_str();
    s.data.sourceClasses = s.sourceClasses.data();
    s.data.sourceLength = static_cast<uint32_t>(s.source.size());
    s.data.target = s.target.c_str();
    s.data.targetClasses = s.targetClasses.data();
    s.data.targetLength = static_cast<uint32_t>(s.target.size());
    s.data.matchValue = -1;
  }
  auto *list = new CList(segments);
  engine.BeginRun(list, nullptr);
  engine.SetLanguages(language, language);
  engine.BeginFile(list, nullptr);
  for (CSeg &s : segments)
    if (engine.ProcessSegment(&s.data) != S_OK) std::abort();
  engine.EndFile(nullptr);
  engine.EndRun(nullptr);
  list->Release();
  return 0;
}
