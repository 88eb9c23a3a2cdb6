// CWordDocument: a review document shown to the user in Word (late-bound through IDispatch):
// started and opened once, brought forward, a bookmark gone to, saved when Word holds changes,
// the file's change on disk told, and Word closed at the end. The COM scope entered by Open
// lasts until End, as long as Word's objects are held.
#pragma once
#include <string>
#include <win32/file.h>
#include <win32/oleauto.h>

namespace rtfkit {

class CWordDocument {
 public:
  CWordDocument() = default;
  ~CWordDocument();
  CWordDocument(const CWordDocument &) = delete;
  CWordDocument &operator=(const CWordDocument &) = delete;

  // Opens the path in a new Word (closing an earlier document first) or brings the open one
  // forward. The Activate result, or the open steps' when no document could be opened.
  HRESULT Open(const WCHAR *path);
  // The open document's full name equals the path without regard to case.
  bool IsOpen(const WCHAR *path) const;
  HRESULT ActivateWindow();
  HRESULT GoToBookmark(const WCHAR *name);
  // Saves when Word holds unsaved changes: the Save result, else S_OK.
  HRESULT SaveIfNeeded();
  // The file was written since Open.
  bool IsNewer() const;
  // The file's current write time becomes the one IsNewer compares against.
  void RecordWriteTime();
  // Saves unsaved changes, quits Word, releases its objects and leaves the COM scope.
  HRESULT End();
  // The application's selection as the character range [start, end) of the document.
  HRESULT Select(int start, int end);
  // The document window's view type (1 normal view) put; the previous value, 0 without a
  // document.
  int SetViewType(int value);
  // The active pane's "show all" (hidden text and marks) put; the previous value, 0 without a
  // document.
  int SetShowAll(int value);
  // Word brought forward and the selection put at the start of section index + 1: GoTo's result.
  HRESULT GoToSection(int index);
  // The next paragraph run in the named style from the selection selected: Execute's result.
  HRESULT SelectStyle(const WCHAR *style);

  IDispatch *Application() const { return application; }
  IDispatch *Document() const { return document; }
  const std::u16string &Path() const { return path; }

 private:
  HRESULT WindowStep();
  IDispatch *application = nullptr;
  IDispatch *document = nullptr;
  std::u16string path;
  FILETIME opened{};
  bool comScope = false;
};

// The link to Word of the memory and TMX filters is this class.
using CWordLink = CWordDocument;

}  // namespace rtfkit
