/*
 * Walks a block's text elements once from first to last, joining the texts it wants into one
 * string or stopping at the first new match. Long and double blocks share the template bodies, and
 * small overloaded helpers absorb the difference in coordinate type. No state is kept here between
 * calls: a search resumes only through the keys held in the caller's result object, so the same
 * object has to be passed again to reach the next hit.
 */
#include "vector2d/vector_text_query.h"

#include "com/hr.h"
#include "com/unique_bstr.h"
#include "core/long_rect.h"
#include "core/text_search.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "OLECHAR is 16 bits");

// The view borrows the string's buffer, so it must be used before the element changes or goes
// away. Its length comes from size(), which keeps embedded nulls.
std::wstring_view TextOf(const std::u16string& text) noexcept {
    return std::wstring_view(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}

// Whether the element's rectangle and the normalised query overlap with positive area.
bool Meets(const VectorTextElement<LongVectorCoords>& e, const CLongRect& query) noexcept {
    CLongRect box(e.X1, e.Y1, e.X2, e.Y2);
    return box.Intersect(query);
}

struct RectD {
    double Left, Top, Right, Bottom;
};

// Top becomes the smaller y whichever way the axis points: corners (10, 8) and (2, 3) give Left 2,
// Top 3, Right 10, Bottom 8.
RectD Normalised(double x1, double y1, double x2, double y2) noexcept {
    return RectD{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

bool Meets(const VectorTextElement<DoubleVectorCoords>& e, const RectD& q) noexcept {
    const RectD b = Normalised(e.X1, e.Y1, e.X2, e.Y2);
    if (b.Left == b.Right || b.Top == b.Bottom || q.Left == q.Right || q.Top == q.Bottom) return false;
    // Strict comparison leaves out rectangles that only touch: spans 0 to 10 and 10 to 20 give 10
    // < 10, no overlap, while 0 to 10 and 9.5 to 20 give 9.5 < 10.
    return std::max(b.Left, q.Left) < std::min(b.Right, q.Right) && std::max(b.Top, q.Top) < std::min(b.Bottom, q.Bottom);
}

// The return type follows the block, and that type selects the Meets overload in the extraction
// loop.
template <class C>
auto QueryRect(typename C::Coord x1, typename C::Coord y1, typename C::Coord x2, typename C::Coord y2) noexcept {
    if constexpr (C::kLongBlock) {
        CLongRect q(x1, y1, x2, y2);
        q.Normalize();
        return q;
    } else {
        return Normalised(x1, y1, x2, y2);
    }
}

// The VARIANT holds a plain number and owns nothing, so it needs no VariantClear.
template <class T>
VARIANT BoxValue(T v) noexcept {
    VARIANT out;
    if constexpr (std::is_same_v<T, double>) {
        out.vt = VT_R8;
        out.dblVal = v;
    } else {
        out.vt = VT_I4;
        out.lVal = v;
    }
    return out;
}

}  // namespace

template <class C>
HRESULT VectorTextExtract(const CAttribute& block, const std::vector<VectorTextElement<C>>& elements,
                          BSTR* text) noexcept try {
    RETURN_HR_IF_NULL(E_POINTER, text);
    RETURN_HR_IF(E_FAIL, elements.empty());
    bool no_line_feed = false;
    // The call's result is ignored; the initial false stands whenever the flag is not set, which
    // selects CR LF.
    block.GetBoolAttribute(L"NoAddLineFeed", &no_line_feed);
    const std::wstring_view separator = no_line_feed ? L" " : L"\r\n";
    std::wstring joined;
    for (const VectorTextElement<C>& e : elements) {
        joined += TextOf(e.Text);
        joined += separator;
    }
    return HandOutText(joined, text);
} catch (...) {
    // Growing the string can throw, and an exception leaving a noexcept function would end the
    // process.
    return com::CaughtHr();
}

template <class C>
HRESULT VectorTextExtractRect(const std::vector<VectorTextElement<C>>& elements, typename C::Coord x1,
                              typename C::Coord y1, typename C::Coord x2, typename C::Coord y2, BSTR* text) noexcept try {
    RETURN_HR_IF_NULL(E_POINTER, text);
    // Tested before the out pointer is cleared, so an empty list leaves the caller's value as it
    // was.
    RETURN_HR_IF(E_FAIL, elements.empty());
    *text = nullptr;
    const auto query = QueryRect<C>(x1, y1, x2, y2);
    std::wstring joined;
    bool any = false;
    for (const VectorTextElement<C>& e : elements) {
        if (!Meets(e, query)) continue;
        // A hit with an empty text still counts and adds a bare CR LF.
        any = true;
        joined += TextOf(e.Text);
        joined += L"\r\n";
    }
    RETURN_HR_IF(E_FAIL, !any);
    return HandOutText(joined, text);
} catch (...) {
    return com::CaughtHr();
}

template <class C>
HRESULT VectorTextSearch(const CAttribute& block, const std::vector<VectorTextElement<C>>& elements,
                         IDispatch* params, IDispatch* result) noexcept try {
    TextSearchResult found;
    RETURN_IF_FAILED(found.Attach(result));
    RETURN_HR_IF(E_FAIL, elements.empty());
    TextSearchParams search;
    RETURN_IF_FAILED(search.Read(params, block));
    TextMatcher<wchar_t> matcher = search.Matcher();
    // Keys are the elements' indexes, which the append-only list keeps for the block's life.
    const long count = static_cast<long>(std::min<size_t>(elements.size(), LONG_MAX));
    for (long key = 0; key < count; ++key) {
        const VectorTextElement<C>& e = elements[static_cast<size_t>(key)];
        // Each call starts again at key 0. If elements 1 and 4 match, the first call records 1,
        // the second passes over it and records 4, and the third runs out and fails.
        if (!matcher.Matches(TextOf(e.Text)) || found.Holds(key)) continue;
        return found.Record(key, BoxValue(e.X1), BoxValue(e.Y1), BoxValue(e.X2), BoxValue(e.Y2));
    }
    return E_FAIL;
} catch (...) {
    return com::CaughtHr();
}

// The header only declares the templates, so a further coordinate type needs its own instantiation
// here to link.
#define MORVELANE_TEXT_QUERIES(C)                                                                                    \
    template HRESULT VectorTextExtract<C>(const CAttribute&, const std::vector<VectorTextElement<C>>&, BSTR*) noexcept; \
    template HRESULT VectorTextExtractRect<C>(const std::vector<VectorTextElement<C>>&, C::Coord, C::Coord, C::Coord,   \
                                              C::Coord, BSTR*) noexcept;                                                \
    template HRESULT VectorTextSearch<C>(const CAttribute&, const std::vector<VectorTextElement<C>>&, IDispatch*,       \
                                         IDispatch*) noexcept;
MORVELANE_TEXT_QUERIES(LongVectorCoords)
MORVELANE_TEXT_QUERIES(DoubleVectorCoords)
#undef MORVELANE_TEXT_QUERIES
