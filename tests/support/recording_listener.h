// A _IKqPelkEvents listener for tests: logs every event in order, may ask to abort, and may
// run an action from inside an event (to unsubscribe or release objects there).
#pragma once

#include "morvelane.h"

#include <functional>
#include <string>
#include <vector>

namespace test {

class RecordingListener : public _IKqPelkEvents {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID__IKqPelkEvents)) {
            *out = static_cast<_IKqPelkEvents*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }

    STDMETHOD(DrawProgress)(long progress, long entity_count, VARIANT_BOOL* abort) override {
        return Progress("DrawProgress", progress, entity_count, abort);
    }
    STDMETHOD(SaveProgress)(long progress, long entity_count, VARIANT_BOOL* abort) override {
        return Progress("SaveProgress", progress, entity_count, abort);
    }
    STDMETHOD(Update)(IDispatch* child) override {
        log.push_back(std::string("Update ") + (child ? "child" : "null"));
        if (action) action();
        return result;
    }

    // Subscribes to source's _IKqPelkEvents connection point.
    HRESULT Advise(IUnknown* source);
    HRESULT Unadvise();

    ULONG refs = 0;  // the listener lives on the test's stack; this counts who holds it
    std::vector<std::string> log;
    bool set_abort = false;
    HRESULT result = S_OK;
    std::function<void()> action;
    IConnectionPoint* point = nullptr;
    DWORD cookie = 0;

private:
    HRESULT Progress(const char* name, long progress, long entity_count, VARIANT_BOOL* abort) {
        log.push_back(std::string(name) + " " + std::to_string(progress) + " " + std::to_string(entity_count) +
                      (abort && *abort ? " abort-set" : ""));
        if (set_abort && abort) *abort = VARIANT_TRUE;
        if (action) action();
        return result;
    }
};

}  // namespace test
