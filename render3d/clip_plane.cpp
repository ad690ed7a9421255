#include "render3d/clip_plane.h"

#include "com/in_bstr.h"
#include "com/unique_variant.h"
#include "render3d/overlay_state.h"

#include <algorithm>
#include <cmath>

namespace {

// The faces of a box: axis (0 x, 1 y, 2 z) and side (0 minimum, 1 maximum), numbered
// axis * 2 + side. An edge is named by its two faces, of two different axes.
struct Edge {
    int first, second;  // faces, the lower number first
    bool operator==(const Edge&) const = default;
};

Edge MakeEdge(int f, int g) { return f < g ? Edge{f, g} : Edge{g, f}; }

double Bound(const CUBE& cube, int face) {
    const double bounds[6] = {cube.minX, cube.maxX, cube.minY, cube.maxY, cube.minZ, cube.maxZ};
    return bounds[face];
}

// The crossing of the plane with an edge, when there is one within the edge (ends included).
bool Cross(const double n[3], double d, const CUBE& cube, Edge edge, double point[3]) {
    const int fixed1 = edge.first / 2, fixed2 = edge.second / 2;
    const int free = 3 - fixed1 - fixed2;
    if (n[free] == 0) return false;
    point[fixed1] = Bound(cube, edge.first);
    point[fixed2] = Bound(cube, edge.second);
    const double value = -(n[fixed1] * point[fixed1] + n[fixed2] * point[fixed2] + d) / n[free];
    if (!(value >= Bound(cube, free * 2) && value <= Bound(cube, free * 2 + 1))) return false;
    point[free] = value;
    return true;
}

// The first edge of face, in the order of the neighbour faces (x, y, z, minimum first), that the
// plane crosses, other than skip; its crossing and the face across it. only_axis limits the
// neighbours to one axis (-1: all).
bool FindCrossing(const double n[3], double d, const CUBE& cube, int face, const Edge* skip, int only_axis,
                  Edge* found, double point[3], int* across) {
    for (int neighbour = 0; neighbour < 6; ++neighbour) {
        if (neighbour / 2 == face / 2) continue;
        if (only_axis >= 0 && neighbour / 2 != only_axis) continue;
        const Edge edge = MakeEdge(face, neighbour);
        if (skip && edge == *skip) continue;
        if (Cross(n, d, cube, edge, point)) {
            *found = edge;
            *across = neighbour;
            return true;
        }
    }
    return false;
}

// Calls f(plane, n, false) for the MODEL planes in order under the current modelview, then,
// when there are any, f(plane, n, true) for the DEVICE planes under an identity one.
template <class F>
void ForEachPlaneBySpace(const std::array<ClipPlane, kMaxClipPlanes>& planes, F f) {
    bool any_device = false;
    for (int n = 0; n < kMaxClipPlanes; ++n) {
        if (planes[n].CoordinateSpace == KQ_COORDINATE_DEVICE) {
            any_device = true;
        } else {
            f(planes[n], n, false);
        }
    }
    if (!any_device) return;
    gl::glMatrixMode(GL_MODELVIEW);
    gl::glPushMatrix();
    gl::glLoadIdentity();
    for (int n = 0; n < kMaxClipPlanes; ++n) {
        if (planes[n].CoordinateSpace == KQ_COORDINATE_DEVICE) f(planes[n], n, true);
    }
    gl::glPopMatrix();
}

void SetColor(GLenum face, GLenum name, float r, float g, float b, float a) {
    const float color[4] = {r, g, b, a};
    gl::glMaterialfv(face, name, color);
}

}  // namespace

int TraceClipPolygon(double a, double b, double c, double d, const CUBE& cube, double points[6][3]) noexcept {
    const double n[3] = {a, b, c};
    struct Start {
        int face;
        int only_axis;
    };
    // x = minX with all four edges, then x = maxX, then y = minY with its two z edges.
    const Start starts[] = {{0, -1}, {1, -1}, {2, 2}};
    Edge first{}, edge{};
    int face = 0;
    bool started = false;
    for (const Start& s : starts) {
        if (FindCrossing(n, d, cube, s.face, nullptr, s.only_axis, &first, points[0], &face)) {
            started = true;
            break;
        }
    }
    if (!started) return 0;
    int count = 1;
    edge = first;
    while (count < 6) {
        double point[3];
        Edge next{};
        int across = 0;
        if (!FindCrossing(n, d, cube, face, &edge, -1, &next, point, &across)) break;
        if (next == first) break;
        std::copy(point, point + 3, points[count]);
        ++count;
        edge = next;
        face = across;
    }
    return count;
}

PlaneShade ContrastShade(uint32_t color, double transparency, COLORREF background) noexcept {
    PlaneShade shade{static_cast<float>((color & 0xFF) / 255.0f), static_cast<float>(((color >> 8) & 0xFF) / 255.0f),
                     static_cast<float>(((color >> 16) & 0xFF) / 255.0f), transparency};
    const uint32_t amount = color >> 24;
    if (amount == 0) return shade;
    double t = transparency;
    const double a = amount / 255.0;
    const double light = (GetRValue(background) + GetGValue(background) + GetBValue(background)) / 765.0;
    double v = light - a / (1 - t);
    if (v < 0) {
        const double x = a - light * t;
        t = 0.75 * t;
        v = 0;
        const double w = std::min(2 * a / (1 - t) + light, 1.0);
        const double y = 2 * a - ((1 - t) * w + light * t);
        if (std::fabs(x) > std::fabs(y)) v = w;
    }
    const double mean = (static_cast<double>(shade.Red) + shade.Green + shade.Blue) / 3;
    // A black colour has no hue to scale: it becomes the gray of the brightness wanted.
    auto scaled = [&](float channel) {
        const double value = mean > 0 ? channel * (v / mean) : v;
        return static_cast<float>(std::min(value, 1.0));
    };
    shade.Red = scaled(shade.Red);
    shade.Green = scaled(shade.Green);
    shade.Blue = scaled(shade.Blue);
    shade.Transparency = t;
    return shade;
}

void ClipPlane::Apply(GLenum plane) const noexcept {
    if (Enabled) {
        const double equation[4] = {A, B, C, D};
        gl::glClipPlane(plane, equation);
        gl::glEnable(plane);
    } else {
        gl::glDisable(plane);
    }
}

void ClipPlane::DrawPolygon(GLenum plane, const CUBE& cube, COLORREF background) const noexcept {
    if (!Visible) return;
    const PlaneShade shade = ContrastShade(Color, Transparency, background);
    const float alpha = static_cast<float>(1 - shade.Transparency);
    SetColor(GL_FRONT_AND_BACK, GL_AMBIENT, 0, 0, 0, alpha);
    SetColor(GL_FRONT_AND_BACK, GL_DIFFUSE, 0, 0, 0, alpha);
    SetColor(GL_FRONT_AND_BACK, GL_SPECULAR, 0, 0, 0, alpha);
    SetColor(GL_FRONT_AND_BACK, GL_EMISSION, shade.Red, shade.Green, shade.Blue, alpha);
    gl::glDisable(plane);
    double points[6][3];
    const int count = TraceClipPolygon(A, B, C, D, cube, points);
    if (count >= 3) {
        gl::glBegin(count == 3 ? GL_TRIANGLES : count == 4 ? GL_QUADS : GL_POLYGON);
        for (int i = 0; i < count; ++i) gl::glVertex3d(points[i][0], points[i][1], points[i][2]);
        gl::glEnd();
    }
    if (Enabled) gl::glEnable(plane);
}

void DisableClipPlanes() noexcept {
    for (int n = 0; n < kMaxClipPlanes; ++n) gl::glDisable(GL_CLIP_PLANE0 + n);
}

void ApplyClipPlanes(const ClippingState& state) noexcept {
    if (!state.ClippingEnabled) {
        DisableClipPlanes();
        return;
    }
    ForEachPlaneBySpace(state.Planes, [](const ClipPlane& plane, int n, bool) { plane.Apply(GL_CLIP_PLANE0 + n); });
}

void DrawClipPlanes(const ClippingState& state, IKqDescriptorNative* descriptor) noexcept {
    if (!state.ClippingEnabled || descriptor == nullptr) return;
    COLORREF background = 0;
    com::UniqueVariant back_color;
    const com::InBstr name(L"BackColor");
    if (name.Get() && SUCCEEDED(descriptor->GetAttribute(name.Get(), nullptr, back_color.Ptr())) &&
        back_color.Type() == VT_I4) {
        background = static_cast<COLORREF>(back_color.Get().lVal);
    }
    const OverlayStateScope overlay(false);
    CUBE source{1, -1, 1, -1, 1, -1}, dest{1, -1, 1, -1, 1, -1};
    descriptor->GetClipCube(KQ_CUBE_SOURCE, &source);
    descriptor->GetClipCube(KQ_CUBE_DEST, &dest);
    ForEachPlaneBySpace(state.Planes, [&](const ClipPlane& plane, int n, bool device) {
        plane.DrawPolygon(GL_CLIP_PLANE0 + n, device ? dest : source, background);
    });
}
