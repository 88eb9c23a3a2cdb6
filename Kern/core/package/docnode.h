// The project's documents as a component of project packages: the node that a walk of
// the project's INode reaches, answering IPersist with the documents page's class and
// IPreparePack over the project's document list.
#pragma once
#include <win32/com.h>

class iDlgProjectSettings;

// A node that stands for the project's documents (a tear-off: every other interface
// is the project's).
HRESULT CreateDocumentsPackNode(iDlgProjectSettings *project, REFIID riid, void **ppv);
