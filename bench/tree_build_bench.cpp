// Building a flat tree as a load filter does: one container, and for each child a one-line 2D
// block made by the container's CreateChild, filled with its line, placed by its link
// descriptor and updated (its extents and entity count reach the container through its Update
// event). Against the same blocks created through their class factory, kept from the first
// call, filled with the same line and updated, without a container. At 1,000, 10,000 and 100,000
// children, or at the counts given; the objects are let go outside the timing.
//
//   tools/wine build/bench/tree_build_bench.exe [rounds] [children...]
//
// Rounds take turns (default 5); each count prints the median (least, greatest) microseconds
// per child of both sides and the per-round ratio tree / blocks. After each round the
// container's merged extents and entity count are compared with those the blocks published
// on their own; the program fails when they differ or a call fails. Then the per-child cost at
// the largest count over that at the smallest, in rounds that take turns: one tree of the
// largest count against as many trees of the smallest as hold the same children, each
// container made outside the timing and each tree checked for its entity count (goal: at most
// 1.2). Then the process memory
// that one child costs: the tree's per child, and of it a filled block alone and a link
// descriptor alone.
#include "bench/harness.h"
#include "morvelane.h"

#include <windows.h>
#include <psapi.h>
#include <wrl/client.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

VARIANT Long(long v) {
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_I4;
    r.lVal = v;
    return r;
}

[[noreturn]] void Fail(const char* what, HRESULT hr) {
    std::printf("FAILED: %s (0x%08lx)\n", what, static_cast<unsigned long>(hr));
    std::exit(1);
}

void Check(HRESULT hr, const char* what) {
    if (FAILED(hr)) Fail(what, hr);
}

// The line of child i and where its link puts it: the same on both sides.
struct Line {
    long x1, y1, x2, y2;
};
Line LineOf(int i) { return Line{i % 1000, i % 777, i % 1000 + 10 + i % 13, i % 777 + 5}; }

// What the container merges from its children, or the same computed from the blocks: the
// union of their crop rectangles and the sum of their entity counts.
struct Summary {
    double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    long entities = 0;
    bool any = false;

    void Add(double x0, double y0, double x1, double y1, long count) {
        if (!any || x0 < min_x) min_x = x0;
        if (!any || y0 < min_y) min_y = y0;
        if (!any || x1 > max_x) max_x = x1;
        if (!any || y1 > max_y) max_y = y1;
        entities += count;
        any = true;
    }
    bool operator==(const Summary& o) const {
        return min_x == o.min_x && min_y == o.min_y && max_x == o.max_x && max_y == o.max_y &&
               entities == o.entities;
    }
};

double Number(IKqAttribute* bag, const wchar_t* name) {
    VARIANT v;
    VariantInit(&v);
    BSTR key = SysAllocString(name);
    const HRESULT hr = bag->GetAttribute(key, nullptr, &v);
    SysFreeString(key);
    Check(hr, "reading an attribute");
    Check(VariantChangeType(&v, &v, 0, VT_R8), "reading a number");
    return v.dblVal;
}

Summary SummaryOf(IKqAttribute* bag) {
    Summary s;
    s.Add(Number(bag, L"CropMinX"), Number(bag, L"CropMinY"), Number(bag, L"CropMaxX"), Number(bag, L"CropMaxY"),
          static_cast<long>(Number(bag, L"EntityCount")));
    return s;
}

// The tree: CreateChild, AppendLine, a translation on the link, Update, as a filter does it.
struct Tree {
    ComPtr<IKqContainer> top;

    void Build(int children) {
        Make();
        Fill(children);
    }
    void Make() {
        Check(CoCreateInstance(CLSID_KqContainer, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&top)),
              "creating the container");
    }
    void Fill(int children) {
        VARIANT empty;
        VariantInit(&empty);
        for (int i = 0; i < children; ++i) {
            VARIANT link;
            VariantInit(&link);
            ComPtr<IDispatch> child;
            Check(top->CreateChild(empty, Long(KQ_VECTOR_BLOCK), VARIANT_FALSE, &link, &child), "CreateChild");
            ComPtr<IKqDescriptorNative> descriptor;
            Check(link.pdispVal->QueryInterface(IID_PPV_ARGS(&descriptor)), "the link's native interface");
            VariantClear(&link);
            Check(descriptor->Translate(KQ_POST_MULTIPLY, i % 100, i % 37, 0), "Translate");
            ComPtr<IKqVectorBlockNative> block;
            Check(child.As(&block), "the block's native interface");
            const Line l = LineOf(i);
            Check(block->AppendLine(l.x1, l.y1, l.x2, l.y2), "AppendLine");
            Check(block->Update(), "Update");
        }
    }
    Summary Result() const {
        ComPtr<IKqAttribute> bag;
        Check(top.As(&bag), "the container's bag");
        return SummaryOf(bag.Get());
    }
    void Free() { top.Reset(); }
};

// The blocks alone, through their class factory, and what their Update publishes, mapped by
// the same translation for the comparison (outside the timing).
struct Blocks {
    IClassFactory* factory = nullptr;
    std::vector<ComPtr<IKqVectorBlockNative>> blocks;

    void Build(int children) {
        blocks.reserve(children);
        for (int i = 0; i < children; ++i) {
            ComPtr<IKqVectorBlockNative> block;
            Check(factory->CreateInstance(nullptr, IID_PPV_ARGS(&block)), "creating a block");
            const Line l = LineOf(i);
            Check(block->AppendLine(l.x1, l.y1, l.x2, l.y2), "AppendLine");
            Check(block->Update(), "Update");
            blocks.push_back(std::move(block));
        }
    }
    Summary Result() const {
        Summary total;
        for (size_t i = 0; i < blocks.size(); ++i) {
            ComPtr<IKqAttribute> bag;
            Check(blocks[i].As(&bag), "a block's bag");
            const Summary one = SummaryOf(bag.Get());
            const double dx = static_cast<double>(i % 100), dy = static_cast<double>(i % 37);
            total.Add(one.min_x + dx, one.min_y + dy, one.max_x + dx, one.max_y + dy, one.entities);
        }
        return total;
    }
    void Free() {
        blocks.clear();
        blocks.shrink_to_fit();
    }
};

// The memory committed to the process. Wine: PrivateUsage reads 0, PagefileUsage follows the
// heap's commits.
size_t CommittedBytes() {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    return counters.PagefileUsage;
}

// The process memory per object that make() adds while count of them live.
template <class Make>
double BytesPer(int count, Make&& make) {
    const size_t before = CommittedBytes();
    make();
    const size_t after = CommittedBytes();
    return after > before ? static_cast<double>(after - before) / count : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    std::vector<int> counts;
    if (argc > 1) rounds = std::atoi(argv[1]);
    for (int i = 2; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = {1000, 10000, 100000};
    if (rounds < 1) rounds = 1;

    Check(CoInitialize(nullptr), "CoInitialize");
    {
        Blocks blocks;
        Check(CoGetClassObject(CLSID_KqVectorBlock, CLSCTX_INPROC_SERVER, nullptr, IID_PPV_ARGS(&blocks.factory)),
              "the block's class factory");
        Tree warm;
        warm.Build(100);
        warm.Free();

        std::printf("%9s %26s %26s %22s\n", "children", "tree us/child", "blocks us/child", "tree / blocks");
        std::vector<double> first_per_child;
        for (int count : counts) {
            Tree tree;
            bench::Pairs pairs;
            for (int r = 0; r < rounds; ++r) {
                const auto time_tree = [&] { pairs.a.push_back(bench::Seconds([&] { tree.Build(count); })); };
                const auto time_blocks = [&] { pairs.b.push_back(bench::Seconds([&] { blocks.Build(count); })); };
                if (r % 2 == 0) {
                    time_tree();
                    time_blocks();
                } else {
                    time_blocks();
                    time_tree();
                }
                if (!(tree.Result() == blocks.Result())) Fail("the container's extents differ from the blocks'", E_FAIL);
                tree.Free();
                blocks.Free();
            }
            const bench::Spread a = bench::SpreadOf(pairs.a), b = bench::SpreadOf(pairs.b), ratio = pairs.Ratio();
            const double us = 1e6 / count;
            std::printf("%9d %8.2f (%7.2f-%7.2f) %8.2f (%7.2f-%7.2f) %6.2f (%5.2f-%5.2f)\n", count, a.median * us,
                        a.min * us, a.max * us, b.median * us, b.min * us, b.max * us, ratio.median, ratio.min,
                        ratio.max);
        }

        if (counts.size() > 1 && counts.back() > counts.front()) {
            const int small = counts.front(), large = counts.back(), trees = large / small;
            const auto build = [](int children) {
                Tree tree;
                tree.Make();
                const double seconds = bench::Seconds([&] { tree.Fill(children); });
                if (tree.Result().entities != children) Fail("a tree's entity count", E_FAIL);
                tree.Free();
                return seconds;
            };
            bench::Pairs flat;
            for (int r = 0; r < rounds; ++r) {
                const auto time_large = [&] { flat.a.push_back(build(large) / large); };
                const auto time_small = [&] {
                    double total = 0;
                    for (int k = 0; k < trees; ++k) total += build(small);
                    flat.b.push_back(total / (static_cast<double>(trees) * small));
                };
                if (r % 2 == 0) {
                    time_large();
                    time_small();
                } else {
                    time_small();
                    time_large();
                }
            }
            const bench::Spread ratio = flat.Ratio(), at_large = bench::SpreadOf(flat.a),
                                at_small = bench::SpreadOf(flat.b);
            std::printf("one tree of %d against %d trees of %d in turns: %.2f against %.2f us/child, ratio %.2f "
                        "(%.2f-%.2f)  (goal <= 1.2)\n",
                        large, trees, small, at_large.median * 1e6, at_small.median * 1e6, ratio.median, ratio.min,
                        ratio.max);
        }

        const int count = counts.back();
        Tree tree;
        const double tree_bytes = BytesPer(count, [&] { tree.Build(count); });
        tree.Free();
        blocks.Free();
        const double block_bytes = BytesPer(count, [&] { blocks.Build(count); });
        blocks.Free();
        ComPtr<IClassFactory> link_factory;
        Check(CoGetClassObject(CLSID_KqDescriptor, CLSCTX_INPROC_SERVER, nullptr, IID_PPV_ARGS(&link_factory)),
              "the descriptor's class factory");
        std::vector<ComPtr<IDispatch>> links(count);
        const double link_bytes = BytesPer(count, [&] {
            for (auto& link : links) Check(link_factory->CreateInstance(nullptr, IID_PPV_ARGS(&link)), "a descriptor");
        });
        links.clear();
        std::printf("bytes per child at %d: tree %.0f, of it a filled block %.0f and a fresh link descriptor %.0f\n",
                    count, tree_bytes, block_bytes, link_bytes);
        blocks.factory->Release();
    }
    CoUninitialize();
    return 0;
}
