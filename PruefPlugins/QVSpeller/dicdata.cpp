// The dictionary editor's dictionary: model, readers and writers of the two files.
#include "dicdata.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <win32/error.h>
#include <win32/file.h>
#include "encoding.h"
#include "streams/safesave.h"
#include "streams/streamfile.h"

namespace {
// More than any real dictionary holds; a larger declared count only sizes less.
constexpr size_t kMaxReserve = 1u << 16;
// Sizes from this value up are refused, so the largest file read has 0xFFFFFFFE bytes.
constexpr ULONGLONG kMaxFile = 0xFFFFFFFFull;

// Counting the zero byte as a line end means that a zero inside the file splits a line instead of
// ending the text.
bool IsLineEnd(char c) { return c == '\r' || c == '\n' || c == '\0'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The lines of a text: each ends at the first CR, LF or zero byte; runs of them are skipped,
// so no line is empty.
template <class F>
void ForEachLine(const char *text, size_t length, F &&line) {
  size_t i = 0;
  while (i < length) {
    while (i < length && IsLineEnd(text[i])) ++i;
    size_t start = i;
    while (i < length && !IsLineEnd(text[i])) ++i;
    // A last line without a line end is passed on too. The pointer leads into the caller's text
    // and is not zero-terminated, so the length must be used.
    if (i > start) line(text + start, i - start);
  }
}

// The tokens of a line separated by blanks and tabs.
struct Tokens {
  const char *p, *end;
  Tokens(const char *text, size_t length) : p(text), end(text + length) {}
  // Hands out pointers into the line, without a terminating zero, and leaves p directly behind the
  // token, where Rest and the next call go on.
  bool Next(const char **token, size_t *length) {
    while (p < end && IsBlank(*p)) ++p;
    if (p == end) return false;
    const char *start = p;
    while (p < end && !IsBlank(*p)) ++p;
    *token = start;
    *length = static_cast<size_t>(p - start);
    return true;
  }
  // The rest of the line behind the blanks that follow the last token.
  std::string Rest() {
    const char *q = p;
    while (q < end && IsBlank(*q)) ++q;
    return std::string(q, end);
  }
};

// Reads digits up to the first other character: "12abc" gives 12, and text without a leading digit
// gives 0. Larger numbers stay at 0xFFFFFFFF; limiting n in each round also keeps the 64-bit
// product from overflowing.
uint32_t LeadingNumber(const char *text, size_t length) {
  uint64_t n = 0;
  for (size_t i = 0; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
    n = n * 10 + static_cast<uint64_t>(text[i] - '0');
    if (n > 0xFFFFFFFFull) n = 0xFFFFFFFFull;
  }
  return static_cast<uint32_t>(n);
}

bool Is(const char *token, size_t length, const char *keyword) {
  return std::strlen(keyword) == length && std::memcmp(token, keyword, length) == 0;
}

// Orders by bytes, with only A to Z folded to lower case. Bytes above 0x7F compare as unsigned
// values, without regard to the code page. "Ab" and "aB" are equal, and a word sorts before its
// own extensions, as "car" before "cart".
int CompareWords(const std::string &a, const std::string &b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// The length of the UTF-8 sequence that begins with the byte (1 for a stray byte).
size_t Utf8Length(unsigned char c) {
  if (c >= 0xF0 && c < 0xF8) return 4;
  // Bytes from 0xF8 up fail the test above and arrive here, where they count as stray bytes of
  // length 1.
  if (c >= 0xE0) return c < 0xF0 ? 3 : 1;
  if (c >= 0xC0) return 2;
  return 1;
}

// Reads the whole file; 1 when it opened (bytes filled), 0 when not, -1 when it opened but
// could not be read whole.
int ReadWholeFile(const std::u16string &path, std::string *bytes) {
  bytes->clear();
  iStreamFile *file = nullptr;
  try {
    file = new iStreamFile(nullptr, false);
  } catch (const std::bad_alloc &) {
    return -1;
  }
  int result = 1;
  if (file->Open(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE) != 0) {
    result = 0;
  } else {
    LARGE_INTEGER zero{};
    ULARGE_INTEGER size{};
    // The size comes from seeking to the end, so the position has to go back to the start before
    // reading. An empty file passes, skips the read loop and counts as read.
    if (FAILED(file->Seek(zero, STREAM_SEEK_END, &size)) || size.QuadPart >= kMaxFile ||
        FAILED(file->Seek(zero, STREAM_SEEK_SET, nullptr))) {
      result = -1;
    } else {
      try {
        bytes->resize(static_cast<size_t>(size.QuadPart));
      } catch (const std::bad_alloc &) {
        result = -1;
      }
      size_t done = 0;
      while (result == 1 && done < bytes->size()) {
        // Asks for at most 1 MiB at a time. A short read only moves done forward, and the next
        // round asks for the rest.
        ULONG want = static_cast<ULONG>(std::min<size_t>(bytes->size() - done, 1u << 20)), got = 0;
        // Getting no bytes before the measured size is reached means the file ended early; without
        // this test the loop would not end.
        if (FAILED(file->Read(bytes->data() + done, want, &got)) || got == 0) {
          result = -1;
          break;
        }
        done += got;
      }
    }
    file->Close();
  }
  file->Release();
  // Callers get either the whole content or an empty string, so a partly read file is not parsed
  // or used as a backup.
  if (result != 1) bytes->clear();
  return result;
}

// The write callback for SaveFileSafely; context must point to a std::string that lives through
// the call. Partial writes are continued, and a write that reports success but takes no bytes ends
// with E_FAIL instead of looping forever.
HRESULT WriteBytes(ISequentialStream *stream, void *context) {
  const auto *text = static_cast<const std::string *>(context);
  size_t done = 0;
  while (done < text->size()) {
    ULONG want = static_cast<ULONG>(std::min<size_t>(text->size() - done, 1u << 20)), wrote = 0;
    HRESULT hr = stream->Write(text->data() + done, want, &wrote);
    if (FAILED(hr)) return hr;
    if (wrote == 0) return E_FAIL;
    done += wrote;
  }
  return S_OK;
}

// The numbers are those of iDictionaryData::HeadKind and must change together with it, since
// ParseAffix stores the kind and WriteAffix gets its keyword here.
const char *KindKeyword(int kind) {
  switch (kind) {
    case 1: return "PFX";
    case 2: return "SFX";
    case 3: return "NOSUGGEST";
    case 4: return "NEEDAFFIX";
    case 5: return "FORBIDDENWORD";
    case 6: return "KEEPCASE";
  }
  return "";
}
}  // namespace

void CFlagList::Append(int listFormat, const std::vector<uint32_t> &more) {
  format = listFormat;
  values.insert(values.end(), more.begin(), more.end());
}

iDictionaryData::iDictionaryData() = default;
iDictionaryData::~iDictionaryData() = default;

HRESULT iDictionaryData::QueryInterface(REFIID riid, void **ppv) {
  if (ppv && IsEqualGuid(riid, IID_ITreeListData)) {
    *ppv = static_cast<ITreeListDataW *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

// Resets the content but keeps the paths and the text colour. Without an affix file the code page
// stays at 65001, which is UTF-8.
void iDictionaryData::Clear() {
  words.clear();
  heads.clear();
  entries.clear();
  aliases.clear();
  aliasRoom = 0;
  affixFormat = wordFormat = 0;
  utf8Flags = false;
  affixRead = false;
  codePage = 65001;
  changes = 0;
}

void iDictionaryData::SetPaths(const std::u16string &path) {
  wordPath = path;
  affixPath = MakeAffixPath(path);
}

// The old content is gone even if loading fails. One file that cannot be opened is accepted as
// long as the other one is read, but a file that opens and then fails to read ends the load.
HRESULT iDictionaryData::Load(const std::u16string &path) {
  Clear();
  SetPaths(path);
  std::string text;
  int affix = ReadWholeFile(affixPath, &text);
  if (affix < 0) return E_FAIL;
  // The affix file has to come first: it sets the flag format ParseWords needs to split the word
  // flags, and the code page in which the words are later shown.
  if (affix > 0) ParseAffix(text.data(), text.size());
  int wordList = ReadWholeFile(wordPath, &text);
  if (wordList < 0) return E_FAIL;
  if (wordList > 0) ParseWords(text.data(), text.size());
  changes = 0;
  return affix > 0 || wordList > 0 ? S_OK : E_FAIL;
}

namespace {
// Two files that belong together: the first is written whole, then the second is saved,
// and only then does the first replace its old file. When that last step fails, the
// second gets its old bytes back, so that the pair is never mixed.
struct FilePair {
  const std::string *first;
  const std::u16string *secondPath;
  const std::string *second;
  // Keeps its failure value until the second file has really been saved, which tells
  // SavePairSafely whether there is anything to take back.
  HRESULT secondSaved = E_FAIL;
};

HRESULT WriteFirstSaveSecond(ISequentialStream *stream, void *context) {
  auto *pair = static_cast<FilePair *>(context);
  HRESULT hr = WriteBytes(stream, const_cast<std::string *>(pair->first));
  if (FAILED(hr)) return hr;
  // The second save runs inside the callback of the first, after all bytes of the first are
  // written. Its result becomes the callback's result, so a failure here also fails the save of
  // the first file.
  pair->secondSaved = SaveFileSafely(pair->secondPath->c_str(), WriteBytes, const_cast<std::string *>(pair->second));
  return pair->secondSaved;
}

HRESULT SavePairSafely(const std::u16string &firstPath, const std::string &first, const std::u16string &secondPath,
                       const std::string &second) {
  std::string oldSecond;
  // The old bytes are read before anything is written, because they are the only copy from which
  // the second file can be restored.
  int had = ReadWholeFile(secondPath, &oldSecond);
  // A second file that is there but cannot be read could not be given back.
  if (had < 0 || (had == 0 && GetFileAttributesW(secondPath.c_str()) != INVALID_FILE_ATTRIBUTES)) return E_FAIL;
  FilePair pair{&first, &secondPath, &second};
  HRESULT hr = SaveFileSafely(firstPath.c_str(), WriteFirstSaveSecond, &pair);
  if (SUCCEEDED(hr)) return S_OK;
  // Only the case of a saved second file and a failed first one needs undoing. A second file that
  // existed gets its old bytes again; one that this save created is deleted. The caller still
  // receives the error of the first file.
  if (SUCCEEDED(pair.secondSaved)) {
    if (had > 0)
      SaveFileSafely(secondPath.c_str(), WriteBytes, &oldSecond);
    else
      DeleteFileW(secondPath.c_str());
  }
  return hr;
}
}  // namespace

// Writes an empty dictionary at once, so that both files exist afterwards; the word list then
// holds only its count, 0.
HRESULT iDictionaryData::Create(const std::u16string &path) {
  Clear();
  return Save(&path);
}

HRESULT iDictionaryData::Save(const std::u16string *path) {
  // The new paths are taken over before writing and stay in force even when the save fails.
  if (path && !path->empty()) SetPaths(*path);
  if (wordPath.empty()) return E_FAIL;
  std::string affix, wordList;
  // Both texts are built completely before a file is touched, so running out of memory here leaves
  // the files on disk as they were.
  try {
    affix = WriteAffix();
    wordList = WriteWords();
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  }
  if (FAILED(SavePairSafely(wordPath, wordList, affixPath, affix))) return E_FAIL;
  affixRead = true;  // the file now holds the SET and FLAG lines written
  changes = 0;
  return S_OK;
}

HRESULT iDictionaryData::AddWord(const std::u16string &word, int *index) {
  try {
    Word w;
    w.text = WideToMultiByte(codePage, word.data(), static_cast<int>(word.size()));
    // Grows by a quarter plus 32 places when full: 100 words make room for 157, an empty list for
    // 32.
    if (words.size() == words.capacity()) words.reserve(words.size() * 125 / 100 + 32);
    words.push_back(std::move(w));
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  }
  // The word goes to the end and is not sorted in, so the indexes of the other words stay valid.
  if (index) *index = static_cast<int>(words.size() - 1);
  ++changes;
  return S_OK;
}

HRESULT iDictionaryData::RemoveWord(int index, std::u16string *word) {
  if (index < 0 || static_cast<size_t>(index) >= words.size()) return E_FAIL;
  const std::string &text = words[static_cast<size_t>(index)].text;
  // The text has to be converted before the erase, since the reference points into the element
  // being removed. The indexes of all later words drop by one.
  if (word) *word = MultiByteToWide(codePage, text.data(), static_cast<int>(text.size()));
  words.erase(words.begin() + index);
  ++changes;
  return S_OK;
}

CFlagList iDictionaryData::GetWordFlags(size_t index) const {
  CFlagList list;
  if (index >= words.size()) return list;
  const Word &w = words[index];
  if (!aliases.empty()) {
    if (wordFormat == 3)
      for (uint32_t n : w.flags)
        if (n >= 1 && n <= aliases.size()) list.Append(affixFormat, aliases[n - 1]);
    return list;
  }
  list.format = wordFormat;
  list.values = w.flags;
  return list;
}

// ---- reading ----

std::string iDictionaryData::HeadFlag(const char *token, size_t length) const {
  // Cuts the token down to one flag: two bytes for format 1, a number for format 2, otherwise one
  // byte or one UTF-8 sequence. Numbers are put in plain form, "007" becoming "7", so that
  // ParseAffix can compare flags as text.
  if (length == 0) return {};
  switch (affixFormat) {
    case 1: return std::string(token, std::min<size_t>(length, 2));
    case 2: return std::to_string(LeadingNumber(token, length));
    default: break;
  }
  // The limit to the token's length keeps a sequence that is cut off at the end of the token from
  // reading beyond it.
  size_t n = utf8Flags ? std::min(length, Utf8Length(static_cast<unsigned char>(token[0]))) : 1;
  return std::string(token, n);
}

// Splits a flag text into values. For formats 2 and 3 "12,,7" gives 12, 0 and 7, while a comma at
// the end adds nothing. Format 1 packs two bytes into one value, so "Aa" becomes 0x4161. Otherwise
// each byte is a value, which means a multi-byte UTF-8 flag fills several.
std::vector<uint32_t> iDictionaryData::FlagList(int format, const char *text, size_t length) const {
  std::vector<uint32_t> values;
  if (format == 2 || format == 3) {
    size_t start = 0;
    for (size_t i = 0; i < length; ++i)
      if (text[i] == ',') {
        values.push_back(LeadingNumber(text + start, i - start));
        start = i + 1;
      }
    if (start < length) values.push_back(LeadingNumber(text + start, length - start));
  } else if (format == 1) {
    for (size_t i = 0; i + 1 < length; i += 2)
      values.push_back(static_cast<uint32_t>(static_cast<unsigned char>(text[i])) << 8 |
                       static_cast<unsigned char>(text[i + 1]));
  } else {
    for (size_t i = 0; i < length; ++i) values.push_back(static_cast<unsigned char>(text[i]));
  }
  return values;
}

// The reverse of FlagList. Numbers come out in plain form, so "012,3" returns as "12,3". Single
// bytes are joined again in their order, which restores a UTF-8 flag spread over several values.
std::string iDictionaryData::FlagText(int format, const std::vector<uint32_t> &values) const {
  std::string out;
  for (size_t i = 0; i < values.size(); ++i) {
    uint32_t v = values[i];
    if (format == 2 || format == 3) {
      if (i) out += ',';
      out += std::to_string(v);
    } else if (format == 1) {
      out += static_cast<char>(v >> 8 & 0xFF);
      out += static_cast<char>(v & 0xFF);
    } else {
      out += static_cast<char>(v & 0xFF);
    }
  }
  return out;
}

void iDictionaryData::ParseAffix(const char *text, size_t length) {
  heads.clear();
  entries.clear();
  affixRead = true;
  codePage = 28591;  // hunspell's default without a SET line
  ForEachLine(text, length, [&](const char *line, size_t n) {
    Entry raw;
    // The copy is made before the line is interpreted, because each path that yields no head or
    // item ends by storing it in entries.
    raw.raw.assign(line, n);
    Tokens tokens(line, n);
    const char *key = nullptr;
    size_t keyLength = 0;
    if (line[0] == '#' || IsBlank(line[0]) || !tokens.Next(&key, &keyLength)) {
      entries.push_back(std::move(raw));
      return;
    }
    const char *token = nullptr;
    size_t tokenLength = 0;
    if (Is(key, keyLength, "SET")) {
      // An encoding name that is not recognized gives 65001, whereas a SET line without a name
      // leaves the default from above.
      if (tokens.Next(&token, &tokenLength)) codePage = EncodingToCodePage(token, static_cast<int>(tokenLength), 65001);
    } else if (Is(key, keyLength, "FLAG")) {
      int format = 0;
      utf8Flags = false;
      if (tokens.Next(&token, &tokenLength)) {
        if (Is(token, tokenLength, "num")) format = 2;
        else if (Is(token, tokenLength, "long")) format = 1;
        else utf8Flags = Is(token, tokenLength, "UTF-8");
      }
      // Affix and word flags share the format here; an AF count line later moves only the word
      // flags to format 3.
      affixFormat = wordFormat = format;
    } else if (Is(key, keyLength, "AF")) {
      // The first AF line carries the count and the following ones the lists. After "AF 2", "AF
      // AB" and "AF C", aliases[0] holds A and B and aliases[1] holds C. A nonzero aliasRoom marks
      // the count as seen. The count only reserves memory; it does not limit the number of lists.
      if (aliasRoom == 0) {
        size_t count = tokens.Next(&token, &tokenLength) ? LeadingNumber(token, tokenLength) : 0;
        aliasRoom = std::min(count, kMaxReserve);
        aliases.reserve(aliases.size() + aliasRoom);
        wordFormat = 3;
      } else {
        std::string rest = tokens.Rest();
        aliases.push_back(FlagList(affixFormat, rest.data(), rest.size()));
      }
    } else if (Is(key, keyLength, "PFX") || Is(key, keyLength, "SFX")) {
      int kind = key[0] == 'P' ? kPrefix : kSuffix;
      if (tokens.Next(&token, &tokenLength)) {
        std::string flag = HeadFlag(token, tokenLength);
        // Header and item lines start alike, so a line belongs to the last head when kind and flag
        // match it and opens a new head otherwise. "SFX A Y 1" makes the head, and "SFX A 0 s ."
        // after it becomes its item.
        if (!heads.empty() && heads.back().kind == kind && heads.back().flag == flag) {
          // An item: strip, affix and condition, then a morphological field and a comment.
          const char *t[3];
          size_t l[3];
          bool whole = true;
          for (int i = 0; i < 3 && whole; ++i) whole = tokens.Next(&t[i], &l[i]) && t[i][0] != '#';
          if (whole) {
            Item item;
            item.strip.assign(t[0], l[0]);
            item.affix.assign(t[1], l[1]);
            item.condition.assign(t[2], l[2]);
            const char *next = nullptr;
            size_t nextLength = 0;
            bool more = tokens.Next(&next, &nextLength);
            if (more && next[0] != '#') {
              item.morph.assign(next, nextLength);
              more = tokens.Next(&next, &nextLength);
            }
            if (more && nextLength > 1 && next[0] == '#') item.comment.assign(next + 1, line + n);
            heads.back().items.push_back(std::move(item));
            // An item gets no entry of its own, because the writer puts it out together with its
            // head; an additional raw line would write it twice.
            return;
          }
          // An item without its three fields stays as read.
        } else {
          Head head;
          head.kind = kind;
          head.flag = std::move(flag);
          // Only the first character of the field is kept, and a header without it counts as 'Y'.
          // The item count behind it is not read, since the writer counts the items itself.
          head.cross = tokens.Next(&token, &tokenLength) ? token[0] : 'Y';
          heads.push_back(std::move(head));
          Entry entry;
          // The entry keeps an index and not a pointer, because heads may move in memory as it
          // grows.
          entry.head = static_cast<int>(heads.size() - 1);
          entries.push_back(std::move(entry));
          return;
        }
      }
    } else {
      int kind = Is(key, keyLength, "NOSUGGEST")       ? kNoSuggest
                 : Is(key, keyLength, "NEEDAFFIX")     ? kNeedAffix
                 : Is(key, keyLength, "FORBIDDENWORD") ? kForbiddenWord
                 : Is(key, keyLength, "KEEPCASE")      ? kKeepCase
                                                       : 0;
      // An option line without a flag makes no head and is kept as read.
      if (kind && tokens.Next(&token, &tokenLength)) {
        Head head;
        head.kind = kind;
        head.flag = HeadFlag(token, tokenLength);
        heads.push_back(std::move(head));
        Entry entry;
        entry.head = static_cast<int>(heads.size() - 1);
        entries.push_back(std::move(entry));
        return;
      }
    }
    // Lines that were interpreted but are not heads, such as SET, FLAG and AF, arrive here as well
    // and so keep their place in the file.
    entries.push_back(std::move(raw));
  });
}

void iDictionaryData::ParseWords(const char *text, size_t length) {
  words.clear();
  bool first = true;
  ForEachLine(text, length, [&](const char *line, size_t n) {
    // The first line with content is taken as the word count. It only sizes the reservation, and
    // WriteWords writes the real number.
    if (first) {
      first = false;
      words.reserve(std::min<size_t>(LeadingNumber(line, n), kMaxReserve));
      return;
    }
    size_t i = 0;
    while (i < n && IsBlank(line[i])) ++i;
    if (i < n && line[i] == '#') return;  // a comment (written, it would start its line)
    size_t start = i;
    // A '/' as the first character belongs to the word.
    if (i < n && line[i] == '/') ++i;
    while (i < n && !IsBlank(line[i]) && line[i] != '/') ++i;
    // Nothing but blanks was on the line.
    if (i == start) return;
    Word word;
    word.text.assign(line + start, i - start);
    // "walk/AB po:verb" in format 0 gives the text "walk", the flags 65 and 66 and the tail "
    // po:verb". The tail keeps its leading blank, so the writer can append it without a separator.
    if (i < n && line[i] == '/') {
      size_t flagStart = ++i;
      while (i < n && !IsBlank(line[i])) ++i;
      word.flags = FlagList(wordFormat, line + flagStart, i - flagStart);
    }
    word.tail.assign(line + i, n - i);
    words.push_back(std::move(word));
  });
  // The stable sort leaves words that compare equal, such as duplicates or "May" and "may", in
  // their file order.
  std::stable_sort(words.begin(), words.end(),
                   [](const Word &a, const Word &b) { return CompareWords(a.text, b.text) < 0; });
}

// ---- writing ----

std::string iDictionaryData::WriteAffix() const {
  std::string out;
  if (!affixRead) {
    const char *name = CodePageToEncoding(codePage);
    if (*name) out += std::string("SET ") + name + "\r\n";
    if (affixFormat == 1) out += "FLAG long\r\n";
    if (affixFormat == 2) out += "FLAG num\r\n";
  }
  auto writeHead = [&](const Head &head) {
    // The empty lines set before heads do not pile up over repeated saves, because ForEachLine
    // drops them on reading.
    out += "\r\n";
    out += KindKeyword(head.kind);
    out += ' ';
    out += head.flag;
    if (head.kind == kPrefix || head.kind == kSuffix) {
      out += ' ';
      out += head.cross;
      out += ' ';
      // The count comes from the items held, so it matches the lines that follow.
      out += std::to_string(head.items.size());
      out += "\r\n";
      for (const Item &item : head.items) {
        out += KindKeyword(head.kind);
        out += ' ';
        out += head.flag;
        out += ' ' + item.strip + ' ' + item.affix + ' ' + item.condition + ' ' + item.morph;
        if (!item.comment.empty()) out += " #" + item.comment;
        out += "\r\n";
      }
    } else {
      out += "\r\n";
    }
  };
  // The entries alone decide what is written and in which order; a head that no entry refers to
  // would not appear in the file.
  for (const Entry &entry : entries) {
    if (entry.head >= 0) {
      writeHead(heads[static_cast<size_t>(entry.head)]);
    } else {
      out += entry.raw;
      out += "\r\n";
    }
  }
  return out;
}

std::string iDictionaryData::WriteWords() const {
  std::string out = std::to_string(words.size()) + "\r\n";
  for (const Word &word : words) {
    out += word.text;
    std::string flags = FlagText(wordFormat, word.flags);
    // The slash is written only with flags behind it, so a word without flags stays a bare word.
    if (!flags.empty()) out += '/' + flags;
    out += word.tail;
    out += "\r\n";
  }
  return out;
}

// ---- word list face ----

HRESULT iDictionaryData::GetSize(int *columns, int *items) {
  if (!columns || !items) return E_POINTER;
  *columns = 1;
  *items = static_cast<int>(words.size());
  return S_OK;
}

HRESULT iDictionaryData::GetColumnTitle(unsigned column, const WCHAR **text) {
  if (!text) return E_POINTER;
  if (column != 0) return E_INVALIDARG;
  static const WCHAR kTitle[] = u"word";
  *text = kTitle;
  return S_OK;
}

// The returned pointer leads into textBuffer, which each successful call overwrites. A caller that
// needs two texts at once has to copy the first.
HRESULT iDictionaryData::GetText(unsigned column, unsigned item, const WCHAR **text) {
  if (!text) return E_POINTER;
  if (column != 0 || item >= words.size()) return E_INVALIDARG;
  try {
    const std::string &word = words[item].text;
    textBuffer = MultiByteToWide(codePage, word.data(), static_cast<int>(word.size()));
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  }
  *text = textBuffer.c_str();
  return S_OK;
}

// The two values differ only in bit 0x200, which is set exactly when GetTextColor has a colour to
// give. The result is the same for all cells.
HRESULT iDictionaryData::GetItemInfo(unsigned, unsigned, int *flags) {
  if (!flags) return E_POINTER;
  *flags = textColor == static_cast<COLORREF>(-1) ? 0x2006 : 0x2206;
  return S_OK;
}

HRESULT iDictionaryData::GetTextColor(unsigned, unsigned, COLORREF *color) {
  if (!color) return E_POINTER;
  // The value -1 means that no colour was set, and the call then fails instead of returning it as
  // a colour.
  if (textColor == static_cast<COLORREF>(-1)) return E_FAIL;
  *color = textColor;
  return S_OK;
}

HRESULT iDictionaryData::GetExtent(unsigned column, unsigned, int size[2]) {
  if (!size) return E_POINTER;
  if (column != 0) return E_INVALIDARG;
  return S_OK;
}
