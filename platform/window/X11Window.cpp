// What the window layer asks the X server itself, where SDL's own view can be
// wrong: the pointer's place after an absolute move (SDL refreshes its global
// position only on relative device motion), and a window's real place and size
// when no window manager carried out a full-screen request. The Xlib functions
// are looked up in the library SDL has loaded already; nothing is linked.
#include "platform/window/WindowLocal.h"

#include <SDL.h>
#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
// Finds the pointer, a window's frame and a running window manager, and places a window, by
// calling Xlib through one shared table of function pointers. The WindowX11_ functions first call
// XWindowOf, which turns an SDL window into its X display and window and has LoadX fill the table
// on first use. The pointers may be called only after XWindowOf has returned true, as the callers
// do not check them for null. Without SDL's X11 driver the functions compile to fixed answers.
struct XFunctions {
    // Set before the first attempt, so a failed load is remembered and not repeated on later
    // calls.
    bool bTried = false;
    bool bLoaded = false;
    Bool (*pfnQueryPointer)(Display*, Window, Window*, Window*, int*, int*, int*, int*, unsigned int*) = nullptr;
    Status (*pfnGetGeometry)(Display*, Drawable, Window*, int*, int*, unsigned int*, unsigned int*, unsigned int*,
                             unsigned int*) = nullptr;
    Bool (*pfnTranslateCoordinates)(Display*, Window, Window, int, int, int*, int*, Window*) = nullptr;
    int (*pfnMoveResizeWindow)(Display*, Window, int, int, unsigned int, unsigned int) = nullptr;
    int (*pfnRaiseWindow)(Display*, Window) = nullptr;
    int (*pfnSync)(Display*, Bool) = nullptr;
    Atom (*pfnInternAtom)(Display*, const char*, Bool) = nullptr;
    int (*pfnGetWindowProperty)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                                unsigned long*, unsigned char**) = nullptr;
    int (*pfnFree)(void*) = nullptr;
    Window (*pfnDefaultRootWindow)(Display*) = nullptr;
};

XFunctions g_X;

// T is deduced from the destination, so the cast takes on whatever signature XFunctions declares;
// the compiler cannot check that signature against the library. A name that is not found leaves
// null.
template <typename T>
void Load(void* pLibrary, const char* szName, T& pfn)
{
    pfn = reinterpret_cast<T>(SDL_LoadFunction(pLibrary, szName));
}

bool LoadX()
{
    if (g_X.bTried)
        return g_X.bLoaded;
    g_X.bTried = true;
    // The library handle is not closed after a successful load, because the pointers in g_X lead
    // into it.
    void* pLibrary = SDL_LoadObject("libX11.so.6");
    if (!pLibrary)
        return false;
    Load(pLibrary, "XQueryPointer", g_X.pfnQueryPointer);
    Load(pLibrary, "XGetGeometry", g_X.pfnGetGeometry);
    Load(pLibrary, "XTranslateCoordinates", g_X.pfnTranslateCoordinates);
    Load(pLibrary, "XMoveResizeWindow", g_X.pfnMoveResizeWindow);
    Load(pLibrary, "XRaiseWindow", g_X.pfnRaiseWindow);
    Load(pLibrary, "XSync", g_X.pfnSync);
    Load(pLibrary, "XInternAtom", g_X.pfnInternAtom);
    Load(pLibrary, "XGetWindowProperty", g_X.pfnGetWindowProperty);
    Load(pLibrary, "XFree", g_X.pfnFree);
    Load(pLibrary, "XDefaultRootWindow", g_X.pfnDefaultRootWindow);
    // All or nothing: a single missing function turns the whole table off, which spares the
    // callers a check per pointer.
    g_X.bLoaded = g_X.pfnQueryPointer && g_X.pfnGetGeometry && g_X.pfnTranslateCoordinates &&
                  g_X.pfnMoveResizeWindow && g_X.pfnRaiseWindow && g_X.pfnSync && g_X.pfnInternAtom &&
                  g_X.pfnGetWindowProperty && g_X.pfnFree && g_X.pfnDefaultRootWindow;
    return g_X.bLoaded;
}

// The X display and window of an SDL window on the X11 driver.
bool XWindowOf(SDL_Window* pWindow, Display** ppDisplay, Window* pXWindow)
{
    if (!pWindow)
        return false;
    SDL_SysWMinfo info;
    // SDL reads the version from the struct to know which layout the caller was built with, so it
    // must be filled in before the call.
    SDL_VERSION(&info.version);
    // LoadX comes last, so the library is touched only for a window that really is on the X11
    // driver.
    if (!SDL_GetWindowWMInfo(pWindow, &info) || info.subsystem != SDL_SYSWM_X11 || !LoadX())
        return false;
    *ppDisplay = info.info.x11.display;
    *pXWindow = info.info.x11.window;
    return *ppDisplay != nullptr && *pXWindow != 0;
}
#endif

}  // namespace

bool WindowX11_QueryPointer(SDL_Window* pWindow, int* pX, int* pY)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    Display* pDisplay = nullptr;
    Window window = 0;
    if (!XWindowOf(pWindow, &pDisplay, &window))
        return false;
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned int mask = 0;
    // The position is taken relative to the root window; the window-relative one is dropped. On
    // failure the caller's variables stay untouched.
    if (!g_X.pfnQueryPointer(pDisplay, window, &root, &child, &rootX, &rootY, &windowX, &windowY, &mask))
        return false;  // the pointer is on another screen
    *pX = rootX;
    *pY = rootY;
    return true;
#else
    (void)pWindow;
    (void)pX;
    (void)pY;
    return false;
#endif
}

bool WindowX11_GetFrame(SDL_Window* pWindow, SDL_Rect* pRect)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    Display* pDisplay = nullptr;
    Window window = 0;
    if (!XWindowOf(pWindow, &pDisplay, &window))
        return false;
    Window root = 0;
    int x = 0;
    int y = 0;
    unsigned int width = 0;
    unsigned int height = 0;
    unsigned int border = 0;
    unsigned int depth = 0;
    // This x and y are relative to the parent, which may be a window manager's frame; only the
    // size and root are kept from here.
    if (!g_X.pfnGetGeometry(pDisplay, window, &root, &x, &y, &width, &height, &border, &depth))
        return false;
    Window child = 0;
    // Mapping the window's own corner (0, 0) to the root gives the screen position: a borderless
    // window at (4, 24) inside a frame whose origin is at (100, 100) yields (104, 124).
    if (!g_X.pfnTranslateCoordinates(pDisplay, window, root, 0, 0, &x, &y, &child))
        return false;
    *pRect = SDL_Rect{x, y, static_cast<int>(width), static_cast<int>(height)};
    return true;
#else
    (void)pWindow;
    (void)pRect;
    return false;
#endif
}

bool WindowX11_HasWindowManager(SDL_Window* pWindow)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    Display* pDisplay = nullptr;
    Window window = 0;
    if (!XWindowOf(pWindow, &pDisplay, &window))
        return true;  // not X: the system places its windows
    const Window root = g_X.pfnDefaultRootWindow(pDisplay);
    // A window manager that follows the desktop conventions names its check
    // window on the root window.
    const Atom check = g_X.pfnInternAtom(pDisplay, "_NET_SUPPORTING_WM_CHECK", True);
    // Asked with True, the server does not create the atom; None means no client has ever used
    // that name, so the property cannot exist.
    if (check == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* pData = nullptr;
    const int result = g_X.pfnGetWindowProperty(pDisplay, root, check, 0, 1, False, XA_WINDOW, &type, &format,
                                                &count, &after, &pData);
    // An absent property still returns Success, with type None, so type and count have to be
    // checked as well.
    const bool bManaged = result == Success && type == XA_WINDOW && count == 1 && pData;
    // Xlib may allocate data even when the checks above fail, so freeing depends on the pointer
    // alone.
    if (pData)
        g_X.pfnFree(pData);
    return bManaged;
#else
    (void)pWindow;
    return true;
#endif
}

bool WindowX11_PlaceWindow(SDL_Window* pWindow, const SDL_Rect& rect)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    Display* pDisplay = nullptr;
    Window window = 0;
    // X refuses a zero size, and a negative one would become huge in the unsigned casts below.
    if (!XWindowOf(pWindow, &pDisplay, &window) || rect.w <= 0 || rect.h <= 0)
        return false;
    g_X.pfnMoveResizeWindow(pDisplay, window, rect.x, rect.y, static_cast<unsigned int>(rect.w),
                            static_cast<unsigned int>(rect.h));
    g_X.pfnRaiseWindow(pDisplay, window);
    // Waits until the server has handled both requests, so a following WindowX11_GetFrame sees
    // their effect. False keeps the queued events for SDL.
    g_X.pfnSync(pDisplay, False);
    return true;
#else
    (void)pWindow;
    (void)rect;
    return false;
#endif
}
