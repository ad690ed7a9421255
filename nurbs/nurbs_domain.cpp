#include "nurbs/nurbs_domain.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace nurbs {

namespace {

// A loop edge with its lower end first; direction +1 when the loop runs upward along it.
struct Edge {
    double u0, v0, u1, v1;
    int direction;
};

// u of the edge at height v, exact at its ends so that both slabs meeting at an end agree.
double EdgeU(const Edge& e, double v) noexcept {
    if (v == e.v0) return e.u0;
    if (v == e.v1) return e.u1;
    return e.u0 + (e.u1 - e.u0) * ((v - e.v0) / (e.v1 - e.v0));
}

// The points of one slab line: the grid u values and the u of every edge crossing or ending on
// it, sorted; a vertex index for each, given when a piece first uses the point.
struct Line {
    double v = 0.0;
    std::vector<double> us;
    std::vector<int> ids;
};

class DomainBuilder {
public:
    DomainBuilder(const std::vector<double>& us, NurbsDomainMesh* mesh) : grid_u_(us), mesh_(mesh) {}

    void FillLine(Line* line, double v, const std::vector<const Edge*>& open) {
        line->v = v;
        line->us.assign(grid_u_.begin(), grid_u_.end());
        for (const Edge* e : open) {
            if (e->v0 <= v && v <= e->v1) line->us.push_back(EdgeU(*e, v));
        }
        std::sort(line->us.begin(), line->us.end());
        line->us.erase(std::unique(line->us.begin(), line->us.end()), line->us.end());
        line->ids.assign(line->us.size(), -1);
    }

    // The vertex of (u, line), shared with every other piece touching it.
    int LineVertex(Line* line, double u) {
        const auto at = std::lower_bound(line->us.begin(), line->us.end(), u);
        if (at == line->us.end() || *at != u) return NewVertex({u, line->v});
        int& id = line->ids[at - line->us.begin()];
        if (id < 0) id = NewVertex({u, line->v});
        return id;
    }

    // A vertex inside the slab, where an edge crosses a grid u: the two pieces beside it
    // compute it alike and share it.
    int InnerVertex(Point2 p) {
        for (const auto& [q, id] : inner_) {
            if (q.u == p.u && q.v == p.v) return id;
        }
        inner_.push_back({p, NewVertex(p)});
        return inner_.back().second;
    }

    // A new slab: its inner vertices belong to it alone, and no strip goes on into it.
    void NextSlab() {
        inner_.clear();
        strip_open_ = false;
    }

    int NewVertex(Point2 p) {
        mesh_->vertices.push_back(p);
        return static_cast<int>(mesh_->vertices.size()) - 1;
    }

    // The piece of the trapezoid (lb, rb on the lower line; lt, rt on the upper) between
    // u = low and u = high, with every line point on its lower and upper sides.
    void Piece(Line* lower, Line* upper, double lb, double rb, double rt, double lt, double low,
               double high) {
        Point2 quad[4] = {{lb, lower->v}, {rb, lower->v}, {rt, upper->v}, {lt, upper->v}};
        // Each clip adds at most one point an edge.
        Point2 once[8];
        Point2 twice[16];
        const int n1 = Clip(quad, 4, low, +1, once);
        const int n2 = Clip(once, n1, high, -1, twice);
        if (n2 < 3) return;

        ring_.clear();
        for (int i = 0; i < n2; ++i) {
            const Point2 a = twice[i];
            const Point2 b = twice[(i + 1) % n2];
            Line* line = a.v == lower->v ? lower : a.v == upper->v ? upper : nullptr;
            ring_.push_back(line != nullptr ? LineVertex(line, a.u) : InnerVertex(a));
            if (line != nullptr && b.v == a.v) {
                // Points strictly between a and b on this line, in the order from a to b.
                const auto first = std::upper_bound(line->us.begin(), line->us.end(), std::min(a.u, b.u));
                const auto last = std::lower_bound(line->us.begin(), line->us.end(), std::max(a.u, b.u));
                if (first < last) {
                    if (a.u < b.u) {
                        for (auto it = first; it != last; ++it) ring_.push_back(LineVertex(line, *it));
                    } else {
                        for (auto it = last; it != first; --it) ring_.push_back(LineVertex(line, *(it - 1)));
                    }
                }
            }
        }
        if (!Quad(lower, upper)) {
            strip_open_ = false;
            Zipper();
        }
    }

private:
    // A piece of two corners on each line goes into the strip of its slab, which the piece on
    // its left may have started.
    bool Quad(const Line* lower, const Line* upper) {
        if (ring_.size() != 4) return false;
        const std::vector<Point2>& p = mesh_->vertices;
        int low[2], up[2], nl = 0, nu = 0;
        for (int id : ring_) {
            if (p[id].v == lower->v && nl < 2) {
                low[nl++] = id;
            } else if (p[id].v == upper->v && nu < 2) {
                up[nu++] = id;
            } else {
                return false;
            }
        }
        if (nl != 2 || nu != 2 || low[0] == low[1] || up[0] == up[1]) return false;
        if (p[low[1]].u < p[low[0]].u) std::swap(low[0], low[1]);
        if (p[up[1]].u < p[up[0]].u) std::swap(up[0], up[1]);
        std::vector<int>& s = mesh_->strip_vertices;
        const bool goes_on = strip_open_ && s.size() >= 2 && s[s.size() - 2] == up[0] && s.back() == low[0];
        if (!goes_on) {
            mesh_->strip_starts.push_back(s.size());
            s.push_back(up[0]);
            s.push_back(low[0]);
        }
        s.push_back(up[1]);
        s.push_back(low[1]);
        strip_open_ = true;
        return true;
    }

    // Sutherland-Hodgman against the half plane side * (u - at) >= 0.
    static int Clip(const Point2* in, int n, double at, int side, Point2* out) noexcept {
        int m = 0;
        for (int i = 0; i < n; ++i) {
            const Point2 a = in[i];
            const Point2 b = in[(i + 1) % n];
            const bool a_in = side * (a.u - at) >= 0.0;
            const bool b_in = side * (b.u - at) >= 0.0;
            if (a_in) out[m++] = a;
            if (a_in != b_in) {
                const double t = (at - a.u) / (b.u - a.u);
                out[m++] = {at, a.v + (b.v - a.v) * t};
            }
        }
        return m;
    }

    // Triangulates the convex counter-clockwise ring by walking its lower and upper chains from
    // the leftmost vertex to the rightmost, always taking the nearer next vertex.
    void Zipper() {
        // Drop repeated neighbours (a point clipped onto itself).
        size_t n = 0;
        for (size_t i = 0; i < ring_.size(); ++i) {
            if (n == 0 || ring_[n - 1] != ring_[i]) ring_[n++] = ring_[i];
        }
        while (n > 1 && ring_[n - 1] == ring_[0]) --n;
        if (n < 3) return;
        const std::vector<Point2>& p = mesh_->vertices;
        auto before = [&](int a, int b) {
            return p[a].u < p[b].u || (p[a].u == p[b].u && p[a].v < p[b].v);
        };
        size_t left = 0, right = 0;
        for (size_t i = 1; i < n; ++i) {
            if (before(ring_[i], ring_[left])) left = i;
            if (before(ring_[right], ring_[i])) right = i;
        }
        const size_t lower_steps = (right + n - left) % n;
        const size_t upper_steps = (left + n - right) % n;
        size_t i = 0, j = 0;
        auto lower = [&](size_t k) { return ring_[(left + k) % n]; };
        auto upper = [&](size_t k) { return ring_[(left + n - k) % n]; };
        while (i < lower_steps || j < upper_steps) {
            const bool take_lower =
                j == upper_steps || (i < lower_steps && p[lower(i + 1)].u <= p[upper(j + 1)].u);
            int a, b, c;
            if (take_lower) {
                a = lower(i), b = lower(i + 1), c = upper(j);
                ++i;
            } else {
                a = lower(i), b = upper(j + 1), c = upper(j);
                ++j;
            }
            if (a == b || b == c || a == c) continue;
            mesh_->triangles.push_back(a);
            mesh_->triangles.push_back(b);
            mesh_->triangles.push_back(c);
        }
    }

    const std::vector<double>& grid_u_;
    NurbsDomainMesh* mesh_;
    std::vector<int> ring_;
    std::vector<std::pair<Point2, int>> inner_;
    bool strip_open_ = false;
};

}  // namespace

int NurbsWinding(const std::vector<std::vector<Point2>>& loops, Point2 p) noexcept {
    int winding = 0;
    for (const std::vector<Point2>& loop : loops) {
        const size_t n = loop.size();
        for (size_t i = 0; i < n; ++i) {
            const Point2 a = loop[i];
            const Point2 b = loop[(i + 1) % n];
            const double cross = (b.u - a.u) * (p.v - a.v) - (p.u - a.u) * (b.v - a.v);
            if (a.v <= p.v && b.v > p.v && cross > 0.0) ++winding;
            if (b.v <= p.v && a.v > p.v && cross < 0.0) --winding;
        }
    }
    return winding;
}

void NurbsTessellateDomain(const std::vector<double>& us, const std::vector<double>& vs,
                           const std::vector<std::vector<Point2>>& loops, NurbsDomainMesh* mesh) {
    mesh->vertices.clear();
    mesh->triangles.clear();
    mesh->strip_vertices.clear();
    mesh->strip_starts.clear();
    if (us.size() < 2 || vs.size() < 2) return;
    const double umin = us.front(), umax = us.back();
    const double vmin = vs.front(), vmax = vs.back();

    std::vector<Edge> edges;
    std::vector<double> ys(vs.begin(), vs.end());
    if (loops.empty()) {
        // The whole domain: its boundary as one counter-clockwise loop.
        edges.push_back({umax, vmin, umax, vmax, +1});
        edges.push_back({umin, vmin, umin, vmax, -1});
    }
    for (const std::vector<Point2>& loop : loops) {
        const size_t n = loop.size();
        for (size_t i = 0; i < n; ++i) {
            const Point2 a = loop[i];
            const Point2 b = loop[(i + 1) % n];
            if (a.v == b.v) continue;  // crosses no slab
            if (a.v < b.v) {
                edges.push_back({a.u, a.v, b.u, b.v, +1});
            } else {
                edges.push_back({b.u, b.v, a.u, a.v, -1});
            }
            if (a.v > vmin && a.v < vmax) ys.push_back(a.v);
        }
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.v0 < b.v0; });

    DomainBuilder builder(us, mesh);
    std::vector<const Edge*> open;  // edges that reach the current line
    size_t next_edge = 0;
    auto advance = [&](double y) {
        while (next_edge < edges.size() && edges[next_edge].v0 <= y) open.push_back(&edges[next_edge++]);
        open.erase(std::remove_if(open.begin(), open.end(), [y](const Edge* e) { return e->v1 < y; }),
                   open.end());
    };

    struct Crossing {
        double bottom, top;
        int direction;
    };
    std::vector<Crossing> crossings;
    Line lower, upper;
    advance(ys[0]);
    builder.FillLine(&lower, ys[0], open);
    for (size_t k = 0; k + 1 < ys.size(); ++k) {
        const double y0 = ys[k], y1 = ys[k + 1];
        builder.NextSlab();
        // The edges of this slab reach the upper line too, so one list serves both lines.
        advance(y1);
        builder.FillLine(&upper, y1, open);
        crossings.clear();
        for (const Edge* e : open) {
            if (e->v0 <= y0 && e->v1 >= y1) crossings.push_back({EdgeU(*e, y0), EdgeU(*e, y1), e->direction});
        }
        std::sort(crossings.begin(), crossings.end(), [](const Crossing& a, const Crossing& b) {
            return a.bottom + a.top < b.bottom + b.top;
        });
        int winding = 0;
        size_t start = 0;
        for (size_t c = 0; c < crossings.size(); ++c) {
            const int was = winding;
            winding -= crossings[c].direction;
            if (was <= 0 && winding > 0) start = c;
            if (!(was > 0 && winding <= 0)) continue;
            const Crossing& l = crossings[start];
            const Crossing& r = crossings[c];
            const double lo = std::max(umin, std::min(l.bottom, l.top));
            const double hi = std::min(umax, std::max(r.bottom, r.top));
            if (!(lo < hi)) continue;
            double cut = lo;
            auto g = std::upper_bound(us.begin(), us.end(), lo);
            while (cut < hi) {
                const double next = (g != us.end() && *g < hi) ? *g++ : hi;
                builder.Piece(&lower, &upper, l.bottom, r.bottom, r.top, l.top, cut, next);
                cut = next;
            }
        }
        std::swap(lower, upper);
    }
}

}  // namespace nurbs
