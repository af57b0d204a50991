// The playing state, a shell until its own code arrives: it shows nothing.
#pragma once

#include "app/State.h"

class gsGame : public gsState {
public:
    using gsState::gsState;
};

extern gsGame g_Game;
