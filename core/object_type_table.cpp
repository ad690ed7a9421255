/*
 * Maps object type numbers to class identifiers through one constant table and a lookup that walks
 * it. The table carries no count, so the walk relies entirely on its last row.
 */
#include "core/object_type_table.h"

#include "morvelane.h"
#include "typelib/pending_class_ids.h"

// A new row goes above the -1 row, since the scan never reaches anything below it.
const ObjectTypeClass ObjectTypeClassTable[] = {
    {KQ_PELK, &CLSID_KqPelk},
    {KQ_DOCUMENT, &CLSID_KqDocument},
    {KQ_CONTENTS, &CLSID_KqContents},
    {KQ_CONTAINER, &CLSID_KqContainer},
    {KQ_TABLE_BLOCK, &CLSID_KqTableBlock},
    {KQ_TEXT_BLOCK, &CLSID_KqTextBlock},
    {KQ_META_BLOCK, &CLSID_KqMetaBlock},
    {KQ_RASTER_BLOCK, &CLSID_KqRasterBlock},
    {KQ_VECTOR_BLOCK, &CLSID_KqVectorBlock},
    {KQ_VECTOR_BLOCK_3D, &CLSID_KqVectorBlock3D},
    {KQ_VECTOR_BLOCKD, &CLSID_KqVectorBlockD},
    {KQ_ATTRIBUTE, &CLSID_KqAttribute},
    {KQ_COLLECTION, &CLSID_KqCollection},
    {KQ_BLOCK_REFS, &CLSID_KqBlockRefs},
    {KQ_DATA_OBJECT, &CLSID_KqDataObject},
    {KQ_DESCRIPTOR, &CLSID_KqDescriptor},
    {KQ_FILTERS, &CLSID_KqFilters},
    {KQ_LAYERS, &CLSID_KqLayers},
    {KQ_PALETTE, &CLSID_KqPalette},
    {KQ_PEN_TABLE, &CLSID_KqPenTable},
    {-1, nullptr},
};

const CLSID* FindObjectTypeClass(long object_type) {
    // The end test runs before the comparison, so asking for -1 itself yields null.
    for (const ObjectTypeClass* row = ObjectTypeClassTable; row->ObjectType != -1; ++row) {
        if (row->ObjectType == object_type) return row->Clsid;
    }
    return nullptr;
}
