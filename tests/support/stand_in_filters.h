// Stand-ins for the outside filters, as real COM classes: one scripted load filter class that
// sits behind any number of ProgIDs, each with its own behaviour from a table, and a recording
// save filter that writes into the recording save sink. Every call is logged in order.
//
// StandInFilters registers them for the life of one test: a class object per ProgID from the
// test process (CoRegisterClassObject) and the ProgID's key under HKEY_CLASSES_ROOT, so that
// CLSIDFromProgID and CoCreateInstance with CLSCTX_ALL reach them as they reach installed
// filters. Its destruction revokes the class objects and removes exactly the keys it wrote.
#pragma once

#include "morvelane.h"
#include "tests/support/recording_save_sink.h"

#include <windows.h>
#include <wrl/client.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace test {

// The ProgIDs that filter choice tries last, by these literal names.
inline constexpr wchar_t kTextFilterProgId[] = L"KqFilter_Text.KqFilterText";
inline constexpr wchar_t kBinaryFilterProgId[] = L"KqFilter_Binary.KqFilterBinary";
inline constexpr wchar_t kVantoralFilterProgId[] = L"KqFilter_Vantoral.KqFilterVantoral";

// A node a load filter builds: CreateChild(key, type) on the document (in Load) or on the
// contents (in the multi-node LoadNode); with loaded, the node gets Loaded = TRUE.
struct StandInNode {
    std::wstring key;
    long type = KQ_CONTAINER;
    bool loaded = false;
    bool is_protected = false;  // linked as a protected child
};

// What the load filter behind one ProgID does.
struct LoadScript {
    HRESULT load = S_OK;              // Load's result
    bool throw_in_load = false;       // Load throws a C++ exception instead
    ULONG read_bytes = 0;             // read from the data object's stream first (a half read)
    std::vector<StandInNode> nodes;   // built under the document by Load
    // Load raises the filter events on the document: Progress(50), FontPath, XrefPath,
    // XRefPathEx and Password, logging what comes back.
    bool raise_events = false;
    std::vector<std::pair<std::wstring, VARIANT_BOOL>> attributes;  // put on the document by Load (VT_BOOL values)
    long total_contents = 0;          // when not 0, Load puts TotalContents on the document
    HRESULT load_node = E_NOTIMPL;    // LoadNode's result (both forms)
    StandInNode load_node_builds;     // built by a successful LoadNode and handed out
    bool load_node_delivers = true;   // false: a successful LoadNode builds and hands out nothing
    bool multi_node = false;          // answers IKqMultiNodeLoadFilter
    bool settings = true;             // answers IKqFilterSettings
    bool log_settings = false;        // SetSettings also logs the bag's visible values
};

// What the recording save filter does.
struct SaveScript {
    HRESULT begin_save = S_OK;
    bool sink = true;                 // BeginSave hands out a recording sink (else nothing)
    HRESULT end_save = S_OK;
    std::string write;                // BeginSave first writes these bytes into the target's stream
    // BeginSave keeps the target's stream as a member until the filter goes; the filter then
    // writes one byte into it and logs the result ("<name>: kept stream Write -> 0x...").
    bool keep_stream = false;
};

struct FilterLog {
    std::vector<std::string> lines;
};

class StandInFilters {
public:
    explicit StandInFilters(std::shared_ptr<FilterLog> log);
    StandInFilters(const StandInFilters&) = delete;
    StandInFilters& operator=(const StandInFilters&) = delete;
    ~StandInFilters();

    // Registers a load filter under prog_id; S_OK or the failure of the registration (a ProgID
    // key that exists already is not touched: E_ACCESSDENIED).
    HRESULT AddLoadFilter(const std::wstring& prog_id, LoadScript script);
    // Registers the recording save filter under prog_id; its sinks write into save_log, and its
    // own calls go there as well, in order with the sinks' lines.
    HRESULT AddSaveFilter(const std::wstring& prog_id, SaveScript script, std::shared_ptr<SaveLog> save_log);

    // The class identifier registered for prog_id (CLSID_NULL for none).
    CLSID ClassOf(const std::wstring& prog_id) const;

private:
    struct Registration {
        std::wstring prog_id;
        CLSID clsid;
        DWORD cookie;
    };
    HRESULT Register(const std::wstring& prog_id, IClassFactory* factory);

    std::shared_ptr<FilterLog> log_;
    std::vector<Registration> registrations_;
};

// The filter name of a ProgID: the text after its last dot (empty without a dot).
std::string FilterNameOf(const std::wstring& prog_id);

}  // namespace test
