// The term information view: the related-term lists, the term-information object and its
// property enumerators over a fake term source, and the document's bytes.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>
#include <win32/module.h>
#include "objects/alloc.h"
#include "streams/streammem.h"
#include "terminfo.h"
#include "texts.h"

namespace {

// The static's initialiser runs on the first call and not again, so the texts are bound once per
// process. Tests that need the texts call this themselves, since gtest may run a test alone or in
// another order.
void BindTexts() {
  static bool bound = [] {
    TermTexts().Bind(LoadLibraryW(u"QVTermCheck.dll"));
    return true;
  }();
  (void)bound;
}

// Keeps the low byte of each code unit, so U+00E9 becomes "\xe9" and can be compared byte by byte.
// Above 0xFF the result is ambiguous: U+0141 would come out as "A". A null pointer gives an empty
// string.
std::string Narrow(const WCHAR *text) {
  std::string out;
  for (; text && *text; ++text) out += static_cast<char>(*text);
  return out;
}

// A term table: rows of source and target texts.
struct TABLE {
  CDataSources sources;
  // Rows are appended in the order given, and the tests use a row's position, counted from 0, as
  // its pair number. The parameter rows dies with the constructor, so the pointers passed to
  // AppendRow are valid no longer than that.
  explicit TABLE(std::vector<std::pair<std::u16string, std::u16string>> rows) {
    for (auto &[s, t] : rows) {
      const WCHAR *sw = s.c_str(), *tw = t.c_str();
      PTERMWORD a[] = {sw}, b[] = {tw};
      // Each word array has one element holding the whole text, so "hard disk" goes in as a single
      // word. Its length is 9, without the terminating null.
      sources.AppendRow(0, a, 1, b, 1, sw, static_cast<UINT>(s.size()), tw, static_cast<UINT>(t.size()), nullptr,
                        0);
    }
  }
};

// Keeps the list's own order, so comparing the result checks the sorting as well as the contents.
std::vector<std::string> Texts(const tArr<_TERMITEM> &list) {
  std::vector<std::string> out;
  for (UINT i = 0; i < list.Count(); ++i) out.push_back(Narrow(list[i].text));
  return out;
}

TEST(TermViewLists, SortUniqueKeepsTheFirstOfEqualTextsInCodeUnitOrder) {
  const WCHAR *b1 = u"b", *b2 = u"b";
  // Equal literals may share one address, so the two "b" items are told apart by pair (1 and 4)
  // and flags (10 and 20), not by their pointers.
  _TERMITEM items[] = {{u"ab", 0, 0}, {b1, 1, 10}, {u"a", 2, 0}, {u"\u00e9", 3, 0}, {b2, 4, 20}, {u"Z", 5, 0}};
  UINT n = SortUniqueTerms(items, 6);
  ASSERT_EQ(n, 5u);
  std::vector<std::string> got;
  for (UINT i = 0; i < n; ++i) got.push_back(Narrow(items[i].text));
  // The order is by code unit, not by language: Z is 0x5A, a is 0x61, b is 0x62 and the accented
  // letter 0xE9, so the capital comes first. "a" stands before "ab" because a prefix sorts before
  // the longer text.
  EXPECT_EQ(got, (std::vector<std::string>{"Z", "a", "ab", "b", "\xe9"}));
  EXPECT_EQ(items[3].pair, 1u) << "the first of the run stays, with its pair";
  EXPECT_EQ(items[3].flags, 10u);
  _TERMITEM one[] = {{u"x", 7, 0}};
  EXPECT_EQ(SortUniqueTerms(one, 1), 1u);
  EXPECT_EQ(SortUniqueTerms(one, 0), 0u);
}

// disk -> Platte, Festplatte; hard disk -> Festplatte; disc -> Platte; an entry of its own
// spells "disk" again with another translation.
TEST(TermViewLists, SynonymsThroughEveryTranslationEachOnce) {
  TABLE table({{u"disk", u"Platte"},
               {u"disk", u"Festplatte"},
               {u"hard disk", u"Festplatte"},
               {u"disc", u"Platte"},
               {u"disk", u"Scheibe"},
               {u"plate", u"Teller"}});
  // From "disk" the translations are Platte, Festplatte and Scheibe (rows 0, 1 and 4); "disc"
  // comes in through Platte and "hard disk" through Festplatte. The walk goes out and back once:
  // from "hard disk" it reaches "disk" by Festplatte, but does not go on to Platte, the other
  // translation of "disk".
  struct CASE {
    const char *name;
    UINT pair;
    int direction;
    std::vector<std::string> sources, targets;
  } cases[] = {
      {"source to target from disk", 0, 1, {"disc", "disk", "hard disk"}, {"Festplatte", "Platte", "Scheibe"}},
      {"source to target from hard disk", 2, 1, {"disk", "hard disk"}, {"Festplatte"}},
      {"target to source from Platte", 3, 0, {"disc", "disk"}, {"Festplatte", "Platte", "Scheibe"}},
      {"target to source from Teller", 5, 0, {"plate"}, {"Teller"}},
  };
  for (const CASE &c : cases) {
    CTermViewLists lists;
    // Text and pair must come from the same row, and the direction decides which side of the row
    // is the starting term: 1 takes the source text, 0 the target text.
    _TERMITEM item{c.direction ? table.sources.SourceText(c.pair) : table.sources.TargetText(c.pair), c.pair, 0};
    BuildTermViewLists(lists, table.sources, &item, 1, c.direction);
    EXPECT_EQ(lists.direction, c.direction) << c.name;
    EXPECT_EQ(Texts(lists.sourceTerms), c.sources) << c.name;
    EXPECT_EQ(Texts(lists.targetTerms), c.targets) << c.name;
  }
  tArr<_TERMITEM> none;
  // The six rows are pairs 0 to 5, so 6 is the first number past the end.
  EXPECT_EQ(table.sources.TargetsOfSource(6, none), 0u) << "no such pair";
  // "disk" is the source text of rows 0, 1 and 4, which gives three entries and puts pair 4 at
  // index 2.
  EXPECT_EQ(table.sources.TargetsOfSource(0, none), 3u);
  EXPECT_EQ(none[2].pair, 4u) << "ascending pairs";
}

// ---- a term source with properties ---------------------------------------------------------------

using PROPS = std::map<std::u16string, std::u16string>;

// The text and its terminating null are allocated from the caller's heap, 14 bytes for "Domain".
// The receiver frees the block through that same heap, as the tests do with heap->Free.
WCHAR *Copy(IMalloc *heap, const std::u16string &text) {
  auto *out = static_cast<WCHAR *>(heap->Alloc((text.size() + 1) * sizeof(WCHAR)));
  std::copy(text.begin(), text.end(), out);
  out[text.size()] = 0;
  return out;
}

// Names in map order; every pair's properties are "Term" plus the properties given for it.
class CFakeProps final : public bUnk, public IPropertyENUM, public IPropertiesOfItem {
 public:
  // The log behind asked is borrowed and must outlive the enumerator. GetTermProperties passes the
  // same pointer on to the enumerators it makes, so their calls would land in the same log. items
  // is true just for the entry's enumerator, the one that can be asked for the properties of a
  // pair.
  CFakeProps(PROPS values, std::vector<std::pair<std::u16string, std::u16string>> *asked, bool items)
      : props(std::move(values)), calls(asked), answersItems(items) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // With several interface bases each interface has its own address inside the object, so the
    // cast has to name the one that was asked for. A request that matches neither line goes on to
    // bUnk and returns before the AddRef below.
    if (IsEqualGuid(riid, IID_IPropertyENUM)) *ppv = static_cast<IPropertyENUM *>(this);
    if (answersItems && IsEqualGuid(riid, IID_IPropertiesOfItem)) *ppv = static_cast<IPropertiesOfItem *>(this);
    if (!*ppv) return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Reset() override { return at = 0, 0; }
  // Moves first and then tells whether the new position is past the end, with 1 as the end signal.
  // After Reset the first name is therefore read without a Next; with one property the first Next
  // already gives 1.
  HRESULT Next() override { return ++at >= props.size() ? 1 : 0; }
  HRESULT GetCurrent(IMalloc *heap, WCHAR **name, ULONG *length) override {
    if (at >= props.size()) return E_FAIL;
    auto it = std::next(props.begin(), static_cast<long>(at));
    *name = Copy(heap, it->first);
    *length = static_cast<ULONG>(it->first.size());
    return S_OK;
  }
  // The length comes back as all ones instead of a count, so a reader has to go by the terminating
  // null. An unknown name fails and leaves both outputs untouched.
  HRESULT GetByName(const WCHAR *name, IMalloc *heap, WCHAR **value, ULONG *length) override {
    auto it = props.find(name);
    if (it == props.end()) return E_FAIL;
    *value = Copy(heap, it->second);
    *length = static_cast<ULONG>(-1);
    return S_OK;
  }
  HRESULT GetTermProperties(const WCHAR *s, const WCHAR *t, IPropertyENUM **a, IPropertyENUM **b) override {
    // Logged before the failure check, so a refused pair such as disk/none shows up in the log
    // too. On success the caller gets two new enumerators to release; Gender is "n" on the source
    // side and "f" on the target side, which shows in a page whose side was read.
    calls->emplace_back(s, t);
    if (std::u16string(t) == u"none" || std::u16string(s) == u"none") return E_FAIL;
    *a = new CFakeProps({{u"Term", s}, {u"Gender", u"n"}}, calls, false);
    *b = new CFakeProps({{u"Term", t}, {u"Gender", u"f"}}, calls, false);
    return S_OK;
  }
  PROPS props;
  size_t at = 0;
  std::vector<std::pair<std::u16string, std::u16string>> *calls;
  bool answersItems;
};

class CFakeCommand final : public bUnk, public IExchangeDataCommand {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualGuid(riid, IID_IExchangeDataCommand)) {
      *ppv = static_cast<IExchangeDataCommand *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetValue(DWORD code, const void *data, ULONG size) override {
    // The size counts bytes, so 8 bytes make the 4 code units of "disk". Other codes are accepted
    // and dropped.
    if (code == 5) selected.assign(static_cast<const WCHAR *>(data), size / 2);
    return S_OK;
  }
  HRESULT GetValue(DWORD, void *, ULONG *) override { return E_INVALIDARG; }
  HRESULT GetObject(DWORD kind, REFIID, void **out) override {
    // Kind 18 needs an entry and kinds 19 and 20 need sides; a test clears these fields to make
    // the request fail. Each success makes a new enumerator holding its own copy of the
    // properties, and the requested interface id is not looked at.
    if (kind == 18 && entry) {
      *out = static_cast<IPropertyENUM *>(new CFakeProps(*entry, &calls, true));
      return S_OK;
    }
    if ((kind == 19 || kind == 20) && sides) {
      *out = static_cast<IPropertyENUM *>(new CFakeProps({}, &calls, false));
      return S_OK;
    }
    return E_INVALIDARG;
  }
  HRESULT Execute(DWORD, DWORD_PTR, DWORD_PTR) override { return E_NOTIMPL; }
  const PROPS *entry = nullptr;
  bool sides = true;
  std::u16string selected;
  std::vector<std::pair<std::u16string, std::u16string>> calls;
};

// The ampersand and the accented letter need escaping in the page. "Note" is chosen by no test, so
// it would give away a filter that lets unchosen names through.
const PROPS kEntry = {{u"Definition", u"a round plate & more"}, {u"Domain", u"caf\u00e9"}, {u"Note", u"n"}};

// Lists of a one-pair request: source disk, target Platte.
struct VIEW {
  // Members are destroyed in reverse order, so the table outlives the lists, whose items carry
  // plain text pointers.
  TABLE table{{{u"disk", u"Platte"}}};
  CTermViewLists lists;
  CTermViewConfig config;
  CFakeCommand *command = new CFakeCommand;
  VIEW(bool inverse) {
    _TERMITEM item{inverse ? table.sources.TargetText(0) : table.sources.SourceText(0), 0, 0};
    BuildTermViewLists(lists, table.sources, &item, 1, inverse ? 0 : 1);
    command->entry = &kEntry;
  }
  ~VIEW() { command->Release(); }
  // The flag must be the one given to the constructor, because the lists were built for that
  // direction. The caller owns the returned object and releases it before the VIEW goes.
  iTerminologyInfoFilter *Make(bool inverse) {
    if (inverse) return new iTerminologyInfoFilterZ2A(config, lists, command);
    return new iTerminologyInfoFilterA2Z(config, lists, command);
  }
};

TEST(TermInfoObjects, NodeTermsAndEnumerators) {
  BindTexts();
  VIEW view(false);
  view.config.AddPair(u"Common properties", u"Domain");
  view.config.AddPair(u"Source properties", u"Gender");
  iTerminologyInfoFilter *info = view.Make(false);
  // No method has been called on the object yet, so creating it is what hands the first term to
  // the command.
  EXPECT_EQ(Narrow(view.command->selected.c_str()), "disk") << "value 5: the first source term";
  WCHAR name[3];
  ULONG size = 2;
  // The size is a buffer length in characters on the way in and the name's length on the way out.
  // The name has 2 characters and needs room for 3 with its null, so 2 is refused and 3 succeeds
  // and returns 2.
  EXPECT_EQ(info->GetName(name, &size), TYPE_E_BUFFERTOOSMALL);
  size = 3;
  EXPECT_EQ(info->GetName(name, &size), S_OK);
  EXPECT_EQ(size, 2u);
  EXPECT_EQ(info->GetName(nullptr, &size), E_POINTER);
  EXPECT_EQ(info->Walk(nullptr), E_NOTIMPL);
  INode *node = nullptr;
  ASSERT_EQ(info->QueryInterface(IID_INode, reinterpret_cast<void **>(&node)), S_OK);
  node->Release();

  iMallocHeap *heap = new iMallocHeap;
  WCHAR *term = nullptr;
  ULONG length = 0;
  EXPECT_EQ(info->GetTerm(0, heap, &term, &length), S_OK);
  EXPECT_EQ(Narrow(term), "disk");
  EXPECT_EQ(length, 4u);
  heap->Free(term);
  // The view holds one source term, so index 1 is past the end. The result is a positive number,
  // which a FAILED() check would take for success.
  EXPECT_EQ(info->GetTerm(1, heap, &term, &length), 1413);
  EXPECT_EQ(info->GetTerm(0, nullptr, &term, &length), E_POINTER);

  IPropertyENUM *common = nullptr;
  EXPECT_EQ(info->GetCommonProperties(nullptr), E_POINTER);
  ASSERT_EQ(info->GetCommonProperties(&common), S_OK);
  // "Definition" comes before "Domain" in the entry but is not chosen, so the filtered enumerator
  // has to step over it. "Note" after it is not chosen either, which is why the first Next below
  // already reports the end.
  EXPECT_EQ(common->Reset(), 0);
  WCHAR *got = nullptr;
  EXPECT_EQ(common->GetCurrent(heap, &got, &length), S_OK);
  EXPECT_EQ(Narrow(got), "Domain") << "only the chosen names";
  heap->Free(got);
  EXPECT_EQ(common->GetCurrent(nullptr, &got, &length), E_FAIL) << "no heap";
  EXPECT_EQ(common->GetCurrent(heap, nullptr, &length), E_POINTER);
  EXPECT_EQ(common->Next(), 1) << "the end reached";
  EXPECT_EQ(common->GetCurrent(heap, &got, &length), E_FAIL) << "past the end";

  IPropertiesOfItem *items = nullptr;
  ASSERT_EQ(common->QueryInterface(IID_IPropertiesOfItem, reinterpret_cast<void **>(&items)), S_OK);
  IPropertyENUM *s = nullptr, *t = nullptr;
  EXPECT_EQ(items->GetTermProperties(u"disk", u"Platte", nullptr, &t), E_POINTER);
  EXPECT_EQ(items->GetTermProperties(u"disk", u"none", &s, &t), E_FAIL) << "the source's failure unchanged";
  // The same filter applies to a pair: both sides hold Gender and Term, the source side shows the
  // chosen Gender, and the target side is an enumerator without a single name.
  ASSERT_EQ(items->GetTermProperties(u"disk", u"Platte", &s, &t), 0);
  s->Reset();
  EXPECT_EQ(s->GetCurrent(heap, &got, &length), S_OK);
  EXPECT_EQ(Narrow(got), "Gender");
  heap->Free(got);
  t->Reset();
  EXPECT_EQ(t->GetCurrent(heap, &got, &length), E_FAIL) << "no target property chosen";
  s->Release();
  t->Release();
  items->Release();
  common->Release();

  IPropertyENUM *side = nullptr;
  EXPECT_EQ(info->GetSourceProperties(&side), S_OK);
  side->Release();
  EXPECT_EQ(info->GetTargetProperties(nullptr), E_POINTER);
  EXPECT_EQ(info->RemindsUnusedCategories(), 1);
  std::vector<std::u16string> names;
  EXPECT_EQ(info->GetCategoryProperties(u"common properties", names), 0u) << "case-sensitive";
  info->Release();

  // Without entry and sides the command answers kinds 18, 19 and 20 with E_INVALIDARG. The info
  // object is expected to report E_FAIL for the common properties and E_NOINTERFACE for the source
  // side instead.
  view.command->entry = nullptr;
  view.command->sides = false;
  view.config.options = CTermViewConfig::kNoReminder;
  info = view.Make(false);
  EXPECT_EQ(info->GetCommonProperties(&common), E_FAIL);
  EXPECT_EQ(info->GetSourceProperties(&side), E_NOINTERFACE);
  EXPECT_EQ(info->RemindsUnusedCategories(), 0);
  info->Release();
  heap->Release();
}

// ---- the document -----------------------------------------------------------------------------------

std::string Write(const std::string &templ, const TermViewRequest &request) {
  iMallocHeap *heap = new iMallocHeap;
  auto *stream = new iStreamMem(heap, nullptr);
  // The length passed includes the template's terminating null, hence the + 1.
  EXPECT_EQ(WriteTermViewPage(100, reinterpret_cast<const BYTE *>(templ.c_str()), static_cast<UINT>(templ.size() + 1),
                              stream, request),
            S_OK);
  ULONG size = 0;
  BYTE *data = stream->GetBuffer(&size);
  // The bytes are copied into the string before the stream and the heap are released, as the
  // buffer pointer must not be used after that.
  std::string out(reinterpret_cast<const char *>(data), size);
  stream->Release();
  heap->Release();
  return out;
}

// The page's content takes the place of the comment, while the line breaks around it stay. As the
// content ends with its own line break, an empty line appears before the closing body tag.
const char kTemplate[] = "<body>\r\n<!-- -->\r\n</body>\r\n";

TEST(TermViewDocument, PropertiesTermsAndTheirEncoding) {
  BindTexts();
  VIEW view(false);
  view.config.AddPair(u"Common properties", u"Definition");
  view.config.AddPair(u"Common properties", u"Domain");
  // The entry has no such property; the page is expected to leave it out without an empty
  // name-value block.
  view.config.AddPair(u"Common properties", u"Missing");
  view.config.AddPair(u"Source properties", u"Gender");
  view.config.AddPair(u"Target properties", u"Term");
  iTerminologyInfoFilter *info = view.Make(false);
  _TERMITEM item{u"disk", 0, 0};
  // The fake refuses any pair with "none". The term itself must still be written, without a
  // target-props block, and the page as a whole must still succeed.
  const WCHAR *others[] = {u"Platte", u"none"};
  TermViewRequest request{&item, 1, others, 2, info, 0};
  EXPECT_EQ(Write(kTemplate, request),
            "<body>\r\n"
            "  <div class=\"common-props\">\r\n"
            "    <p class=\"name-value\">\r\n"
            "      <span class=\"prop-name\">Definition:</span>\r\n"
            "      <span class=\"prop-value\">a round plate &amp; more</span>\r\n"
            "    </p>\r\n"
            "    <p class=\"name-value\">\r\n"
            "      <span class=\"prop-name\">Domain:</span>\r\n"
            "      <span class=\"prop-value\">caf&#233;</span>\r\n"
            "    </p>\r\n"
            "  </div>\r\n"
            "  <p class=\"source-term\">disk</p>\r\n"
            "  <div class=\"source-props\">\r\n"
            "    <p class=\"name-value\">\r\n"
            "      <span class=\"prop-name\">Gender:</span>\r\n"
            "      <span class=\"prop-value\">n</span>\r\n"
            "    </p>\r\n"
            "  </div>\r\n"
            "  <p class=\"target-term\">Platte</p>\r\n"
            "  <div class=\"target-props\">\r\n"
            "    <p class=\"name-value\">\r\n"
            "      <span class=\"prop-name\">Term:</span>\r\n"
            "      <span class=\"prop-value\">Platte</span>\r\n"
            "    </p>\r\n"
            "  </div>\r\n"
            "  <p class=\"target-term\">none</p>\r\n"
            "\r\n</body>\r\n");
  using CALLS = std::vector<std::pair<std::u16string, std::u16string>>;
  // Three requests for two target terms: the source block also needs a pair and takes the first
  // one, so disk/Platte is asked for twice.
  EXPECT_EQ(view.command->calls, (CALLS{{u"disk", u"Platte"}, {u"disk", u"Platte"}, {u"disk", u"none"}}));
  info->Release();
}

TEST(TermViewDocument, TargetToSourcePagePassesTheSourceTermFirst) {
  BindTexts();
  VIEW view(true);
  // The categories belong to the sides of the table, the page's blocks to the sides of the view.
  // On this inverse page the chosen source property "Term" therefore appears under target-props
  // with "disk", and the target's Gender "f" under source-props.
  view.config.AddPair(u"Source properties", u"Term");
  view.config.AddPair(u"Target properties", u"Gender");
  iTerminologyInfoFilter *info = view.Make(true);
  _TERMITEM item{u"Platte", 0, 0};
  const WCHAR *others[] = {u"disk"};
  // The last member is 1 for target to source, whereas BuildTermViewLists takes 1 for source to
  // target. The two senses are opposite, so the value cannot be passed from one to the other.
  TermViewRequest request{&item, 1, others, 1, info, 1};
  const std::string page = Write("<!---->", request);
  EXPECT_NE(page.find("<p class=\"source-term\">Platte</p>\r\n  <div class=\"source-props\">\r\n    <p "
                      "class=\"name-value\">\r\n      <span class=\"prop-name\">Gender:</span>\r\n      <span "
                      "class=\"prop-value\">f</span>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<p class=\"target-term\">disk</p>\r\n  <div class=\"target-props\">\r\n    <p "
                      "class=\"name-value\">\r\n      <span class=\"prop-name\">Term:</span>\r\n      <span "
                      "class=\"prop-value\">disk</span>"),
            std::string::npos)
      << page;
  for (auto &[s, t] : view.command->calls) EXPECT_EQ(Narrow(s.c_str()) + "/" + Narrow(t.c_str()), "disk/Platte");
  info->Release();
}

TEST(TermViewDocument, HintsOtherTextsAndTemplates) {
  BindTexts();
  struct CASE {
    const char *name;
    std::string templ;
    DWORD options;
    bool others;
    const char *want;
  } cases[] = {
      {"nothing selected: the hint", kTemplate, 0, false,
       "<body>\r\n  <div class=\"common-props\">\r\n    <p class=\"hint\">no properties selected</p>\r\n  </div>\r\n"
       "  <p class=\"source-term\">disk</p>\r\n\r\n</body>\r\n"},
      {"nothing selected, no reminder", kTemplate, CTermViewConfig::kNoReminder, false,
       "<body>\r\n  <div class=\"common-props\"></div>\r\n  <p class=\"source-term\">disk</p>\r\n\r\n</body>\r\n"},
      {"no comment: the content after the whole template", "<body>", CTermViewConfig::kNoReminder, false,
       "<body>  <div class=\"common-props\"></div>\r\n  <p class=\"source-term\">disk</p>\r\n"},
      {"two comments: nothing after the second", "A<!-- 1 -->B<!-- 2 -->C", CTermViewConfig::kNoReminder, false,
       "A  <div class=\"common-props\"></div>\r\n  <p class=\"source-term\">disk</p>\r\nB"},
  };
  for (const CASE &c : cases) {
    // Each case gets its own VIEW, so the call log starts empty and the options are in place
    // before the info object is made.
    VIEW view(false);
    view.config.options = c.options;
    iTerminologyInfoFilter *info = view.Make(false);
    _TERMITEM item{u"disk", 0, 0};
    TermViewRequest request{&item, 1, nullptr, 0, info, 0};
    EXPECT_EQ(Write(c.templ, request), c.want) << c.name;
    EXPECT_TRUE(view.command->calls.empty()) << c.name << ": no other-language text, no pair asked";
    info->Release();
  }
  TermViewRequest empty;
  EXPECT_EQ(Write(kTemplate, empty), "<body>\r\n\r\n</body>\r\n") << "no info object: the template alone";
}

TEST(TermViewDocument, OwnSideTermsAndCharacterReferences) {
  BindTexts();
  // The second text is a surrogate pair followed by a lone surrogate. The pair must be joined into
  // one reference, 0x1F600 or 128512, and the lone unit replaced by 65533, which is U+FFFD. Both
  // rows share the target "x", which brings the second term into a list started from row 0.
  TABLE table({{u"a<b>", u"x"}, {u"\U0001F600\xD800", u"x"}});
  CTermViewLists lists;
  _TERMITEM item{table.sources.SourceText(0), 0, 0};
  BuildTermViewLists(lists, table.sources, &item, 1, 1);
  CTermViewConfig config;
  config.options = CTermViewConfig::kNoReminder;
  auto *command = new CFakeCommand;
  command->entry = &kEntry;
  auto *info = new iTerminologyInfoFilterA2Z(config, lists, command);
  TermViewRequest request{&item, 1, nullptr, 0, info, 0};
  EXPECT_EQ(Write(kTemplate, request),
            "<body>\r\n  <div class=\"common-props\"></div>\r\n  <p class=\"source-term\">a&lt;b&gt;</p>\r\n"
            "  <p class=\"source-term\">&#128512;&#65533;</p>\r\n\r\n</body>\r\n");
  info->Release();
  command->Release();
}

}  // namespace
