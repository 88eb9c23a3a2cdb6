// The word processor stand-in's custom dictionaries: arbitrary bytes as a word list (the file
// added to the custom dictionaries and made active once; a custom list is read at each look),
// then the misspellings of a fixed German text found (the platform's German dictionary). The
// custom list only takes errors away, each error is a word of the text at its place, a second
// look gives the same, and the file stays unwritten.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <office/word.h>
#include <string>
#include <vector>
#include <win32/wstring.h>

#include "objects.h"

namespace {

// Owns one COM reference and releases it at the end of the scope. Don't copy it: the implicit copy
// would hold the same pointer without an AddRef, and both destructors would release it.
template <class T>
struct Ptr {
  T *p = nullptr;
  ~Ptr() {
    if (p) p->Release();
  }
  // Drops the old reference before handing out the slot, so one Ptr can be filled twice, as range
  // is in Shared.
  T **Out() {
    if (p) p->Release();
    p = nullptr;
    return &p;
  }
  T *operator->() const { return p; }
};

const char16_t kText[] =
    u"Das Haus ist grosz und der Baumm steht vor dem Hauss. Quorvix prüft ÜBERSETZUNGEN, 42 Wörter und x1y.";

// Offsets are half-open and count UTF-16 units from the start of the story. Equality takes in the
// place as well as the word, so the same misspelling elsewhere is a different error.
struct Found {
  long start, end;
  std::u16string text;
  bool operator==(const Found &) const = default;
};

std::vector<Found> Errors(Word::_Document *doc) {
  std::vector<Found> out;
  Ptr<Word::ProofreadingErrors> errors;
  if (doc->get_SpellingErrors(errors.Out()) != S_OK) std::abort();
  long count = 0;
  if (errors->get_Count(&count) != S_OK) std::abort();
  // Office collections count from 1, so the last index is count itself.
  for (long i = 1; i <= count; ++i) {
    Ptr<Word::Range> r;
    if (errors->Item(i, r.Out()) != S_OK) std::abort();
    Found f{};
    BSTR t = nullptr;
    r->get_Start(&f.start);
    r->get_End(&f.end);
    r->get_Text(&t);
    f.text = t ? std::u16string(t, SysStringLen(t)) : std::u16string();
    SysFreeString(t);
    out.push_back(f);
  }
  return out;
}

struct Session {
  Ptr<Word::_Application> app;
  Ptr<Word::_Document> doc;
  Ptr<Word::Dictionaries> custom;
  std::vector<Found> plain;  // without custom words
  std::string path;
};

// Built at the first input and kept for the later ones. It is never deleted, so no COM object is
// released during process exit.
Session &Shared() {
  static Session *s = [] {
    auto *session = new Session;
    IDispatch *d = qv::word::NewApplication();
    d->QueryInterface(IID__Application, reinterpret_cast<void **>(session->app.Out()));
    d->Release();
    Ptr<Word::Documents> documents;
    session->app->get_Documents(documents.Out());
    VARIANT missing;
    VariantInit(&missing);
    // COM's form for an optional argument left out.
    missing.vt = VT_ERROR;
    missing.scode = DISP_E_PARAMNOTFOUND;
    VARIANT other = missing;
    documents->Add(&missing, &other, session->doc.Out());
    Ptr<Word::Range> range;
    VARIANT s, e;
    VariantInit(&s);
    VariantInit(&e);
    s.vt = e.vt = VT_I4;
    s.lVal = 0;
    e.lVal = 0;
    session->doc->Range(&s, &e, range.Out());
    BSTR text = SysAllocString(kText);
    range->put_Text(text);
    SysFreeString(text);
    // The array size includes the closing null, hence the minus one. The range is fetched again so
    // that the language covers the whole inserted text.
    e.lVal = long(sizeof kText / sizeof kText[0] - 1);
    session->doc->Range(&s, &e, range.Out());
    range->put_LanguageID(1031);
    session->app->get_CustomDictionaries(session->custom.Out());
    // The baseline has to be taken with no custom list active, so this and Errors come before Add.
    session->custom->ClearAll();
    session->plain = Errors(session->doc.p);
    // LLVMFuzzerInitialize must have set the variable, as a null from getenv can't become a
    // string.
    session->path = std::string(std::getenv("QUORVIX_HOME")) + "/custom.dic";
    Ptr<Word::Dictionary> dictionary;
    BSTR name = SysAllocString(qv::FromUtf8(session->path).c_str());
    if (session->custom->Add(name, dictionary.Out()) != S_OK) std::abort();
    SysFreeString(name);
    if (session->custom->put_ActiveCustomDictionary(dictionary.p) != S_OK) std::abort();
    return session;
  }();
  return *s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  std::string pattern = (std::filesystem::temp_directory_path() / "qvfuzz-customdict-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  setenv("QUORVIX_HOME", pattern.c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Session &s = Shared();
  std::string bytes(reinterpret_cast<const char *>(data), size);
  std::FILE *f = std::fopen(s.path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);

  // The document's text is the same for each input and only the list changes, so the earlier
  // spelling result has to be dropped.
  s.doc->put_SpellingChecked(VARIANT_FALSE);
  std::vector<Found> found = Errors(s.doc.p);
  if (Errors(s.doc.p) != found) std::abort();
  std::u16string text(kText);
  size_t next = 0;
  // Both lists are walked in order. With plain errors A, B, C and found A, C, next goes to 1,
  // skips B, matches C and ends at 3. Found C, A aborts, since nothing is left after C.
  for (const Found &e : found) {
    if (e.start < 0 || e.end > long(text.size()) || e.start >= e.end) std::abort();
    if (text.substr(size_t(e.start), size_t(e.end - e.start)) != e.text) std::abort();
    while (next < s.plain.size() && !(s.plain[next] == e)) ++next;  // a subsequence of the plain errors
    if (next == s.plain.size()) std::abort();
    ++next;
  }
  long count = 0;
  if (s.custom->get_Count(&count) != S_OK || count != 1) std::abort();

  std::string after;
  if (std::FILE *r = std::fopen(s.path.c_str(), "rb")) {
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, r)) > 0) after.append(buffer, got);
    std::fclose(r);
  }
  // An unreadable file leaves this empty, which passes only for empty input.
  if (after != bytes) std::abort();
  return 0;
}
