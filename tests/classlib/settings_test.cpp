// Settings exchange with XML: sections, lists and flags through CXMLExchange, page values
// and page/"clsid" nesting through CXmlProps, read from a fixture and written back.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>
#include <win32/wstring.h>
#include "support/testdoc.h"
#include "objects/node.h"
#include "settings/xmlexchange.h"
#include "settings/xmlprops.h"
#include "settings/xmlwalk.h"
#include "streams/streammem.h"

namespace {
std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

using qvtest::Doc;

std::string Utf8(const WCHAR *text) { return text ? qv::ToUtf8(text) : "<null>"; }

std::string SelectedText(CXMLExchange &x) {
  String text;
  return x.GetText(text) ? qv::ToUtf8(text.Text()) : "<none>";
}

constexpr WCHAR kKnownPlugIn[] = u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}";
constexpr WCHAR kNewPlugIn[] = u"{99999999-8888-7777-6666-555555555555}";

// Reads every kind of entry of the fixture, changes some and compares the saved document.
TEST(Settings, ReadsAndWritesBackAProfile) {
  Doc d(ReadFile(QV_TEST_DATA "/settings/profile.xml"));
  ASSERT_EQ(d.loaded, S_OK);
  CXMLExchange top(d.doc, d.root);
  ASSERT_EQ(top.SelectChild(u"Profile", nullptr, FALSE), 1);
  EXPECT_EQ(top.SelectChild(u"profile", nullptr, FALSE), 0);  // case counts
  top.SelectChild(u"Profile", nullptr, FALSE);
  top.Descend();

  // A list of PlugIn entries with their attributes, in document order.
  CXMLExchange report(top.OpenChild(u"Report"), nullptr);
  CXMLExchange weight(report.OpenChild(u"Weight"), nullptr);
  std::vector<std::string> plugins;
  while (weight.FindNext(u"PlugIn"))
    plugins.push_back(Utf8(weight.GetAttribute(u"clsid", u"")) + "=" + Utf8(weight.GetAttribute(u"Weight", u"?")));
  EXPECT_EQ(plugins, (std::vector<std::string>{"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}=3",
                                               "{11111111-2222-3333-4444-555555555555}=5"}));
  EXPECT_EQ(weight.Selected(), nullptr);  // past the last one
  EXPECT_EQ(weight.FindNext(u"PlugIn"), 1);  // and again from the first
  EXPECT_EQ(Utf8(weight.GetAttribute(u"missing", u"dflt")), "dflt");

  // Flags told apart by the exact "Name".
  LONG flag = -1;
  ASSERT_EQ(report.SelectChild(u"Flag", u"showAll", FALSE), 1);
  EXPECT_EQ(report.GetInt(&flag), 1);
  EXPECT_EQ(flag, 1);
  report.SelectChild(u"Flag", u"ShowAll", FALSE);
  report.GetInt(&flag);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(report.SelectChild(u"Flag", u"SHOWALL", FALSE), 0);
  report.OpenChild(u"Flag", u"compact");  // missing: created on read, the default stays
  flag = 42;
  EXPECT_EQ(report.GetInt(&flag), 0);
  EXPECT_EQ(flag, 42);
  report.SetInt(1);
  CXMLExchange recent(top, nullptr);
  top.OpenChild(u"Recent");  // a whole missing section appears, with its entry
  top.Child(recent, u"Entry", u"last");
  EXPECT_EQ(recent.GetInt(&flag), 0);
  EXPECT_NE(recent.Selected(), nullptr);

  // Page values of a plug-in found by its class identifier.
  CXMLExchange list(top.OpenChild(u"PlugIns"), nullptr);
  IQVXmlNode *plugInsNode = top.Selected();
  CXmlProps pages(u"page", u"clsid"), values(nullptr, nullptr);
  IQVXmlNode *page = nullptr;
  ASSERT_EQ(pages.FindOrCreate(d.doc, plugInsNode, kKnownPlugIn, &page, FALSE), S_OK);
  LONG level = 0;
  ULONG options = 0;
  EXPECT_EQ(values.ReadInt(page, u"skiplevel", &level), S_OK);
  EXPECT_EQ(level, 3);
  EXPECT_EQ(values.ReadInt(page, u"SkipLevel", &level), S_OK);
  EXPECT_EQ(level, 7);
  EXPECT_EQ(values.ReadUInt(page, u"options", &options), S_OK);
  EXPECT_EQ(options, 0xFFFFFFFFu);
  level = 9;
  EXPECT_EQ(values.ReadInt(page, u"SKIPLEVEL", &level), S_FALSE);
  EXPECT_EQ(level, 9);
  tArr<BYTE> blind;
  ASSERT_EQ(values.ReadBinary(page, u"blind_state", blind), S_OK);
  EXPECT_EQ(std::vector<BYTE>(blind.Items(), blind.Items() + blind.Count()), (std::vector<BYTE>{0x00, 0x7F, 0xA0}));
  EXPECT_EQ(values.WriteInt(d.doc, page, u"skiplevel", -5), S_OK);
  const BYTE tree[] = {0x0A, 0xFF, 0x10};
  EXPECT_EQ(values.WriteBinary(d.doc, page, u"tree", tree, 3), S_OK);
  page->Release();

  IQVXmlNode *fresh = nullptr;
  EXPECT_EQ(pages.FindOrCreate(d.doc, plugInsNode, kNewPlugIn, &fresh, FALSE), E_FAIL);
  ASSERT_EQ(pages.FindOrCreate(d.doc, plugInsNode, kNewPlugIn, &fresh, TRUE), S_OK);
  EXPECT_EQ(values.WriteUInt(d.doc, fresh, u"options", 4000000000u), S_OK);
  fresh->Release();

  // A list written anew.
  CXMLExchange tools(top.OpenChild(u"Tools"), nullptr);
  tools.RemoveChildren();
  for (const WCHAR *id : {u"1", u"2"}) {
    tools.AddChild(u"Tool");
    tools.SetAttribute(u"ID", id);
    tools.SetAttribute(u"proggi", u"grep");
  }

  EXPECT_EQ(d.Save(), ReadFile(QV_TEST_DATA "/settings/profile_saved.xml"));
}

TEST(Settings, DefaultTagsSelectionAndText) {
  Doc d("<s><item>a</item><other><x/></other><item>b</item></s>");
  CXMLExchange top(d.doc, d.root);
  top.SelectChild(u"s", nullptr, FALSE);
  CXMLExchange items(top, u"item");  // at "s", "item" by default
  EXPECT_EQ(items.Node(), top.Selected());
  items.SetInt(5);  // nothing selected: nothing is written or created
  EXPECT_EQ(Utf8(items.GetAttribute(u"k", u"none")), "none");  // selects the first "item"
  EXPECT_EQ(SelectedText(items), "a");
  items.SetAttribute(u"k", u"v");
  items.FindNext(u"item");
  EXPECT_EQ(SelectedText(items), "b");
  CXMLExchange copy(items);
  EXPECT_EQ(copy.Selected(), items.Selected());

  CXMLExchange note(top, u"note");
  note.SetText(nullptr);  // nothing selected: the default-tag element is created first
  EXPECT_EQ(SelectedText(note), "<none>");
  note.SetText(u"x<y");
  EXPECT_EQ(SelectedText(note), "x<y");

  // Below a parent with a default tag and no selection there is no node to work on.
  note.SelectChild(u"nothing", nullptr, FALSE);
  CXMLExchange lost(note, u"x");
  EXPECT_EQ(lost.Node(), nullptr);
  lost.OpenChild(u"z");
  EXPECT_EQ(lost.Selected(), nullptr);

  top.Descend();
  top.SelectChild(u"other", nullptr, FALSE);
  top.ClearSelected();
  EXPECT_EQ(d.Save(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<s><item k=\"v\">a</item><other/><item>b</item><note>x&lt;y</note></s>");
}

TEST(Settings, PropsKeysAndHexText) {
  Doc d("<p><val Name=\"a\">0aFf</val><val Name=\"b\">ABC</val><val Name=\"n\"> -12x</val><val>first</val></p>");
  CXMLExchange top(d.doc, d.root);
  top.SelectChild(u"p", nullptr, FALSE);
  IQVXmlNode *p = top.Selected();
  CXmlProps props(u"", u"");
  EXPECT_EQ(Utf8(props.ValueTag()), "val");
  EXPECT_EQ(Utf8(props.KeyAttribute()), "Name");
  tArr<BYTE> bytes;
  props.ReadBinary(p, u"a", bytes);
  EXPECT_EQ(std::vector<BYTE>(bytes.Items(), bytes.Items() + bytes.Count()), (std::vector<BYTE>{0x0A, 0xFF}));
  props.ReadBinary(p, u"b", bytes);
  EXPECT_EQ(std::vector<BYTE>(bytes.Items(), bytes.Items() + bytes.Count()), (std::vector<BYTE>{0xAB}));
  LONG n = 0;
  EXPECT_EQ(props.ReadInt(p, u"n", &n), S_OK);
  EXPECT_EQ(n, -12);

  IQVXmlNode *found = nullptr;
  EXPECT_EQ(props.Find(p, nullptr, u"val", u"a"), E_POINTER);
  EXPECT_EQ(props.Find(p, &found, nullptr, u"a"), E_INVALIDARG);
  ASSERT_EQ(props.Find(p, &found, u"val", u""), S_OK);  // an empty key takes the first
  found->Release();
  EXPECT_EQ(props.Find(p, &found, u"Val", u"a"), E_NOINTERFACE);

  // A key of 300 characters is kept and compared by its first 255.
  std::u16string longKey(300, u'k'), otherTail = std::u16string(255, u'k') + u"zz";
  EXPECT_EQ(props.WriteInt(d.doc, p, longKey.c_str(), 1), S_OK);
  EXPECT_EQ(props.WriteInt(d.doc, p, otherTail.c_str(), 2), S_OK);  // the same value
  LONG v = 0;
  EXPECT_EQ(props.ReadInt(p, longKey.c_str(), &v), S_OK);
  EXPECT_EQ(v, 2);
  const BYTE block[] = {0x00, 0x7F, 0xA0};
  props.WriteBinary(d.doc, p, u"blk", block, 3);
  IQVXmlNode *blk = nullptr;
  ASSERT_EQ(props.Find(p, &blk, u"val", u"blk"), S_OK);
  iMallocHeap heap;
  WCHAR *text = nullptr;
  ULONG length = 0;
  ASSERT_EQ(blk->GetText(&heap, &text, &length), S_OK);
  EXPECT_EQ(Utf8(text), "007FA0");
  heap.Free(text);
  blk->Release();
  EXPECT_EQ(props.WriteInt(nullptr, p, u"x", 1), E_POINTER);
}

// Records the names of the elements a walk enters.
class CNameWalk : public iXMLWalk {
 public:
  std::string names;

 protected:
  HRESULT EnterElement(IQVXmlNode *node) override {
    WCHAR name[64];
    ULONG size = 64;
    node->GetName(name, &size);
    names += Utf8(name) + ",";
    return names.size() > 1 && std::u16string(name) == u"skip" ? 1 : 0;
  }
  HRESULT LeaveElement(IQVXmlNode *) override { return 0; }
};

class CPlainNode : public bUnk, public biNode {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_INode)) {
      *ppv = static_cast<INode *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
};

TEST(Settings, XmlWalkVisitsXmlNodesOnly) {
  Doc d("<a><skip><hidden/></skip><b/></a>");
  CNameWalk *walk = new CNameWalk;
  INodeWalk *w = nullptr;
  ASSERT_EQ(walk->QueryInterface(IID_INodeWalk, reinterpret_cast<void **>(&w)), S_OK);
  d.root->Walk(w);
  EXPECT_NE(walk->names.find("a,skip,b,"), std::string::npos) << walk->names;
  EXPECT_EQ(walk->names.find("hidden"), std::string::npos);

  walk->names.clear();
  CPlainNode *plain = new CPlainNode;
  EXPECT_EQ(w->Enter(plain), 1);
  EXPECT_EQ(w->Leave(plain), 1);
  EXPECT_EQ(walk->names, "");
  plain->Release();
  w->Release();
  walk->Release();
}
}  // namespace
