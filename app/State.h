// The game-state base: every game state is a global object derived from gsState.
#pragma once

#include <cstdint>

class gsState {
public:
    // Constructing a state makes it the current one (start-up sets none again).
    gsState();
    virtual ~gsState() = default;
    gsState(const gsState&) = delete;
    gsState& operator=(const gsState&) = delete;

    // Each returns 0 in the base; a negative result is a failure.
    virtual int32_t Init() { return 0; }
    virtual int32_t Close() { return 0; }
    virtual int32_t FrameMove() { return 0; }
    virtual int32_t Render() { return 0; }
};
