// Application, Documents and Document.
#include "objects.h"

#include "objectbase.h"

namespace qv::word {
namespace {

// ---- Document ----

std::string AbsolutePath(const std::u16string &name) {
  if (name.empty()) Refuse(u"The file name is not valid.");
  std::error_code ec;
  // A relative name is resolved against the process's current directory at the time of the call,
  // so a later change of directory does not move the document.
  std::filesystem::path path = std::filesystem::absolute(qv::ToUtf8(name), ec);
  if (ec) Refuse(u"The file name is not valid.");
  // Folds "." and ".." by text alone, so the file need not exist yet: /tmp/a/../b.rtf becomes
  // /tmp/b.rtf. Symbolic links are left as they are, which is why SameFile compares the files
  // themselves.
  return path.lexically_normal().string();
}

// Two names are one file when device and inode agree, so links and different spellings are
// recognised. If either file cannot be looked up, such as a SaveAs target that does not exist yet,
// the paths are compared as text.
bool SameFile(const std::string &a, const std::string &b) {
  struct stat sa{}, sb{};
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return a == b;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

// Cuts after the last slash of either kind: C:\docs\a.doc gives a.doc, and a name without a slash
// comes back whole.
std::u16string LastName(const std::u16string &path) {
  size_t cut = path.find_last_of(u"/\\");
  return cut == std::u16string::npos ? path : path.substr(cut + 1);
}

namespace {

// Carries WriteFile's arguments through the untyped context pointer of the save callback and
// brings the converter's message back. The pointers are borrowed from WriteFile's caller and are
// good only during that call.
struct SaveJob {
  const std::string *bytes;
  const WordFormat *convert;  // null: the bytes as they are
  std::u16string error;
};

bool WriteAll(const std::string &path, const std::string &bytes) {
  std::FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Written data may still sit in the stream's buffer, so a full disk can show up only at the
  // flush or the close. Both calls stand before "&& ok" so that they run after an earlier failure
  // too, and the file is closed on every path.
  ok = std::fflush(f) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

// Called back by QvSaveFileSafely with the name of a temporary file to fill. A plain failure
// leaves job->error empty, and WriteFile then gives its general message; a failed conversion
// leaves the converter's own.
HRESULT WriteBytes(LPCWSTR temp, void *context) {
  auto *job = static_cast<SaveJob *>(context);
  try {
    std::string target = qv::ToUtf8(temp);
    if (!job->convert) return WriteAll(target, *job->bytes) ? S_OK : E_FAIL;
    // RTF beside the temporary file, converted into it.
    std::string rtf = target + ".rtf";
    if (!WriteAll(rtf, *job->bytes)) {
      // A failed write may have left part of the file behind.
      std::remove(rtf.c_str());
      return E_FAIL;
    }
    // The converter reports by text, and an empty text means success. The RTF is removed on either
    // outcome, before the result is looked at.
    job->error = office::Convert(rtf, job->convert->extension, job->convert->filter, target);
    std::remove(rtf.c_str());
    return job->error.empty() ? S_OK : E_FAIL;
  } catch (...) {
    // An exception must not pass through the function that called this callback, so it is turned
    // into a message and a failure code.
    job->error = u"The document could not be written.";
    return E_FAIL;
  }
}

void WriteFile(const std::string &path, const std::string &bytes, const WordFormat *convert = nullptr) {
  struct stat st{};
  // The folder test and the converter test both come before the save begins, so these refusals
  // leave the target untouched and can name their reason.
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) Refuse(u"A folder has that name.");
  if (convert && !office::ConverterAvailable())
    Refuse(u"Word documents are written only through the converter (HKCU\\Software\\Quorvix\\Office, Converter).");
  SaveJob job{&bytes, convert, {}};
  HRESULT hr = QvSaveFileSafely(qv::FromUtf8(path).c_str(), WriteBytes, &job);
  if (FAILED(hr)) Refuse(job.error.empty() ? u"The document could not be saved." : job.error);
}

// Word's SaveAs formats the stand-in writes.
enum : int32_t { kFormatDocument = 0, kFormatText = 2, kFormatRtf = 6, kFormatUnicodeText = 7, kFormatXml = 12, kFormatDocx = 16 };

// Null for text and RTF, which tells WriteFile to write the bytes as they are. The two Word
// origins keep their content as RTF in memory and need the converter on each save.
const WordFormat *OriginFormat(Origin origin) {
  return origin == Origin::Doc ? &kDocFormat : origin == Origin::Docx ? &kDocxFormat : nullptr;
}

// A thin handle on a shared Doc. Several handles can stand for one document and see the same
// state; a handle that outlives Close still keeps its Doc, but its calls are refused.
class DocumentObject : public Base {
 public:
  DocumentObject(const Context &context, std::shared_ptr<Doc> doc) : Base(context), doc_(std::move(doc)) {}

 protected:
  std::span<const Member> Members() const override {
    // Maps the names to the numbers that Run switches on. A member needs both an entry here and a
    // case there; a number without a case ends in NoMember.
    static const Member kMembers[] = {
        {u"FullName", kFullName, 0}, {u"Name", kName, 0},           {u"Saved", kSaved, 0},
        {u"Save", kSave, 0},         {u"SaveAs", kSaveAs, 11},      {u"Range", kRange, 2},
        {u"Content", kContent, 0},   {u"Bookmarks", kBookmarks, 0}, {u"Activate", kActivate, 0},
        {u"Close", kClose, 3},       {u"ReadOnly", kReadOnly, 0},   {u"Application", kApplication, 0},
        {u"ActiveWindow", kActiveWindow, 0}, {u"Characters", kCharacters, 0},
        {u"SpellingErrors", kSpellingErrors, 0}, {u"SpellingChecked", kSpellingChecked, 0},
        {u"GrammarChecked", kGrammarChecked, 0}};
    return kMembers;
  }
  void Run(DISPID id, bool put, const Args &args, VARIANT *result) override {
    CheckOpen(*doc_);
    // Puts to the other members are turned away before the switch, so only the cases of these
    // three need to look at put.
    if (put && id != kSaved && id != kSpellingChecked && id != kGrammarChecked)
      Refuse(u"The property cannot be set.", DISP_E_MEMBERNOTFOUND);
    Doc &doc = *doc_;
    switch (id) {
      case kCharacters: return SetObject(result, NewCharacters(context_, doc_));
      case kSpellingErrors: return SetObject(result, NewSpellingErrors(context_, doc_));
      case kSpellingChecked:
        if (!put) return SetBool(result, doc.spellingChecked);
        doc.spellingChecked = Args::AsBool(args.Value());
        if (!doc.spellingChecked) doc.spellCache.valid = false;  // checked again at the next look
        return;
      case kGrammarChecked:
        if (!put) return SetBool(result, doc.grammarChecked);
        doc.grammarChecked = Args::AsBool(args.Value());
        return;
      case kFullName: return SetText(result, doc.fullName);
      case kName: return SetText(result, doc.name);
      case kReadOnly: return SetBool(result, doc.readOnly);
      case kSaved:
        if (put) doc.saved = Args::AsBool(args.Value());
        else SetBool(result, doc.saved);
        return;
      case kSave: return Save();
      case kSaveAs: return SaveAs(args);
      case kRange: {
        // For a story of 10 characters, no arguments give 0 to 10, (2, 50) gives 2 to 10, and (7,
        // 3) gives 7 to 7, because an end before the start is raised to it.
        int32_t start = args.Has(0) ? Position(doc, args.Long(0)) : 0;
        int32_t end = args.Has(1) ? Position(doc, args.Long(1)) : doc.model.Length();
        return SetObject(result, NewRange(context_, doc_, doc.Anchor(start, std::max(start, end))));
      }
      case kContent: return SetObject(result, NewRange(context_, doc_, doc.Anchor(0, doc.model.Length())));
      case kBookmarks: return SetObject(result, NewBookmarks(context_, doc_, false));
      case kActivate: return Bring(app(), doc_);
      case kClose: return Close(args);
      case kApplication: return SetObject(result, NewApplicationObject(context_));
      case kActiveWindow: return SetObject(result, NewWindow(context_, doc_));
      default: NoMember();
    }
  }

 public:
  // Writes the document back to its own file in the format it came from. It is static and public
  // because Application's Quit uses it too, without a document object.
  static void SaveOwn(Doc &doc) {
    if (doc.path.empty()) Refuse(u"A new document is saved with SaveAs.");
    if (doc.readOnly) Refuse(u"The document was opened read-only; it is not saved over its file.");
    if (doc.saved) return;  // unchanged: the file stays as it is
    std::string bytes;
    std::u16string why;
    // The bytes are made in full before WriteFile is called, so a document that cannot be turned
    // into bytes leaves the file alone.
    if (!DocumentBytes(doc.model, &bytes, &why)) Refuse(why);
    WriteFile(doc.path, bytes, OriginFormat(doc.origin));
    // Set only after the write succeeded; a refusal in WriteFile throws past this line and the
    // document still counts as changed.
    doc.saved = true;
  }

 private:
  void Save() { SaveOwn(*doc_); }

  // Builds the result on a copy of the model and changes the document only after the file is
  // written, so any refusal on the way leaves it with its old content, path and format.
  void SaveAs(const Args &args) {
    Doc &doc = *doc_;
    std::u16string given = args.Text(0);
    std::string path = AbsolutePath(given);
    // A new document has no path and so cannot be its own target. For a read-only one, another
    // spelling of or link to the same file is caught as well.
    bool itself = !doc.path.empty() && SameFile(path, doc.path);
    if (itself && doc.readOnly) Refuse(u"The document was opened read-only; it is not saved over its file.");
    // Without a format argument the document keeps its present format. The file name's extension
    // plays no part: a text document saved as b.rtf with no format is still written as text.
    int32_t own = doc.origin == Origin::Text ? kFormatText
                  : doc.origin == Origin::Doc ? kFormatDocument
                  : doc.origin == Origin::Docx ? kFormatDocx
                                               : kFormatRtf;
    int32_t format = args.Has(1) ? args.Long(1) : own;
    Document model = doc.model;
    std::string bytes;
    std::u16string why;
    Origin origin = doc.origin;
    switch (format) {
      case kFormatRtf:
      case kFormatDocument:
      case kFormatXml:
      case kFormatDocx:
        if (model.kind == Kind::Text) {
          // A text document has no RTF bytes yet, so its story is written out as RTF and read
          // back. The copy then is an RTF document whose bytes can be saved or converted.
          std::string rtf = StoryAsRtf(model);
          ReadRtfDocument(std::move(rtf), &model, nullptr);
        }
        bytes = model.bytes;
        // The chosen origin picks the converter's filter in WriteFile below and also the format of
        // later saves. Formats 12 and 16 both become Docx, so 12 too is written as a .docx file.
        origin = format == kFormatRtf ? Origin::Rtf : format == kFormatDocument ? Origin::Doc : Origin::Docx;
        break;
      case kFormatText:
      case kFormatUnicodeText:
        if (model.kind != Kind::Text) Refuse(u"An RTF document is saved as RTF or a Word document.", E_NOTIMPL);
        origin = Origin::Text;
        // Format 7 changes the encoding on the copy, which becomes the document's own after the
        // save; format 2 keeps the encoding the text already has.
        if (format == kFormatUnicodeText) model.encoding = TextEncoding::Utf16Le;
        if (!DocumentBytes(model, &bytes, &why)) Refuse(why);
        break;
      default: Refuse(u"The file format is not one of those the document is saved in.", E_NOTIMPL);
    }
    WriteFile(path, bytes, OriginFormat(origin));
    // From here on the document stands for the new file. Clearing readOnly fits that: the file it
    // was opened read-only from was refused as a target above, so later saves go elsewhere.
    doc.model = std::move(model);
    doc.origin = origin;
    doc.path = path;
    doc.fullName = given;
    doc.name = LastName(given);
    doc.readOnly = false;
    doc.saved = true;
    ++doc.revision;
  }

  // Without an argument the changes are discarded. Saving comes before anything is closed, so a
  // refused save leaves the document open and listed.
  void Close(const Args &args) {
    int32_t save = args.Has(0) ? args.Long(0) : 0;
    if (save != 0 && save != -1) Refuse(u"Close either saves (-1) or discards (0) the changes; there is no prompt.", E_NOTIMPL);
    if (save == -1 && !doc_->path.empty()) SaveOwn(*doc_);
    // Other objects may still hold this Doc; the flag makes their calls fail in CheckOpen once it
    // has left the list.
    doc_->closed = true;
    auto &docs = app().docs;
    docs.erase(std::remove(docs.begin(), docs.end(), doc_), docs.end());
    // The last document in the list takes over. With A, B and C open and B active, closing B makes
    // C active; closing a document that is not active changes nothing here.
    if (app().active == doc_) app().active = docs.empty() ? nullptr : docs.back();
  }

  std::shared_ptr<Doc> doc_;
};

// Each method only names its number and the interface wanted back; checks and work stay in
// DocumentObject::Run, so both kinds of callers get the same behaviour.
class DocumentDual final : public Dual<DocumentObject, Word::_Document, IID__Document> {
 public:
  using Dual::Dual;
  HRESULT get_Characters(Word::Characters **characters) override {
    return EarlyObject(kCharacters, {}, IID_Characters, characters);
  }
  HRESULT Range(VARIANT *start, VARIANT *end, Word::Range **range) override {
    return EarlyObject(kRange, {ArgOf(start), ArgOf(end)}, IID_Range, range);
  }
  HRESULT get_SpellingErrors(Word::ProofreadingErrors **errors) override {
    return EarlyObject(kSpellingErrors, {}, IID_ProofreadingErrors, errors);
  }
  HRESULT get_SpellingChecked(VARIANT_BOOL *checked) override { return EarlyBool(kSpellingChecked, checked); }
  HRESULT put_SpellingChecked(VARIANT_BOOL checked) override { return EarlyPut(kSpellingChecked, BoolArg(checked)); }
  HRESULT get_GrammarChecked(VARIANT_BOOL *checked) override { return EarlyBool(kGrammarChecked, checked); }
  HRESULT put_GrammarChecked(VARIANT_BOOL checked) override { return EarlyPut(kGrammarChecked, BoolArg(checked)); }
  HRESULT Close(VARIANT *saveChanges, VARIANT *originalFormat, VARIANT *routeDocument) override {
    // All three arguments are passed on, but DocumentObject's Close reads only the first.
    return Early(kClose, false, {ArgOf(saveChanges), ArgOf(originalFormat), ArgOf(routeDocument)}, nullptr);
  }
};

}  // namespace

Dispatch *NewDocument(const Context &context, std::shared_ptr<Doc> doc) {
  return new DocumentDual(context, std::move(doc));
}

namespace {

// ---- Documents ----

std::string ReadWholeFile(const std::string &path) {
  struct stat st{};
  // Only regular files pass, since a folder or a pipe has no fixed content to read. The size is
  // checked before reading, so an oversized file is refused without being loaded.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) Refuse(u"The file cannot be found.");
  if (size_t(st.st_size) > kMaxDocumentBytes) Refuse(u"The file is too large.");
  std::ifstream in(path, std::ios::binary);
  if (!in) Refuse(u"The file cannot be read.");
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) Refuse(u"The file cannot be read.");
  return bytes;
}

bool LooksLikeWordFile(std::string_view bytes) {
  // A file shorter than the signature needs no test of its own: substr returns what there is, and
  // the shorter piece compares unequal. Only the first bytes count, so whether it is a document at
  // all is left to the converter.
  return bytes.substr(0, 4) == "PK\x03\x04" || bytes.substr(0, 8) == "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
}

// A Word file through the converter into RTF.
void ReadWordFile(const std::string &path, const std::string &bytes, Doc *doc) {
  if (!office::ConverterAvailable())
    Refuse(u"Word documents are read only through the converter (HKCU\\Software\\Quorvix\\Office, Converter).");
  std::string rtf;
  std::u16string why = office::ConvertToBytes(path, "rtf", "Rich Text Format", &rtf, kMaxDocumentBytes);
  if (!why.empty()) Refuse(why);
  if (!ReadRtfDocument(std::move(rtf), &doc->model, &why)) Refuse(u"The converter gave no RTF document.");
  // Two bytes are enough to tell the formats apart, because both places that call this have
  // already tested for the full signatures. The origin decides which format a later save converts
  // back to.
  doc->origin = bytes.substr(0, 2) == "PK" ? Origin::Docx : Origin::Doc;
}

enum : int32_t { kOpenAuto = 0, kOpenDocument = 1, kOpenRtf = 3, kOpenText = 4, kOpenUnicodeText = 5 };

// Keeps no list of its own: each call works on the application's docs, so all objects of this kind
// show the same documents in the order they were added.
class DocumentsObject : public Base {
 public:
  using Base::Base;

 protected:
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {{u"_Default", DISPID_VALUE, 1}, {u"Item", kItem, 1}, {u"Count", kCount, 0},
                                      {u"Add", kAdd, 4},              {u"Open", kOpen, 16}, {u"Application", kApplication, 0}};
    return kMembers;
  }
  void Run(DISPID id, bool put, const Args &args, VARIANT *result) override {
    if (put) NoMember();
    auto &docs = app().docs;
    switch (id) {
      case kCount: return SetLong(result, int32_t(docs.size()));
      case DISPID_VALUE:
      case kItem: {
        if (!args.Has(0)) Refuse(u"Name a document or give its number.", DISP_E_PARAMNOTFOUND);
        // VT_BYREF is masked off so that a string passed by reference counts as a string. The type
        // decides the lookup: the text "2" is searched as a name, while the number 2 is a
        // position.
        if (VARTYPE(args.At(0).vt & ~VT_BYREF) == VT_BSTR) {
          std::u16string name = args.Text(0);
          for (auto &d : docs)
            if (SameName(d->name, name) || SameName(d->fullName, name)) return SetObject(result, NewDocument(context_, d));
          Refuse(u"The requested member of the collection does not exist.", DISP_E_BADINDEX);
        }
        int32_t index = args.Long(0);
        // Positions start at 1. Testing for less than 1 first keeps a negative number from turning
        // into a huge one in the cast; with 3 documents, 1 to 3 are valid and 3 reads docs[2].
        if (index < 1 || size_t(index) > docs.size()) Refuse(u"The requested member of the collection does not exist.", DISP_E_BADINDEX);
        return SetObject(result, NewDocument(context_, docs[size_t(index - 1)]));
      }
      case kAdd: {
        // An empty template name is accepted as if none had been given.
        if (args.Has(0) && !Args::AsText(args.At(0)).empty()) Refuse(u"Documents are added without a template.", E_NOTIMPL);
        auto doc = std::make_shared<Doc>();
        NewRtfDocument(&doc->model);
        // The number only goes up: with nextDoc at 2 this is Document2 and the next one Document3,
        // even if Document2 was closed in between.
        doc->name = doc->fullName = u"Document" + qv::FromUtf8(std::to_string(app().nextDoc++));
        docs.push_back(doc);
        app().active = doc;
        return SetObject(result, NewDocument(context_, doc));
      }
      case kOpen: return Open(args, result);
      case kApplication: return SetObject(result, NewApplicationObject(context_));
      default: NoMember();
    }
  }

 private:
  // Reads a file into a new Doc, or returns the one already open. The document joins the list only
  // at the end, so a refusal before that leaves the list and the active document unchanged.
  void Open(const Args &args, VARIANT *result) {
    std::u16string given = args.Text(0);
    std::string path = AbsolutePath(given);
    // Positions are counted from zero. An empty password passes, so callers that fill in all
    // arguments with empty strings can still open a document.
    for (size_t pw : {4u, 5u, 7u, 8u})
      if (args.Has(pw) && !Args::AsText(args.At(pw)).empty()) Refuse(u"Documents with passwords are not opened.", E_NOTIMPL);
    bool readOnly = args.Has(2) && Args::AsBool(args.At(2));
    int32_t format = args.Has(9) ? args.Long(9) : kOpenAuto;
    auto &docs = app().docs;
    // Two Docs for one file would overwrite each other's saves. The open one is returned as it
    // stands, with its unsaved changes, and the read-only and format arguments of this call have
    // no effect on it. New documents without a path are skipped.
    for (auto &d : docs)
      if (!d->path.empty() && SameFile(d->path, path)) {  // an open path is the same document
        app().active = d;
        return SetObject(result, NewDocument(context_, d));
      }
    std::string bytes = ReadWholeFile(path);
    auto doc = std::make_shared<Doc>();
    std::u16string why;
    switch (format) {
      case kOpenAuto:
        // The content decides, not the extension: RTF first, then the Word signatures, and
        // whatever is left is read as text.
        if (LooksLikeRtf(bytes)) {
          if (!ReadRtfDocument(std::move(bytes), &doc->model, &why)) Refuse(why);
        } else if (LooksLikeWordFile(bytes)) {
          ReadWordFile(path, bytes, doc.get());
        } else {
          ReadTextDocument(bytes, &doc->model);
        }
        break;
      case kOpenRtf:
        if (!ReadRtfDocument(std::move(bytes), &doc->model, &why)) Refuse(why);
        break;
      case kOpenText:
      // Both text formats are read in the same way; the format argument is not passed on to the
      // reader.
      case kOpenUnicodeText: ReadTextDocument(bytes, &doc->model); break;
      case kOpenDocument:
        if (!LooksLikeWordFile(bytes)) Refuse(u"The file is no Word document.");
        ReadWordFile(path, bytes, doc.get());
        break;
      default: Refuse(u"The file format is not one of those the stand-in reads.", E_NOTIMPL);
    }
    // A Word file has an RTF model by now, so going by the model's kind would turn its origin into
    // Rtf and later saves would write RTF into a .doc or .docx file. The origin set by
    // ReadWordFile is therefore kept.
    if (doc->origin != Origin::Doc && doc->origin != Origin::Docx)
      doc->origin = doc->model.kind == Kind::Text ? Origin::Text : Origin::Rtf;
    doc->path = path;
    doc->fullName = given;
    doc->name = LastName(given);
    doc->readOnly = readOnly;
    docs.push_back(doc);
    app().active = doc;
    SetObject(result, NewDocument(context_, doc));
  }
};

class DocumentsDual final : public Dual<DocumentsObject, Word::Documents, IID_Documents> {
 public:
  using Dual::Dual;
  HRESULT get_Count(long *count) override { return EarlyLong(kCount, {}, count); }
  HRESULT Item(VARIANT *index, Word::_Document **document) override {
    return EarlyObject(kItem, {ArgOf(index)}, IID__Document, document);
  }
  HRESULT Add(VARIANT *templateName, VARIANT *newTemplate, Word::_Document **document) override {
    // The second argument travels along, but Run looks only at the template name.
    return EarlyObject(kAdd, {ArgOf(templateName), ArgOf(newTemplate)}, IID__Document, document);
  }
};

// ---- Application ----

class Application : public Base {
 public:
  using Base::Base;

 protected:
  // As in the document class, each number listed here needs its case in Run below.
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {
        {u"Documents", kDocuments, 0},   {u"ActiveDocument", kActiveDocument, 0},
        {u"Selection", kSelection, 0},   {u"Visible", kVisible, 0},
        {u"WindowState", kWindowState, 0}, {u"Activate", kActivate, 0},
        {u"AutomationSecurity", kAutomationSecurity, 0}, {u"Application", kApplication, 0},
        {u"Windows", kWindows, 0},       {u"ActiveWindow", kActiveWindow, 0},
        {u"Quit", kQuit, 3},             {u"CustomDictionaries", kCustomDictionaries, 0},
        {u"Dialogs", kDialogs, 0}};
    return kMembers;
  }
  void Run(DISPID id, bool put, const Args &args, VARIANT *result) override {
    AppState &state = app();
    if (put && id != kVisible && id != kWindowState && id != kAutomationSecurity)
      Refuse(u"The property cannot be set.", DISP_E_MEMBERNOTFOUND);
    switch (id) {
      case kDocuments: return SetObject(result, new DocumentsDual(context_));
      case kCustomDictionaries: return SetObject(result, NewDictionaries(context_));
      case kDialogs: return SetObject(result, NewDialogs(context_));
      case kActiveDocument: return SetObject(result, NewDocument(context_, ActiveDoc(state)));
      case kSelection:
        // Called only for its refusal: without an active document no selection object is handed
        // out.
        ActiveDoc(state);
        return SetObject(result, NewSelection(context_));
      case kVisible:
        if (put) Show(state, Args::AsBool(args.Value()));
        else SetBool(result, state.visible);
        return;
      case kWindowState:
        if (put) {
          int32_t v = Args::AsLong(args.Value());
          if (v < 0 || v > 2) Refuse(u"The window state is 0 (normal), 1 (maximised) or 2 (minimised).", DISP_E_BADINDEX);
          state.windowState = v;
          // Counts each put, even one that repeats the current state, so a request stays visible
          // when the value does not change.
          ++state.stateRequests;
        } else {
          SetLong(result, state.windowState);
        }
        return;
      case kAutomationSecurity:
        if (put) {
          int32_t v = Args::AsLong(args.Value());
          if (v < 1 || v > 3) Refuse(u"The automation security is 1 to 3.", DISP_E_BADINDEX);
          // The level is stored and given back; no other case in this switch reads it.
          state.security = v;
        } else {
          SetLong(result, state.security);
        }
        return;
      case kActivate: ++state.activations; return;
      case kApplication: return SetObject(result, NewApplicationObject(context_));
      case kWindows: return SetObject(result, NewWindows(context_));
      case kActiveWindow: return SetObject(result, NewWindow(context_, ActiveDoc(state)));
      case kQuit: return Quit(state, args);
      default: NoMember();
    }
  }

 private:
  // Ends the application in two steps: first the saving, which may refuse, then the closing, which
  // has no refusals. If a save is refused, no document is closed, though those saved before it
  // stay saved.
  void Quit(AppState &state, const Args &args) {
    int32_t save = 0;
    if (args.Has(0)) save = Args::AsLong(args.At(0));
    if (save != 0 && save != -1) Refuse(u"Quit either saves (-1) or discards (0) the changes; there is no prompt.", E_NOTIMPL);
    if (save == -1)
      for (auto &doc : state.docs)
        if (!doc->path.empty() && !doc->saved) DocumentObject::SaveOwn(*doc);
    // Document objects still held by callers share these Docs; the flag makes their later calls
    // refuse.
    for (auto &doc : state.docs) doc->closed = true;
    state.docs.clear();
    state.active = nullptr;
    // Moved, not destroyed: the mutex is held here, and the window's thread may be waiting for it.
    // The CallScope of the outermost call picks it up and lets it go after unlocking.
    state.ended = std::move(state.window);
    context_.session->ended = true;
  }
};

// The early-bound face of Application: each method forwards its number, and Run does the work
// under the lock.
class ApplicationDual final : public Dual<Application, Word::_Application, IID__Application> {
 public:
  using Dual::Dual;
  HRESULT get_Documents(Word::Documents **documents) override {
    return EarlyObject(kDocuments, {}, IID_Documents, documents);
  }
  HRESULT get_Visible(VARIANT_BOOL *visible) override { return EarlyBool(kVisible, visible); }
  HRESULT put_Visible(VARIANT_BOOL visible) override { return EarlyPut(kVisible, BoolArg(visible)); }
  HRESULT get_CustomDictionaries(Word::Dictionaries **dictionaries) override {
    return EarlyObject(kCustomDictionaries, {}, IID_Dictionaries, dictionaries);
  }
  HRESULT get_WindowState(long *state) override { return EarlyLong(kWindowState, {}, state); }
  HRESULT put_WindowState(long state) override { return EarlyPut(kWindowState, LongArg(state)); }
  HRESULT get_Dialogs(Word::Dialogs **dialogs) override { return EarlyObject(kDialogs, {}, IID_Dialogs, dialogs); }
  HRESULT Quit(VARIANT *saveChanges, VARIANT *originalFormat, VARIANT *routeDocument) override {
    return Early(kQuit, false, {ArgOf(saveChanges), ArgOf(originalFormat), ArgOf(routeDocument)}, nullptr);
  }
};

}  // namespace

Dispatch *NewApplicationObject(const Context &context) { return new ApplicationDual(context); }

AppState::AppState() = default;
// The window was built on a reference to this state and its thread takes the mutex, so it has to
// end while the mutex and the documents still exist, before the members are destroyed.
AppState::~AppState() { window.reset(); }

// Creating a document class directly gives it a session and an application state of its own, with
// this document as the only and active one. nextDoc starts at 2 because the name Document1 is
// already taken.
IDispatch *NewDocumentClassObject() {
  Context context{std::make_shared<office::Session>(u"Word"), std::make_shared<AppState>()};
  auto doc = std::make_shared<Doc>();
  NewRtfDocument(&doc->model);
  doc->name = doc->fullName = u"Document1";
  context.app->docs.push_back(doc);
  context.app->active = doc;
  context.app->nextDoc = 2;
  return static_cast<IDispatchEx *>(NewDocument(context, doc));
}

IDispatch *NewApplication() {
  Context context{std::make_shared<office::Session>(u"Word"), std::make_shared<AppState>()};
  // The class reaches IDispatch by two paths, through its own dispatch base and through the
  // early-bound interface, so a plain conversion would be ambiguous; the cast chooses the first.
  // Each call makes a new state, so two applications share no documents.
  return static_cast<IDispatchEx *>(new ApplicationDual(context));
}

}  // namespace qv::word
