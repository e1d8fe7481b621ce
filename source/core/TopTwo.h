#pragma once

namespace tolvane
{

// Keeps the two highest-scoring indices of a scan, best first; on equal scores the earlier index stays ahead.
struct TopTwo
{
    explicit TopTwo (float floorScore) noexcept : firstScore (floorScore), secondScore (floorScore) {}

    void offer (int index, float score) noexcept
    {
        if (score > firstScore)
        {
            second = first;
            secondScore = firstScore;
            first = index;
            firstScore = score;
        }
        else if (score > secondScore)
        {
            second = index;
            secondScore = score;
        }
    }

    int first = -1, second = -1;
    float firstScore, secondScore;
};

} // namespace tolvane
