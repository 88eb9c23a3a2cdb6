// ProjectDocuments: the documents of a project (path, partner link, languages, import
// filter, flags) and the project's default languages, as the project file keeps them in
// its ImportFiles element.
#pragma once
#include <string>
#include <vector>
#include <interfaces/projectfiles.h>
#include <interfaces/xmldom.h>
#include <win32/com.h>

// The document list as other parts read it (IEnumProjectFiles, IEnumLanguages): the
// project, its documents page and the package's documents node answer these over
// ProjectDocuments' operations below.

class ProjectDocuments {
 public:
  enum : DWORD { kActive = 1, kReference = 2 };
  static constexpr HRESULT kBadIndex = 1413;  // the bare error number of an index out of range

  struct Document {
    std::u16string path;
    LONG link = -1;  // entry this one is the partner (target-side file) of; -1: none
    LONG source = -1;
    LONG target = -1;
    GUID filter = GUID_NULL;
    DWORD flags = kActive;
    // The project file named the document relative to its own folder: a save names it so
    // again (relative to the folder the project is saved in) while it lies below that folder.
    bool relative = false;
  };

  // ---- the settings exchange: below node, the element ImportFiles ----
  // Reads the default languages; the documents too unless the settings document is
  // marked as a configuration (then the current documents stay).
  HRESULT ReadValues(IQVXmlDocument *document, IQVXmlNode *node);
  // Writes the default languages; the documents too unless the document is marked as a
  // configuration: a configuration keeps no documents. The documents read relative are
  // written relative to projectFolder where they lie below it (null: every path as it is).
  HRESULT WriteValues(IQVXmlDocument *document, IQVXmlNode *node, const WCHAR *projectFolder = nullptr) const;

  void Clear();
  // Appends a single document; S_FALSE (nothing added) when the path is listed already,
  // E_INVALIDARG for an empty path.
  HRESULT AddDocument(const WCHAR *path, LONG source, LONG target);
  void Remove(UINT index);
  // Puts the entry at position (at most Count()); links to that position or later are
  // raised, so they keep naming the same documents.
  void Insert(UINT position, Document document);

  UINT Count() const { return static_cast<UINT>(entries.size()); }
  const Document &At(UINT index) const { return entries[index]; }
  Document &At(UINT index) { return entries[index]; }
  // The first entry with exactly this path; -1 when none.
  int Find(const WCHAR *path) const;

  bool IsPartner(UINT j) const;
  bool HasPartnerBehind(UINT j) const;
  // The documents a check reads: active entries, a source with partners standing for
  // itself only through its partners. CountActive numbers exactly those GetDocument gives.
  UINT CountActive() const;
  // The n-th of them: for a partner the source path and its own path, else its path and
  // null. False when there is no such document.
  bool GetDocument(UINT n, const std::u16string **source, const std::u16string **partner) const;

  // kind 0 source, 1 target: with no documents and index 0 the default language; S_FALSE
  // when the language is -1; kBadIndex for another kind or an index past the entries.
  HRESULT GetLanguage(UINT kind, UINT index, LONG *lcid) const;
  // ---- the list's answers to IEnumProjectFiles and IPreparePack ----
  // The number of entries; S_FALSE when there is none.
  HRESULT CountFiles(UINT *count) const;
  // The entry's path copied through the allocator; kBadIndex past the entries.
  HRESULT GetFile(UINT index, IMalloc *allocator, WCHAR **text, UINT *length) const;
  // The first entry whose path equals the text exactly; E_FAIL when none.
  HRESULT FindFile(const WCHAR *path, LONG *index) const;
  // The entry's path into the buffer of *size characters, *size = its length; when it does
  // not fit, TYPE_E_BUFFERTOOSMALL with *size = the room it needs. E_INVALIDARG past the end.
  HRESULT GetFileName(ULONG index, WCHAR *buffer, ULONG *size) const;
  // The entry takes the path; *changed tells whether it differed. E_INVALIDARG past the end.
  HRESULT SetFileName(ULONG index, const WCHAR *path, bool *changed);

  // Some entry's file exists.
  bool AnyFileExists() const;
  // Every needed language set: a source unless the entry is a partner, a target unless
  // a partner stands behind it.
  bool HasAllLanguages() const;

  LONG defaultSource = 0;
  LONG defaultTarget = 0;

 private:
  std::vector<Document> entries;
};
