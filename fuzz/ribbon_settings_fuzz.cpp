// The ribbon's saved settings: any bytes as a settings stream are read within the record's
// size and the stream's bytes; what was read writes back and reads again as the same state.
// Then the program's path: the bytes as the profile's stored ribbon state handed to the
// frame (LoadSettings), read by a ribbon view over the same record, saved back (SaveSettings)
// and loaded again as the same state.
#include <cstdint>
#include <cstdlib>
#include <vector>
#include <win32/oledrag.h>

#include "../front/ribbon.h"  // the frame's ribbon side (platform/ribbon has a ribbon.h too)
#include "settings.h"

using namespace qv::ribbon;

namespace {

IStream *NewStream() {
  IStream *stream = nullptr;
  return SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) ? stream : nullptr;
}

void Rewind(IStream *stream) {
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
}

// A ribbon view that keeps its state in the framework's record.
class RecordRibbon final : public IUIRibbon {
 public:
  HRESULT QueryInterface(REFIID, void **ppv) override {
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetHeight(UINT32 *height) override {
    *height = 0;
    return S_OK;
  }
  HRESULT LoadSettingsFromStream(IStream *stream) override {
    loaded = ReadSettings(stream, state);
    return loaded ? S_OK : S_FALSE;
  }
  HRESULT SaveSettingsToStream(IStream *stream) override { return WriteSettings(stream, state); }
  ViewState state{false, 0};
  bool loaded = false;
};

class RecordFrame final : public CRibbonFrame {
 public:
  IUIRibbon *GetRibbon() override { return &view; }
  HWND RibbonWindow() override { return nullptr; }
  RecordRibbon view;
};

void ProgramPath(const uint8_t *data, size_t size) {
  static RecordFrame *frame = new RecordFrame;
  frame->view = RecordRibbon{};
  std::vector<BYTE> stored(data, data + size);  // the profile's bytes, freed after the hand-over
  frame->LoadSettings(stored.empty() ? nullptr : stored.data(), ULONG(stored.size()));
  stored.clear();
  stored.shrink_to_fit();
  const ViewState first = frame->view.state;
  std::vector<BYTE> saved;
  if (frame->SaveSettings(saved) != saved.size() || saved.size() != kSettingsSize) std::abort();
  frame->view = RecordRibbon{};
  frame->view.state = ViewState{true, 12345};
  frame->LoadSettings(saved.data(), ULONG(saved.size()));
  if (!frame->view.loaded || !(frame->view.state == first)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  ProgramPath(data, size);
  IStream *input = NewStream();
  if (!input) return 0;
  ULONG written = 0;
  if (size) input->Write(data, ULONG(size), &written);
  Rewind(input);
  ViewState first{false, 0};
  bool read = ReadSettings(input, first);
  input->Release();
  if (!read) return 0;
  IStream *output = NewStream();
  if (!output) return 0;
  if (FAILED(WriteSettings(output, first))) std::abort();
  Rewind(output);
  ViewState second{true, 12345};
  if (!ReadSettings(output, second) || !(second == first)) std::abort();
  output->Release();
  return 0;
}
