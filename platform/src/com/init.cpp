// CoInitialize(Ex)/CoUninitialize and OleInitialize/OleUninitialize: counted per thread, no apartments.
#include <atomic>

#include "com/internal.h"

namespace qv::com {
namespace {

thread_local unsigned t_initializations = 0;
std::atomic<unsigned> g_initialized_threads{0};

}  // namespace

bool ThreadInitialized() { return t_initializations > 0; }

}  // namespace qv::com

using namespace qv::com;

HRESULT CoInitializeEx(LPVOID reserved, DWORD) {
  if (reserved) return E_INVALIDARG;
  if (t_initializations++ > 0) return S_FALSE;
  ++g_initialized_threads;
  return S_OK;
}

HRESULT CoInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize(void) {
  if (t_initializations == 0 || --t_initializations > 0) return;
  // Windows unloads the in-process servers when the last thread leaves COM.
  if (--g_initialized_threads == 0) FreeAllServers();
}

HRESULT OleInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void OleUninitialize(void) { CoUninitialize(); }
