// Text, path, list, GUID and encoding routines.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <win32/nls.h>
#include "objects/alloc.h"
#include "objects/guid.h"
#include "objects/paths.h"
#include "objects/strings.h"

namespace {
// The value that the text forms below spell out: three numeric fields, then eight single bytes in
// the order they are written.
QV_DEFINE_GUID(kCore, 0xDD9D0B43, 0x0E74, 0x4BE2, 0xB5, 0x92, 0xC3, 0xBD, 0x01, 0x5A, 0x4D, 0xCA);

TEST(GuidText, CapacityDecides) {
  WCHAR buffer[40];
  // The text has 38 characters with its braces and hyphens, so 39 is the smallest capacity that
  // also holds the closing zero.
  EXPECT_EQ(std::u16string(GuidToString(kCore, buffer, 39)), u"{DD9D0B43-0E74-4BE2-B592-C3BD015A4DCA}");
  // The mark shows whether the next call writes to the buffer at all.
  buffer[0] = 'x';
  EXPECT_EQ(std::u16string(GuidToString(kCore, buffer, 38)), u"");
  buffer[0] = 'x';
  GuidToString(kCore, buffer, 0);  // no room even for the empty text
  EXPECT_EQ(buffer[0], 'x');
}

TEST(GuidText, ParseStoresTheFieldsRead) {
  GUID g = {};
  ParseGuid(u"{DD9D0B43-0E74-4BE2-B592-C3BD015A4DCA}", g);
  EXPECT_TRUE(IsEqualGUID(g, kCore));

  GUID partial;
  // Fills the GUID with a pattern, so that the fields the parser never reached can be told from
  // those it stored.
  std::memset(&partial, 0xAB, sizeof partial);
  ParseGuid(u"{12345678-9ABC-DEF0}", partial);  // stops after the third field
  EXPECT_EQ(partial.Data1, 0x12345678u);
  EXPECT_EQ(partial.Data2, 0x9ABC);
  EXPECT_EQ(partial.Data3, 0xDEF0);
  for (uint8_t b : partial.Data4) EXPECT_EQ(b, 0xAB);

  GUID same = kCore;
  // Text without a single readable field leaves the GUID as it was.
  ParseGuid(u"nonsense", same);
  EXPECT_TRUE(IsEqualGUID(same, kCore));
}

TEST(GuidText, CompareInStorageOrder) {
  // In memory a starts with the bytes 01 00 and b with 00 01, so a is the greater one although 1
  // is less than 0x100 as a number.
  GUID a = {0x00000001, 0, 0, {}}, b = {0x00000100, 0, 0, {}};
  EXPECT_GT(CompareGuid(a, b), 0);  // the first stored byte is the low byte of Data1
  EXPECT_EQ(CompareGuid(a, a), 0);
}

TEST(BoundedText, CopiesStopAtTheCapacity) {
  WCHAR buffer[4];
  // Writing starts at index 1 and the result is the index after the last character. Here that
  // equals the capacity: a, b and c fill places 1 to 3 and no room is left for a closing zero.
  EXPECT_EQ(WcsPutText(buffer, 4, 1, u"abcdef", -1), 4);
  EXPECT_EQ(buffer[3], 'c');
  EXPECT_EQ(WcsPutText(buffer, 4, 0, nullptr, -1), 0);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(WcsCopyLimit(buffer, u"abcdef", 4), 4);
  EXPECT_EQ(WcsCopyN(buffer, 4, u"ab"), 2);
  EXPECT_EQ(WcsCatN(buffer, 4, u"xyz"), 4);
  EXPECT_EQ(std::u16string(buffer, 3), u"abx");
  buffer[0] = 'a'; buffer[1] = 'b'; buffer[2] = 'c'; buffer[3] = 'd';
  EXPECT_EQ(WcsCatN(buffer, 4, u"z"), 4);  // no closing zero within: untouched
  char bytes[3];
  EXPECT_EQ(StrWriteAtA(bytes, 3, 0, "xy", -1), 2);
  EXPECT_EQ(std::string(bytes), "xy");
  EXPECT_EQ(StrLenA(nullptr), 0u);
  EXPECT_EQ(StrLenW(nullptr), 0u);
  // The count of 3 carries the comparison past the embedded zero to 'b' against 'c'.
  EXPECT_LT(WcsCompareN(u"a\0b", u"a\0c", 3), 0);
}

TEST(BoundedText, FormatRefusesWhatDoesNotFit) {
  WCHAR buffer[6];
  // Five digits and the closing zero fill the six places exactly; a sixth digit gives -1 instead
  // of a shortened number.
  EXPECT_EQ(WcsFormat(buffer, 6, u"%d", 12345), 5);
  EXPECT_EQ(std::u16string(buffer), u"12345");
  EXPECT_EQ(WcsFormat(buffer, 6, u"%d", 123456), -1);
}

TEST(BoundedText, AllocStringCopy) {
  auto *heap = new iMallocHeap;
  WCHAR *copy = nullptr;
  int length = -1;
  // The length -1 means the text is measured up to its closing zero.
  ASSERT_EQ(AllocStringCopy(&copy, &length, heap, u"hello", -1), S_OK);
  EXPECT_EQ(length, 5);
  // Five characters and two closing zeros make 7 units. The heap may report a larger block than
  // was asked for, hence "at least".
  EXPECT_GE(heap->GetSize(copy), 7 * sizeof(WCHAR));
  EXPECT_EQ(copy[5], 0);
  EXPECT_EQ(copy[6], 0);
  // The copy belongs to this heap, so it is freed here, before the heap is released.
  heap->Free(copy);
  EXPECT_EQ(AllocStringCopy(&copy, &length, nullptr, u"x", -1), E_POINTER);
  EXPECT_EQ(AllocStringCopy(&copy, &length, heap, nullptr, -1), E_POINTER);
  heap->Release();
}

TEST(Lists, SplitAndFind) {
  // A writable array, because SplitList ends each part with a zero in the text itself and returns
  // pointers into it.
  WCHAR text[] = u"a;bb;;c";
  WCHAR *parts[3];
  EXPECT_EQ(SplitList(text, parts, 3, ';'), 3);
  EXPECT_EQ(std::u16string(parts[1]), u"bb");
  // With room for three parts, the last one takes the whole rest, separators included.
  EXPECT_EQ(std::u16string(parts[2]), u";c");
  EXPECT_EQ(SplitList(text, parts, 0, ';'), 0);
  EXPECT_EQ(FindListToken(u"bb", u"a,bb,b", ','), 1);
  // Only whole entries match, so the "b" inside "bb" at index 1 is passed over.
  EXPECT_EQ(FindListToken(u"b", u"a,bb,b", ','), 2);
  EXPECT_EQ(FindListToken(u"x", u"a,bb,b", ','), -1);
  // The length 2 limits the token to "bb"; the 'z' after it is not read.
  EXPECT_EQ(FindListTokenN(u"bbz", 2, u"a,bb", ','), 1);
  EXPECT_EQ(FindListTokenNoCase(u"docx", u"DOC|DOCX|TXT", '|'), 1);
  EXPECT_EQ(FindListTokenNoCase(u"Txt", u"DOC|DOCX|TXT", '|'), 2);
  EXPECT_EQ(FindListTokenNoCase(u"DO", u"DOC|DOCX|TXT", '|'), -1);
  EXPECT_EQ(FindListTokenNoCase(u"", u"DOC||TXT", '|'), 1);
  EXPECT_EQ(FindListTokenNoCase(nullptr, u"DOC", '|'), -1);
}

TEST(Encodings, MarksAndUtf8) {
  const BYTE utf16[] = {0xFF, 0xFE}, utf8[] = {0xEF, 0xBB, 0xBF}, plain[] = {'a', 'b', 'c'};
  // The mark's bytes are packed with the first one lowest: FF FE gives 0xFEFF, and EF BB BF gives
  // 0xBFBBEF.
  EXPECT_EQ(GetTextBom(utf16, 2), 0xFEFFu);
  EXPECT_EQ(GetTextBom(utf8, 3), 0xBFBBEFu);
  EXPECT_EQ(GetTextBom(plain, 3), 0u);
  EXPECT_EQ(GetTextBom(utf8, 2), 0u);  // never read past the bytes given

  struct Case {
    std::vector<BYTE> bytes;
    std::u16string text;
    // The continuation bytes of complete sequences only: C3 A4 counts 1 and F0 9F 98 80 counts 3,
    // while the cut-short E2 82 counts 0.
    int continuations;
  } cases[] = {
      {{0xC3, 0xA4}, u"\u00E4", 1},
      {{0xC3, 0x41}, u"\uFFFDA", 0},
      {{0xE2, 0x82, 0xAC}, u"\u20AC", 2},
      {{0xE2, 0x82}, u"\uFFFD", 0},  // cut short at the end: one ill-formed part
      {{0xF0, 0x41}, u"\uFFFDA", 0},
      {{0xF0, 0x9F, 0x98, 0x80}, u"\U0001F600", 3},
  };
  for (const Case &c : cases) {
    WCHAR out[8];
    int n = Utf8ToUtf16(c.bytes.data(), static_cast<int>(c.bytes.size()), out);
    EXPECT_EQ(std::u16string(out, static_cast<size_t>(n)), c.text);
    EXPECT_EQ(CountUtf8Sequences(c.bytes.data(), static_cast<int>(c.bytes.size())), c.continuations);
  }
  WCHAR hex[8];
  const BYTE data[] = {0x01, 0xAB, 0xF0};
  EXPECT_EQ(BytesToHexUpper(data, 3, hex, 8, FALSE), 6);
  EXPECT_EQ(std::u16string(hex, 6), u"01ABF0");
  // Five places hold two whole bytes, and the fifth stays unused. TRUE takes the bytes from the
  // last to the first: F0, then AB.
  EXPECT_EQ(BytesToHexUpper(data, 3, hex, 5, TRUE), 4);
  EXPECT_EQ(std::u16string(hex, 4), u"F0AB");
}

// The one reading of UTF-8: overlong forms, encoded surrogates and leads beyond U+10FFFF
// start no sequence, and each maximal ill-formed part is one U+FFFD.
TEST(Encodings, Utf8IllFormedPartsAreOneReplacementEach) {
  struct Case {
    const char *name;
    std::vector<BYTE> bytes;
    std::u16string text;
  } cases[] = {
      {"OverlongTwoBytes", {0x41, 0xC1, 0xA1}, u"A\uFFFD\uFFFD"},
      {"OverlongNul", {0xC0, 0x80}, u"\uFFFD\uFFFD"},
      {"OverlongThreeBytes", {0xE0, 0x80, 0xAF}, u"\uFFFD\uFFFD\uFFFD"},
      {"EncodedSurrogate", {0xED, 0xA0, 0x80}, u"\uFFFD\uFFFD\uFFFD"},
      {"OverlongFourBytes", {0xF0, 0x8F, 0xBF, 0xBF}, u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"BeyondU10FFFF", {0xF4, 0x90, 0x80, 0x80}, u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"LeadF5", {0xF5, 0x80}, u"\uFFFD\uFFFD"},
      {"TruncatedThreeBytesBeforeAscii", {0xE2, 0x82, 0x41}, u"\uFFFDA"},
      {"TruncatedFourBytesAtTheEnd", {0x41, 0xF0, 0x9F, 0x98}, u"A\uFFFD"},
      {"LoneContinuations", {0x80, 0xBF}, u"\uFFFD\uFFFD"},
      {"HighestCharacter", {0xF4, 0x8F, 0xBF, 0xBF}, u"\U0010FFFF"},
  };
  for (const Case &c : cases) {
    WCHAR out[8];
    const int n = Utf8ToUtf16(c.bytes.data(), static_cast<int>(c.bytes.size()), out);
    EXPECT_EQ(std::u16string(out, static_cast<size_t>(n)), c.text) << c.name;
    size_t bytes = 0, units = 0;
    // Steps from one sequence or ill-formed part to the next. For E2 82 41 the steps are 2 bytes
    // and 1 unit, then 1 byte and 1 unit. The sums must match the input's length and the text's,
    // which ties Utf8StepAt to the converter.
    for (size_t i = 0; i < c.bytes.size(); i += Utf8StepAt(c.bytes.data(), c.bytes.size(), i).bytes) {
      const UTF8_STEP step = Utf8StepAt(c.bytes.data(), c.bytes.size(), i);
      bytes += step.bytes;
      units += step.units;
    }
    EXPECT_EQ(bytes, c.bytes.size()) << c.name;
    EXPECT_EQ(units, c.text.size()) << c.name;
  }
}

// The platform's CP_UTF8 conversion reads every byte string of up to four bytes drawn from
// the bytes that matter exactly as the class library does.
TEST(Encodings, Utf8ReadsAsThePlatformReadsIt) {
  // Mostly bytes at the edges of the ranges UTF-8 treats differently, such as 7F and 80, or F4 and
  // F5.
  const BYTE kinds[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF,
                        0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
  const size_t k = sizeof(kinds);
  size_t differing = 0;
  for (size_t length = 1; length <= 4; ++length) {
    size_t total = 1;
    // There are 25 kinds, so length 4 alone gives 390625 strings.
    for (size_t i = 0; i < length; ++i) total *= k;
    for (size_t index = 0; index < total; ++index) {
      BYTE bytes[4];
      // Reads the index as a number in base 25, lowest digit first, so each index gives a
      // different string. With length 2, index 26 has the digits 1 and 1 and gives 41 41.
      for (size_t i = 0, rest = index; i < length; ++i, rest /= k) bytes[i] = kinds[rest % k];
      WCHAR ours[8], theirs[8];
      const int n = Utf8ToUtf16(bytes, static_cast<int>(length), ours);
      // Flags of 0 make the platform replace ill-formed input instead of failing, and the explicit
      // length lets a zero byte be converted like any other.
      const int m = MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char *>(bytes), static_cast<int>(length),
                                        theirs, 8);
      if (n != m || std::u16string(ours, static_cast<size_t>(n)) != std::u16string(theirs, static_cast<size_t>(m)))
        ++differing;
    }
  }
  EXPECT_EQ(differing, 0u);
}

TEST(Paths, Parts) {
  String s;
  struct Case {
    // The title is the name up to its last dot, so "doc.tar.gz" has the title "doc.tar". A dot in
    // a folder, as in "a.b", starts no extension.
    const char16_t *path, *folder, *name, *title, *ext;
  } cases[] = {
      {u"C:\\a.b\\file", u"C:\\a.b", u"file", u"file", u""},
      {u"/home/x/doc.tar.gz", u"/home/x", u"doc.tar.gz", u"doc.tar", u"gz"},
      {u"name.txt", u"", u"name.txt", u"name", u"txt"},
      {u"\\only", u"", u"only", u"only", u""},
  };
  for (const Case &c : cases) {
    CopyFolderPath(c.path, s);
    EXPECT_EQ(std::u16string(s.Text()), c.folder) << std::string(c.path, c.path + 3);
    CopyFileName(c.path, s);
    EXPECT_EQ(std::u16string(s.Text()), c.name);
    CopyFileTitle(c.path, s);
    EXPECT_EQ(std::u16string(s.Text()), c.title);
    CopyExtension(c.path, s);
    EXPECT_EQ(std::u16string(s.Text()), c.ext);
  }
  EXPECT_EQ(LastBackslashIndex(u"\\x", 2), 0);
  // A length of 0 means no character is looked at. The answer is 0 here too, so 0 alone does not
  // tell a leading backslash from none.
  EXPECT_EQ(LastBackslashIndex(u"a\\b", 0), 0);

  WCHAR drive[3], folder[260], name[256], ext[256];
  // The parts keep their punctuation, so they can be joined again: the folder has both its
  // backslashes and the extension its dot, which CopyExtension leaves out.
  SplitPath(u"C:\\dir\\sub\\file.txt", drive, folder, name, ext);
  EXPECT_EQ(std::u16string(drive), u"C:");
  EXPECT_EQ(std::u16string(folder), u"\\dir\\sub\\");
  EXPECT_EQ(std::u16string(name), u"file");
  EXPECT_EQ(std::u16string(ext), u".txt");
}

TEST(Paths, CombineResolvesLeadingDots) {
  struct Case {
    // Each leading ".." removes one folder from the base but never the drive. One leading
    // backslash is still joined to the base, while a drive, a double backslash or a leading slash
    // replaces it. The dot of ".cfg" is part of a name.
    const char16_t *base, *relative, *result;
  } cases[] = {
      {u"C:\\a\\b", u"..\\x", u"C:\\a\\x"},       {u"C:\\a\\b", u"..\\..\\x", u"C:\\x"},
      {u"C:\\a\\b", u"..\\..\\..\\x", u"C:\\x"},  {u"C:\\a\\b", u".\\x", u"C:\\a\\b\\x"},
      {u"C:\\a\\b", u"x", u"C:\\a\\b\\x"},        {u"C:\\a\\b", u"\\x", u"C:\\a\\b\\x"},
      {u"C:\\a\\b", u"\\\\srv\\x", u"\\\\srv\\x"}, {u"C:\\a\\b", u"D:\\x", u"D:\\x"},
      {u"abc", u"..\\x", u"x"},                   {u"", u"..\\.\\x", u"x"},
      {u"/home/u/p", u"../x", u"/home/u/x"},      {u"/home/u/p", u"/etc/x", u"/etc/x"},
      {u"/home/u", u".cfg", u"/home/u/.cfg"},
  };
  for (const Case &c : cases) {
    String s;
    EXPECT_EQ(std::u16string(CombinePath(c.base, c.relative, s)), c.result);
  }
}
}  // namespace

TEST(CopyStringLimited, CopiesBelowTheCapacityWithoutAClosingZero) {
  WCHAR buffer[8] = {u'#', u'#', u'#', u'#', u'#', u'#', u'#', u'#'};
  // The capacity goes in as the room and comes back as the number of characters copied. One place
  // is always held back, so 4 lets three through.
  ULONG capacity = 4;
  EXPECT_EQ(CopyStringLimited(u"abcdef", buffer, &capacity), 0);
  EXPECT_EQ(capacity, 3u);
  EXPECT_EQ(std::u16string(buffer, 4), u"abc#");
  capacity = 8;
  CopyStringLimited(u"xy", buffer, &capacity);
  EXPECT_EQ(capacity, 2u);
  // The 'c' is left from the first copy, as the second wrote two characters and no zero after
  // them.
  EXPECT_EQ(buffer[2], u'c');
}
