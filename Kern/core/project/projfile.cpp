// iDlgProjectSettings: the project file (loading, saving, new and default projects) and its configurations.
#include "project/projsettings.h"

#include "project/docpage.h"

#include <interfaces/profile.h>
#include "coretexts.h"
#include "format/printparam.h"
#include "lang/multilang.h"
#include "project/configfiles.h"
#include "dialogs/filedialog.h"
#include "settings/configimporters.h"
#include "settings/dlgappsettings.h"
#include "settings/listpages.h"
#include "settings/templatespage.h"
#include "settings/projectdialog.h"
#include "settings/projecttree.h"
#include "objects/treestate.h"
#include "settings/settingswalks.h"
#include <interfaces/checkrun.h>
#include <interfaces/importfilter.h>
#include <win32/proppage.h>
#include "windows/cmdui.h"
#include "windows/colors.h"
#include "windows/filehelpers.h"

#include <cstring>
#include <new>
#include <utility>
#include <vector>
#include <win32/file.h>
#include "automation/dispargs.h"
#include "objects/alloc.h"
#include "objects/guarded.h"
#include "objects/guid.h"
#include "objects/paths.h"
#include "objects/strings.h"
#include "package/docnode.h"
#include "project/adddocs.h"
#include "settings/settingstext.h"
#include "streams/safesave.h"
#include "streams/streamfile.h"
#include "project/projshared.h"

// ---- the project ----

IQVXmlNode *iDlgProjectSettings::PageElement(IQVXmlDocument *doc, bool create) {
  // A class identifier in text form takes 38 characters and the terminator, so 40 are enough. The
  // caller releases the returned element; null means there is no document, no root or no such
  // page.
  WCHAR clsid[40];
  GuidToString(CLSID_PageAppSettings, clsid, 40);
  IQVXmlNode *root = nullptr;
  if (!doc || FAILED(doc->GetRoot(&root)) || !root) return nullptr;
  iMallocHeap *heap = new (std::nothrow) iMallocHeap;
  // Where the settings pages nest their elements, the documents page may stand below the
  // project's own page element: the first one in document order is taken.
  IQVXmlNode *page = heap ? FindDescendantElement(root, u"page", u"clsid", clsid, heap) : nullptr;
  if (!page && create) {
    // A document has one top element: a new page goes below the project's page when there is one.
    IQVXmlNode *top = heap ? FindChildElement(root, nullptr, u"page", nullptr, nullptr, heap) : nullptr;
    // Without a top page the new element goes directly below the root and becomes the document's
    // top element itself.
    if (SUCCEEDED(doc->CreateElement(u"page", top ? top : root, &page)) && page) {
      page->SetAttribute(u"Name", kPageName, -1);
      page->SetAttribute(u"clsid", clsid, -1);
    }
    if (top) top->Release();
  }
  if (heap) heap->Release();
  root->Release();
  return page;
}

// Replaces the current project only after the file was read completely. S_FALSE means the file
// could not be opened, so callers must compare with S_OK and not use SUCCEEDED. Configuration
// files are merged into the current project instead.
HRESULT iDlgProjectSettings::LoadProject(const WCHAR *given) {
  if (IsConfigFileName(given)) return LoadConfigFile(given);
  if (!given || !*given) return E_FAIL;
  // The project is known by its full path: documents named relative to its folder stay
  // found whatever the current folder is later.
  WCHAR full[4096];
  DWORD n = GetFullPathNameW(given, 4096, full, nullptr);
  // For a buffer that is too small the call returns the needed size, so 4096 or more counts as
  // failure like 0, and the path is used as given.
  const WCHAR *file = n > 0 && n < 4096 ? full : given;
  // Read into a document of its own: a file that cannot be read changes nothing.
  IQVXmlDocument *fresh = nullptr;
  if (!MakeDocument(&fresh)) return E_FAIL;
  HRESULT hr = S_FALSE;
  iStreamFile *stream = new (std::nothrow) iStreamFile(nullptr, false);
  if (stream && stream->Open(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE) == 0) {
    hr = fresh->Load(stream, QVXML_KEEP_SPACE);
    if (hr != S_OK && SUCCEEDED(hr)) hr = E_FAIL;  // stopped early: not the whole project
  }
  if (stream) stream->Release();
  if (hr == S_OK && !HasElement(fresh)) hr = QVXML_E_NOMARKUP;  // text, but no project in it
  if (hr == S_OK) {
    // A configuration keeps no documents: the current ones stay.
    const bool configuration = IsConfigurationFile(fresh) != 0;
    ProjectDocuments read;
    // Starting from a copy keeps the current list even if reading the page fails halfway, because
    // documents is assigned only further down.
    if (configuration) read = documents;
    IQVXmlNode *page = PageElement(fresh, false);
    if (page) {
      hr = read.ReadValues(fresh, page);
      page->Release();
    }
    if (hr == S_OK) {
      // Paths are made absolute before the filters are chosen, because choosing a filter needs to
      // find the file. Documents kept beside a configuration belong to the earlier project's
      // folder and must not be resolved against this file.
      if (!configuration) ResolveDocumentPaths(read, file);
      ChooseMissingFilters(read);
      documents = std::move(read);
      if (document) document->Release();
      document = fresh;
      // The member now owns the reference; clearing the local keeps the release at the end from
      // taking it away.
      fresh = nullptr;
      path = file;
      flags &= ~static_cast<DWORD>(kNewProject);
      // Pages the project does not keep take the default configuration's values.
      LoadDefaultConfiguration(true);
      // Filling in defaults is part of loading and does not count as an edit by the user.
      changed = false;
      UpdateCaption();
    }
  }
  if (fresh) fresh->Release();
  return hr;
}

// In a project file C:\jobs\p.x, the document de\a.xlf becomes C:\jobs\de\a.xlf and is marked
// relative. Empty and absolute paths stay as they are. The local name document is the path text
// here and hides the member that holds the XML document.
void iDlgProjectSettings::ResolveDocumentPaths(ProjectDocuments &read, const WCHAR *projectFile) {
  String folder, joined;
  CopyFolderPath(projectFile, folder);
  for (UINT i = 0; i < read.Count(); ++i) {
    std::u16string &document = read.At(i).path;
    if (document.empty() || IsAbsolutePath(document.c_str())) continue;
    document = CombinePath(folder.Text(), document.c_str(), joined);
    read.At(i).relative = true;
  }
}

HRESULT iDlgProjectSettings::SaveSettings() { return SaveSettings(path.c_str()); }

// Writes the document list into the XML document in memory; nothing reaches the disk. The folder
// of projectFile goes along so that paths can be written relative to it; without a file name there
// is no folder.
HRESULT iDlgProjectSettings::SaveSettings(const WCHAR *projectFile) {
  if (!document) return E_FAIL;
  IQVXmlNode *page = PageElement(document, true);
  if (!page) return E_FAIL;
  String folder;
  if (projectFile && *projectFile) CopyFolderPath(projectFile, folder);
  HRESULT hr = documents.WriteValues(document, page, projectFile && *projectFile ? folder.Text() : nullptr);
  page->Release();
  return hr;
}

HRESULT iDlgProjectSettings::SaveProject(const WCHAR *file) {
  if (IsConfigFileName(file)) return SaveConfigFile(file);
  if (!file || !*file) return E_INVALIDARG;
  if (!document) return S_FALSE;
  // The document may still carry the configuration mark from SaveDocumentAsConfiguration; left in
  // place, the next load would treat the project as a configuration.
  MarkConfiguration(document, false, false);
  WCHAR full[4096];
  DWORD n = GetFullPathNameW(file, 4096, full, nullptr);
  HRESULT hr = SaveSettings(n > 0 && n < 4096 ? full : file);
  if (FAILED(hr)) return hr;
  hr = SaveXmlDocumentToFile(document, file);
  // S_FALSE counts as a failure too and is returned as E_FAIL. The path, the new-project flag and
  // the changed state stay untouched, so the project still counts as unsaved, while the document
  // in memory already holds the settings.
  if (hr != S_OK) {
    message = CoreTexts().GetString(1358, u"Cannot write to file.");
    message += u"\r\n\r\n";
    message += file;
    message += u"\r\n\r\n";
    message += CoreTexts().GetString(1359, u"but settings will be taken.");
    return FAILED(hr) ? hr : E_FAIL;
  }
  path = file;
  flags &= ~static_cast<DWORD>(kNewProject);
  changed = false;
  UpdateCaption();
  return S_OK;
}

HRESULT iDlgProjectSettings::NewProject() {
  // The existing document is emptied and used again; if that fails, a new one takes its place. If
  // none can be made, the member is null and the steps below still run, as loading the defaults
  // returns early without a document.
  if (!document || FAILED(document->Clear())) {
    if (document) document->Release();
    if (!MakeDocument(&document)) document = nullptr;
  }
  path.clear();
  documents.Clear();
  // 0 means no default language. This must precede the default configuration, which may bring its
  // own languages.
  documents.defaultSource = documents.defaultTarget = 0;
  LoadDefaultConfiguration();
  flags |= kNewProject;
  // Applying the default configuration sets changed, so it is cleared afterwards; the other order
  // would leave a fresh project looking edited.
  changed = false;
  UpdateCaption();
  return document ? S_OK : E_OUTOFMEMORY;
}

// Unlike NewProject this keeps the default languages unless the default configuration supplies
// others, and it leaves the new-project flag alone. Dropping documents counts as a change.
HRESULT iDlgProjectSettings::ResetToDefault() {
  if (!document || FAILED(document->Clear())) {
    if (document) document->Release();
    if (!MakeDocument(&document)) document = nullptr;
  }
  path.clear();
  if (documents.Count()) changed = true;
  documents.Clear();
  LoadDefaultConfiguration();
  return S_OK;
}

// ---- configurations ----

HRESULT iDlgProjectSettings::CopyDocument(IQVXmlDocument **out) {
  *out = nullptr;
  // The copy is made by saving to a memory stream and loading from it again, with the same space
  // handling as a project file.
  IQVXmlDocument *copy = nullptr;
  if (!document || !MakeDocument(&copy)) return E_FAIL;
  IStream *memory = nullptr;
  HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &memory);
  if (SUCCEEDED(hr) && memory) {
    hr = document->Save(memory);
    LARGE_INTEGER zero{};
    // After saving, the stream stands at its end; without going back to the start, Load would find
    // nothing to read.
    if (SUCCEEDED(hr)) hr = memory->Seek(zero, STREAM_SEEK_SET, nullptr);
    if (SUCCEEDED(hr)) hr = copy->Load(memory, QVXML_KEEP_SPACE);
    memory->Release();
  } else if (SUCCEEDED(hr)) {
    hr = E_OUTOFMEMORY;
  }
  // A load that stopped early gives a success code other than S_OK; such a partial copy is dropped
  // and reported as E_FAIL.
  if (hr != S_OK) {
    copy->Release();
    return FAILED(hr) ? hr : E_FAIL;
  }
  *out = copy;
  return S_OK;
}

// Merges the pages of a configuration into the project. On success the member document is a
// different object, so nodes fetched from it before the call no longer belong to the project and
// must be fetched again.
HRESULT iDlgProjectSettings::MergeConfiguration(IQVXmlDocument *configuration, bool onlyMissing) {
  // Merged into a copy that replaces the project's document only when all went in.
  IQVXmlDocument *work = nullptr;
  HRESULT hr = CopyDocument(&work);
  if (FAILED(hr)) return hr;
  // The project's own page is created in the copy if needed, since the merge takes it as the
  // fallback element.
  IQVXmlNode *fallback = PageElement(work, true);
  WCHAR clsid[40];
  GuidToString(CLSID_PageAppSettings, clsid, 40);
  hr = fallback ? MergeConfigurationPages(configuration, work, fallback, clsid, onlyMissing, nullptr) : E_FAIL;
  if (fallback) fallback->Release();
  if (SUCCEEDED(hr)) {
    // The member cannot be null here, because CopyDocument fails without a document.
    document->Release();
    document = work;
    work = nullptr;
  }
  if (work) work->Release();
  return hr;
}

// Used for configurations from files, importers and the default template. A nonzero store also
// writes the document list and languages back into the merged document; LoadDefaultConfiguration
// passes 0 and leaves that to a later save.
HRESULT iDlgProjectSettings::ApplyConfiguration(IStream *stream, int store) {
  if (!stream || !document) return E_FAIL;
  IQVXmlDocument *configuration = nullptr;
  if (!MakeDocument(&configuration)) return E_FAIL;
  HRESULT hr = configuration->Load(stream, QVXML_KEEP_SPACE);
  if (hr != S_OK && SUCCEEDED(hr)) hr = E_FAIL;  // stopped early: not the whole configuration
  if (hr == S_OK && !HasElement(configuration)) hr = QVXML_E_NOMARKUP;
  if (hr == S_OK) hr = MergeConfiguration(configuration, false);
  if (hr == S_OK) {
    // The documents page of a configuration holds the default languages only.
    if (IQVXmlNode *page = PageElement(configuration, false)) {
      // The page is read into a copy, so whatever it does to the document list stays there and
      // just the two languages are taken over.
      ProjectDocuments languages = documents;
      if (languages.ReadValues(configuration, page) == S_OK) {
        documents.defaultSource = languages.defaultSource;
        documents.defaultTarget = languages.defaultTarget;
      }
      page->Release();
    }
    changed = true;
    if (store) SaveSettings();
  }
  configuration->Release();
  return hr;
}

HRESULT iDlgProjectSettings::LoadConfigFile(const WCHAR *file) {
  if (!document) return E_FAIL;
  if (!file || !*file) return E_FAIL;
  HRESULT hr = E_FAIL;
  iStreamFile *stream = new (std::nothrow) iStreamFile(nullptr, false);
  if (!stream) return E_OUTOFMEMORY;
  if (stream->Open(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE) == 0) {
    hr = ApplyConfiguration(stream, 1);
  } else {
    // The error code is fetched before the stream is released, as later calls could overwrite it.
    // A missing file, error 2, becomes 0x80070002.
    DWORD error = GetLastError();
    hr = error ? HRESULT_FROM_WIN32(error) : E_FAIL;
  }
  stream->Release();
  if (flags & kConfiguration) {
    path = file;
    UpdateCaption();
  }
  return hr;
}

HRESULT iDlgProjectSettings::SaveConfigFile(const WCHAR *file) {
  if (!document) return E_FAIL;
  if (!file || !*file) return E_INVALIDARG;
  // The values the pages keep, then a document made of them alone: no findings, no
  // other data of the project.
  HRESULT hr = SaveSettings();
  // The XML document must hold the current values before its pages are copied out of it. The
  // project's path and changed state stay as they were.
  if (FAILED(hr)) return hr;
  IQVXmlDocument *fresh = nullptr;
  if (!MakeUtf8Document(&fresh)) return E_OUTOFMEMORY;
  IQVXmlNode *page = PageElement(fresh, true);
  if (!page) hr = E_FAIL;
  WCHAR clsid[40];
  GuidToString(CLSID_PageAppSettings, clsid, 40);
  if (SUCCEEDED(hr)) hr = documents.WriteValues(fresh, page);
  // Copies the pages from the project's document into the new one, where the page just written
  // serves as the fallback.
  if (SUCCEEDED(hr)) hr = MergeConfigurationPages(document, fresh, page, clsid, false, nullptr);
  if (SUCCEEDED(hr)) hr = MarkConfiguration(fresh, true, true);
  if (SUCCEEDED(hr)) hr = SaveXmlDocumentToFile(fresh, file);
  if (page) page->Release();
  fresh->Release();
  // A save that ends with a success code other than S_OK has not written the file as wanted and is
  // reported as E_FAIL.
  return FAILED(hr) ? hr : (hr == S_OK ? S_OK : E_FAIL);
}

// Marks and saves the project's document itself, with everything in it, where SaveConfigFile
// builds a reduced one. The mark stays in memory until SaveProject removes it.
HRESULT iDlgProjectSettings::SaveDocumentAsConfiguration(const WCHAR *file) {
  if (!document) return S_FALSE;
  HRESULT hr = MarkConfiguration(document, true, true);
  if (SUCCEEDED(hr)) hr = SaveXmlDocumentToFile(document, file);
  return FAILED(hr) ? hr : (hr == S_OK ? S_OK : E_FAIL);
}

// A file that an importer recognises is converted to a configuration stream first; every other
// file is read directly as a configuration.
HRESULT iDlgProjectSettings::LoadConfiguration(const WCHAR *file) {
  if (!file || !*file) return E_INVALIDARG;
  CConfigImporters importers(importerFolder.empty() ? nullptr : importerFolder.c_str());
  if (importers.FindImporter(file)) {
    IStream *stream = nullptr;
    HRESULT hr = importers.Import(file, &stream);
    if (hr != S_OK || !stream) return FAILED(hr) ? hr : E_FAIL;
    hr = ApplyConfiguration(stream, 1);
    stream->Release();
    return hr;
  }
  return LoadConfigFile(file);
}

void iDlgProjectSettings::GetTemplatePath(const WCHAR *name, std::u16string &out) {
  if (!name) name = u"";
  out.clear();
  IProfileW *profile = nullptr;
  WCHAR folder[516] = {};
  ULONG size = 516;
  // The profile's folder counts only when the call gives S_OK and the text is not empty; otherwise
  // the module's folder is used.
  bool found = SUCCEEDED(QueryHostInterface(IID_IProfileW, reinterpret_cast<void **>(&profile))) && profile &&
               profile->GetPath(u"ProjectTemplates", folder, &size) == S_OK && folder[0];
  if (profile) profile->Release();
  if (!found) {
    int n = GetModuleFolder(folder, 516);
    // A length of 515 or more may be a cut-off path, so it is dropped, and the name alone becomes
    // the result.
    if (n <= 0 || n >= 515) folder[0] = 0;
  }
  folder[515] = 0;
  out = folder;
  if (out.empty()) {
    out = name;
    return;
  }
  // The folder's own separator joins them; a folder with none takes the backslash.
  WCHAR separator = out.find(u'/') != std::u16string::npos ? u'/' : u'\\';
  // Folder C:\T and name a give C:\T\a, while x/T gives x/T/a. No second separator is added when
  // either side already has one. An empty name is allowed, as its first character is then the
  // terminator.
  if (!IsPathSeparator(out.back()) && !IsPathSeparator(name[0])) out.push_back(separator);
  out += name;
}

// With onlyMissing the template just fills in pages the project lacks and leaves the default
// languages and the changed state alone. Without it, the template is applied like a chosen
// configuration and sets both.
HRESULT iDlgProjectSettings::LoadDefaultConfiguration(bool onlyMissing) {
  if (!document) return S_FALSE;
  CPrintParam params;
  params.AddString(u"qvconfig");
  std::u16string file;
  GetTemplatePath(CoreTexts().FormatString(1432, params), file);
  iStreamFile *stream = new (std::nothrow) iStreamFile(nullptr, false);
  if (!stream) return E_OUTOFMEMORY;
  HRESULT hr = S_FALSE;  // no default configuration: the pages keep their own defaults
  if (stream->Open(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE) == 0) {
    if (onlyMissing) {
      IQVXmlDocument *configuration = nullptr;
      if (MakeDocument(&configuration)) {
        hr = configuration->Load(stream, QVXML_KEEP_SPACE);
        // A file that was read in part or holds no element ends as E_FAIL, and the project's
        // document stays as it was.
        if (hr == S_OK && HasElement(configuration)) hr = MergeConfiguration(configuration, true);
        else if (SUCCEEDED(hr)) hr = E_FAIL;
        configuration->Release();
      }
    } else {
      hr = ApplyConfiguration(stream, 0);
    }
  }
  stream->Release();
  return hr;
}

void iDlgProjectSettings::ShowVersion(HWND owner) {
  MessageBoxW(owner, CoreTexts().GetString(1361), CoreTexts().GetString(1362), MB_OK);
}

HRESULT iDlgProjectSettings::AddFile(const WCHAR *file, LONG source, LONG target) {
  ImportChoice choice(this, nullptr, (flags & kNoUserInterface) != 0);
  DocumentAdder adder(documents, choice, nullptr);
  // Without the page's language boxes, the project's default languages stand for 0.
  adder.defaultSource = documents.defaultSource != 0 ? documents.defaultSource : -1;
  // The adder takes -1 for no language where the project stores 0: a default of 0 becomes -1,
  // while 1033 is passed on unchanged.
  adder.defaultTarget = documents.defaultTarget != 0 ? documents.defaultTarget : -1;
  // A refused document gives S_FALSE and leaves the changed state alone.
  if (!adder.AddDocument(file, -1, source, target)) return S_FALSE;
  changed = true;
  return S_OK;
}

void iDlgProjectSettings::ChooseMissingFilters(ProjectDocuments &read) {
  // Runs without user interface, so a filter's error does not bring up a message box while a
  // project loads.
  ImportChoice choice(this, nullptr, true);
  for (UINT i = 0; i < read.Count(); ++i) {
    ProjectDocuments::Document &d = read.At(i);
    if (!IsEqualGuid(d.filter, GUID_NULL)) continue;
    IImportFilter *filter = nullptr;
    // When no filter claims the file, the document stays in the list with an empty identifier, and
    // the next load tries again.
    if (choice.ChooseImportFilter(d.path.c_str(), &filter, nullptr) != S_OK) continue;
    // The identifier is reset on failure so that a half-written value is not taken for a chosen
    // filter.
    if (!ImportClassId(filter, d.filter)) d.filter = GUID_NULL;
    filter->Release();
  }
}

