// What other X programs hand over, checked without a server: URI lists become local paths
// only, text keeps its characters with the clipboard's line ends.
#include <gtest/gtest.h>

#include "user/backend/x11_formats.h"

namespace qvtest::x11 {
namespace {

using qv::user::backend::ClipboardTextOf;
using qv::user::backend::PathsOfUriList;
using qv::user::backend::UriListOf;
using qv::user::backend::Utf8OfClipboardText;

// One list as another program would send it, and the paths that must remain in their order; no
// paths means that every line is dropped.
struct UriCase {
  const char *name;
  std::string list;
  std::vector<std::u16string> paths;
};

class UriLists : public ::testing::TestWithParam<UriCase> {};

TEST_P(UriLists, KeepOnlyLocalFiles) { EXPECT_EQ(PathsOfUriList(GetParam().list, "box"), GetParam().paths); }

// A bad line is dropped alone and the good ones after it still count. PlainNull passes its length,
// 12 + 11 = 23 bytes, because the string would otherwise end at the null.
INSTANTIATE_TEST_SUITE_P(
    Cases, UriLists,
    ::testing::Values(UriCase{"Plain", "file:///a/b\r\n", {u"/a/b"}},
                      UriCase{"Escapes", "file:///a%20b/%C3%A9\n", {u"/a b/é"}},
                      UriCase{"LocalHosts", "file://localhost/x\nfile://box/y\nfile://other/z\n", {u"/x", u"/y"}},
                      UriCase{"OtherSchemesAndComments", "# note\nhttp://h/p\nsmb://h/s\nfile:/short\n", {}},
                      UriCase{"EncodedNull", "file:///a%00b\nfile:///ok\n", {u"/ok"}},
                      UriCase{"PlainNull", std::string("file:///a\0b\nfile:///ok\n", 23), {u"/ok"}},
                      UriCase{"BadEscape", "file:///a%zz\nfile:///b%4\n", {}},
                      UriCase{"RelativeAfterDecoding", "file://%2Fetc\n", {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(UriListsOut, ReadBackAsTheSamePaths) {
  // These characters would change the meaning of a URI or, as the line feed does, split the list,
  // so the way out must escape them.
  std::vector<std::u16string> paths{u"/tmp/a b%c/ä#?.txt", u"/srv/x\ny"};
  EXPECT_EQ(PathsOfUriList(UriListOf(paths), "box"), paths);
}

TEST(ClipboardText, LineEndsChangeAndCharactersStay) {
  std::vector<BYTE> text = ClipboardTextOf("a\nb\r\nc 😀");
  // The block's size includes the closing null, which is why the expected text has one added.
  std::u16string units(reinterpret_cast<const char16_t *>(text.data()), text.size() / 2);
  EXPECT_EQ(units, std::u16string(u"a\r\nb\r\nc 😀") + u'\0');
  // The way back is not an exact reverse: the CR LF that the input had comes back as LF, and the
  // closing null is gone.
  EXPECT_EQ(Utf8OfClipboardText(text), "a\nb\nc 😀");
}

}  // namespace
}  // namespace qvtest::x11
