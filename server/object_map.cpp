/*
 * Ties each creatable class to its CLSID, its name and the com::CreateInstance instantiation that
 * builds it. DllMain passes this table, its row count and the unload check to
 * com::Module::ProcessNotice, which is how the module learns what the server can create. The class
 * headers are needed in full because each row instantiates the creator for a concrete class. A new
 * class takes its header here and a row at its place in the order; the count follows by itself.
 * The last field is null in every row.
 */
#include "server/object_map.h"

#include "core/collection.h"
#include "core/kq_attribute.h"
#include "core/kq_block_refs.h"
#include "core/kq_collection.h"
#include "scene/kq_container.h"
#include "scene/descriptor.h"
#include "core/kq_palette.h"
#include "core/kq_layers.h"
#include "core/kq_pen_table.h"
#include "raster/kq_raster_block.h"
#include "scene3d/kq_vector_block3d.h"
#include "textblocks/kq_meta_block.h"
#include "textblocks/kq_table_block.h"
#include "textblocks/kq_text_block.h"
#include "scene3d/kq_clipping.h"
#include "scene3d/kq_lighting.h"
#include "scene3d/kq_material.h"
#include "vector2d/kq_vector_block.h"
#include "vector2d/kq_vector_block_d.h"
#include "document/kq_contents.h"
#include "document/kq_data_object.h"
#include "document/kq_document.h"
#include "document/kq_pelk.h"
#include "document/kq_filters.h"

// Alphabetical by coclass name, except that KqPelk stands between KqTextBlock and
// KqVectorBlock. Each class joins its place in this order when it is built: KqBlockRefs,
// KqClipping, KqCollection, KqContainer, KqContents, KqDataObject, KqDescriptor, KqDocument,
// KqFilters, KqLayers, KqLighting, KqMaterial, KqMetaBlock, KqPalette, KqPenTable,
// KqRasterBlock, KqTableBlock, KqTextBlock, KqPelk, KqVectorBlock, KqVectorBlock3D,
// KqVectorBlockD.
const com::ObjectMapEntry ObjectMap[] = {
    {&CLSID_KqAttribute, L"KqAttribute", &com::CreateInstance<CKqAttribute>, nullptr},
    {&CLSID_KqBlockRefs, L"KqBlockRefs", &com::CreateInstance<CKqBlockRefs>, nullptr},
    {&CLSID_KqClipping, L"KqClipping", &com::CreateInstance<CKqClipping>, nullptr},
    {&CLSID_KqCollection, L"KqCollection", &com::CreateInstance<CKqCollection>, nullptr},
    {&CLSID_KqContainer, L"KqContainer", &com::CreateInstance<CKqContainer>, nullptr},
    {&CLSID_KqContents, L"KqContents", &com::CreateInstance<CKqContents>, nullptr},
    {&CLSID_KqDataObject, L"KqDataObject", &com::CreateInstance<CKqDataObject>, nullptr},
    {&CLSID_KqDescriptor, L"KqDescriptor", &com::CreateInstance<CKqDescriptor>, nullptr},
    {&CLSID_KqDocument, L"KqDocument", &com::CreateInstance<CKqDocument>, nullptr},
    {&CLSID_KqFilters, L"KqFilters", &com::CreateInstance<CKqFilters>, nullptr},
    {&CLSID_KqLayers, L"KqLayers", &com::CreateInstance<CKqLayers>, nullptr},
    {&CLSID_KqLighting, L"KqLighting", &com::CreateInstance<CKqLighting>, nullptr},
    {&CLSID_KqMaterial, L"KqMaterial", &com::CreateInstance<CKqMaterial>, nullptr},
    {&CLSID_KqMetaBlock, L"KqMetaBlock", &com::CreateInstance<CKqMetaBlock>, nullptr},
    {&CLSID_KqPalette, L"KqPalette", &com::CreateInstance<CKqPalette>, nullptr},
    {&CLSID_KqPenTable, L"KqPenTable", &com::CreateInstance<CKqPenTable>, nullptr},
    {&CLSID_KqRasterBlock, L"KqRasterBlock", &com::CreateInstance<CKqRasterBlock>, nullptr},
    {&CLSID_KqTableBlock, L"KqTableBlock", &com::CreateInstance<CKqTableBlock>, nullptr},
    {&CLSID_KqTextBlock, L"KqTextBlock", &com::CreateInstance<CKqTextBlock>, nullptr},
    {&CLSID_KqPelk, L"KqPelk", &com::CreateInstance<CKqPelk>, nullptr},
    {&CLSID_KqVectorBlock, L"KqVectorBlock", &com::CreateInstance<CKqVectorBlock>, nullptr},
    {&CLSID_KqVectorBlock3D, L"KqVectorBlock3D", &com::CreateInstance<CKqVectorBlock3D>, nullptr},
    {&CLSID_KqVectorBlockD, L"KqVectorBlockD", &com::CreateInstance<CKqVectorBlockD>, nullptr},
};

// The count has to be computed here, where the array's bounds are known: the header declares
// ObjectMap without a size, and sizeof cannot be applied to that. With the 23 rows above it yields
// 23. The extern declarations in the header also matter, since a const at namespace scope would
// otherwise be local to this file and could not be linked from DllMain.
const size_t ObjectMapSize = sizeof(ObjectMap) / sizeof(ObjectMap[0]);

// Stored as a hook, so the module can run the collection's pending checks without com code naming
// CCollection. Only the function's address is taken here; nothing is drained at this point.
const com::UnloadCheckHook ObjectMapUnloadCheck = &CCollection::DrainPendingCycleChecks;
