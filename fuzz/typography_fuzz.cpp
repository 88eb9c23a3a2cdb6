// Fuzz target: the typography check's ProcessSegment with texts, class words, language
// table rows, sequence cells and settings from the input, and the slash exclusion-file
// reader on the input's bytes.
//
// The whole input is first decoded and split as an exclusion file is. Then it is read as
// UTF-16 code units: the first two are the option bits (switches, slash style and limits,
// mode word, automatic correction); the rest is split at 0xFFFF into source, target,
// source class words, target class words, character-table rows (five units each: table,
// character, type, spacing, partner), allowed and prohibited sequences (one per line),
// number-format characters, exclusion entries (one per line, written as the exclusion
// file) and the user's marks with the pair and dash settings. Every input must end, and every finding's and replacement's range must lie inside
// the texts as received.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <win32/wstring.h>

#include "../tests/platform/support/errorlistbase.h"
#include "plugin.h"
#include "streams/textfile.h"
#include "tabletexts.h"

namespace {

// A range of a finding: unset (-1, -1) or inside [0, length].
bool RangeInside(int32_t start, int32_t end, uint32_t length) {
  if (start == -1 && end == -1) return true;
  return start >= 0 && start <= end && uint32_t(end) <= length;
}

class CCheckingList final : public qvtest::CErrorListBase {
 public:
  HRESULT AddError(const ERROR_INFO *info) override {
    if ((info->flags & ERRINFO_SOURCERANGE) && !RangeInside(info->sourceStart, info->sourceEnd, sourceLength))
      std::abort();
    if ((info->flags & ERRINFO_TARGETRANGE) && !RangeInside(info->targetStart, info->targetEnd, targetLength))
      std::abort();
    ++findings;
    return S_OK;
  }
  HRESULT AddReplacement(const REPLACEMENT *r) override {
    if (!RangeInside(r->key1, r->key2, targetLength) || !r->text) std::abort();
    return S_OK;
  }
  uint32_t sourceLength = 0, targetLength = 0;
  size_t findings = 0;
};

// A language object whose typography tables, sequences and number-format characters
// come from the input.
class CFuzzLanguage final : public bUnk, public IParseTable {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IParseTable)) {
      *ppv = static_cast<IParseTable *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT ClassifyText(const WCHAR *, int, IMalloc *, DWORD **, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetLocaleInfo(DWORD type, WCHAR *buffer, ULONG *size) override {
    std::u16string value;
    if (type == 1 || type == 2)
      value = u"Fuzz";
    else if (type == 14 || type == 15 || type == 0x10014 || type == 29 || type == 30)
      value = numberCharacters.substr(0, 1);
    if (!buffer || !size || value.size() >= *size) return E_INVALIDARG;
    std::copy(value.begin(), value.end(), buffer);
    buffer[value.size()] = 0;
    *size = ULONG(value.size());
    return S_OK;
  }
  HRESULT GetLocaleInt(DWORD type, DWORD *value) override {
    if (!value || type != 1) return E_INVALIDARG;
    *value = lcid;
    return S_OK;
  }
  HRESULT GetTableBlob(DWORD, BYTE *, ULONG *) override { return E_NOTIMPL; }
  HRESULT QueryTable(DWORD tableId, REFIID riid, void **object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    typotest::CTable *table = nullptr;
    if (tableId == 0x10022 || tableId == 0x10023) {
      std::vector<std::vector<std::u16string>> cells;
      for (const std::u16string &cell : tableId == 0x10022 ? allowed : prohibited) cells.push_back({cell});
      table = new typotest::CTable({u"Q"}, std::move(cells));
    } else {
      static const char16_t *const kTypes[] = {u"both", u"left", u"right", u"ignore", u"segleft", u"segright", u"?"};
      static const char16_t *const kSpacings[] = {u"none", u"left", u"right", u"both", u"ignore", u""};
      std::vector<std::vector<std::u16string>> cells;
      for (size_t at = 0; at + 5 <= rows.size(); at += 5) {
        if (TableOf(rows[at]) != tableId) continue;
        cells.push_back({std::u16string(1, rows[at + 1]), kTypes[rows[at + 2] % 7], kSpacings[rows[at + 3] % 6],
                         std::u16string(1, rows[at + 4])});
      }
      table = new typotest::CTable({u"C", u"T", u"S", u"O"}, std::move(cells));
    }
    HRESULT hr = table->QueryInterface(riid, object);
    table->Release();
    return hr;
  }
  HRESULT ToUpper(WCHAR *text, ULONG count) override {
    for (ULONG i = 0; text && i < count; ++i)
      if (text[i] >= u'a' && text[i] <= u'z') text[i] = WCHAR(text[i] - 32);
    return S_OK;
  }
  HRESULT ToLower(WCHAR *, ULONG) override { return E_NOTIMPL; }
  HRESULT GetWordCount(ULONG *) override { return E_NOTIMPL; }

  static DWORD TableOf(char16_t selector) {
    static const DWORD kTables[] = {0x10003, 0x10004, 0x10006, 0x10021};
    return kTables[selector % 4];
  }

  DWORD lcid = 0;
  std::u16string rows, numberCharacters;
  std::vector<std::u16string> allowed, prohibited;
};

std::vector<std::u16string> Lines(const std::u16string &text) {
  std::vector<std::u16string> lines;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find(u'\n', at);
    if (end == std::u16string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The exclusion file of this process, written anew for every input and removed once the
// check has read it.
const std::string &ExclusionPath() {
  static std::string path = [] {
    char name[] = "/tmp/qv-typo-fuzz-XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    return std::string(name);
  }();
  return path;
}

void WriteExclusionFile(const std::u16string &entries) {
  FILE *file = std::fopen(ExclusionPath().c_str(), "wb");
  if (!file) return;
  std::fputc(0xFF, file);
  std::fputc(0xFE, file);
  for (char16_t c : entries) {
    std::fputc(c & 0xFF, file);
    std::fputc(c >> 8, file);
  }
  std::fclose(file);
}

std::vector<DWORD> ClassWords(const std::u16string &text, const std::u16string &bits) {
  std::vector<DWORD> words(text.size() + 1, 0);
  for (size_t i = 0; i < text.size() && i < bits.size(); ++i) {
    DWORD b = bits[i];
    // Low bits as they are (letters, punctuation, digits, spaces); the two high bits of
    // the unit become the hidden-element and after-element bits.
    words[i] = (b & 0x1FFF) | ((b & 0x6000) << 4);
  }
  return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The exclusion-file reader on the raw bytes.
  {
    String text;
    DecodeText(data, size, text);
    UINT length = text.Count();
    if (length && text[length - 1] == 0) --length;
    std::vector<std::u16string> entries;
    iQVPlugIn::ReadExclusionText(text.Items() ? text.Items() : const_cast<WCHAR *>(u""), length, entries);
    size_t total = 0;
    for (const std::u16string &e : entries) total += e.size();
    if (total > length) std::abort();
  }
  if (size < 4) return 0;
  uint32_t options = uint32_t(data[0] | data[1] << 8 | data[2] << 16 | uint32_t(data[3]) << 24);
  std::vector<std::u16string> fields(1);
  for (size_t i = 4; i + 1 < size; i += 2) {
    char16_t c = char16_t(data[i] | data[i + 1] << 8);
    if (c == 0xFFFF && fields.size() < 10)
      fields.emplace_back();
    else
      fields.back() += c == 0 ? u' ' : c;
  }
  fields.resize(10);

  auto *source = new CFuzzLanguage, *target = new CFuzzLanguage;
  source->lcid = 1033;
  target->lcid = options & 0x80000000u ? 1033 : 1031;  // same language: take-over finds nothing new
  for (CFuzzLanguage *language : {source, target}) {
    language->rows = fields[4];
    language->allowed = Lines(fields[5]);
    language->prohibited = Lines(fields[6]);
    language->numberCharacters = fields[7];
  }
  WriteExclusionFile(fields[8]);

  // One check for the process (its page base is costly to make); every run starts with
  // fresh settings and reloads its tables at BeginRun.
  static iQVPlugIn *check = new iQVPlugIn;
  TYPO_SETTINGS &s = check->Settings();
  s = TYPO_SETTINGS{};
  int bit = 0;
  for (int *value : {&s.spaceAtBeginning, &s.spaceAtEnd, &s.multipleSpaces, &s.utAsNoSpaces, &s.slash,
                     &s.slashNumbers, &s.slashCharsBeforeAfter, &s.spaceBeforeTags, &s.spaceAfterTags, &s.tabNumber,
                     &s.capitalization, &s.validChars, &s.automaticCorrect, &s.useLangSettings, &s.takeOverPunctuation,
                     &s.takeOverQuotation, &s.takeOverParentheses, &s.punctuation, &s.quotation, &s.parentheses})
    *value = (options >> bit++) & 1;
  s.slashType = (options >> 20) & 3;  // 2 and 3: no slash is a candidate
  s.slashCharsBefore = (options >> 22) & 3;
  s.slashCharsAfter = (options >> 24) & 3;
  s.slashExcludeList = qv::FromUtf8(ExclusionPath().c_str());
  s.userQuotLeft = fields[9].substr(0, 2);
  s.userQuotRight = fields[9].size() > 2 ? fields[9].substr(2, 2) : u"";
  // The pair checks' and the dash check's settings: switches from the option bits, the
  // formats and dash settings from the units behind the user's quotation marks.
  s.dash = (options >> 26) & 1;
  s.apostrophe = (options >> 27) & 1;
  s.parenthesesShowFound = (options >> 28) & 1;
  s.parenthesesShowMissing = (options >> 29) & 1;
  auto unit = [&](size_t i, int values) { return fields[9].size() > 4 + i ? int(fields[9][4 + i] % values) : 0; };
  s.punctuationFormat = unit(0, 5);
  s.parenthesesFormat = unit(1, 5);
  s.quotationSpacing = unit(2, 5);
  s.apostropheSpacing = unit(3, 5);
  s.doublePunct = unit(4, 2);
  s.dashType = unit(5, 3);  // 2: no dash is the selected one
  s.dashIsError = unit(6, 2);
  s.dashIfSpaces = unit(7, 2);
  s.dashSpacesNumber = unit(8, 5);
  s.dashSpacesLetter = unit(9, 5);
  s.dashSpacesWord = unit(10, 5);
  s.userAposLeft = fields[9].size() > 15 ? fields[9].substr(15, 1) : u"";
  s.userAposRight = fields[9].size() > 16 ? fields[9].substr(16, 1) : u"";
  check->SetModeWord(options & 0x40000000u ? 0 : 0x20000);

  std::vector<DWORD> sourceClasses = ClassWords(fields[0], fields[2]), targetClasses = ClassWords(fields[1], fields[3]);
  SEGMENT_DATA segment{};
  segment.size = sizeof(SEGMENT_DATA);
  segment.source = fields[0].c_str();
  segment.sourceLength = uint32_t(fields[0].size());
  segment.sourceClasses = sourceClasses.data();
  segment.target = fields[1].c_str();
  segment.targetLength = uint32_t(fields[1].size());
  segment.targetClasses = targetClasses.data();
  auto *list = new CCheckingList;
  list->sourceLength = segment.sourceLength;
  list->targetLength = segment.targetLength;
  check->BeginRun(list, nullptr);
  check->SetLanguages(source, target);
  HRESULT begun = check->BeginFile(list, nullptr);
  unlink(ExclusionPath().c_str());
  if (begun == S_OK) {
    check->ProcessSegment(&segment);
    check->EndFile(nullptr);
  }
  check->EndRun(nullptr);
  list->Release();
  source->Release();
  target->Release();
  return 0;
}
