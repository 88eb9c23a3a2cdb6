// The checks a project names and their values: the list of active modules that the
// project keeps on its check page, and each check's own element below that page, applied
// to the check plug-ins of the plug-in tree.
#pragma once
#include <interfaces/xmldom.h>

// A project whose check page keeps no list leaves every check as it is; with a list, a
// check runs exactly when the list names its module (by file name, and by class id when
// the entry gives one). A check whose element the page holds loads its values from it; so
// does a report whose element the project's report page holds, and a learning plug-in
// whose element the project's learning page holds.
void ApplyProjectChecks(IQVXmlDocument *project, IUnknown *plugIns);
