// The debug viewer channel.
#include "debugview.h"

#include <win32/oleauto.h>
#include "format/printparam.h"
#include "objects/arr.h"
#include "trace/logwrite.h"

// The function-local static is built on the first call, so every caller gets the same channel
// whatever runs first.
CDebugViewer &DebugViewer() {
  static CDebugViewer channel;
  return channel;
}

// Copies at most 39 characters and ends the text with a zero; a longer text is cut. Null leaves an
// empty text, which makes Connect return before any lookup.
void CDebugViewer::SetClassText(const WCHAR *text) {
  size_t n = 0;
  if (text)
    for (; text[n] && n + 1 < sizeof classText / sizeof classText[0]; ++n) classText[n] = text[n];
  classText[n] = 0;
}

// Both pointers are nulled after the release, so a second call does nothing and Connect can start
// with it.
void CDebugViewer::Disconnect() {
  if (buffer) buffer->Release();
  if (viewer) viewer->Release();
  buffer = nullptr;
  viewer = nullptr;
}

// The viewer can stay held without a buffer, when its "Buffer" property gives no usable object.
// IsViewerHeld is then true while Connected is false.
void CDebugViewer::Connect() {
  Disconnect();
  if (!classText[0]) return;
  CLSID clsid{};
  if (FAILED(CLSIDFromString(classText, &clsid))) return;
  IUnknown *running = nullptr;
  if (FAILED(GetActiveObject(clsid, nullptr, &running)) || !running) return;
  if (FAILED(running->QueryInterface(IID_IDispatchEx, reinterpret_cast<void **>(&viewer))) || !viewer) {
    viewer = nullptr;
    running->Release();
    return;
  }
  BSTR name = SysAllocString(u"Buffer");
  DISPID id = DISPID_UNKNOWN;
  if (name && SUCCEEDED(viewer->GetDispID(name, 0, &id))) {
    VARIANT value;
    VariantInit(&value);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // VariantClear below drops the reference held by the property value; buffer keeps the one its
    // own QueryInterface gave.
    if (SUCCEEDED(viewer->InvokeEx(id, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr)) &&
        value.vt == VT_DISPATCH && value.pdispVal) {
      if (FAILED(value.pdispVal->QueryInterface(IID_IDispatchEx, reinterpret_cast<void **>(&buffer))))
        buffer = nullptr;
    }
    VariantClear(&value);
  }
  SysFreeString(name);
  running->Release();
  static const WCHAR kGreeting[] = u"Terminology relations connected\r\n";
  // The count leaves out the terminating zero. Without a buffer Write returns at once.
  Write(kGreeting, sizeof kGreeting / sizeof kGreeting[0] - 1);
}

void CDebugViewer::Write(const WCHAR *text, size_t length) {
  if (!buffer || !text || !length) return;
  ISequentialStream *stream = nullptr;
  if (FAILED(buffer->QueryInterface(IID_ISequentialStream, reinterpret_cast<void **>(&stream))) || !stream) return;
  // In pieces a 32-bit byte count can carry.
  for (size_t done = 0; done < length;) {
    // 0x10000000 characters are 0x20000000 bytes, which fits a ULONG. A text of 0x18000000
    // characters goes out as 0x10000000 and then 0x08000000.
    const size_t part = length - done < 0x10000000 ? length - done : 0x10000000;
    ULONG written = 0;
    if (FAILED(stream->Write(text + done, ULONG(part * sizeof(WCHAR)), &written))) break;
    done += part;
  }
  stream->Release();
}

void CDebugViewer::WriteLine(const WCHAR *format, const CPrintParam &parameters) {
  if (!buffer) return;
  tArr<WCHAR> text;
  const int n = text.FormatParams(format, parameters);
  if (n > 0) Write(text.Items(), size_t(n));
}

void CDebugViewer::Put(const WCHAR *property, const WCHAR *value) {
  if (!buffer) return;
  BSTR name = SysAllocString(property);
  DISPID id = DISPID_UNKNOWN;
  if (name && SUCCEEDED(buffer->GetDispID(name, 0, &id))) {
    VARIANT argument;
    VariantInit(&argument);
    if (value) {
      argument.vt = VT_BSTR;
      argument.bstrVal = SysAllocString(value);
    } else {
      argument.vt = VT_I4;
      argument.lVal = 0;
    }
    // Automation requires the new value of a property put to be a named argument with this id.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&argument, &named, 1, 1};
    buffer->InvokeEx(id, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
    VariantClear(&argument);
  }
  SysFreeString(name);
}

void LogWriteFetchRelations(IUnknown *log, unsigned count) {
  if (!log) return;
  LogWriteDebug(log, u"Debug: ", u"FetchRelations = {1}", CPrintParam().AddUInt(count));
}
