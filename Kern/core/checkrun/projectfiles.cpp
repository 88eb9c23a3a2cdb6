// The documents of the open project, read through its automation members.
#include "projectfiles.h"
#include "automation/dispcall.h"

// Queries the project's automation object by member name: "ImportFiles" without an argument gives
// the count, with an index the source path of that document. A failed or negative count becomes 0,
// and an unreadable source path ends the read before the pair and languages are asked for.
INT ProjectDocumentCount(IDispatch *project) {
  INT count = 0;
  if (!project) return 0;
  CDispCall call(project, u"ImportFiles");
  if (FAILED(call.CallInt(&count)) || count < 0) count = 0;
  return count;
}

bool ReadProjectDocument(IDispatch *project, INT i, PROJECT_DOCUMENT &document) {
  if (!project) return false;
  {
    CDispCall call(project, u"ImportFiles");
    call.AddInt(i);
    if (FAILED(call.CallString(document.source))) return false;
  }
  {
    CDispCall call(project, u"FilePair");
    call.AddInt(i);
    document.hasTarget = SUCCEEDED(call.CallString(document.target));
  }
  const WCHAR *targetOrSource = document.TargetOrNull() ? document.TargetOrNull() : document.source.Text();
  UINT value = 0;
  {
    CDispCall call(project, u"SourceLCID");
    call.AddString(document.source.Text());
    document.sourceLcid = SUCCEEDED(call.CallUInt(&value)) ? value : 0;
  }
  {
    CDispCall call(project, u"TargetLCID");
    call.AddString(targetOrSource);
    // The variable still carries the answer of the source query, so it is emptied first.
    value = 0;
    document.targetLcid = SUCCEEDED(call.CallUInt(&value)) ? value : 0;
  }
  return true;
}
