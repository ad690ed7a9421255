// CVectorSubBlocks: the sub-block descriptions that the filler of a double 2D vector block
// supplies (AppendSubBlock and its kin), kept in call order. Nothing in the system reads them;
// the block holds them for its filler's sake and frees them with itself.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cfloat>
#include <map>
#include <string>
#include <vector>

struct VectorSubBlock {
    std::wstring Name;
    std::wstring Source;
    std::wstring Handle;
    long Flags = 0;
    long DefinitionState = 0;
    double Rotation = 0;
    double InsertX = 0, InsertY = 0, InsertZ = 0;
    double ScaleX = 1, ScaleY = 1, ScaleZ = 1;
    // Empty, and never grown: kept in the order the blocks keep their extents.
    double MaxX = -DBL_MAX, MaxY = -DBL_MAX, MinX = DBL_MAX, MinY = DBL_MAX;
    // A tag given twice keeps its last value.
    std::map<std::wstring, std::wstring> Tags;
};

class CVectorSubBlocks {
public:
    // Appends a sub-block, which becomes the current one. S_OK, or E_OUTOFMEMORY with the list
    // as it was.
    HRESULT Append(BSTR name, BSTR source, long definition_state, long flags) noexcept;
    // No current sub-block from here on. S_OK.
    HRESULT End() noexcept;
    // Without a current sub-block these take nothing. S_OK, or E_OUTOFMEMORY.
    HRESULT Attribute(BSTR tag, BSTR value) noexcept;
    HRESULT ExtraData(BSTR handle, double rotation, double insert_x, double insert_y, double insert_z,
                      double scale_x, double scale_y, double scale_z) noexcept;

    const std::vector<VectorSubBlock>& Items() const noexcept { return items_; }
    // The current sub-block, or null.
    const VectorSubBlock* Current() const noexcept;
    // The room the list holds: 50 at first, 100 more whenever the count reaches it less one.
    size_t Room() const noexcept { return room_; }

private:
    std::vector<VectorSubBlock> items_;
    size_t room_ = 50;  // reserved on the first Append
    // Index of the current sub-block; -1 for none.
    long current_ = -1;
};
