// The document and its nodes: the module entry, building, changing, searching and
// removing nodes, the node interfaces of every kind, and the text store's forms.
#include <gtest/gtest.h>

#include <vector>
#include <win32/module.h>
#include "objects/alloc.h"
#include "objects/depmod.h"
#include "objects/module.h"
#include "support.h"

using namespace xmltest;

namespace {
// An empty document with its root held, for tests that build their tree by hand. Add passes on the
// reference that CreateElement gave, so the caller has to release it, here by wrapping it in a
// Ptr; after a failure it returns null.
struct Built {
  Ptr<IQVXmlDocument> doc{NewDocument()};
  Ptr<IQVXmlNode> root;
  Built() { doc->GetRoot(&root); }
  IQVXmlNode *Add(IQVXmlNode *parent, const WCHAR *name) {
    IQVXmlNode *node = nullptr;
    EXPECT_EQ(doc->CreateElement(name, parent, &node), S_OK);
    return node;
  }
};

// Plain pointers are used so that each release falls at a chosen point between the calls of
// canUnload. The last S_OK also needs every object that earlier tests took from the module to be
// released.
TEST(Module, HandsOutDocumentsAndUnloadsWhenNoneLive) {
  auto canUnload = ProcAs<PFN_DLLCANUNLOADNOW>(GetProcAddress(XmlDomModule(), "DllCanUnloadNow"));
  ASSERT_TRUE(canUnload);
  IQVXmlDocument *doc = NewDocument();
  ASSERT_TRUE(doc);
  EXPECT_EQ(canUnload(), S_FALSE);
  IQVXmlNode *root = nullptr;
  doc->GetRoot(&root);
  doc->Release();
  EXPECT_EQ(canUnload(), S_FALSE);  // a node keeps the module
  root->Release();
  EXPECT_EQ(canUnload(), S_OK);
}

TEST(Module, LoadedByNameAsADependentModule) {
  DependentModules modules;
  IQVXmlDocument *doc = nullptr;
  ASSERT_EQ(CreateFromGetClassObject(&doc, modules.LoadDependentModule(kXmlDomModule), IID_IQVXmlDocument), S_OK);
  EXPECT_EQ(LoadBytes(doc, "<a>x</a>", 0), S_OK);
  EXPECT_EQ(Dump(doc), "a(x)");
  // Released by hand while `modules`, which loaded the document's code, is still in scope.
  doc->Release();
}

TEST(Document, CreatesElementsRawNodesAndDeclarations) {
  Built b;
  // The first character of the name picks the kind: "$Raw" makes a raw text node, "?pi" a
  // declaration, anything else here an element. Dump shows them as "#x<y" and "?pi".
  Ptr<IQVXmlNode> a(b.Add(b.root, u"a")), raw(b.Add(a, u"$Raw")), pi(b.Add(a, u"?pi"));
  EXPECT_EQ(Name(raw), u"$Raw");
  EXPECT_EQ(raw->SetText(u"x<y", -1), S_OK);
  EXPECT_EQ(pi->SetAttribute(u"k", u"v", -1), S_OK);
  Ptr<IQVXmlNodePos> pos;
  a->QueryInterface(IID_IQVXmlNodePos, reinterpret_cast<void **>(&pos));
  LONG position = 0;
  // A node that was built and not loaded has no place in a source text, hence S_FALSE and -1.
  EXPECT_EQ(pos->GetSourcePosition(&position), S_FALSE);
  EXPECT_EQ(position, -1);
  EXPECT_EQ(Dump(b.doc), "a{#x<y ?pi}");
  EXPECT_EQ(Attribute(pi, u"k"), u"v");
  IQVXmlNode *out = nullptr;
  EXPECT_EQ(b.doc->CreateElement(nullptr, a, &out), E_POINTER);
  EXPECT_EQ(b.doc->CreateElement(u"x", nullptr, &out), E_POINTER);
}

// A node linked to itself would make a cycle that a walk over the siblings never leaves. So these
// calls report S_OK and leave the tree alone, while a null child gets S_FALSE.
TEST(Document, AddingTwiceOrToItselfChangesNothing) {
  Built b;
  Ptr<IQVXmlNode> a(b.Add(b.root, u"a")), c1(b.Add(a, u"b")), c2(b.Add(a, u"c"));
  EXPECT_EQ(a->AddChild(c2), S_OK);
  EXPECT_EQ(a->AddChild(a), S_OK);
  EXPECT_EQ(c1->AddNext(c1), S_OK);
  EXPECT_EQ(a->AddChild(nullptr), S_FALSE);
  EXPECT_EQ(Dump(b.doc), "a{b c}");
}

// Appending starts from the last child appended before; whatever cut or moved the
// chain since, the new child still goes behind the true last one, and a child that is
// already last is not appended twice.
TEST(Document, AppendsBehindTheTrueLastChildAfterChanges) {
  Built b;
  Ptr<IQVXmlNode> a(b.Add(b.root, u"a")), x(b.Add(a, u"x")), y(b.Add(a, u"y"));
  EXPECT_EQ(b.doc->RemoveNode(a, y), S_OK);  // the last child known is gone
  Ptr<IQVXmlNode> z(b.Add(a, u"z"));
  EXPECT_EQ(Dump(b.doc), "a{x z}");
  // Links y through its sibling and not through the parent, which makes the chain x z y. The next
  // Add must therefore look past z, the child it appended last, to put w behind y.
  EXPECT_EQ(z->AddNext(y), S_OK);  // followed behind the appending's back
  Ptr<IQVXmlNode> w(b.Add(a, u"w"));
  EXPECT_EQ(a->AddChild(w), S_OK);
  // y is already a child of a, so it keeps its place and is not moved behind w.
  EXPECT_EQ(a->AddChild(y), S_OK);  // stands in the chain, not last
  EXPECT_EQ(Dump(b.doc), "a{x z y w}");
  INode *cut = nullptr;
  // The whole chain x z y w leaves a and is handed over as one reference. The single nodes live on
  // through the Ptr variables above, so w can be added again below; it was last in the chain and
  // brings no followers along.
  ASSERT_EQ(a->RemoveChildren(&cut), S_OK);
  cut->Release();
  Ptr<IQVXmlNode> v(b.Add(a, u"v"));
  EXPECT_EQ(a->AddChild(w), S_OK);
  EXPECT_EQ(Dump(b.doc), "a{v w}");
}

// The root is its own parent, so code that climbs the tree has to stop on reaching the root and
// not on a failed GetParent. Each successful call hands out a reference that is released here.
TEST(Document, NavigatesParentsAndSiblings) {
  Built b;
  Ptr<IQVXmlNode> a(b.Add(b.root, u"a")), first(b.Add(a, u"b")), second(b.Add(a, u"c"));
  INode *n = nullptr;
  ASSERT_EQ(b.root->GetParent(&n), S_OK);
  EXPECT_EQ(n, static_cast<INode *>(b.root.p));
  n->Release();
  ASSERT_EQ(second->GetParent(&n), S_OK);
  EXPECT_EQ(n, static_cast<INode *>(a.p));
  n->Release();
  // A marker value that no real node has: it shows that S_FALSE leaves the out parameter as it
  // was.
  n = reinterpret_cast<INode *>(1);
  EXPECT_EQ(first->GetPrevious(&n), S_FALSE);
  EXPECT_EQ(n, reinterpret_cast<INode *>(1));  // untouched
  ASSERT_EQ(second->GetPrevious(&n), S_OK);
  EXPECT_EQ(n, static_cast<INode *>(first.p));
  n->Release();
  ASSERT_EQ(second->GetRoot(&n), S_OK);
  EXPECT_EQ(n, static_cast<INode *>(b.root.p));
  n->Release();
}

// The third argument of CreateNode names the sibling to insert behind, and null means the front.
// The children go from x y to front x y, then front x mid y, and the raw node comes last because
// its reference is no child of a.
TEST(Document, InsertsAfterAReferenceChild) {
  Built b;
  Ptr<IQVXmlNode> a(b.Add(b.root, u"a")), x(b.Add(a, u"x")), y(b.Add(a, u"y"));
  Ptr<IQVXmlDocumentCreate> create;
  ASSERT_EQ(b.doc->QueryInterface(IID_IQVXmlDocumentCreate, reinterpret_cast<void **>(&create)), S_OK);
  IQVXmlNode *n = nullptr;
  ASSERT_EQ(create->CreateNode(u"front", a, nullptr, &n), S_OK);
  n->Release();
  ASSERT_EQ(create->CreateNode(u"mid", a, x, &n), S_OK);
  n->Release();
  ASSERT_EQ(create->CreateRawNode(a, b.root, &n), S_OK);  // no match: after the last
  n->SetText(u"t", -1);
  n->Release();
  EXPECT_EQ(Dump(b.doc), "a{front x mid y #t}");
}

TEST(Document, RemovesNodes) {
  Built b;
  Ptr<IQVXmlNode> a(b.Add(b.root, u"a")), x(b.Add(a, u"x")), y(b.Add(a, u"y")), z(b.Add(y, u"z"));
  // The first argument is where the search starts and the second is the node to remove. The root
  // is refused as a start even though x lies below it; null is the way to search the whole
  // document.
  EXPECT_EQ(b.doc->RemoveNode(b.root, x), E_FAIL);  // the root as start
  EXPECT_EQ(b.doc->RemoveNode(nullptr, nullptr), E_INVALIDARG);
  // z sits two levels down, under y, so this search has to go deeper than the top element's
  // children.
  EXPECT_EQ(b.doc->RemoveNode(nullptr, z), S_OK);   // searched in the whole document
  EXPECT_EQ(b.doc->RemoveNode(a, x), S_OK);
  EXPECT_EQ(b.doc->RemoveNode(a, x), E_FAIL);  // no longer there
  EXPECT_EQ(Dump(b.doc), "a{y}");
  EXPECT_EQ(Name(x), u"x");  // the caller's reference stays valid
}

// The texts x, y and z give way to the new one, while the elements b and c stay in their order.
TEST(Document, SetTextDropsRawChildrenOnly) {
  Ptr<IQVXmlDocument> doc(NewDocument());
  ASSERT_EQ(LoadBytes(doc, "<a>x<b/>y<c/>z</a>", 0), S_OK);
  Ptr<IQVXmlNode> a(TopElement(doc));
  EXPECT_EQ(a->SetText(u"new", -1), S_OK);
  EXPECT_EQ(Dump(doc), "a(new){b c}");
}

// Comments and CDATA sections share the node interface but refuse its text calls with E_NOTIMPL.
// The helpers turn such results into marker texts, so a refusal can be compared like a value.
TEST(Document, EveryKindAnswersAsANode) {
  Ptr<IQVXmlDocument> doc(NewDocument());
  ASSERT_EQ(LoadBytes(doc, "<a><!--c--><![CDATA[d]]>t<b/></a>", 0), S_OK);
  Ptr<IQVXmlNode> root;
  doc->GetRoot(&root);
  Ptr<IQVXmlNode> a(Child(root, 0)), comment(Child(a, 0)), cdata(Child(a, 1)), raw(Child(a, 2));
  ASSERT_TRUE(comment && cdata && raw);
  EXPECT_EQ(Name(comment), u"!-");
  EXPECT_EQ(Name(cdata), u"CDATA");
  EXPECT_EQ(Text(comment), u"<E_NOTIMPL>");
  EXPECT_EQ(Text(cdata), u"<E_NOTIMPL>");
  EXPECT_EQ(Attribute(comment, u"x"), u"<none>");
  EXPECT_EQ(comment->SetText(u"x", -1), E_NOTIMPL);
  EXPECT_EQ(Text(root), u"<none>");
  Ptr<IQVXmlNodePropEnum> props;
  // A raw node hands out the enumeration interface, yet its GetCount refuses; getting the
  // interface does not mean that there are properties to count.
  ASSERT_EQ(raw->QueryInterface(IID_IQVXmlNodePropEnum, reinterpret_cast<void **>(&props)), S_OK);
  ULONG count = 0;
  EXPECT_EQ(props->GetCount(&count), E_NOTIMPL);
}

// The content of a CDATA section: the document's encoding undone, entities kept as written.
std::u16string Content(IQVXmlNode *node) {
  // Each outcome other than S_OK becomes its own marker in angle brackets, so callers need only
  // one string comparison.
  Ptr<IQVXmlCData> cdata;
  HRESULT hr = node->QueryInterface(IID_IQVXmlCData, reinterpret_cast<void **>(&cdata));
  if (hr == E_NOINTERFACE) return u"<E_NOINTERFACE>";
  if (FAILED(hr) || !cdata) return u"<failed>";
  iMallocHeap heap;
  // Both start out non-zero so that an empty section has to clear them; if either kept its value,
  // the result would be "<dirty>".
  WCHAR *text = reinterpret_cast<WCHAR *>(1);
  ULONG length = 9;
  hr = cdata->GetContent(&heap, &text, &length);
  if (hr == S_FALSE) return text || length ? u"<dirty>" : u"<empty>";
  if (hr != S_OK) return u"<failed>";
  // Copied first, because the buffer comes from `heap` and goes back to it on the next line.
  std::u16string out(text, length);
  heap.Free(text);
  return out;
}

TEST(Document, CDataSectionsGiveTheirContent) {
  struct Row {
    const char *what;
    std::string bytes;
    std::u16string content;
  };
  // In the first row the bytes C3 BC become the one character U+00FC, while "&amp;" stays five
  // characters long. In the second, byte 80 becomes U+20AC. The literal is split before its "e"
  // because the escape \x9F would otherwise take that letter as a further hex digit.
  const Row rows[] = {
      {"utf-8", "<?xml version=\"1.0\" encoding=\"utf-8\"?><a><![CDATA[<b>&amp; Gr\xC3\xBC\xC3\x9F" "e]]></a>",
       u"<b>&amp; Gr\u00FC\u00DFe"},
      {"windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a><![CDATA[\x80 & \xE4]]></a>",
       u"\u20AC & \u00E4"},
      {"empty", "<a><![CDATA[]]></a>", u"<empty>"},
  };
  for (const Row &row : rows) {
    Ptr<IQVXmlDocument> doc(NewDocument());
    ASSERT_EQ(LoadBytes(doc, row.bytes, 0), S_OK) << row.what;
    Ptr<IQVXmlNode> a(TopElement(doc));
    Ptr<IQVXmlNode> cdata(Child(a, 0));
    ASSERT_TRUE(cdata) << row.what;
    EXPECT_EQ(Utf8(Content(cdata)), Utf8(row.content)) << row.what;
  }
  Ptr<IQVXmlDocument> doc(NewDocument());
  // This element bears the name that sections report, so the name alone does not tell the two
  // apart; only the interface does.
  ASSERT_EQ(LoadBytes(doc, "<CDATA>t<!--c--></CDATA>", 0), S_OK);
  Ptr<IQVXmlNode> element(TopElement(doc));
  Ptr<IQVXmlNode> raw(Child(element, 0)), comment(Child(element, 1));
  EXPECT_EQ(Content(element), u"<E_NOINTERFACE>");
  EXPECT_EQ(Content(raw), u"<E_NOINTERFACE>");
  EXPECT_EQ(Content(comment), u"<E_NOINTERFACE>");
}

TEST(Document, NamesAndAttributesAreExact) {
  Ptr<IQVXmlDocument> doc(NewDocument());
  ASSERT_EQ(LoadBytes(doc, "<abc name=\"v\"/>", 0), S_OK);
  Ptr<IQVXmlNode> a(TopElement(doc));
  EXPECT_EQ(Attribute(a, u"Name"), u"<none>");
  EXPECT_EQ(Attribute(a, u"name"), u"v");
  WCHAR buffer[8];
  // "abc" needs four units with its terminator. Told of three, GetName fails and puts 4 into
  // `size`; called again with that 4 it succeeds and gives back 3, the length without the
  // terminator.
  ULONG size = 3;
  EXPECT_EQ(a->GetName(buffer, &size), TYPE_E_BUFFERTOOSMALL);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(a->GetName(buffer, &size), S_OK);
  EXPECT_EQ(size, 3u);
  // An existing attribute is changed in place and a new one goes behind it. A length of -1 takes
  // the text up to its terminator.
  EXPECT_EQ(a->SetAttribute(u"name", u"a<b", -1), S_OK);
  EXPECT_EQ(a->SetAttribute(u"new", u"x", 1), S_OK);
  EXPECT_EQ(Dump(doc), "abc[name=a<b,new=x]");
}

// Once root and document are released, the held node still gives its decoded text, but its ways up
// are gone: GetParent and GetRoot answer E_NOINTERFACE.
TEST(Document, NodesOutliveTheirDocument) {
  IQVXmlDocument *doc = NewDocument();
  ASSERT_EQ(LoadBytes(doc, "<a>x&amp;y</a>", 0), S_OK);
  IQVXmlNode *root = nullptr;
  doc->GetRoot(&root);
  Ptr<IQVXmlNode> a(Child(root, 0));
  root->Release();
  doc->Release();
  EXPECT_EQ(Text(a), u"x&y");
  INode *n = nullptr;
  EXPECT_EQ(a->GetParent(&n), E_NOINTERFACE);
  EXPECT_EQ(a->GetRoot(&n), E_NOINTERFACE);
}

// The second load reuses the same document while a node of the first is held, so the text of that
// node must not be overwritten or freed by Clear.
TEST(Document, ClearKeepsTextsOfHeldNodes) {
  Ptr<IQVXmlDocument> doc(NewDocument());
  ASSERT_EQ(LoadBytes(doc, "<a>held</a>", 0), S_OK);
  Ptr<IQVXmlNode> a(TopElement(doc));
  EXPECT_EQ(doc->Clear(), S_OK);
  ASSERT_EQ(LoadBytes(doc, "<b>other</b>", 0), S_OK);
  EXPECT_EQ(Text(a), u"held");
  EXPECT_EQ(Dump(doc), "b(other)");
}

TEST(Document, NodesMoveIntoAnotherDocumentAndOutliveTheirOwn) {
  Ptr<IQVXmlDocument> target(NewDocument());
  ASSERT_EQ(LoadBytes(target, "<c/>", 0), S_OK);
  Ptr<IQVXmlNode> c(TopElement(target));
  {
    IQVXmlDocument *source = NewDocument();
    ASSERT_EQ(LoadBytes(source, "<a><b k=\"v\">x<i/>y</b></a>", 0), S_OK);
    Ptr<IQVXmlNode> a(TopElement(source));
    Ptr<IQVXmlNode> b(Child(a, 0));
    // The node is taken out of its own tree before it joins the other one. The source is then
    // released inside the block, and a and b go at its end, so that afterwards the target alone
    // keeps the subtree.
    EXPECT_EQ(source->RemoveNode(nullptr, b), S_OK);
    EXPECT_EQ(c->AddChild(b), S_OK);
    source->Release();
  }
  // The moved subtree keeps its own texts after its document has gone.
  EXPECT_EQ(Dump(target), "c{b[k=v]{#x i #y}}");
}

// Trees larger than one block of nodes, elements with many attributes and attribute
// lists that grow after loading.
TEST(Document, LargeTreesRoundTrip) {
  // Every element with i % 40 attributes; the elements picked get one more after loading.
  auto make = [](bool added) {
    std::string bytes = "<r>";
    for (int i = 0; i < 2400; ++i) {
      bytes += "<u id=\"" + std::to_string(i) + "\"";
      // Single quotes here and double quotes around id: the byte comparison below also shows that
      // each attribute keeps the quotes it was read with.
      for (int k = 0; k < i % 40; ++k) bytes += " a" + std::to_string(k) + "='" + std::to_string(k) + "'";
      // 200 is a multiple of 40, so each element picked has i % 40 == 39. Number 39, for one, has
      // id and a0 to a38, 40 attributes in all, and "new" becomes the 41st.
      if (added && i % 200 == 39) bytes += " new=\"1\"";
      bytes += ">t" + std::to_string(i) + "<x/>&amp;</u>";
    }
    return bytes + "</r>";
  };
  std::string bytes = make(false);
  Ptr<IQVXmlDocument> doc(NewDocument());
  const DWORD kAsRead = QVXML_DECL_NODES | QVXML_KEEP_DECL | QVXML_KEEP_TEXT;
  ASSERT_EQ(LoadBytes(doc, bytes, kAsRead), S_OK);
  EXPECT_EQ(SaveBytes(doc), bytes);
  Ptr<IQVXmlNode> r(TopElement(doc));
  for (int i = 39; i < 2400; i += 200) {
    Ptr<IQVXmlNode> u(Child(r, i));
    // Confirms that the child at index i is the element numbered i before it is changed.
    ASSERT_EQ(Utf8(Attribute(u, u"id")), std::to_string(i));
    EXPECT_EQ(u->SetAttribute(u"new", u"1", -1), S_OK);
  }
  // The added attribute has to come last and in double quotes, as make(true) writes it, with all
  // other bytes unchanged.
  EXPECT_EQ(SaveBytes(doc), make(true));
}

// ---- the text store's stored and plain forms ----

std::u16string Encode(IQVXmlDocument *doc, const std::u16string &plain) {
  // Turns plain text into the stored form, in which each unit stands for one byte in the
  // document's encoding, or for one UTF-16 unit when no encoding was declared. The buffer comes
  // from `heap` and is freed there after the copy.
  iMallocHeap heap;
  WCHAR *out = nullptr;
  ULONG n = 0;
  EXPECT_EQ(doc->ConvertText(plain.c_str(), &heap, &out, &n), S_OK);
  std::u16string s(out, n);
  heap.Free(out);
  return s;
}

// The way back from Encode: undoes entities and the document's encoding.
std::u16string Decode(IQVXmlDocument *doc, const std::u16string &stored) {
  iMallocHeap heap;
  WCHAR *out = nullptr;
  ULONG n = 0;
  EXPECT_EQ(doc->ConvertText2(stored.c_str(), &heap, &out, &n), S_OK);
  std::u16string s(out, n);
  heap.Free(out);
  return s;
}

// The caller owns the returned holder and puts it into a unique_ptr. Without a declaration nothing
// is loaded, and the document keeps the encoding it starts with.
Ptr<IQVXmlDocument> *DocWithEncoding(const char *declaration) {
  auto *doc = new Ptr<IQVXmlDocument>(NewDocument());
  if (declaration) LoadBytes(*doc, std::string(declaration) + "<a/>", 0);
  return doc;
}

TEST(TextStore, StoredForms) {
  std::unique_ptr<Ptr<IQVXmlDocument>> utf8(DocWithEncoding("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
  std::unique_ptr<Ptr<IQVXmlDocument>> unicode(DocWithEncoding(nullptr));
  std::unique_ptr<Ptr<IQVXmlDocument>> latin1(DocWithEncoding("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"));
  std::unique_ptr<Ptr<IQVXmlDocument>> cp1252(DocWithEncoding("<?xml version=\"1.0\" encoding=\"Windows-1252\"?>"));

  // U+00E9 is C3 A9 in UTF-8 and so takes two units, while "<" becomes an entity.
  EXPECT_EQ(Encode(*utf8, u"\u00E9<"), (std::u16string{0xC3, 0xA9, '&', 'l', 't', ';'}));
  EXPECT_EQ(Encode(*utf8, u"\U0001F600"), (std::u16string{0xF0, 0x9F, 0x98, 0x80}));  // never CESU-8
  // XML reads a bare tab in an attribute as a space, whereas a reference keeps it a tab.
  EXPECT_EQ(Encode(*unicode, u"\t"), u"&#x09;");
  EXPECT_EQ(Encode(*unicode, u"\u20AC\U0001F600"), u"\u20AC\U0001F600");
  // Half of a surrogate pair is no character by itself, so it is kept as a reference.
  EXPECT_EQ(Encode(*unicode, std::u16string(1, 0xD800)), u"&#xD800;");
  EXPECT_EQ(Encode(*latin1, u"<&\"\u00E9\u20AC"), u"&lt;&amp;&quot;\u00E9&#x20AC;");
  // Windows-1252 has U+20AC as byte 80 but has no U+0142, which therefore turns into the reference
  // "&#x0142;".
  EXPECT_EQ(Encode(*cp1252, u"\u20AC\u0142"), (std::u16string{0x80, '&', '#', 'x', '0', '1', '4', '2', ';'}));

  // 65 is A and hexadecimal 42 is B; the unknown entity "&foo;" stays as written.
  EXPECT_EQ(Decode(*unicode, u"a&amp;b&#65;&#x42;&foo;"), u"a&bAB&foo;");
  EXPECT_EQ(Decode(*unicode, u"&#x1F600;"), u"\U0001F600");
  // Nothing here is a well-formed reference: letters among decimal digits, no digits at all, a
  // capital X, and no closing semicolon. Each stays unchanged.
  EXPECT_EQ(Decode(*unicode, u"&#65abc;&#;&#X41;&#"), u"&#65abc;&#;&#X41;&#");
  EXPECT_EQ(Decode(*utf8, (std::u16string{0xC3, 0xA9})), u"\u00E9");
  // C3 needs a following byte from 80 to BF. "A" is 41, so the sequence is invalid and both units
  // stay as they are.
  EXPECT_EQ(Decode(*utf8, (std::u16string{0xC3, 'A'})), (std::u16string{0xC3, 'A'}));
  EXPECT_EQ(Decode(*utf8, (std::u16string{0xF0, 0x9F, 0x98, 0x80})), u"\U0001F600");
  EXPECT_EQ(Decode(*latin1, u"&lt;\u00E9"), u"<\u00E9");
}
}  // namespace
