// Saving a file safely: written under a temporary name in the same folder and moved
// over the old file only when everything was written and flushed to disk; the file keeps
// its permissions, and a failure leaves the old file (QvSaveFileSafely of the platform).
#pragma once
#include <interfaces/xmldom.h>

// `write` fills the stream; its failure (or a failure of the file) ends the save.
typedef HRESULT (*PFN_WRITESTREAM)(ISequentialStream *stream, void *context);
// With the owner-only security attributes (QvOwnerOnlySecurity) a new file is readable by
// its owner only.
HRESULT SaveFileSafely(const WCHAR *path, PFN_WRITESTREAM write, void *context,
                       SECURITY_ATTRIBUTES *security = nullptr);

// An XML document saved that way.
HRESULT SaveXmlDocumentToFile(IQVXmlDocument *doc, const WCHAR *path, SECURITY_ATTRIBUTES *security = nullptr);
