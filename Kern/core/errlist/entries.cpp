// Entries of the error list: an entry from a check's ERROR_INFO (every field read only
// when it lies inside the record's size), the external match asked of the document's
// import filter, and the display texts of an entry.
#include <cstddef>
#include <cstdio>
#include "coretexts.h"
#include "errlist.h"
#include "project/projsettings.h"

namespace {
// Whether the record's size covers a field.
bool Covers(const ERROR_INFO &info, size_t offset, size_t width) { return info.size >= offset + width; }
// A field counts as present when it fits whole: with offset 8 and width 4, a size of 12 covers it
// and 11 does not. The test reads nothing but the record's size, so it can be made for a field
// that the caller's record lacks.
#define QV_FIELD(info, field) Covers(info, offsetof(ERROR_INFO, field), sizeof((info).field))

// Interface texts of the states, by state; 0 for the empty text.
constexpr UINT kStateTexts[] = {0,
                                IDS_STATE_ERROR,
                                IDS_STATE_NOERROR,
                                IDS_STATE_KOERROR,
                                IDS_STATE_EDITED,
                                IDS_STATE_CLEANED,
                                IDS_STATE_POTENTIALLY_ONE,
                                IDS_STATE_REFERENCE};

}  // namespace

// Starts from the list's current document and lets the record override it. Texts are interned, so
// the caller's buffers may go afterwards. What e held before is overwritten without a release, so
// pass an entry that owns no references.
bool iErrorList::BuildEntry(const ERROR_INFO &info, ERROR_ITEM &e, bool askMatch) {
  // A record too short for its flags counts as having none, and the optional fields then take
  // their defaults.
  const uint32_t flags = QV_FIELD(info, flags) ? info.flags : 0;
  auto has = [&](uint32_t bit, bool covered) { return (flags & bit) && covered; };
  e = ERROR_ITEM{};
  e.sourceFile = currentSource ? currentSource : pool.Empty();
  // Without a target the entry repeats the source pointer; AddError compares the two pointers to
  // see whether there is a second path to file.
  e.targetFile = currentTarget ? currentTarget : e.sourceFile;
  e.segment = has(ERRINFO_SEGMENT, QV_FIELD(info, segment)) ? info.segment : -1;
  if (has(ERRINFO_SOURCERANGE, QV_FIELD(info, sourceEnd))) {
    e.sourceStart = info.sourceStart;
    e.sourceEnd = info.sourceEnd;
  }
  if (has(ERRINFO_TARGETRANGE, QV_FIELD(info, targetEnd))) {
    e.targetStart = info.targetStart;
    e.targetEnd = info.targetEnd;
  }
  e.param = has(ERRINFO_PARAM, QV_FIELD(info, param)) ? info.param : 0;
  e.weight = has(ERRINFO_WEIGHT, QV_FIELD(info, weight)) ? info.weight : 0;
  e.errorType = Intern(has(ERRINFO_ERRORTYPE, QV_FIELD(info, errorType)) ? info.errorType : nullptr);
  e.message = Intern(has(ERRINFO_MESSAGE, QV_FIELD(info, message)) ? info.message : nullptr);
  e.value = Intern(has(ERRINFO_VALUE, QV_FIELD(info, value)) ? info.value : nullptr);
  e.sourceLcid = static_cast<int32_t>(currentSourceLcid);
  e.targetLcid = static_cast<int32_t>(currentTargetLcid);
  // Zero will not do as the default here: 0 is a real external match ("No Match") and GroupText
  // shows a group 0, so -1 stands for none.
  e.externalMatch = -1;
  e.errorGroup = -1;
  e.displayValue = pool.Empty();
  e.errorId = pool.Empty();
  if (info.size >= ERRINFO_SIZE_EXTENDED) {
    if (flags & ERRINFO_EXTERNALMATCH) e.externalMatch = info.externalMatch;
    if (flags & ERRINFO_GROUP) e.errorGroup = info.errorGroup;
    e.displayValue = Intern(flags & ERRINFO_DISPLAYVALUE ? info.displayValue : nullptr);
    e.errorId = Intern(flags & ERRINFO_ERRORID ? info.errorId : nullptr);
  }
  if (info.size >= ERRINFO_SIZE_AUX) {
    if (flags & ERRINFO_AUX1) e.aux1 = info.aux1;
    if (flags & ERRINFO_AUX2) e.aux2 = info.aux2;
  }
  if (info.size >= ERRINFO_SIZE_STATE && (flags & ERRINFO_STATE)) e.state = info.state;
  if (info.size >= ERRINFO_SIZE_MATCHFLAGS && (flags & ERRINFO_MATCHFLAGS)) e.matchFlags = info.matchFlags;
  e.importFilter =
      has(ERRINFO_IMPORTFILTER, QV_FIELD(info, importFilter)) && info.importFilter ? info.importFilter : currentFilter;
  const bool givesTarget = has(ERRINFO_TARGETFILE, QV_FIELD(info, targetFile)) && info.targetFile;
  if (has(ERRINFO_SOURCEFILE, QV_FIELD(info, sourceFile)) && info.sourceFile) {
    e.sourceFile = Intern(info.sourceFile);
    // A record that names just a source must not keep the current target, or the finding would
    // pair its document with the target of another one.
    if (!givesTarget) e.targetFile = e.sourceFile;
  }
  if (givesTarget) e.targetFile = Intern(info.targetFile);
  e.plugIn = has(ERRINFO_PLUGIN, QV_FIELD(info, plugIn)) ? info.plugIn : nullptr;
  if (askMatch && (flags & ERRINFO_SEGMENT) && QV_FIELD(info, segment) && !(flags & ERRINFO_EXTERNALMATCH))
    e.externalMatch = AskExternalMatch(info, flags);
  // Counted last: interning can run out of memory, and an exception there must not leave
  // references that nobody releases.
  if (e.importFilter) e.importFilter->AddRef();
  if (e.plugIn) e.plugIn->AddRef();
  return true;
}

// Answers -1 whenever the match cannot be learned: no filter, another document open in it, no
// segment interface, or a failed or wrongly sized property.
int32_t iErrorList::AskExternalMatch(const ERROR_INFO &info, uint32_t flags) const {
  IUnknown *filter = (flags & ERRINFO_IMPORTFILTER) && QV_FIELD(info, importFilter) && info.importFilter
                         ? info.importFilter
                         : currentFilter;
  if (!filter) return -1;
  if ((flags & ERRINFO_SOURCEFILE) && QV_FIELD(info, sourceFile) && info.sourceFile) {
    IImportFilter *main = nullptr;
    if (SUCCEEDED(filter->QueryInterface(IID_IImportFilter, reinterpret_cast<void **>(&main))) && main) {
      // Only the open document answers for its segments.
      HRESULT open = main->IsOpenFile(info.sourceFile);
      main->Release();
      // Compared with S_OK because S_FALSE, also a success code, must not count as open.
      if (open != S_OK) return -1;
    }
  }
  IImportSegmentInfo *segments = nullptr;
  if (FAILED(filter->QueryInterface(IID_IImportSegmentInfo, reinterpret_cast<void **>(&segments))) || !segments)
    return -1;
  int32_t value = -1;
  ULONG size = sizeof(value);
  int32_t got = 0;
  // size goes in as the room in bytes and is checked on the way back; got is kept apart from value
  // so that a failed or short answer cannot spoil the -1.
  if (segments->GetProperty(static_cast<ULONG>(info.segment), SEGINFO_MATCH, &got, &size) == S_OK &&
      size == sizeof(got))
    value = got;
  segments->Release();
  return value;
}

// ---- display texts ----

void iErrorList::ExternalMatchText(const ERROR_ITEM &e, std::u16string &out) const {
  out.clear();
  // A match of 85 with match flags 5 (bits 0 and 2) gives "Fuzzy" and the texts IDS_MATCH_FIRST
  // and IDS_MATCH_FIRST + 2, separated by commas. A match of -1 or above 100 adds no first word.
  if (e.externalMatch == 0)
    out = u"No Match";
  else if (e.externalMatch >= 1 && e.externalMatch <= 99)
    out = u"Fuzzy";
  else if (e.externalMatch == 100)
    out = u"XU";
  for (UINT bit = 0; bit <= 8; ++bit) {
    if (!(e.matchFlags & (1u << bit))) continue;
    if (!out.empty()) out += u", ";
    out += CoreTexts().GetString(IDS_MATCH_FIRST + bit);
  }
}

void iErrorList::WeightText(const ERROR_ITEM &e, std::u16string &out) const {
  char text[24];
  // The longest result, "-2147483648 %", takes 13 characters and the closing zero.
  std::snprintf(text, sizeof(text), "%i %%", e.weight);
  out.assign(text, text + std::char_traits<char>::length(text));
}

void iErrorList::GroupText(const ERROR_ITEM &e, std::u16string &out) const {
  out.clear();
  if (e.errorGroup == -1) return;
  char text[16];
  std::snprintf(text, sizeof(text), "%i", e.errorGroup);
  out.assign(text, text + std::char_traits<char>::length(text));
}

LONG iErrorList::ProjectPosition(const WCHAR *path) {
  LONG index = -1;
  IUnknown *project = nullptr;
  if (!path || FAILED(QueryHostInterface(IID_IProjectDocumentHost, reinterpret_cast<void **>(&project))) || !project)
    return -1;
  IEnumProjectFiles *list = nullptr;
  if (SUCCEEDED(QueryHostDependsInterface(project, IID_IEnumProjectFiles, reinterpret_cast<void **>(&list))) && list) {
    if (FAILED(list->FindFile(path, static_cast<ULONG>(std::char_traits<WCHAR>::length(path)), &index))) index = -1;
    list->Release();
  }
  project->Release();
  return index < 0 ? -1 : index;
}

void iErrorList::DocumentText(const ERROR_ITEM &e, std::u16string &out) {
  const WCHAR *path =
      e.targetFile && *e.targetFile && !EqualNoCaseAscii(e.targetFile, e.sourceFile) ? e.targetFile : e.sourceFile;
  if (!path) path = u"";
  // Position in the open project: 0 when the project does not list the document.
  const LONG position = ProjectPosition(path);
  char number[16];
  // The 0-based position is shown counted from 1: position 4 gives "5) ", an unlisted document "0)
  // ".
  std::snprintf(number, sizeof(number), "%i) ", position < 0 ? 0 : static_cast<int>(position) + 1);
  out.assign(number, number + std::char_traits<char>::length(number));
  const WCHAR *name = path;
  for (const WCHAR *p = path; *p; ++p)
    if (*p == '\\' || *p == '/') name = p + 1;
  out += name;
}

const WCHAR *iErrorList::StateText(int32_t state) {
  // The range test must come before the table look-up. Its upper bound is Locked, not the table's
  // length, so kStateTexts needs an entry for each value up to Locked.
  if (state < 0 || state > ErrorState::Locked || kStateTexts[state] == 0) return u"";
  return CoreTexts().GetString(kStateTexts[state]);
}
