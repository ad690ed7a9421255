/*
 * Exercises a connection point from both ends: a Source that owns one point and fires through it,
 * and stack-allocated Sinks that count references and log the ids they receive. The fixture makes
 * a fresh source for each test and finds its point, then the tests advise sinks, fire, and compare
 * cookies, logs and counts. A sink's count shows who still holds it, so it should be back at 0
 * once its connections are undone.
 */
#include "com/connection_point.h"

#include "com/object.h"
#include "tests/support/com_test.h"

#include <string>
#include <vector>

namespace {

// An event source with one outgoing interface (IPropertyNotifySink stands in for any).
class Source : public com::ObjectRoot, public com::ConnectionPoints<1> {
public:
    using Interfaces = com::InterfaceList<IConnectionPointContainer>;
    static constexpr bool kAggregatable = false;

    // The array of interface ids gives the points their order, so Point(0) in Fire is the
    // IPropertyNotifySink one.
    Source() : ConnectionPoints({&IID_IPropertyNotifySink}) {}

    // Calls OnChanged(id) on every listener, as a firing walks a copy of the list.
    HRESULT Fire(DISPID id) {
        HRESULT last = S_OK;
        // Each result overwrites the one before, so a failing listener doesn't stop the firing and
        // the caller sees the answer of the last slot.
        for (auto& sink : Point(0).Listeners<IPropertyNotifySink>()) last = sink->OnChanged(id);
        return last;
    }
};

// Records the events it receives; may unadvise itself when called.
class Sink : public IPropertyNotifySink {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPropertyNotifySink)) {
            *out = static_cast<IPropertyNotifySink*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    // Reaching 0 deletes nothing: the sinks live on the test's stack, and the count is there to be
    // read.
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    STDMETHOD(OnChanged)(DISPID id) override {
        log.push_back(id);
        // Unadvise runs while Fire is still walking its listeners, which is the case the
        // self-removal test needs.
        if (unadvise_on_call && point) point->Unadvise(cookie);
        return result;
    }
    STDMETHOD(OnRequestEdit)(DISPID) override { return S_OK; }

    ULONG refs = 0;
    std::vector<DISPID> log;
    HRESULT result = S_OK;
    bool unadvise_on_call = false;
    IConnectionPoint* point = nullptr;
    DWORD cookie = 0;
};

class ConnectionPointTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Gives both a counted interface and a plain pointer to the same object; source holds no
        // reference and is valid only while container or point keeps the object alive.
        ASSERT_EQ(S_OK, (com::CreateInternal<Source, IConnectionPointContainer>(container.GetAddressOf(), &source)));
        ASSERT_EQ(S_OK, container->FindConnectionPoint(IID_IPropertyNotifySink, &point));
    }

    ComPtr<IConnectionPointContainer> container;
    Source* source = nullptr;
    ComPtr<IConnectionPoint> point;
};

TEST_F(ConnectionPointTest, FindsOnlyItsOwnInterface) {
    ComPtr<IConnectionPoint> other;
    EXPECT_EQ(CONNECT_E_NOCONNECTION, container->FindConnectionPoint(IID_IDispatch, &other));
    EXPECT_EQ(nullptr, other.Get());
    IID iid{};
    EXPECT_EQ(S_OK, point->GetConnectionInterface(&iid));
    EXPECT_TRUE(IsEqualIID(iid, IID_IPropertyNotifySink));
    ComPtr<IConnectionPointContainer> back;
    EXPECT_EQ(S_OK, point->GetConnectionPointContainer(&back));
    EXPECT_EQ(container.Get(), back.Get());
}

TEST_F(ConnectionPointTest, EmptiedSlotsAreReusedAndSkipped) {
    Sink a, b, c;
    DWORD ca = 0, cb = 0, cc = 0;
    ASSERT_EQ(S_OK, point->Advise(&a, &ca));
    ASSERT_EQ(S_OK, point->Advise(&b, &cb));
    EXPECT_EQ(1u, ca);
    EXPECT_EQ(2u, cb);
    EXPECT_EQ(1u, a.refs);
    EXPECT_EQ(S_OK, point->Unadvise(ca));
    EXPECT_EQ(0u, a.refs);
    EXPECT_EQ(CONNECT_E_NOCONNECTION, point->Unadvise(ca));
    // Cookies start at 1, so 0 names no slot, and 99 lies past the last one. Both get the same
    // answer as a cookie already given back.
    EXPECT_EQ(CONNECT_E_NOCONNECTION, point->Unadvise(0));
    EXPECT_EQ(CONNECT_E_NOCONNECTION, point->Unadvise(99));

    b.result = E_UNEXPECTED;
    EXPECT_EQ(E_UNEXPECTED, source->Fire(7));
    EXPECT_TRUE(a.log.empty());
    EXPECT_EQ(std::vector<DISPID>{7}, b.log);

    ASSERT_EQ(S_OK, point->Advise(&c, &cc));
    EXPECT_EQ(1u, cc) << "the first empty slot is filled again";
    // c answers S_OK first and b answers E_UNEXPECTED last. In the opposite order Fire would
    // return S_OK, so the result proves the order.
    EXPECT_EQ(E_UNEXPECTED, source->Fire(8)) << "slot order: c (slot 1) then b (slot 2)";
    EXPECT_EQ(S_OK, point->Unadvise(cb));
    EXPECT_EQ(S_OK, point->Unadvise(cc));
}

TEST_F(ConnectionPointTest, AListenerMayUnadviseItselfDuringAFiring) {
    Sink a, b;
    DWORD cb = 0;
    ASSERT_EQ(S_OK, point->Advise(&a, &a.cookie));
    ASSERT_EQ(S_OK, point->Advise(&b, &cb));
    a.point = point.Get();
    a.unadvise_on_call = true;
    // b stands after a in slot order and must still be called, although a leaves the list in the
    // middle of the walk.
    source->Fire(1);
    EXPECT_EQ(0u, a.refs) << "the firing's own reference is gone too";
    EXPECT_EQ(std::vector<DISPID>{1}, b.log);
    source->Fire(2);
    EXPECT_EQ(std::vector<DISPID>{1}, a.log);
    EXPECT_EQ((std::vector<DISPID>{1, 2}), b.log);
    EXPECT_EQ(S_OK, point->Unadvise(cb));
}

TEST_F(ConnectionPointTest, RefusesSinksWithoutTheInterfaceAndNullArguments) {
    // The container serves as a live COM object that lacks IPropertyNotifySink. The cookie starts
    // nonzero so that its clearing on failure can be seen.
    ComPtr<IConnectionPointContainer> not_a_sink = container;
    DWORD cookie = 0xDEADBEEF;
    EXPECT_EQ(CONNECT_E_CANNOTCONNECT, point->Advise(not_a_sink.Get(), &cookie));
    EXPECT_EQ(0u, cookie);
    EXPECT_EQ(E_POINTER, point->Advise(nullptr, &cookie));
    Sink a;
    EXPECT_EQ(E_POINTER, point->Advise(&a, nullptr));
    EXPECT_EQ(0u, a.refs);
}

TEST_F(ConnectionPointTest, EnumeratesConnectionsAndPoints) {
    Sink a, b;
    DWORD ca = 0, cb = 0;
    point->Advise(&a, &ca);
    point->Advise(&b, &cb);
    point->Unadvise(ca);
    ComPtr<IEnumConnections> connections;
    ASSERT_EQ(S_OK, point->EnumConnections(&connections));
    CONNECTDATA data[2] = {};
    ULONG fetched = 0;
    // Slot 1 is empty by now, so two are asked for and one comes: S_FALSE with a count of 1.
    EXPECT_EQ(S_FALSE, connections->Next(2, data, &fetched));
    ASSERT_EQ(1u, fetched);
    EXPECT_EQ(cb, data[0].dwCookie);
    // The caller owns the fetched pUnk. It, the enumerator and the connection must all be let go
    // before b's count can be expected to be 0.
    data[0].pUnk->Release();
    connections.Reset();
    point->Unadvise(cb);
    EXPECT_EQ(0u, b.refs);

    ComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(S_OK, container->EnumConnectionPoints(&points));
    IConnectionPoint* got = nullptr;
    EXPECT_EQ(S_OK, points->Next(1, &got, &fetched));
    EXPECT_EQ(point.Get(), got);
    got->Release();
}

TEST_F(ConnectionPointTest, ThePointCountsItsReferencesOnTheOwner) {
    // One reference is container's and the other is point's, counted on the same object.
    EXPECT_REF(container.Get(), 2);
    point.Reset();
    EXPECT_REF(container.Get(), 1);
}

}  // namespace
