// The word processor's speller over the platform's hunspell, and the custom dictionaries.
#include "speller.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <speller/hunspell.h>
#include <sys/stat.h>
#include <win32/file.h>
#include <win32/nls.h>
#include <win32/registry.h>
#include <win32/shfolder.h>
#include <win32/wstring.h>

#include "kernel/home.h"

namespace qv::word {

namespace {

// A Windows-style name as a path: `\` becomes `/`, a drive prefix ("C:") goes, as the
// platform's file functions take names.
std::string PlainPath(std::u16string_view name) {
  // Turns "C:\Lists\a.dic" into "/Lists/a.dic", while "C:a.dic" becomes the relative "a.dic".
  std::u16string n(name);
  std::replace(n.begin(), n.end(), u'\\', u'/');
  // Only a single letter before the colon counts as a drive, so a name such as "1:x" keeps its
  // start.
  if (n.size() >= 2 && n[1] == u':' && ((n[0] >= u'A' && n[0] <= u'Z') || (n[0] >= u'a' && n[0] <= u'z')))
    n.erase(0, 2);
  return qv::ToUtf8(n);
}

}  // namespace

// ---- language runs ----

LCID LanguageRuns::At(int32_t p) const {
  // Relies on runs_ being sorted by start: the run before the first one that starts after p covers
  // p. With runs {5, 1033} and {9, 1031}, position 4 gives 0, 5 to 8 give 1033, and 9 onwards
  // gives 1031.
  auto it = std::upper_bound(runs_.begin(), runs_.end(), p, [](int32_t v, const Run &r) { return v < r.start; });
  if (it == runs_.begin()) return 0;
  return std::prev(it)->language;
}

LCID LanguageRuns::Of(int32_t start, int32_t end) const {
  LCID first = At(start);
  // The run covering start has already answered through At, so the scan begins with the first run
  // after it. An empty range never enters the loop and gives the language at start.
  auto it = std::upper_bound(runs_.begin(), runs_.end(), start, [](int32_t v, const Run &r) { return v < r.start; });
  for (; it != runs_.end() && it->start < end; ++it)
    if (it->language != first) return kMixed;
  return first;
}

void LanguageRuns::Set(int32_t start, int32_t end, LCID language) {
  if (end <= start) return;
  // Read before the erase below, which may remove the very run that covers end.
  LCID after = At(end);
  // A run starting exactly at end goes too, because its language is in `after` and comes back with
  // the run inserted at end.
  std::erase_if(runs_, [&](const Run &r) { return r.start >= start && r.start <= end; });
  auto at = std::lower_bound(runs_.begin(), runs_.end(), start, [](const Run &r, int32_t v) { return r.start < v; });
  at = runs_.insert(at, Run{start, language});
  // Gives the text from end onwards its former language again. Setting 1031 on [4, 8) in a story
  // of one run {0, 1033} leaves {0, 1033}, {4, 1031}, {8, 1033}.
  runs_.insert(at + 1, Run{end, after});
  Normalise();
}

void LanguageRuns::Edited(int32_t start, int32_t end, int32_t inserted) {
  // Without runs the whole story has language 0, and an edit cannot change that.
  if (runs_.empty()) return;
  // Both lookups use the old positions, so they must come before the runs are rebuilt. An
  // insertion at 0 has no unit before it and takes the language found at 0.
  LCID placed = end > start ? At(start) : At(start > 0 ? start - 1 : 0);
  LCID after = At(end);
  int32_t delta = inserted - (end - start);
  std::vector<Run> out;
  out.reserve(runs_.size() + 2);
  for (const Run &r : runs_)
    if (r.start < start) out.push_back(r);
  // A pure deletion puts no text in place, so it gets no run of its own.
  if (inserted > 0) out.push_back(Run{start, placed});
  // The text behind the edit starts here in new positions. For runs {0, 1033}, {4, 1031}, {8,
  // 1033}, replacing [2, 6) by 3 units gives delta -1 and the runs {0, 1033}, {2, 1033}, {5,
  // 1031}, {7, 1033}; Normalise then drops the one at 2.
  out.push_back(Run{start + inserted, after});
  for (const Run &r : runs_)
    if (r.start > end) out.push_back(Run{r.start + delta, r.language});
  runs_ = std::move(out);
  Normalise();
}

// Brings runs_ back to its shortest form after Set and Edited. It expects the runs in order of
// start and does not sort them.
void LanguageRuns::Normalise() {
  std::vector<Run> out;
  for (const Run &r : runs_) {
    if (!out.empty() && out.back().start == r.start) out.back() = r;  // an empty run goes
    else out.push_back(r);
  }
  // Before the first run the language is 0: a first run of 0 and a run repeating the one
  // before it say nothing.
  runs_.clear();
  // {0, 0}, {3, 1033}, {6, 1033}, {9, 0} becomes {3, 1033}, {9, 0}: a later run of 0 stays, since
  // it ends the language before it.
  for (const Run &r : out)
    if (runs_.empty() ? r.language != 0 : runs_.back().language != r.language) runs_.push_back(r);
}

// ---- words ----

namespace {

// The classes of the basic plane's characters, taken from the platform once.
struct CharacterClasses {
  enum : uint8_t { kAlpha = 1, kAlnum = 2, kUpper = 4 };
  // One byte for each of the 65536 UTF-16 unit values, so indexing with a char16_t needs no range
  // check.
  CharacterClasses() : bits(0x10000) {
    for (uint32_t c = 0; c < 0x10000; ++c) {
      WCHAR w = WCHAR(c);
      bits[c] = uint8_t((IsCharAlphaW(w) ? kAlpha : 0) | (IsCharAlphaNumericW(w) ? kAlnum : 0) |
                        (IsCharUpperW(w) ? kUpper : 0));
    }
  }
  std::vector<uint8_t> bits;
};

const std::vector<uint8_t> &Classes() {
  // Built at the first call; the language makes the initialisation of a local static happen once
  // even when several threads arrive together.
  static const CharacterClasses classes;
  return classes.bits;
}

// Surrogate halves count as word units, so a character outside the basic plane is never cut in
// two.
bool WordUnit(char16_t c) { return (Classes()[c] & CharacterClasses::kAlnum) || (c >= 0xD800 && c <= 0xDFFF); }
// The straight and the typographic apostrophe, the hyphen and the soft hyphen. They join only
// between two word units, which SplitWords checks.
bool Joiner(char16_t c) { return c == u'\'' || c == u'\u2019' || c == u'-' || c == u'\u00AD'; }

}  // namespace

// "it's x-" gives [0, 4) and [5, 6): the apostrophe has word units on both sides, the last hyphen
// has none after it. Two joiners in a row end the word, so "a--b" is two words.
std::vector<WordSpan> SplitWords(std::u16string_view text) {
  std::vector<WordSpan> out;
  size_t i = 0, n = text.size();
  while (i < n) {
    if (!WordUnit(text[i])) {
      ++i;
      continue;
    }
    size_t s = i;
    while (i < n && (WordUnit(text[i]) || (Joiner(text[i]) && i + 1 < n && WordUnit(text[i + 1]) && i > s))) ++i;
    out.push_back(WordSpan{int32_t(s), int32_t(i)});
  }
  return out;
}

// "EU" and "x2" are skipped, "Eu" is not. Apostrophes and hyphens are neither letters nor digits
// here, so "A-B" counts as all capitals.
bool SkippedWord(std::u16string_view word) {
  bool letter = false, lower = false;
  for (char16_t c : word) {
    if (c >= 0xD800 && c <= 0xDFFF) {
      lower = true;  // letters without case count as not capital
      continue;
    }
    uint8_t bits = Classes()[c];
    if (bits & CharacterClasses::kAlpha) {
      letter = true;
      if (!(bits & CharacterClasses::kUpper)) lower = true;
    } else if (bits & CharacterClasses::kAlnum) {
      return true;  // a digit
    }
  }
  return letter && !lower;
}

// ---- hunspell dictionaries ----

namespace {

// hunspell's encoding names the platform converts, and their code pages.
UINT CodePageOfEncoding(const std::string &name) {
  static const struct {
    const char *name;
    UINT codePage;
  } kTable[] = {{"UTF-8", 65001},      {"ISO8859-1", 28591},  {"ISO8859-2", 28592},  {"ISO8859-3", 28593},
                {"ISO8859-4", 28594},  {"ISO8859-5", 28595},  {"ISO8859-6", 28596},  {"ISO8859-7", 28597},
                {"ISO8859-8", 28598},  {"ISO8859-9", 28599},  {"ISO8859-13", 28603}, {"ISO8859-15", 28605},
                {"KOI8-R", 20866},     {"KOI8-U", 21866},     {"microsoft-cp1251", 1251}};
  // The names are compared exactly, case included; a name outside the table is taken as UTF-8.
  for (const auto &e : kTable)
    if (name == e.name) return e.codePage;
  return 65001;
}

}  // namespace

std::string DictionaryFolder() {
  WCHAR buffer[1024] = {};
  // The size goes in and comes out in bytes, not characters. A value too long for the buffer makes
  // the call fail, and the default folder is used.
  DWORD size = sizeof buffer;
  if (RegGetValueW(HKEY_CURRENT_USER, u"Software\\Quorvix\\Office", u"Dictionaries", RRF_RT_REG_SZ, nullptr, buffer,
                   &size) == ERROR_SUCCESS &&
      buffer[0])
    return PlainPath(buffer);
  return "/usr/share/hunspell";
}

namespace {

bool RegularFile(const std::string &path) {
  struct stat st{};
  // stat follows symbolic links, so a link to a regular file counts, while a directory does not.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

LanguageDictionary::LanguageDictionary(std::shared_ptr<qvspell::Hunspell> speller, UINT codePage)
    : speller_(std::move(speller)), codePage_(codePage) {}
LanguageDictionary::~LanguageDictionary() = default;

std::shared_ptr<LanguageDictionary> LanguageDictionary::For(LCID language, const std::string &folder) {
  WCHAR name[LOCALE_NAME_MAX_LENGTH] = {};
  if (language == 0 || LCIDToLocaleName(language, name, LOCALE_NAME_MAX_LENGTH, 0) <= 0) return nullptr;
  std::string base = qv::ToUtf8(name);
  // Locale names use a hyphen and the files an underscore: "de-DE" becomes "de_DE.dic" and
  // "de_DE.aff".
  std::replace(base.begin(), base.end(), '-', '_');
  std::string stem = folder + "/" + base;
  std::string dic = stem + ".dic", aff = stem + ".aff";

  static std::mutex lock;
  static std::map<std::string, std::shared_ptr<LanguageDictionary>> open;
  // Held through the opening as well, so two threads asking for the same dictionary do not both
  // open it.
  std::lock_guard<std::mutex> hold(lock);
  // An entry is never removed from the map, so a dictionary stays open for the life of the
  // process.
  if (auto it = open.find(dic); it != open.end()) return it->second;
  // A miss is not remembered: a dictionary installed later is found by the next call.
  if (!RegularFile(dic) || !RegularFile(aff)) return nullptr;
  auto speller = qvspell::Hunspell::OpenShared(qv::FromUtf8(aff).c_str(), qv::FromUtf8(dic).c_str());
  if (!speller) return nullptr;
  // Must come before the speller is moved into the dictionary below.
  UINT codePage = CodePageOfEncoding(speller->Encoding());
  auto dictionary = std::make_shared<LanguageDictionary>(std::move(speller), codePage);
  open[dic] = dictionary;
  return dictionary;
}

// Gives the word in the dictionary's own encoding, the form in which the speller takes words.
// False means the word has no such form, and *out is then not to be used.
bool LanguageDictionary::Encode(std::u16string_view word, std::string *out) const {
  if (codePage_ == 65001) {
    *out = qv::ToUtf8(std::u16string(word));
    return true;
  }
  BOOL lost = FALSE;
  // The first call only measures, and tells through `lost` whether a character had to be replaced
  // by the default one. Without that check a different word would be looked up.
  int n = WideCharToMultiByte(codePage_, 0, word.data(), int(word.size()), nullptr, 0, nullptr, &lost);
  if (n <= 0 || lost) return false;
  out->assign(size_t(n), '\0');
  // The length is passed explicitly, so no terminator is written and n bytes are exactly enough.
  WideCharToMultiByte(codePage_, 0, word.data(), int(word.size()), out->data(), n, nullptr, nullptr);
  return true;
}

bool LanguageDictionary::Spell(std::u16string_view word) {
  std::string encoded;
  if (!Encode(word, &encoded)) return false;  // a word the dictionary cannot hold is not in it
  return speller_->Spell(encoded);
}

std::vector<std::u16string> LanguageDictionary::Suggest(std::u16string_view word) {
  std::string encoded;
  if (!Encode(word, &encoded)) return {};
  std::vector<std::u16string> out;
  for (const std::string &s : speller_->Suggest(encoded)) {
    if (codePage_ == 65001) {
      out.push_back(qv::FromUtf8(s));
      continue;
    }
    int n = MultiByteToWideChar(codePage_, 0, s.data(), int(s.size()), nullptr, 0);
    // A suggestion that cannot be converted is left out; the others are still returned.
    if (n <= 0) continue;
    std::u16string w(size_t(n), u'\0');
    MultiByteToWideChar(codePage_, 0, s.data(), int(s.size()), w.data(), n);
    out.push_back(std::move(w));
  }
  return out;
}

// ---- custom dictionaries ----

namespace {

constexpr size_t kMaxCustomDictionaryBytes = size_t(64) << 20;

// Strict decoding: the first malformed sequence ends it with false, and *out may then hold the
// text up to that point. Callers must drop it.
bool DecodeUtf8(std::string_view bytes, std::u16string *out) {
  out->clear();
  // UTF-16 needs at most one unit per UTF-8 byte (four bytes give two units), so this is enough.
  out->reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    char32_t cp;
    size_t len;
    if (c < 0x80) {
      cp = c;
      len = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      len = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      len = 4;
    } else {
      return false;
    }
    // Checked before the continuation bytes are read, so a sequence cut off at the end is refused
    // rather than read past the data.
    if (i + len > bytes.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      unsigned char d = static_cast<unsigned char>(bytes[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9, "é".
      cp = (cp << 6) | (d & 0x3F);
    }
    // The smallest code point that needs each length. C0 AF would decode to 0x2F, below the 0x80
    // for two bytes, and is refused as overlong.
    static const char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600 after the subtraction: the upper ten bits 0x3D give D83D, the lower
      // ten 0x200 give DE00.
      cp -= 0x10000;
      out->push_back(char16_t(0xD800 + (cp >> 10)));
      out->push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out->push_back(char16_t(cp));
    }
    i += len;
  }
  return true;
}

// The text of a word list; false for what is not text (no valid UTF-8 or UTF-16, a zero).
bool WordListText(std::string_view bytes, std::u16string *text) {
  text->clear();
  // FF and FE differ only in the lowest bit, so the XOR accepts FF FE (little-endian) and FE FF
  // (big-endian), and no other pair.
  if (bytes.size() >= 2 && (static_cast<unsigned char>(bytes[0]) == 0xFF || static_cast<unsigned char>(bytes[0]) == 0xFE) &&
      static_cast<unsigned char>(bytes[1]) == (static_cast<unsigned char>(bytes[0]) ^ 0x01)) {
    bool little = static_cast<unsigned char>(bytes[0]) == 0xFF;
    if (bytes.size() % 2) return false;
    for (size_t i = 2; i < bytes.size(); i += 2) {
      unsigned char a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
      text->push_back(little ? char16_t(a | (b << 8)) : char16_t((a << 8) | b));
    }
    // Surrogates only in pairs.
    for (size_t i = 0; i < text->size(); ++i) {
      char16_t c = (*text)[i];
      if (c >= 0xD800 && c <= 0xDBFF) {
        if (i + 1 >= text->size() || (*text)[i + 1] < 0xDC00 || (*text)[i + 1] > 0xDFFF) return false;
        ++i;
      } else if (c >= 0xDC00 && c <= 0xDFFF) {
        return false;
      }
    }
  } else {
    // Left in place, the mark would become part of the first word, which would then never match.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    if (!DecodeUtf8(bytes, text)) return false;
  }
  // UTF-16 without its mark usually ends here: 41 00 is valid UTF-8 for "A" and a zero.
  return text->find(u'\0') == std::u16string::npos;
}

// The words last read from a file and the bytes they were read from: a file is read at each
// look (it may change within the file system's time resolution), its words made again only
// when its bytes changed.
struct CachedList {
  std::string bytes;
  std::shared_ptr<const std::vector<std::u16string>> words;
};

// One shared empty list, so that CustomWords never returns null and its callers need no check.
const std::shared_ptr<const std::vector<std::u16string>> &EmptyList() {
  static const auto empty = std::make_shared<const std::vector<std::u16string>>();
  return empty;
}

}  // namespace

std::shared_ptr<const std::vector<std::u16string>> CustomWords(const std::string &path) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || size_t(st.st_size) > kMaxCustomDictionaryBytes)
    return EmptyList();
  std::string bytes;
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (!file) return EmptyList();
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    bytes.append(buffer, got);
    // The file may have grown since stat, so the limit is enforced again while reading; at most
    // one buffer is read beyond it.
    if (bytes.size() > kMaxCustomDictionaryBytes) break;
  }
  bool failed = std::ferror(file) != 0 || bytes.size() > kMaxCustomDictionaryBytes;
  std::fclose(file);
  if (failed) return EmptyList();

  static std::mutex lock;
  static std::map<std::string, CachedList> cache;
  // Taken only after the file is read, so a slow read does not hold up other threads.
  std::lock_guard<std::mutex> hold(lock);
  CachedList &entry = cache[path];
  // A new entry has no bytes, just like an empty file; the test of words tells the two apart.
  if (entry.words && entry.bytes == bytes) return entry.words;
  auto words = std::make_shared<std::vector<std::u16string>>();
  std::u16string text;
  // A file that is not text is cached with an empty list, so the same bytes are not decoded again.
  if (WordListText(bytes, &text)) {
    size_t start = 0;
    while (start <= text.size()) {
      // CR and LF each end a line, so CR LF gives an empty line between them, which is dropped
      // below with the blank ones.
      size_t stop = text.find_first_of(u"\r\n", start);
      if (stop == std::u16string::npos) stop = text.size();
      std::u16string word = text.substr(start, stop - start);
      while (!word.empty() && (word.back() == u' ' || word.back() == u'\t')) word.pop_back();
      size_t lead = word.find_first_not_of(u" \t");
      if (lead != std::u16string::npos) words->push_back(word.substr(lead));
      start = stop + 1;
    }
    // CustomListHolds searches by halving and needs this order.
    std::sort(words->begin(), words->end());
    words->erase(std::unique(words->begin(), words->end()), words->end());
  }
  entry.bytes = std::move(bytes);
  // Replaces the pointer, not the list behind it, so a caller still holding the old words can go
  // on reading them.
  entry.words = std::move(words);
  return entry.words;
}

// The words must be sorted as CustomWords leaves them. An entry "feed" also accepts "Feed", but an
// entry "Feed" does not accept "feed".
bool CustomListHolds(const std::vector<std::u16string> &words, std::u16string_view word) {
  std::u16string exact(word);
  if (std::binary_search(words.begin(), words.end(), exact)) return true;
  std::u16string lower = exact;
  CharLowerBuffW(lower.data(), DWORD(lower.size()));
  return lower != exact && std::binary_search(words.begin(), words.end(), lower);
}

std::string ProofingFolder() {
  WCHAR base[MAX_PATH] = {};
  std::string folder;
  if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, base)))
    folder = PlainPath(base);
  else
    folder = qv::platform::HomeDir();
  folder += "/Quorvix/Office/Word/Proofing";
  std::error_code ec;
  // With the error code the call does not throw. The path is returned even when the folder could
  // not be made, and opening a file in it then fails.
  std::filesystem::create_directories(folder, ec);
  return folder;
}

bool CustomDictionaryPath(const std::u16string &given, std::string *path) {
  if (given.empty()) return false;
  for (char16_t c : given)
    if (c < 0x20) return false;  // no zero, line break or other control character in a name
  std::string name = PlainPath(given);
  // A bare drive such as "C:" has nothing left once PlainPath has taken its prefix.
  if (name.empty()) return false;
  namespace fs = std::filesystem;
  if (name[0] == '/') {
    *path = fs::path(name).lexically_normal().string();
    return true;
  }
  fs::path folder = fs::path(ProofingFolder()).lexically_normal();
  // Works on the text of the path only; the file need not exist and symbolic links are not
  // resolved.
  fs::path full = (folder / name).lexically_normal();
  fs::path inside = full.lexically_relative(folder);
  // "sub/a.dic" stays inside; "../a.dic" starts with ".." and "sub/.." is the folder itself, so
  // both are refused. The whole first element is compared, so a file named "..a.dic" is accepted.
  if (inside.empty() || *inside.begin() == ".." || inside == ".") return false;
  *path = full.string();
  return true;
}

// ---- the user's list ----

namespace {

constexpr char kListHeader[] = "Quorvix custom dictionaries 1";

std::string ListPath() { return ProofingFolder() + "/CustomDictionaries.list"; }

}  // namespace

void LoadCustomDictionaryList(CustomDictionaryList *list) {
  // Reset first, so that every early return leaves an empty list without an active dictionary. The
  // revision is left to the caller.
  list->paths.clear();
  list->active = -1;
  list->loaded = true;
  std::string path = ListPath();
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (!file) return;
  std::string bytes;
  char buffer[8192];
  size_t got;
  // Reading stops once the list has passed 1 MB, and the size check after the loop then treats it
  // as damaged.
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0 && bytes.size() <= (size_t(1) << 20))
    bytes.append(buffer, got);
  bool failed = std::ferror(file) != 0 || bytes.size() > (size_t(1) << 20);
  std::fclose(file);
  // header, "active N", the paths, "end": anything else is a damaged list.
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t stop = bytes.find('\n', start);
    if (stop == std::string::npos) {
      failed = true;  // the last line did not end: the file was cut
      break;
    }
    lines.push_back(bytes.substr(start, stop - start));
    start = stop + 1;
  }
  int active = -1;
  std::vector<std::string> paths;
  // Three lines are the least a list can have: the header, the active index and "end", with no
  // paths.
  if (!failed && lines.size() >= 3 && lines[0] == kListHeader && lines.back() == "end" &&
      lines[1].rfind("active ", 0) == 0) {
    try {
      // stoi throws when there is no number or it does not fit an int; both count as damage.
      active = std::stoi(lines[1].substr(7));
    } catch (...) {
      failed = true;
    }
    // Starts after the two leading lines and stops before "end".
    for (size_t i = 2; i + 1 < lines.size() && !failed; ++i) {
      std::u16string text;
      if (lines[i].empty() || lines[i][0] != '/' || !DecodeUtf8(lines[i], &text)) failed = true;
      else paths.push_back(lines[i]);
    }
    // With two paths -1, 0 and 1 pass; with none only -1 does.
    if (active < -1 || active >= int(paths.size())) failed = true;
  } else {
    failed = true;
  }
  if (failed) {
    qv::platform::LogMessage("office", "the custom dictionary list " + path + " is damaged; it is read as empty");
    return;
  }
  // Filled only when the whole file has passed, so a damaged list is never taken in part.
  list->paths = std::move(paths);
  list->active = active;
}

namespace {

// The callback of QvSaveFileSafely: writes the bytes behind `context`, which
// SaveCustomDictionaryList supplies, to the name it is given.
HRESULT WriteList(LPCWSTR temp, void *context) {
  const std::string &bytes = *static_cast<const std::string *>(context);
  std::FILE *file = std::fopen(PlainPath(temp).c_str(), "wb");
  if (!file) return E_FAIL;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Buffered data may fail to reach the file only at closing, so that result counts too. fclose
  // stands first so that the file is closed even after a short write.
  ok = std::fclose(file) == 0 && ok;
  return ok ? S_OK : E_FAIL;
}

}  // namespace

// The paths must be absolute and the active index in range, as LoadCustomDictionaryList takes a
// list with anything else for damaged.
HRESULT SaveCustomDictionaryList(const CustomDictionaryList &list) {
  std::string bytes = kListHeader;
  bytes += "\nactive ";
  bytes += std::to_string(list.active);
  bytes += '\n';
  for (const std::string &p : list.paths) {
    // A line break would split the path into two lines when the list is read back.
    if (p.find('\n') != std::string::npos) return E_INVALIDARG;
    bytes += p + "\n";
  }
  // The closing line lets the loader tell a complete list from one cut at a line's end.
  bytes += "end\n";
  return QvSaveFileSafely(qv::FromUtf8(ListPath()).c_str(), WriteList, &bytes);
}

// ---- misspellings ----

std::vector<Misspelling> FindMisspellings(const Doc &doc, const CustomDictionaryList &custom,
                                         const std::string &dictionaryFolder) {
  std::vector<Misspelling> out;
  const std::u16string &story = doc.model.story;
  // The view begins where the story does, so word positions are story positions without
  // conversion.
  std::u16string_view text(story.data(), story.empty() ? 0 : story.size() - 1);
  std::vector<std::shared_ptr<const std::vector<std::u16string>>> lists;
  // Read once per check, and held here so that the lists stay alive if another call replaces them
  // in the cache.
  for (const std::string &p : custom.paths) lists.push_back(CustomWords(p));
  std::map<LCID, std::shared_ptr<LanguageDictionary>> dictionaries;
  // Whether a word of [start, end) is known: skipped, in a custom list or in its language's
  // dictionary (also as an abbreviation with its period, "ggf.", "evtl."); a word without a
  // dictionary for its language is known.
  auto known = [&](int32_t start, int32_t end) {
    std::u16string_view word = text.substr(size_t(start), size_t(end - start));
    if (SkippedWord(word)) return true;
    for (const auto &l : lists)
      if (CustomListHolds(*l, word)) return true;
    LCID language = doc.LanguageAt(start);
    auto found = dictionaries.find(language);
    // A null result is stored as well, so a language without a dictionary is looked up on disk
    // once per check, not for each word.
    if (found == dictionaries.end()) found = dictionaries.emplace(language, LanguageDictionary::For(language, dictionaryFolder)).first;
    if (!found->second) return true;  // no dictionary: no errors
    if (found->second->Spell(word)) return true;
    const size_t after = size_t(end);
    // SplitWords leaves the period out of the word, so it is added for a second try; the reported
    // span would still be the word alone.
    return after < text.size() && text[after] == u'.' && found->second->Spell(std::u16string(word) + u'.');
  };
  for (const WordSpan &w : SplitWords(text)) {
    if (known(w.start, w.end)) continue;
    // A compound with hyphens the dictionary lacks as a whole ("Daten-Feed", "EOD-Felder")
    // is checked part by part, as hunspell breaks words at hyphens: only the unknown parts
    // are misspellings.
    bool parts = false;
    // Only the plain hyphen divides a compound; a word joined by an apostrophe or a soft hyphen is
    // reported whole.
    for (int32_t i = w.start; i < w.end; ++i) parts |= text[size_t(i)] == u'-';
    if (!parts) {
      out.push_back(Misspelling{w.start, w.end});
      continue;
    }
    for (int32_t from = w.start; from < w.end;) {
      int32_t to = from;
      while (to < w.end && text[size_t(to)] != u'-') ++to;
      // For "EOD-Felder" at 10 the parts are [10, 13) and [14, 20): "EOD" is skipped as all
      // capitals and "Felder" is looked up. When each part is known, nothing is reported although
      // the whole was not found.
      if (to > from && !known(from, to)) out.push_back(Misspelling{from, to});
      from = to + 1;
    }
  }
  return out;
}

}  // namespace qv::word
