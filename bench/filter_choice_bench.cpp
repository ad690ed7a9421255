// The cost of filter choice: a source whose extension no filter claims, 50 registered filters
// of one priority, the last of which accepts, chosen through LocateFilter (49 refusals, then the
// acceptance, in the priority pass) against the same 50 stand-ins created by ProgID and asked
// to Load directly in the same order. The filter registry is read by a first choice outside
// the timing; what is measured is what the choice adds per try (settings, rewinding, the
// entry walk, the clean-up of the target) with no registry access of its own.
//
//   tools/wine build/bench/filter_choice_bench.exe [rounds] [choices per round]
//
// Rounds take turns (default 15, of 20 choices each); the program prints the median time of
// one choice on both sides and the median, least and greatest of the per-round ratio
// choice / direct. It writes the filter registry of the prefix under the local machine and
// removes it at the end; it fails when a choice or a direct load does not end in the last
// filter.
#include "bench/harness.h"
#include "document/kq_filters.h"
#include "morvelane.h"
#include "tests/support/stand_in_filters.h"
#include "tests/support/temp_folder.h"

#include <windows.h>
#include <wrl/client.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

constexpr int kFilters = 50;
constexpr wchar_t kVendorKey[] = L"Software\\Corvanta";

std::wstring ProgIdOf(int i) {
    wchar_t text[32];
    swprintf(text, 32, L"Bench.Filter%02d", i);
    return text;
}

bool SeedRegistry() {
    for (int i = 0; i < kFilters; ++i) {
        wchar_t name[16];
        swprintf(name, 16, L"f%02d", i);
        HKEY key = nullptr;
        const std::wstring path = std::wstring(FilterRegistryKey) + L"\\" + name;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
            ERROR_SUCCESS) {
            return false;
        }
        const std::wstring prog_id = ProgIdOf(i);
        const DWORD priority = 1;
        RegSetValueExW(key, L"ProgID", 0, REG_SZ, reinterpret_cast<const BYTE*>(prog_id.c_str()),
                       static_cast<DWORD>((prog_id.size() + 1) * sizeof(wchar_t)));
        RegSetValueExW(key, L"Priority", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&priority), sizeof priority);
        RegCloseKey(key);
    }
    return true;
}

void CleanRegistry() {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kVendorKey);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kVendorKey);
}

struct Setup {
    std::shared_ptr<test::FilterLog> log = std::make_shared<test::FilterLog>();
    std::unique_ptr<test::StandInFilters> stand_ins;
    ComPtr<IKqFilters> filters;
    ComPtr<IKqDataObject> data;
    ComPtr<IKqCollection> target;
};

// One choice; true when the last filter was chosen.
bool Choose(Setup& s) {
    ComPtr<IUnknown> filter;
    const HRESULT hr = s.filters->LocateFilter(s.data.Get(), reinterpret_cast<IKqDocument*>(s.target.Get()), &filter);
    s.log->lines.clear();
    return hr == S_OK && filter;
}

// The same filters created by ProgID and asked to Load in order until one accepts; true when
// the last one did.
bool LoadDirectly(Setup& s) {
    for (int i = 0; i < kFilters; ++i) {
        CLSID clsid;
        ComPtr<IKqLoadFilter> filter;
        if (FAILED(CLSIDFromProgID(ProgIdOf(i).c_str(), &clsid)) ||
            FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&filter)))) {
            return false;
        }
        s.data->ResetStorage();
        if (filter->Load(s.data.Get(), reinterpret_cast<IKqDocument*>(s.target.Get()), nullptr) == S_OK) {
            s.log->lines.clear();
            return i == kFilters - 1;
        }
    }
    return false;
}

int Run(int rounds, int choices) {
    Setup s;
    s.stand_ins = std::make_unique<test::StandInFilters>(s.log);
    test::LoadScript refuse;
    refuse.load = E_FAIL;
    test::LoadScript accept;
    for (int i = 0; i < kFilters; ++i) {
        if (FAILED(s.stand_ins->AddLoadFilter(ProgIdOf(i), i == kFilters - 1 ? accept : refuse))) {
            std::fprintf(stderr, "filter_choice_bench: registering the stand-in filters failed\n");
            return 1;
        }
    }
    test::ScratchFolder folder;
    const std::wstring source = folder.File(L"plan.unclaimed");
    if (!test::WriteFileBytes(source, "plan", 4) ||
        FAILED(CoCreateInstance(CLSID_KqFilters, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&s.filters))) ||
        FAILED(CoCreateInstance(CLSID_KqDataObject, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&s.data))) ||
        FAILED(CoCreateInstance(CLSID_KqCollection, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&s.target)))) {
        std::fprintf(stderr, "filter_choice_bench: creating the server's objects failed (is it registered?)\n");
        return 1;
    }
    BSTR name = SysAllocString(source.c_str());
    const HRESULT bound = s.data->BindToStorage(name, VARIANT_FALSE);
    SysFreeString(name);
    if (FAILED(bound) || !Choose(s) || !LoadDirectly(s)) {
        std::fprintf(stderr, "filter_choice_bench: the first choice or direct load did not end in the last filter\n");
        return 1;
    }
    bool ok = true;
    const bench::Pairs pairs = bench::Alternate(
        rounds,
        [&] {
            for (int i = 0; i < choices; ++i) ok = Choose(s) && ok;
        },
        [&] {
            for (int i = 0; i < choices; ++i) ok = LoadDirectly(s) && ok;
        });
    if (!ok) {
        std::fprintf(stderr, "filter_choice_bench: a timed choice or direct load did not end in the last filter\n");
        return 1;
    }
    const bench::Spread choice = bench::SpreadOf(pairs.a);
    const bench::Spread direct = bench::SpreadOf(pairs.b);
    const bench::Spread ratio = pairs.Ratio();
    std::printf("%d filters, %d rounds of %d\n", kFilters, rounds, choices);
    std::printf("choice %.1f us, direct %.1f us, choice/direct median %.3f (least %.3f, greatest %.3f)\n",
                choice.median / choices * 1e6, direct.median / choices * 1e6, ratio.median, ratio.min, ratio.max);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
    const int choices = argc > 2 ? std::atoi(argv[2]) : 20;
    if (rounds <= 0 || choices <= 0) {
        std::fprintf(stderr, "usage: filter_choice_bench [rounds] [choices per round]\n");
        return 2;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    CleanRegistry();
    int result = 1;
    if (SeedRegistry()) {
        result = Run(rounds, choices);
    } else {
        std::fprintf(stderr, "filter_choice_bench: writing the filter registry failed\n");
    }
    CleanRegistry();
    CoUninitialize();
    return result;
}
