// The word processor's automation objects.
#pragma once
#include <win32/oleauto.h>

namespace qv::word {

// A new Application with one reference.
IDispatch *NewApplication();

// A new empty document as the document classes ("Word.Document.8", ".12") make it, with one
// reference: a document object of an application of its own (it has no Documents).
IDispatch *NewDocumentClassObject();

}  // namespace qv::word
