// The process entry point.
#include "app/Main.h"

int main(int argc, char** argv)
{
    return Main_Run(argc, argv);
}
