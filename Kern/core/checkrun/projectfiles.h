// The documents of the open project as its settings object names them through its
// automation members ("ImportFiles", "FilePair", "SourceLCID", "TargetLCID").
#pragma once
#include <win32/oleauto.h>
#include "objects/arr.h"

struct PROJECT_DOCUMENT {
  String source;
  String target;
  bool hasTarget = false;
  LCID sourceLcid = 0;
  LCID targetLcid = 0;

  // The target path when the project pairs the document with one (not empty).
  const WCHAR *TargetOrNull() const { return hasTarget && target.Count() > 1 ? target.Text() : nullptr; }
};

// The number of documents; 0 when the object cannot tell.
INT ProjectDocumentCount(IDispatch *project);
// Document i: its source path, its pair and the languages kept for them (0 when the
// project keeps none); the target language is asked for the target path, or for the
// source path of a document without a pair. False when the source path cannot be read.
bool ReadProjectDocument(IDispatch *project, INT i, PROJECT_DOCUMENT &document);
