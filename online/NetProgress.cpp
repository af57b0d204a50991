// Step arithmetic of the online tasks' progress bar.
#include "online/NetProgress.h"

#include <cmath>
#include <numeric>

namespace {

// e = w * atan(t / w * 3pi/4) * 2/pi: about three quarters of w after w
// seconds, never more than w.
constexpr float kStepCurve = 2.3561945f;
// Scales atan's limit of pi/2 to 1, so an open step approaches its full weight but only
// CompleteStep grants it.
constexpr float kTwoOverPi = 0.63661975f;
// Seconds the shown value takes to catch up: slow while steps remain.
constexpr float kFollowWithSteps = 0.5f;
constexpr float kFollowAtEnd = 0.1f;

}  // namespace

// The base stays put while the weight sum grows, so a step added late lowers the next target and
// the bar can move back.
void CNetProgress::AddStep(float weight)
{
    std::scoped_lock lock(m_Lock);
    m_aStepWeights.push_back(weight);
}

// The step earns its share of the distance still left: weights 1 and 3 from base 0 give 0.25, then
// 1.0.
void CNetProgress::CompleteStep()
{
    std::scoped_lock lock(m_Lock);
    if (m_aStepWeights.empty()) {
        m_fProgressBase = 1.0f;
    } else {
        const float sum = std::accumulate(m_aStepWeights.begin(), m_aStepWeights.end(), 0.0f);
        if (sum > 0.0f)
            m_fProgressBase += (1.0f - m_fProgressBase) * m_aStepWeights.front() / sum;
        m_aStepWeights.erase(m_aStepWeights.begin());
    }
    m_fStepTime = 0.0f;
    // Zero seconds refreshes the target but leaves the shown value where it is.
    UpdateLocked(0.0f, false);
}

void CNetProgress::CompleteAll()
{
    for (;;) {
        {
            // The mutex is not recursive, so it must be released before CompleteStep locks it
            // again.
            std::scoped_lock lock(m_Lock);
            if (m_aStepWeights.empty())
                break;
        }
        CompleteStep();
    }
}

void CNetProgress::ClearSteps()
{
    std::scoped_lock lock(m_Lock);
    m_aStepWeights.clear();
}

void CNetProgress::Reset()
{
    std::scoped_lock lock(m_Lock);
    m_aStepWeights.clear();
    m_fProgressBase = 0.0f;
    m_fStepTime = 0.0f;
    m_fProgressTarget = 0.0f;
    m_fProgressShown = 0.0f;
}

void CNetProgress::Update(float frameSeconds, bool bFrozen)
{
    std::scoped_lock lock(m_Lock);
    UpdateLocked(frameSeconds, bFrozen);
}

// The caller must hold m_Lock.
void CNetProgress::UpdateLocked(float frameSeconds, bool bFrozen)
{
    m_fStepTime += frameSeconds;
    m_fProgressTarget = m_fProgressBase;
    if (!m_aStepWeights.empty()) {
        const float weight = m_aStepWeights.front();
        const float sum = std::accumulate(m_aStepWeights.begin(), m_aStepWeights.end(), 0.0f);
        if (weight > 0.0f && sum > 0.0f) {
            // Weight 4 after 4 s reaches about 2.98; with base 0.2 and sum 8 the target is about
            // 0.498.
            const float reached = weight * std::atan(m_fStepTime / weight * kStepCurve) * kTwoOverPi;
            m_fProgressTarget = m_fProgressBase + (1.0f - m_fProgressBase) * reached / sum;
        }
    }
    // Freezing stops only the shown value; step time and target have already advanced.
    if (bFrozen || m_fProgressShown == m_fProgressTarget)
        return;
    const float follow = m_aStepWeights.empty() ? kFollowAtEnd : kFollowWithSteps;
    // A frame longer than the follow time would overshoot, so it lands on the target; 0.1 s with
    // steps left closes a fifth of the gap.
    if (frameSeconds > follow)
        m_fProgressShown = m_fProgressTarget;
    else
        m_fProgressShown += (m_fProgressTarget - m_fProgressShown) * frameSeconds / follow;
}

float CNetProgress::GetBase() const
{
    std::scoped_lock lock(m_Lock);
    return m_fProgressBase;
}

float CNetProgress::GetTarget() const
{
    std::scoped_lock lock(m_Lock);
    return m_fProgressTarget;
}

float CNetProgress::GetShown() const
{
    std::scoped_lock lock(m_Lock);
    return m_fProgressShown;
}

size_t CNetProgress::GetStepCount() const
{
    std::scoped_lock lock(m_Lock);
    return m_aStepWeights.size();
}
