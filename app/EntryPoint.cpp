// The process entry point.
#include "app/Main.h"
#include "app/states/Game.h"

int main(int argc, char** argv)
{
    Game_InstallHooks();
    return Main_Run(argc, argv);
}
