// ImportChoice: which import filter reads a document, and what the document is (filter,
// format title, class identifier, languages from its header or guessed from its text).
// Every search asks the host for a fresh enumerator of the active import filters, so a
// switched-off plug-in never takes part.
#pragma once
#include <string>
#include <vector>
#include <interfaces/importfilter.h>
#include <interfaces/plugin.h>
#include <win32/com.h>
#include "objects/unk.h"

QV_DEFINE_GUID(IID_IImportFilterOptions, 0xD84CECBC, 0xBFC6, 0xFD07, 0x9E, 0x78, 0x41, 0x97, 0xE4, 0x47, 0x21, 0x9F);
// Defaults an import filter gives for the segment filter's options (kind 1: options 12 to 20).
struct IImportFilterOptions : IUnknown {
  virtual HRESULT GetOption(DWORD kind, DWORD option, void *value, ULONG *size) = 0;
};

class ImportChoice {
 public:
  // host: the page's host look-up; window: the owner of the import-error message box.
  ImportChoice(IHostDepends *host, HWND window, bool noUserInterface)
      : host(host), window(window), noUserInterface(noUserInterface) {}

  struct Identity {
    IImportFilter *filter = nullptr;  // handed out only when asked for; one reference
    std::u16string title;
    GUID classId = GUID_NULL;
    LONG source = -1;
    LONG target = -1;
  };
  struct Candidate {
    IImportFilter *filter;  // one reference
    GUID classId;
  };

  // S_OK with the filter (one reference); E_NOINTERFACE when none claims the file.
  HRESULT ChooseImportFilter(const WCHAR *path, IImportFilter **out, const GUID *wanted) const;
  HRESULT FindImportFilter(REFGUID classId, IImportFilter **out) const;
  // The title of the filter's settings page; title unchanged when there is none.
  static void GetFilterTitle(IUnknown *filter, std::u16string &title);
  bool GetFilterTitleById(REFGUID classId, std::u16string &title) const;
  bool IsPairFilter(REFGUID classId) const;
  // Fills what it finds into identity (languages in and out); isPartner: the document is the
  // target-side file of a pair, whose identification changes only its target language.
  void IdentifyDocument(const WCHAR *path, bool isPartner, Identity &identity, bool wantFilter,
                        const GUID *wanted) const;
  // side 1 source, 0 target: the language of the first segment that names exactly one, or -1.
  static LONG DetectLanguage(int side, IImportFilter *filter, IUnknown *resolver, const WCHAR *path);
  // The filters that claim the path (score above 0) with their class identifiers.
  UINT CollectFilterCandidates(const WCHAR *path, std::vector<Candidate> &list) const;
  static void ReleaseCandidates(std::vector<Candidate> &list);

  // A fresh enumerator over the active import filters; null when the host has none.
  IEnumShareData *Filters() const;

 private:
  void CopyFilterOptions(IImportFilter *filter) const;
  void ReportPrefetchError(IImportFilter *filter) const;
  void LogLanguageChange(bool source, LONG before, LONG after) const;

  IHostDepends *host;
  HWND window;
  bool noUserInterface;
};

// Next filter of the enumeration (one reference), null at the end.
IImportFilter *NextImportFilter(IEnumShareData *filters);
// The filter's score for the path; 0 when the call fails.
LONG ImportScore(IImportFilter *filter, const WCHAR *path);
// The filter's class identifier; false without IPersist or when it fails.
bool ImportClassId(IUnknown *filter, GUID &classId);
