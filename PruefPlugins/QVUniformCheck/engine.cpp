// The consistency engines: collecting the segments of a run, grouping them by their
// source words and reporting the groups whose translations differ.
#include "engine.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <interfaces/logfile.h>
#include "format/printparam.h"
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "objects/profile.h"
#include "texts.h"
#include "trace/logwrite.h"

namespace {
// Class bits of a word character, and of a hidden one.
constexpr DWORD kWordBits = 0x10011C;
constexpr DWORD kHiddenBit = 0x20000;
// Characters in the first buffer of PoolListFileName, which doubles it when a name does not fit.
constexpr ULONG kNameRoom = 516;

// Lower case of the ASCII characters by table; of the others one at a time as the
// system's case mapping does it.
constexpr auto kAsciiLower = [] {
  std::array<WCHAR, 0x80> table{};
  for (WCHAR c = 0; c < 0x80; ++c) table[c] = c >= u'A' && c <= u'Z' ? static_cast<WCHAR>(c + 32) : c;
  return table;
}();
// Maps a single UTF-16 unit in place, so a word keeps its length and fits the scratch buffer that
// SplitWords sizes by the text; the halves of a surrogate pair are handled apart.
WCHAR LowerOne(WCHAR c) {
  CharLowerBuffW(&c, 1);
  return c;
}

// MulDiv's rounding, with -1 for a zero divisor, taken as unsigned.
uint32_t ScaledUnsigned(int number, int numerator, int denominator) {
  // A divisor of 0 gives 0xFFFFFFFF, the largest value. In the comparison of
  // BuildGroupFuzzyInOrder a candidate without target words is thereby ranked as far from the seed
  // as can be.
  return static_cast<uint32_t>(MulDiv(number, numerator, denominator));
}

bool Cancelled(IProgress *progress) { return progress && progress->QueryCancel() == S_FALSE; }

// How far the second list follows the first: 1 for every word of `seed` not found in
// order in `other`, stopping as soon as the count passes the limit (when one is given).
UINT MissingInOrder(WordList seed, UINT seedCount, WordList other, UINT otherCount, UINT start, UINT limit) {
  // Compares words by pointer, which works because both lists come from one word pool. A found
  // word moves position behind it, a missing one leaves it. Seed A B C against A C with start 1
  // (the difference in length): A is found, B makes it 2, C is found, so the result is 2. Only
  // misses are tested against the limit, so the caller has to test start itself.
  UINT missing = start, position = 0;
  for (UINT i = 0; i < seedCount; ++i) {
    UINT h = position;
    while (h < otherCount && other[h] != seed[i]) ++h;
    if (h < otherCount) {
      position = h + 1;
    } else if (++missing > limit) {
      return missing;
    }
  }
  return missing;
}

UINT Difference(UINT a, UINT b) { return a > b ? a - b : b - a; }

// A printf-like text ("group: %05i") with its placeholders numbered ("group: {1:05i}"), so
// that the formatter applies their width and precision and checks each against the kind
// of its parameter.
std::u16string Numbered(const WCHAR *format) {
  std::u16string out;
  UINT number = 0;
  for (const WCHAR *p = format; p && *p; ++p) {
    // Braces mark placeholders for the formatter, so literal ones are doubled.
    if (*p == u'{' || *p == u'}') {
      out.append(2, *p);
      continue;
    }
    if (*p != u'%') {
      out.push_back(*p);
      continue;
    }
    if (p[1] == u'%') {
      out.push_back(u'%');
      ++p;
      continue;
    }
    const WCHAR *end = p + 1;
    while (*end && std::char_traits<char16_t>::find(u"-+ #0123456789.", 15, *end)) ++end;
    // A placeholder that the end of the text cuts off is copied as it stands.
    if (!*end) {
      out.append(p);
      break;
    }
    ++number;
    std::u16string digits;
    for (UINT v = number; v; v /= 10) digits.insert(digits.begin(), static_cast<WCHAR>(u'0' + v % 10));
    out += u"{" + digits + u":" + std::u16string(p + 1, end + 1) + u"}";
    p = end;
  }
  return out;
}
}  // namespace

// ---- CGroups ----

void CGroups::Start() {
  // A last group that IsValid rejects is emptied and used again instead of a new one being added,
  // so the builders may start a group before they know whether it finds further members. Finish
  // removes such a group at the very end.
  if (groups.empty() || IsValid(groups.back())) {
    groups.push_back(_GROUP_ITEM{static_cast<UINT>(members.size()), 0, 0, 0});
    return;
  }
  _GROUP_ITEM &last = groups.back();
  members.resize(last.first);
  last.count = last.same = last.filtered = 0;
}

void CGroups::Add(UINT record, bool same, bool filtered) {
  // A group is just a first index and a count, so its members must be added in one go, before the
  // next Start. Weight 100 with both word counts at 0 reads as an exact match in Run until
  // SetWeight says otherwise.
  members.push_back(GRPITEM{record, 100, 0, 0});
  _GROUP_ITEM &last = groups.back();
  ++last.count;
  if (same) ++last.same;
  if (filtered) ++last.filtered;
}

void CGroups::SetWeight(UINT weight, UINT total, UINT kept) {
  const _GROUP_ITEM &last = groups.back();
  for (UINT m = last.first; m < last.first + last.count; ++m) members[m] = GRPITEM{members[m].record, weight, total, kept};
}

void CGroups::Finish() {
  if (!groups.empty() && !IsValid(groups.back())) {
    members.resize(groups.back().first);
    groups.pop_back();
  }
}

// ---- one evaluation ----

class CEvaluation {
 public:
  CEvaluation(biQVPlugIn &engine, IProgress *progress, std::vector<HOLD_SEGMENT> &records)
      : engine(engine), progress(progress), records(records), s(engine.settings),
        groups(static_cast<UINT>(records.size())), done(records.size(), 0) {
    engine.QueryHostInterface(IID_ILogFile, reinterpret_cast<void **>(&log));
  }
  ~CEvaluation() {
    if (log) log->Release();
  }
  // A copy would release the same log object a second time.
  CEvaluation(const CEvaluation &) = delete;
  CEvaluation &operator=(const CEvaluation &) = delete;

  void Run();

 private:
  UINT Count() const { return static_cast<UINT>(records.size()); }
  void BuildGroup100();
  void BuildGroupFuzzyInOrder();
  void Proposals(const CGroups::_GROUP_ITEM &group, std::vector<const WCHAR *> &proposal);
  void Report(const HOLD_SEGMENT &record, bool match, bool similar, int32_t group, UINT weight, const WCHAR *value);
  void Propose(const HOLD_SEGMENT &record, const WCHAR *text);
  // The message text of a group, kept in the engine's pool until the collection goes;
  // the members of one group share it.
  const WCHAR *Message(UINT number, int32_t group) {
    // Group numbers start at 1, so the initial zeros match no request. The text is formatted once
    // for successive findings with the same number and group, and its pointer stays good until
    // EmptyCollection clears the pool.
    if (number == lastMessage && group == lastGroup) return lastText;
    std::u16string &format = number == IDS_UNI_MATCH ? matchFormat : inconsistencyFormat;
    if (format.empty()) format = Numbered(UniformText(number));
    CPrintParam parameters;
    parameters.AddInt(group);
    String text;
    int n = text.FormatParams(format.c_str(), parameters);
    lastMessage = number;
    lastGroup = group;
    lastText = engine.texts.AddN(text.Text() ? text.Text() : u"", std::max(0, n));
    return lastText;
  }
  void Text(UINT number) {
    if (progress) progress->SetText(UniformText(number));
  }
  // An interface text looked up once per evaluation (the findings of one kind share it).
  const WCHAR *Kept(UINT number) {
    for (const auto &[kept, text] : keptTexts)
      if (kept == number) return text;
    keptTexts.emplace_back(number, UniformText(number));
    return keptTexts.back().second;
  }

  biQVPlugIn &engine;
  IProgress *progress;
  std::vector<HOLD_SEGMENT> &records;
  // A copy, so that all steps of one evaluation work with the same settings.
  const CONSISTENCY_SETTINGS s;
  ILogFile *log = nullptr;
  CGroups groups;
  std::vector<char> done;
  std::u16string matchFormat, inconsistencyFormat;
  UINT lastMessage = 0;
  int32_t lastGroup = 0;
  const WCHAR *lastText = nullptr;
  std::vector<std::pair<UINT, const WCHAR *>> keptTexts;
};

void CEvaluation::BuildGroup100() {
  Text(IDS_UNI_PROGRESS_100);
  const UINT n = Count();
  // Equal lists are one pointer; the pool's ordinal of a list orders the groups by the
  // first appearance of their source words. The ordinals are small numbers, so the records
  // are placed by counting (equal lists keep their record order).
  UINT ordinals = 0;
  for (const HOLD_SEGMENT &r : records) ordinals = std::max(ordinals, r.sourceOrdinal + 1);
  std::vector<UINT> start(ordinals + 1, 0), order(n);
  // Counting by ordinal + 1 and summing up leaves in start[k] the place of the first record with
  // ordinal k. Ordinals 1, 0, 1 give the counts 0, 1, 2 and the sums 0, 1, 3, and the records are
  // placed as 1, 0, 2.
  for (const HOLD_SEGMENT &r : records) ++start[r.sourceOrdinal + 1];
  for (UINT k = 0; k < ordinals; ++k) start[k + 1] += start[k];
  for (UINT i = 0; i < n; ++i) order[start[records[i].sourceOrdinal]++] = i;
  for (UINT p = 0; p < n;) {
    // Stopping keeps the groups built so far, and Run goes on to report them.
    if (Cancelled(progress)) return;
    if (progress) progress->SetPosition(p, n);
    const UINT first = order[p];
    const HOLD_SEGMENT &lead = records[first];
    // A record without source words joins no group; being done, it is no candidate for the fuzzy
    // pass either.
    if (!lead.sourceCount) {
      done[first] = 1;
      ++p;
      continue;
    }
    groups.Start();
    groups.Add(first, true, lead.filtered != 0);
    UINT q = p + 1;
    for (; q < n && records[order[q]].sourceWords == lead.sourceWords; ++q) {
      const HOLD_SEGMENT &member = records[order[q]];
      done[order[q]] = 1;
      groups.Add(order[q], member.targetWords == lead.targetWords, member.filtered != 0);
    }
    // A record alone with its source words stays undone, which leaves it open to
    // BuildGroupFuzzyInOrder; the next Start or Finish deals with its group.
    if (q > p + 1) {
      done[first] = 1;
      groups.SetWeight(100, 0, 0);
    }
    p = q;
  }
}

void CEvaluation::BuildGroupFuzzyInOrder() {
  // Has to come first: it fills done, and the candidates below are chosen from the records it has
  // left over.
  BuildGroup100();
  Text(IDS_UNI_PROGRESS_FUZZY);
  std::vector<UINT> candidates;
  for (UINT i = 0; i < Count(); ++i)
    if (!done[i] && records[i].sourceCount >= static_cast<UINT>(std::max(0, s.minCountWords))) candidates.push_back(i);
  const UINT total = static_cast<UINT>(candidates.size());
  const UINT limit = static_cast<UINT>(std::max(0, s.minDiffWords));
  for (UINT j = 0; j < total; ++j) {
    if (j % 16 == 0) {
      if (Cancelled(progress)) return;
      if (progress) progress->SetPosition(j, total);
    }
    const UINT seedIndex = candidates[j];
    if (done[seedIndex]) continue;
    const HOLD_SEGMENT &seed = records[seedIndex];
    groups.Start();
    groups.Add(seedIndex, true, seed.filtered != 0);
    UINT words = seed.sourceCount, difference = 0;
    // Candidates before j are done by now, as a seed or as a member, so looking ahead is enough.
    for (UINT c = j + 1; c < total; ++c) {
      const UINT other = candidates[c];
      if (done[other]) continue;
      const HOLD_SEGMENT &candidate = records[other];
      // The distance is never below the difference in length, so a candidate over the limit here
      // is dropped without comparing words.
      UINT k = Difference(seed.sourceCount, candidate.sourceCount);
      if (k > limit) continue;
      k = MissingInOrder(seed.sourceWords, seed.sourceCount, candidate.sourceWords, candidate.sourceCount, k, limit);
      if (k > limit) continue;
      done[other] = 1;
      difference += k;
      words += candidate.sourceCount;
      UINT g = MissingInOrder(seed.targetWords, seed.targetCount, candidate.targetWords, candidate.targetCount,
                              Difference(seed.targetCount, candidate.targetCount), UINT(-1));
      bool same;
      // The translations count as the same when they differ no more, in proportion, than the
      // sources do. With fuzzyPercent 50, two target words out of 10 give 10 and one source word
      // out of 10 gives 10, so the member is the same; with 100 the left side is 20 and it is not.
      if (g == 0)
        same = true;
      else if (k == 0)
        same = false;
      else
        same = ScaledUnsigned(static_cast<int>(g), s.fuzzyPercent, static_cast<int>(candidate.targetCount)) <=
               ScaledUnsigned(static_cast<int>(k), 100, static_cast<int>(candidate.sourceCount));
      groups.Add(other, same, candidate.filtered != 0);
    }
    if (j + 1 < total) {
      done[seedIndex] = 1;
      // The weight is the share of words kept over the seed and its members. A seed and one member
      // of 10 words each, with one word replaced, keep 19 of 20, which gives 95.
      groups.SetWeight(static_cast<UINT>(MulDiv(static_cast<int>(words - difference), 100, static_cast<int>(words))),
                       words, words - difference);
    }
  }
}

void CEvaluation::Proposals(const CGroups::_GROUP_ITEM &group, std::vector<const WCHAR *> &proposal) {
  // The list runs in step with the group's members, with null for no proposal. The largest set of
  // members with the same source text is found first, then the most frequent translation within
  // it, which is offered to the rest of the set. Whole texts are compared and not word lists, so
  // case and punctuation count.
  proposal.assign(group.count, nullptr);
  std::vector<UINT> order(group.count);
  for (UINT i = 0; i < group.count; ++i) order[i] = i;
  auto text = [&](UINT i, bool target) {
    const HOLD_SEGMENT &r = records[groups.Member(group.first + i).record];
    return target ? r.targetText : r.sourceText;
  };
  auto compare = [](const WCHAR *a, const WCHAR *b) {
    for (;; ++a, ++b) {
      if (*a != *b) return *a < *b ? -1 : 1;
      if (!*a) return 0;
    }
  };
  // The longest run of equal texts of order[from..to); the first of equal lengths wins.
  auto longestRun = [&](UINT from, UINT to, bool target, UINT &runStart) {
    std::stable_sort(order.begin() + from, order.begin() + to,
                     [&](UINT a, UINT b) { return compare(text(a, target), text(b, target)) < 0; });
    UINT best = 0;
    for (UINT i = from; i < to;) {
      UINT k = i + 1;
      while (k < to && (text(order[k], target) == text(order[i], target) ||
                        compare(text(order[k], target), text(order[i], target)) == 0))
        ++k;
      if (k - i > best) {
        best = k - i;
        runStart = i;
      }
      i = k;
    }
    return best;
  };
  UINT sourceStart = 0;
  const UINT sourceRun = longestRun(0, group.count, false, sourceStart);
  UINT targetStart = sourceStart;
  const UINT targetRun = longestRun(sourceStart, sourceStart + sourceRun, true, targetStart);
  const UINT outside = sourceRun - targetRun;
  // Asks for a clear majority: 3 of 5 translations leave 2 outside and are enough, 2 of 4 leave 2
  // and are not. With none outside there is nothing to correct.
  if (!outside || targetRun <= outside) return;
  const WCHAR *majority = text(order[targetStart], true);
  for (UINT i = sourceStart; i < sourceStart + sourceRun; ++i)
    if (i < targetStart || i >= targetStart + targetRun) proposal[order[i]] = majority;
}

void CEvaluation::Report(const HOLD_SEGMENT &record, bool match, bool similar, int32_t group, UINT weight,
                         const WCHAR *value) {
  if (!engine.errorList) return;
  const biQVPlugIn::REPORTING &kind = engine.Reporting();
  ERROR_INFO info{};
  info.size = sizeof(info);
  // The flags tell which fields are filled, so an optional field set further down adds its own.
  info.flags = ERRINFO_SEGMENT | ERRINFO_ERRORTYPE | ERRINFO_MESSAGE | ERRINFO_VALUE | ERRINFO_PLUGIN |
               ERRINFO_IMPORTFILTER | ERRINFO_SOURCEFILE | ERRINFO_EXTERNALMATCH | ERRINFO_MATCHFLAGS;
  info.segment = record.segment;
  info.message = Message(match ? IDS_UNI_MATCH : IDS_UNI_INCONSISTENCY, group);
  // Points into Run's buffer, which is rewritten for the next member.
  info.value = value;
  info.plugIn = static_cast<IPlugIn *>(&engine);
  info.importFilter = record.importFilter;
  info.sourceFile = record.sourceFile;
  if (record.targetFile) {
    info.targetFile = record.targetFile;
    info.flags |= ERRINFO_TARGETFILE;
  }
  info.externalMatch = record.matchValue;
  info.matchFlags = record.segmentInfo;
  if (match) {
    info.errorType = Kept(IDS_UNI_TYPE);
    info.state = ErrorState::NoError;
    info.flags |= ERRINFO_STATE;
  } else {
    info.errorType = Kept(similar ? kind.similarType : kind.identicalType);
    info.errorId = similar ? kind.similar : kind.identical;
    info.weight = static_cast<int32_t>(weight);
    info.errorGroup = group;
    info.flags |= ERRINFO_WEIGHT | ERRINFO_GROUP | ERRINFO_ERRORID;
  }
  // Has to follow the branches above, since it replaces the weight or the state they have set.
  if (record.filtered) {
    info.weight = 0;
    info.state = ErrorState::Locked;
    info.flags |= ERRINFO_WEIGHT | ERRINFO_STATE;
  }
  engine.errorList->AddError(&info);
}

void CEvaluation::Propose(const HOLD_SEGMENT &record, const WCHAR *text) {
  if (!engine.errorList) return;
  REPLACEMENT r{};
  r.size = sizeof(r);
  r.kind = REPLACE_TARGET;
  r.segment = record.segment;
  r.key1 = 0;
  // The range from 0 to the text's length covers the whole target text, so the proposal replaces
  // it entirely.
  r.key2 = static_cast<int32_t>(std::char_traits<char16_t>::length(record.targetText));
  r.text = text;
  engine.GetClassID(&r.keyId);
  engine.errorList->AddReplacement(&r);
}

void CEvaluation::Run() {
  const DWORD started = GetTickCount();
  // The fuzzy pass runs only when UNIOPT_PARTIAL is set alone. With both bits or neither
  // BuildGroup100 runs, and with UNIOPT_NOGROUPS alone there are no groups and just the statistics
  // are written.
  switch (s.options & (UNIOPT_PARTIAL | UNIOPT_NOGROUPS)) {
    case UNIOPT_PARTIAL: BuildGroupFuzzyInOrder(); break;
    case UNIOPT_NOGROUPS: break;
    default: BuildGroup100(); break;
  }
  groups.Finish();
  UINT replaced = 0, members = 0;
  std::vector<const WCHAR *> proposal;
  std::u16string value;
  const bool proposes = engine.Reporting().proposes && (s.options & UNIOPT_CORRECT);
  for (UINT g = 0; g < groups.Count(); ++g) {
    const CGroups::_GROUP_ITEM &group = groups.Group(g);
    // The number counts consistent groups too, even when they are not shown, so the reported
    // numbers can have gaps.
    const int32_t number = static_cast<int32_t>(g + 1);
    members += group.count;
    const bool inconsistent = group.same < group.count;
    if (!inconsistent && !(s.options & UNIOPT_SHOW_MATCHES)) continue;
    if (inconsistent && proposes) Proposals(group, proposal);
    // Groups of BuildGroup100 have 0 for both counts and stay identical; a fuzzy group has fewer
    // words kept than in total as soon as one member differs from the seed.
    bool similar = false;
    for (UINT m = 0; m < group.count; ++m) {
      const CGroups::GRPITEM &item = groups.Member(group.first + m);
      if (item.wordsKept < item.wordTotal) similar = true;
    }
    for (UINT m = 0; m < group.count; ++m) {
      const CGroups::GRPITEM &item = groups.Member(group.first + m);
      const HOLD_SEGMENT &record = records[item.record];
      value.clear();
      for (WordList w = record.targetWords; w && *w; ++w) value.append(*w).push_back(u' ');
      if (!inconsistent) {
        Report(record, true, false, number, 100, value.c_str());
        continue;
      }
      engine.cache.Add(number, record.targetText);
      Report(record, false, similar, number, item.weight, value.c_str());
      if (proposes && proposal[m]) {
        Propose(record, proposal[m]);
        ++replaced;
      }
    }
  }
  // Comes after the last Add, as CheckSegment hands this cache to MarkGroupDifferences later.
  engine.cache.Sort();
  // Unsigned, so the difference holds even if the tick counter wraps around in between.
  const DWORD elapsed = GetTickCount() - started;
  // The figures are this module's own; the line goes to the log as one text.
  char figures[256];
  // Without groups the average divides by 1 instead of 0.
  std::snprintf(figures, sizeof figures,
                "#seg = %u; groups: %u; avrg. group members: %.2f; replaced: %u; time = %u ms (~%.02f min)", Count(),
                groups.Count(), static_cast<double>(members) / (groups.Count() ? groups.Count() : 1), replaced,
                static_cast<unsigned>(elapsed), elapsed / 60000.0);
  engine.lastStatistics.assign(figures, figures + std::strlen(figures));
  if (log) {
    CPrintParam parameters;
    parameters.AddString(engine.lastStatistics.c_str());
    LogWriteInfo(log, UniformText(IDS_UNI_LOG_PREFIX), u"{1}", parameters);
  }
}

// ---- biQVPlugIn ----

biQVPlugIn::biQVPlugIn(const CHECK_IDENTITY &identity) : bCheckPlugIn(u"qvkonsistenz", UniformTexts(), identity) {
  settings.validChars.clear();
  LinkPageMap();
}

biQVPlugIn::~biQVPlugIn() {
  EmptyCollection();
  ReleaseRunObjects();
  CloseInnerPage();
  ReleaseAndNull(innerPage);
}

HRESULT biQVPlugIn::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGuid(riid, IID_INode)) {
    *ppv = static_cast<INode *>(this);
    AddRef();
    return S_OK;
  }
  return bCheckPlugIn::QueryInterface(riid, ppv);
}

HRESULT biQVPlugIn::SetHost(IUnknown *newHost) {
  return Guarded([&] {
    HRESULT hr = biPropertyPage::SetHost(newHost);
    if (hr == S_OK && host)
      if (LANGID language = QueryHostLanguage(host)) SetLanguage(language);
    return hr;
  });
}

namespace {
const CHECK_IDENTITY kNormalIdentity{CLSID_QVUniformNormal, iQVPlugInNormal::kOrder, 103, IDS_UNI_TITLE};
const CHECK_IDENTITY kInverseIdentity{CLSID_QVUniformInvers, iQVPlugInInvers::kOrder, 103, IDS_UNI_SOURCE_TITLE};
}  // namespace

iQVPlugInNormal::iQVPlugInNormal() : biQVPlugIn(kNormalIdentity) {}
iQVPlugInInvers::iQVPlugInInvers() : biQVPlugIn(kInverseIdentity) {}

const biQVPlugIn::REPORTING &iQVPlugInNormal::Reporting() const {
  static const REPORTING kNormal{u"1.5.1.1", IDS_UNI_TYPE, u"1.5.1.3", IDS_UNI_FUZZY, true};
  return kNormal;
}

const biQVPlugIn::REPORTING &iQVPlugInInvers::Reporting() const {
  // The last field is off here: Evaluate exchanges the two sides, so a majority text would be a
  // source text, while Propose replaces the target.
  static const REPORTING kInvers{u"1.5.2.1", IDS_UNI_SOURCE_TYPE, u"1.5.2.3", IDS_UNI_FUZZY_SOURCE, false};
  return kInvers;
}

// ---- INode ----

HRESULT biQVPlugIn::GetNext(INode **node) {
  return Hand(inverse ? static_cast<INode *>(static_cast<biQVPlugIn *>(inverse)) : nullptr, node);
}

// ---- collecting ----

WordList biQVPlugIn::SplitWords(const WCHAR *text, const DWORD *classes, UINT length, UINT *ordinal) {
  // One pass over the words of the text: each is lower-cased (when asked) into the scratch
  // word and hashed there, then pooled; the list is hashed word by word the same way.
  scratchWords.clear();
  tPtrListPool<WCHAR>::Hasher listHash;
  if (text && classes) {
    const bool lower = !(settings.options & UNIOPT_CASE);
    if (scratchWord.size() < length) scratchWord.resize(length);
    WCHAR *word = scratchWord.data();
    for (UINT i = 0; i < length;) {
      const DWORD c = classes[i];
      // A valid character starts a word but does not carry one on, as the loop below asks for the
      // class bits alone. With - valid and outside the word classes, "a-b" gives the words "a" and
      // "-b".
      if ((c & kHiddenBit) || (!(c & kWordBits) && !settings.IsValidChar(text[i]))) {
        ++i;
        continue;
      }
      UINT end = i + 1;
      while (end < length && (classes[end] & kWordBits) && !(classes[end] & kHiddenBit)) ++end;
      // A word is pooled up to a zero character, as pooled words are zero-closed texts.
      tSeqPool<WCHAR>::Hasher wordHash;
      UINT n = 0;
      for (; i < end; ++i) {
        WCHAR ch = text[i];
        if (lower) ch = ch < 0x80 ? kAsciiLower[ch] : LowerOne(ch);
        if (!ch) break;
        word[n++] = ch;
        wordHash.Add(ch);
      }
      i = end;
      if (!n) continue;
      // Equal words come back as one pointer, and so do equal lists below; the group builders
      // compare just these pointers.
      const WCHAR *pooled = words.AddHashed(word, n, wordHash.Finish(n));
      scratchWords.push_back(pooled);
      listHash.Add(pooled);
    }
  }
  const UINT count = static_cast<UINT>(scratchWords.size());
  return lists.AddHashed(scratchWords.data(), count, listHash.Finish(count), ordinal);
}

const WCHAR *biQVPlugIn::Keep(const WCHAR *text, UINT length) {
  constexpr size_t kChunk = 64 * 1024;
  // A text with a zero inside reads as the part before it, as every reader takes the kept
  // texts as zero-closed.
  const std::u16string_view view(text ? text : u"", text ? length : 0);
  const size_t need = view.size() + 1;
  // A chunk is never resized, so pointers handed out earlier stay good while the collection grows.
  // A text of 70000 characters does not fit the usual 65536 and gets a chunk of 70001; the rest of
  // the chunk before it stays empty.
  if (chunks.empty() || chunkUsed + need > chunkSize) {
    chunkSize = std::max(kChunk, need);
    chunks.emplace_back(new WCHAR[chunkSize]);
    chunkUsed = 0;
  }
  WCHAR *stored = chunks.back().get() + chunkUsed;
  if (!view.empty()) std::memcpy(stored, view.data(), view.size() * sizeof(WCHAR));
  stored[view.size()] = 0;
  chunkUsed += need;
  return stored;
}

const WCHAR *PoolListFileName(IErrorList *list, bool target, tStrPool<WCHAR> &pool) {
  std::vector<WCHAR> buffer(kNameRoom);
  for (;;) {
    ULONG length = static_cast<ULONG>(buffer.size());
    HRESULT hr = target ? list->GetTargetFile(buffer.data(), &length) : list->GetSourceFile(buffer.data(), &length);
    // Doubles the buffer while it is below 2^24 characters; from there on the code counts as a
    // failure like any other and the result is null.
    if (hr == TYPE_E_BUFFERTOOSMALL && buffer.size() < (1u << 24)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (FAILED(hr)) return nullptr;
    buffer.back() = 0;
    const size_t n = std::min<size_t>({length, buffer.size() - 1, std::char_traits<char16_t>::length(buffer.data())});
    return n ? pool.AddN(buffer.data(), static_cast<int>(n)) : nullptr;
  }
}

void biQVPlugIn::EmptyCollection() {
  // The records hold bare pointers into the pools, the chunks and the filters, so all of these go
  // together, and the file names, which may point into texts, are reset as well.
  sourceFile = u"";
  targetFile = nullptr;
  held.clear();
  held.shrink_to_fit();
  words.Clear();
  texts.Clear(false);
  chunks.clear();
  chunkUsed = chunkSize = 0;
  lists.Clear();
  for (IUnknown *filter : keptFilters) filter->Release();
  keptFilters.clear();
}

void biQVPlugIn::ReleaseRunObjects() {
  ReleaseAndNull(errorList);
  ReleaseAndNull(currentFilter);
  ReleaseAndNull(sourceLanguage);
  ReleaseAndNull(targetLanguage);
}

HRESULT biQVPlugIn::SetLanguages(IParseTable *source, IParseTable *target) {
  return Guarded([&] {
    WCHAR value[32];
    for (IParseTable *language : {source, target}) {
      ULONG size = 32;
      if (language) language->GetLocaleInfo(1, value, &size);
    }
    // The new references are taken before the old ones go, as the same object may be passed again
    // and could otherwise be destroyed.
    if (source) source->AddRef();
    if (target) target->AddRef();
    ReleaseAndNull(sourceLanguage);
    ReleaseAndNull(targetLanguage);
    sourceLanguage = source;
    targetLanguage = target;
    return S_OK;
  });
}

HRESULT biQVPlugIn::BeginRun(IErrorList *list, IProgress *) {
  return Guarded([&]() -> HRESULT {
    // With UNIOPT_WHOLE_RUN the records of all files are gathered and evaluated in EndRun; without
    // it BeginFile empties the collection and EndFile evaluates it.
    if (settings.options & UNIOPT_WHOLE_RUN) EmptyCollection();
    sourceFile = u"";
    targetFile = nullptr;
    cache.Clear();
    ReleaseAndNull(errorList);
    if (!list) return E_POINTER;
    HRESULT hr = list->QueryInterface(IID_IErrorList, reinterpret_cast<void **>(&errorList));
    if (FAILED(hr)) errorList = nullptr;
    return hr;
  });
}

HRESULT biQVPlugIn::BeginFile(IErrorList *list, IProgress *) {
  return Guarded([&]() -> HRESULT {
    if (!(settings.options & UNIOPT_WHOLE_RUN)) EmptyCollection();
    sourceFile = u"";
    targetFile = nullptr;
    ReleaseAndNull(currentFilter);
    IErrorList *current = nullptr;
    // Without a usable list the file's segments are still collected, just with an empty source
    // name and no filter.
    if (!list || FAILED(list->QueryInterface(IID_IErrorList, reinterpret_cast<void **>(&current))) || !current)
      return S_OK;
    if (const WCHAR *name = PoolListFileName(current, false, texts)) sourceFile = name;
    targetFile = PoolListFileName(current, true, texts);
    if (SUCCEEDED(current->GetImportFilter(&currentFilter)) && currentFilter) {
      // A second reference for keptFilters: the records keep the bare pointer, which in a
      // whole-run collection has to outlast the release of currentFilter in the next BeginFile.
      currentFilter->AddRef();
      keptFilters.push_back(currentFilter);
    } else {
      currentFilter = nullptr;
    }
    current->Release();
    return S_OK;
  });
}

HRESULT biQVPlugIn::ProcessSegment(SEGMENT_DATA *data) {
  if (!data || data->size < sizeof(SEGMENT_DATA)) return E_INVALIDARG;
  return Guarded([&] {
    HOLD_SEGMENT record{};
    record.segment = static_cast<int32_t>(data->index);
    // Source and target lists share one pool, so the source ordinals may have gaps; in the
    // counting of BuildGroup100 these are just empty places.
    record.sourceWords = SplitWords(data->source, data->sourceClasses, data->sourceLength, &record.sourceOrdinal);
    UINT targetOrdinal = 0;
    record.targetWords = SplitWords(data->target, data->targetClasses, data->targetLength, &targetOrdinal);
    record.sourceText = Keep(data->source, data->source ? data->sourceLength : 0);
    record.targetText = Keep(data->target, data->target ? data->targetLength : 0);
    record.sourceFile = sourceFile;
    record.targetFile = targetFile;
    record.importFilter = currentFilter;
    record.segmentInfo = data->stateBits;
    record.matchValue = data->matchValue;
    record.filtered = data->blocked;
    record.sourceCount = tPtrListPool<WCHAR>::Length(record.sourceWords);
    record.targetCount = tPtrListPool<WCHAR>::Length(record.targetWords);
    held.push_back(record);
    return S_OK;
  });
}

HRESULT biQVPlugIn::EndFile(IProgress *progress) {
  return Guarded([&] {
    if (!(settings.options & UNIOPT_WHOLE_RUN)) Evaluate(progress);
    ReleaseAndNull(sourceLanguage);
    ReleaseAndNull(targetLanguage);
    return S_OK;
  });
}

HRESULT biQVPlugIn::EndRun(IProgress *progress) {
  return Guarded([&] {
    // Evaluate comes first, as the texts it reports live in the collection that is emptied next.
    if (settings.options & UNIOPT_WHOLE_RUN) Evaluate(progress);
    EmptyCollection();
    ReleaseAndNull(errorList);
    ReleaseAndNull(currentFilter);
    ReleaseAndNull(sourceLanguage);
    ReleaseAndNull(targetLanguage);
    return S_OK;
  });
}

void biQVPlugIn::Evaluate(IProgress *progress) { GroupAndReport(progress, held); }

void iQVPlugInInvers::Evaluate(IProgress *progress) {
  // Swaps the records in place, so it must run only once for a collection, as a second call would
  // swap them back. EndFile and EndRun test the same option in opposite ways, so just one of them
  // evaluates.
  for (HOLD_SEGMENT &r : held) {
    std::swap(r.sourceWords, r.targetWords);
    std::swap(r.sourceText, r.targetText);
    std::swap(r.sourceCount, r.targetCount);
  }
  // The exchanged source lists need their own grouping order.
  tPtrListPool<WCHAR> order;
  // The fresh pool is used just for its ordinals; the records keep their pointers into lists.
  for (HOLD_SEGMENT &r : held) order.AddN(r.sourceWords, r.sourceCount, &r.sourceOrdinal);
  GroupAndReport(progress, held);
}

void biQVPlugIn::GroupAndReport(IProgress *progress, std::vector<HOLD_SEGMENT> &records) {
  CEvaluation evaluation(*this, progress, records);
  evaluation.Run();
}

HRESULT biQVPlugIn::CheckSegment(SEGMENT_DATA *data, IUnknown *sink, IUnknown **result) {
  if (result) *result = nullptr;
  // sink is handed on as an ERROR_INFO, so the caller has to pass one in that place.
  return MarkGroupDifferences(targetLanguage, cache, data, reinterpret_cast<ERROR_INFO *>(sink));
}
