// Small services of the editor module: its default interface texts as its string table
// gives them, a log line written to a plain stream, the selection's default back colour
// and freeing a segment record.
#include <gtest/gtest.h>

#include <string>
#include <win32/gdi.h>
#include <win32/module.h>
#include "document/segrecord.h"
#include "format/printparam.h"
#include "helpers.h"
#include "objects/alloc.h"
#include "texts.h"

namespace {

// The order matters: load, stop at the ASSERT if that failed, bind, read the texts, reset, free.
// Each row pairs a string number with the exact text expected, placeholders such as {1} left
// unfilled.
TEST(EditorServices, TheModulesDefaultTexts) {
  HMODULE editor = LoadLibraryW(u"QVEditor.dll");
  ASSERT_NE(editor, nullptr);
  EditorTexts().Bind(editor);
  const struct {
    UINT number;
    const char16_t *text;
  } texts[] = {
      {206, u"Source"},          {207, u"Target"},
      {208, u"Segments: {1}"},   {210, u"{1}-{2}"},
      {217, u"Cut"},             {218, u"Copy"},
      {219, u"Paste"},           {242, u"File: {1} ({2})"},
      {246, u"Edit"},            {247, u"{1} ({2})"},
      {248, u"Files"},           {250, u"QVEdit - Error: "},
      {251, u"QVEdit - Warning:  "}, {252, u"QVEdit - Info: "},
      {260, u"Edit view"},       {269, u"Load"},
      {270, u"{1} file(s) in {2} ms"}, {277, u"Change log"},
      {283, u"Segment filter"},  {284, u"Has comments"},
      {285, u"Changed segments"}, {286, u"Has errors"},
      {287, u"Context match"},   {288, u"Locked segments"},
      {289, u"Perfect match"},   {290, u"New translations"},
      {291, u"Approved segments"}, {292, u"Machine translation"},
      {296, u"Status"},          {297, u"Undefined"},
      {298, u"Is error"},        {299, u"No error"},
      {300, u"KO error"},        {303, u"Potentially"},
  };
  // Building a std::u16string makes this a comparison of characters; two bare pointers would be
  // compared by address. The streamed number tells which row failed.
  for (const auto &t : texts) EXPECT_EQ(std::u16string(EditorText(t.number)), t.text) << t.number;
  // Reset while the handle is still valid, since the texts were bound to this module.
  EditorTexts().ResetLanguage();
  FreeLibrary(editor);
}

// A sink that is only a stream, or nothing at all.
class StreamSink : public ISequentialStream {
 public:
  explicit StreamSink(bool stream) : stream(stream) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    *ppv = nullptr;
    // With stream false only IUnknown is answered, so the writer has no interface to write
    // through.
    if (IsEqualGuid(riid, IID_IUnknown) || (stream && IsEqualGuid(riid, IID_ISequentialStream))) {
      *ppv = static_cast<ISequentialStream *>(this);
      // A successful query hands out a counted reference, which lets the test check that the
      // writer gives it back.
      ++references;
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++references; }
  // Reaching zero deletes nothing, because the sinks live on the test's stack.
  ULONG Release() override { return --references; }
  HRESULT Read(void *, ULONG, ULONG *) override { return E_NOTIMPL; }
  HRESULT Write(const void *data, ULONG n, ULONG *written) override {
    // The count n is in bytes, so UTF-16 text arrives here as two chars per unit.
    bytes.append(static_cast<const char *>(data), n);
    if (written) *written = n;
    return S_OK;
  }
  bool stream;
  int references = 1;
  std::string bytes;
};

TEST(EditorServices, WriteLineToStreamWritesUtf16WithCrLf) {
  CPrintParam parameters;
  // Parameters are numbered in the order added: {1} becomes "a.ttx" and {2} becomes "2".
  parameters.AddString(u"a.ttx").AddInt(2);
  StreamSink sink(true);
  WriteLineToStream(&sink, u"QVEdit - Info: ", u"{1} saved ({2})", parameters);
  // A null prefix adds nothing before the text.
  WriteLineToStream(&sink, nullptr, u"plain", parameters);
  // Halving turns bytes back into UTF-16 units: 32 for the first line and 7 for the second make 78
  // bytes.
  std::u16string text(reinterpret_cast<const char16_t *>(sink.bytes.data()), sink.bytes.size() / 2);
  EXPECT_EQ(text, u"QVEdit - Info: a.ttx saved (2)\r\nplain\r\n");
  EXPECT_EQ(sink.references, 1) << "the stream is released";
  StreamSink none(false);
  WriteLineToStream(&none, nullptr, u"lost", parameters);
  EXPECT_TRUE(none.bytes.empty());
  WriteLineToStream(nullptr, nullptr, u"lost", parameters);
}

TEST(EditorServices, TheSelectionIsTheOpaqueHighlightColour) {
  // GetSysColor leaves the top byte out of the colour, so it is masked off and set to full alpha:
  // 0x00D77800 would become 0xFFD77800.
  EXPECT_EQ(DefaultSelectionBackColor(), (GetSysColor(COLOR_HIGHLIGHT) & 0xFFFFFFu) | 0xFF000000u);
  EXPECT_EQ(DefaultSelectionBackColor() >> 24, 0xFFu);
}

TEST(EditorServices, FreeingASegmentRecordWithoutAllocatorFreesNothing) {
  iMallocHeap malloc;
  SEGMENT_FULL record{};
  record.sourceText = static_cast<WCHAR *>(malloc.Alloc(8));
  record.targetStyles = static_cast<DWORD *>(malloc.Alloc(8));
  // Without an allocator the record keeps its blocks, so the last call below can still free them.
  FreeSegmentRecord(nullptr, &record);
  EXPECT_NE(record.sourceText, nullptr) << "left as it was";
  FreeSegmentRecord(&malloc, nullptr);
  FreeSegmentRecord(&malloc, &record);  // frees both; the pointers stay
  EXPECT_NE(record.targetStyles, nullptr);
}

}  // namespace
