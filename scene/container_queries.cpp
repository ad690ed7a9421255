// The container's queries: each is put to the children in key order, through the native
// interface of the child's kind, with the point, distance or rectangle mapped into the child by
// its link descriptor and the answer mapped back. Nested containers are asked the same way, so
// a query meets a child where the child is drawn.
//
// Each query lists the kinds it asks, in its order, as a table of rows {interface, how to ask};
// a new block kind joins a query by a row in its table.
#include "scene/kq_container.h"

#include "com/hr.h"
#include "com/unique_bstr.h"
#include "render3d/pick3d.h"
#include "scene/child_walk.h"
#include "scene/search_result_view.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

using Microsoft::WRL::ComPtr;

namespace {

// A double truncated toward zero into a long, held to the long range; NaN gives 0.
long TruncateToLongRange(double v) {
    if (v != v) return 0;
    return static_cast<long>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// The link descriptor of one child as the queries use it; without one the child's coordinates
// are the container's. A singular matrix leaves the point as it was and the distance unchanged.
class LinkMap {
public:
    explicit LinkMap(IDispatch* link) {
        if (link) link->QueryInterface(IID_PPV_ARGS(&link_));
    }

    void Map(KQ_MATRIX_TYPE type, long* x, long* y) const {
        long mx = *x, my = *y;
        if (link_ && SUCCEEDED(link_->TransformPoint2D(type, &mx, &my))) *x = mx, *y = my;
    }
    void Map(KQ_MATRIX_TYPE type, double* x, double* y) const {
        double mx = *x, my = *y;
        if (link_ && SUCCEEDED(link_->TransformPoint2D_D(type, &mx, &my))) *x = mx, *y = my;
    }
    // The length of the diagonal vector of length snap_dist, mapped into the child.
    double Length(double snap_dist) const {
        const double d = snap_dist / std::sqrt(2.0);
        double length = snap_dist;
        if (link_ && FAILED(link_->GetTransformedLength(KQ_MATRIX_INVERSE, d, d, 0.0, &length))) length = snap_dist;
        return link_ ? length : snap_dist;
    }
    // The link's matrix; false without a link (the identity) or when it cannot be read.
    bool Matrix(double m[16]) const {
        return link_ && SUCCEEDED(link_->GetMatrix(KQ_MATRIX_NORMAL, m));
    }
    // The mapped length as the long distance a child is given: trunc(len + 0.5), held to the
    // long range.
    long RoundedLength(double snap_dist) const {
        return TruncateToLongRange(Length(snap_dist) + 0.5);
    }
    // The bounding box of the rectangle's corners mapped into the child.
    template <class T>
    void MapBox(T* x1, T* y1, T* x2, T* y2) const {
        T xs[4] = {*x1, *x2, *x2, *x1}, ys[4] = {*y1, *y1, *y2, *y2};
        for (int i = 0; i < 4; ++i) Map(KQ_MATRIX_INVERSE, &xs[i], &ys[i]);
        *x1 = *std::min_element(xs, xs + 4);
        *x2 = *std::max_element(xs, xs + 4);
        *y1 = *std::min_element(ys, ys + 4);
        *y2 = *std::max_element(ys, ys + 4);
    }

private:
    ComPtr<IKqDescriptorNative> link_;
};

// A row of a query's table: the interface a child may answer and how the query asks through it.
template <class Query>
struct KindRow {
    const IID* iid;
    HRESULT (*ask)(IUnknown* child, const LinkMap& link, Query& query);
};

// The child asked as I.
template <class I>
I* As(IUnknown* child) {
    return static_cast<I*>(child);
}

// Asks the child through the rows it answers, in order, until one succeeds: the last result,
// E_NOINTERFACE when it answers none. first_only: only the first row it answers is asked.
template <class Query, size_t N>
HRESULT AskChild(const ChildWalk& walk, const KindRow<Query> (&rows)[N], Query& query, bool first_only) {
    const LinkMap link(walk.Link());
    HRESULT hr = E_NOINTERFACE;
    for (const KindRow<Query>& row : rows) {
        ComPtr<IUnknown> face;
        if (FAILED(walk.Child()->QueryInterface(*row.iid, reinterpret_cast<void**>(face.GetAddressOf())))) continue;
        hr = row.ask(face.Get(), link, query);
        if (SUCCEEDED(hr) || first_only) break;
    }
    return hr;
}

// Walks the children until one answers with success; the last answer's result, E_FAIL when no
// child answered. prepare(walk, query) readies the query for each fetched child before it is
// asked; its failure ends the walk with that failure.
template <class Query, size_t N, class Prepare>
HRESULT AskUntilFound(IKqChildCollection* children, const KindRow<Query> (&rows)[N], Query& query, bool first_only,
                      Prepare&& prepare) {
    ChildWalk walk;
    RETURN_IF_FAILED(walk.Begin(children));
    HRESULT result = E_FAIL;
    while (walk.Next()) {
        if (FAILED(walk.Fetch())) continue;
        RETURN_IF_FAILED(prepare(walk, query));
        const HRESULT hr = AskChild(walk, rows, query, first_only);
        if (hr == E_NOINTERFACE) continue;
        result = hr;
        if (SUCCEEDED(hr)) break;
    }
    return result;
}

template <class Query, size_t N>
HRESULT AskUntilFound(IKqChildCollection* children, const KindRow<Query> (&rows)[N], Query& query,
                      bool first_only = false) {
    return AskUntilFound(children, rows, query, first_only, [](const ChildWalk&, Query&) { return S_OK; });
}

// --- Snap3 and Get3DBlock: every 3D block asked in SnapInfo's frame times its link ---

// A hit of a child, which it keeps with a reference of its own.
struct ChildHit3D {
    SnapHit3D Hit;
    ComPtr<IDispatch> Child;
};

struct Snap3Query {
    IDispatch* info;
    IKqDescriptorNative* frame;
    long x, y, type, dist;
    ZOrderedHits<ChildHit3D> hits;
};

HRESULT Snap3Block(IUnknown* child, const LinkMap& link, Snap3Query& q) {
    RETURN_IF_FAILED(q.frame->Push(KQ_TARGET_MATRIX));
    double m[16];
    HRESULT hr = link.Matrix(m) ? q.frame->MultMatrix(KQ_POST_MULTIPLY, m) : S_OK;
    long primitive = 0;
    KQ_SNAP_TYPE actual = KQ_SNAP_NONE;
    double sx = DBL_MAX, sy = 0, sz = 0;
    if (SUCCEEDED(hr)) {
        hr = As<IKqVectorBlock3DNative>(child)->Snap3(q.info, q.x, q.y, q.type, q.dist, &primitive, &actual, &sx, &sy,
                                                      &sz);
    }
    q.frame->Pop(KQ_TARGET_MATRIX);
    // A hit whatever the answer: the block wrote its vertex also when it was too far.
    if (sx != DBL_MAX) {
        ChildHit3D h;
        h.Hit.X = static_cast<float>(sx), h.Hit.Y = static_cast<float>(sy), h.Hit.Z = static_cast<float>(sz);
        h.Hit.SnapType = static_cast<unsigned long>(actual);
        h.Hit.PrimitiveType = static_cast<unsigned long>(primitive);
        child->QueryInterface(IID_PPV_ARGS(&h.Child));
        q.hits.Add(std::move(h));
    }
    return hr;
}

constexpr KindRow<Snap3Query> kSnap3Kinds[] = {{&__uuidof(IKqVectorBlock3DNative), Snap3Block}};

// Asks every child; E_UNEXPECTED without a child enumerator.
HRESULT AskEveryChild3D(IKqChildCollection* children, Snap3Query& q) {
    ChildWalk walk;
    RETURN_HR_IF(E_UNEXPECTED, FAILED(walk.Begin(children)));
    while (walk.Next()) {
        if (FAILED(walk.Fetch())) continue;
        AskChild(walk, kSnap3Kinds, q, true);
    }
    return S_OK;
}

// --- Snap (long) ---

struct SnapQuery {
    long x, y, type, dist;
    long primitive = 0;
    KQ_SNAP_TYPE actual = KQ_SNAP_NONE;
    long snap_x = 0, snap_y = 0;
};

template <class I>
HRESULT SnapLong(IUnknown* child, const LinkMap& link, SnapQuery& q) {
    long x = q.x, y = q.y;
    link.Map(KQ_MATRIX_INVERSE, &x, &y);
    const HRESULT hr =
        As<I>(child)->Snap(x, y, q.type, link.RoundedLength(q.dist), &q.primitive, &q.actual, &q.snap_x, &q.snap_y);
    if (SUCCEEDED(hr)) link.Map(KQ_MATRIX_NORMAL, &q.snap_x, &q.snap_y);
    return hr;
}

const KindRow<SnapQuery> kSnapKinds[] = {
    {&IID_IKqVectorBlockNative, &SnapLong<IKqVectorBlockNative>},
    {&IID_IKqRasterBlockNative, &SnapLong<IKqRasterBlockNative>},
    {&IID_IKqContainer, &SnapLong<IKqContainer>},
};

// --- SnapD ---

struct SnapDQuery {
    double x, y;
    long type;
    double dist;
    long primitive = 0;
    KQ_SNAP_TYPE actual = KQ_SNAP_NONE;
    double snap_x = 0, snap_y = 0;
};

// A long block: the point truncated toward zero, then mapped; the long answer comes back as
// doubles.
template <class I>
HRESULT SnapDThroughLong(IUnknown* child, const LinkMap& link, SnapDQuery& q) {
    long x = TruncateToLongRange(q.x);
    long y = TruncateToLongRange(q.y);
    link.Map(KQ_MATRIX_INVERSE, &x, &y);
    long sx = 0, sy = 0;
    const HRESULT hr = As<I>(child)->Snap(x, y, q.type, link.RoundedLength(q.dist), &q.primitive, &q.actual, &sx, &sy);
    if (SUCCEEDED(hr)) {
        link.Map(KQ_MATRIX_NORMAL, &sx, &sy);
        q.snap_x = sx;
        q.snap_y = sy;
    }
    return hr;
}

HRESULT SnapDDouble(IUnknown* child, const LinkMap& link, SnapDQuery& q) {
    double x = q.x, y = q.y;
    link.Map(KQ_MATRIX_INVERSE, &x, &y);
    const HRESULT hr = As<IKqVectorBlockDNative>(child)->Snap(x, y, q.type, link.Length(q.dist) + 0.5, &q.primitive,
                                                              &q.actual, &q.snap_x, &q.snap_y);
    if (SUCCEEDED(hr)) link.Map(KQ_MATRIX_NORMAL, &q.snap_x, &q.snap_y);
    return hr;
}

HRESULT SnapDContainer(IUnknown* child, const LinkMap& link, SnapDQuery& q) {
    double x = q.x, y = q.y;
    link.Map(KQ_MATRIX_INVERSE, &x, &y);
    const HRESULT hr =
        As<IKqContainer>(child)->SnapD(x, y, q.type, link.Length(q.dist), &q.primitive, &q.actual, &q.snap_x, &q.snap_y);
    if (SUCCEEDED(hr)) link.Map(KQ_MATRIX_NORMAL, &q.snap_x, &q.snap_y);
    return hr;
}

const KindRow<SnapDQuery> kSnapDKinds[] = {
    {&IID_IKqVectorBlockNative, &SnapDThroughLong<IKqVectorBlockNative>},
    {&IID_IKqVectorBlockDNative, &SnapDDouble},
    {&IID_IKqRasterBlockNative, &SnapDThroughLong<IKqRasterBlockNative>},
    {&IID_IKqContainer, &SnapDContainer},
};

// --- EntityInfoPnts ---

struct EntityQuery {
    long x, y, dist;
    long* primitive;
    long* layer;
    long* draw_color;
    long* fill_color;
    long* pen;
    long* style;
    long* width;
    VARIANT* points;
};

template <class I>
HRESULT EntityPoints(IUnknown* child, const LinkMap& link, EntityQuery& q) {
    long x = q.x, y = q.y;
    link.Map(KQ_MATRIX_INVERSE, &x, &y);
    // Without points the child is asked through EntityInfo: a block's EntityInfoPnts wants
    // somewhere to put its points.
    if (!q.points)
        return As<I>(child)->EntityInfo(x, y, link.RoundedLength(q.dist), q.primitive, q.layer, q.draw_color,
                                        q.fill_color, q.pen, q.style, q.width);
    return As<I>(child)->EntityInfoPnts(x, y, link.RoundedLength(q.dist), q.primitive, q.layer, q.draw_color,
                                        q.fill_color, q.pen, q.style, q.width, q.points);
}

const KindRow<EntityQuery> kEntityKinds[] = {
    {&IID_IKqVectorBlockNative, &EntityPoints<IKqVectorBlockNative>},
    {&IID_IKqContainer, &EntityPoints<IKqContainer>},
};

// --- EntityInfoEx ---

struct EntityExQuery {
    double x, y;
    long dist;
    VARIANT* info;
    VARIANT* points;
};

HRESULT EntityExLong(IUnknown* child, const LinkMap& link, EntityExQuery& q) {
    double x = q.x, y = q.y;
    link.Map(KQ_MATRIX_INVERSE, &x, &y);
    return As<IKqVectorBlockNative>(child)->EntityInfoEx(x, y, link.RoundedLength(q.dist), q.info, q.points);
}

HRESULT EntityExDouble(IUnknown* child, const LinkMap& link, EntityExQuery& q) {
    double x = q.x, y = q.y;
    link.Map(KQ_MATRIX_INVERSE, &x, &y);
    return As<IKqVectorBlockDNative>(child)->EntityInfoEx(x, y, link.RoundedLength(q.dist), q.info, q.points);
}

HRESULT EntityExContainer(IUnknown* child, const LinkMap& link, EntityExQuery& q) {
    double x = q.x, y = q.y;
    link.Map(KQ_MATRIX_INVERSE, &x, &y);
    return As<IKqContainer>(child)->EntityInfoEx(x, y, link.RoundedLength(q.dist), q.info, q.points);
}

const KindRow<EntityExQuery> kEntityExKinds[] = {
    {&IID_IKqVectorBlockNative, &EntityExLong},
    {&IID_IKqVectorBlockDNative, &EntityExDouble},
    {&IID_IKqContainer, &EntityExContainer},
};

// --- TextSearch ---

// Each child searches through a view of the result whose hit keys carry the child's key in front
// (CSearchResultView), so that the hits of two children numbered alike stay apart and repeated
// calls walk the hits child by child. A result object that answers no IKqAttribute is handed on
// as it is.
struct SearchQuery {
    IDispatch* params;
    IDispatch* result;
    ComPtr<IKqAttribute> result_bag;
    ComPtr<IDispatch> view;  // the view for the current child
};

template <class I>
HRESULT Search(IUnknown* child, const LinkMap&, SearchQuery& q) {
    return As<I>(child)->TextSearch(q.params, q.view ? q.view.Get() : q.result);
}

const KindRow<SearchQuery> kSearchKinds[] = {
    {&IID_IKqContainer, &Search<IKqContainer>},
    {&IID_IKqVectorBlockNative, &Search<IKqVectorBlockNative>},
    {&IID_IKqVectorBlockDNative, &Search<IKqVectorBlockDNative>},
    {&IID_IKqTextBlockNative, &Search<IKqTextBlockNative>},
    {&IID_IKqMetaBlockNative, &Search<IKqMetaBlockNative>},
    {&IID_IKqTableBlockNative, &Search<IKqTableBlockNative>},
};

// --- TextExtract and TextExtractRect ---

struct ExtractQuery {
    bool rect;
    long x1, y1, x2, y2;
    com::UniqueBstr text;  // the child's answer
};

// T is the coordinate type of the child's rectangle: long, or double for the double block.
template <class I, class T = long>
HRESULT ExtractFrom(IUnknown* child, const LinkMap& link, ExtractQuery& q) {
    BSTR text = nullptr;
    HRESULT hr;
    if (q.rect) {
        T x1 = q.x1, y1 = q.y1, x2 = q.x2, y2 = q.y2;
        link.MapBox(&x1, &y1, &x2, &y2);
        hr = As<I>(child)->TextExtractRect(x1, y1, x2, y2, &text);
    } else {
        hr = As<I>(child)->TextExtract(&text);
    }
    q.text = com::UniqueBstr(text);
    return hr;
}

const KindRow<ExtractQuery> kExtractKinds[] = {
    {&IID_IKqContainer, &ExtractFrom<IKqContainer>},
    {&IID_IKqTextBlockNative, &ExtractFrom<IKqTextBlockNative>},
    {&IID_IKqMetaBlockNative, &ExtractFrom<IKqMetaBlockNative>},
    {&IID_IKqVectorBlockNative, &ExtractFrom<IKqVectorBlockNative>},
    {&IID_IKqVectorBlockDNative, &ExtractFrom<IKqVectorBlockDNative, double>},
    {&IID_IKqTableBlockNative, &ExtractFrom<IKqTableBlockNative>},
};

// Every child is asked; each success appends its text, when any, and then "\r\n". S_OK when a
// child succeeded (with text, for TextExtract), else E_FAIL; *text is replaced only on S_OK.
HRESULT Extract(IKqChildCollection* children, ExtractQuery& q, BSTR* text) {
    std::wstring joined;
    if (*text && SysStringLen(*text) > 0) joined.assign(*text, SysStringLen(*text));
    ChildWalk walk;
    RETURN_IF_FAILED(walk.Begin(children));
    bool any = false;
    while (walk.Next()) {
        if (FAILED(walk.Fetch())) continue;
        q.text = com::UniqueBstr();
        if (FAILED(AskChild(walk, kExtractKinds, q, true))) continue;
        const UINT length = SysStringLen(q.text.Get());
        any = any || q.rect || length > 0;
        if (length > 0) joined.append(q.text.Get(), length);
        joined += L"\r\n";
    }
    if (!any) return E_FAIL;
    BSTR result = SysAllocStringLen(joined.data(), static_cast<UINT>(joined.size()));
    RETURN_IF_NULL_ALLOC(result);
    SysFreeString(*text);
    *text = result;
    return S_OK;
}

}  // namespace

HRESULT STDMETHODCALLTYPE CKqContainer::Snap(long x, long y, long snap_type, long snap_dist, long* primitive_type,
                                             KQ_SNAP_TYPE* actual_snap_type, long* snap_x, long* snap_y) {
    RETURN_HR_IF(E_POINTER, !primitive_type || !actual_snap_type || !snap_x || !snap_y);
    RETURN_HR_IF(E_FAIL, snap_type == KQ_SNAP_NONE);
    try {
        SnapQuery q{x, y, snap_type, snap_dist};
        const HRESULT hr = AskUntilFound(static_cast<IKqChildCollection*>(this), kSnapKinds, q);
        const bool found = SUCCEEDED(hr);
        *primitive_type = found ? q.primitive : 0;
        *actual_snap_type = found ? q.actual : KQ_SNAP_NONE;
        *snap_x = found ? q.snap_x : 0;
        *snap_y = found ? q.snap_y : 0;
        return hr;
    } catch (...) {
        return com::CaughtHr();
    }
}

HRESULT STDMETHODCALLTYPE CKqContainer::Snap2(IDispatch* snap_info, long x, long y, long snap_type, long snap_dist,
                                              long* primitive_type, KQ_SNAP_TYPE* actual_snap_type, long* snap_x,
                                              long* snap_y) {
    RETURN_HR_IF(E_POINTER, !primitive_type || !actual_snap_type || !snap_x || !snap_y);
    ComPtr<IKqDescriptorNative> view;
    RETURN_HR_IF(E_INVALIDARG, !snap_info || FAILED(snap_info->QueryInterface(IID_PPV_ARGS(&view))));
    const LinkMap frame(snap_info);
    frame.Map(KQ_MATRIX_INVERSE, &x, &y);
    const HRESULT hr =
        Snap(x, y, snap_type, frame.RoundedLength(snap_dist), primitive_type, actual_snap_type, snap_x, snap_y);
    if (SUCCEEDED(hr)) frame.Map(KQ_MATRIX_NORMAL, snap_x, snap_y);
    return hr;
}

HRESULT STDMETHODCALLTYPE CKqContainer::SnapD(double x, double y, long snap_type, double snap_dist,
                                              long* primitive_type, KQ_SNAP_TYPE* actual_snap_type, double* snap_x,
                                              double* snap_y) {
    RETURN_HR_IF(E_POINTER, !primitive_type || !actual_snap_type || !snap_x || !snap_y);
    RETURN_HR_IF(E_FAIL, snap_type == KQ_SNAP_NONE);
    try {
        SnapDQuery q{x, y, snap_type, snap_dist};
        const HRESULT hr = AskUntilFound(static_cast<IKqChildCollection*>(this), kSnapDKinds, q, true);
        const bool found = SUCCEEDED(hr);
        *primitive_type = found ? q.primitive : 0;
        *actual_snap_type = found ? q.actual : KQ_SNAP_NONE;
        *snap_x = found ? q.snap_x : 0;
        *snap_y = found ? q.snap_y : 0;
        return hr;
    } catch (...) {
        return com::CaughtHr();
    }
}

HRESULT STDMETHODCALLTYPE CKqContainer::EntityInfoPnts(long x, long y, long snap_dist, long* primitive_type,
                                                       long* layer, long* draw_color, long* fill_color, long* pen,
                                                       long* style, long* width, VARIANT* points) {
    RETURN_HR_IF(E_POINTER, !primitive_type || !layer || !draw_color || !fill_color || !pen || !style || !width);
    try {
        EntityQuery q{x, y, snap_dist, primitive_type, layer, draw_color, fill_color, pen, style, width, points};
        const HRESULT hr = AskUntilFound(static_cast<IKqChildCollection*>(this), kEntityKinds, q);
        if (FAILED(hr)) *primitive_type = 0;
        return hr;
    } catch (...) {
        return com::CaughtHr();
    }
}

HRESULT STDMETHODCALLTYPE CKqContainer::EntityInfo(long x, long y, long snap_dist, long* primitive_type, long* layer,
                                                   long* draw_color, long* fill_color, long* pen, long* style,
                                                   long* width) {
    return EntityInfoPnts(x, y, snap_dist, primitive_type, layer, draw_color, fill_color, pen, style, width, nullptr);
}

HRESULT STDMETHODCALLTYPE CKqContainer::EntityInfoEx(double x, double y, long snap_dist, VARIANT* info,
                                                     VARIANT* points) {
    RETURN_HR_IF_NULL(E_POINTER, info);
    try {
        EntityExQuery q{x, y, snap_dist, info, points};
        return AskUntilFound(static_cast<IKqChildCollection*>(this), kEntityExKinds, q, true);
    } catch (...) {
        return com::CaughtHr();
    }
}

HRESULT STDMETHODCALLTYPE CKqContainer::TextSearch(IDispatch* search_params, IDispatch* search_result) {
    RETURN_HR_IF(E_POINTER, !search_params || !search_result);
    try {
        SearchQuery q{search_params, search_result, {}, {}};
        search_result->QueryInterface(IID_PPV_ARGS(&q.result_bag));
        return AskUntilFound(static_cast<IKqChildCollection*>(this), kSearchKinds, q, true,
                             [](const ChildWalk& walk, SearchQuery& query) {
                                 if (!query.result_bag) return S_OK;
                                 return CSearchResultView::Create(query.result_bag.Get(), walk.Key(), &query.view);
                             });
    } catch (...) {
        return com::CaughtHr();
    }
}

HRESULT STDMETHODCALLTYPE CKqContainer::TextExtract(BSTR* text) {
    RETURN_HR_IF_NULL(E_POINTER, text);
    try {
        ExtractQuery q{false, 0, 0, 0, 0, {}};
        return Extract(static_cast<IKqChildCollection*>(this), q, text);
    } catch (...) {
        return com::CaughtHr();
    }
}

HRESULT STDMETHODCALLTYPE CKqContainer::TextExtractRect(long x1, long y1, long x2, long y2, BSTR* text) {
    RETURN_HR_IF_NULL(E_POINTER, text);
    try {
        ExtractQuery q{true, x1, y1, x2, y2, {}};
        return Extract(static_cast<IKqChildCollection*>(this), q, text);
    } catch (...) {
        return com::CaughtHr();
    }
}

// The walk of the 3D queries: every 3D block child asked in SnapInfo's frame times its link.
HRESULT CKqContainer::Pick3D(IDispatch* snap_info, IKqDescriptorNative* frame, long x, long y, long snap_type,
                             long snap_dist,
                             const std::function<HRESULT(const SnapHit3D& best, IDispatch* child)>& answer) {
    try {
        // A 3D container sets up the exact pick once for its blocks, on the viewport of its last
        // 3D drawing.
        ExactPickSetup exact;
        ComPtr<IKqAttribute> info_bag;
        snap_info->QueryInterface(IID_PPV_ARGS(&info_bag));
        ExtentSettings extent;
        ReadExtentSettings(info_bag.Get(), &extent, true);
        const bool clipped = extent.Is3D && ExactPickRequested(snap_info);
        if (clipped) {
            const RECT viewport = {LastViewport3D[0], LastViewport3D[1], LastViewport3D[2], LastViewport3D[3]};
            RETURN_IF_FAILED(exact.Begin(snap_info, static_cast<IKqContainer*>(this), *this, &viewport));
        }
        Snap3Query q{snap_info, frame, x, y, snap_type, snap_dist, {}};
        const HRESULT walked = AskEveryChild3D(static_cast<IKqChildCollection*>(this), q);
        if (clipped && info_bag) {
            const com::UniqueBstr setup_done = com::UniqueBstr::Copy(L"SetupDone");
            info_bag->RemoveAttribute(setup_done.Get());
        }
        RETURN_IF_FAILED(walked);
        if (q.hits.Empty()) return answer(SnapHit3D{}, nullptr);
        return answer(q.hits.Best().Hit, q.hits.Best().Child.Get());
    } catch (...) {
        return com::CaughtHr();
    }
}

HRESULT STDMETHODCALLTYPE CKqContainer::Snap3(IDispatch* snap_info, long x, long y, long snap_type, long snap_dist,
                                              long* primitive_type, KQ_SNAP_TYPE* actual_snap_type, double* snap_x,
                                              double* snap_y, double* snap_z) {
    RETURN_HR_IF(E_FAIL, snap_type == KQ_SNAP_NONE);
    ComPtr<IKqDescriptorNative> frame;
    RETURN_HR_IF(E_INVALIDARG, !snap_info || FAILED(snap_info->QueryInterface(IID_PPV_ARGS(&frame))));
    RETURN_HR_IF(E_POINTER, !primitive_type || !actual_snap_type || !snap_x || !snap_y || !snap_z);
    return Pick3D(snap_info, frame.Get(), x, y, snap_type, snap_dist, [&](const SnapHit3D& best, IDispatch* child) {
        if (child == nullptr) {
            *primitive_type = 0, *actual_snap_type = KQ_SNAP_NONE;
            return E_FAIL;
        }
        *snap_x = best.X, *snap_y = best.Y, *snap_z = best.Z;
        *primitive_type = static_cast<long>(best.PrimitiveType);
        *actual_snap_type = static_cast<KQ_SNAP_TYPE>(best.SnapType);
        // Every snap type, KQ_SNAP_BLOCK too.
        if (BeyondSnapDistance(static_cast<float>(x), static_cast<float>(y), best, snap_dist)) {
            *primitive_type = 0, *actual_snap_type = KQ_SNAP_NONE;
            return E_FAIL;
        }
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE CKqContainer::Get3DBlock(IDispatch* snap_info, long x, long y, long search_dist,
                                                   IDispatch** vector_block) {
    ComPtr<IKqDescriptorNative> frame;
    RETURN_HR_IF(E_INVALIDARG, !snap_info || FAILED(snap_info->QueryInterface(IID_PPV_ARGS(&frame))));
    RETURN_HR_IF_NULL(E_POINTER, vector_block);
    // Asked as KQ_SNAP_BLOCK, which no block holds to a distance.
    return Pick3D(snap_info, frame.Get(), x, y, KQ_SNAP_BLOCK, search_dist, [&](const SnapHit3D&, IDispatch* child) {
        if (child == nullptr) return E_FAIL;
        child->AddRef();
        *vector_block = child;
        return S_OK;
    });
}
