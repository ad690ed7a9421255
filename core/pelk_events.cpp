/*
 * Delivers the tree's progress and update events to the listeners connected at point 0. Both
 * progress events run through one shared loop and differ only in the listener method their lambda
 * calls.
 */
#include "core/pelk_events.h"

#include "com/hr.h"

namespace {

template <class Call>
HRESULT FireProgress(com::ConnectionPoint& point, VARIANT_BOOL* abort, Call call) {
    RETURN_HR_IF_NULL(E_POINTER, abort);
    *abort = VARIANT_FALSE;
    try {
        bool aborted = false;
        HRESULT last = S_OK;
        for (auto& listener : point.Listeners<_IKqPelkEvents>()) {
            *abort = VARIANT_FALSE;
            // The lambda captured the same abort pointer, so the listener writes straight into
            // *abort.
            last = call(listener.Get());
            // Remembered apart because the next round clears the flag: if the first of two
            // listeners sets it and the second does not, the caller still gets VARIANT_TRUE. An
            // abort does not end the loop.
            if (*abort != VARIANT_FALSE) aborted = true;
        }
        *abort = aborted ? VARIANT_TRUE : VARIANT_FALSE;
        return last;
    } catch (...) {
        return com::CaughtHr();
    }
}

}  // namespace

HRESULT CProxy_IKqPelkEvents::Fire_DrawProgress(long progress, long entity_count, VARIANT_BOOL* abort) {
    return FireProgress(Point(0), abort, [&](_IKqPelkEvents* l) { return l->DrawProgress(progress, entity_count, abort); });
}

HRESULT CProxy_IKqPelkEvents::Fire_SaveProgress(long progress, long entity_count, VARIANT_BOOL* abort) {
    return FireProgress(Point(0), abort, [&](_IKqPelkEvents* l) { return l->SaveProgress(progress, entity_count, abort); });
}

HRESULT CProxy_IKqPelkEvents::Fire_Update(IDispatch* child) {
    try {
        HRESULT last = S_FALSE;
        for (auto& listener : Point(0).Listeners<_IKqPelkEvents>()) last = listener->Update(child);
        return last;
    } catch (...) {
        return com::CaughtHr();
    }
}
