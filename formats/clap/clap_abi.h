// CLAP binary interface, version 1.x: the records, function types, identifiers
// and constants that a CLAP host and this plug-in exchange. Written from the
// published description of the interface; only what the plug-in uses (and
// what its test host needs to drive it) is declared. Every record is a plain C
// struct with natural alignment; its size and field offsets on the 64-bit
// targets are checked at the end of this file.
//
// Threads, as the interface defines them: [main] is the host's main (GUI)
// thread, [audio] the thread that processes; [any] may be either.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

using clap_id = uint32_t;
// The largest 32-bit value, 4294967295, stands for "no id", so it must not be given to a real
// port, parameter or timer.
constexpr clap_id CLAP_INVALID_ID = UINT32_MAX;

// Text sizes of fixed fields, terminator included.
constexpr uint32_t CLAP_NAME_SIZE = 256;
// Both sizes fix array lengths inside records that the host allocates, so changing one moves the
// fields behind the array. With the terminator counted, 1023 bytes of text fit here and 255 in a
// name.
constexpr uint32_t CLAP_PATH_SIZE = 1024;

// Three 32-bit words, 12 bytes with 4-byte alignment. A record that starts with a version and goes
// on with a pointer therefore has 4 bytes of padding at offset 12 on 64-bit targets.
struct clap_version {
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
};
using clap_version_t = clap_version; // for members that carry the type's name
// The interface version this plug-in is written against. Hosts accept any
// 1.x plug-in.
constexpr clap_version_t CLAP_VERSION_DECLARED = {1, 2, 0};

struct clap_host;
struct clap_plugin;

// ------------------------------------------------------------------ host

struct clap_host {
    // The member has the same name as its type. Declaring it through the alias keeps the name
    // clap_version from changing meaning within the struct, which compilers may reject.
    clap_version_t clap_version;
    // Belongs to the host. The plug-in passes the whole clap_host pointer back in each callback
    // and leaves this field alone.
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    // A host extension by id, or nullptr. [any]
    const void* (*get_extension)(const clap_host* host, const char* extension_id);
    // Asks for deactivate + activate. [any]
    void (*request_restart)(const clap_host* host);
    // Asks for processing to (re)start. [any]
    void (*request_process)(const clap_host* host);
    // Asks for a call of plugin->on_main_thread. [any]
    void (*request_callback)(const clap_host* host);
};

// ---------------------------------------------------------------- events

struct clap_event_header {
    // The header is the first member of each event record, so a pointer to it can be cast to the
    // full record once space_id and type have been checked. A sender sets this to the size of the
    // full record, e.g. 56 for clap_event_param_value on 64-bit targets, not the 16 of the header.
    uint32_t size;     // bytes of the whole event, header included
    // Counts from the start of the block being processed. A change at time 64 in a block of 256
    // frames takes effect after the first 64 samples, which is why a processor splits its block at
    // event times.
    uint32_t time;     // sample offset inside the block
    // Check this before type: the same type number can mean something else in another event space.
    uint16_t space_id; // CLAP_CORE_EVENT_SPACE_ID for the events below
    uint16_t type;
    uint32_t flags;
};

constexpr uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;

// The 16-bit underlying type matches the type field of the header. The numbers are part of the
// binary interface, so they must not be renumbered or reused.
enum : uint16_t {
    CLAP_EVENT_NOTE_ON = 0,
    CLAP_EVENT_NOTE_OFF = 1,
    CLAP_EVENT_NOTE_CHOKE = 2,
    CLAP_EVENT_NOTE_END = 3,
    CLAP_EVENT_NOTE_EXPRESSION = 4,
    CLAP_EVENT_PARAM_VALUE = 5,
    CLAP_EVENT_PARAM_MOD = 6,
    CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
    CLAP_EVENT_PARAM_GESTURE_END = 8,
    CLAP_EVENT_TRANSPORT = 9,
    CLAP_EVENT_MIDI = 10,
    CLAP_EVENT_MIDI_SYSEX = 11,
    CLAP_EVENT_MIDI2 = 12,
};

// Single-bit values that are combined with bitwise or: a live change that must not be recorded has
// flags 1 | 2 = 3. Test with bitwise and, since the host may set several bits at once.
enum : uint32_t {
    CLAP_EVENT_IS_LIVE = 1u << 0,     // a live user change, not playback
    CLAP_EVENT_DONT_RECORD = 1u << 1, // not to be recorded as automation
};

// A parameter's new value. note_id, port_index, channel and key are -1 for a
// global change (the only kind this plug-in has).
struct clap_event_param_value {
    clap_event_header header;
    clap_id param_id;
    // The pointer from clap_param_info::cookie, which can save a lookup by id. Because it may be
    // null, param_id has to remain enough to find the parameter.
    void* cookie;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    // A plain value in the parameter's own min_value..max_value range, not a normalised 0..1
    // position unless that is the declared range.
    double value;
};

// The user began or ended an adjustment of a parameter.
struct clap_event_param_gesture {
    // The same record serves begin and end; header.type tells them apart. With no 8-byte member it
    // needs no padding at the end and stays at 20 bytes.
    clap_event_header header;
    clap_id param_id;
};

// A host-owned list reached through function pointers. The list passes itself as the first
// argument, as in list->size(list), so that the host can find its data through ctx. Valid indices
// run from 0 to size - 1.
struct clap_input_events {
    void* ctx;
    uint32_t (*size)(const clap_input_events* list);
    // Events come sorted by time.
    const clap_event_header* (*get)(const clap_input_events* list, uint32_t index);
};

// Events the plug-in sends to the host, such as parameter changes made in its own window. As the
// event is copied, it can be built on the stack; a false result means it was not taken, so the
// sender must keep it if it still matters.
struct clap_output_events {
    void* ctx;
    // Copies the event; false when the host's list is full.
    bool (*try_push)(const clap_output_events* list, const clap_event_header* event);
};

// -------------------------------------------------------------- processing

struct clap_audio_buffer {
    float** data32; // channel_count channel pointers (32-bit samples)
    // Used instead of data32 when the block holds 64-bit samples. A port that does not announce
    // 64-bit support receives its samples through data32.
    double** data64;
    uint32_t channel_count;
    uint32_t latency;
    // On an input this is a hint that allows shortcuts; for example 3 means that channels 0 and 1
    // are both constant. The sample buffers are still filled in full, so ignoring the mask gives
    // correct sound. On an output the plug-in must not leave a bit set for a channel that varies.
    uint64_t constant_mask; // bit c: channel c holds one value throughout
};

// Left incomplete on purpose of type checking: a pointer to it can be held and compared with null,
// but reading a field would not compile.
struct clap_event_transport; // not read by this plug-in

struct clap_process {
    int64_t steady_time; // sample clock, -1 if not available
    // May differ from call to call, within the minimum and maximum given to activate. Buffers
    // sized for the maximum there are large enough here.
    uint32_t frames_count;
    // Null when the host has no transport to report.
    const clap_event_transport* transport;
    // Inputs are const and outputs are not, yet the channel pointers of an in-place port pair may
    // be equal. Code that writes an output sample before it has read the matching input sample
    // would then destroy its own input.
    const clap_audio_buffer* audio_inputs;
    clap_audio_buffer* audio_outputs;
    uint32_t audio_inputs_count;
    uint32_t audio_outputs_count;
    const clap_input_events* in_events;
    const clap_output_events* out_events;
};

using clap_process_status = int32_t;
// Zero means error, so a status that was only zero-initialised reports failure, not success. The
// other values tell the host how soon it may stop calling process, from "keep calling" to "sleep
// until there is an event or new input".
enum : clap_process_status {
    CLAP_PROCESS_ERROR = 0,
    CLAP_PROCESS_CONTINUE = 1,
    CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
    CLAP_PROCESS_TAIL = 3,
    CLAP_PROCESS_SLEEP = 4,
};

// ---------------------------------------------------------------- plug-in

struct clap_plugin_descriptor {
    // The host reads the descriptor before any instance exists and may keep the pointer, so the
    // record and its strings need to outlive the instances; static storage does this.
    clap_version_t clap_version;
    // Hosts store this in projects and pass it to create_plugin. Changing it makes saved projects
    // lose the plug-in.
    const char* id; // reverse-domain identifier, stable for ever
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    const char* const* features; // null-terminated list
};

struct clap_plugin {
    const clap_plugin_descriptor* desc;
    // The plug-in's own instance. The functions below receive the clap_plugin pointer and get back
    // to their object through this field.
    void* plugin_data;
    // The first call after create_plugin. The host's extensions can be queried from here on, not
    // during creation. After a false result the host goes on to destroy.
    bool (*init)(const clap_plugin* plugin);    // [main]
    // Releases the instance, including the clap_plugin record if it was allocated with it. The
    // host deactivates first, so no processing is under way.
    void (*destroy)(const clap_plugin* plugin); // [main]
    // The place to allocate and to compute whatever depends on the sample rate, because process
    // runs under real-time limits. The rate and the frame bounds hold until deactivate; the full
    // order is init, activate, start_processing, process, stop_processing, deactivate, destroy.
    bool (*activate)(const clap_plugin* plugin, double sample_rate, uint32_t min_frames_count,
                     uint32_t max_frames_count);                                            // [main]
    void (*deactivate)(const clap_plugin* plugin);                                          // [main]
    bool (*start_processing)(const clap_plugin* plugin);                                    // [audio]
    void (*stop_processing)(const clap_plugin* plugin);                                     // [audio]
    // Clears running signal memory such as filter and envelope states. Parameter values are kept.
    void (*reset)(const clap_plugin* plugin);                                               // [audio]
    clap_process_status (*process)(const clap_plugin* plugin, const clap_process* process); // [audio]
    // Ids must be compared by their text, not by address, as host and plug-in hold separate copies
    // of the strings. Returns null for an unknown id; a returned table has to stay valid as long
    // as the instance.
    const void* (*get_extension)(const clap_plugin* plugin, const char* id);                // [any]
    void (*on_main_thread)(const clap_plugin* plugin);                                      // [main]
};

// ------------------------------------------------------- entry and factory

struct clap_plugin_entry {
    clap_version_t clap_version;
    // Runs once the library is loaded and before get_factory is used; deinit is its counterpart.
    // No instance exists yet, so only library-wide set-up belongs here.
    bool (*init)(const char* plugin_path);
    void (*deinit)();
    // The result has no type, so the id decides which struct it is cast to. Null says that the
    // factory is not offered.
    const void* (*get_factory)(const char* factory_id);
};

constexpr const char CLAP_PLUGIN_FACTORY_ID[] = "clap.plugin-factory";

struct clap_plugin_factory {
    uint32_t (*get_plugin_count)(const clap_plugin_factory* factory);
    const clap_plugin_descriptor* (*get_plugin_descriptor)(const clap_plugin_factory* factory,
                                                           uint32_t index);
    // Returns null if plugin_id is unknown. The host pointer must be stored now, since no later
    // call passes it again, but its callbacks have to wait until init.
    const clap_plugin* (*create_plugin)(const clap_plugin_factory* factory, const clap_host* host,
                                        const char* plugin_id);
};

// ------------------------------------------------------------ audio ports

constexpr const char CLAP_EXT_AUDIO_PORTS[] = "clap.audio-ports";
// The port type has to agree with channel_count: 1 for mono, 2 for stereo.
constexpr const char CLAP_PORT_MONO[] = "mono";
constexpr const char CLAP_PORT_STEREO[] = "stereo";

enum : uint32_t {
    CLAP_AUDIO_PORT_IS_MAIN = 1u << 0,
    CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1u << 1,
    CLAP_AUDIO_PORT_PREFERS_64BITS = 1u << 2,
    CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1u << 3,
};

struct clap_audio_port_info {
    // Identifies the port across calls, whereas the index given to get is just a position in the
    // list.
    clap_id id;
    char name[CLAP_NAME_SIZE];
    uint32_t flags;
    uint32_t channel_count;
    const char* port_type;
    // Holds the id of the port on the opposite side whose buffers may be shared with this one.
    // Naming a partner is a promise that process copes with equal input and output pointers.
    clap_id in_place_pair; // CLAP_INVALID_ID: no in-place partner
};

struct clap_plugin_audio_ports {
    uint32_t (*count)(const clap_plugin* plugin, bool is_input);
    // Fills the caller's record for indices 0..count - 1 on the chosen side and returns false for
    // others. Inputs and outputs are numbered separately, so both can have an index 0.
    bool (*get)(const clap_plugin* plugin, uint32_t index, bool is_input, clap_audio_port_info* info);
};

// ------------------------------------------------------------- parameters

constexpr const char CLAP_EXT_PARAMS[] = "clap.params";

// Bits to be combined: an automatable list parameter has 1 | 32 | 65536 = 65569, stepped,
// automatable and enum together. The enum bit refines the stepped bit and does not replace it.
enum : uint32_t {
    CLAP_PARAM_IS_STEPPED = 1u << 0, // whole values only
    CLAP_PARAM_IS_PERIODIC = 1u << 1,
    CLAP_PARAM_IS_HIDDEN = 1u << 2,
    CLAP_PARAM_IS_READONLY = 1u << 3,
    CLAP_PARAM_IS_BYPASS = 1u << 4,
    CLAP_PARAM_IS_AUTOMATABLE = 1u << 5,
    CLAP_PARAM_IS_AUTOMATABLE_PER_NOTE_ID = 1u << 6,
    CLAP_PARAM_IS_AUTOMATABLE_PER_KEY = 1u << 7,
    CLAP_PARAM_IS_AUTOMATABLE_PER_CHANNEL = 1u << 8,
    CLAP_PARAM_IS_AUTOMATABLE_PER_PORT = 1u << 9,
    CLAP_PARAM_IS_MODULATABLE = 1u << 10,
    CLAP_PARAM_IS_MODULATABLE_PER_NOTE_ID = 1u << 11,
    CLAP_PARAM_IS_MODULATABLE_PER_KEY = 1u << 12,
    CLAP_PARAM_IS_MODULATABLE_PER_CHANNEL = 1u << 13,
    CLAP_PARAM_IS_MODULATABLE_PER_PORT = 1u << 14,
    CLAP_PARAM_REQUIRES_PROCESS = 1u << 15,
    CLAP_PARAM_IS_ENUM = 1u << 16, // stepped, every step has a text
};

struct clap_param_info {
    // Saved automation refers to this id, so it must stay with the same parameter even when the
    // order of the list changes.
    clap_id id;
    uint32_t flags;
    void* cookie; // handed back in events; may come back as nullptr
    char name[CLAP_NAME_SIZE];
    char module[CLAP_PATH_SIZE]; // "Group/Sub" path for the host's tree
    // The three numbers share one scale, and the default lies within the bounds. For a stepped
    // parameter they are whole numbers although the type is double.
    double min_value;
    double max_value;
    double default_value;
};

struct clap_plugin_params {
    // Defines the range of param_index in get_info. The remaining calls take the id from
    // clap_param_info instead; mixing up the two works only as long as ids happen to equal
    // positions.
    uint32_t (*count)(const clap_plugin* plugin);                                             // [main]
    bool (*get_info)(const clap_plugin* plugin, uint32_t param_index, clap_param_info* info); // [main]
    bool (*get_value)(const clap_plugin* plugin, clap_id param_id, double* out_value);        // [main]
    // The capacity includes the terminator, so a capacity of 8 leaves room for 7 bytes of text.
    // The value comes from the caller and need not be the current one.
    bool (*value_to_text)(const clap_plugin* plugin, clap_id param_id, double value, char* out_buffer,
                          uint32_t out_buffer_capacity); // [main]
    // The reverse of value_to_text: text made there should be readable here, units included. On
    // false the host must not use out_value.
    bool (*text_to_value)(const clap_plugin* plugin, clap_id param_id, const char* text,
                          double* out_value); // [main]
    // Parameter events outside process: [audio] while active, else [main].
    void (*flush)(const clap_plugin* plugin, const clap_input_events* in, const clap_output_events* out);
};

// Names what the host has to read again, from current values alone up to the whole list. The last
// is the heavy case, for added or removed parameters, and needs an inactive plug-in.
enum : uint32_t {
    CLAP_PARAM_RESCAN_VALUES = 1u << 0,
    CLAP_PARAM_RESCAN_TEXT = 1u << 1,
    CLAP_PARAM_RESCAN_INFO = 1u << 2,
    CLAP_PARAM_RESCAN_ALL = 1u << 3,
};

struct clap_host_params {
    void (*rescan)(const clap_host* host, uint32_t flags);                  // [main]
    void (*clear)(const clap_host* host, clap_id param_id, uint32_t flags); // [main]
    // Leads the host to call either flush or process, so that waiting output events get out even
    // while no audio is running.
    void (*request_flush)(const clap_host* host);                           // [any but audio]
};

// ------------------------------------------------------------------ state

constexpr const char CLAP_EXT_STATE[] = "clap.state";

// A reader has to loop until it has its bytes: a request for 100 may deliver 60 and then 40.
// Treating the first short read as the end would cut off valid state.
struct clap_istream {
    void* ctx;
    // Bytes read into buffer: 0 at the end, -1 on error; may read fewer than asked.
    int64_t (*read)(const clap_istream* stream, void* buffer, uint64_t size);
};

// Needs the same loop as reading: advance by the returned count and go on with the rest, or part
// of the state is lost without an error.
struct clap_ostream {
    void* ctx;
    // Bytes written, -1 on error; may write fewer than given.
    int64_t (*write)(const clap_ostream* stream, const void* buffer, uint64_t size);
};

struct clap_plugin_state {
    bool (*save)(const clap_plugin* plugin, const clap_ostream* stream); // [main]
    bool (*load)(const clap_plugin* plugin, const clap_istream* stream); // [main]
};

struct clap_host_state {
    // Tells the host that the saved state is out of date. Without it, a change that does not go
    // through parameter events may be missing from the project.
    void (*mark_dirty)(const clap_host* host); // [main]
};

// ---------------------------------------------------------------- latency

constexpr const char CLAP_EXT_LATENCY[] = "clap.latency";

struct clap_plugin_latency {
    // A count of samples depends on the sample rate: 1 ms is 48 samples at 48000 Hz and 96 at
    // 96000 Hz. That is why the answer is tied to the active state.
    uint32_t (*get)(const clap_plugin* plugin); // samples; [main], while active
};

// -------------------------------------------------------------------- gui

constexpr const char CLAP_EXT_GUI[] = "clap.gui";
// These names select the window system in the calls of clap_plugin_gui and in clap_window::api.
// Compare them as text.
constexpr const char CLAP_WINDOW_API_X11[] = "x11";
constexpr const char CLAP_WINDOW_API_WIN32[] = "win32";
constexpr const char CLAP_WINDOW_API_COCOA[] = "cocoa";
constexpr const char CLAP_WINDOW_API_WAYLAND[] = "wayland";

struct clap_window {
    const char* api;
    // Only the member that belongs to api is meaningful. The pointers keep the union 8 bytes wide
    // even where unsigned long has 4, as on 64-bit Windows, so the record is 16 bytes on each
    // 64-bit target.
    union {
        void* cocoa;
        unsigned long x11; // an X11 Window id
        void* win32;
        void* ptr;
    };
};

struct clap_gui_resize_hints {
    bool can_resize_horizontally;
    bool can_resize_vertically;
    bool preserve_aspect_ratio;
    // Width and height of the ratio count only if preserve_aspect_ratio is true, e.g. 16 and 9.
    uint32_t aspect_ratio_width;
    uint32_t aspect_ratio_height;
};

// All [main].
struct clap_plugin_gui {
    bool (*is_api_supported)(const clap_plugin* plugin, const char* api, bool is_floating);
    bool (*get_preferred_api)(const clap_plugin* plugin, const char** api, bool* is_floating);
    // Allocates the window's resources without showing it. An embedded window then gets its scale
    // and size, set_parent and show; a floating one gets set_transient and suggest_title in place
    // of set_parent.
    bool (*create)(const clap_plugin* plugin, const char* api, bool is_floating);
    void (*destroy)(const clap_plugin* plugin);
    bool (*set_scale)(const clap_plugin* plugin, double scale);
    bool (*get_size)(const clap_plugin* plugin, uint32_t* width, uint32_t* height);
    bool (*can_resize)(const clap_plugin* plugin);
    bool (*get_resize_hints)(const clap_plugin* plugin, clap_gui_resize_hints* hints);
    // Width and height are read and written: the host passes a wanted size and receives the
    // nearest one the window can take, which it can then give to set_size.
    bool (*adjust_size)(const clap_plugin* plugin, uint32_t* width, uint32_t* height);
    bool (*set_size)(const clap_plugin* plugin, uint32_t width, uint32_t height);
    bool (*set_parent)(const clap_plugin* plugin, const clap_window* window);
    bool (*set_transient)(const clap_plugin* plugin, const clap_window* window);
    void (*suggest_title)(const clap_plugin* plugin, const char* title);
    bool (*show)(const clap_plugin* plugin);
    bool (*hide)(const clap_plugin* plugin);
};

struct clap_host_gui {
    void (*resize_hints_changed)(const clap_host* host);
    bool (*request_resize)(const clap_host* host, uint32_t width, uint32_t height);
    bool (*request_show)(const clap_host* host);
    bool (*request_hide)(const clap_host* host);
    // When was_destroyed is true, the host still calls the plug-in's gui destroy to acknowledge
    // it, so that function has to cope with a window that is already gone.
    void (*closed)(const clap_host* host, bool was_destroyed);
};

// ------------------------------------------------- timers and descriptors

constexpr const char CLAP_EXT_TIMER_SUPPORT[] = "clap.timer-support";

struct clap_plugin_timer_support {
    void (*on_timer)(const clap_plugin* plugin, clap_id timer_id); // [main]
};

struct clap_host_timer_support {
    // The host chooses the id and writes it to timer_id. Keep it, as on_timer reports with it and
    // unregister_timer needs it.
    bool (*register_timer)(const clap_host* host, uint32_t period_ms, clap_id* timer_id); // [main]
    bool (*unregister_timer)(const clap_host* host, clap_id timer_id);                    // [main]
};

constexpr const char CLAP_EXT_POSIX_FD_SUPPORT[] = "clap.posix-fd-support";

enum : uint32_t {
    CLAP_POSIX_FD_READ = 1u << 0,
    CLAP_POSIX_FD_WRITE = 1u << 1,
    CLAP_POSIX_FD_ERROR = 1u << 2,
};

struct clap_plugin_posix_fd_support {
    void (*on_fd)(const clap_plugin* plugin, int fd, uint32_t flags); // [main]
};

struct clap_host_posix_fd_support {
    bool (*register_fd)(const clap_host* host, int fd, uint32_t flags); // [main]
    bool (*modify_fd)(const clap_host* host, int fd, uint32_t flags);   // [main]
    // Call this before closing the descriptor. The system may reuse the number, and the host would
    // then watch an unrelated file.
    bool (*unregister_fd)(const clap_host* host, int fd);               // [main]
};

// ------------------------------------------------------ presets: loading

// The final id (CLAP 1.2 on); hosts of the extension's draft stages ask for
// the other two. All three name the same interface.
constexpr const char CLAP_EXT_PRESET_LOAD[] = "clap.preset-load/2";
constexpr const char CLAP_EXT_PRESET_LOAD_DRAFT[] = "clap.preset-load";
// The id hosts of the extension's draft stage ask for; the same interface.
constexpr const char CLAP_EXT_PRESET_LOAD_COMPAT[] = "clap.preset-load.draft/2";

enum : uint32_t {
    CLAP_PRESET_DISCOVERY_LOCATION_FILE = 0,
    CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN = 1, // presets inside the plug-in; location is nullptr
};

struct clap_plugin_preset_load {
    // The location names the container and load_key the preset inside it, which matters when one
    // location holds several. Both should match what discovery reported through begin_preset.
    bool (*from_location)(const clap_plugin* plugin, uint32_t location_kind, const char* location,
                          const char* load_key); // [main]
};

// The answer to from_location goes through these two callbacks, repeating the location and key so
// that the host can tell which request is meant.
struct clap_host_preset_load {
    void (*on_error)(const clap_host* host, uint32_t location_kind, const char* location,
                     const char* load_key, int32_t os_error, const char* message);
    void (*loaded)(const clap_host* host, uint32_t location_kind, const char* location, const char* load_key);
};

// ---------------------------------------------------- presets: discovery

constexpr const char CLAP_PRESET_DISCOVERY_FACTORY_ID[] = "clap.preset-discovery-factory/2";
// The final and the draft id lead to the same factory struct, so a get_factory that accepts both
// can return one pointer for them.
constexpr const char CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT[] = "clap.preset-discovery-factory/draft-2";

enum : uint32_t {
    CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT = 1u << 0,
    CLAP_PRESET_DISCOVERY_IS_USER_CONTENT = 1u << 1,
    CLAP_PRESET_DISCOVERY_IS_DEMO_CONTENT = 1u << 2,
    CLAP_PRESET_DISCOVERY_IS_FAVORITE = 1u << 3,
};

using clap_timestamp = uint64_t; // seconds since 1970; 0 = unknown
constexpr clap_timestamp CLAP_TIMESTAMP_UNKNOWN = 0;

struct clap_universal_plugin_id {
    const char* abi; // "clap" for a CLAP plug-in id
    const char* id;
};

// The host's side of reading one location's presets. Not thread-safe.
struct clap_preset_discovery_metadata_receiver {
    // Belongs to the host. The provider passes the receiver back unchanged in each call.
    void* receiver_data;
    void (*on_error)(const clap_preset_discovery_metadata_receiver* receiver, int32_t os_error,
                     const char* error_message);
    // Starts a preset; false: stop sending.
    bool (*begin_preset)(const clap_preset_discovery_metadata_receiver* receiver, const char* name,
                         const char* load_key);
    // This and the following setters describe the preset opened by the latest begin_preset, so the
    // order of calls decides which preset gets the data. Functions named add_ may be called
    // repeatedly for one preset.
    void (*add_plugin_id)(const clap_preset_discovery_metadata_receiver* receiver,
                          const clap_universal_plugin_id* plugin_id);
    void (*set_soundpack_id)(const clap_preset_discovery_metadata_receiver* receiver,
                             const char* soundpack_id);
    void (*set_flags)(const clap_preset_discovery_metadata_receiver* receiver, uint32_t flags);
    void (*add_creator)(const clap_preset_discovery_metadata_receiver* receiver, const char* creator);
    void (*set_description)(const clap_preset_discovery_metadata_receiver* receiver, const char* description);
    void (*set_timestamps)(const clap_preset_discovery_metadata_receiver* receiver,
                           clap_timestamp creation_time, clap_timestamp modification_time);
    void (*add_feature)(const clap_preset_discovery_metadata_receiver* receiver, const char* feature);
    void (*add_extra_info)(const clap_preset_discovery_metadata_receiver* receiver, const char* key,
                           const char* value);
};

struct clap_preset_discovery_filetype {
    const char* name;
    const char* description;
    const char* file_extension;
};

struct clap_preset_discovery_location {
    uint32_t flags;
    const char* name;
    // One of the CLAP_PRESET_DISCOVERY_LOCATION_ values; it decides how location is read. The host
    // hands the pair on to get_metadata.
    uint32_t kind;
    const char* location;
};

struct clap_preset_discovery_soundpack {
    uint32_t flags;
    // The text that set_soundpack_id refers to, linking a preset to this record.
    const char* id;
    const char* name;
    const char* description;
    const char* homepage_url;
    const char* vendor;
    const char* image_path;
    clap_timestamp release_timestamp;
};

struct clap_preset_discovery_provider_descriptor {
    clap_version_t clap_version;
    const char* id;
    const char* name;
    const char* vendor;
};

struct clap_preset_discovery_provider {
    const clap_preset_discovery_provider_descriptor* desc;
    void* provider_data;
    // Declares the provider's locations (through the indexer).
    bool (*init)(const clap_preset_discovery_provider* provider);
    // Ends the life of a provider obtained from the factory's create; init and get_metadata come
    // before it.
    void (*destroy)(const clap_preset_discovery_provider* provider);
    bool (*get_metadata)(const clap_preset_discovery_provider* provider, uint32_t location_kind,
                         const char* location, const clap_preset_discovery_metadata_receiver* receiver);
    const void* (*get_extension)(const clap_preset_discovery_provider* provider, const char* extension_id);
};

struct clap_preset_discovery_indexer {
    clap_version_t clap_version;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    void* indexer_data;
    // The declare functions are meant for the time of the provider's init, when the host collects
    // file types, locations and sound packs before it asks for metadata.
    bool (*declare_filetype)(const clap_preset_discovery_indexer* indexer,
                             const clap_preset_discovery_filetype* filetype);
    bool (*declare_location)(const clap_preset_discovery_indexer* indexer,
                             const clap_preset_discovery_location* location);
    bool (*declare_soundpack)(const clap_preset_discovery_indexer* indexer,
                              const clap_preset_discovery_soundpack* soundpack);
    const void* (*get_extension)(const clap_preset_discovery_indexer* indexer, const char* extension_id);
};

// Every function [any thread].
struct clap_preset_discovery_factory {
    uint32_t (*count)(const clap_preset_discovery_factory* factory);
    const clap_preset_discovery_provider_descriptor* (*get_descriptor)(
        const clap_preset_discovery_factory* factory, uint32_t index);
    // The indexer must be kept by the provider, as init does not pass it again. Returns null for
    // an unknown provider_id.
    const clap_preset_discovery_provider* (*create)(const clap_preset_discovery_factory* factory,
                                                    const clap_preset_discovery_indexer* indexer,
                                                    const char* provider_id);
};

} // extern "C"

// The layout on the 64-bit targets (the only ones the CLAP module is built for).
#if UINTPTR_MAX == UINT64_MAX
static_assert(sizeof(clap_version) == 12);
// 12 bytes of version, 4 of padding and nine 8-byte pointers: 16 + 72 = 88.
static_assert(sizeof(clap_host) == 88);
static_assert(offsetof(clap_host, host_data) == 16);
// Offsets are checked besides sizes because swapping two pointers leaves the size unchanged, and a
// host would then call the wrong function.
static_assert(offsetof(clap_host, get_extension) == 56);
static_assert(offsetof(clap_host, request_callback) == 80);
static_assert(sizeof(clap_event_header) == 16);
static_assert(offsetof(clap_event_header, time) == 4);
static_assert(offsetof(clap_event_header, space_id) == 8);
static_assert(offsetof(clap_event_header, type) == 10);
static_assert(offsetof(clap_event_header, flags) == 12);
// Two gaps are part of this layout: 4 bytes after param_id, which align cookie at 24, and 6 after
// key, which ends at 42 while value needs offset 48.
static_assert(sizeof(clap_event_param_value) == 56);
static_assert(offsetof(clap_event_param_value, param_id) == 16);
static_assert(offsetof(clap_event_param_value, cookie) == 24);
static_assert(offsetof(clap_event_param_value, note_id) == 32);
static_assert(offsetof(clap_event_param_value, port_index) == 36);
static_assert(offsetof(clap_event_param_value, channel) == 38);
static_assert(offsetof(clap_event_param_value, key) == 40);
static_assert(offsetof(clap_event_param_value, value) == 48);
static_assert(sizeof(clap_event_param_gesture) == 20);
static_assert(sizeof(clap_input_events) == 24);
static_assert(sizeof(clap_output_events) == 16);
static_assert(sizeof(clap_audio_buffer) == 32);
static_assert(offsetof(clap_audio_buffer, channel_count) == 16);
static_assert(offsetof(clap_audio_buffer, constant_mask) == 24);
static_assert(sizeof(clap_process) == 64);
static_assert(offsetof(clap_process, frames_count) == 8);
static_assert(offsetof(clap_process, transport) == 16);
static_assert(offsetof(clap_process, audio_inputs_count) == 40);
static_assert(offsetof(clap_process, in_events) == 48);
static_assert(offsetof(clap_process, out_events) == 56);
static_assert(sizeof(clap_plugin_descriptor) == 88);
static_assert(offsetof(clap_plugin_descriptor, id) == 16);
static_assert(offsetof(clap_plugin_descriptor, features) == 80);
static_assert(sizeof(clap_plugin) == 96);
static_assert(offsetof(clap_plugin, process) == 72);
static_assert(offsetof(clap_plugin, on_main_thread) == 88);
static_assert(sizeof(clap_plugin_entry) == 40);
static_assert(offsetof(clap_plugin_entry, init) == 16);
static_assert(offsetof(clap_plugin_entry, get_factory) == 32);
static_assert(sizeof(clap_plugin_factory) == 24);
// The name takes bytes 4 to 259, so flags starts at 260. The id at 280 ends at 284, and the
// pointer alignment rounds the size up to 288.
static_assert(sizeof(clap_audio_port_info) == 288);
static_assert(offsetof(clap_audio_port_info, flags) == 260);
static_assert(offsetof(clap_audio_port_info, channel_count) == 264);
static_assert(offsetof(clap_audio_port_info, port_type) == 272);
static_assert(offsetof(clap_audio_port_info, in_place_pair) == 280);
static_assert(sizeof(clap_plugin_audio_ports) == 16);
// 16 bytes up to the name, then 256 + 1024 bytes of text and three doubles: 16 + 1280 + 24 = 1320.
static_assert(sizeof(clap_param_info) == 1320);
static_assert(offsetof(clap_param_info, cookie) == 8);
static_assert(offsetof(clap_param_info, name) == 16);
static_assert(offsetof(clap_param_info, module) == 272);
static_assert(offsetof(clap_param_info, min_value) == 1296);
static_assert(offsetof(clap_param_info, default_value) == 1312);
static_assert(sizeof(clap_plugin_params) == 48);
static_assert(sizeof(clap_host_params) == 24);
static_assert(sizeof(clap_istream) == 16 && sizeof(clap_ostream) == 16);
static_assert(sizeof(clap_plugin_state) == 16);
static_assert(sizeof(clap_window) == 16);
static_assert(offsetof(clap_window, x11) == 8);
// Three one-byte bools and one byte of padding come before the two 32-bit numbers: 4 + 8 = 12.
static_assert(sizeof(clap_gui_resize_hints) == 12);
// Fifteen function pointers of 8 bytes. set_parent is the eleventh, hence its offset of 10 x 8 =
// 80.
static_assert(sizeof(clap_plugin_gui) == 120);
static_assert(offsetof(clap_plugin_gui, set_parent) == 80);
static_assert(offsetof(clap_plugin_gui, hide) == 112);
static_assert(sizeof(clap_host_gui) == 40);
static_assert(sizeof(clap_host_timer_support) == 16);
static_assert(sizeof(clap_host_posix_fd_support) == 24);
static_assert(sizeof(clap_host_preset_load) == 16);
static_assert(sizeof(clap_preset_discovery_metadata_receiver) == 88);
static_assert(offsetof(clap_preset_discovery_metadata_receiver, begin_preset) == 16);
static_assert(offsetof(clap_preset_discovery_metadata_receiver, add_extra_info) == 80);
// Both 32-bit fields are followed by a pointer and take 8 bytes with padding, which gives 4 x 8 =
// 32.
static_assert(sizeof(clap_preset_discovery_location) == 32);
static_assert(offsetof(clap_preset_discovery_location, kind) == 16);
static_assert(sizeof(clap_preset_discovery_soundpack) == 64);
static_assert(sizeof(clap_preset_discovery_provider_descriptor) == 40);
static_assert(sizeof(clap_preset_discovery_provider) == 48);
static_assert(sizeof(clap_preset_discovery_indexer) == 88);
static_assert(offsetof(clap_preset_discovery_indexer, declare_filetype) == 56);
static_assert(sizeof(clap_preset_discovery_factory) == 24);
#endif
