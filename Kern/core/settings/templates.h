// Project templates: the configuration files of the profile's templates folder and the
// recent projects a new project may start from. A file is offered only when the languages
// its settings name fit the project's documents.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include <interfaces/xmldom.h>
#include "project/documents.h"

// True unless the file's settings name a source language ("slcid" on the ImportFiles element
// of its first page) that differs from every source language of the project, or a target
// language ("tlcid") that differs from every target language. Without languages, without a
// language attribute, and for a file that cannot be read as XML: true. document is an empty
// document the file is read into.
bool FitsProjectLanguages(IQVXmlDocument *document, const WCHAR *path, IEnumLanguages *languages);
// The same test over a document already read.
bool DocumentFitsLanguages(IQVXmlDocument *document, IEnumLanguages *languages);

// The folder joined with name by "/" unless the folder ends in a separator already.
std::u16string JoinTemplatePath(const std::u16string &folder, const WCHAR *name);

class CTemplateList {
 public:
  struct Item {
    std::u16string path;
    bool recent = false;  // a recent project, else a template
  };
  using Fits = std::function<bool(const WCHAR *path)>;

  // The templates ("*.qvconfig" in folder, names not starting with '.', no folders), then
  // the recent projects in the profile's order; each only when fits admits it. An empty
  // folder lists no templates. defaultName (compared case-insensitively) marks the default
  // template. Answers the number of items.
  UINT Scan(const std::u16string &folder, const WCHAR *defaultName, const std::vector<std::u16string> &recent,
            const Fits &fits);
  void Clear();

  UINT Count() const { return static_cast<UINT>(items.size()); }
  const Item &At(UINT index) const { return items[index]; }
  int DefaultIndex() const { return defaultIndex; }
  // The first recent project and the first template; -1 when there is none.
  int FirstRecent() const;
  int FirstTemplate() const;
  // The item whose path equals path (case-insensitive); -1 when none does.
  int Find(const WCHAR *path, bool recent) const;
  // The file "New project" applies: the default template, else the first template; empty
  // when there is no template.
  std::u16string NewProjectFile() const;

  // The choices of the templates tab.
  enum Choice : int { kLastProject = 0, kExistingProject = 1, kNewProject = 2, kUseTemplate = 3 };
  // The file a choice applies: the most recent project; the recent project at item (the
  // combo box's selection); the chosen template file when it is not empty and exists, else
  // as a new project; for a new project NewProjectFile. Empty when nothing fits.
  std::u16string ChosenFile(int choice, int item, const std::u16string &chosenTemplate) const;

 private:
  std::vector<Item> items;
  int defaultIndex = -1;
};
