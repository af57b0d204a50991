// Placeholder entry points until the backends land: no Direct3D object can be made.
#include "platform/d3d8/D3D.h"
#include "platform/d3d8/D3DRecording.h"
#include "platform/d3d8/D3DWindowSetup.h"

namespace
{
ED3DBackend g_Backend = ED3DBackend::Gl;
}

void D3D_SetBackend(ED3DBackend backend) { g_Backend = backend; }
ED3DBackend D3D_GetBackend() { return g_Backend; }
CD3D* Direct3DCreate8(uint32_t) { return nullptr; }
void D3D_SetTextureMemoryFallback(uint64_t) {}
void D3D_LoseDevice(CD3DDevice*) {}
void D3D_RegainDevice(CD3DDevice*) {}
uint32_t D3DFvfVertexSize(uint32_t) { return 0; }
