// The dash stepper: walks a polyline pixel by pixel (Bresenham) through a run list and turns
// the drawn runs into moves and lines. Pure: the moves and lines go to a DashSink, which the
// GDI output binds to MoveToEx and LineTo and the tests to a log.
//
// A run list holds lengths in device pixels; even indexes are drawn runs, odd indexes gaps.
// Runs of length 0 (or less) are skipped, so a pattern draws as its runs say: a list that
// starts with a zero run starts in its first gap, and a list with no drawn length draws
// nothing. An empty list draws solid lines.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>

class DashSink {
public:
    virtual void MoveTo(LONG x, LONG y) = 0;
    virtual void LineTo(LONG x, LONG y) = 0;

protected:
    ~DashSink() = default;
};

class DashStepper {
public:
    // Starts a polyline at (x, y): the pattern restarts at its first run with a length, and
    // the sink is moved to the point unless nothing will be drawn (Draws() false). The runs
    // must stay alive while the stepper is used.
    void Start(std::span<const int32_t> runs, LONG x, LONG y, DashSink& sink) noexcept;

    // Steps from the position to (x, y) and leaves the position there. The pattern carries on
    // from segment to segment. Each run that ends on the way ends with a line (a drawn run)
    // or a move (a gap); the part of a drawn run at the end point is drawn up to it.
    void StepTo(LONG x, LONG y, DashSink& sink) noexcept;

    // False when the run list has runs but no drawn length: nothing is drawn at all.
    bool Draws() const noexcept { return draws_; }

    LONG X() const noexcept { return x_; }
    LONG Y() const noexcept { return y_; }
    // The run in progress and the pixels left in it.
    size_t Index() const noexcept { return index_; }
    int32_t Remaining() const noexcept { return remaining_; }

private:
    // Moves to the next run with a length, from index_.
    void NextRun() noexcept;
    bool Drawn() const noexcept { return (index_ & 1) == 0; }

    std::span<const int32_t> runs_;
    size_t index_ = 0;
    int32_t remaining_ = 0;
    LONG x_ = 0;
    LONG y_ = 0;
    bool draws_ = true;
};
