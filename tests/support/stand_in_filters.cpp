/*
 * Registers scripted load and save filters as in-process COM classes under ProgIDs, so that a test
 * can drive the code that uses filters and read from a log what it did. A factory per registration
 * keeps the script, and each filter it makes follows its own copy. A load filter builds nodes,
 * sets attributes and raises events during Load, then answers LoadNode from the same script. A
 * save filter writes to the target's stream and can hand out a recording sink that shares its log.
 * Registrations last as long as the StandInFilters object, whose destructor takes them back.
 */
#include "tests/support/stand_in_filters.h"

#include "com/connection_point.h"
#include "tests/support/com_test.h"

#include <oleauto.h>

#include <functional>
#include <stdexcept>

namespace test {

namespace {

using Microsoft::WRL::ComPtr;

// Fixed-width hex keeps log lines comparable as plain text: E_NOTIMPL becomes 0x80004001 and S_OK
// 0x00000000. That is ten characters and a terminator, which fits the buffer of 16.
std::string Hr(HRESULT hr) {
    char text[16];
    wsprintfA(text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

std::string NodeSpecText(const VARIANT* node_spec) {
    if (node_spec == nullptr) return "null";
    VARIANT plain;
    VariantInit(&plain);
    // A node spec may arrive as a VT_BYREF variant. The copy follows the reference, so the log
    // shows the value itself, and the caller's variant stays untouched.
    VariantCopyInd(&plain, const_cast<VARIANT*>(node_spec));
    const std::string text = RecordingSaveSink::Text(plain);
    VariantClear(&plain);
    return text;
}

// Builds node under parent through its IKqChildCollection; logs the call.
HRESULT BuildNode(IUnknown* parent, const StandInNode& node, const std::string& who, FilterLog& log,
                  IDispatch** out) {
    ComPtr<IKqChildCollection> children;
    // A null parent is not a crash but a result: E_POINTER goes into the CreateChild line like any
    // other failure. This is what a LoadNode call gets when no Load has set a document before it.
    HRESULT hr = parent ? parent->QueryInterface(IID_PPV_ARGS(&children)) : E_POINTER;
    ComPtr<IDispatch> child;
    if (SUCCEEDED(hr)) {
        VARIANT key;
        key.vt = VT_BSTR;
        key.bstrVal = SysAllocString(node.key.c_str());
        VARIANT type;
        type.vt = VT_I4;
        type.lVal = node.type;
        hr = children->CreateChild(key, type, node.is_protected ? VARIANT_TRUE : VARIANT_FALSE, nullptr, &child);
        // Frees the key's string too. The type variant holds a plain number and needs no clearing.
        VariantClear(&key);
    }
    // Logged for failures as well, so a refused child shows up in the order it was asked for, for
    // example "Name: CreateChild A 2 -> 0x80004005" for key A, type 2 and E_FAIL.
    log.lines.push_back(who + ": CreateChild " + Narrow(node.key.c_str()) + " " + std::to_string(node.type) + " -> " +
                        Hr(hr));
    // Marks the new node through its own attribute bag. A child without IKqAttribute is left
    // unmarked, and neither that nor a failing PutAttribute changes the result or the log.
    if (SUCCEEDED(hr) && node.loaded) {
        ComPtr<IKqAttribute> bag;
        if (SUCCEEDED(child.As(&bag))) {
            VARIANT loaded;
            loaded.vt = VT_BOOL;
            loaded.boolVal = VARIANT_TRUE;
            BSTR name = SysAllocString(L"Loaded");
            bag->PutAttribute(name, loaded, 0);
            SysFreeString(name);
        }
    }
    // Detach passes the child's reference on to the caller. With a null out the ComPtr drops that
    // reference at the end of the function, and a failed build leaves the caller a null pointer.
    if (out) *out = SUCCEEDED(hr) ? child.Detach() : nullptr;
    return hr;
}

// A class object that makes one kind of stand-in.
class StandInFactory final : public IClassFactory {
public:
    // make creates one filter and answers for the interface asked. It owns whatever it captures,
    // so the script and the log live at least as long as this factory.
    explicit StandInFactory(std::function<HRESULT(REFIID, void**)> make) : make_(std::move(make)) {}

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) return E_NOINTERFACE;
        *out = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs_; }
    STDMETHOD_(ULONG, Release)() override {
        const ULONG count = --refs_;
        if (count == 0) delete this;
        return count;
    }
    STDMETHOD(CreateInstance)(IUnknown* outer, REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        return make_(iid, out);
    }
    STDMETHOD(LockServer)(BOOL) override { return S_OK; }

private:
    std::function<HRESULT(REFIID, void**)> make_;
    // Starts at one for the code that creates the factory. StandInFilters::Register gives up that
    // reference, after which COM's registration keeps the factory alive.
    ULONG refs_ = 1;
};

// Settings as filter classes keep them: the bag handed in, or a new KqAttribute when asked
// before any was given.
class SettingsHolder {
protected:
    HRESULT GetHeldSettings(IUnknown** out) {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        // The new bag is kept, so a second call returns the same object and values put into it
        // between calls are still there. CLSID_KqAttribute must be creatable by then, otherwise
        // the failure goes back to the caller and a later call tries again.
        if (!settings_) {
            RETURN_IF_FAILED(CoCreateInstance(CLSID_KqAttribute, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&settings_)));
        }
        return settings_.CopyTo(out);
    }
    HRESULT SetHeldSettings(IUnknown* settings) {
        // Replaces the bag and releases the former one. Passing null empties the holder, so the
        // next GetHeldSettings makes a new bag.
        settings_ = settings;
        return S_OK;
    }
    // The number of visible attributes of the bag handed in, -1 when it has no IKqAttribute.
    static long CountOf(IUnknown* settings) {
        ComPtr<IKqAttribute> bag;
        // The -1 also stands when settings is null, so the log tells a missing bag (-1) from one
        // without visible attributes (0).
        long count = -1;
        if (settings && SUCCEEDED(settings->QueryInterface(IID_PPV_ARGS(&bag)))) bag->get_AttributeCount(&count);
        return count;
    }

    // " name=value" for every visible attribute of the bag handed in, in name order.
    static std::string ValuesOf(IUnknown* settings) {
        ComPtr<IKqAttribute> bag;
        ComPtr<IUnknown> unknown;
        ComPtr<IEnumVARIANT> names;
        std::string text;
        // Without a bag or an enumerator the text is empty, and the caller's line ends after
        // "settings".
        if (!settings || FAILED(settings->QueryInterface(IID_PPV_ARGS(&bag))) ||
            FAILED(bag->get__EnumAttributes(&unknown)) || !unknown || FAILED(unknown.As(&names))) {
            return text;
        }
        VARIANT name;
        VariantInit(&name);
        ULONG fetched = 0;
        while (names->Next(1, &name, &fetched) == S_OK) {
            VARIANT value;
            VariantInit(&value);
            if (name.vt == VT_BSTR && SUCCEEDED(bag->GetAttribute(name.bstrVal, nullptr, &value))) {
                text += " " + Narrow(name.bstrVal) + "=" + RecordingSaveSink::Text(value);
            }
            VariantClear(&value);
            // Next writes into name again on the following round, so the string it delivered has
            // to be freed first. The loop ends at the first answer other than S_OK.
            VariantClear(&name);
        }
        return text;
    }

    ComPtr<IUnknown> settings_;
};

// A load filter that does what its LoadScript says and logs under its own name. Its life is
// visible in the log too: "created" from the constructor, "released" when the last reference goes,
// so a test can check that nobody holds on to it.
class StandInLoadFilter final : public IKqLoadFilter,
                                public IKqMultiNodeLoadFilter,
                                public IKqFilterSettings,
                                public com::ConnectionPoints<1>,
                                private SettingsHolder {
public:
    StandInLoadFilter(std::string name, const LoadScript& script, std::shared_ptr<FilterLog> log)
        : com::ConnectionPoints<1>({&IID__IKqFilterEvents}), name_(std::move(name)), script_(script),
          log_(std::move(log)) {
        Log("created");
    }

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        // Which interfaces exist depends on the script: without multi_node or settings the filter
        // denies the matching interface, so a test can see how a caller copes with a simpler
        // filter. The script does not change after construction, so the answers stay the same for
        // the object's life, as COM requires.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IKqLoadFilter)) {
            *out = static_cast<IKqLoadFilter*>(this);
        } else if (IsEqualIID(iid, IID_IKqMultiNodeLoadFilter) && script_.multi_node) {
            *out = static_cast<IKqMultiNodeLoadFilter*>(this);
        } else if (IsEqualIID(iid, IID_IKqFilterSettings) && script_.settings) {
            *out = static_cast<IKqFilterSettings*>(this);
        } else if (IsEqualIID(iid, IID_IConnectionPointContainer)) {
            *out = static_cast<IConnectionPointContainer*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs_; }
    STDMETHOD_(ULONG, Release)() override {
        const ULONG count = --refs_;
        if (count == 0) {
            // Has to come before delete, since Log uses the name and the log pointer held by this
            // object.
            Log("released");
            delete this;
        }
        return count;
    }

    // Runs the script in a fixed order: read, nodes, attributes, events, then the throw or the
    // scripted result. Tests compare log lines, so changing the order changes what they see. A
    // null data or filters argument is logged rather than refused.
    STDMETHOD(Load)(IKqDataObject* data, IKqDocument* document, IKqFilters* filters) override {
        std::string line = "Load";
        if (data) {
            BSTR name = nullptr;
            data->StorageName(&name);
            line += " " + (name ? Narrow(name) : std::string("(no name)"));
            SysFreeString(name);
        }
        line += filters ? " filters" : " no-filters";
        Log(line);
        // The document is not held: it keeps this filter, not the other way round.
        document_ = document;
        if (script_.read_bytes && data) ReadFrom(data);
        // A node that cannot be built does not stop those after it or change what Load returns;
        // its failure shows only in its CreateChild line.
        for (const StandInNode& node : script_.nodes) BuildNode(document, node, name_, *log_, nullptr);
        PutDocumentAttributes(document);
        if (script_.raise_events) RaiseEvents(document);
        // The exception leaves through the COM method itself, so the caller meets a C++ exception
        // instead of an HRESULT. Nodes and attributes are already in the document by then, and no
        // "Load ->" line follows "throws".
        if (script_.throw_in_load) {
            Log("throws");
            throw std::runtime_error("stand-in load filter throws");
        }
        Log("Load -> " + Hr(script_.load));
        return script_.load;
    }

    STDMETHOD(LoadNode)(VARIANT* node_spec, VARIANT_BOOL load, IDispatch** node) override {
        Log("LoadNode " + NodeSpecText(node_spec) + (load ? " load" : " no-load"));
        // The single-node form has no parent argument, so the node goes under the document of the
        // latest Load. That pointer holds no reference: the document must still be alive when this
        // is called.
        return ServeNode(document_, node);
    }

    STDMETHOD(Reserved1)() override {
        Log("Reserved1");
        return E_NOTIMPL;
    }
    STDMETHOD(Reserved2)() override {
        Log("Reserved2");
        return E_NOTIMPL;
    }
    // The IKqMultiNodeLoadFilter form names the parent itself, so it does not depend on an earlier
    // Load. The "MultiLoadNode" prefix tells the two overloads apart in the log.
    STDMETHOD(LoadNode)(IDispatch* contents, VARIANT* node_spec, VARIANT_BOOL load, IDispatch** node) override {
        Log("MultiLoadNode " + NodeSpecText(node_spec) + (load ? " load" : " no-load") + (contents ? " contents" : " no-contents"));
        return ServeNode(contents, node);
    }

    STDMETHOD(GetSettings)(IUnknown** settings) override {
        Log("GetSettings");
        return GetHeldSettings(settings);
    }
    STDMETHOD(SetSettings)(IUnknown* settings) override {
        Log("SetSettings " + std::to_string(CountOf(settings)));
        if (script_.log_settings) Log("settings" + ValuesOf(settings));
        return SetHeldSettings(settings);
    }

private:
    void Log(const std::string& line) { log_->lines.push_back(name_ + ": " + line); }

    void ReadFrom(IKqDataObject* data) {
        ComPtr<IUnknown> storage;
        ComPtr<IStream> stream;
        ULONG read = 0;
        HRESULT hr = data->Storage(&storage);
        if (SUCCEEDED(hr)) hr = storage.As(&stream);
        if (SUCCEEDED(hr)) {
            std::vector<char> buffer(script_.read_bytes);
            hr = stream->Read(buffer.data(), script_.read_bytes, &read);
        }
        // One line whichever step failed. The count is what the stream delivered: asking for 100
        // bytes of a 40 byte stream logs "read 40".
        Log("read " + std::to_string(read) + " -> " + Hr(hr));
    }

    void PutDocumentAttributes(IKqDocument* document) {
        // A total_contents of 0 means that the script sets none. With no attributes either, the
        // document is not even asked for its bag.
        if (script_.attributes.empty() && script_.total_contents == 0) return;
        ComPtr<IKqAttribute> bag;
        if (document == nullptr || FAILED(document->QueryInterface(IID_PPV_ARGS(&bag)))) return;
        for (const auto& [name, flag] : script_.attributes) {
            VARIANT value;
            value.vt = VT_BOOL;
            value.boolVal = flag;
            BSTR text = SysAllocString(name.c_str());
            Log("PutAttribute " + Narrow(name.c_str()) + " -> " + Hr(bag->PutAttribute(text, value, 0)));
            SysFreeString(text);
        }
        if (script_.total_contents) {
            VARIANT value;
            value.vt = VT_I4;
            value.lVal = script_.total_contents;
            BSTR text = SysAllocString(L"TotalContents");
            Log("PutAttribute TotalContents -> " + Hr(bag->PutAttribute(text, value, 0)));
            SysFreeString(text);
        }
    }

    // During Load the document has not subscribed yet: the events go to its own
    // _IKqFilterEvents. Without one, to whoever listens on this filter's connection point.
    void RaiseEvents(IKqDocument* document) {
        std::vector<ComPtr<_IKqFilterEvents>> sinks;
        ComPtr<_IKqFilterEvents> direct;
        if (document && SUCCEEDED(document->QueryInterface(IID_PPV_ARGS(&direct)))) {
            sinks.push_back(direct);
        } else {
            sinks = Point(0).Listeners<_IKqFilterEvents>();
        }
        // The strings are made anew for each sink, so a path replaced by one listener does not
        // reach the next.
        for (const auto& sink : sinks) {
            // Set to true beforehand, so a sink that never writes its answer is logged as "abort"
            // and cannot pass for one that said to go on.
            VARIANT_BOOL abort = VARIANT_TRUE;
            HRESULT hr = sink->Progress(50, &abort);
            Log("Progress 50 -> " + Hr(hr) + (abort ? " abort" : " go on"));
            BSTR path = SysAllocString(L"C:\\fonts\\plan.shx");
            long action = KQ_EVENT_NO_ACTION;
            hr = sink->FontPath(&path, &action);
            Log("FontPath -> " + Hr(hr) + " " + Narrow(path) + " action " + std::to_string(action));
            SysFreeString(path);
            path = SysAllocString(L"C:\\xref\\base.dwg");
            action = KQ_EVENT_NO_ACTION;
            hr = sink->XrefPath(&path, &action);
            Log("XrefPath -> " + Hr(hr) + " " + Narrow(path) + " action " + std::to_string(action));
            BSTR original = SysAllocString(L"base.dwg");
            action = KQ_EVENT_NO_ACTION;
            // Takes the path as XrefPath left it, so a replacement made there is what this call
            // starts from. Only the action is reset.
            hr = sink->XRefPathEx(&path, original, &action);
            Log("XRefPathEx -> " + Hr(hr) + " " + Narrow(path) + " action " + std::to_string(action));
            SysFreeString(original);
            SysFreeString(path);
            BSTR password = SysAllocString(L"");
            hr = sink->Password(&password);
            Log("Password -> " + Hr(hr) + " " + Narrow(password));
            SysFreeString(password);
        }
    }

    HRESULT ServeNode(IUnknown* parent, IDispatch** node) {
        // Cleared first, so a scripted failure, or a success that delivers nothing, leaves the
        // caller a null node.
        if (node) *node = nullptr;
        if (FAILED(script_.load_node)) {
            Log("LoadNode -> " + Hr(script_.load_node));
            return script_.load_node;
        }
        if (script_.load_node_delivers) {
            const HRESULT hr = BuildNode(parent, script_.load_node_builds, name_, *log_, node);
            // A failed build overrides the scripted result. No "LoadNode ->" line is written then;
            // the CreateChild line just before holds the error.
            if (FAILED(hr)) return hr;
        }
        Log("LoadNode -> " + Hr(script_.load_node));
        return script_.load_node;
    }

    std::string name_;
    LoadScript script_;
    std::shared_ptr<FilterLog> log_;
    IKqDocument* document_ = nullptr;  // not held
    ULONG refs_ = 1;
};

class RecordingSaveFilter final : public IKqSaveFilter, public IKqFilterSettings, private SettingsHolder {
public:
    RecordingSaveFilter(std::string name, const SaveScript& script, std::shared_ptr<SaveLog> log)
        : name_(std::move(name)), script_(script), log_(std::move(log)) {}
    // Tries the stream kept from BeginSave one last time, when the filter's last reference goes.
    // The logged result tells a test whether the storage still accepted writes at that point.
    ~RecordingSaveFilter() {
        if (!kept_) return;
        const char byte = 'x';
        log_->lines.push_back(name_ + ": kept stream Write -> " + Hr(kept_->Write(&byte, 1, nullptr)));
    }

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IKqSaveFilter)) {
            *out = static_cast<IKqSaveFilter*>(this);
        } else if (IsEqualIID(iid, IID_IKqFilterSettings)) {
            *out = static_cast<IKqFilterSettings*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs_; }
    STDMETHOD_(ULONG, Release)() override {
        const ULONG count = --refs_;
        if (count == 0) delete this;
        return count;
    }

    // Logs the target's storage type and the save settings it carries (SaveFormat).
    STDMETHOD(BeginSave)(IKqDataObject* target, IKqDescriptorNative* descriptor, IUnknown** sink) override {
        std::string line = name_ + ": BeginSave";
        if (target) {
            KQ_STORAGE_TYPE type = KQ_STORAGE_NONE;
            target->StorageType(&type);
            line += " type " + std::to_string(type);
            ComPtr<IKqAttribute> bag;
            if (SUCCEEDED(target->QueryInterface(IID_PPV_ARGS(&bag)))) {
                VARIANT format;
                VariantInit(&format);
                BSTR name = SysAllocString(L"SaveFormat");
                if (SUCCEEDED(bag->GetAttribute(name, nullptr, &format))) line += " SaveFormat " + RecordingSaveSink::Text(format);
                SysFreeString(name);
                VariantClear(&format);
            }
        }
        line += descriptor ? " descriptor" : " no-descriptor";
        // Logged before any check or write, so the line appears even for a null sink, and it shows
        // the scripted result rather than a later failure.
        log_->lines.push_back(line + " -> " + Hr(script_.begin_save));
        if (sink == nullptr) return E_POINTER;
        *sink = nullptr;
        // The write happens even when the script makes BeginSave fail, which lets a test see what
        // becomes of bytes already in the target after a failed start.
        if (target && (!script_.write.empty() || script_.keep_stream)) {
            ComPtr<IUnknown> storage;
            ComPtr<IStream> stream;
            if (SUCCEEDED(target->Storage(&storage)) && SUCCEEDED(storage.As(&stream))) {
                if (!script_.write.empty()) {
                    stream->Write(script_.write.data(), static_cast<ULONG>(script_.write.size()), nullptr);
                }
                if (script_.keep_stream) kept_ = stream;
            }
        }
        if (FAILED(script_.begin_save)) return script_.begin_save;
        if (script_.sink) {
            // The sink writes into this filter's log, so its calls and the filter's own lines
            // stand in one sequence. QueryInterface gives the caller a reference of its own; the
            // one held here ends with the block.
            auto recording = RecordingSaveSink::Create(log_);
            if (!recording) return E_OUTOFMEMORY;
            RETURN_IF_FAILED(recording->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(sink)));
        }
        // Returns the scripted value, not S_OK, so other success codes reach the caller. Without
        // script_.sink this is a success with a null sink.
        return script_.begin_save;
    }
    STDMETHOD(EndSave)() override {
        log_->lines.push_back(name_ + ": EndSave -> " + Hr(script_.end_save));
        return script_.end_save;
    }
    STDMETHOD(GetSettings)(IUnknown** settings) override {
        log_->lines.push_back(name_ + ": GetSettings");
        return GetHeldSettings(settings);
    }
    STDMETHOD(SetSettings)(IUnknown* settings) override {
        log_->lines.push_back(name_ + ": SetSettings " + std::to_string(CountOf(settings)));
        return SetHeldSettings(settings);
    }

private:
    std::string name_;
    SaveScript script_;
    std::shared_ptr<SaveLog> log_;
    // Set only when the script asks for keep_stream and the target has an IStream. It holds a
    // reference past EndSave, until the filter is destroyed.
    ComPtr<IStream> kept_;
    ULONG refs_ = 1;
};

// Stand-in class identifiers: {5A4D00nn-57A1-4D11-8F17-0000000000nn}, one per registration.
CLSID NextClassId() {
    static unsigned long serial = 0;
    ++serial;
    // The serial goes into the first field in full and into the last byte cut to eight bits.
    // Number 300 gives 0x5A4D012C in front and 0x2C at the end, so identifiers stay distinct after
    // the byte wraps.
    return CLSID{0x5A4D0000 + serial, 0x57A1, 0x4D11, {0x8F, 0x17, 0, 0, 0, 0, 0, static_cast<BYTE>(serial)}};
}

}  // namespace

// The part after the last dot serves as the name in log lines: "Test.Load.Alpha" gives "Alpha". A
// ProgID without a dot, or ending in one, gives an empty name.
std::string FilterNameOf(const std::wstring& prog_id) {
    const size_t dot = prog_id.rfind(L'.');
    return dot == std::wstring::npos ? std::string() : Narrow(prog_id.substr(dot + 1).c_str());
}

StandInFilters::StandInFilters(std::shared_ptr<FilterLog> log) : log_(std::move(log)) {}

StandInFilters::~StandInFilters() {
    for (const Registration& r : registrations_) {
        // Revoking drops COM's reference to the factory. It has to happen while COM is still
        // initialised on the thread that registered the class, so this object must go before
        // CoUninitialize. Filters still in use live on, with their own reference to the log.
        CoRevokeClassObject(r.cookie);
        RegDeleteTreeW(HKEY_CLASSES_ROOT, r.prog_id.c_str());
    }
}

// Takes over the caller's reference to factory on every path, success or failure, so callers must
// not release it or use it afterwards.
HRESULT StandInFilters::Register(const std::wstring& prog_id, IClassFactory* factory) {
    HKEY existing = nullptr;
    // A ProgID that already exists is refused and not recorded. Otherwise the destructor would
    // delete a key that this object did not create.
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, prog_id.c_str(), 0, KEY_READ, &existing) == ERROR_SUCCESS) {
        RegCloseKey(existing);
        factory->Release();
        return E_ACCESSDENIED;
    }
    const CLSID clsid = NextClassId();
    DWORD cookie = 0;
    // Puts the factory into COM's table for this process, so creating the class needs no server
    // path in the registry; only the step from ProgID to CLSID does. REGCLS_MULTIPLEUSE lets one
    // registration serve any number of creations.
    HRESULT hr = CoRegisterClassObject(clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    factory->Release();
    RETURN_IF_FAILED(hr);
    wchar_t text[40] = {};
    // A GUID in braces takes 38 characters and a terminator, so 40 is enough.
    StringFromGUID2(clsid, text, 40);
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_CLASSES_ROOT, (prog_id + L"\\CLSID").c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                                     &key, nullptr);
    if (status == ERROR_SUCCESS) {
        // Wine: CLSIDFromProgID reads the value into a buffer just long enough for the text.
        status = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
    // Recorded even when writing the registry failed: the class object is registered by now, and
    // the destructor needs the cookie to revoke it and the ProgID to remove a half-written key.
    registrations_.push_back({prog_id, clsid, cookie});
    return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status);
}

HRESULT StandInFilters::AddLoadFilter(const std::wstring& prog_id, LoadScript script) {
    auto log = log_;
    const std::string name = FilterNameOf(prog_id);
    // The lambda captures copies, not this, because a client may keep the factory longer than the
    // StandInFilters object. Changing the script after this call has no effect on the filters made
    // from it.
    auto* factory = new (std::nothrow) StandInFactory([name, script, log](REFIID iid, void** out) {
        auto* filter = new (std::nothrow) StandInLoadFilter(name, script, log);
        if (filter == nullptr) return E_OUTOFMEMORY;
        const HRESULT hr = filter->QueryInterface(iid, out);
        // Drops the reference the filter was born with. After a successful QueryInterface the
        // caller's is the only one left; after a failed one the filter is destroyed here, and the
        // log shows "created" followed by "released".
        filter->Release();
        return hr;
    });
    RETURN_IF_NULL_ALLOC(factory);
    return Register(prog_id, factory);
}

// Unlike load filters, which share the log given to the constructor, each save filter registration
// brings its own log, so several can be recorded apart or together.
HRESULT StandInFilters::AddSaveFilter(const std::wstring& prog_id, SaveScript script, std::shared_ptr<SaveLog> save_log) {
    const std::string name = FilterNameOf(prog_id);
    auto* factory = new (std::nothrow) StandInFactory([name, script, save_log](REFIID iid, void** out) {
        auto* filter = new (std::nothrow) RecordingSaveFilter(name, script, save_log);
        if (filter == nullptr) return E_OUTOFMEMORY;
        const HRESULT hr = filter->QueryInterface(iid, out);
        filter->Release();
        return hr;
    });
    RETURN_IF_NULL_ALLOC(factory);
    return Register(prog_id, factory);
}

CLSID StandInFilters::ClassOf(const std::wstring& prog_id) const {
    for (const Registration& r : registrations_) {
        // The comparison is exact, including case, although the registry ignores case in key
        // names. A ProgID not registered here gives CLSID_NULL.
        if (r.prog_id == prog_id) return r.clsid;
    }
    return CLSID_NULL;
}

}  // namespace test
