// The user book's table definition: its tree from the table's columns, the XML written beside
// the book, and a failed write.
#include "bookfixture.h"

#include <interfaces/node.h>
#include "tabledef.h"

namespace {
using namespace booktest;

// The tree as text: name[display] with the children in braces.
class CTreeText : public bUnk, public INodeWalk {
 public:
  QV_UNK_FORWARD(bUnk)
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return bUnk::QueryInterface(riid, ppv); }
  // Turns one node into text. A node without the field interface ends in E_FAIL, so it cannot pass
  // unnoticed. Both names come from the heap given here and are freed with it once copied. The
  // brace opened here is closed by Leave, so nesting shows only if the two calls pair up: a child
  // entered before its parent is left lands inside the parent's braces.
  HRESULT Enter(INode *node) override {
    IFieldDefinitionNode *field = nullptr;
    if (node->QueryInterface(IID_IFieldDefinitionNode, reinterpret_cast<void **>(&field)) != S_OK) return E_FAIL;
    iMallocHeap heap;
    WCHAR *name = nullptr, *display = nullptr;
    ULONG n = 0;
    field->GetName(&heap, &name, &n);
    field->GetDisplayName(&heap, &display, &n);
    text += std::u16string(name) + u"[" + display + u"]{";
    heap.Free(name);
    heap.Free(display);
    field->Release();
    return S_OK;
  }
  HRESULT Leave(INode *) override {
    text += u"}";
    return S_OK;
  }
  std::u16string text;
};

// Object 36 is the definition's root. On failure the answer is the text "no tree", so a comparison
// fails with a readable message instead of a null pointer being walked. The expected trees start
// at the first field, so the root itself adds nothing to them.
std::u16string TreeOf(iQVUserLexiconPlugIn *book) {
  INode *root = nullptr;
  if (book->GetObject(36, IID_INode, reinterpret_cast<void **>(&root)) != S_OK) return u"no tree";
  auto *walk = new CTreeText;
  root->Walk(walk);
  // Copied out before the Release, because that may destroy the walker and its text with it.
  std::u16string text = walk->text;
  walk->Release();
  root->Release();
  return text;
}

TEST_F(Book, DefinitionTrees) {
  // The place of a column matters: in "case_first" CaseSource stands before Source, and Source
  // then gets no child, while CaseTarget behind Target does. Comment has no parent column and
  // stays at the top level.
  struct Case {
    const char *name;
    std::string header;
    std::u16string tree;
  } cases[] = {
      {"sides", "Source;Target;CaseSource;CaseTarget",
       u"Source[Source]{CaseSource[Case sensitive]{}}Target[Target]{CaseTarget[Case sensitive]{}}"},
      {"case_first", "CaseSource;Source;Target",
       u"Source[Source]{}Target[Target]{CaseTarget[Case sensitive]{}}"},
      {"comment", "Source;Target;Comment",
       u"Source[Source]{CaseSource[Case sensitive]{}}Target[Target]{CaseTarget[Case sensitive]{}}Comment[Comment]{}"},
  };
  for (const Case &c : cases) {
    // A fresh plug-in for each case, so no definition kept from the previous book can answer for
    // this one.
    book->Release();
    book = new iQVUserLexiconPlugIn;
    Open(std::string(c.name) + ".book-csv", {c.header, "cat;Katze;x"});
    EXPECT_EQ(TreeOf(book), c.tree) << c.name;
  }
}

TEST_F(Book, DefinitionFileBesideTheBook) {
  const fs::path path = Open("my.book-csv", {"Source;Target;CaseSource;CaseTarget;Comment", "cat;Katze;;;x"});
  const fs::path definition = path.string() + ".tabledef";
  // The file is changed by hand while the book is open. The save has to rebuild it from the
  // columns and not merge in what it finds on disk.
  WriteLines(definition, {"<tabledef><field name=\"edited by hand\"/></tabledef>"});
  TreeOf(book);  // made and kept
  book->SaveBook();
  const std::string xml = qv::ToUtf8(ReadText(definition));
  EXPECT_EQ(xml.find("edited by hand"), std::string::npos) << "replaced from the table";
  const std::vector<std::string> expected = {
      "<tabledef>",
      "<field name=\"Source\" display=\"Source\" lang=\"\" lcid=\"0\">",
      "<field name=\"CaseSource\" display=\"Case sensitive\"/>",
      "<field name=\"Comment\" display=\"Comment\"/>"};
  // Each search starts where the last piece was found, so the pieces must also appear in this
  // order.
  size_t at = 0;
  for (const std::string &piece : expected) {
    at = xml.find(piece, at);
    EXPECT_NE(at, std::string::npos) << piece << "\n" << xml;
    // A search from npos finds nothing, so going on would report every later piece as missing too.
    if (at == std::string::npos) break;
  }
  EXPECT_EQ(book->Definition()->Path(), Wide(definition));
}

TEST_F(Book, FailedDefinitionWriteIsReportedAndLeavesTheOldFile) {
  const fs::path path = Open("kept.book-csv", {"Source;Target", "cat;Katze"});
  TreeOf(book);
  ASSERT_NE(book->Definition(), nullptr);
  const fs::path definition = path.string() + ".tabledef";
  // The folder of the file is taken away: nothing can be written there.
  fs::create_directories(definition);
  // The definition's own path is now a folder, and the file inside keeps it from being removed as
  // an empty one. The save can therefore neither create nor replace a file under that name.
  WriteLines(definition / "inside", {"old"});
  EXPECT_NE(book->Definition()->Save(), S_OK);
  EXPECT_TRUE(fs::is_directory(definition));
  EXPECT_EQ(ReadBytes(definition / "inside"), "old\r\n");
}
}  // namespace
