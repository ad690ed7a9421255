// The save of a tree node into a save filter's tree sink, shared by containers, contents nodes
// and the document: the node's visible attributes, then a child sink per child into which the
// child saves itself, then EndNode.
#pragma once

#include "morvelane.h"

#include <functional>

struct TreeSaveOptions {
    // Called before each child (containers advance their save counters there).
    std::function<void()> before_child;
    // A sink that refuses a meta block's child sink with E_INVALIDARG leaves the meta block
    // out instead of failing the save (containers only).
    bool skip_refused_meta_blocks = false;
    // A child saves itself only when its child sink was opened with exactly S_OK; another
    // success code leaves that child out (contents nodes).
    bool child_sink_exactly_ok = false;
};

// The node is given by its own attribute and child interfaces. E_INVALIDARG when save_object
// is no IKqSaveSink. The first failing child ends the save without EndNode; otherwise the
// result is EndNode's.
HRESULT SaveTree(IKqAttribute* attributes, IKqChildCollection* children, IUnknown* save_object,
                 const TreeSaveOptions& options);
