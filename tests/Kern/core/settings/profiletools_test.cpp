// The extra-tools page of the program settings: its list, the placeholders of a tool's
// argument line and start folder, the tool commands the Tools menu uses and the page's
// controls, over a real profile.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <interfaces/xmldom.h>
#include <win32/qvtest.h>
#include <win32/shellapi.h>
#include "objects/alloc.h"
#include "plugins.h"
#include <interfaces/tools.h>
#include "profilepagesfixture.h"
#include "settings/profiletools.h"
#include "user/golden.h"

namespace {

// Parses a command line back into its arguments with the Windows rules. CommandLineToArgvW reads
// the first token by the rules for a program name, so a dummy "x " goes in front and the loop
// starts at 1. An empty line therefore gives an empty vector.
std::vector<std::u16string> Split(const std::u16string &line) {
  std::vector<std::u16string> out;
  std::u16string withProgram = u"x " + line;
  int count = 0;
  LPWSTR *argv = CommandLineToArgvW(withProgram.c_str(), &count);
  for (int i = 1; argv && i < count; ++i) out.emplace_back(argv[i]);
  // The array and its strings are one block, so a single LocalFree is enough once the strings have
  // been copied into the vector.
  if (argv) LocalFree(argv);
  return out;
}

// Holds a page attached to the host, the XML element its values are stored under, and the real
// Projects folder as the expected expansion of $(Path.Projects).
class ExtraTools : public qvtest::ProfilePagesFixture {
 protected:
  // The base fixture runs first because the profile and the host come from it. Mode 2 is the
  // lowest user mode in which the page offers its dialog template, so tests that show the window
  // depend on this value.
  void SetUp() override {
    ProfilePagesFixture::SetUp();
    SetValue<DWORD>(QVPROF_USERMODE, 2);
    page = new iProfile_ExtraTools;
    page->SetHost(static_cast<IUnknown *>(host));
    element = PageElement(u"ExtraTools");
    projects = qv::FromUtf8(Path(profile, u"Projects"));
  }
  // Goes backwards through SetUp: the page is deactivated and loses its host before its reference
  // is released, and the base fixture is torn down last.
  void TearDown() override {
    if (element) element->Release();
    page->Deactivate();
    page->SetHost(nullptr);
    page->Release();
    ProfilePagesFixture::TearDown();
  }
  // A "Tools" element with one "Tool" per entry {ID, title, program, arguments, folder};
  // a null ID or title leaves the attribute or the text out.
  void StoreTools(const std::vector<std::vector<const WCHAR *>> &entries) {
    // An ASSERT leaves just this helper, not the calling test, which is also why the helpers
    // return void. The page is filled through LoadFrom, so every tool a test sees has passed
    // through the XML and the loader's own filtering.
    IQVXmlNode *tools = nullptr;
    ASSERT_EQ(document->CreateElement(u"Tools", element, &tools), S_OK);
    for (const auto &entry : entries) {
      IQVXmlNode *tool = nullptr;
      ASSERT_EQ(document->CreateElement(u"Tool", tools, &tool), S_OK);
      if (entry[0]) tool->SetAttribute(u"ID", entry[0], -1);
      if (entry[1]) tool->SetText(entry[1], -1);
      tool->SetAttribute(u"proggi", entry[2], -1);
      tool->SetAttribute(u"params", entry[3], -1);
      tool->SetAttribute(u"path", entry[4], -1);
      tool->Release();
    }
    tools->Release();
    // The list is read once all the tools are under the element. A call made earlier would miss
    // the later ones.
    page->LoadFrom(document, element);
  }
  void StoreCountedTools(int n) {
    // All texts are built before a pointer to one is taken. Growing the vector moves the strings,
    // and a short string keeps its characters inside itself, so a c_str() taken in the first loop
    // could dangle.
    std::vector<std::u16string> texts;
    for (int i = 0; i < n; ++i) texts.push_back(u"tool " + qv::FromUtf8(std::to_string(i)));
    std::vector<std::vector<const WCHAR *>> entries;
    // Each tool gets the same ID. The loader does not reject duplicates, so n entries stay n
    // entries, titled "tool 0" up to "tool n-1".
    for (const auto &text : texts) entries.push_back({u"{id}", text.c_str(), u"p", u"", u""});
    StoreTools(entries);
  }
  // Builds a new expander over the real profile for each call, so entries written just before the
  // call are there to be found.
  std::u16string Expand(const std::u16string &text) {
    ExtraToolsExpandParamList expander(static_cast<IProfileW *>(profile), nullptr);
    return expander.Expand(text);
  }

  iProfile_ExtraTools *page = nullptr;
  // PageElement fills this in SetUp. The fixture owns the reference and releases it in TearDown.
  IQVXmlNode *element = nullptr;
  // Taken from the profile itself, so the expected texts hold wherever the test's folders lie.
  std::u16string projects;
};

// One row: a text given to Expand and what has to come back.
struct ExpandCase {
  const char *name;
  const char16_t *text;
  const char16_t *expected;  // "<P>" stands for the Projects folder
};

// Takes the parameter through WithParamInterface because ExtraTools already is a gtest fixture.
// TestWithParam would bring in a second Test base.
class Placeholders : public ExtraTools, public ::testing::WithParamInterface<ExpandCase> {};

// Stores the entry Projects in a section "path" as well. With it, $(Path.Projects) has to give the
// folder and $(path.Projects) the stored text, so a comparison that ignores case would show up as
// the wrong value.
TEST_P(Placeholders, ExpandAsNamed) {
  ASSERT_EQ(profile->SetString(u"S", u"E", u"value"), S_OK);
  ASSERT_EQ(profile->SetString(u"path", u"Projects", u"from section"), S_OK);
  std::u16string expected = GetParam().expected;
  // Puts the real folder in place of the first "<P>", which is 3 characters long; "<P>/x" becomes
  // the Projects folder followed by "/x".
  if (size_t at = expected.find(u"<P>"); at != std::u16string::npos) expected.replace(at, 3, projects);
  EXPECT_EQ(Expand(GetParam().text), expected);
}

// A placeholder without a value vanishes and the text around it stays: x$(a.b)y gives xy. One
// without its closing bracket takes the rest of the text with it: a$(b gives a. A name needs
// exactly two parts, so $(a) and $(a.b.c) give nothing. Brackets without a dollar sign are plain
// text.
const ExpandCase kExpandCases[] = {
    {"NamedFolder", u"$(Path.Projects)/x", u"<P>/x"},
    {"PathIsExactCase", u"$(path.Projects)", u"from section"},
    {"ProfileEntry", u"x$(S.E)y", u"xvaluey"},
    {"UnknownEntryKeepsTheText", u"x$(a.b)y", u"xy"},
    {"UnfinishedPlaceholderEndsTheText", u"a$(b", u"a"},
    {"EmptyName", u"$()", u""},
    {"OnePart", u"$(a)", u""},
    {"ThreeParts", u"$(a.b.c)", u""},
    {"NoPlaceholder", u"plain (text)", u"plain (text)"},
    {"OpeningInsideTheName", u"$($(S.E)", u""},
};
// The generator turns each row's name into part of the test name, so the names must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, Placeholders, ::testing::ValuesIn(kExpandCases),
                         [](const ::testing::TestParamInfo<ExpandCase> &info) { return std::string(info.param.name); });

// A value, a folder or a name stays inside its one argument: blanks, quotes and options in
// it never make further arguments.
TEST_F(ExtraTools, ArgumentsAreExpandedOneByOneAndQuotedAgain) {
  // Both values contain quotes and blanks. Set between plain quotes without escaping, the second
  // one would be read as three arguments: x, --delete-all and y.
  ASSERT_EQ(profile->SetString(u"S", u"E", u"a \"b\" c"), S_OK);
  ASSERT_EQ(profile->SetString(u"S", u"Evil", u"x\" --delete-all \"y"), S_OK);
  ExtraToolsExpandParamList expander(static_cast<IProfileW *>(profile), nullptr);
  struct Case {
    const char16_t *line;
    std::vector<std::u16string> arguments;
  };
  // The line is split before anything is expanded, so --name=$(S.E) stays one argument although
  // its value contains blanks. An argument that is nothing but a placeholder without a value
  // disappears, while a written "" survives as an empty argument. Backslashes that do not stand
  // before a quote are kept as they are.
  const Case cases[] = {
      {u"-p \"$(Path.Projects)/x\" $(S.E)", {u"-p", projects + u"/x", u"a \"b\" c"}},
      {u"$(S.Evil)", {u"x\" --delete-all \"y"}},
      {u"--name=$(S.E) tail", {u"--name=a \"b\" c", u"tail"}},
      {u"$(No.Value) kept \"\"", {u"kept", u""}},
      {u"back\\\\slash\\", {u"back\\\\slash\\"}},
      {u"", {}},
  };
  for (const Case &c : cases) {
    // The result is parsed again instead of being compared as text. The test thus fixes which
    // arguments a program receives and leaves the style of quoting open.
    std::u16string line = ExpandToolArguments(expander, c.line);
    EXPECT_EQ(Split(line), c.arguments) << qv::ToUtf8(c.line) << " -> " << qv::ToUtf8(line);
  }
}

// With no profile there is nothing to look up, so the line comes back character for character.
// Even the quotes are not rebuilt, and the placeholders stay visible.
TEST_F(ExtraTools, WithoutAProfileTheLineStaysAsItIs) {
  ExtraToolsExpandParamList expander(nullptr, nullptr);
  EXPECT_EQ(ExpandToolArguments(expander, u"-p $(Path.Projects) \"a b\""), u"-p $(Path.Projects) \"a b\"");
  EXPECT_EQ(expander.Expand(u"$(Path.Projects)"), u"$(Path.Projects)");
}

// Two of the five entries remain. One is refused for its missing text and two for their missing
// ID. One of those stands last, so that dropping is also tried where no further entry follows.
TEST_F(ExtraTools, LoadSkipsToolsWithoutTextAndDropsThoseWithoutID) {
  StoreTools({{u"{1}", u"first", u"p1", u"a1", u"f1"},
              {u"{x}", nullptr, u"p", u"", u""},
              {nullptr, u"no id", u"p", u"", u""},
              {u"{2}", u"second", u"p2", u"", u""},
              {nullptr, u"no id at the end", u"p", u"", u""}});
  CToolsList &tools = page->Tools();
  ASSERT_EQ(tools.Count(), 2u);
  EXPECT_EQ(tools.Item(0)->title, u"first");
  EXPECT_EQ(tools.Item(0)->program, u"p1");
  EXPECT_EQ(tools.Item(0)->arguments, u"a1");
  EXPECT_EQ(tools.Item(0)->folder, u"f1");
  EXPECT_EQ(tools.Item(1)->title, u"second");
  DWORD count = 0;
  EXPECT_EQ(page->GetCount(&count), S_OK);
  EXPECT_EQ(count, 2u);
  // The pointer is checked before the count is written.
  EXPECT_EQ(page->GetCount(nullptr), E_POINTER);
}

// The limit of 30 belongs to Add and not to loading. A stored list of 35 is kept whole, and Add
// refuses as long as the count is 30 or more.
TEST_F(ExtraTools, ThirtyFiveStoredToolsLoadButAddStopsAtThirty) {
  StoreCountedTools(35);
  DWORD count = 0;
  page->GetCount(&count);
  EXPECT_EQ(count, 35u);
  EXPECT_FALSE(page->Tools().Add(u"more"));

  // Starts again from an empty list to reach the limit through Add alone. Each added item becomes
  // the current one, so after 30 calls the current index is 29.
  page->Tools().Clear();
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(page->Tools().Add(u"[new item]")) << i;
  EXPECT_FALSE(page->Tools().Add(u"[new item]"));
  EXPECT_EQ(page->Tools().Count(), 30u);
  EXPECT_EQ(page->Tools().Current(), 29u);
  // A reference into the list's own item, good only until the list changes.
  const std::u16string &id = page->Tools().Item(0)->id;
  // A GUID in braces has 32 hexadecimal digits, 4 hyphens and 2 braces, together 38 characters.
  EXPECT_EQ(id.size(), 38u);
  EXPECT_EQ(id.front(), u'{');
  EXPECT_NE(id, page->Tools().Item(1)->id);
}

// Moves the second tool up before saving, so that the order read back can come only from the saved
// list and not from the elements StoreTools wrote.
TEST_F(ExtraTools, SavedToolsLoadBackInOrder) {
  StoreTools({{u"{1}", u"first", u"p1", u"-a $(S.E)", u"$(Path.Documents)"}, {u"{2}", u"second", u"", u"", u""}});
  page->Tools().SetCurrent(1);
  ASSERT_TRUE(page->Tools().MoveUp());
  // The element already holds a "Tools" child from StoreTools. The count of 2 after loading shows
  // that saving replaces the stored list instead of adding to it.
  page->OnSaveValues(document, element);
  iProfile_ExtraTools *again = new iProfile_ExtraTools;
  again->LoadFrom(document, element);
  ASSERT_EQ(again->Tools().Count(), 2u);
  EXPECT_EQ(again->Tools().Item(0)->title, u"second");
  // The placeholders are stored as typed and not expanded, so a later change in the profile still
  // takes effect. The ID stays with its tool when the order changes.
  EXPECT_EQ(again->Tools().Item(1)->arguments, u"-a $(S.E)");
  EXPECT_EQ(again->Tools().Item(1)->folder, u"$(Path.Documents)");
  EXPECT_EQ(again->Tools().Item(1)->id, u"{1}");
  again->Release();
}

// One move in a list titled a, b, c, with the result the call returns and the state it leaves.
struct MoveCase {
  const char *name;
  // A current index equal to the count means that there is no current entry.
  UINT count, current;
  bool up;
  bool moved;
  UINT currentAfter;
  const char16_t *order;  // first letters of the titles afterwards
};

class Moves : public ExtraTools, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(Moves, StayInsideTheList) {
  const MoveCase &c = GetParam();
  std::vector<std::vector<const WCHAR *>> entries = {{u"{a}", u"a", u"", u"", u""},
                                                     {u"{b}", u"b", u"", u"", u""},
                                                     {u"{c}", u"c", u"", u"", u""}};
  // Cuts from the end, so a count of 1 leaves just a.
  entries.resize(c.count);
  StoreTools(entries);
  CToolsList &tools = page->Tools();
  tools.SetCurrent(c.current);
  EXPECT_EQ(c.up ? tools.MoveUp() : tools.MoveDown(), c.moved);
  EXPECT_EQ(tools.Current(), c.currentAfter);
  // Joining the one-letter titles turns the whole order into a single comparison, for example
  // "bac".
  std::u16string order;
  for (UINT i = 0; i < tools.Count(); ++i) order += tools.Item(i)->title;
  EXPECT_EQ(order, c.order);
}

// The current index follows the moved entry: from abc with index 1, moving up gives bac with index
// 0, and moving down gives acb with index 2. A refused move returns false and leaves both the
// order and the index alone, also when no entry is current.
const MoveCase kMoveCases[] = {
    {"UpFromTheMiddle", 3, 1, true, true, 0, u"bac"},
    {"UpAtTheTop", 3, 0, true, false, 0, u"abc"},
    {"DownFromTheMiddle", 3, 1, false, true, 2, u"acb"},
    {"DownAtTheBottom", 3, 2, false, false, 2, u"abc"},
    {"UpWithoutCurrent", 3, 3, true, false, 3, u"abc"},
    {"DownWithoutCurrent", 3, 3, false, false, 3, u"abc"},
    {"DownOfTheOnlyOne", 1, 0, false, false, 0, u"a"},
};
INSTANTIATE_TEST_SUITE_P(Table, Moves, ::testing::ValuesIn(kMoveCases),
                         [](const ::testing::TestParamInfo<MoveCase> &info) { return std::string(info.param.name); });

// The function clears the caller's item in place and returns a reference to that same item, so the
// call can be used inside an expression.
TEST_F(ExtraTools, InitItemEmptiesEveryField) {
  CToolsList::ITEM item{u"i", u"t", u"p", u"a", u"f"};
  CToolsList::ITEM &same = CToolsList::InitItem(item);
  EXPECT_EQ(&same, &item);
  EXPECT_TRUE(item.id.empty() && item.title.empty() && item.program.empty() && item.arguments.empty() &&
              item.folder.empty());
}

// The result is the position after the written text, 3 + 38 = 41, from which a caller can go on
// writing. The last eight bytes are split 2 and 6, giving 0102 and 030405060708. Without a buffer
// the position comes back unchanged.
TEST_F(ExtraTools, AppendGuidStringWritesAtThePosition) {
  WCHAR text[64] = u"id=";
  GUID id{0x01234567, 0x89AB, 0xCDEF, {1, 2, 3, 4, 5, 6, 7, 8}};
  EXPECT_EQ(AppendGuidString(id, text, 3), 41);
  EXPECT_EQ(std::u16string(text), u"id={01234567-89AB-CDEF-0102-030405060708}");
  EXPECT_EQ(AppendGuidString(id, nullptr, 3), 3);
}

// Goes through the refusals first and then through one full cycle of filling and freeing. Both the
// size argument and cbSize must equal the size of the extended record; two smaller sizes that
// agree with each other are refused as well.
TEST_F(ExtraTools, CommandInfoIsRefusedUnlessItIsTheWholeRecord) {
  StoreTools({{u"{1}", u"Tool", u"prog", u"$(S.E)", u"$(Path.Projects)"}});
  ASSERT_EQ(profile->SetString(u"S", u"E", u"a b"), S_OK);
  iMallocHeap *heap = new iMallocHeap;
  CMINVOKECOMMANDINFOEX info{};
  info.cbSize = 56;
  EXPECT_EQ(page->GetCommandInfo(0, heap, &info, 56), E_INVALIDARG);
  info.cbSize = sizeof info;
  EXPECT_EQ(page->GetCommandInfo(0, heap, &info, 112), E_INVALIDARG);  // size differs from cbSize
  // One tool is stored, so index 1 is the first one outside the list.
  EXPECT_EQ(page->GetCommandInfo(1, heap, &info, sizeof info), E_INVALIDARG);
  EXPECT_EQ(page->GetCommandInfo(0, nullptr, &info, sizeof info), E_POINTER);
  EXPECT_EQ(page->GetCommandInfo(0, heap, nullptr, sizeof info), E_POINTER);

  // The mask is the caller's input, and the call must return it unchanged while it fills the other
  // members.
  info.fMask = CMIC_MASK_FLAG_NO_UI;
  ASSERT_EQ(page->GetCommandInfo(0, heap, &info, sizeof info), S_OK);
  EXPECT_EQ(info.fMask, static_cast<DWORD>(CMIC_MASK_FLAG_NO_UI));
  // The verb is the tool's index plus one, held as a number in the pointer. Zero is thus free to
  // mean no tool, and InvokeCommand relies on the same numbering.
  EXPECT_EQ(reinterpret_cast<UINT_PTR>(info.lpVerbW), 1u);
  EXPECT_EQ(info.nShow, SW_SHOWNORMAL);
  // The value "a b" has to reach the program as one argument, so the line is parsed before it is
  // compared.
  EXPECT_EQ(Split(info.lpParametersW), std::vector<std::u16string>{u"a b"});
  EXPECT_EQ(std::u16string(info.lpDirectoryW), projects);
  EXPECT_EQ(std::u16string(info.lpTitleW), u"Tool");
  EXPECT_EQ(info.ptInvoke.x, -1);
  EXPECT_EQ(info.ptInvoke.y, -1);
  // Freeing makes the same checks as filling. The two refused calls must leave the texts alone,
  // because the last call still has to release them through the heap that was used to fill the
  // record.
  EXPECT_EQ(page->FreeCommandInfo(nullptr, &info), E_POINTER);
  info.cbSize = 56;
  EXPECT_EQ(page->FreeCommandInfo(heap, &info), E_INVALIDARG);
  info.cbSize = sizeof info;
  EXPECT_EQ(page->FreeCommandInfo(heap, &info), S_OK);
  // The pointers are cleared as well, so the record does not keep addresses of freed texts.
  EXPECT_EQ(info.lpParametersW, nullptr);
  EXPECT_EQ(info.lpDirectoryW, nullptr);
  EXPECT_EQ(info.lpTitleW, nullptr);
  heap->Release();
}

// The size counts wide characters including the terminating zero. "Title" needs 6 of them; with
// room for 3 the call reports an error but still leaves the terminated beginning "Ti".
TEST_F(ExtraTools, CommandStringNeedsWideTextAndRoom) {
  StoreTools({{u"{1}", u"Title", u"prog", u"", u""}});
  WCHAR buffer[16] = {};
  // The interface declares a CHAR pointer even for the wide verbs, hence the cast.
  auto *bytes = reinterpret_cast<CHAR *>(buffer);
  EXPECT_EQ(page->GetCommandString(0, GCS_VERBA, nullptr, bytes, 16), E_INVALIDARG);
  EXPECT_EQ(page->GetCommandString(1, GCS_VERBW, nullptr, bytes, 16), E_INVALIDARG);
  EXPECT_EQ(page->GetCommandString(0, GCS_VERBW, nullptr, nullptr, 16), E_POINTER);
  EXPECT_EQ(page->GetCommandString(0, GCS_VERBW, nullptr, bytes, 3), TYPE_E_BUFFERTOOSMALL);
  EXPECT_EQ(std::u16string(buffer), u"Ti");
  EXPECT_EQ(page->GetCommandString(0, GCS_VERBW, nullptr, bytes, 6), S_OK);
  EXPECT_EQ(std::u16string(buffer), u"Title");
  EXPECT_EQ(page->GetCommandString(0x10000, GCS_VERBW, nullptr, bytes, 16), S_OK);  // low 16 bits count
}

// Checks the record in order: its size, the null pointer, then the verb. A verb of zero names no
// tool and gives E_NOTIMPL.
TEST_F(ExtraTools, InvokeStartsTheProgramWithTheRecordsTexts) {
  StoreTools({{u"{1}", u"Tool", u"/bin/prog", u"", u""}});
  CMINVOKECOMMANDINFOEX info{};
  info.cbSize = 56;
  EXPECT_EQ(page->InvokeCommand(reinterpret_cast<CMINVOKECOMMANDINFO *>(&info)), E_INVALIDARG);
  EXPECT_EQ(page->InvokeCommand(nullptr), E_POINTER);
  info.cbSize = sizeof info;
  info.lpVerbW = nullptr;
  EXPECT_EQ(page->InvokeCommand(reinterpret_cast<CMINVOKECOMMANDINFO *>(&info)), E_NOTIMPL);
  // Verb 1 stands for the tool at index 0.
  info.lpVerbW = MAKEINTRESOURCEW(1);
  // The stored tool has no arguments of its own, so the two arguments found in the recorded call
  // can come only from the record.
  info.lpParametersW = u"\"a b\" c";
  info.lpDirectoryW = u"/tmp";
  // Recording is switched on just around the one call and off again afterwards, so later tests
  // start without it.
  qvtest::ui::RecordShellCalls(true);
  EXPECT_EQ(page->InvokeCommand(reinterpret_cast<CMINVOKECOMMANDINFO *>(&info)), S_OK);
  auto calls = qvtest::ui::TakeShellCalls();
  qvtest::ui::RecordShellCalls(false);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].file, u"/bin/prog");
  // The number in the verb has served to choose the tool and is not passed on, so the shell gets
  // no verb.
  EXPECT_EQ(calls[0].verb, u"");
  EXPECT_EQ(calls[0].arguments, (std::vector<std::u16string>{u"a b", u"c"}));
}

// The context menu can be reached in two ways, through the tool commands and directly from the
// profile, and the commands carry the class ID of the extra-tools page.
TEST_F(ExtraTools, TheProfileHandsOutTheToolCommandsAndTheirMenu) {
  IToolCommands *commands = nullptr;
  ASSERT_EQ(profile->QueryInterface(IID_IToolCommands, reinterpret_cast<void **>(&commands)), S_OK);
  IContextMenu *menu = nullptr;
  EXPECT_EQ(commands->QueryInterface(IID_IContextMenu, reinterpret_cast<void **>(&menu)), S_OK);
  // A failed EXPECT does not end the test, so the pointer is tested before it is released.
  if (menu) menu->Release();
  menu = nullptr;
  EXPECT_EQ(profile->QueryInterface(IID_IContextMenu, reinterpret_cast<void **>(&menu)), S_OK);
  if (menu) menu->Release();
  CLSID clsid{};
  IPersist *persist = nullptr;
  ASSERT_EQ(commands->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist)), S_OK);
  EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
  EXPECT_TRUE(IsEqualGuid(clsid, CLSID_iProfile_ExtraTools));
  EXPECT_EQ(persist->GetClassID(nullptr), E_POINTER);
  persist->Release();
  commands->Release();
}

// The modes stand on both sides of each limit: 1 and 2 at the lower end, 99 and 100 at the upper
// one. The template and IsEnabled must agree in every mode.
TEST_F(ExtraTools, TheTemplateIsOfferedFromAdvancedTo99) {
  for (DWORD mode : {0u, 1u, 2u, 99u, 100u}) {
    SetValue<DWORD>(QVPROF_USERMODE, mode);
    // A new page for each mode keeps anything read under the previous mode out of the result.
    iProfile_ExtraTools *fresh = new iProfile_ExtraTools;
    fresh->SetHost(static_cast<IUnknown *>(host));
    DWORD size = 0;
    bool offered = mode >= 2 && mode <= 99;
    EXPECT_EQ(fresh->GetTemplate(&size) != nullptr, offered) << mode;
    EXPECT_EQ(fresh->IsEnabled(), offered ? S_OK : S_FALSE) << mode;
    fresh->SetHost(nullptr);
    fresh->Release();
  }
}

// The controls follow the current entry: what can be done is enabled, the rest is not.
struct StateCase {
  const char *name;
  // As in the move cases, an index equal to the count stands for no current entry.
  UINT count, current;
  // Expected enabled states; the last one covers all the edit controls of an entry together.
  bool add, remove, up, down, fields;
};

class ControlStates : public ExtraTools, public ::testing::WithParamInterface<StateCase> {};

// Sets the list and the current entry before the window exists, so the controls have to take their
// state from the list and not from earlier clicks.
TEST_P(ControlStates, FollowTheCurrentEntry) {
  const StateCase &c = GetParam();
  StoreCountedTools(static_cast<int>(c.count));
  page->Tools().SetCurrent(c.current);
  HWND window = Show(static_cast<IPropertyPage *>(page));
  ASSERT_TRUE(window);
  page->Refresh();
  auto enabled = [window](int id) { return IsWindowEnabled(GetDlgItem(window, id)) != 0; };
  EXPECT_EQ(enabled(iProfile_ExtraTools::kAdd), c.add);
  EXPECT_EQ(enabled(iProfile_ExtraTools::kRemove), c.remove);
  EXPECT_EQ(enabled(iProfile_ExtraTools::kMoveUp), c.up);
  EXPECT_EQ(enabled(iProfile_ExtraTools::kMoveDown), c.down);
  // These controls are enabled or disabled as one group, depending on whether there is a current
  // entry.
  for (int id : {106, 107, 108, 109, 111, 112}) EXPECT_EQ(enabled(id), c.fields) << id;
  EXPECT_FALSE(enabled(iProfile_ExtraTools::kArgumentsMenu));
  // Without a current entry the title field must be empty, so no text of an earlier entry is left
  // standing.
  EXPECT_EQ(qvtest::ItemText(window, iProfile_ExtraTools::kTitle),
            c.fields ? u"tool " + qv::FromUtf8(std::to_string(c.current)) : u"");
}

// Adding depends on the count alone and is off only in the row with 30 entries. The other states
// depend on the current index: with 3 entries, index 0 cannot go up, index 2 cannot go down, and
// index 3 allows neither moving nor removing.
const StateCase kStateCases[] = {
    {"EmptyList", 0, 0, true, false, false, false, false},
    {"OnlyEntry", 1, 0, true, true, false, false, true},
    {"FirstOfThree", 3, 0, true, true, false, true, true},
    {"MiddleOfThree", 3, 1, true, true, true, true, true},
    {"LastOfThree", 3, 2, true, true, true, false, true},
    {"NoCurrentEntry", 3, 3, true, false, false, false, false},
    {"FullList", 30, 29, false, true, true, false, true},
};
INSTANTIATE_TEST_SUITE_P(Table, ControlStates, ::testing::ValuesIn(kStateCases),
                         [](const ::testing::TestParamInfo<StateCase> &info) { return std::string(info.param.name); });

// One continuous session in which each step builds on the list the previous one left, so the order
// of the clicks matters.
TEST_F(ExtraTools, TheButtonsEditTheListAndTheFieldsTheCurrentEntry) {
  HWND window = Show(static_cast<IPropertyPage *>(page));
  ASSERT_TRUE(window);
  // Sends the parent the notification a real click would cause. The handler has to find the button
  // by its ID, since no window handle is passed.
  auto click = [window](int id) { SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); };
  click(iProfile_ExtraTools::kAdd);
  ASSERT_EQ(page->Tools().Count(), 1u);
  EXPECT_EQ(qvtest::ItemText(window, iProfile_ExtraTools::kTitle), u"[new item]");
  SetDlgItemTextW(window, iProfile_ExtraTools::kTitle, u"Viewer");
  click(iProfile_ExtraTools::kAdd);  // reads the fields back first
  EXPECT_EQ(page->Tools().Item(0)->title, u"Viewer");
  EXPECT_EQ(page->Tools().Current(), 1u);
  // The new item at index 1 changes places with "Viewer", and the selection in the list box goes
  // with it to index 0.
  click(iProfile_ExtraTools::kMoveUp);
  EXPECT_EQ(page->Tools().Item(1)->title, u"Viewer");
  EXPECT_EQ(SendDlgItemMessageW(window, iProfile_ExtraTools::kList, LB_GETCURSEL, 0, 0), 0);
  // Removes the new item at index 0. "Viewer" slides into its place and becomes current, so its
  // title shows in the field again.
  click(iProfile_ExtraTools::kRemove);
  ASSERT_EQ(page->Tools().Count(), 1u);
  EXPECT_EQ(qvtest::ItemText(window, iProfile_ExtraTools::kTitle), u"Viewer");
  // With the last entry gone the fields must be emptied and disabled.
  click(iProfile_ExtraTools::kRemove);
  EXPECT_EQ(page->Tools().Count(), 0u);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, iProfile_ExtraTools::kTitle)));
  EXPECT_EQ(qvtest::ItemText(window, iProfile_ExtraTools::kTitle), u"");
}

}  // namespace

namespace {
TEST_F(ExtraTools, ThePageLooksAsBefore) {
  StoreTools({{u"{1}", u"Viewer", u"/usr/bin/viewer", u"-p \"$(Path.Projects)\"", u"$(Path.Documents)"},
              {u"{2}", u"Counter", u"/usr/bin/wc", u"-l", u""}});
  // The parent is shown first because a child window is not visible while its parent is hidden.
  ShowWindow(parent, SW_SHOW);
  HWND window = Show(static_cast<IPropertyPage *>(page));
  ASSERT_TRUE(window);
  // Handles the waiting messages, so pending painting is done before the picture is compared.
  qvtest::ui::Pump();
  usertest::ExpectMatchesGolden(window, "profile_extratools_page");
}
}  // namespace

namespace {
// A tool plug-in: it offers its command.
class FakeToolPlugIn final : public bUnk, public IPlugIn, public IToolPlugin {
 public:
  // Each branch casts to the base that was asked for, since the two interfaces lie at different
  // addresses in the object. Other requests return straight from bUnk and skip the AddRef below,
  // which would count the reference twice.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_IPlugIn)) {
      *ppv = static_cast<IPlugIn *>(this);
    } else if (IsEqualGuid(riid, IID_IToolPlugin)) {
      *ppv = static_cast<IToolPlugin *>(this);
    } else {
      return bUnk::QueryInterface(riid, ppv);
    }
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  HRESULT SetLanguage(LANGID) override { return S_OK; }
  HRESULT GetOrder(LONG *) override { return E_NOTIMPL; }
  // Answers 1 whichever capability is asked for.
  HRESULT GetCapability(DWORD, DWORD *value) override { return *value = 1, S_OK; }
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT Reserved3() override { return E_NOTIMPL; }
};

// The collection must be filled, loaded and offered by the host before the page gets that host,
// because the children are expected right after SetHost.
TEST_F(ExtraTools, TheHostsToolPlugInsBecomeThePagesChildren) {
  IPlugInCollection *collection = nullptr;
  ASSERT_EQ(CreatePlugInCollection(nullptr, IID_IPlugInCollection, reinterpret_cast<void **>(&collection)), S_OK);
  auto *tool = new FakeToolPlugIn;
  ASSERT_EQ(collection->AddPlugIn(static_cast<IPlugIn *>(tool), nullptr), S_OK);
  ASSERT_EQ(collection->LoadPlugIns(qv::FromUtf8((base / "prog").string()).c_str(), nullptr), S_OK);
  host->Add(IID_IPlugInCollection, collection);
  auto *fresh = new iProfile_ExtraTools;
  fresh->SetHost(static_cast<IUnknown *>(host));
  INode *child = nullptr;
  ASSERT_EQ(fresh->GetFirstChild(&child), S_OK);
  ASSERT_TRUE(child);
  IToolPlugin *offered = nullptr;
  // The child is a node of the tree, yet it has to answer for the plug-in's own interface as well.
  EXPECT_EQ(child->QueryInterface(IID_IToolPlugin, reinterpret_cast<void **>(&offered)), S_OK);
  if (offered) offered->Release();
  INode *second = nullptr;
  // One plug-in was added, so there must be no second child.
  EXPECT_NE(child->GetNext(&second), S_OK);
  if (second) second->Release();
  child->Release();
  // Taking the host away must also take away the children that came from it.
  fresh->SetHost(nullptr);
  child = nullptr;
  EXPECT_NE(fresh->GetFirstChild(&child), S_OK);
  if (child) child->Release();
  fresh->Release();
  tool->Release();
  collection->Release();
}
}  // namespace
