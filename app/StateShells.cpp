// The playing state's shell.
#include "app/StateShells.h"

gsGame g_Game;
