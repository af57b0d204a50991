// Linked into the test programs of the sanitizer build only. SDL and Mesa load
// their drivers with dlopen and unload them at exit; the leak checker then finds
// the drivers' still-reachable globals in unmapped memory and reports them as
// leaks it cannot even name. Keeping every module loaded keeps those blocks
// reachable, so the leak report speaks of our code alone.
extern "C" int dlclose(void* /*handle*/)
{
    return 0;
}
