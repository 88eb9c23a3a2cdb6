// The script filter's settings page: dialog 101 with one tab per filter kind.
#include <interfaces/exchange.h>
#include <interfaces/xmldom.h>
#include "automation/dispargs.h"
#include "filter.h"
#include "lang/multilang.h"
#include "texts.h"

const DLGTEMPLATE *iQVDataFilter::GetTemplate(DWORD *size) {
  DWORD n = 0;
  const void *resource = ScriptFilterTexts().LoadDialogTemplate(101, &n);
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

bool iQVDataFilter::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

int iQVDataFilter::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  const WCHAR *title = ScriptFilterText(IDS_SCRIPTFILTER_TITLE);
  int length = 0;
  while (title[length]) ++length;
  if (!buffer || capacity <= 0) return length;
  int copied = length < capacity - 1 ? length : capacity - 1;
  for (int i = 0; i < copied; ++i) buffer[i] = title[i];
  buffer[copied] = 0;
  return copied;
}

void iQVDataFilter::OnInitDialog() {
  InitPage();
  FinishInit();
}

void iQVDataFilter::FillControls(HWND) {}
void iQVDataFilter::ReadControls(HWND) { PullPage(); }

bool iQVDataFilter::PullPage() { return false; }
void iQVDataFilter::PushPage() {}

void iQVDataFilter::SelectKind(int kind) { recordedKind = kind; }

HRESULT iQVDataFilter::TranslateAccelerator(MSG *msg) {
  if (!msg) return E_POINTER;
  if (biPropertyPage::TranslateAccelerator(msg) != S_OK && hwnd) IsDialogMessageW(hwnd, msg);
  return S_OK;
}

HRESULT iQVDataFilter::PageMember(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                  EXCEPINFO *excep, IServiceProvider *caller) {
  if (id == kLoad || id == kSave) {
    IQVXmlDocument *document = nullptr;
    if (FAILED(QueryDispArg(0, params, IID_IQVXmlDocument, reinterpret_cast<void **>(&document))) || !document)
      return DISP_E_BADVARTYPE;
    IQVXmlNode *node = nullptr;
    if (FAILED(QueryDispArg(1, params, IID_IQVXmlNode, reinterpret_cast<void **>(&node))) || !node) {
      node = nullptr;
      if (FAILED(document->GetRoot(&node)) || !node) {
        document->Release();
        return E_FAIL;
      }
    }
    if (id == kLoad) OnLoadValues(document, node);
    else OnSaveValues(document, node);
    node->Release();
    document->Release();
    return VariantSetInt(result, 1);
  }
  return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
}
