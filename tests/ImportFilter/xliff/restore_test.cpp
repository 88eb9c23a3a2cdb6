// The original file rebuilt from an XLIFF file's internal file, its name and type, and
// XLIFF 1.1 documents made from another filter's segments.
#include <gtest/gtest.h>

#include <win32/nls.h>
#include "support.h"
#include "support/test_names.h"

using namespace xlftest;

namespace {

// One file element with an internal file holding two placeholders, and two units.
std::string RestoreDocument(const std::string &fileAttributes, const std::string &internal) {
  // Both arguments go in unchanged: the attributes need a leading space, and the internal file
  // must already be valid XML. The ids u7 and u9 differ from the placeholder numbers 1 and 2 on
  // purpose for the test of numbering. The literal is split before the letter e because a hex
  // escape would otherwise swallow it as another digit.
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><xliff version=\"1.2\"><file source-language=\"en\" "
         "target-language=\"de\"" +
         fileAttributes + "><header><skl><internal-file>" + internal +
         "</internal-file></skl></header><body><trans-unit id=\"u7\"><source>One &amp; more</source><target>Gr\xC3\xBC"
         "\xC3\x9F"
         "e</target></trans-unit><trans-unit id=\"u9\"><source>Two</source><target>Zwei</target></trans-unit></body>"
         "</file></xliff>";
}

// The bytes SaveAsSource (side 0) or SaveAsTarget writes; "<failed>" when it fails.
std::string Restored(iQVXliffFilter *filter, int side) {
  // The heap is declared before the stream that allocates from it, so it outlives the stream.
  iMallocHeap heap;
  auto *stream = new iStreamMem(&heap, nullptr);
  auto *restore = static_cast<IImportRestore *>(filter);
  HRESULT hr = side == 0 ? restore->SaveAsSource(stream) : restore->SaveAsTarget(stream);
  ULONG size = 0;
  BYTE *bytes = stream->GetBuffer(&size);
  // The buffer belongs to the stream, so its bytes are copied before the release. The marker keeps
  // a failed call apart from a successful one that writes nothing.
  std::string out = hr == S_OK ? std::string(reinterpret_cast<const char *>(bytes), size) : "<failed>";
  stream->Release();
  return out;
}

// Converts at run time, so the expected bytes follow the code page of the machine the test runs
// on.
std::string Ansi(const std::u16string &text) {
  // Four bytes for each UTF-16 unit leave room for multi-byte code pages, and the extra four keep
  // the buffer from being empty. A text of 5 units gets 24 bytes and is then cut to the number
  // written, or to nothing if the conversion fails.
  std::string out(text.size() * 4 + 4, '\0');
  int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), out.data(),
                              static_cast<int>(out.size()), nullptr, nullptr);
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

struct RestoreCase {
  const char *name;
  const char *attributes;  // of the file element
  const char *internal;    // the inside of internal-file
  int side;
  // A std::string and not a pointer, because some rows compute their bytes with Ansi.
  std::string expected;
};

class Restore : public ::testing::TestWithParam<RestoreCase> {};

TEST_P(Restore, WritesTheOriginalWithTheUnitTexts) {
  const RestoreCase &c = GetParam();
  FilterHolder f;
  // The name of the row also names the file written, so the rows need different names.
  ASSERT_EQ(OpenBytes(f, std::string(c.name) + ".xlf", RestoreDocument(c.attributes, c.internal)), S_OK);
  EXPECT_EQ(Restored(f.filter, c.side), c.expected);
}

// Placeholders are numbered from 1 by the position of the unit; 0, 3, x or a missing id write
// nothing, and the text around them stays. Without a datatype the output is UTF-8. A charset is
// recognised whatever the case of its name, and windows-1252 gives the single bytes FC and DF for
// the two special letters. Plaintext without a charset, and iso-8859-1, are written in the system
// code page.
INSTANTIATE_TEST_SUITE_P(
    Writers, Restore,
    ::testing::Values(
        RestoreCase{"target_utf8_without_datatype", "", "Head &lt;p&gt;<?xlf-get-unit id=\"1\"?> and <?xlf-get-unit id=\"2\"?>.", 1,
                    "Head <p>Gr\xC3\xBC\xC3\x9F" "e and Zwei."},
        RestoreCase{"source_utf8_without_datatype", "", "[<?xlf-get-unit id=\"1\"?>|<?xlf-get-unit id=\"2\"?>]", 0,
                    "[One & more|Two]"},
        RestoreCase{"charset_utf8", " datatype=\"html;CharSet=UTF-8\"", "<?xlf-get-unit id=\"1\"?>", 1,
                    "Gr\xC3\xBC\xC3\x9F" "e"},
        RestoreCase{"charset_windows_1252", " datatype=\"html;charset=windows-1252\"", "<?xlf-get-unit id=\"1\"?>!", 1,
                    "Gr\xFC\xDF" "e!"},
        RestoreCase{"plaintext_in_the_system_code_page", " datatype=\"plaintext\"", "<?xlf-get-unit id=\"1\"?>", 1,
                    Ansi(u"Gr\u00FC\u00DFe")},
        RestoreCase{"iso_8859_1_in_the_system_code_page", " datatype=\"html;charset=iso-8859-1\"",
                    "<?xlf-get-unit id=\"1\"?>", 1, Ansi(u"Gr\u00FC\u00DFe")},
        RestoreCase{"placeholders_out_of_range_write_nothing", "",
                    "a<?xlf-get-unit id=\"0\"?>b<?xlf-get-unit id=\"3\"?>c<?xlf-get-unit id=\"x\"?>d<?xlf-get-unit?>e", 1,
                    "abcde"},
        RestoreCase{"only_text_inside", "", "Just &amp; text", 1, "Just & text"},
        RestoreCase{"numbered_by_segment_not_unit_id", "", "<?xlf-get-unit id=\"2\"?>", 0, "Two"},
        RestoreCase{"cdata_in_the_internal_file_is_text", "", "<![CDATA[<p>&amp;]]><?xlf-get-unit id=\"2\"?>!", 1,
                    "<p>&amp;Zwei!"}),
    qvtest::ByName);

// The placeholders count the units of nested groups as the segments do.
TEST(Restore, UnitsInNestedGroupsKeepTheirNumbers) {
  // The units lie two groups deep, one group deep and directly in the body, yet they count 1, 2, 3
  // in document order. The second target is a CDATA section and is written like ordinary text.
  FilterHolder f;
  ASSERT_EQ(OpenBytes(f, "nested_restore.xlf",
                      "<?xml version=\"1.0\" encoding=\"utf-8\"?><xliff version=\"1.2\"><file source-language=\"en\" "
                      "target-language=\"de\"><header><skl><internal-file>[<?xlf-get-unit id=\"1\"?>|"
                      "<?xlf-get-unit id=\"2\"?>|<?xlf-get-unit id=\"3\"?>]</internal-file></skl></header><body>"
                      "<group><group><trans-unit><source>One</source><target>Eins</target></trans-unit></group>"
                      "<trans-unit><source>Two</source><target><![CDATA[Zwei]]></target></trans-unit></group>"
                      "<trans-unit><source>Three</source><target>Drei</target></trans-unit></body></file></xliff>"),
            S_OK);
  EXPECT_EQ(Restored(f.filter, 0), "[One|Two|Three]");
  EXPECT_EQ(Restored(f.filter, 1), "[Eins|Zwei|Drei]");
}

TEST(Restore, WithoutInternalFileWritesNothing) {
  FilterHolder f;
  ASSERT_EQ(OpenBytes(f, "noskl.xlf", Document("<trans-unit><source>a</source><target>b</target></trans-unit>")),
            S_OK);
  // An empty result, not the failure marker: without an internal file the call succeeds and writes
  // no bytes.
  EXPECT_EQ(Restored(f.filter, 1), "");
  FilterHolder closed;
  iMallocHeap heap;
  auto *stream = new iStreamMem(&heap, nullptr);
  EXPECT_EQ(static_cast<IImportRestore *>(closed.filter)->SaveAsTarget(stream), E_FAIL);
  // This filter has no open document either, yet the answer is E_POINTER and not E_FAIL, so the
  // null stream is detected before the missing document.
  EXPECT_EQ(static_cast<IImportRestore *>(closed.filter)->SaveAsTarget(nullptr), E_POINTER);
  stream->Release();
}

// A stream whose medium is full.
class CFullStream final : public iStreamMem {
 public:
  explicit CFullStream(IMalloc *heap) : iStreamMem(heap, nullptr) {}
  // Takes no bytes and says so in the count, which the caller may leave null.
  HRESULT Write(const void *, ULONG, ULONG *written) override {
    if (written) *written = 0;
    return STG_E_MEDIUMFULL;
  }
};

TEST(Restore, AFailingWriteIsReported) {
  FilterHolder f;
  ASSERT_EQ(OpenBytes(f, "full.xlf", RestoreDocument("", "text<?xlf-get-unit id=\"1\"?>")), S_OK);
  iMallocHeap heap;
  auto *stream = new CFullStream(&heap);
  // The stream's own error code has to reach the caller unchanged, not turned into a general
  // failure.
  EXPECT_EQ(static_cast<IImportRestore *>(f.filter)->SaveAsSource(stream), STG_E_MEDIUMFULL);
  stream->Release();
}

// Follows one structure through refused and accepted calls. Its flags are a request on the way in
// and, on the way out, tell which fields were filled.
TEST(RestoreInfo, NameAndTypeFromTheLastFileWithAnOriginal) {
  FilterHolder f;
  auto *restore = static_cast<IImportRestore *>(f.filter);
  RESTORE_INFO info{};
  info.size = sizeof info;
  info.flags = RESTORE_EXTENSION | RESTORE_DOCUMENT;
  EXPECT_EQ(restore->GetRestoreInfo(&info), E_FAIL);
  EXPECT_EQ(restore->GetRestoreInfo(nullptr), E_POINTER);
  // A size other than that of the structure is refused, so callers have to set it before the call.
  info.size = 1643;
  EXPECT_EQ(restore->GetRestoreInfo(&info), E_INVALIDARG);
  info.size = sizeof info;

  ASSERT_EQ(OpenBytes(f, "original.xlf",
                      "<xliff><file original='first.txt'><body/></file><file original='C:\\docs\\report.v2.doc'>"
                      "<body/></file><file><body/></file></xliff>"),
            S_OK);
  // The flags were not set again after the refused calls, so those must have left the request as
  // it was. Of the three file elements the second supplies the name: it replaces first.txt, and
  // the third, which has no original, does not clear it.
  ASSERT_EQ(restore->GetRestoreInfo(&info), S_OK);
  EXPECT_EQ(info.flags, DWORD{RESTORE_EXTENSION | RESTORE_DOCUMENT});
  EXPECT_EQ(Narrow(info.document), "C:\\docs\\report.v2.doc");
  // The extension is the part after the last dot and comes without the dot: report.v2.doc gives
  // doc.
  EXPECT_EQ(Narrow(info.extension), "doc");

  RESTORE_INFO nothing{};
  nothing.size = sizeof nothing;
  // Asking for nothing is a valid request, and the document field then stays empty.
  EXPECT_EQ(restore->GetRestoreInfo(&nothing), S_OK);
  EXPECT_EQ(nothing.flags, 0u);
  EXPECT_EQ(nothing.document[0], 0);

  ASSERT_EQ(OpenBytes(f, "nooriginal.xlf", "<xliff><file><body/></file></xliff>"), S_OK);
  info = RESTORE_INFO{};
  info.size = sizeof info;
  info.flags = RESTORE_EXTENSION | RESTORE_DOCUMENT | RESTORE_ENCODING;
  // The call succeeds even though nothing is known about the original. A caller has to look at the
  // returned flags, not just at the result code.
  EXPECT_EQ(restore->GetRestoreInfo(&info), S_OK);
  EXPECT_EQ(info.flags, 0u);
}

// ---- CopyFrom ---------------------------------------------------------------------------

// A filter holding three segments whose texts carry markup.
const char kForeign[] =
    "<trans-unit><source>&lt;b&gt;bold&lt;/b&gt; &lt;i&gt;x</source><target>&lt;/i&gt; &lt;br/&gt; a &lt;2 &lt; b "
    "&lt;c</target></trans-unit>"
    "<trans-unit><source>&lt;b&gt;again&lt;/b&gt;</source><target>plain</target></trans-unit>"
    "<trans-unit><source>&lt;a&gt;&lt;a&gt;&lt;/a&gt;</source><target>&lt;span1&gt;t&lt;/span1&gt;</target>"
    "</trans-unit>";

std::string Body(const std::string &saved) {
  size_t from = saved.find("<body>"), to = saved.find("</body>");
  // The 7 is the length of the closing body tag, which keeps that tag in the result. Without a
  // body the whole text is returned, so a failed comparison shows what was saved.
  return from == std::string::npos || to == std::string::npos ? saved : saved.substr(from, to - from + 7);
}

TEST(CopyFrom, TagsBecomeNumberedBptAndEpt) {
  FilterHolder other;
  ASSERT_EQ(OpenBytes(other, "foreign.xlf", Document(kForeign)), S_OK);
  FilterHolder f;
  ASSERT_EQ(static_cast<IImportSave *>(f.filter)->CopyFrom(other.Import(), nullptr), S_OK);
  // Tag ids run on through the whole document, from 1 in the first source to 8 in the last target.
  // Source and target are paired separately: the i tag opened as 2 in the source is not closed by
  // the one in the target, which gets the new id 3. A closing tag takes the innermost open tag of
  // its name, so of the two a tags 7 is paired and 6 stays open. The loose less-than signs remain
  // text.
  EXPECT_EQ(Body(Saved(f.filter)),
            "<body><group><trans-unit id=\"1\"><source><bpt id=\"1\">&lt;b&gt;</bpt>bold<ept id=\"1\">&lt;/b&gt;</ept> "
            "<bpt id=\"2\">&lt;i&gt;</bpt>x</source><target><ept id=\"3\">&lt;/i&gt;</ept> <bpt id=\"4\">&lt;br/&gt;"
            "</bpt> a &lt;2 &lt; b &lt;c</target></trans-unit></group><group><trans-unit id=\"2\"><source><bpt "
            "id=\"5\">&lt;b&gt;</bpt>again<ept id=\"5\">&lt;/b&gt;</ept></source><target>plain</target></trans-unit>"
            "</group><group><trans-unit id=\"3\"><source><bpt id=\"6\">&lt;a&gt;</bpt><bpt id=\"7\">&lt;a&gt;</bpt>"
            "<ept id=\"7\">&lt;/a&gt;</ept></source><target><bpt id=\"8\">&lt;span1&gt;</bpt>t<ept id=\"8\">"
            "&lt;/span1&gt;</ept></target></trans-unit></group></body>");
  // The new document answers as an opened one.
  EXPECT_EQ(AllSegments(f.Import()), AllSegments(other.Import()));
}

TEST(CopyFrom, RangeAndLanguageTags) {
  FilterHolder other;
  ASSERT_EQ(OpenBytes(other, "range.xlf", Document(kForeign)), S_OK);
  FilterHolder f;
  COPY_OPTIONS options{};
  // The structure carries its own size, and each value in it counts when its flag is set.
  options.size = sizeof options;
  options.flags = COPY_FIRST | COPY_END | COPY_SOURCELANG | COPY_TARGETLANG;
  options.first = 1;
  // The end is exclusive: from 1 to 2 copies the second segment alone, and its unit is numbered
  // from 1 again in the new document.
  options.end = 2;
  options.sourceLcid = 0x0409;
  options.targetLcid = 0x0407;
  ASSERT_EQ(static_cast<IImportSave *>(f.filter)->CopyFrom(other.Import(), &options), S_OK);
  std::string saved = Saved(f.filter);
  // Searching backwards from position 0 can match at the very start and nowhere else, so this
  // tests that the saved text begins with the declaration.
  EXPECT_EQ(saved.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << saved;
  EXPECT_NE(saved.find("<xliff version=\"1.1\" xmlns=\"urn:oasis:names:tc:xliff:document:1.1\"><file "
                       "source-language=\"en-US\" target-language=\"de-DE\" original=\"\" datatype=\"text;UTF-8\">"),
            std::string::npos)
      << saved;
  ULONG count = 0;
  f.Import()->GetSegmentCount(&count);
  EXPECT_EQ(count, 1u);
  EXPECT_NE(saved.find("<trans-unit id=\"1\"><source><bpt id=\"1\">&lt;b&gt;</bpt>again"), std::string::npos);

  // The range and the languages are still in the structure, but without flags they are ignored:
  // three segments are copied and both language attributes are empty.
  options.flags = 0;
  ASSERT_EQ(static_cast<IImportSave *>(f.filter)->CopyFrom(other.Import(), &options), S_OK);
  EXPECT_NE(Saved(f.filter).find("source-language=\"\" target-language=\"\""), std::string::npos);
  f.Import()->GetSegmentCount(&count);
  // The second copy replaces the document of the first instead of adding to it, or the count would
  // be 4.
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(static_cast<IImportSave *>(f.filter)->CopyFrom(nullptr, &options), E_POINTER);
}

TEST(CopyFrom, ReadBackByTheFilterWithTheSameTexts) {
  FilterHolder other;
  ASSERT_EQ(OpenBytes(other, "readback.xlf", Document(kForeign)), S_OK);
  FilterHolder f;
  ASSERT_EQ(static_cast<IImportSave *>(f.filter)->CopyFrom(other.Import(), nullptr), S_OK);
  // The comparison goes through the saved bytes and a third filter. The bpt and ept elements have
  // to read back as the tag texts they enclose for the segments to match.
  FilterHolder again;
  ASSERT_EQ(OpenBytes(again, "readback_copy.xlf", Saved(f.filter)), S_OK);
  EXPECT_EQ(AllSegments(again.Import()), AllSegments(other.Import()));
}

}  // namespace

namespace {

// The TTX module's filter, created by its class through the module loaded by name.
IImportFilter *TtxFilter() {
  // Loaded once and not unloaded, since the code of the filters returned from here lives in this
  // module.
  static HMODULE module = LoadLibraryW(u"QVTtxFilter.dll");
  if (!module) return nullptr;
  auto get = reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void **)>(
      reinterpret_cast<void *>(GetProcAddress(module, "DllGetClassObject")));
  static const GUID kTtxClass = {0xE09ABA09, 0x3A10, 0x47D0, {0x86, 0x8E, 0x62, 0xF0, 0xC7, 0xE1, 0xA7, 0x30}};
  IClassFactory *factory = nullptr;
  if (!get || get(kTtxClass, IID_IClassFactory, reinterpret_cast<void **>(&factory)) != S_OK) return nullptr;
  IImportFilter *filter = nullptr;
  // If the creation fails, the filter stays null, which is the same answer as for a missing module
  // or class. The caller owns the reference it gets.
  factory->CreateInstance(nullptr, IID_IImportFilter, reinterpret_cast<void **>(&filter));
  factory->Release();
  return filter;
}

TEST(CopyFrom, AnOpenTtxDocumentBecomesXliffThatReadsBackWithTheSameTexts) {
  IImportFilter *ttx = TtxFilter();
  ASSERT_NE(ttx, nullptr);
  std::u16string path = u"" QV_TEST_DATA "/corpus/ttx/Test01.html.ttx";
  ASSERT_EQ(ttx->Open(path.c_str(), nullptr), S_OK);
  FilterHolder f;
  // The copy reads its segments from the other filter, so that filter needs its document open at
  // this point.
  ASSERT_EQ(static_cast<IImportSave *>(f.filter)->CopyFrom(ttx, nullptr), S_OK);
  FilterHolder again;
  ASSERT_EQ(OpenBytes(again, "fromttx.xlf", Saved(f.filter)), S_OK);
  std::string texts = AllSegments(ttx);
  // Guards the comparison below, which two empty lists would pass as well.
  EXPECT_GT(texts.size(), 20u);
  EXPECT_EQ(AllSegments(again.Import()), texts);
  // The texts were collected above, while the document was still open; closing comes after that
  // and before the last reference is given back.
  ttx->Close();
  ttx->Release();
}

}  // namespace
