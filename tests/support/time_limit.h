// A watchdog for work that must finish in bounded time: when the scope is not left within its
// limit, the test program reports the work as hung and ends with exit code 3, so that a hang
// fails the run instead of stalling it.
#pragma once

#include <windows.h>

#include <cstdio>

namespace test {

class TimeLimit {
public:
    // what names the work in the failure line.
    TimeLimit(const char* what, DWORD milliseconds)
        : what_(what), milliseconds_(milliseconds), left_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        if (left_ != nullptr) thread_ = CreateThread(nullptr, 0, &Watch, this, 0, nullptr);
    }
    TimeLimit(const TimeLimit&) = delete;
    TimeLimit& operator=(const TimeLimit&) = delete;
    ~TimeLimit() {
        if (left_ != nullptr) SetEvent(left_);
        if (thread_ != nullptr) {
            WaitForSingleObject(thread_, INFINITE);
            CloseHandle(thread_);
        }
        if (left_ != nullptr) CloseHandle(left_);
    }

private:
    static DWORD WINAPI Watch(void* self) {
        const TimeLimit& limit = *static_cast<TimeLimit*>(self);
        if (WaitForSingleObject(limit.left_, limit.milliseconds_) == WAIT_OBJECT_0) return 0;
        std::fprintf(stderr, "HUNG: %s did not finish within %lu ms\n", limit.what_,
                     static_cast<unsigned long>(limit.milliseconds_));
        std::fflush(stderr);
        TerminateProcess(GetCurrentProcess(), 3);
        return 0;
    }

    const char* what_;
    DWORD milliseconds_;
    HANDLE left_;
    HANDLE thread_ = nullptr;
};

}  // namespace test
