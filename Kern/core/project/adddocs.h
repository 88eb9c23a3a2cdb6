// DocumentAdder: the one way documents come into a project's list (file dialogs, folder,
// drop, scripting): duplicates refused, the file identified, converted when its filter
// asks for it, partners placed behind their source; and the file-dialog filters and
// folder-scan patterns the import filters offer.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include "project/documents.h"
#include "project/importchoice.h"

class CFolderScan;

class DocumentAdder {
 public:
  enum : int { kDocumentFiles = 1, kPartnerFiles = 2 };
  struct FileFilter {
    std::u16string text;  // description|patterns|..., patterns separated by ';'
    LONG order = -1;      // compared unsigned: -1 comes last
  };

  DocumentAdder(ProjectDocuments &documents, const ImportChoice &choice, HWND window)
      : documents(documents), choice(choice), window(window) {}

  // The languages that stand for 0 (the page's language combos; -1 when none is chosen).
  LONG defaultSource = -1;
  LONG defaultTarget = -1;
  // Told of every new entry with its format title (the page adds its row) after it is in the list.
  std::function<void(UINT entry, const std::u16string &title)> added;

  // 1 when an entry was added, 0 when the path (or its converted path) is listed already.
  // partnerOf: the entry the file is the partner of; anything else for none.
  int AddDocument(const WCHAR *path, LONG partnerOf, LONG source, LONG target);

  static HRESULT ConvertDocument(IImportFilter *filter, const WCHAR *path, HWND window, std::u16string &newPath);
  // The index-th partner file of the path; false without a pair filter or such a partner.
  static bool FindPartnerFile(IImportFilter *filter, ULONG index, const WCHAR *path, std::u16string &partner);

  // The filter texts of kind 1 (documents the import filters read, told the source
  // language) or 2 (partner files of the entry selected, told the target language),
  // sorted by order number.
  UINT CollectFileFilters(std::vector<FileFilter> &list, int kind, int selected) const;
  // "All files" first, then each text whose patterns no earlier one offers (letter case aside).
  static std::u16string DialogFilter(const std::vector<FileFilter> &list);
  // The patterns of every text go to the scanner.
  static void AddScanPatterns(const std::vector<FileFilter> &list, CFolderScan &scan);
  // The entry identified afresh (its stored filter forgotten; wanted tried first): filter,
  // languages; its format title, or nothing past the list.
  bool ReidentifyDocument(UINT entry, const GUID *wanted, std::u16string &title);
  // The filter whose settings the entry's "Import settings" shows: identified with the
  // entry's own partner link and stored filter as the wanted one; the entry is left as it
  // is. Null when no filter claims the file.
  IImportFilter *SettingsFilter(UINT entry) const;
  // The folder of the first entry (the whole path without a separator); empty without entries.
  std::u16string FirstDocumentFolder() const;

 private:
  void AskFilter(IImportFilter *filter, LONG language, std::vector<FileFilter> &list) const;

  ProjectDocuments &documents;
  const ImportChoice &choice;
  HWND window;
};
