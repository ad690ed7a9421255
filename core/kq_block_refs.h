// KqBlockRefs: the named blocks of a drawing (symbols, inserts), each registered by the load
// filter that made it, with its source, an information object and its default visibility.
// Visibility is not kept here: switching a reference writes the block's own "Visible"
// attribute, which the block's drawing and saving honour.
#pragma once

#include "com/unique_bstr.h"
#include "core/node_bases.h"

#include <wrl/client.h>

#include <map>
#include <set>
#include <string>
#include <vector>

class CKqBlockRefs : public BagObject<CKqBlockRefs, IKqBlockRefs> {
public:
    static constexpr bool kAggregatable = true;

    HRESULT FinalConstruct() { return PutObjectIdentity(*this, KQ_BLOCK_REFS, L"KqBlockRefs"); }

    // A null out gives S_OK and nothing; else an enumerator over the distinct block names
    // (VT_BSTR) in ordinal order, as they are now.
    STDMETHOD(get__EnumBlocks)(IUnknown** Enumerator) override;
    // The reference at Index in adding order. Out of range: the names "", the states 0, the
    // objects null, E_FAIL. S_FALSE when the block has no VT_BOOL "Visible" (the current state
    // is then the default).
    STDMETHOD(GetBlock)(long Index, VARIANT* BlockName, VARIANT* BlockSource, VARIANT* BlockInfo,
                        VARIANT* DefaultState, VARIANT* CurrentState, VARIANT* BlockObject) override;
    // The first reference of a name and how many carry it; an empty or unknown name as an
    // Index out of range, with NameCount 0.
    STDMETHOD(GetBlock2)(BSTR BlockName, VARIANT* NameCount, VARIANT* BlockSource, VARIANT* BlockInfo,
                         VARIANT* DefaultState, VARIANT* CurrentState, VARIANT* BlockObject) override;
    // E_FAIL, nothing registered, unless the block answers IKqAttribute with an unprotected bag,
    // a protected VT_BSTR "BlockName" and a protected VT_BOOL "BlockDefState", and takes its
    // "Visible" (set to the default state).
    STDMETHOD(AddBlock)(IDispatch* BlockObject) override;
    // BlockRef: a position (VT_I2, VT_I4, VT_UI1) or a name (VT_BSTR); anything else E_FAIL.
    STDMETHOD(GetState)(VARIANT BlockRef, VARIANT_BOOL* CurrentState) override;
    // A negative position switches every reference, a name every reference of that name: each
    // one is tried, and the result is E_FAIL when any put failed.
    STDMETHOD(SetState)(VARIANT BlockRef, VARIANT_BOOL NewState) override;
    STDMETHOD(RestoreState)(VARIANT BlockRef) override;
    // A null pointer is ignored.
    STDMETHOD(get_BlockCount)(long* Count) override;

private:
    struct BlockRefEntry {
        com::UniqueBstr Name;
        com::UniqueBstr Source;  // may be null
        Microsoft::WRL::ComPtr<IDispatch> Info;  // may be null
        VARIANT_BOOL DefaultState = VARIANT_FALSE;
        Microsoft::WRL::ComPtr<IKqAttribute> Block;
    };

    // How a BlockRef named its references.
    enum class RefForm { Position, Every, Name };
    // The references a BlockRef names, in adding order; E_FAIL when it names none. A negative
    // position names every reference (none at all is S_OK).
    HRESULT Resolve(const VARIANT& block_ref, std::vector<const BlockRefEntry*>* found, RefForm* form) const;
    // Writes the outs of GetBlock and GetBlock2 for one reference (null: the failure values).
    HRESULT Describe(const BlockRefEntry* entry, VARIANT* BlockName, VARIANT* BlockSource, VARIANT* BlockInfo,
                     VARIANT* DefaultState, VARIANT* CurrentState, VARIANT* BlockObject) const;
    // Puts one state, or each reference's default, on the references BlockRef names.
    HRESULT Switch(const VARIANT& block_ref, const VARIANT_BOOL* state);

    std::vector<BlockRefEntry> entries_;
    // Name (ordinal, UTF-16 code units) to positions in entries_, ascending.
    std::multimap<std::wstring, size_t> by_name_;
    std::set<std::wstring> names_;
};
