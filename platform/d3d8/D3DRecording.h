// Test API of the recording backend: what the Direct3D object reports (adapters,
// modes, caps, formats), the log of device calls, and injected failures. Linked by
// tests of every layer; the game never calls it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d8/D3D.h"

struct D3DRecordingAdapter
{
    std::string strDescription = "Recording adapter";
    D3DDISPLAYMODE desktopMode = {1024, 768, 60, D3DFMT_X8R8G8B8};
    std::vector<D3DDISPLAYMODE> aModes;      // what EnumAdapterModes lists, in this order
    D3DCAPS8 caps = {};                      // what GetDeviceCaps gives (adapter ordinal filled in)
    std::vector<D3DFORMAT> aDisplayFormats;  // CheckDeviceType passes for these (back buffer equal, or A8R8G8B8 on X8R8G8B8)
    std::vector<D3DFORMAT> aTextureFormats;  // CheckDeviceFormat and CreateTexture accept these
    std::vector<D3DFORMAT> aDepthFormats;    // depth-stencil formats that exist and match
    uint32_t dwAvailableTextureMem = 64u << 20; // GetAvailableTextureMem
};

struct D3DRecordingConfig
{
    std::vector<D3DRecordingAdapter> aAdapters;
};

// One adapter like the gl backend's: modes 640x480 to 1024x768 in X8R8G8B8 and
// R5G6B5, windowed rendering, depth D16/D24X8/D24S8, texture formats 20-26 and 30.
D3DRecordingConfig D3DRec_DefaultConfig();

// The configuration of recording Direct3D objects created from now on.
void D3DRec_SetConfig(const D3DRecordingConfig& config);

// Makes the next nTimes calls of the named operation (the method name, such as
// "CreateDevice", "CreateTexture", "Reset", "Lock", "LockRect", "Present") fail
// with hr, on any recording object. Counts add up per name.
void D3DRec_FailNext(const char* szOperation, HRESULT hr, uint32_t nTimes = 1);
// Forgets every pending failure.
void D3DRec_ClearFailures();

// The log of calls on recording objects, oldest first, one line per call in the
// form "Name(arg, arg)" with decimal arguments, objects as "#id" (null "0"),
// e.g. "SetRenderState(27, 1)", "SetTexture(0, #3)", "Reset(800, 600, 22, 1)",
// "DrawPrimitive(5, 0, 2)". The lock calls of resources are logged too.
std::vector<std::string> D3DRec_GetLog();
// Empties the log and the list of draws.
void D3DRec_ClearLog();

// A draw that reached the device (in a scene, with a valid format and at least
// one primitive): its type, format, stride and count of vertices (of indices for
// an indexed draw), and for a non-indexed draw the vertex bytes it read.
struct D3DRecordingDraw
{
    D3DPRIMITIVETYPE type = D3DPT_POINTLIST;
    uint32_t dwFvf = 0;
    uint32_t dwStride = 0;
    uint32_t nVertexCount = 0;
    std::vector<uint8_t> aVertices;
};
// The draws since the log was last cleared (the last 1024), oldest first.
std::vector<D3DRecordingDraw> D3DRec_GetDraws();
// Index of the first log line starting with szPrefix at or after nFrom, or -1.
int D3DRec_FindInLog(const char* szPrefix, int nFrom = 0);

// The id a recording object has in the log ("#id"), 0 for null.
uint32_t D3DRec_GetObjectId(CD3DUnknown* pObject);

// Number of default-pool objects the device counts as live (what blocks Reset).
uint32_t D3DRec_GetDefaultPoolCount(CD3DDevice* pDevice);
