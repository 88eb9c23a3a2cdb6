// What writing corrections into documents needs around the list: an import filter of text
// documents on disk that can edit and save, and a host with the plug-in collection (which
// makes fresh filters), a comments module that records the change log, the open project's
// document list and a profile.
#pragma once
#include <filesystem>
#include <string>
#include <utility>
#include <vector>
#include <interfaces/comments.h>
#include <interfaces/importfilter.h>
#include <interfaces/plugin.h>
#include "errlist.h"
#include "objects/unk.h"
#include "support/fakeprofile.h"

namespace errtest {

// A document: one segment per line, source and target split by a tab (UTF-8). In a target
// "<...>" is a tag (protected characters) and "[...]" hidden text; the coded target is the
// target as written, with those marks and an end mark behind the last character.
class CDiskFilter final : public bUnk,
                          public IPlugIn,
                          public IPersist,
                          public IImportFilter,
                          public IImportFilterEdit,
                          public IImportSave {
 public:
  static const CLSID kClassId;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  // IPlugIn, IPersist
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  HRESULT SetLanguage(LANGID) override { return S_OK; }
  HRESULT GetOrder(LONG *) override { return E_NOTIMPL; }
  HRESULT GetClassID(CLSID *clsid) override;
  // IImportFilter
  HRESULT CanOpen(const WCHAR *, LONG *) override { return S_FALSE; }
  HRESULT BeginProcessing(IUnknown *, IProgress *) override { return S_OK; }
  HRESULT EndProcessing(IProgress *) override { return S_OK; }
  HRESULT Open(const WCHAR *path, IProgress *) override;
  HRESULT Close() override;
  HRESULT GetLanguages(IUnknown *, LCID *, LCID *) override { return E_FAIL; }
  HRESULT SetParsers(IParseTable *, IParseTable *) override { return S_OK; }
  HRESULT SetLanguages(LCID, LCID) override { return S_OK; }
  HRESULT GetSegmentCount(ULONG *count) override;
  HRESULT GetSegment(ULONG index, IMalloc *allocator, WCHAR **source, DWORD **sourceMarks, WCHAR **target,
                     DWORD **targetMarks) override;
  HRESULT GetSettingsPage(IPropertyPage **) override { return E_NOINTERFACE; }
  HRESULT GetFileFilter(IMalloc *, WCHAR **, ULONG *, LONG *) override { return E_NOTIMPL; }
  HRESULT IsOpenFile(const WCHAR *path) override;
  // IImportFilterEdit
  HRESULT GetCodedTarget(ULONG index, IMalloc *allocator, CODED_SEGMENT *segment) override;
  HRESULT SetTarget(ULONG index, const WCHAR *text, const DWORD *marks, ULONG length) override;
  HRESULT GetSegmentRecord(ULONG, SEGMENT_STYLE *) override { return E_NOTIMPL; }
  HRESULT GetSourceTag(ULONG, ULONG, ULONG, IMalloc *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetTargetTag(ULONG, ULONG, ULONG, IMalloc *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  // IImportSave: writes part of the document and fails when failSave is set.
  HRESULT CopyFrom(IImportFilter *, const COPY_OPTIONS *) override { return E_NOTIMPL; }
  HRESULT SaveTo(IStream *stream, DWORD flags, DWORD) override;

  IUnknown *Unknown() { return static_cast<IPlugIn *>(this); }

  std::u16string path;  // the open document; empty when none
  std::vector<std::pair<std::u16string, std::u16string>> segments;
  std::vector<std::u16string> setTargets;  // every text SetTarget received
  bool failSave = false;
  int opens = 0, saves = 0;

 private:
  ~CDiskFilter() override = default;
};

// The host of the clean-up tests.
class CCleanHost final : public bUnk,
                         public IPlugInCollection,
                         public IPluginFactory,
                         public ICommentFiles,
                         public ICommentAutoInsert,
                         public IHostDepends {
 public:
  explicit CCleanHost(qvtest::FakeProfile *profile) : profile(profile) { profile->AddRef(); }

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  // IPlugInCollection, IPluginFactory
  HRESULT LoadPlugIns(const WCHAR *, IUnknown *) override { return E_NOTIMPL; }
  HRESULT RemoveAll() override { return E_NOTIMPL; }
  HRESULT EnumShareData(IEnumShareData **) override { return E_NOTIMPL; }
  HRESULT EnumProcessSegments(IEnumProcessSegments **) override { return E_NOTIMPL; }
  HRESULT AddPlugIn(IUnknown *, IUnknown *) override { return E_NOTIMPL; }
  HRESULT CreatePlugIn(REFCLSID clsid, REFIID riid, void **ppv) override;
  // ICommentFiles
  HRESULT CloseAll() override { return S_OK; }
  HRESULT IsModified() override { return notes.empty() ? S_FALSE : S_OK; }
  HRESULT OpenFile(const WCHAR *, ULONG *file) override;
  HRESULT SaveFile(const WCHAR *) override { return S_OK; }
  HRESULT SaveAll() override { return S_OK; }
  HRESULT SaveModified() override;
  // ICommentAutoInsert: InsertFor refuses, so that the comment goes through the file number.
  HRESULT Insert(ULONG file, PARAM *param) override;
  HRESULT InsertFor(const WCHAR *, PARAM *) override { return E_NOTIMPL; }
  HRESULT EnumLast(ULONG, ULONG, ULONG, IMalloc *, void **, PARAM *) override { return E_NOTIMPL; }
  // IHostDepends: the open project's document list.
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;

  // One change-log comment as the comments module received it.
  struct NOTE {
    std::u16string document;
    LONG segment;
    DWORD flags;
    std::u16string category, title, text;
  };
  std::vector<NOTE> notes;
  std::vector<std::u16string> opened;  // side files opened, by file number
  std::vector<std::u16string> projectDocuments;
  bool withCollection = true, withComments = true;
  int filtersMade = 0, commentSaves = 0;
  bool failCommentSave = false;  // SaveModified fails

 private:
  ~CCleanHost() override;
  qvtest::FakeProfile *profile;
};

// A list made by its class factory function with a clean-up host (whose project holds the
// documents given), a profile that lets states change, the test's clock and a disk filter.
struct CLEAN_LIST {
  CLEAN_LIST(const std::vector<std::u16string> &documents, void (*clock)(SYSTEMTIME *));
  CLEAN_LIST(const CLEAN_LIST &) = delete;
  CLEAN_LIST &operator=(const CLEAN_LIST &) = delete;
  ~CLEAN_LIST();
  // A correction of a segment's target for the finding added last; each with its own key3.
  HRESULT Correct(int32_t segment, int32_t key1, int32_t key2, const WCHAR *text, int32_t kind = REPLACE_TARGET);

  qvtest::FakeProfile *profile = nullptr;
  CCleanHost *host = nullptr;
  IErrorListReport *report = nullptr;
  iErrorList *list = nullptr;
  CDiskFilter *filter = nullptr;
  int32_t corrections = 0;
};

// Files of the tests (UTF-8).
void WriteTextFile(const std::filesystem::path &path, const std::string &text);
std::string ReadTextFile(const std::filesystem::path &path);
// The entries of a folder, by name.
std::vector<std::string> FolderEntries(const std::filesystem::path &folder);

}  // namespace errtest
