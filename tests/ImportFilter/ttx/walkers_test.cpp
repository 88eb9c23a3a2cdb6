// The unit pass and the raw-text walker on small TTX trees.
#include <gtest/gtest.h>

#include <interfaces/xmldom.h>
#include <win32/module.h>
#include <win32/oledrag.h>
#include "objects/alloc.h"
#include "objects/module.h"
#include "streams/streammem.h"
#include "support.h"
#include "support/com_ptr.h"
#include "walkers.h"

using qvtest::Ptr;
using ttxtest::RawOf;

namespace {
IQVXmlDocument *Load(const std::string &xml) {
  HMODULE module = LoadLibraryW(u"QVXmlDom.dll");
  auto get = ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  IQVXmlDocument *doc = nullptr;
  get(GUID_NULL, IID_IQVXmlDocument, reinterpret_cast<void **>(&doc));
  IStream *stream = nullptr;
  CreateStreamOnHGlobal(nullptr, TRUE, &stream);
  ULONG written = 0;
  stream->Write(xml.data(), static_cast<ULONG>(xml.size()), &written);
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  doc->Load(stream, 0x6A | QVXML_KEEP_BYTES);
  stream->Release();
  return doc;
}

struct Pass {
  std::vector<IQVXmlNode *> units, sources, targets;
  std::vector<TAGEDPOS> sourceKeys, targetKeys;
  std::vector<MISSINGSEG> missing;
  tStrPool<WCHAR> pool;
  ~Pass() {
    for (auto *nodes : {&units, &sources, &targets})
      for (IQVXmlNode *node : *nodes)
        if (node) node->Release();
  }
};

void RunPass(IQVXmlDocument *doc, Pass &pass) {
  Ptr<IQVXmlNode> root;
  doc->GetRoot(&root);
  auto *walker = new CWalkBuildArray(&pass.pool);
  root->Walk(walker);
  walker->TakeArrays(pass.units, pass.sources, pass.targets, pass.sourceKeys, pass.targetKeys, pass.missing);
  walker->Release();
}

std::string Body(const std::string &raw) { return "<TRADOStag><Body><Raw>" + raw + "</Raw></Body></TRADOStag>"; }
const std::string kUnit = "<Tu><Tuv Lang=\"EN-US\">s</Tuv><Tuv Lang=\"DE-DE\">t</Tuv></Tu>";

TEST(UnitPass, KeysAndStretches) {
  Ptr<IQVXmlDocument> doc(Load(Body("Intro text  \r\n" + kUnit + "\r\n  " + kUnit + "<ut>tag</ut>")));
  Pass pass;
  RunPass(doc, pass);
  ASSERT_EQ(pass.sources.size(), 2u);
  EXPECT_EQ(pass.sourceKeys[0].line, 1);
  EXPECT_EQ(pass.sourceKeys[0].column, 4);
  EXPECT_EQ(pass.sourceKeys[1].column, 16);
  EXPECT_EQ(pass.targetKeys[0].column, 10);
  EXPECT_EQ(pass.targetKeys[1].column, 22);
  ASSERT_EQ(pass.missing.size(), 1u);
  EXPECT_EQ(std::u16string(pass.missing[0].text), u"Intro text");
  EXPECT_EQ(pass.missing[0].unit, 0u);
  EXPECT_EQ(pass.missing[0].column, 1);
}

struct Shape {
  const char *name;
  std::string raw;
  size_t units;
  int secondSourceColumn;  // 0: not checked
};

class UnitShapes : public ::testing::TestWithParam<Shape> {};

TEST_P(UnitShapes, CountsTheUnitsFound) {
  Ptr<IQVXmlDocument> doc(Load(Body(GetParam().raw)));
  Pass pass;
  RunPass(doc, pass);
  EXPECT_EQ(pass.sources.size(), GetParam().units);
  if (GetParam().secondSourceColumn) {
    ASSERT_GE(pass.sourceKeys.size(), 2u);
    EXPECT_EQ(pass.sourceKeys[1].column, GetParam().secondSourceColumn);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Trees, UnitShapes,
    ::testing::Values(Shape{"InDf", "<df Bold=\"on\">" + kUnit + "</df>", 1, 0},
                      Shape{"InDfInDf", "<df><df>" + kUnit + "</df></df>", 0, 0},
                      Shape{"ThreeTuv", "<Tu><Tuv>a</Tuv><Tuv>b</Tuv><Tuv>c</Tuv></Tu>" + kUnit, 2, 22},
                      Shape{"OneTuv", "<Tu><Tuv>a</Tuv></Tu>" + kUnit, 1, 0},
                      Shape{"ExternalSource", "<Tu><Tuv Style=\"external\">a</Tuv><Tuv>b</Tuv></Tu>", 0, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(RawText, TagTextIsMarked) {
  Ptr<IQVXmlDocument> doc(Load(Body("<Tu><Tuv>a<ut>&lt;b&gt;</ut>b</Tuv><Tuv/></Tu>")));
  Pass pass;
  RunPass(doc, pass);
  ASSERT_EQ(pass.sources.size(), 1u);
  iMallocHeap heap;
  auto *walker = new CWalkGetRawData(&heap);
  WCHAR *text = nullptr;
  DWORD *marks = nullptr;
  ULONG length = 0;
  ASSERT_EQ(walker->Extract(pass.sources[0], &text, &marks, &length), S_OK);
  EXPECT_EQ(std::u16string(text, length), u"a<b>b");
  std::vector<DWORD> expected{0, 0x20000, 0x20000, 0x20000, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<DWORD>(marks, marks + length + 4), expected);
  heap.Free(text);
  heap.Free(marks);
  ASSERT_EQ(walker->Extract(pass.targets[0], &text, &marks, &length), S_OK);
  EXPECT_EQ(length, 0u);
  heap.Free(text);
  heap.Free(marks);
  walker->Release();
}
}  // namespace

namespace {

struct ReplaceCase {
  const char *name;
  ULONG start, end;
  const char16_t *text;
  const char16_t *expected;
};

class Replacing : public ::testing::TestWithParam<ReplaceCase> {};

// The Tuv holds "ab", a tag "<x>" and "cdef" as three nodes.
TEST_P(Replacing, ChangesTheNodesInRange) {
  Ptr<IQVXmlDocument> doc(Load(Body("<Tu><Tuv>ab<ut>&lt;x&gt;</ut>cdef</Tuv><Tuv/></Tu>")));
  Pass pass;
  RunPass(doc, pass);
  ASSERT_EQ(pass.sources.size(), 1u);
  auto *walker = new CWalkReplace;
  walker->Replace(pass.sources[0], GetParam().start, GetParam().end, GetParam().text);
  walker->Release();
  EXPECT_EQ(RawOf(pass.sources[0]), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Ranges, Replacing,
                         ::testing::Values(ReplaceCase{"AtTheEndOfTheFirst", 2, 2, u"Z", u"ab<x>cdef"},
                                           ReplaceCase{"InsideTheLast", 5, 7, u"Z", u"ab<x>Zef"},
                                           ReplaceCase{"SpanningNodes", 1, 6, u"ZZ", u"aZZdef"},
                                           ReplaceCase{"Deleting", 0, 2, u"", u"<x>cdef"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(NodePath, FindsTheElementByNamesAndOccurrences) {
  Ptr<IQVXmlDocument> doc(Load("<TRADOStag><FrontMatter><UserSettings A=\"1\"/><UserSettings A=\"2\"/></FrontMatter>"
                               "<Body/></TRADOStag>"));
  Ptr<IQVXmlNode> root;
  doc->GetRoot(&root);
  NODE_PATH second[] = {{u"TRADOStag", 0}, {u"FrontMatter", 0}, {u"UserSettings", 1}};
  Ptr<IQVXmlNode> found;
  ASSERT_EQ(FindNodeByPath(root, second, 3, &found), S_OK);
  iMallocHeap heap;
  WCHAR *value = nullptr;
  ULONG length = 0;
  ASSERT_EQ(found->GetAttribute(u"A", &heap, &value, &length), S_OK);
  EXPECT_EQ(std::u16string(value, length), u"2");
  heap.Free(value);
  NODE_PATH wrong[] = {{u"TRADOStag", 0}, {u"FrontMater", 0}, {u"UserSettings", 0}};
  Ptr<IQVXmlNode> none;
  EXPECT_EQ(FindNodeByPath(root, wrong, 3, &none), E_NOINTERFACE);
  EXPECT_EQ(FindNodeByPath(nullptr, wrong, 3, &none), E_POINTER);
}
}  // namespace
