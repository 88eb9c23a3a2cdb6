// SegRules through its four exports: loading rule files and splitting texts.
#include <gtest/gtest.h>
#include <win32/module.h>
#include <win32/oleauto.h>
#include <win32/wstring.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/test_env.h"

namespace {

// Drives the DLL the way a client would: the fixture loads the module, looks its functions up by
// name and talks to them only in BSTRs and INT results. Rule and Srx build rule files as text,
// LoadRules writes one to disk and loads it, and Split applies the rules in force to a text and
// collects the segments by index. The order matters, since the module keeps the rules and the last
// result list between calls: a load comes before the splits that depend on it, and an enumeration
// reads what an earlier apply left.
typedef INT (*PFN_LOAD)(BSTR);
typedef INT (*PFN_APPLY)(BSTR);
typedef INT (*PFN_ENUM)(UINT, BSTR *);
typedef INT (*PFN_UNLOAD)();

// (Through void(*)(), as function pointer types differ in their arguments.)
template <class F>
F Export(HMODULE module, const char *name) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

class SegRules : public testing::Test {
 protected:
  void SetUp() override {
    module = LoadLibraryW(u"SegRules.dll");
    ASSERT_NE(module, nullptr);
    load = Export<PFN_LOAD>(module, "SRXLoad");
    apply = Export<PFN_APPLY>(module, "SRXApplyRules");
    enumerate = Export<PFN_ENUM>(module, "SRXEnumResult");
    unload = Export<PFN_UNLOAD>(module, "SRXUnLoad");
    // A missing export arrives here as a null pointer, because the casts in Export keep null as
    // null. A failure skips the test body, but gtest still runs TearDown.
    ASSERT_TRUE(load && apply && enumerate && unload);
  }
  // The null checks cover a SetUp that stopped halfway. The unload call comes before FreeLibrary
  // because the pointer leads into the module.
  void TearDown() override {
    if (unload) unload();
    if (module) FreeLibrary(module);
  }

  // Writes a rule file into the test's home folder and loads it.
  INT LoadRules(const std::string &name, const std::string &xml) {
    std::string path = qvtest::Home() + "/" + name;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before LoadPath has the module read it. A name used again overwrites the earlier file.
    std::ofstream(path, std::ios::binary) << xml;
    return LoadPath(qv::FromUtf8(path));
  }
  INT LoadPath(const std::u16string &path) {
    BSTR b = SysAllocString(path.c_str());
    INT result = load(b);
    SysFreeString(b);
    return result;
  }
  // The length is passed explicitly so that a zero unit inside the text reaches the module. The
  // input is freed before the results are read, so the segments must not depend on it.
  std::vector<std::u16string> Split(const std::u16string &text) {
    BSTR b = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    INT count = apply(b);
    SysFreeString(b);
    return Results(count);
  }
  // Each segment is a BSTR the caller owns and frees. It starts as null each round, so a failed
  // call adds an empty string instead of reading the previous, freed one.
  std::vector<std::u16string> Results(INT count) {
    std::vector<std::u16string> out;
    for (INT k = 0; k < count; ++k) {
      BSTR segment = nullptr;
      EXPECT_EQ(enumerate(static_cast<UINT>(k), &segment), 1);
      out.emplace_back(segment ? segment : u"");
      SysFreeString(segment);
    }
    return out;
  }

  HMODULE module = nullptr;
  PFN_LOAD load = nullptr;
  PFN_APPLY apply = nullptr;
  PFN_ENUM enumerate = nullptr;
  PFN_UNLOAD unload = nullptr;
};

using Segments = std::vector<std::u16string>;

// A null `breaks` leaves out the break attribute and a null `after` leaves out the whole
// afterbreak element, which differs from an empty one. The patterns go in unescaped, so callers
// write markup characters as entities or CDATA.
std::string Rule(const char *breaks, const char *before, const char *after) {
  std::string rule = std::string("<rule") + (breaks ? std::string(" break=\"") + breaks + "\"" : "") + ">";
  rule += std::string("<beforebreak>") + before + "</beforebreak>";
  if (after) rule += std::string("<afterbreak>") + after + "</afterbreak>";
  return rule + "</rule>\n";
}

std::string Srx(const std::string &rules) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<srx xmlns=\"http://www.lisa.org/srx20\" version=\"2.0\">\n"
         "<header segmentsubflows=\"yes\" cascade=\"yes\"/>\n<body><languagerules>"
         "<languagerule languagerulename=\"Default\">\n" +
         rules + "</languagerule></languagerules></body></srx>\n";
}

// Both rules match at offset 3, after "Mr.", where the exception wins. The break at 15, after
// "came.", stands and the space there is dropped. The last full stop has no white space after it.
TEST_F(SegRules, AbbreviationExceptionKeepsTheSentenceTogether) {
  ASSERT_EQ(LoadRules("en.srx", Srx(Rule("no", "\\bMr\\.", "\\s") + Rule("yes", "[.?!]+", "\\s"))), 1);
  EXPECT_EQ(Split(u"Mr. Smith came. He left."), (Segments{u"Mr. Smith came.", u"He left."}));
}

TEST_F(SegRules, AfterbreakMatchIsDroppedFromTheOutput) {
  ASSERT_EQ(LoadRules("a.srx", Srx(Rule("yes", "\\.", "\\s"))), 1);
  EXPECT_EQ(Split(u"One. Two."), (Segments{u"One.", u"Two."}));
  ASSERT_EQ(LoadRules("b.srx", Srx(Rule("yes", "\\.", nullptr))), 1);
  // Without an afterbreak the space stays at the head of the second segment. The full stop at the
  // end of the text adds no empty segment.
  EXPECT_EQ(Split(u"One. Two."), (Segments{u"One.", u" Two."}));
}

TEST_F(SegRules, TheSampleRulesKeepTheFirstLetterOfEachSentence) {
  std::ifstream in(std::string(QV_TEST_DATA "/corpus/srx/defaultSegmentation.srx"), std::ios::binary);
  ASSERT_TRUE(in);
  std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(LoadRules("default.srx", xml), 1);
  EXPECT_EQ(Split(u"Mr. Smith came. He left! Why? Ok"), (Segments{u"Mr. Smith came.", u"He left!", u"Why?", u"Ok"}));
}

TEST_F(SegRules, ExceptionCancelsBreaksWhereverItStands) {
  std::string exception = Rule("no", "\\.", "\\s");
  std::string brk = Rule("yes", "\\.", "\\s");
  ASSERT_EQ(LoadRules("c.srx", Srx(exception + brk)), 1);
  EXPECT_EQ(Split(u"One. Two."), (Segments{u"One. Two."}));
  ASSERT_EQ(LoadRules("d.srx", Srx(brk + exception)), 1);
  EXPECT_EQ(Split(u"One. Two."), (Segments{u"One. Two."}));
}

// Only "yes", "true" and "1", in exactly this case, make a break rule. Any other value here, or no
// attribute, makes an exception, and an exception alone leaves the text whole.
TEST_F(SegRules, BreakValues) {
  const struct {
    const char *value;
    size_t segments;
  } cases[] = {{"yes", 2}, {"true", 2}, {"1", 2}, {"no", 1}, {"false", 1}, {"0", 1}, {"Yes", 1}, {nullptr, 1}};
  for (const auto &c : cases) {
    ASSERT_EQ(LoadRules("v.srx", Srx(Rule(c.value, "\\.", "\\s"))), 1);
    EXPECT_EQ(Split(u"One. Two.").size(), c.segments) << (c.value ? c.value : "(none)");
  }
}

TEST_F(SegRules, Srx20FileWithLanguageMapsUsesEveryRuleOfTheFirstLanguageRules) {
  // No language is chosen: maprules and cascade are not read, and both languagerule
  // elements contribute; a second languagerules element is not used.
  std::string xml =
      "<?xml version=\"1.0\"?>\n<srx xmlns=\"http://www.lisa.org/srx20\" version=\"2.0\">"
      "<header segmentsubflows=\"yes\" cascade=\"no\"><formathandle type=\"start\" include=\"no\"/></header>"
      "<body><languagerules>"
      "<languagerule languagerulename=\"German\">" +
      Rule("no", "\\bz\\.B\\.", "\\s") + Rule("yes", "\\.", "\\s") +
      "</languagerule><languagerule languagerulename=\"English\">" + Rule("yes", "!", "\\s") +
      "</languagerule></languagerules>"
      "<languagerules><languagerule languagerulename=\"Other\">" + Rule("yes", ",", "\\s") +
      "</languagerule></languagerules>"
      "<maprules><languagemap languagepattern=\"de.*\" languagerulename=\"German\"/>"
      "<languagemap languagepattern=\"en.*\" languagerulename=\"English\"/></maprules>"
      "</body></srx>";
  ASSERT_EQ(LoadRules("map.srx", xml), 1);
  // The German exception holds "z.B." together, the English rule breaks after "Yes!", and the
  // comma rule of the second languagerules element would have split after "Ja,".
  EXPECT_EQ(Split(u"Ja, z.B. hier. Yes! Ok."), (Segments{u"Ja, z.B. hier.", u"Yes!", u"Ok."}));
}

TEST_F(SegRules, RulesWrittenWithEntitiesAndCdata) {
  std::string xml = Srx(Rule("yes", "&lt;br&gt;", nullptr) + Rule("yes", "<![CDATA[<p>]]>", nullptr));
  ASSERT_EQ(LoadRules("ent.srx", xml), 1);
  EXPECT_EQ(Split(u"a<br>b<p>c"), (Segments{u"a<br>", u"b<p>", u"c"}));
}

TEST_F(SegRules, UnusableRules) {
  // An empty beforebreak is not used; one of only line breaks is used but never matches.
  ASSERT_EQ(LoadRules("e.srx", Srx(Rule("yes", "", nullptr) + Rule("yes", "\n\t", nullptr) +
                                   Rule("yes", "*x", nullptr) + Rule("yes", ";", "*"))),
            1);
  // The rules that cannot be used do not fail the load. The ";" rule still breaks although its
  // afterbreak "*" is no valid pattern: it acts as if it had none.
  EXPECT_EQ(Split(u"a;b x"), (Segments{u"a;", u"b x"}));
}

TEST_F(SegRules, FailedLoadsKeepTheRulesInForce) {
  ASSERT_EQ(LoadRules("ok.srx", Srx(Rule("yes", "\\.", "\\s"))), 1);
  EXPECT_EQ(LoadPath(u"/nonexistent/rules.srx"), 0);
  EXPECT_EQ(LoadRules("empty.srx", ""), 0);
  EXPECT_EQ(LoadRules("text.srx", "just text"), 0);
  // Well-formed XML is not enough: this file has the wrong root element, and the next one has no
  // languagerules.
  EXPECT_EQ(LoadRules("other.srx", "<rules><body><languagerules/></body></rules>"), 0);
  EXPECT_EQ(LoadRules("nolr.srx", "<srx><body/></srx>"), 0);
  EXPECT_EQ(load(nullptr), 0);
  EXPECT_EQ(Split(u"A. B."), (Segments{u"A.", u"B."}));
  EXPECT_EQ(unload(), 1);
  // Unloading reports success, yet the rules stay in force.
  EXPECT_EQ(Split(u"A. B."), (Segments{u"A.", u"B."}));
}

TEST_F(SegRules, ResultListAcrossCalls) {
  ASSERT_EQ(LoadRules("r.srx", Srx(Rule("yes", "\\.", "\\s"))), 1);
  EXPECT_EQ(Split(u"A. B.").size(), 2u);
  BSTR empty = SysAllocString(u"");
  EXPECT_EQ(apply(empty), 0);
  SysFreeString(empty);
  EXPECT_EQ(apply(nullptr), 0);
  EXPECT_EQ(Results(2), (Segments{u"A.", u"B."}));  // the previous text's segments stay

  BSTR untouched = reinterpret_cast<BSTR>(0x1);
  // Index 2 is one past the last segment: the call returns 0 and leaves the caller's pointer as it
  // was, which the marker value 0x1 shows.
  EXPECT_EQ(enumerate(2, &untouched), 0);
  EXPECT_EQ(untouched, reinterpret_cast<BSTR>(0x1));
  EXPECT_EQ(enumerate(0, nullptr), 0);

  // The explicit length 9 keeps the units after the zero in the string. The split ends at the
  // zero, so "B" is the last segment.
  std::u16string zero(u"A. B\0. C.", 9);
  EXPECT_EQ(Split(zero), (Segments{u"A.", u"B"}));
  EXPECT_EQ(Split(u"No break at the end."), (Segments{u"No break at the end."}));
}

TEST_F(SegRules, WithoutRulesTheTextIsOneSegment) {
  // Each test runs in a process of its own, so no rules were loaded yet.
  EXPECT_EQ(Split(u"A. B."), (Segments{u"A. B."}));
}

// The two texts give different counts, 3 and 2, so a call that picked up the other thread's text
// would show. Each thread counts into its own variable, read only after the joins.
TEST_F(SegRules, CallsFromTwoThreadsAreSerialised) {
  ASSERT_EQ(LoadRules("t.srx", Srx(Rule("yes", "\\.", "\\s"))), 1);
  auto work = [&](const char16_t *text, size_t expected, int *bad) {
    for (int k = 0; k < 300; ++k) {
      BSTR b = SysAllocString(text);
      INT count = apply(b);
      SysFreeString(b);
      if (count != static_cast<INT>(expected)) ++*bad;
    }
  };
  int bad1 = 0, bad2 = 0;
  std::thread one(work, u"A. B. C.", 3, &bad1);
  std::thread two(work, u"A. B.", 2, &bad2);
  one.join();
  two.join();
  EXPECT_EQ(bad1, 0);
  EXPECT_EQ(bad2, 0);
}

TEST_F(SegRules, SampleRuleFilesLoad) {
  for (const char *name : {"defaultSegmentation.srx", "language_tools_german.srx"}) {
    std::ifstream in(std::string(QV_TEST_DATA "/corpus/srx/") + name, std::ios::binary);
    ASSERT_TRUE(in) << name;
    std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(LoadRules(name, xml), 1) << name;
  }
  // The German file was loaded last, and its rules must keep "z.B." from ending a sentence, which
  // leaves two segments.
  EXPECT_EQ(Split(u"Das ist z.B. ein Satz. Hier ist der zweite Satz.").size(), 2u);
}

}  // namespace
