// The omission learner's shared lists, its selection files and the current error texts.
#include "tldata.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <win32/file.h>
#include "streams/textfile.h"
#include "xml/xmlreader.h"
#include "xmlwriter.h"

namespace {
// Keeps the learned lists and the current error texts in one lazily made instance and moves the
// lists between memory and XML selection files. A read collects entries through tag handlers into
// a FOUND, and Take appends them to the shared lists only when the parse succeeded and the root
// was seen. A write walks the lists of one half through CXMLWriter, whose Close decides the
// result. Lock() guards making and dropping the instance and every access to the error texts; the
// list operations hold it only while they fetch the instance.
std::mutex &Lock() {
  static std::mutex lock;
  return lock;
}
std::unique_ptr<CTLData> &Held() {
  static std::unique_ptr<CTLData> held;
  return held;
}

// What one read found, in file order; added to the lists only when the read succeeded.
struct FOUND {
  std::vector<std::pair<int, std::u16string>> order;  // (list, text) in file order
};
template <int Global, int Kind>
void Found(FOUND *found, const std::u16string &text) {
  // List and half are packed into one number: a global noterm entry is 1 * 3 + 1 = 4, which Take
  // splits again into 4 / 3 = 1 (global) and 4 % 3 = 1 (NoTerm).
  found->order.emplace_back(Global * 3 + Kind, text);
}

// The tag table, which also notes whether the document had the selection's root: a
// document of another kind reads as no entries, and must not pass for an empty selection.
class CSelectionTags final : public CXMLTagProcessor<FOUND> {
 public:
  explicit CSelectionTags(FOUND *found) : CXMLTagProcessor<FOUND>(CTLData::kRoot, found) {}
  void StartElement(const std::u16string &element, const std::vector<vXmlContentEvents::ATTRIBUTE> &) override {
    if (element == Name()) rooted = true;
  }
  bool Rooted() const { return rooted; }

 private:
  bool rooted = false;
};

// The parse comes in as a callable because the handlers must be registered before it runs, and the
// tag table, a local, must outlive it.
template <class Parse>
bool Collect(CXMLReader &reader, FOUND &found, Parse parse) {
  CSelectionTags tags(&found);
  tags.AddStringHandler(u"omitted_translation_selection_global_case", Found<1, CTLData::Case>);
  tags.AddStringHandler(u"omitted_translation_selection_global_noterm", Found<1, CTLData::NoTerm>);
  tags.AddStringHandler(u"omitted_translation_selection_global_term", Found<1, CTLData::Term>);
  tags.AddStringHandler(u"omitted_translation_selection_project_case", Found<0, CTLData::Case>);
  tags.AddStringHandler(u"omitted_translation_selection_project_noterm", Found<0, CTLData::NoTerm>);
  tags.AddStringHandler(u"omitted_translation_selection_project_term", Found<0, CTLData::Term>);
  reader.AddProcessor(&tags);
  return parse() && tags.Rooted();
}

// Appends without emptying the lists or looking for duplicates, so reading the same file twice
// doubles its entries.
void Take(const FOUND &found) {
  for (const auto &[list, text] : found.order) CTLData::Add(CTLData::Kind(list % 3), list / 3 != 0, u"", text, u"");
}
}  // namespace

// The names in kinds stand in the order of the enum, and the result must match the names
// registered in Collect, or saved entries would not be read back.
std::u16string CTLData::ElementName(Kind kind, bool global) {
  static const char16_t *const kinds[] = {u"case", u"noterm", u"term"};
  return std::u16string(kRoot) + (global ? u"_global_" : u"_project_") + kinds[kind];
}

CTLData &CTLData::Instance() {
  std::lock_guard<std::mutex> guard(Lock());
  if (!Held()) Held() = std::make_unique<CTLData>();
  return *Held();
}

// References got from Instance() end here; the next call makes a new instance with empty lists.
void CTLData::Destroy() {
  std::lock_guard<std::mutex> guard(Lock());
  Held().reset();
}

int CTLData::Add(Kind kind, bool global, const std::u16string &lead, const std::u16string &text,
                 const std::u16string &frequency) {
  CATerms &list = Instance().lists[global][kind];
  list.push_back(sTLTerms{lead, text, frequency});
  return static_cast<int>(list.size() - 1);
}

std::u16string CTLData::Text(Kind kind, size_t index, bool global) {
  const CATerms &list = Instance().lists[global][kind];
  return index < list.size() ? list[index].text : std::u16string();
}

void CTLData::Entry(Kind kind, size_t index, bool global, std::u16string &lead, std::u16string &text,
                    std::u16string &frequency) {
  const CATerms &list = Instance().lists[global][kind];
  if (index >= list.size()) return;
  lead = list[index].lead;
  text = list[index].text;
  frequency = list[index].frequency;
}

size_t CTLData::Count(Kind kind, bool global) { return Instance().lists[global][kind].size(); }
void CTLData::Clear(Kind kind, bool global) { Instance().lists[global][kind].clear(); }
void CTLData::ClearHalf(bool global) {
  for (Kind kind : {Case, NoTerm, Term}) Clear(kind, global);
}

void CTLData::RemoveAt(Kind kind, size_t index, bool global) {
  CATerms &list = Instance().lists[global][kind];
  // Later entries move down by one, so removing several by index has to go from the highest to the
  // lowest.
  if (index < list.size()) list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
}

bool CTLData::ReadFile(const std::u16string &path) {
  if (path.empty()) return false;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  try {
    tArr<BYTE> bytes;
    size_t n = 0;
    if (!ReadFileBytes(path.c_str(), FILE_SHARE_READ | FILE_SHARE_WRITE, bytes, &n)) return false;
    return ReadBytes(bytes.Items(), n);
  } catch (...) {
    return false;
  }
}

bool CTLData::ReadBytes(const unsigned char *bytes, size_t n) {
  // UTF-16 with a last byte that makes no character was cut or damaged.
  if (n >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE && n % 2) return false;
  try {
    // Entries gather here first, so a document that breaks off after three good entries adds none
    // of them.
    FOUND found;
    CXMLReader reader(nullptr);
    if (!Collect(reader, found, [&] { return reader.ParseBytes(bytes, n); })) return false;
    Take(found);
    return true;
  } catch (...) {
    return false;
  }
}

void CTLData::WriteXml(CXMLWriter &writer, bool global) {
  writer.StartElement(kRoot);
  for (Kind kind : {Case, NoTerm, Term}) {
    const std::u16string name = ElementName(kind, global);
    // Only the text is stored; lead and frequency come back empty after a reload.
    for (const sTLTerms &entry : Instance().lists[global][kind]) writer.WriteElement(name, entry.text);
  }
  writer.EndElement();
}

bool CTLData::SaveFile(const std::u16string &path, bool global) {
  if (path.empty()) return false;
  CXMLWriter writer;
  writer.SetFileName(path);
  if (!writer.Open()) return false;
  WriteXml(writer, global);
  // The stream only gathers text until now, so a failed write to disk first shows in this result.
  return writer.Close();
}

void CTLData::SetErrorTexts(std::vector<std::u16string> texts) {
  // Instance() takes the same non-recursive mutex, so it has to be called before the guard below;
  // the other way round the thread would block on itself.
  CTLData &data = Instance();
  std::lock_guard<std::mutex> guard(Lock());
  data.errorTexts = std::move(texts);
}

std::vector<std::u16string> CTLData::ErrorTexts() {
  CTLData &data = Instance();
  std::lock_guard<std::mutex> guard(Lock());
  // The copy is made while the guard still holds, so the caller can work on it without the lock.
  return data.errorTexts;
}

void CTLData::RestoreErrorText(size_t at, const std::u16string &text, int count) {
  CTLData &data = Instance();
  std::lock_guard<std::mutex> guard(Lock());
  auto &texts = data.errorTexts;
  // The empty texts go first, so at counts positions in the list without them: {a, "", b} with c,
  // at 1 and count 2 becomes {a, c, c, b}. They are dropped even when text turns out to be
  // present.
  texts.erase(std::remove(texts.begin(), texts.end(), std::u16string()), texts.end());
  if (std::find(texts.begin(), texts.end(), text) != texts.end()) return;
  const size_t times = static_cast<size_t>(std::max(count, 1));
  const auto where = at < texts.size() ? texts.begin() + static_cast<std::ptrdiff_t>(at) : texts.end();
  texts.insert(where, times, text);
}
