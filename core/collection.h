// CCollection: the links of one tree node, its children (each with a link descriptor that
// places it in the node) and its parents.
//
// Linking is a handshake: the parent makes a fresh descriptor, marks it with the hidden,
// protected LinkMarkerName attribute and asks the child to accept it through
// IKqParentCollection::_AddParent; unlinking runs it backwards through _RemoveParent. While a
// child is linked its parent listens to the child's _IKqPelkEvents. Parent and child hold
// references on each other; the cycle breaker (TreeNodeRoot) frees the rings.
#pragma once

#include "com/unique_variant.h"
#include "morvelane.h"

#include <wrl/client.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The marker every link descriptor carries: VT_BOOL VARIANT_TRUE with type word 3.
inline constexpr wchar_t LinkMarkerName[] = L"KqParentLinkTag";
static_assert(sizeof(LinkMarkerName) / sizeof(wchar_t) - 1 == 15, "the marker name has 15 characters");

class CCollection {
public:
    CCollection() = default;
    CCollection(const CCollection&) = delete;
    CCollection& operator=(const CCollection&) = delete;
    virtual ~CCollection();

    // Force: set only by the system's own code; interface calls pass false.
    HRESULT get_ChildCount(long* count) const;
    HRESULT get_ParentCount(long* count) const;
    HRESULT get__EnumChildren(IUnknown** out) const;
    HRESULT get__EnumParents(IUnknown** out) const;
    HRESULT GetChild(const VARIANT* key, VARIANT* descriptor, VARIANT* parent_index, IDispatch** child) const;
    HRESULT AddChild(const VARIANT* key, IDispatch* child, VARIANT_BOOL is_protected, VARIANT* descriptor,
                     bool force);
    HRESULT CreateChild(const VARIANT* key, const VARIANT* type, VARIANT_BOOL is_protected, VARIANT* descriptor,
                        IDispatch** child, bool force);
    HRESULT RemoveChild(const VARIANT* key, bool force);
    HRESULT RemoveAllChildren(bool force);
    HRESULT GetParent(long index, VARIANT* descriptor, VARIANT* child_index, IDispatch** parent) const;
    HRESULT _AddParent(IDispatch* parent, IDispatch* descriptor, const VARIANT* child_index, long* parent_index);
    HRESULT _RemoveParent(long parent_index, BSTR authentification);
    // The link descriptor of a given child object, found by COM identity: of the links of one
    // object, the one with the lowest index.
    HRESULT GetChildDescriptor(IDispatch* child, IDispatch** descriptor) const;

    // The key of a child as the child enumeration gives it: its name, or its index when it has
    // none.
    struct ChildKey {
        long Index = 0;
        std::wstring Name;
    };
    // The keys of the children in index order, as _EnumChildren lists them, for the system's
    // own walks (no VARIANTs, no enumerator object).
    void ChildKeys(std::vector<ChildKey>* keys) const;
    // The child under a key and its link descriptor, not AddRef'ed (the collection holds
    // them), as GetChild finds it; false when no child has the key.
    bool PeekChild(const ChildKey& key, IDispatch** child, IDispatch** descriptor) const noexcept;

    // Runs the cycle check once in the node's life (see TreeNodeRoot).
    void CheckCycle();
    // The references that this node's children hold on it.
    long ChildrenShare() const noexcept { return AdvisedCount + AcceptedCount; }

    long AdvisedCount = 0;
    long AcceptedCount = 0;
    VARIANT_BOOL ProtectChildren = VARIANT_FALSE;
    long LastChildIndex = -1;
    long LastParentIndex = -1;
    bool CycleChecked = false;

protected:
    // The node's primary dual interface: what it hands its children as their parent. Not
    // AddRef'ed.
    virtual IDispatch* CollectionOwner() = 0;
    // The node's _IKqPelkEvents listener, or null for a node that listens to nothing.
    virtual IUnknown* CollectionListener() { return nullptr; }
    // Called when a child link is gone (the child not yet released).
    virtual void ChildUnlinked(IDispatch* child) {}

    // Destruction: every child unlinked, unsubscribed and released (forced), then every parent
    // link released without telling the parent. Run while the object is still whole.
    void DestroyLinks();

private:
    struct ChildEntry {
        // Declared before its descriptor: an entry that goes as a whole lets the descriptor go
        // first, as ReleaseEntry does, since the child's release may end this node's life.
        Microsoft::WRL::ComPtr<IDispatch> Child;
        Microsoft::WRL::ComPtr<IDispatch> Descriptor;
        IUnknown* Identity = nullptr;     // the child's IUnknown, kept alive by Child
        // The key of its ByName entry, which holds the text; null for an unnamed child.
        const std::wstring* Name = nullptr;
        long Index = 0;
        long ParentIndex = -1;            // the index under which the child recorded this node
        VARIANT_BOOL Protected = VARIANT_FALSE;
        DWORD Cookie = 0;                 // event subscription, 0 when none
        ChildEntry* SameBucket = nullptr;  // the next entry in its identity bucket
    };
    struct ParentEntry {
        Microsoft::WRL::ComPtr<IDispatch> Parent;
        Microsoft::WRL::ComPtr<IDispatch> Descriptor;
        com::UniqueVariant ChildIndex;
    };
    struct Key {
        long index = 0;
        std::wstring name;
    };

    HRESULT DecodeNewKey(const VARIANT* key, Key* out);
    static HRESULT DecodeExistingKey(const VARIANT* key, Key* out);
    // The entry under a name, or under an index when the name is empty; null when none.
    ChildEntry* Find(long index, std::wstring_view name) const;
    // Whether candidate is this node or one of its ancestors: a link under this node would
    // make a ring.
    bool IsSelfOrAncestor(IUnknown* candidate);
    // Hands the child the link under its key: name, or its index when name is null.
    HRESULT LinkChild(ChildEntry& entry, const wchar_t* name);
    void AdviseChild(ChildEntry& entry);
    void UnlinkChild(ChildEntry& entry);
    // The entries under their index, each held in its map node: ByName and ByIdentity point
    // into the nodes, which never move.
    using ChildIndexMap = std::map<long, ChildEntry>;
    // Takes the entry out of every map, still in its node; the caller unlinks and frees it.
    ChildIndexMap::node_type Detach(long index);
    void RemoveEntry(long index);
    static void ReleaseEntry(ChildEntry& entry);
    // Pops the node at the top of the pending checks and checks it.
    static void RunTopCheck();

    // Every node being checked, process-wide and without a lock: all objects live in one
    // apartment. In the ordinary course it is empty again after each check.
    static std::deque<CCollection*> PendingCycleChecks;

    struct ChildLists {
        std::map<std::wstring, ChildEntry*, std::less<>> ByName;
        ChildIndexMap ByIndex;  // owns the entries
        // Every entry under its child's identity, chained through the entries themselves; an
        // object linked under several keys has several. A power of two of buckets, or none.
        std::vector<ChildEntry*> IdentityBuckets;
        size_t IdentityCount = 0;

        size_t BucketOf(const IUnknown* identity) const noexcept;
        // Room for one more entry: the buckets doubled (at least 16) when they would be
        // outnumbered. Throws when the memory cannot be had, the index as it was.
        void RoomForIdentity();
        // Into its bucket; room was made.
        void IndexIdentity(ChildEntry& entry) noexcept;
        void UnindexIdentity(const ChildEntry& entry) noexcept;
    };
    // The child lists, made by the first link: a block never has children.
    ChildLists& Lists();
    // The child lists, or empty ones when there are none.
    const ChildLists& Lists() const noexcept;

    std::unique_ptr<ChildLists> children_;
    // The parent links in index order: a new one always comes last, and a node has few.
    std::vector<std::pair<long, ParentEntry>> ParentsByIndex;

public:
    // Runs every pending cycle check; the server's unload check (DllCanUnloadNow) runs it before
    // the lock count is read.
    static void DrainPendingCycleChecks();
};
