// The progress model of an online task: a list of step weights (seconds
// expected for each step still to come), the fraction reached by the completed
// steps, and a displayed value that follows the computed one smoothly. The task
// thread completes steps while the main thread draws, so every call locks.
#pragma once

#include <mutex>
#include <vector>

class CNetProgress {
public:
    // Appends a step of w seconds.
    void AddStep(float weight);
    // Completes the first step (with none left, the bar is full); the time in
    // the step restarts.
    void CompleteStep();
    // Completes every remaining step.
    void CompleteAll();
    // Forgets the remaining steps.
    void ClearSteps();
    // Back to the start: no steps, everything 0.
    void Reset();
    // Advances the step time by frameSeconds and recomputes the target; unless
    // bFrozen (a cancelled task), moves the displayed value towards it.
    void Update(float frameSeconds, bool bFrozen);

    float GetBase() const;
    float GetTarget() const;
    float GetShown() const;
    size_t GetStepCount() const;

private:
    void UpdateLocked(float frameSeconds, bool bFrozen);

    mutable std::mutex m_Lock;
    std::vector<float> m_aStepWeights;  // guarded by m_Lock
    float m_fProgressBase = 0.0f;       // guarded by m_Lock
    float m_fStepTime = 0.0f;           // guarded by m_Lock
    float m_fProgressTarget = 0.0f;     // guarded by m_Lock
    float m_fProgressShown = 0.0f;      // guarded by m_Lock
};
