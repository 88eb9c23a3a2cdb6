// The word processor's speller through its early-bound interfaces, as the office speller
// drives it: a scratch document, its text replaced and given a language, Word's list of
// misspellings read back; the custom dictionaries; the Spelling and Grammar dialog; Close
// and Quit leaving no document.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <office/word.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>
#include <win32/registry.h>
#include <win32/win32.h>
#include <win32/wstring.h>

#include "dialog.h"
#include "office_support.h"
#include "support/test_env.h"
#include "window.h"

namespace {

std::string Fixtures() { return std::string(QV_TEST_DATA) + "/office/word/speller"; }

// A void helper, since ASSERT_EQ can only leave a function that returns nothing. A failed
// assertion here ends this function and marks the test, but the caller runs on.
void SetDictionaryFolder(const std::string &folder) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvix\\Office", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  std::u16string value = qv::FromUtf8(folder);
  // REG_SZ data is counted in bytes and includes the closing zero. A folder of 10 UTF-16 units is
  // written as (10 + 1) * 2 = 22 bytes.
  RegSetValueExW(key, u"Dictionaries", 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                 DWORD((value.size() + 1) * 2));
  RegCloseKey(key);
}

// Owns one COM reference. It can be moved but neither copied nor assigned, so a reference cannot
// be released twice; reuse goes through Out() or Reset().
template <class T>
struct Ptr {
  T *p = nullptr;
  Ptr() = default;
  Ptr(const Ptr &) = delete;
  Ptr &operator=(const Ptr &) = delete;
  // The source is emptied so that its destructor releases nothing. This is what lets Custom() hand
  // its pointer to the caller.
  Ptr(Ptr &&o) noexcept : p(o.p) { o.p = nullptr; }
  ~Ptr() { Reset(); }
  void Reset() {
    if (p) p->Release();
    p = nullptr;
  }
  // For out parameters. The held reference is dropped first, so the same Ptr can be passed to call
  // after call without leaking what the earlier one returned.
  T **Out() {
    Reset();
    return &p;
  }
  T *operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

// How COM marks an optional argument as left out: an error variant with DISP_E_PARAMNOTFOUND. This
// differs from VT_EMPTY, which the Quit calls below pass.
VARIANT Missing() {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ERROR;
  v.scode = DISP_E_PARAMNOTFOUND;
  return v;
}
VARIANT Long(long n) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = n;
  return v;
}

// Takes ownership: the BSTR is freed here and must not be used afterwards. The length comes from
// the BSTR itself, so an embedded zero does not cut the text, and null gives an empty string.
std::u16string Take(BSTR b) {
  std::u16string s = b ? std::u16string(b, SysStringLen(b)) : std::u16string();
  SysFreeString(b);
  return s;
}

// One misspelling: the word in UTF-8 and its character positions in the document, with end one
// past the last character. "Baumm" at 27 has five letters and ends at 32. The defaulted comparison
// covers all three fields, so a right word at a wrong place still fails a test.
struct Error {
  std::string word;
  long start, end;
  bool operator==(const Error &) const = default;
};
// Lets a failed comparison print entries readably, as in "Baumm"@27-32, where GoogleTest would
// otherwise dump raw bytes.
std::ostream &operator<<(std::ostream &os, const Error &e) {
  return os << "\"" << e.word << "\"@" << e.start << "-" << e.end;
}

class WordSpeller : public ::testing::Test {
 protected:
  void SetUp() override {
    // The switch test at the end of this file sets this variable to make Word absent or failing;
    // here Word has to start.
    unsetenv("QUORVIX_OFFICE");
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    SetDictionaryFolder(Fixtures());
    folder_ = qvtest::FreshFolder("word_speller");
    std::error_code ec;
    // A list saved by an earlier test would otherwise carry its custom dictionaries into this one.
    // The error_code overload keeps a failed removal from throwing.
    std::filesystem::remove(ListFile(), ec);
    ASSERT_TRUE(Start(&app_));
  }
  void TearDown() override {
    // Released by hand because the fixture's members are destroyed after TearDown, which would be
    // after CoUninitialize.
    app_.Reset();
    CoUninitialize();
  }

  static std::filesystem::path ProofingFolder() {
    return std::filesystem::path(qvtest::Home()) / "AppData/Roaming/Quorvix/Office/Word/Proofing";
  }
  static std::filesystem::path ListFile() { return ProofingFolder() / "CustomDictionaries.list"; }

  // As the office speller attaches: the class by its name, created, run, asked for _Application.
  static bool Start(Ptr<Word::_Application> *app) {
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(u"Word.Application", &clsid), S_OK);
    Ptr<IUnknown> unknown;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void **>(unknown.Out())), S_OK);
    if (!unknown) return false;
    EXPECT_EQ(OleRun(unknown.p), S_OK);
    EXPECT_EQ(unknown->QueryInterface(IID__Application, reinterpret_cast<void **>(app->Out())), S_OK);
    return bool(*app);
  }

  void NewDocument(Ptr<Word::_Document> *doc) {
    Ptr<Word::Documents> documents;
    ASSERT_EQ(app_->get_Documents(documents.Out()), S_OK);
    VARIANT a = Missing(), b = Missing();
    ASSERT_EQ(documents->Add(&a, &b, doc->Out()), S_OK);
  }

  // Counts the final paragraph mark too, so an empty document gives 1. The result stays -1 when
  // the characters cannot be had.
  long CharacterCount(Word::_Document *doc) {
    Ptr<Word::Characters> characters;
    EXPECT_EQ(doc->get_Characters(characters.Out()), S_OK);
    long n = -1;
    if (characters) {
      EXPECT_EQ(characters->get_Count(&n), S_OK);
    }
    return n;
  }

  // The whole text without the final paragraph mark. With "Haus" in the document the count is 5
  // and the range 0 to 4; in an empty document it is 0 to 0, a mere insertion point.
  void Whole(Word::_Document *doc, Ptr<Word::Range> *range) {
    VARIANT s = Long(0), e = Long(CharacterCount(doc) - 1);
    ASSERT_EQ(doc->Range(&s, &e, range->Out()), S_OK);
  }

  // CheckText of the office speller: the text in, the language on it, the errors read.
  std::vector<Error> Check(Word::_Document *doc, const std::u16string &text, long language) {
    // Replaces whatever the document held, so the cases of a table can share one document.
    Ptr<Word::Range> range;
    Whole(doc, &range);
    BSTR b = SysAllocStringLen(text.data(), UINT(text.size()));
    EXPECT_EQ(range->put_Text(b), S_OK);
    SysFreeString(b);
    // Fetched again because the length has changed: the language must cover the new text, whatever
    // the old range spans by now.
    Whole(doc, &range);
    // Language 0 means that none is set, and the text keeps the one it has.
    if (language) {
      EXPECT_EQ(range->put_LanguageID(language), S_OK);
    }
    return Errors(doc);
  }

  // Reads Word's list into plain values, in Word's order. Without a list the result is empty, but
  // the failed EXPECT above the loop still marks the test, so this cannot pass for a text without
  // errors.
  std::vector<Error> Errors(Word::_Document *doc) {
    Ptr<Word::ProofreadingErrors> errors;
    EXPECT_EQ(doc->get_SpellingErrors(errors.Out()), S_OK);
    std::vector<Error> out;
    long count = 0;
    // Items count from 1. The count is asked again on each pass, and a failing call ends the loop.
    for (long i = 1; errors && errors->get_Count(&count) == S_OK && i <= count; ++i) {
      Ptr<Word::Range> word;
      EXPECT_EQ(errors->Item(i, word.Out()), S_OK);
      if (!word) break;
      BSTR t = nullptr;
      long s = -1, e = -1;
      EXPECT_EQ(word->get_Text(&t), S_OK);
      word->get_Start(&s);
      word->get_End(&e);
      out.push_back(Error{qv::ToUtf8(Take(t)), s, e});
    }
    return out;
  }

  Ptr<Word::Dictionaries> Custom() {
    Ptr<Word::Dictionaries> d;
    EXPECT_EQ(app_->get_CustomDictionaries(d.Out()), S_OK);
    return d;
  }

  std::filesystem::path folder_;
  Ptr<Word::_Application> app_;
};

// ---- misspellings ----

TEST_F(WordSpeller, MisspellingsOfTheDictionaryAsRangesAtTheirPositions) {
  struct Case {
    const char *name;
    std::u16string text;
    long language;
    std::vector<Error> expected;
  };
  // The positions count every character, separators included. In "Haus-Baumm ist Hauss-Baum" the
  // hyphen is at 4, so "Baumm" runs from 5 to 10, and "Hauss" begins at 15 after "ist" and its
  // spaces. "Das" is expected as an error because the test dictionary does not hold it, common
  // word or not.
  const Case cases[] = {
      {"German words, two misspelt", u"Das Haus ist grosz und der Baumm.", 1031,
       {{"Das", 0, 3}, {"grosz", 13, 18}, {"Baumm", 27, 32}}},
      {"the same words in English", u"Haus und house", 1033, {{"Haus", 0, 4}, {"und", 5, 8}}},
      {"a word twice, two positions", u"Hauss Baum Hauss", 1031, {{"Hauss", 0, 5}, {"Hauss", 11, 16}}},
      {"umlaut and sharp s as the dictionary has them", u"Straße groß Strasse", 1031, {{"Strasse", 12, 19}}},
      {"an empty text", u"", 1031, {}},
      {"digits and all-capital words are skipped", u"ABC 123 x1y HAUSS Baum2 42er", 1031, {}},
      {"a language without a dictionary gives no errors", u"Hauss grosz", 1038, {}},
      {"line breaks between words", u"Haus\rBaumm\vder", 1031, {{"Baumm", 5, 10}}},
      {"an abbreviation the dictionary lists with its period", u"Haus ggf. und ggf Haus", 1031, {{"ggf", 14, 17}}},
      {"a compound of known words with a hyphen", u"Haus-Baum", 1031, {}},
      {"a compound with a part in capitals", u"ABC-Haus und Baum-XYZ", 1031, {}},
      {"a compound: only its unknown part", u"Haus-Baumm ist Hauss-Baum", 1031, {{"Baumm", 5, 10}, {"Hauss", 15, 20}}},
      {"a compound of three with two unknown parts", u"Hauss-Baum-grosz", 1031, {{"Hauss", 0, 5}, {"grosz", 11, 16}}},
  };
  Ptr<Word::_Document> doc;
  NewDocument(&doc);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Check(doc.p, c.text, c.language), c.expected);
    // Shows that replacing the text neither doubles nor loses the paragraph mark: "Haus und house"
    // has 14 characters, so 15 are expected. Since the document is reused, a slip would also shift
    // the later cases.
    EXPECT_EQ(CharacterCount(doc.p), long(c.text.size() + 1));  // with the final paragraph mark
  }
}

TEST_F(WordSpeller, LanguagePerRangeAndNewTextTakesTheLanguageOfItsPlace) {
  Ptr<Word::_Document> doc;
  NewDocument(&doc);
  EXPECT_EQ(Check(doc.p, u"house Haus", 0), (std::vector<Error>{{"Haus", 6, 10}}));  // no language: 1033
  // Returns nothing so that ASSERT_EQ may be used inside it.
  auto range = [&](long s, long e, Ptr<Word::Range> *r) {
    VARIANT vs = Long(s), ve = Long(e);
    ASSERT_EQ(doc->Range(&vs, &ve, r->Out()), S_OK);
  };
  Ptr<Word::Range> english, german, all;
  // "house" is 0 to 5 and "Haus" 6 to 10. The space at 5 belongs to neither range and keeps the
  // default language.
  range(0, 5, &english);
  range(6, 10, &german);
  EXPECT_EQ(english->put_LanguageID(1033), S_OK);
  EXPECT_EQ(german->put_LanguageID(1031), S_OK);
  EXPECT_TRUE(Errors(doc.p).empty());
  long language = 0;
  range(0, 10, &all);
  EXPECT_EQ(all->get_LanguageID(&language), S_OK);
  EXPECT_EQ(language, 9999999);  // several languages
  EXPECT_EQ(german->get_LanguageID(&language), S_OK);
  EXPECT_EQ(language, 1031);

  // Text replaced in the German word stays German; text typed after the English word is English.
  BSTR b = SysAllocString(u"Baum");
  EXPECT_EQ(german->put_Text(b), S_OK);
  SysFreeString(b);
  Ptr<Word::Range> after;
  // An empty range right behind "house", so putting text there inserts and overwrites nothing.
  range(5, 5, &after);
  b = SysAllocString(u" tree");
  EXPECT_EQ(after->put_Text(b), S_OK);
  SysFreeString(b);
  EXPECT_TRUE(Errors(doc.p).empty());
  range(0, 10, &all);
  BSTR t = nullptr;
  all->get_Text(&t);
  EXPECT_EQ(qv::ToUtf8(Take(t)), "house tree");
  // "house tree Baum" is 15 characters, and the paragraph mark makes 16. The insertion of five
  // characters has moved "Baum" from 6 to 11.
  EXPECT_EQ(CharacterCount(doc.p), 16);

  // The languages swapped: every word is wrong.
  range(0, 10, &english);
  range(11, 15, &german);
  EXPECT_EQ(english->put_LanguageID(1031), S_OK);
  EXPECT_EQ(german->put_LanguageID(1033), S_OK);
  EXPECT_EQ(Errors(doc.p), (std::vector<Error>{{"house", 0, 5}, {"tree", 6, 10}, {"Baum", 11, 15}}));
  EXPECT_EQ(english->put_LanguageID(-5), E_INVALIDARG);
}

TEST_F(WordSpeller, UnmarkedTextTakesTheDocumentsDefaultLanguage) {
  auto path = folder_ / "german.rtf";
  // The text run carries no language of its own; the file only names 1031 as its default through
  // \deflang. Were the text checked as English, "Haus" would be among the errors, as the table
  // above shows.
  officetest::WriteFile(path, "{\\rtf1\\ansi\\deff0\\deflang1031{\\fonttbl{\\f0 Arial;}}\\pard Das Haus ist grosz\\par}");
  IDispatch *app = nullptr;
  ASSERT_EQ(app_->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&app)), S_OK);
  Ptr<Word::Documents> documents;
  ASSERT_EQ(app_->get_Documents(documents.Out()), S_OK);
  // Open is called by name, as the import filters do.
  DISPID open = 0;
  LPOLESTR name = const_cast<LPOLESTR>(u"open");
  ASSERT_EQ(documents->GetIDsOfNames(IID_NULL, &name, 1, 0, &open), S_OK);
  VARIANT file;
  VariantInit(&file);
  file.vt = VT_BSTR;
  file.bstrVal = SysAllocString(qv::FromUtf8(path.string()).c_str());
  // One positional argument and no named ones.
  DISPPARAMS params{&file, nullptr, 1, 0};
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(documents->Invoke(open, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
  VariantClear(&file);
  app->Release();
  Ptr<Word::_Document> doc;
  // The query takes a reference of its own, so clearing the result afterwards leaves the document
  // alive in doc.
  ASSERT_EQ(result.pdispVal->QueryInterface(IID__Document, reinterpret_cast<void **>(doc.Out())), S_OK);
  VariantClear(&result);
  EXPECT_EQ(Errors(doc.p), (std::vector<Error>{{"Das", 0, 3}, {"grosz", 13, 18}}));
}

// ---- custom dictionaries ----

TEST_F(WordSpeller, CustomWordsComeFirstAndTheListIsRestoredInTheNextInstance) {
  // This list is UTF-16 with the byte order mark FF FE, and each character follows low byte first:
  // "Q" becomes 51 00. The second list is UTF-8 with its own mark, so both encodings are covered.
  auto utf16 = folder_ / "names.dic";
  std::string bytes = "\xFF\xFE";
  for (char16_t c : std::u16string(u"Quorvix\r\ngrosz\r\n")) {
    bytes += char(c & 0xFF);
    bytes += char(c >> 8);
  }
  officetest::WriteFile(utf16, bytes);
  auto utf8 = folder_ / "more.dic";
  // The literal is split after \xBF because a hex escape runs on as long as hex digits follow, and
  // the "ba" of "baumm" would be taken into it.
  officetest::WriteFile(utf8, "\xEF\xBB\xBF" "baumm\n  Das  \n");

  auto custom = Custom();
  ASSERT_EQ(custom->ClearAll(), S_OK);
  long count = -1;
  EXPECT_EQ(custom->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  Ptr<Word::Dictionary> first, second, active;
  BSTR p = SysAllocString(qv::FromUtf8(utf16.string()).c_str());
  ASSERT_EQ(custom->Add(p, first.Out()), S_OK);
  SysFreeString(p);
  p = SysAllocString(qv::FromUtf8(utf8.string()).c_str());
  ASSERT_EQ(custom->Add(p, second.Out()), S_OK);
  ASSERT_EQ(custom->Add(p, second.Out()), S_OK);  // the same file again: one entry
  SysFreeString(p);
  EXPECT_EQ(custom->get_Count(&count), S_OK);
  EXPECT_EQ(count, 2);
  BSTR name = nullptr, folder = nullptr;
  EXPECT_EQ(first->get_Name(&name), S_OK);
  EXPECT_EQ(first->get_Path(&folder), S_OK);
  EXPECT_EQ(qv::ToUtf8(Take(name)), "names.dic");
  EXPECT_EQ(qv::ToUtf8(Take(folder)), folder_.string());
  EXPECT_EQ(custom->get_ActiveCustomDictionary(active.Out()), S_OK);
  // Adding a dictionary does not make it the active one. Having none is a success with a null
  // pointer, not an error.
  EXPECT_FALSE(active);
  EXPECT_EQ(custom->put_ActiveCustomDictionary(first.p), S_OK);

  Ptr<Word::_Document> doc;
  NewDocument(&doc);
  // "Quorvix" as written, "grosz" and "baumm" in any case; "Das" with its spaces trimmed.
  EXPECT_EQ(Check(doc.p, u"Das Quorvix ist grosz, Baumm und QUORVIX quorvix", 1031),
            (std::vector<Error>{{"quorvix", 41, 48}}));

  // The next instance finds the list and the active dictionary.
  doc.Reset();
  VARIANT e1, e2, e3;
  VariantInit(&e1);
  VariantInit(&e2);
  VariantInit(&e3);
  EXPECT_EQ(app_->Quit(&e1, &e2, &e3), S_OK);
  custom.Reset();
  first.Reset();
  second.Reset();
  // app_ still holds the instance that has quit; Start replaces it.
  ASSERT_TRUE(Start(&app_));
  auto again = Custom();
  EXPECT_EQ(again->get_Count(&count), S_OK);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(again->get_ActiveCustomDictionary(active.Out()), S_OK);
  ASSERT_TRUE(active);
  EXPECT_EQ(active->get_Name(&name), S_OK);
  EXPECT_EQ(qv::ToUtf8(Take(name)), "names.dic");
  // Items count from 1 and keep the order in which they were added, so the second is "more.dic".
  VARIANT two = Long(2);
  Ptr<Word::Dictionary> item;
  ASSERT_EQ(again->Item(&two, item.Out()), S_OK);
  EXPECT_EQ(item->get_Name(&name), S_OK);
  EXPECT_EQ(qv::ToUtf8(Take(name)), "more.dic");

  // Cleared, and cleared for the next instance too.
  EXPECT_EQ(again->ClearAll(), S_OK);
  again.Reset();
  active.Reset();
  item.Reset();
  EXPECT_EQ(app_->Quit(&e1, &e2, &e3), S_OK);
  ASSERT_TRUE(Start(&app_));
  EXPECT_EQ(Custom()->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
}

TEST_F(WordSpeller, MissingAndBinaryDictionariesAreEmptyAndNeverWritten) {
  auto missing = folder_ / "missing.dic";
  auto binary = folder_ / "binary.dic";
  // The length is given because the bytes contain zeros, at which the string would otherwise end.
  // It counts the 6 bytes of "grosz" and its line end, then 6 binary ones.
  const std::string binaryBytes("grosz\n\0\x01\x02\xFF\xFE\x00", 12);
  officetest::WriteFile(binary, binaryBytes);
  auto invalid = folder_ / "latin1.dic";
  officetest::WriteFile(invalid, "gro\xDF\ngrosz\n");  // no valid UTF-8: not text
  auto custom = Custom();
  ASSERT_EQ(custom->ClearAll(), S_OK);
  // Each file is made active in turn as well, the state in which Word could be tempted to write to
  // it. Adding a file that does not exist succeeds.
  for (const auto &path : {missing, binary, invalid}) {
    Ptr<Word::Dictionary> d;
    BSTR p = SysAllocString(qv::FromUtf8(path.string()).c_str());
    EXPECT_EQ(custom->Add(p, d.Out()), S_OK) << path;
    SysFreeString(p);
    EXPECT_EQ(custom->put_ActiveCustomDictionary(d.p), S_OK);
  }
  Ptr<Word::_Document> doc;
  NewDocument(&doc);
  // Both existing files contain "grosz", so reading either of them as text would remove the error
  // expected here.
  EXPECT_EQ(Check(doc.p, u"Haus grosz", 1031), (std::vector<Error>{{"grosz", 5, 10}}));
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_EQ(officetest::ReadFile(binary), binaryBytes);
}

TEST_F(WordSpeller, DictionaryNamesStayInTheProofingFolderAndAFailedSaveKeepsTheList) {
  auto custom = Custom();
  ASSERT_EQ(custom->ClearAll(), S_OK);
  struct Case {
    const char16_t *name;
    HRESULT expected;
  };
  // Both kinds of slash are tried. A name may step into a folder and out again, as
  // "sub\..\other.dic" does, since it still ends up in the proofing folder;
  // "sub/../../escaped.dic" climbs one level higher and is refused. A line break is refused as
  // well: the saved list holds one path per line.
  const Case cases[] = {
      {u"mine.dic", S_OK},
      {u"sub\\..\\other.dic", S_OK},
      {u"..\\escaped.dic", E_INVALIDARG},
      {u"sub/../../escaped.dic", E_INVALIDARG},
      {u"", E_INVALIDARG},
      {u"two\nlines.dic", E_INVALIDARG},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(qv::ToUtf8(c.name));
    Ptr<Word::Dictionary> d;
    BSTR p = SysAllocString(c.name);
    EXPECT_EQ(custom->Add(p, d.Out()), c.expected);
    SysFreeString(p);
    if (c.expected != S_OK) continue;
    BSTR folder = nullptr;
    EXPECT_EQ(d->get_Path(&folder), S_OK);
    // The folder is compared in its normal form, so "sub\.." must be resolved by the time the path
    // is reported.
    EXPECT_EQ(qv::ToUtf8(Take(folder)), ProofingFolder().lexically_normal().string());
  }
  long count = 0;
  EXPECT_EQ(custom->get_Count(&count), S_OK);
  EXPECT_EQ(count, 2);
  EXPECT_FALSE(std::filesystem::exists(ProofingFolder() / "mine.dic"));  // named, not made

  // The list cannot be saved: the call fails and the list stays as it was, on disk too.
  std::string before = officetest::ReadFile(ListFile());
  // Without write permission on the list the save fails, which both Add and ClearAll must report
  // while leaving the two entries in memory.
  ASSERT_EQ(chmod(ListFile().c_str(), 0444), 0);
  Ptr<Word::Dictionary> d;
  BSTR p = SysAllocString(u"third.dic");
  EXPECT_FALSE(SUCCEEDED(custom->Add(p, d.Out())));
  SysFreeString(p);
  EXPECT_EQ(custom->ClearAll(), E_FAIL);
  EXPECT_EQ(custom->get_Count(&count), S_OK);
  EXPECT_EQ(count, 2);
  // Writable again before the comparison, whatever its outcome, so the file is not left read-only.
  chmod(ListFile().c_str(), 0644);
  EXPECT_EQ(officetest::ReadFile(ListFile()), before);
}

TEST_F(WordSpeller, ADamagedListIsReadAsEmpty) {
  std::filesystem::create_directories(ProofingFolder());
  // The cut list still names one dictionary, so a reader that took what it could get would count 1
  // instead of 0.
  officetest::WriteFile(ListFile(), "Quorvix custom dictionaries 1\nactive 0\n/x/a.dic\n");  // cut before its end
  long count = -1;
  EXPECT_EQ(Custom()->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
}

// ---- the Spelling and Grammar dialog ----

// The office speller's centring: the first new visible captioned pop-up, centred on the owner.
struct Centring {
  RECT owner{100, 100, 700, 500};
  HWND found = nullptr;
  RECT before{}, after{};
  std::u16string title;
  // Stays -1 if the list was not asked, which differs from an empty list.
  int words = -1;
  bool callerPumped = false;
};

bool CaptionedPopup(HWND w) {
  // The mask also holds the WS_CHILD bit, which has to be clear, and both bits of WS_CAPTION,
  // which have to be set; a window with just a border does not pass.
  return (GetWindowLongW(w, GWL_STYLE) & 0xD0C00000) == (WS_POPUP | WS_VISIBLE | WS_CAPTION);
}

// The vector travels through the callback's LPARAM, as a lambda with captures could not serve as
// the callback. Returning TRUE keeps the enumeration going.
std::vector<HWND> Popups() {
  std::vector<HWND> out;
  EnumWindows(
      [](HWND w, LPARAM l) -> BOOL {
        if (CaptionedPopup(w)) reinterpret_cast<std::vector<HWND> *>(l)->push_back(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&out));
  return out;
}

// From the range above WM_APP, which is left to applications, so no system message can be mistaken
// for the probe.
constexpr UINT kProbe = WM_APP + 7;

TEST_F(WordSpeller, SpellingDialogIsFoundCentredAndClosedWhileTheCallerPumps) {
  Ptr<Word::_Document> doc;
  NewDocument(&doc);
  Check(doc.p, u"Hauss ist grosz", 1031);
  EXPECT_EQ(doc->put_SpellingChecked(VARIANT_FALSE), S_OK);
  EXPECT_EQ(doc->put_GrammarChecked(VARIANT_FALSE), S_OK);
  VARIANT_BOOL checked = VARIANT_TRUE;
  EXPECT_EQ(doc->get_SpellingChecked(&checked), S_OK);
  EXPECT_EQ(checked, VARIANT_FALSE);
  EXPECT_EQ(app_->put_WindowState(2), S_OK);

  // A window of the calling thread: the dialog's helper sends it a message, which only a
  // caller that dispatches its messages answers.
  static std::atomic<bool> probed{false};
  probed = false;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == kProbe) {
      probed = true;
      return 42;
    }
    return DefWindowProcW(h, m, w, l);
  };
  wc.lpszClassName = u"QvSpellerTestCaller";
  RegisterClassExW(&wc);
  HWND caller = CreateWindowExW(0, u"QvSpellerTestCaller", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(caller);

  Centring c;
  // Taken before the dialog opens, so a captioned pop-up that was already there is not mistaken
  // for it.
  std::vector<HWND> start = Popups();
  // Show below holds the test's thread until the dialog closes, so finding, moving and closing it
  // has to happen on a second thread. It looks every 10 milliseconds, up to 500 times, and ends
  // early if nothing turns up.
  std::thread centerer([&] {
    for (int i = 0; i < 500 && !c.found; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      for (HWND w : Popups())
        if (std::find(start.begin(), start.end(), w) == start.end()) {
          c.found = w;
          break;
        }
    }
    if (!c.found) return;
    GetWindowRect(c.found, &c.before);
    // Half the difference of the edge sums is the distance between the centres. For a dialog from
    // 50 to 350 the sum is 400, the owner's is 800, so dx is 200 and the dialog lands at 250 to
    // 550, centred on 400.
    int dx = ((c.owner.left + c.owner.right) - (c.before.left + c.before.right)) >> 1;
    int dy = ((c.owner.top + c.owner.bottom) - (c.before.top + c.before.bottom)) >> 1;
    SetActiveWindow(c.found);
    SetWindowPos(c.found, HWND_TOPMOST, c.before.left + dx, c.before.top + dy, 0, 0,
                 SWP_NOSIZE | SWP_SHOWWINDOW | SWP_ASYNCWINDOWPOS);
    // SWP_ASYNCWINDOWPOS posts the move to the dialog's thread instead of waiting for it, so the
    // new position is awaited here for about two seconds at most.
    for (int i = 0; i < 200; ++i) {
      GetWindowRect(c.found, &c.after);
      if (c.after.left != c.before.left || c.after.top != c.before.top) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    WCHAR title[64] = {};
    GetWindowTextW(c.found, title, 64);
    c.title = title;
    c.words = int(SendMessageW(GetDlgItem(c.found, qv::word::kWordList), LB_GETCOUNT, 0, 0));
    DWORD_PTR answer = 0;
    // The window belongs to the thread inside Show, so an answer arrives only if Show dispatches
    // messages. The timeout keeps a caller that does not from hanging the test, and 42 tells the
    // probe's own answer from the 0 of DefWindowProcW.
    c.callerPumped = SendMessageTimeoutW(caller, kProbe, 0, 0, SMTO_NORMAL, 5000, &answer) && answer == 42;
    // Posted, not sent, so this thread need not wait until the dialog has dealt with its closing.
    PostMessageW(c.found, WM_COMMAND, IDCANCEL, 0);
  });

  Ptr<Word::Dialogs> dialogs;
  ASSERT_EQ(app_->get_Dialogs(dialogs.Out()), S_OK);
  Ptr<Word::Dialog> dialog;
  ASSERT_EQ(dialogs->Item(Word::wdDialogToolsSpellingAndGrammar, dialog.Out()), S_OK);
  VARIANT none = Missing();
  // A value that Show is not expected to give, so the later check for 0 proves that the result was
  // written.
  long result = -99;
  auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(dialog->Show(&none, &result), S_OK);
  auto took = std::chrono::steady_clock::now() - began;
  // Joined before anything in c is read, and before the caller window is destroyed, because the
  // thread still sends its probe there.
  centerer.join();
  DestroyWindow(caller);

  ASSERT_TRUE(c.found) << "no new captioned pop-up appeared";
  EXPECT_EQ(qv::ToUtf8(c.title), "Spelling and Grammar");
  EXPECT_EQ(GetWindow(c.found, GW_OWNER), nullptr);
  EXPECT_EQ(c.words, 2);  // "Hauss" and "grosz"
  // Centred on the owner as the office speller moves it.
  EXPECT_EQ(c.after.left, c.before.left + (((c.owner.left + c.owner.right) - (c.before.left + c.before.right)) >> 1));
  EXPECT_EQ(c.after.top, c.before.top + (((c.owner.top + c.owner.bottom) - (c.before.top + c.before.bottom)) >> 1));
  EXPECT_EQ(c.after.right - c.after.left, c.before.right - c.before.left);
  EXPECT_TRUE(c.callerPumped);
  EXPECT_TRUE(probed.load());
  EXPECT_EQ(result, 0);
  // A dialog that nobody drives closes by itself, as the next test shows. Staying under that limit
  // proves that the cancel command did it.
  EXPECT_LT(took, std::chrono::milliseconds(qv::word::kUndrivenMilliseconds));  // closed by the button
  EXPECT_FALSE(IsWindow(c.found));

  // Only the spelling dialog is offered.
  EXPECT_EQ(dialogs->Item(80, dialog.Out()), E_NOTIMPL);
}

TEST_F(WordSpeller, UndrivenHeadlessSpellingDialogClosesAndSaysSo) {
  auto log = std::filesystem::path(qvtest::Home()) / "logs/platform.log";
  std::error_code ec;
  // An older log could already hold the message searched for at the end.
  std::filesystem::remove(log, ec);
  Ptr<Word::Dialogs> dialogs;
  ASSERT_EQ(app_->get_Dialogs(dialogs.Out()), S_OK);
  Ptr<Word::Dialog> dialog;
  ASSERT_EQ(dialogs->Item(828, dialog.Out()), S_OK);
  long result = -99;
  EXPECT_EQ(dialog->Show(nullptr, &result), S_OK);
  EXPECT_EQ(result, 0);
  EXPECT_NE(officetest::ReadFile(log).find("\"Spelling and Grammar\" was closed"), std::string::npos);
}

// ---- documents left behind ----

TEST_F(WordSpeller, CloseAndQuitWithEmptyArgumentsLeaveNoDocument) {
  Ptr<Word::Documents> documents;
  ASSERT_EQ(app_->get_Documents(documents.Out()), S_OK);
  Ptr<Word::_Document> a, b;
  NewDocument(&a);
  NewDocument(&b);
  long count = 0;
  EXPECT_EQ(documents->get_Count(&count), S_OK);
  EXPECT_EQ(count, 2);
  // The changes are given up explicitly, so closing has nothing to ask.
  VARIANT discard = Long(Word::wdDoNotSaveChanges);
  EXPECT_EQ(a->Close(&discard, nullptr, nullptr), S_OK);
  EXPECT_EQ(documents->get_Count(&count), S_OK);
  EXPECT_EQ(count, 1);
  Ptr<Word::Characters> gone;
  EXPECT_EQ(a->get_Characters(gone.Out()), E_FAIL);  // the closed document answers nothing

  // A document with a file, changed: Quit with three empty arguments discards without asking.
  auto path = folder_ / "kept.rtf";
  const std::string original = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard Text\\par}";
  officetest::WriteFile(path, original);
  Check(b.p, u"changed", 1033);
  VARIANT e1, e2, e3;
  VariantInit(&e1);
  VariantInit(&e2);
  VariantInit(&e3);
  EXPECT_EQ(app_->Quit(&e1, &e2, &e3), S_OK);
  // The collection was fetched before Quit and is still held; its calls fail with an error instead
  // of reaching an application that has ended.
  EXPECT_EQ(documents->get_Count(&count), RPC_E_DISCONNECTED);
  EXPECT_EQ(officetest::ReadFile(path), original);
  Ptr<Word::Documents> after;
  EXPECT_EQ(app_->get_Documents(after.Out()), RPC_E_DISCONNECTED);
}

TEST_F(WordSpeller, AWorkerThatShowsWordOwnsNoWindow) {
  DWORD worker = 0;
  std::thread t([&] {
    worker = GetCurrentThreadId();
    EXPECT_EQ(app_->put_Visible(VARIANT_TRUE), S_OK);
  });
  // Windows destroys a thread's windows when the thread ends. Waiting for the worker first makes
  // the search below meaningful: a frame created on it would be gone. The join also makes its
  // thread id safe to read.
  t.join();
  HWND frame = FindWindowW(qv::word::kWindowClass, nullptr);
  ASSERT_TRUE(frame);
  EXPECT_NE(GetWindowThreadProcessId(frame, nullptr), worker);
  EXPECT_TRUE(IsWindow(frame));  // the worker ended; the window lives on its own thread
  VARIANT_BOOL visible = VARIANT_FALSE;
  EXPECT_EQ(app_->get_Visible(&visible), S_OK);
  EXPECT_EQ(visible, VARIANT_TRUE);
  EXPECT_EQ(app_->Quit(nullptr, nullptr, nullptr), S_OK);
}

TEST_F(WordSpeller, MembersByNameAnswerAsTheEarlyBoundOnes) {
  IDispatch *byName = nullptr;
  ASSERT_EQ(app_->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&byName)), S_OK);
  // "customdictionaries" is written in small letters on purpose: names are looked up without
  // regard to case, as late-bound callers expect.
  const char16_t *names[] = {u"Documents", u"customdictionaries", u"Dialogs", u"Visible", u"WindowState", u"Quit"};
  for (const char16_t *n : names) {
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR name = const_cast<LPOLESTR>(n);
    EXPECT_EQ(byName->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK) << qv::ToUtf8(n);
  }
  byName->Release();
}

// ---- the switch ----

TEST(WordSpellerSwitch, AbsentAndFailingWordAreReportedAsTheSpellerExpects) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  CLSID clsid{};
  setenv("QUORVIX_OFFICE", "word=absent", 1);
  EXPECT_EQ(CLSIDFromProgID(u"Word.Application", &clsid), CO_E_CLASSSTRING);
  // Unlike "absent", this leaves the class registered: its name resolves, and the failure comes
  // when the object is created.
  setenv("QUORVIX_OFFICE", "word=fail", 1);
  ASSERT_EQ(CLSIDFromProgID(u"Word.Application", &clsid), S_OK);
  IUnknown *unknown = nullptr;
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void **>(&unknown)),
            CO_E_SERVER_EXEC_FAILURE);
  EXPECT_EQ(unknown, nullptr);
  // Cleared so that tests running later in this process find Word again.
  unsetenv("QUORVIX_OFFICE");
  CoUninitialize();
}

}  // namespace
