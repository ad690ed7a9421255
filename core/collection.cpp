/*
 * Keeps both ends of a tree's links: the children a node holds and the parents that hold it.
 * AddChild decodes a key, makes a descriptor, has the child accept it through _AddParent,
 * subscribes to the child's events and only then stores the entry under index, name and identity.
 * Removal goes through RemoveEntry, which takes the entry out of those lists before it calls the
 * child. AcceptedCount and AdvisedCount follow the references gained by these two steps, and
 * RunTopCheck compares their sum with the node's reference count to find a ring nobody else holds.
 * DestroyLinks has to run before the destructor.
 */
#include "core/collection.h"

#include "com/enum_snapshot.h"
#include "com/hr.h"
#include "com/identity.h"
#include "com/module.h"
#include "com/optional_out.h"
#include "com/unique_bstr.h"
#include "core/object_type_table.h"
#include "typelib/pending_class_ids.h"

#include <ocidl.h>
#include <wrl/client.h>

#include <algorithm>
#include <cwchar>
#include <set>
#include <vector>

using Microsoft::WRL::ComPtr;

// Used as a stack of raw pointers without references. RunTopCheck alone takes nodes off, so a node
// pushed here must stay alive until it is popped.
std::deque<CCollection*> CCollection::PendingCycleChecks;

namespace {

// Strict on purpose of the marker test: a VT_BOOL holding 1 instead of VARIANT_TRUE (-1) fails,
// and so does a nonzero VT_I4.
bool ReadsTrue(const VARIANT& v) { return v.vt == VT_BOOL && v.boolVal == VARIANT_TRUE; }

// The link of a parent index in a list in index order, or the list's end.
template <class List>
auto FindParent(List& list, long index) noexcept {
    // Binary search, so the list must stay sorted by index. With indices 0, 2 and 5, a search for
    // 3 stops at 5, and the equality test below turns that into the end.
    const auto it = std::lower_bound(list.begin(), list.end(), index,
                                     [](const auto& link, long wanted) { return link.first < wanted; });
    return it != list.end() && it->first == index ? it : list.end();
}

// A child's key as a VARIANT: its name, or its index when it has none (name null).
com::UniqueVariant KeyValue(long index, const wchar_t* name) noexcept {
    // The string copy can fail without an exception; callers see that as VT_EMPTY and report
    // E_OUTOFMEMORY.
    return name ? com::UniqueVariant::FromString(name) : com::UniqueVariant::FromLong(index);
}

}  // namespace

CCollection::~CCollection() {
    // DestroyLinks ran when the object was torn down; whatever is left (a class that never
    // linked anything) is released without calling out.
    if (children_) {
        for (auto& [index, entry] : children_->ByIndex) ReleaseEntry(entry);
        children_.reset();
    }
    // Swapped into a local first, so a call that comes back during the releases finds an empty
    // parent list instead of one being walked.
    decltype(ParentsByIndex) parents;
    parents.swap(ParentsByIndex);
    for (auto& [index, parent] : parents) {
        parent.Parent.Reset();
        parent.Descriptor.Reset();
    }
}

// Allocates on first use. Code that may run on a childless node checks children_ first or goes
// through the const overload, which allocates nothing.
CCollection::ChildLists& CCollection::Lists() {
    if (!children_) children_ = std::make_unique<ChildLists>();
    return *children_;
}

// The multiplication carries the pointer's low bits upward, so the bucket is taken from the upper
// half of the product. The mask needs a power of two: 16 buckets give a mask of 15. With no
// buckets the mask would be all ones and the result out of range, so callers rule that out first.
size_t CCollection::ChildLists::BucketOf(const IUnknown* identity) const noexcept {
    uint64_t h = reinterpret_cast<uintptr_t>(identity);
    h = (h ^ (h >> 29)) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 32) & (IdentityBuckets.size() - 1);
}

void CCollection::ChildLists::RoomForIdentity() {
    // Grows when entries equal buckets: the first child takes the table from 0 to 16, the
    // seventeenth from 16 to 32.
    if (IdentityCount < IdentityBuckets.size()) return;
    // Allocated before the swap, so a throw leaves the current table untouched.
    std::vector<ChildEntry*> old(std::max<size_t>(16, 2 * IdentityBuckets.size()), nullptr);
    old.swap(IdentityBuckets);
    for (ChildEntry* chain : old) {
        while (chain) {
            // Read before SameBucket is overwritten, or the rest of the old chain would be lost.
            // BucketOf already works with the new size here, because the swap has taken place.
            ChildEntry* next = chain->SameBucket;
            ChildEntry*& bucket = IdentityBuckets[BucketOf(chain->Identity)];
            chain->SameBucket = bucket;
            bucket = chain;
            chain = next;
        }
    }
}

void CCollection::ChildLists::IndexIdentity(ChildEntry& entry) noexcept {
    ChildEntry*& bucket = IdentityBuckets[BucketOf(entry.Identity)];
    entry.SameBucket = bucket;
    bucket = &entry;
    ++IdentityCount;
}

void CCollection::ChildLists::UnindexIdentity(const ChildEntry& entry) noexcept {
    if (IdentityBuckets.empty()) return;
    // Walks the links rather than the entries, so removing the head of a chain and removing from
    // its middle are the same assignment. The match is by entry address, since one object linked
    // under two keys has two entries with equal identity.
    for (ChildEntry** link = &IdentityBuckets[BucketOf(entry.Identity)]; *link; link = &(*link)->SameBucket) {
        if (*link == &entry) {
            *link = entry.SameBucket;
            --IdentityCount;
            return;
        }
    }
}

const CCollection::ChildLists& CCollection::Lists() const noexcept {
    // One empty instance serves every childless node. It has no identity buckets, so a reader must
    // test for that before calling BucketOf.
    static const ChildLists kNone;
    return children_ ? *children_ : kNone;
}

HRESULT CCollection::get_ChildCount(long* count) const {
    // A null count is accepted and still yields S_OK, unlike the enumerators, which return
    // E_POINTER.
    if (count) *count = static_cast<long>(Lists().ByIndex.size());
    return S_OK;
}

HRESULT CCollection::get_ParentCount(long* count) const {
    if (count) *count = static_cast<long>(ParentsByIndex.size());
    return S_OK;
}

HRESULT CCollection::get__EnumChildren(IUnknown** out) const {
    RETURN_HR_IF_NULL(E_POINTER, out);
    *out = nullptr;
    try {
        // The keys are copied out first, so the enumerator does not depend on the child list and
        // children may come and go while a caller walks it.
        std::vector<com::UniqueVariant> keys;
        keys.reserve(Lists().ByIndex.size());
        for (const auto& [index, entry] : Lists().ByIndex) {
            keys.push_back(KeyValue(index, entry.Name ? entry.Name->c_str() : nullptr));
            RETURN_HR_IF(E_OUTOFMEMORY, keys.back().Type() == VT_EMPTY);
        }
        return com::CreateEnumVariant(std::move(keys), out);
    } catch (...) {
        return com::CaughtHr();
    }
}

void CCollection::ChildKeys(std::vector<ChildKey>* keys) const {
    keys->clear();
    keys->reserve(Lists().ByIndex.size());
    for (const auto& [index, entry] : Lists().ByIndex) keys->push_back(ChildKey{index, entry.Name ? *entry.Name : std::wstring()});
}

bool CCollection::PeekChild(const ChildKey& key, IDispatch** child, IDispatch** descriptor) const noexcept {
    // A nonempty name decides alone and the index is then ignored. When nothing is found, both out
    // pointers keep their previous values.
    const ChildEntry* entry = Find(key.Index, key.Name);
    if (entry == nullptr) return false;
    *child = entry->Child.Get();
    *descriptor = entry->Descriptor.Get();
    return true;
}

HRESULT CCollection::get__EnumParents(IUnknown** out) const {
    RETURN_HR_IF_NULL(E_POINTER, out);
    *out = nullptr;
    try {
        std::vector<com::UniqueVariant> indices;
        for (const auto& [index, parent] : ParentsByIndex) indices.push_back(com::UniqueVariant::FromLong(index));
        return com::CreateEnumVariant(std::move(indices), out);
    } catch (...) {
        return com::CaughtHr();
    }
}

// Turns a caller's key into an index and perhaps a name, moving LastChildIndex along. On a fresh
// node, key 7 sets the counter to 7, a following named child gets index 8, and an explicit 3 after
// that leaves the counter at 8.
HRESULT CCollection::DecodeNewKey(const VARIANT* key, Key* out) {
    com::UniqueVariant copy;
    // A null key leaves the copy VT_EMPTY and so asks for an automatic index.
    if (key) RETURN_IF_FAILED(com::UniqueVariant::CopyIndirect(*key, &copy));
    const VARIANT& k = copy.Get();
    switch (k.vt) {
        case VT_I2:
        case VT_I4:
        case VT_UI1:
            out->index = k.vt == VT_I4 ? k.lVal : k.vt == VT_I2 ? k.iVal : k.bVal;
            if (out->index > LastChildIndex) LastChildIndex = out->index;
            return S_OK;
        case VT_BSTR:
            // The name ends at the first null character, even if the BSTR is longer. A null or
            // empty string leaves it empty, which makes the child an unnamed one.
            if (k.bstrVal) out->name.assign(k.bstrVal, wcslen(k.bstrVal));
            // A named child needs an index too, since ByIndex owns the entries.
            [[fallthrough]];
        case VT_EMPTY:
            // Checked before the increment, which would overflow a signed long. An explicit key of
            // 0x7FFFFFFF therefore blocks automatic indices until the list empties and the counter
            // restarts.
            RETURN_HR_IF(E_FAIL, LastChildIndex == 0x7FFFFFFF);
            out->index = ++LastChildIndex;
            return S_OK;
        default:
            return E_FAIL;
    }
}

// Unlike DecodeNewKey, this has no default: a missing key is an error, and LastChildIndex is not
// touched. For a name the index stays 0, which does no harm because Find ignores it then.
HRESULT CCollection::DecodeExistingKey(const VARIANT* key, Key* out) {
    com::UniqueVariant copy;
    if (key) RETURN_IF_FAILED(com::UniqueVariant::CopyIndirect(*key, &copy));
    const VARIANT& k = copy.Get();
    switch (k.vt) {
        case VT_I2: out->index = k.iVal; return S_OK;
        case VT_I4: out->index = k.lVal; return S_OK;
        case VT_UI1: out->index = k.bVal; return S_OK;
        case VT_BSTR:
            if (k.bstrVal) out->name.assign(k.bstrVal, wcslen(k.bstrVal));
            // An empty name must be refused here; Find would take it as unnamed and return the
            // child at index 0.
            return out->name.empty() ? E_FAIL : S_OK;
        default:
            return E_FAIL;
    }
}

CCollection::ChildEntry* CCollection::Find(long index, std::wstring_view name) const {
    if (!name.empty()) {
        const auto it = Lists().ByName.find(name);
        return it == Lists().ByName.end() ? nullptr : it->second;
    }
    const auto it = Lists().ByIndex.find(index);
    // The entries are the node's own; a const look-up hands them out as ByName does.
    return it == Lists().ByIndex.end() ? nullptr : const_cast<ChildEntry*>(&it->second);
}

// Walks upward from this node through the parents' own interfaces, depth first with an explicit
// stack. If A holds B and B holds C, adding A under C queues B, then A, and A matches the
// candidate.
bool CCollection::IsSelfOrAncestor(IUnknown* candidate) {
    const ComPtr<IUnknown> self = com::IdentityOf(CollectionOwner());
    if (candidate == self.Get()) return true;
    std::vector<ComPtr<IDispatch>> pending;
    for (const auto& [index, parent] : ParentsByIndex) pending.emplace_back(parent.Parent.Get());
    std::set<IUnknown*> seen{self.Get()};
    while (!pending.empty()) {
        ComPtr<IDispatch> node = std::move(pending.back());
        pending.pop_back();
        const ComPtr<IUnknown> identity = com::IdentityOf(node.Get());
        // Several paths can lead to one ancestor. The set makes sure each is expanded once and the
        // walk ends even if the parents already form a ring.
        if (!identity || !seen.insert(identity.Get()).second) continue;
        if (identity.Get() == candidate) return true;
        ComPtr<IKqParentCollection> parents;
        ComPtr<IUnknown> unknown;
        // An ancestor that cannot list its parents is treated as a root, and the walk goes on with
        // the others.
        if (FAILED(node.As(&parents)) || FAILED(parents->get__EnumParents(&unknown)) || !unknown) continue;
        ComPtr<IEnumVARIANT> indices;
        if (FAILED(unknown.As(&indices))) continue;
        for (;;) {
            com::UniqueVariant index;
            if (indices->Next(1, index.Receive(), nullptr) != S_OK) break;
            if (index.Type() != VT_I4) continue;
            ComPtr<IDispatch> grandparent;
            if (SUCCEEDED(parents->GetParent(index.Get().lVal, nullptr, nullptr, &grandparent)) && grandparent) {
                pending.push_back(std::move(grandparent));
            }
        }
    }
    return false;
}

// Runs the parent's half of the handshake. On failure AcceptedCount and ParentIndex are unchanged,
// so AddChild can simply drop the entry.
HRESULT CCollection::LinkChild(ChildEntry& entry, const wchar_t* name) {
    ComPtr<IKqAttribute> marker_bag;
    RETURN_HR_IF(E_FAIL, FAILED(entry.Descriptor->QueryInterface(IID_PPV_ARGS(&marker_bag))));
    ComPtr<IKqParentCollection> child;
    // A child without parent links is still a valid child. It takes no reference through this
    // handshake, so it is not counted.
    if (FAILED(entry.Child->QueryInterface(IID_PPV_ARGS(&child)))) {
        entry.ParentIndex = -1;
        return S_OK;
    }
    com::UniqueBstr marker = com::UniqueBstr::Copy(LinkMarkerName);
    RETURN_IF_NULL_ALLOC(marker.Get());
    // Must precede _AddParent, which refuses a descriptor without the marker. It goes in hidden
    // because _AddParent also insists that the attribute count is zero.
    marker_bag->PutAttribute(marker.Get(), com::UniqueVariant::FromBool(true).Get(), KQ_HIDDEN | KQ_PROTECTED);
    com::UniqueVariant key = KeyValue(entry.Index, name);
    RETURN_HR_IF(E_OUTOFMEMORY, key.Type() == VT_EMPTY);
    long parent_index = -1;
    RETURN_IF_FAILED(child->_AddParent(CollectionOwner(), entry.Descriptor.Get(), key.Get(), &parent_index));
    entry.ParentIndex = parent_index;
    ++AcceptedCount;
    return S_OK;
}

// Events are optional: a child without the connection point stays linked with Cookie 0, which
// tells UnlinkChild there is nothing to cancel.
void CCollection::AdviseChild(ChildEntry& entry) {
    IUnknown* listener = CollectionListener();
    if (listener == nullptr) return;
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    if (FAILED(entry.Child->QueryInterface(IID_PPV_ARGS(&container))) ||
        FAILED(container->FindConnectionPoint(IID__IKqPelkEvents, &point))) {
        return;
    }
    DWORD cookie = 0;
    if (SUCCEEDED(point->Advise(listener, &cookie)) && cookie != 0) {
        entry.Cookie = cookie;
        // Counted only for a real subscription, because ChildrenShare takes each one as a
        // reference the child holds on this node.
        ++AdvisedCount;
    }
}

// The two halves are independent and failures are not reported, since the entry is going in any
// case. Each counter drops only when the child confirms, so a reference it may still hold stays in
// ChildrenShare.
void CCollection::UnlinkChild(ChildEntry& entry) {
    ComPtr<IKqParentCollection> child;
    if (SUCCEEDED(entry.Child->QueryInterface(IID_PPV_ARGS(&child)))) {
        com::UniqueBstr marker = com::UniqueBstr::Copy(LinkMarkerName);
        if (marker && SUCCEEDED(child->_RemoveParent(entry.ParentIndex, marker.Get())) && AcceptedCount > 0) {
            --AcceptedCount;
        }
    }
    if (entry.Cookie != 0) {
        ComPtr<IConnectionPointContainer> container;
        ComPtr<IConnectionPoint> point;
        if (SUCCEEDED(entry.Child->QueryInterface(IID_PPV_ARGS(&container))) &&
            SUCCEEDED(container->FindConnectionPoint(IID__IKqPelkEvents, &point)) &&
            SUCCEEDED(point->Unadvise(entry.Cookie)) && AdvisedCount > 0) {
            --AdvisedCount;
        }
        entry.Cookie = 0;
    }
}

CCollection::ChildIndexMap::node_type CCollection::Detach(long index) {
    // Returns early so that the non-const Lists below does not allocate lists just to find them
    // empty.
    if (!children_) return {};
    const auto it = Lists().ByIndex.find(index);
    if (it == Lists().ByIndex.end()) return {};
    // Extraction leaves the entry at its address, so the pointer comparisons in the name and
    // identity lists below still hold.
    ChildIndexMap::node_type node = Lists().ByIndex.extract(it);
    ChildEntry* entry = &node.mapped();
    if (entry->Name) {
        const auto named = Lists().ByName.find(*entry->Name);
        if (named != Lists().ByName.end() && named->second == entry) Lists().ByName.erase(named);
        // The pointer refers to the text inside the erased ByName node and would dangle.
        entry->Name = nullptr;
    }
    Lists().UnindexIdentity(*entry);
    // An emptied list starts numbering over: the next automatic index is 0.
    if (Lists().ByIndex.empty()) LastChildIndex = -1;
    return node;
}

void CCollection::ReleaseEntry(ChildEntry& entry) {
    // Release the descriptor before the child: the child's release may end this node's life.
    entry.Descriptor.Reset();
    entry.Child.Reset();
}

// The entry leaves the lists before any outside call, so code called back from the child no longer
// finds it. Callers hold a reference on the owner throughout, because unlinking may drop the last
// other one.
void CCollection::RemoveEntry(long index) {
    ChildIndexMap::node_type node = Detach(index);
    if (node.empty()) return;
    ChildEntry& entry = node.mapped();
    UnlinkChild(entry);
    // Comes before the release, so the hook still receives a live child.
    ChildUnlinked(entry.Child.Get());
    ReleaseEntry(entry);
}

HRESULT CCollection::AddChild(const VARIANT* key, IDispatch* child, VARIANT_BOOL is_protected, VARIANT* descriptor,
                              bool force) {
    com::ClearOut(descriptor);
    RETURN_HR_IF(E_FAIL, !force && ProtectChildren);
    RETURN_HR_IF_NULL(E_FAIL, child);
    try {
        Key decoded;
        // The counter moves here already; if a later step fails, that index is skipped rather than
        // given back.
        RETURN_IF_FAILED(DecodeNewKey(key, &decoded));
        const ComPtr<IUnknown> identity = com::IdentityOf(child);
        RETURN_HR_IF(E_FAIL, IsSelfOrAncestor(identity.Get()));

        ComPtr<IDispatch> link;
        RETURN_IF_FAILED(com::Module::CreateOwnInstance(CLSID_KqDescriptor, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&link)));
        // Refuses a protected key before the child hears of the link. The test is repeated after
        // the handshake, as the child's code may have changed the list by then.
        if (const ChildEntry* old = Find(decoded.index, decoded.name); old && old->Protected && !force) return E_FAIL;

        // The node must not free itself in the middle of its own operation; the same object
        // linked again under another key while this one is on its way out is fine.
        const ComPtr<IDispatch> keep(CollectionOwner());
        // The entry is made in a map node of its own, moved into the child list whole.
        ChildIndexMap::node_type node = [&] {
            ChildIndexMap scratch;
            return scratch.extract(scratch.try_emplace(decoded.index).first);
        }();
        ChildEntry* entry = &node.mapped();
        entry->Child = child;
        entry->Descriptor = link;
        entry->Identity = identity.Get();
        entry->Index = decoded.index;
        entry->Protected = is_protected;
        // The new child is linked before the old one under the same key goes, so a refused
        // link leaves the child list as it was.
        RETURN_IF_FAILED(LinkChild(*entry, decoded.name.empty() ? nullptr : decoded.name.c_str()));
        AdviseChild(*entry);

        // Removal goes by the old entry's own index, which differs for names: if "a" sits at index
        // 3 and is added again with new index 8, entry 3 goes and 8 takes over the name.
        if (const ChildEntry* old = Find(decoded.index, decoded.name); old && (!old->Protected || force)) RemoveEntry(old->Index);
        // Two tests are needed: for a named key Find looks at names alone, while the new index
        // could also have been taken.
        if (Find(decoded.index, decoded.name) != nullptr || Lists().ByIndex.count(entry->Index) != 0) {
            // A call made from inside the handshake took the key; this link gives way.
            UnlinkChild(*entry);
            ReleaseEntry(*entry);
            return E_FAIL;
        }
        // Inserting the node handle empties it but does not move the entry, so this pointer stays
        // usable afterwards.
        ChildEntry* stored = entry;
        // Needed before IndexIdentity even for the first child, as BucketOf cannot work on an
        // empty table.
        Lists().RoomForIdentity();
        // New keys mostly come last: the hint makes that insertion constant time.
        Lists().ByIndex.insert(Lists().ByIndex.end(), std::move(node));
        Lists().IndexIdentity(*stored);
        // Points at the map's own key, which stays in place until Detach erases it.
        if (!decoded.name.empty()) stored->Name = &Lists().ByName.emplace(decoded.name, stored).first->first;
        if (com::Given(descriptor)) {
            descriptor->vt = VT_DISPATCH;
            stored->Descriptor.CopyTo(&descriptor->pdispVal);
        }
        return S_OK;
    } catch (...) {
        return com::CaughtHr();
    }
}

HRESULT CCollection::CreateChild(const VARIANT* key, const VARIANT* type, VARIANT_BOOL is_protected,
                                 VARIANT* descriptor, IDispatch** child, bool force) {
    com::ClearOut(descriptor);
    if (child) *child = nullptr;
    // AddChild tests this again; testing here avoids creating an object that would be thrown away.
    RETURN_HR_IF(E_FAIL, !force && ProtectChildren);
    com::UniqueVariant kind;
    if (type) RETURN_IF_FAILED(com::UniqueVariant::CopyIndirect(*type, &kind));
    CLSID clsid = CLSID_NULL;
    const VARIANT& k = kind.Get();
    // A number is looked up in the object type table and a nonempty string is taken as a ProgID. A
    // missing type leaves the variant empty and ends in E_FAIL.
    if (k.vt == VT_I2 || k.vt == VT_I4) {
        const CLSID* found = FindObjectTypeClass(k.vt == VT_I4 ? k.lVal : k.iVal);
        RETURN_HR_IF_NULL(E_FAIL, found);
        clsid = *found;
    } else if (k.vt == VT_BSTR && k.bstrVal && k.bstrVal[0] != L'\0') {
        RETURN_IF_FAILED(CLSIDFromProgID(k.bstrVal, &clsid));
    } else {
        return E_FAIL;
    }
    ComPtr<IDispatch> object;
    RETURN_IF_FAILED(com::Module::CreateOwnInstance(clsid, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&object)));
    RETURN_IF_FAILED(AddChild(key, object.Get(), is_protected, descriptor, force));
    // Handed over only after the link succeeded; on an earlier return the smart pointer releases
    // the new object and the caller's pointer stays null.
    if (child) *child = object.Detach();
    return S_OK;
}

HRESULT CCollection::RemoveChild(const VARIANT* key, bool force) {
    RETURN_HR_IF(E_FAIL, !force && ProtectChildren);
    try {
        Key decoded;
        RETURN_IF_FAILED(DecodeExistingKey(key, &decoded));
        const ChildEntry* entry = Find(decoded.index, decoded.name);
        // A key that decodes but names no child is not an error here, whereas GetChild answers
        // E_FAIL for it.
        if (entry == nullptr) return S_FALSE;
        RETURN_HR_IF(E_FAIL, entry->Protected && !force);
        // The node must not free itself in the middle of its own operation; the same object
        // linked again under another key while this one is on its way out is fine.
        const ComPtr<IDispatch> keep(CollectionOwner());
        RemoveEntry(entry->Index);
        return S_OK;
    } catch (...) {
        return com::CaughtHr();
    }
}

HRESULT CCollection::RemoveAllChildren(bool force) {
    RETURN_HR_IF(E_FAIL, !force && ProtectChildren);
    if (!children_) return S_OK;
    try {
        // The node must not free itself in the middle of its own operation; the same object
        // linked again under another key while this one is on its way out is fine.
        const ComPtr<IDispatch> keep(CollectionOwner());
        // A child's release may call back into this node: walk a snapshot of the indices.
        std::vector<long> indices;
        indices.reserve(Lists().ByIndex.size());
        for (const auto& [index, entry] : Lists().ByIndex) indices.push_back(index);
        bool kept = false;
        for (long index : indices) {
            // Looked up again each time, since removing one child may have removed others from the
            // snapshot.
            const auto it = Lists().ByIndex.find(index);
            if (it == Lists().ByIndex.end()) continue;
            if (it->second.Protected && !force) {
                kept = true;
                continue;
            }
            RemoveEntry(index);
        }
        // S_FALSE tells the caller that protected children stayed behind; a forced call does not
        // produce it.
        return kept ? S_FALSE : S_OK;
    } catch (...) {
        return com::CaughtHr();
    }
}

HRESULT CCollection::GetChild(const VARIANT* key, VARIANT* descriptor, VARIANT* parent_index,
                              IDispatch** child) const {
    com::ClearOut(descriptor);
    com::ClearOut(parent_index);
    if (child) *child = nullptr;
    try {
        Key decoded;
        if (FAILED(DecodeExistingKey(key, &decoded))) return E_FAIL;
        const ChildEntry* entry = Find(decoded.index, decoded.name);
        RETURN_HR_IF_NULL(E_FAIL, entry);
        if (child) entry->Child.CopyTo(child);
        if (com::Given(descriptor)) {
            descriptor->vt = VT_DISPATCH;
            entry->Descriptor.CopyTo(&descriptor->pdispVal);
        }
        if (com::Given(parent_index)) {
            parent_index->vt = VT_I4;
            parent_index->lVal = entry->ParentIndex;
        }
        return S_OK;
    } catch (...) {
        return com::CaughtHr();
    }
}

HRESULT CCollection::GetParent(long index, VARIANT* descriptor, VARIANT* child_index, IDispatch** parent) const {
    com::ClearOut(descriptor);
    com::ClearOut(child_index);
    if (parent) *parent = nullptr;
    const auto it = FindParent(ParentsByIndex, index);
    RETURN_HR_IF(E_FAIL, it == ParentsByIndex.end());
    // The one step that can fail comes first, so a failure hands out no interface references.
    if (com::Given(child_index)) RETURN_IF_FAILED(VariantCopy(child_index, const_cast<VARIANT*>(&it->second.ChildIndex.Get())));
    if (parent) it->second.Parent.CopyTo(parent);
    if (com::Given(descriptor)) {
        descriptor->vt = VT_DISPATCH;
        it->second.Descriptor.CopyTo(&descriptor->pdispVal);
    }
    return S_OK;
}

// The child's half of the handshake. It accepts a descriptor only if it shows no attributes by
// count and carries the true marker, then records the parent under the next index and reports that
// index for _RemoveParent.
HRESULT CCollection::_AddParent(IDispatch* parent, IDispatch* descriptor, const VARIANT* child_index,
                                long* parent_index) {
    if (parent_index) *parent_index = -1;
    RETURN_HR_IF(E_FAIL, parent == nullptr || descriptor == nullptr || child_index == nullptr ||
                             child_index->vt == VT_EMPTY);
    ComPtr<IKqAttribute> bag;
    RETURN_HR_IF(E_FAIL, FAILED(descriptor->QueryInterface(IID_PPV_ARGS(&bag))));
    long visible = -1;
    RETURN_HR_IF(E_FAIL, FAILED(bag->get_AttributeCount(&visible)) || visible != 0);
    com::UniqueBstr marker = com::UniqueBstr::Copy(LinkMarkerName);
    RETURN_IF_NULL_ALLOC(marker.Get());
    com::UniqueVariant value;
    RETURN_HR_IF(E_FAIL, FAILED(bag->GetAttribute(marker.Get(), nullptr, value.Ptr())) || !ReadsTrue(value.Get()));
    // The highest index handed out is 65535. The limit is on the index, not on the number of
    // parents, and it lifts when the list empties.
    RETURN_HR_IF(E_FAIL, LastParentIndex >= 65535);
    try {
        ParentEntry entry;
        RETURN_IF_FAILED(VariantCopy(entry.ChildIndex.Ptr(), const_cast<VARIANT*>(child_index)));
        entry.Parent = parent;
        entry.Descriptor = descriptor;
        const long index = LastParentIndex + 1;
        ParentsByIndex.emplace_back(index, std::move(entry));
        // Advanced after the insertion, so an exception there uses up no index. Appending a larger
        // index than any present keeps the list sorted for FindParent.
        LastParentIndex = index;
        if (parent_index) *parent_index = index;
        return S_OK;
    } catch (...) {
        return com::CaughtHr();
    }
}

HRESULT CCollection::_RemoveParent(long parent_index, BSTR authentification) {
    const auto it = FindParent(ParentsByIndex, parent_index);
    RETURN_HR_IF(E_FAIL, it == ParentsByIndex.end() || authentification == nullptr);
    // Only the system's own marker unlinks: the name must be the marker's, and the entry must
    // be the hidden, protected VT_BOOL TRUE that a parent puts on its link descriptors.
    RETURN_HR_IF(E_FAIL, wcscmp(authentification, LinkMarkerName) != 0);
    ComPtr<IKqAttribute> bag;
    RETURN_HR_IF(E_FAIL, FAILED(it->second.Descriptor->QueryInterface(IID_PPV_ARGS(&bag))));
    com::UniqueVariant type, value;
    RETURN_HR_IF(E_FAIL, FAILED(bag->GetAttribute(authentification, type.Ptr(), value.Ptr())));
    RETURN_HR_IF(E_FAIL, !ReadsTrue(value.Get()) || type.Type() != VT_I4 ||
                             type.Get().lVal != (KQ_HIDDEN | KQ_PROTECTED));
    // Out of the map before the references go: their release may call back into this node.
    ParentEntry removed = std::move(it->second);
    ParentsByIndex.erase(it);
    // With no parents left, numbering restarts at 0.
    if (ParentsByIndex.empty()) LastParentIndex = -1;
    removed.Descriptor.Reset();
    removed.Parent.Reset();
    return S_OK;
}

// The out pointer is also read: a non-null value is released first, so callers must initialize it
// to null or to a reference they own.
HRESULT CCollection::GetChildDescriptor(IDispatch* child, IDispatch** descriptor) const {
    RETURN_HR_IF_NULL(E_POINTER, child);
    RETURN_HR_IF_NULL(E_POINTER, descriptor);
    if (*descriptor) {
        (*descriptor)->Release();
        *descriptor = nullptr;
    }
    const ComPtr<IUnknown> wanted = com::IdentityOf(child);
    const ChildEntry* found = nullptr;
    const ChildLists& lists = Lists();
    if (!lists.IdentityBuckets.empty()) {
        for (const ChildEntry* it = lists.IdentityBuckets[lists.BucketOf(wanted.Get())]; it; it = it->SameBucket) {
            // The whole chain is walked because entries are put in at its head, not in index
            // order. An object linked at 2 and then at 5 meets 5 first, yet 2 is returned.
            if (it->Identity == wanted.Get() && (found == nullptr || it->Index < found->Index)) found = it;
        }
    }
    return found ? found->Descriptor->QueryInterface(IID_PPV_ARGS(descriptor)) : E_FAIL;
}

void CCollection::DestroyLinks() {
    // Forced, so protected children go as well.
    RemoveAllChildren(true);
    decltype(ParentsByIndex) parents;
    parents.swap(ParentsByIndex);
    LastParentIndex = -1;
    for (auto& [index, parent] : parents) {
        parent.Descriptor.Reset();
        parent.Parent.Reset();
    }
}

void CCollection::CheckCycle() {
    if (CycleChecked) return;
    // Set before the check runs, so a call that comes back while children are being dropped
    // returns at once.
    CycleChecked = true;
    try {
        PendingCycleChecks.push_back(this);
    } catch (...) {
        return;
    }
    RunTopCheck();
}

// Pops before doing anything else, so nested checks started by the releases below work on their
// own entries of the stack.
void CCollection::RunTopCheck() {
    if (PendingCycleChecks.empty()) return;
    CCollection* node = PendingCycleChecks.back();
    PendingCycleChecks.pop_back();
    IDispatch* self = nullptr;
    if (FAILED(node->CollectionOwner()->QueryInterface(IID_PPV_ARGS(&self)))) return;
    // QueryInterface and AddRef contribute the 2 in the comparison. With three children accepted
    // and subscribed the share is 6, so a count of 8 means nobody else holds the node, while 9
    // means someone does and the children stay.
    const ULONG count = self->AddRef();
    // Nobody but its children and this check holds the node: drop the children, which ends
    // the ring.
    if (count == static_cast<ULONG>(node->ChildrenShare() + 2)) node->RemoveAllChildren(true);
    // These match the AddRef and the QueryInterface. The second may destroy the node, so nothing
    // may use it afterwards.
    self->Release();
    self->Release();
}

// Ends because each round pops one node before any early return; nodes pushed during a round are
// checked too.
void CCollection::DrainPendingCycleChecks() {
    while (!PendingCycleChecks.empty()) RunTopCheck();
}
