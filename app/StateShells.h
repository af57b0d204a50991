// The game states that start-up and the menus switch to. Until their own code
// arrives they are shells: the loading screen fades in on its colour and goes on
// to the menu state, which shows its colour.
#pragma once

#include "app/State.h"

class gsIntro : public gsState {
public:
    using gsState::gsState;
    int32_t Init() override;
    int32_t Close() override;
    int32_t FrameMove() override;
    int32_t Render() override;
};

class gsMenu : public gsState {
public:
    using gsState::gsState;
    int32_t Init() override;
    int32_t Close() override;
    int32_t FrameMove() override;
    int32_t Render() override;
};

extern gsIntro g_Intro;
extern gsMenu g_Menu;
