// The pattern-check engine: languages, compilation, matching, pairing and evaluation.
#include "engine.h"

#include <algorithm>
#include <win32/win32.h>
#include "objects/guarded.h"
#include "pluginshell/settingsstring.h"
#include "texts.h"
#include "trace/logwrite.h"

namespace {
// Checks translated segments against pattern rows and reports findings to the error list taken in
// BeginFile. BeginRun sets the text filters' mask, and SetLanguages then copies the rows, loads
// affix lists and compiles expressions; without both parsers ProcessSegment does nothing. For each
// segment the data runs from PrepareSegment through BuildArrays (matches per side) and BuildPairs
// (source with target) to Evaluate, which reports. Items and pairs refer to each other by index,
// so neither vector may be reordered before Evaluate ends. EndRun drops the compiled state, and a
// new run needs SetLanguages again.
const WCHAR kEmpty[] = u"";

// Folds in place without changing the length, so a position in the folded copy is the same
// position in the original.
void Upper(std::u16string &text) {
  if (!text.empty()) CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
}

// The first position from start where the n units of what occur in text[0..length).
bool FindText(const WCHAR *text, UINT length, UINT start, const WCHAR *what, UINT n, UINT *at) {
  // The sum is taken in 64 bits so that a large start cannot wrap round. An empty search text
  // never matches.
  if (!n || static_cast<uint64_t>(start) + n > length) return false;
  for (UINT p = start; p + n <= length; ++p) {
    if (text[p] != what[0]) continue;
    UINT k = 1;
    while (k < n && text[p + k] == what[k]) ++k;
    if (k == n) {
      *at = p;
      return true;
    }
  }
  return false;
}

bool IsWord(DWORD word) { return (word & (kWordBit | kWordBit2)) != 0; }

// A null list contains nothing.
bool InList(const WCHAR *list, WCHAR c) {
  for (; list && *list; ++list)
    if (*list == c) return true;
  return false;
}
}  // namespace

// ---- CPrefixSuffix ----

void CPrefixSuffix::Load(ITableDataW *table, tStrPool<WCHAR> &pool) {
  // The old entries go first, so a missing or empty table leaves an empty list.
  entries.clear();
  int columns = 0, count = 0;
  if (!table || FAILED(table->GetSize(&columns, &count)) || count <= 0) return;
  entries.reserve(static_cast<size_t>(count));
  for (int r = 0; r < count; ++r) {
    const WCHAR *text = table->GetText(0, r);
    if (!text || !*text) continue;
    const WCHAR *kept = pool.Add(text);
    // The entry keeps the pool's pointer, not the table's, so it lives only until the pool is
    // cleared.
    entries.push_back(ENTRY{kept, static_cast<UINT>(std::char_traits<char16_t>::length(kept))});
  }
  entries.shrink_to_fit();
}

// Compares unit by unit without case folding; the whole piece must equal an entry.
int CPrefixSuffix::Contains(const WCHAR *text, UINT length) const {
  for (const ENTRY &e : entries)
    if (e.length == length && std::equal(text, text + length, e.text)) return 1;
  return 0;
}

// ---- construction ----

bRegexPlugin::bRegexPlugin() : affixPool(false, nullptr, nullptr) { treeData = new TreeData(chart); }

bRegexPlugin::~bRegexPlugin() {
  if (treeView) treeView->Release();
  treeView = nullptr;
  treeData->Release();
  ReleaseCodes();
  ReleaseParsers();
  ReleaseLog();
  if (errorList) errorList->Release();
  errorList = nullptr;
}

void bRegexPlugin::ReleaseParsers() {
  if (sourceParser) sourceParser->Release();
  if (targetParser) targetParser->Release();
  sourceParser = targetParser = nullptr;
}

// Takes its own reference on each parser. A null one leaves that side without a parser, and
// CompileExpressions and ProcessSegment then return early.
void bRegexPlugin::SetParsers(IRegexParser *source, IRegexParser *target) {
  ReleaseParsers();
  if ((sourceParser = source)) source->AddRef();
  if ((targetParser = target)) target->AddRef();
}

// Clears the out pointer and offers no service; with this answer EnsureLog leaves the log null and
// the log calls do nothing.
HRESULT bRegexPlugin::QueryHostService(REFIID, void **ppv) {
  if (ppv) *ppv = nullptr;
  return E_NOINTERFACE;
}

// ---- the log ----

void bRegexPlugin::EnsureLog() {
  // A log once found is kept until ReleaseLog. Until then each call asks again, so BeginRun,
  // BeginFile and EndFile can all call this.
  if (log) return;
  IUnknown *found = nullptr;
  if (SUCCEEDED(QueryHostService(IID_ILogFile, reinterpret_cast<void **>(&found))) && found) log = found;
}

void bRegexPlugin::ReleaseLog() {
  if (log) log->Release();
  log = nullptr;
}

void bRegexPlugin::LogCheckError(const WCHAR *format, const CPrintParam &parameters) {
  if (log) LogWriteError(log, PatternText(IDS_PAT_LOG_ERROR), format, parameters);
}

void bRegexPlugin::LogCheckInfo(const WCHAR *format, const CPrintParam &parameters) {
  if (log) LogWriteInfo(log, PatternText(IDS_PAT_LOG_INFO), format, parameters);
}

void bRegexPlugin::LogCheckDebug(const WCHAR *format, const CPrintParam &parameters) {
  if (log) LogWriteDebug(log, u"Debug: ", format, parameters);
}

// ---- settings ----

void bRegexPlugin::LoadOptions(IQVXmlDocument *document, IQVXmlNode *node) {
  // The default stands unless the setting can be read.
  options = REXOPT_DEFAULT;
  WCHAR text[32];
  if (document && node && ReadSettingString(props, document, node, u"options", text, 32) == S_OK) {
    DWORD value = 0;
    // Reads decimal digits up to the first other character: "12x" gives 12, and an empty text
    // gives 0.
    for (const WCHAR *c = text; *c >= u'0' && *c <= u'9'; ++c) value = value * 10 + static_cast<DWORD>(*c - u'0');
    options = value;
  }
  CPrintParam p;
  p.AddUInt(options);
  LogCheckInfo(u"options = 0x{1:08X}", p);
}

void bRegexPlugin::SaveOptions(IQVXmlDocument *document, IQVXmlNode *node) {
  if (!document || !node) return;
  // Written in decimal because LoadOptions accepts decimal digits only.
  const std::string digits = std::to_string(options);
  const std::u16string text(digits.begin(), digits.end());
  WriteSettingString(props, document, node, u"options", text.c_str());
}

void bRegexPlugin::LoadRows(IQVXmlDocument *document, IQVXmlNode *table) {
  if (document && table) {
    std::u16string reason;
    if (FAILED(rows.LoadXml(document, table, &reason))) {
      CPrintParam p;
      p.AddString(reason.c_str());
      LogCheckError(u"rows not loaded: {1}", p);
    }
  } else {
    // Without a document or table the page starts with no rows, not with those of an earlier load.
    rows.Clear();
  }
  CPrintParam p;
  p.AddUInt(rows.Count());
  LogCheckInfo(u"rows = {1}", p);
}

void bRegexPlugin::SaveRows(IQVXmlDocument *document, IQVXmlNode *table) {
  if (document && table) rows.SaveXml(document, table);
}

void bRegexPlugin::ClearShowFound(DWORD userMode) {
  // The box for this option is shown in user mode 4 only, so lower modes must not keep a setting
  // their user cannot see.
  if (userMode <= 3) options &= ~DWORD(REXOPT_SHOWFOUND);
}

// ---- compilation ----

void bRegexPlugin::ReleaseCodes() {
  // Slots of expressions that failed to compile are null.
  for (IRegexCode *code : sourceCodes)
    if (code) code->Release();
  for (IRegexCode *code : targetCodes)
    if (code) code->Release();
  sourceCodes.clear();
  targetCodes.clear();
}

void bRegexPlugin::CompileExpressions() {
  ReleaseCodes();
  if (!sourceParser || !targetParser) return;
  // Both vectors get one slot per run row up front, so a row number finds its code even when
  // earlier rows failed.
  sourceCodes.assign(runRows.size(), nullptr);
  targetCodes.assign(runRows.size(), nullptr);
  for (size_t i = 0; i < runRows.size(); ++i) {
    for (int side = 0; side < 2; ++side) {
      IRegexParser *parser = side ? targetParser : sourceParser;
      const std::u16string &expression = side ? runRows[i].dst : runRows[i].src;
      IRegexCode *code = nullptr;
      REGEX_ERROR error{};
      const HRESULT hr = parser->Compile(expression.c_str(), &code, &error);
      if (FAILED(hr) || !code) {
        // A parser may fail and still hand back a code; it is released here and the slot stays
        // null, which FindMatch takes as no match.
        if (code) code->Release();
        code = nullptr;
        // Forces an end on the message before it is printed as a string.
        error.message[127] = 0;
        CPrintParam p;
        p.AddString(expression.c_str()).AddString(error.message);
        LogCheckError(side ? u"build target expression \"{1}\" failed. ({2})"
                           : u"build source expression \"{1}\" failed. ({2})",
                      p);
      }
      (side ? targetCodes : sourceCodes)[i] = code;
    }
  }
}

// ---- IProcessSegments ----

HRESULT bRegexPlugin::SetLanguages(IParseTable *source, IParseTable *target) {
  return Guarded([&] {
    LogCheckInfo(u"SetLanguages");
    // Codes go before the parsers that built them.
    ReleaseCodes();
    ReleaseParsers();
    if (source && FAILED(source->QueryInterface(IID_IRegexParser, reinterpret_cast<void **>(&sourceParser))))
      sourceParser = nullptr;
    if (target && FAILED(target->QueryInterface(IID_IRegexParser, reinterpret_cast<void **>(&targetParser))))
      targetParser = nullptr;
    // The lists are cleared before the pool because their entries point into it.
    for (CPrefixSuffix &list : affixes) list.Clear();
    affixPool.Clear(false);
    // The run's own copy of the rows.
    runRows.clear();
    rows.VisitRows([&](const _EXPRESSION_DATA &r) {
      RUN_ROW run;
      run.src = r.src ? r.src : kEmpty;
      run.dst = r.dst ? r.dst : kEmpty;
      run.name = r.name ? r.name : kEmpty;
      run.exclude = r.exclude ? r.exclude : kEmpty;
      // The folded copies are made once per run here, so that FindPlain need not fold the
      // expression for each search.
      run.srcUpper = run.src;
      run.dstUpper = run.dst;
      Upper(run.srcUpper);
      Upper(run.dstUpper);
      run.flag = r.flag;
      run.srcflg = r.srcflg;
      run.dstflg = r.dstflg;
      runRows.push_back(std::move(run));
    });
    // Gathers the side flags of the plain rows. A prefix or suffix table is fetched only if some
    // plain row on that side asks for it; regular-expression rows do not use the lists.
    DWORD plain[2] = {0, 0};
    for (const RUN_ROW &r : runRows) {
      if (!(r.srcflg & REXSIDE_REGEX)) plain[0] |= r.srcflg;
      if (!(r.dstflg & REXSIDE_REGEX)) plain[1] |= r.dstflg;
    }
    IParseTable *languages[2] = {source, target};
    for (int side = 0; side < 2; ++side) {
      if (!languages[side]) continue;
      for (int suffix = 0; suffix < 2; ++suffix) {
        if (!(plain[side] & (suffix ? REXSIDE_SUFFIX : REXSIDE_PREFIX))) continue;
        ITableDataW *table = nullptr;
        if (SUCCEEDED(languages[side]->QueryTable(suffix ? kSuffixTable : kPrefixTable, IID_ITableDataW,
                                                  reinterpret_cast<void **>(&table))) &&
            table) {
          // The index is side * 2 + suffix: 0 and 1 are the source prefixes and suffixes, 2 and 3
          // those of the target. FindPlain relies on the same layout.
          affixes[side * 2 + suffix].Load(table, affixPool);
          table->Release();
        }
      }
    }
    // Comes last because it needs both the new parsers and the filled run rows.
    CompileExpressions();
    return S_OK;
  });
}

// Sets up both sides for the searches. The text and classes may point into the segment, the
// reducer or the zero buffer, so they are valid for the current segment only.
void bRegexPlugin::PrepareSegment(const SEGMENT_DATA &segment) {
  for (int side = 0; side < 2; ++side) {
    CFilteredText &reducer = side ? targetReducer : sourceReducer;
    const WCHAR *text = side ? segment.target : segment.source;
    const DWORD *classes = side ? segment.targetClasses : segment.sourceClasses;
    UINT length = side ? segment.targetLength : segment.sourceLength;
    SIDE &s = sides[side];
    if (!text) {
      text = kEmpty;
      length = 0;
    }
    if (!classes) {
      // Without classes every unit gets class 0, which IsWord rejects, so whole-word searches find
      // nothing. The buffer is a member because the class pointer is used after this method
      // returns.
      s.zeros.assign(length + 2, 0);
      classes = s.zeros.data();
    }
    const WCHAR *outText = text;
    const DWORD *outClasses = classes;
    s.length = reducer.Build(text, classes, length, &outText, &outClasses);
    s.text = outText;
    s.classes = outClasses;
    // Folded from the filtered text, not the received one, so match positions fit both copies.
    s.upper.assign(s.text, s.length);
    Upper(s.upper);
  }
}

bool bRegexPlugin::FindPlain(int side, const RUN_ROW &row, UINT start, UINT *matchStart, UINT *matchEnd) {
  const DWORD flags = side ? row.dstflg : row.srcflg;
  const std::u16string &expression = side ? row.dst : row.src;
  if (expression.empty()) return false;
  const SIDE &s = sides[side];
  // With the case bit the text and expression are compared as they stand; otherwise the folded
  // copies of both are used.
  const bool exact = (flags & REXSIDE_CASE) != 0;
  const WCHAR *text = exact ? s.text : s.upper.c_str();
  const WCHAR *what = exact ? expression.c_str() : (side ? row.dstUpper : row.srcUpper).c_str();
  const UINT n = static_cast<UINT>(expression.size());
  UINT at = 0;
  if (!(flags & REXSIDE_WORDS)) {
    if (!FindText(text, s.length, start, what, n, &at)) return false;
    *matchStart = at;
    *matchEnd = at + n;
    return true;
  }
  const CPrefixSuffix &prefixes = affixes[side * 2], &suffixes = affixes[side * 2 + 1];
  // Walks word by word. A hit covers the whole word, affixes included, not just the expression.
  UINT p = start;
  for (;;) {
    while (p < s.length && !IsWord(s.classes[p])) ++p;
    if (p >= s.length) return false;
    const UINT ws = p;
    while (p < s.length && IsWord(s.classes[p])) ++p;
    const UINT we = p;
    // A word as long as the expression has no room for an affix, so it matches completely or not
    // at all.
    if (we - ws == n) {
      if (std::equal(what, what + n, text + ws)) {
        *matchStart = ws;
        *matchEnd = we;
        return true;
      }
      continue;
    }
    // Position p already stands at the end of this word, so continue moves on to the next one.
    if (!FindText(text, we, ws, what, n, &at) || at >= we) continue;
    const UINT e = at + n;
    // What surrounds the expression must be a listed affix. For "unhappy" at 10 to 17 and the
    // expression "happy", at is 12: "un" must be a known prefix, nothing is left behind, and the
    // match is 10 to 17. Affixes are looked up in the unfolded text.
    const bool front = at == ws || ((flags & REXSIDE_PREFIX) && prefixes.Contains(s.text + ws, at - ws));
    const bool back = e == we || ((flags & REXSIDE_SUFFIX) && suffixes.Contains(s.text + e, we - e));
    if (front && back) {
      *matchStart = ws;
      *matchEnd = we;
      return true;
    }
  }
}

bool bRegexPlugin::FindMatch(int side, UINT row, UINT start, UINT *matchStart, UINT *matchEnd) {
  const RUN_ROW *r = RowOf(row);
  if (!r) return false;
  const DWORD flags = side ? r->dstflg : r->srcflg;
  if (!(flags & REXSIDE_REGEX)) return FindPlain(side, *r, start, matchStart, matchEnd);
  IRegexCode *code = side ? TargetCode(row) : SourceCode(row);
  IRegexParser *parser = side ? targetParser : sourceParser;
  // A row whose expression did not compile simply has no matches.
  if (!code || !parser) return false;
  const SIDE &s = sides[side];
  ULONG ms = 0, me = 0;
  if (parser->Find(code, s.text, s.classes, s.length, start, &ms, &me) != S_OK) return false;
  // Rejects ranges outside the text, since later steps copy from it by these positions. An empty
  // range passes here and is dealt with by BuildArrays.
  if (ms > s.length || me > s.length || me < ms) return false;
  *matchStart = ms;
  *matchEnd = me;
  return true;
}

void bRegexPlugin::BuildArrays() {
  // Counts the matches of a row on both sides together, for ReportMissingRows.
  rowCounts.assign(runRows.size(), 0);
  for (int side = 0; side < 2; ++side) {
    items[side].clear();
    for (UINT r = 0; r < runRows.size(); ++r) {
      const RUN_ROW &row = runRows[r];
      UINT from = 0, ms = 0, me = 0;
      // An empty match ends the row's search; it would leave from where it is and the loop would
      // never finish.
      while (FindMatch(side, r, from, &ms, &me) && ms < me) {
        // Grows by doubling plus 8, so the capacity goes from 0 to 8, 24 and 56.
        if (items[side].size() == items[side].capacity()) items[side].reserve(items[side].size() * 2 + 8);
        // The exclude pointer leads into the run row, so runRows must stay unchanged while items
        // exist.
        items[side].push_back(_REX_ITEM{r, ms, me, row.flag, 0, 0,
                                        (row.flag & REXROW_EXCLUDE) ? row.exclude.c_str() : kEmpty, 0});
        ++rowCounts[r];
        // For a row without direction it matters only whether it occurs, so one match per side is
        // enough.
        if ((row.flag & REXROW_DIRECTION) == REXDIR_NONE) break;
        // The next search starts at the end of this match, so matches of a row do not overlap.
        from = me;
      }
    }
  }
}

// Scores two matches: 100 for equal content, 90 if they differ only in excluded characters, 10
// otherwise. The result is 1, 2 or 0 in that order.
UINT bRegexPlugin::CompareMatchContent(const _REX_ITEM &source, const _REX_ITEM &target, UINT *result) {
  *result = 0;
  if (source.end - source.start != target.end - target.start) return 10;
  const UINT n = source.end - source.start;
  scratchA.assign(sides[0].text + source.start, n);
  scratchB.assign(sides[1].text + target.start, n);
  // Case counts as soon as either match asks for it.
  if (!((source.flags | target.flags) & REXROW_CONTENT_CASE)) {
    if (n) {
      CharLowerBuffW(scratchA.data(), n);
      CharLowerBuffW(scratchB.data(), n);
    }
  }
  bool tolerated = false;
  for (UINT i = 0; i < n; ++i) {
    if (scratchA[i] == scratchB[i]) continue;
    // Both differing characters must be in the list. With the list ".," the texts "1.5" and "1,5"
    // score 90, while "1.5" and "1.6" score 10.
    if (InList(target.exclude, scratchA[i]) && InList(target.exclude, scratchB[i])) {
      tolerated = true;
      continue;
    }
    return 10;
  }
  *result = tolerated ? 2 : 1;
  return tolerated ? 90 : 100;
}

void bRegexPlugin::BuildPairs() {
  pairs.clear();
  std::vector<_REX_ITEM> &sourceItems = items[0], &targetItems = items[1];
  static const UINT kFloors[] = {100, 90, 10};
  // Three passes with a falling floor let exact partners find each other before weaker ones are
  // accepted. For sources 5, 7 and targets 7, 5 with content comparison, the first pass joins 5
  // with 5 and 7 with 7.
  for (UINT floor : kFloors) {
    for (UINT si = 0; si < sourceItems.size(); ++si) {
      _REX_ITEM &s = sourceItems[si];
      if (s.pairCount || (s.flags & REXROW_DIRECTION) == REXDIR_NONE) continue;
      _PAIR pair{si, 0, 0, floor, 0};
      bool taken = false;
      for (UINT ti = 0; ti < targetItems.size(); ++ti) {
        const _REX_ITEM &t = targetItems[ti];
        if (t.row != s.row || t.pairCount || (t.flags & REXROW_DIRECTION) == REXDIR_NONE) continue;
        UINT content = 0;
        // Rows that do not compare content score 100 for any partner of the same row, so they pair
        // in the first pass.
        const UINT score = ((s.flags | t.flags) & REXROW_CONTENT) ? CompareMatchContent(s, t, &content) : 100;
        // The score starts at the floor, so a candidate that just reaches it qualifies; of equal
        // candidates the later one wins.
        if (score >= pair.score) {
          pair.score = score;
          pair.target = ti;
          pair.candidate = ti;
          pair.content = content;
          taken = true;
        }
      }
      if (!taken) continue;
      if (pairs.size() == pairs.capacity()) pairs.reserve(pairs.size() * 2 + 8);
      const UINT index = static_cast<UINT>(pairs.size());
      pairs.push_back(pair);
      // A set pairCount takes both items out of the search, so an item belongs to one pair at
      // most.
      s.pairCount = 1;
      s.pairIndex = index;
      targetItems[pair.target].pairCount = 1;
      targetItems[pair.target].pairIndex = index;
    }
  }
}

void bRegexPlugin::Report(const SEGMENT_DATA &segment, const WCHAR *id, UINT messageText, const RUN_ROW *row,
                          const _REX_ITEM *source, const _REX_ITEM *target, DWORD which, UINT probability,
                          bool found) {
  if (!errorList) return;
  ERROR_INFO info{};
  info.size = sizeof(ERROR_INFO);
  info.flags = ERRINFO_SEGMENT | ERRINFO_ERRORTYPE;
  info.segment = static_cast<int32_t>(segment.index);
  info.errorType = PatternText(IDS_PAT_TITLE);
  // -1 means no position; it stays on a side for which no match is given.
  info.sourceStart = info.sourceEnd = info.targetStart = info.targetEnd = -1;
  info.param = -1;
  if (source) {
    // Matches are positions in the filtered text and are mapped back to the text as received.
    info.sourceStart = static_cast<int32_t>(sourceReducer.ToSourceStart(source->start));
    info.sourceEnd = static_cast<int32_t>(sourceReducer.ToSourceEnd(source->end));
  }
  if (target) {
    info.targetStart = static_cast<int32_t>(targetReducer.ToSourceStart(target->start));
    info.targetEnd = static_cast<int32_t>(targetReducer.ToSourceEnd(target->end));
  }
  // The range flags follow which (1 source, 2 target, 3 both), not the matches passed in, so a
  // flagged side can still hold -1.
  if (which & 1) info.flags |= ERRINFO_SOURCERANGE;
  if (which & 2) info.flags |= ERRINFO_TARGETRANGE;
  // The value: the row name, with the matched text of the texts as received.
  const std::u16string &name = row ? row->name : std::u16string();
  value = name;
  if (options & REXOPT_VALUE_MATCH) {
    const WCHAR *text = nullptr;
    int from = -1, to = -1;
    UINT length = 0;
    // The source match is preferred as the value; the target match is used if there is no source
    // position.
    if (info.sourceStart != -1) {
      text = segment.source, from = info.sourceStart, to = info.sourceEnd, length = segment.sourceLength;
    } else if (info.targetStart != -1) {
      text = segment.target, from = info.targetStart, to = info.targetEnd, length = segment.targetLength;
    }
    if (text && from >= 0 && to > from && static_cast<UINT>(to) <= length)
      value += u" (" + std::u16string(text + from, static_cast<size_t>(to - from)) + u")";
  }
  message = PatternText(messageText);
  if ((options & REXOPT_NAME_MESSAGE) && !name.empty()) message += u" (" + name + u")";
  // These pointers lead into members that the next report overwrites, so the strings must be
  // finished before this point and a receiver that keeps them must copy.
  info.message = message.c_str();
  info.value = value.c_str();
  info.weight = static_cast<int32_t>(probability);
  info.errorId = id;
  info.flags |= ERRINFO_MESSAGE | ERRINFO_VALUE | ERRINFO_WEIGHT | ERRINFO_ERRORID;
  if (found) {
    info.flags |= ERRINFO_STATE;
    info.state = 2;
  }
  info.flags |= ERRINFO_PLUGIN;
  info.plugIn = static_cast<IProcessSegments *>(this);
  errorList->AddError(&info);
}

// Concerns rows without direction only; a match on either side is enough to keep them quiet.
void bRegexPlugin::ReportMissingRows(const SEGMENT_DATA &segment) {
  for (UINT r = 0; r < runRows.size(); ++r)
    if ((runRows[r].flag & REXROW_DIRECTION) == REXDIR_NONE && (r >= rowCounts.size() || rowCounts[r] == 0))
      Report(segment, u"1.11", IDS_PAT_NOT_FOUND, &runRows[r], nullptr, nullptr, 1, 100);
}

// Reports in steps, and handled is the link between them: a match dealt with in an earlier step is
// passed over later. This makes the order of the steps part of the result.
void bRegexPlugin::Evaluate(const SEGMENT_DATA &segment) {
  std::vector<_REX_ITEM> &src = items[0], &dst = items[1];
  auto rowPaired = [&](const std::vector<_REX_ITEM> &list, UINT row) {
    for (const _REX_ITEM &i : list)
      if (i.row == row && i.pairCount) return true;
    return false;
  };
  // Steps 1 and 2: the matches of each side.
  for (int side = 0; side < 2; ++side) {
    std::vector<_REX_ITEM> &mine = side ? dst : src;
    std::vector<_REX_ITEM> &other = side ? src : dst;
    for (_REX_ITEM &item : mine) {
      const DWORD direction = item.flags & REXROW_DIRECTION;
      // A source-direction row is judged by its source matches and a target-direction row by its
      // target matches. Rows for both directions wait for the pair step.
      if (direction == REXDIR_NONE || direction == REXDIR_BOTH || direction == (side ? REXDIR_SOURCE : REXDIR_TARGET))
        continue;
      const RUN_ROW *row = RowOf(item.row);
      const _REX_ITEM *asSource = side ? nullptr : &item;
      const _REX_ITEM *asTarget = side ? &item : nullptr;
      switch (item.flags & REXROW_MATCHTYPE) {
        case REXMATCH_PAIRING:
          // In this switch continue leaves the item unhandled for the later steps, while break
          // reaches the increment at the end.
          if (item.pairCount) continue;
          Report(segment, side ? u"1.11.2.1" : u"1.11.1.1", side ? IDS_PAT_SOURCE_MISSING : IDS_PAT_TARGET_MISSING,
                 row, asSource, asTarget, side ? 2 : 1, 100);
          break;
        case REXMATCH_SINGLE:
          // One pair anywhere in the row satisfies this type. With two source matches and one
          // target match the spare source match is silent here, whereas the pairing type reports
          // it.
          if (item.pairCount || rowPaired(other, item.row)) continue;
          Report(segment, side ? u"1.11.2.1" : u"1.11.1.1", side ? IDS_PAT_SOURCE_MISSING : IDS_PAT_TARGET_MISSING,
                 row, asSource, asTarget, side ? 2 : 1, 100);
          break;
        case REXMATCH_NOMATCH: {
          if (!item.pairCount) continue;
          const _PAIR &pair = pairs[item.pairIndex];
          _REX_ITEM &partner = side ? src[pair.source] : dst[pair.target];
          // Two matches of one pair give one report, so both ends are checked and both are marked.
          if (!item.handled && !partner.handled)
            Report(segment, side ? u"1.11.2.3" : u"1.11.1.3", IDS_PAT_MATCH_FOUND, row, &src[pair.source],
                   &dst[pair.target], 3, 100);
          ++partner.handled;
          break;
        }
        case REXMATCH_IGNORE:
          // Reports the match whether or not it has a partner.
          Report(segment, side ? u"1.11.2.4" : u"1.11.1.4", IDS_PAT_MATCH_FOUND, row, asSource, asTarget, 3, 100);
          break;
        default:
          continue;
      }
      ++item.handled;
    }
  }
  // Step 3: the pairs.
  for (const _PAIR &pair : pairs) {
    _REX_ITEM &s = src[pair.source], &t = dst[pair.target];
    if (s.handled || t.handled) continue;
    if ((s.flags & REXROW_DIRECTION) == REXDIR_NONE || (t.flags & REXROW_DIRECTION) == REXDIR_NONE) continue;
    // BuildPairs gives 100, 90 or 10, so only pairs of score 10 come here, with weight 90. A pair
    // of score 90 is accepted as equal and stays unhandled for the last step.
    if (pair.score < 90) {
      Report(segment, u"1.11.1.2", IDS_PAT_NO_MATCH, RowOf(s.row), &s, &t, 3, 100 - pair.score);
      ++s.handled;
      ++t.handled;
    } else if (pair.score == 100 && (s.flags & REXROW_DIRECTION) == REXDIR_BOTH) {
      Report(segment, u"1.11.3", IDS_PAT_MATCH_FOUND, RowOf(s.row), &s, &t, 3, 100);
      ++s.handled;
      ++t.handled;
    }
  }
  // Step 4: rows that match nowhere.
  ReportMissingRows(segment);
  // Step 5: what was found, as no-error entries.
  if (options & REXOPT_SHOWFOUND) {
    for (int side = 0; side < 2; ++side) {
      for (_REX_ITEM &item : side ? dst : src) {
        // Only matches that caused no report so far are listed.
        if (item.handled) continue;
        if (item.pairCount) {
          const _PAIR &pair = pairs[item.pairIndex];
          Report(segment, u"1.11.3", IDS_PAT_MATCH_FOUND, RowOf(item.row), &src[pair.source], &dst[pair.target], 3, 0,
                 true);
          // Marking both ends keeps the target pass from listing the same pair again.
          ++src[pair.source].handled;
          ++dst[pair.target].handled;
        } else {
          Report(segment, u"1.11.3", IDS_PAT_MATCH_FOUND, RowOf(item.row), side ? nullptr : &item,
                 side ? &item : nullptr, 3, 100, true);
          ++item.handled;
        }
      }
    }
  }
}

HRESULT bRegexPlugin::ProcessSegment(SEGMENT_DATA *data) {
  if (!data || data->size < sizeof(SEGMENT_DATA)) return E_INVALIDARG;
  // One missing parser is enough to skip the segment, and that is not an error.
  if (!sourceParser || !targetParser) return S_OK;
  // An untranslated segment is the completeness check's finding: every row would only
  // repeat that its target is missing.
  if (!data->targetLength || !data->target) return S_OK;
  return Guarded([&] {
    const SEGMENT_DATA &segment = *data;
    PrepareSegment(segment);
    LogCheckInfo(u"Process::BuildArrays");
    BuildArrays();
    // With no match on either side there is nothing to pair, but rows that must occur still have
    // to be reported.
    if (items[0].empty() && items[1].empty()) {
      ReportMissingRows(segment);
    } else {
      LogCheckInfo(u"Process::BuildPairs");
      BuildPairs();
      Evaluate(segment);
    }
    // The items point into the run rows and this segment's texts, so they do not outlive it.
    // Clearing keeps the vectors' capacity for the next segment.
    items[0].clear();
    items[1].clear();
    pairs.clear();
    return S_OK;
  });
}

// Validates its arguments and answers S_FALSE without reporting anything.
HRESULT bRegexPlugin::CheckSegment(SEGMENT_DATA *data, IUnknown *sink, IUnknown **) {
  if (!data || !sink || data->size < sizeof(SEGMENT_DATA)) return E_INVALIDARG;
  return S_FALSE;
}

HRESULT bRegexPlugin::BeginFile(IErrorList *list, IProgress *) {
  return Guarded([&]() -> HRESULT {
    EnsureLog();
    LogCheckInfo(u"BeginProcess");
    // A list left from an earlier file is released before the new one is requested, so a failure
    // leaves no list and Report then does nothing.
    if (errorList) errorList->Release();
    errorList = nullptr;
    if (!list) return E_NOINTERFACE;
    HRESULT hr = list->QueryInterface(IID_IErrorList, reinterpret_cast<void **>(&errorList));
    if (FAILED(hr)) errorList = nullptr;
    return hr;
  });
}

HRESULT bRegexPlugin::EndFile(IProgress *) {
  return Guarded([&] {
    EnsureLog();
    LogCheckInfo(u"EndProcess");
    // Ends the reference taken in BeginFile; reports after this are dropped.
    if (errorList) errorList->Release();
    errorList = nullptr;
    return S_OK;
  });
}

HRESULT bRegexPlugin::BeginRun(IErrorList *, IProgress *) {
  return Guarded([&] {
    EnsureLog();
    LogCheckInfo(u"BeginProject");
    // The mask is fixed here for the whole run, so a changed option takes effect at the next
    // BeginRun. Without the option the mask is 0.
    const DWORD mask = (options & REXOPT_REMOVE_UT) ? kUtBit : 0;
    sourceReducer.SetMask(mask);
    targetReducer.SetMask(mask);
    return S_OK;
  });
}

HRESULT bRegexPlugin::EndRun(IProgress *) {
  return Guarded([&] {
    sourceReducer.Clear();
    targetReducer.Clear();
    // Codes are released before the parsers, as in SetLanguages. With the parsers gone,
    // ProcessSegment returns at once until languages are set again.
    ReleaseCodes();
    ReleaseParsers();
    runRows.clear();
    LogCheckInfo(u"EndProject");
    return S_OK;
  });
}
