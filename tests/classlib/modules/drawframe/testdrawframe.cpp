// A test module that carries the class library's built-in frame-drawing object: its design
// file is the INI file beside this module, named after it.
#include "look/drawdefault.h"
#include "objects/module.h"

// A new object (CreateInstance) for the interface asked.
QV_EXPORT HRESULT TestCreateDrawFrame(REFIID riid, void **ppv) { return iDrawFrameDefault::CreateInstance(riid, ppv); }

// The host's frame drawing, or this module's kept object.
QV_EXPORT IDrawFrame *TestDrawFrameOf(IUnknown *host) { return DrawFrameOf(host); }
