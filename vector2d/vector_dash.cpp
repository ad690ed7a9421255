#include "vector2d/vector_dash.h"

#include <cstdlib>

void DashStepper::Start(std::span<const int32_t> runs, LONG x, LONG y, DashSink& sink) noexcept {
    runs_ = runs;
    x_ = x;
    y_ = y;
    index_ = 0;
    remaining_ = 0;
    draws_ = true;
    if (!runs_.empty()) {
        draws_ = false;
        for (size_t i = 0; i < runs_.size(); i += 2) {
            if (runs_[i] > 0) draws_ = true;
        }
        if (!draws_) return;
        remaining_ = runs_[0];
        if (remaining_ <= 0) NextRun();
    }
    sink.MoveTo(x, y);
}

void DashStepper::NextRun() noexcept {
    // Start() made sure that some run has a length, so this ends.
    do {
        index_ = (index_ + 1) % runs_.size();
        remaining_ = runs_[index_];
    } while (remaining_ <= 0);
}

void DashStepper::StepTo(LONG x, LONG y, DashSink& sink) noexcept {
    if (!draws_) {
        x_ = x;
        y_ = y;
        return;
    }
    if (runs_.empty()) {
        sink.LineTo(x, y);
        x_ = x;
        y_ = y;
        return;
    }
    const int64_t dx = int64_t{x} - x_;
    const int64_t dy = int64_t{y} - y_;
    const bool y_major = std::llabs(dx) < std::llabs(dy);
    const int64_t major = y_major ? dy : dx;
    const int64_t minor = y_major ? dx : dy;
    if (major == 0) {
        if (Drawn()) sink.LineTo(x_, y_);
        return;
    }
    const int64_t major_length = std::llabs(major);
    const int64_t minor_length = std::llabs(minor);
    const int64_t major_sign = major < 0 ? -1 : 1;
    const int64_t minor_sign = minor < 0 ? -1 : (minor > 0 ? 1 : 0);
    const int64_t x0 = x_, y0 = y_;

    // Bresenham with err starting at the major length, a minor step whenever err falls below
    // 1: after s steps it has made floor(s * minor / major) minor steps. The stepper jumps from
    // run end to run end with that closed form; the pixels it passes are the same.
    const auto step_to = [&](int64_t steps) {
        const int64_t minor_steps =
            static_cast<int64_t>(static_cast<__int128>(steps) * minor_length / major_length);
        const int64_t along = steps * major_sign;
        const int64_t across = minor_steps * minor_sign;
        x_ = static_cast<LONG>(y_major ? x0 + across : x0 + along);
        y_ = static_cast<LONG>(y_major ? y0 + along : y0 + across);
    };

    bool moved_at_end = false;
    int64_t done = 0;
    while (done < major_length) {
        const int64_t n = remaining_ < major_length - done ? remaining_ : major_length - done;
        done += n;
        remaining_ -= static_cast<int32_t>(n);
        if (remaining_ != 0) break;  // the segment ended inside the run
        step_to(done);
        const bool was_drawn = Drawn();
        NextRun();
        if (was_drawn && !Drawn()) {
            sink.LineTo(x_, y_);
        } else if (!was_drawn && Drawn()) {
            sink.MoveTo(x_, y_);
            moved_at_end = done == major_length;
        }
    }
    x_ = x;
    y_ = y;
    // The part of a drawn run up to the end point: also the corner when the polyline turns
    // inside a drawn run.
    if (Drawn() && !moved_at_end) sink.LineTo(x_, y_);
}
