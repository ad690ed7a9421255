// KqContainer: the tree node that groups children (blocks of every kind and further
// containers), each placed by its link descriptor. It merges its children's extents and entity
// counts when they report Update, weights their progress into its own, and saves them.
#pragma once

#include "core/node_bases.h"
#include "render3d/pick3d.h"

#include <functional>
#include <unordered_map>

// A container's frame settings for one drawing or picking.
struct ExtentSettings {
    HDC Hdc = nullptr;
    bool Is3D = false;
    bool AnythingToDraw = false;
    bool DrawCrop = false;
    COLORREF CropColor = 0x00E60000;
    CUBE CropCube = {};
    bool DrawMedia = false;
    COLORREF MediaColor = 0x0000E600;
    CUBE MediaCube = {};
};

// It listens to its children itself: Update merges, progress is weighted.
class CKqContainer : public BranchNode<CKqContainer, IKqContainer, IKqPersistNative, IKqVisual> {
public:
    static constexpr bool kAggregatable = false;

    HRESULT FinalConstruct();

    // IKqContainer::Update and the children's _IKqPelkEvents::Update: merges the child's
    // extents and entity count; Update(null) removes them.
    STDMETHOD(Update)(IDispatch* child) override;
    // The children's progress, weighted by their entity counts and fired on.
    STDMETHOD(DrawProgress)(long progress, long entity_count, VARIANT_BOOL* abort) override;
    STDMETHOD(SaveProgress)(long progress, long entity_count, VARIANT_BOOL* abort) override;

    // IKqContainer::Draw and IKqVisual::Draw.
    STDMETHOD(Draw)(IDispatch* draw_info) override;
    STDMETHOD(Snap)(long x, long y, long snap_type, long snap_dist, long* primitive_type,
                    KQ_SNAP_TYPE* actual_snap_type, long* snap_x, long* snap_y) override;
    STDMETHOD(Snap2)(IDispatch* snap_info, long x, long y, long snap_type, long snap_dist, long* primitive_type,
                     KQ_SNAP_TYPE* actual_snap_type, long* snap_x, long* snap_y) override;
    STDMETHOD(Snap3)(IDispatch* snap_info, long x, long y, long snap_type, long snap_dist, long* primitive_type,
                     KQ_SNAP_TYPE* actual_snap_type, double* snap_x, double* snap_y, double* snap_z) override;
    STDMETHOD(EntityInfo)(long x, long y, long snap_dist, long* primitive_type, long* layer, long* draw_color,
                          long* fill_color, long* pen, long* style, long* width) override;
    STDMETHOD(TextSearch)(IDispatch* search_params, IDispatch* search_result) override;
    STDMETHOD(EntityInfoPnts)(long x, long y, long snap_dist, long* primitive_type, long* layer, long* draw_color,
                              long* fill_color, long* pen, long* style, long* width, VARIANT* points) override;
    STDMETHOD(TextExtract)(BSTR* text) override;
    STDMETHOD(TextExtractRect)(long x1, long y1, long x2, long y2, BSTR* text) override;
    STDMETHOD(EntityInfoEx)(double x, double y, long snap_dist, VARIANT* info, VARIANT* points) override;
    STDMETHOD(SnapD)(double x, double y, long snap_type, double snap_dist, long* primitive_type,
                     KQ_SNAP_TYPE* actual_snap_type, double* snap_x, double* snap_y) override;
    STDMETHOD(Get3DBlock)(IDispatch* snap_info, long x, long y, long search_dist, IDispatch** vector_block) override;

    STDMETHOD(Save)(IUnknown* save_object) override;

    // Fills settings (initialised by the caller) from DrawInfo, or from the container's own
    // attributes when draw_info is null; returns AnythingToDraw.
    bool ReadExtentSettings(IKqAttribute* draw_info, ExtentSettings* settings, bool hdc_optional);
    // Draws the box's outline, mapped by descriptor, with a solid pen of width 1.
    static void DrawExtentFrame2D(IKqDescriptorNative* descriptor, HDC device, const CUBE& box, COLORREF color);

    long DrawChildCount = 0;
    long DrawTotalCount = 0;
    long DrawDoneCount = 0;
    long SaveChildCount = 0;
    long SaveTotalCount = 0;
    long SaveDoneCount = 0;
    long LastViewport3D[4] = {};

protected:
    void ChildUnlinked(IDispatch* child) override;

private:
    // The 3D pick over the children (container_queries.cpp): answer gets the best hit and its
    // child, or no child when nothing was hit; its result is the pick's.
    HRESULT Pick3D(IDispatch* snap_info, IKqDescriptorNative* frame, long x, long y, long snap_type, long snap_dist,
                   const std::function<HRESULT(const SnapHit3D& best, IDispatch* child)>& answer);
    // Adds the change of the child's entity count since its last update.
    void MergeEntityCount(IDispatch* child);
    void PutCount(const wchar_t* name, long value, ULONG type);
    void PutDouble(const wchar_t* name, double value, ULONG type, bool force);
    // The entity count each child last reported, by its identity: a repeated update adds only
    // the change, and a removed child takes its count away.
    std::unordered_map<IUnknown*, long> ReportedCounts;
};

// The weighting of a child's progress into the container's: the child's share of the total
// count plus what is done already, in percent, at most 100; unchanged when the total is 0.
long WeightProgress(long progress, long child_count, long done_count, long total_count);
