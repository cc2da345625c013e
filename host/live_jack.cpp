/*
 * Wraps one libjack client, from opening it through running its callbacks to closing it. The order
 * is open, which registers the ports, then activate, which installs the static callbacks with this
 * object as their argument, then close. Each callback casts that argument back and either forwards
 * to the JackAudio or records an atomic for the main thread. Once the server has gone, serverGone_
 * makes close skip the calls that need a live server.
 */
#include "host/live_jack.h"

#include <jack/jack.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vehost {

namespace {

const char* const kInputPorts[JackClient::kChannels] = {"in_left", "in_right"};
const char* const kOutputPorts[JackClient::kChannels] = {"out_left", "out_right"};

// Copies the names into strings, because the array belongs to the caller and is released with
// jack_free. No client or no matching port gives an empty list.
std::vector<std::string> portList(jack_client_t* client, unsigned long flags) {
    std::vector<std::string> names;
    if (client == nullptr)
        return names;
    const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags);
    if (ports == nullptr)
        return names;
    for (const char** p = ports; *p != nullptr; ++p)
        names.emplace_back(*p);
    jack_free(ports);
    return names;
}

// Why jack_client_open failed, in the words a user needs.
std::string openFailure(jack_status_t status) {
    // The status is a set of bits and several can be set at once, so the first match in this order
    // decides the message.
    if (status & JackServerFailed)
        return "no JACK server is running (start one, e.g. with qjackctl or jackd, or run this "
               "under PipeWire's JACK with pw-jack)";
    if (status & JackVersionError)
        return "the JACK server speaks another protocol version than this program's libjack";
    if (status & JackNameNotUnique)
        return "the JACK client name is taken";
    if (status & JackShmFailure)
        return "cannot reach the JACK server's shared memory";
    return "cannot open a JACK client (status 0x" + std::to_string(unsigned(status)) + ")";
}

} // namespace

JackClient::~JackClient() {
    close();
}

bool JackClient::open(const std::string& name, std::string& error) {
    jack_status_t status{};
    // JackUseExactName is not passed, so a taken name can be replaced by a unique one instead of
    // failing.
    client_ = jack_client_open(name.c_str(), JackNoStartServer, &status);
    if (client_ == nullptr) {
        error = openFailure(status);
        return false;
    }
    for (int c = 0; c < kChannels; ++c) {
        inputs_[c] = jack_port_register(client_, kInputPorts[c], JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        outputs_[c] =
            jack_port_register(client_, kOutputPorts[c], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        if (inputs_[c] == nullptr || outputs_[c] == nullptr) {
            // The parameter hides the method, hence this->name(). The message is built before
            // close(), which clears client_ and would leave the name empty.
            error = "cannot register the JACK ports of " + this->name();
            close();
            return false;
        }
    }
    return true;
}

bool JackClient::activate(JackAudio& audio, std::string& error) {
    // Set before activation, since onProcess may run on JACK's thread at once and dereferences
    // audio_. The object must outlive the active client.
    audio_ = &audio;
    // Callbacks are set before activation, as libjack requires.
    jack_set_process_callback(client_, &JackClient::onProcess, this);
    jack_set_buffer_size_callback(client_, &JackClient::onBufferSize, this);
    jack_set_sample_rate_callback(client_, &JackClient::onSampleRate, this);
    jack_set_xrun_callback(client_, &JackClient::onXrun, this);
    // The lambda turns jack_status_t into int, so that the header can declare onShutdown without
    // libjack's types.
    jack_on_info_shutdown(
        client_,
        [](jack_status_t code, const char* reason, void* self) { onShutdown(int(code), reason, self); },
        this);
    if (jack_activate(client_) != 0) {
        error = "cannot activate the JACK client " + name();
        return false;
    }
    active_ = true;
    return true;
}

void JackClient::close() {
    // A null client_ means never opened or already closed, which makes a second call, such as the
    // destructor's, do nothing.
    if (client_ == nullptr)
        return;
    if (!serverGone()) {
        // Deactivation comes first, so that onProcess no longer runs when its ports are
        // unregistered. After a failed open or activate active_ is still false and this step is
        // skipped.
        if (active_)
            jack_deactivate(client_);
        for (int c = 0; c < kChannels; ++c) {
            if (inputs_[c] != nullptr)
                jack_port_unregister(client_, inputs_[c]);
            if (outputs_[c] != nullptr)
                jack_port_unregister(client_, outputs_[c]);
        }
    }
    // Needed even when the server has gone, to release libjack's own side of the client.
    jack_client_close(client_);
    client_ = nullptr;
    active_ = false;
    for (int c = 0; c < kChannels; ++c)
        inputs_[c] = outputs_[c] = nullptr;
}

std::string JackClient::name() const {
    return client_ != nullptr ? jack_get_client_name(client_) : "";
}
uint32_t JackClient::sampleRate() const {
    return jack_get_sample_rate(client_);
}
uint32_t JackClient::bufferSize() const {
    return jack_get_buffer_size(client_);
}
std::string JackClient::inputName(int channel) const {
    return jack_port_name(inputs_[channel]);
}
std::string JackClient::outputName(int channel) const {
    return jack_port_name(outputs_[channel]);
}

std::vector<std::string> JackClient::physicalCapturePorts() const {
    // Directions are seen from the JACK graph: a microphone's capture port delivers samples into
    // it and is therefore an output port. Playback ports are inputs for the same reason.
    return portList(client_, JackPortIsPhysical | JackPortIsOutput);
}

std::vector<std::string> JackClient::physicalPlaybackPorts() const {
    return portList(client_, JackPortIsPhysical | JackPortIsInput);
}

bool JackClient::portExists(const std::string& name) const {
    return jack_port_by_name(client_, name.c_str()) != nullptr;
}

bool JackClient::connect(const std::string& source, const std::string& destination, std::string& error) {
    const int result = jack_connect(client_, source.c_str(), destination.c_str());
    // libjack answers EEXIST when the two ports are already connected.
    if (result == 0 || result == EEXIST)
        return true;
    error = "cannot connect " + source + " to " + destination;
    return false;
}

uint32_t JackClient::playbackLatency() const {
    uint32_t latency = 0;
    for (jack_port_t* port : outputs_) {
        jack_latency_range_t range{};
        jack_port_get_latency_range(port, JackPlaybackLatency, &range);
        // The larger of the two channels counts: maxima of 256 and 512 frames give 512.
        latency = std::max(latency, range.max);
    }
    return latency;
}

std::string JackClient::shutdownReason() const {
    // The text is read only after the flag's acquire load, which pairs with the release store in
    // onShutdown, so it is never seen half written.
    return serverGone() ? shutdownReason_ : "";
}

int JackClient::onProcess(uint32_t frames, void* arg) {
    auto* self = static_cast<JackClient*>(arg);
    float* inputs[kChannels];
    float* outputs[kChannels];
    for (int c = 0; c < kChannels; ++c) {
        // The buffers are fetched anew in every period, because libjack does not promise the same
        // addresses from one cycle to the next.
        inputs[c] = static_cast<float*>(jack_port_get_buffer(self->inputs_[c], frames));
        outputs[c] = static_cast<float*>(jack_port_get_buffer(self->outputs_[c], frames));
    }
    self->audio_->process(inputs, outputs, frames);
    return 0;
}

int JackClient::onBufferSize(uint32_t frames, void* arg) {
    static_cast<JackClient*>(arg)->audio_->bufferSizeChanged(frames);
    return 0;
}

int JackClient::onSampleRate(uint32_t rate, void* arg) {
    static_cast<JackClient*>(arg)->audio_->sampleRateChanged(rate);
    return 0;
}

int JackClient::onXrun(void* arg) {
    // Relaxed order is enough for a plain count that no other data depends on.
    static_cast<JackClient*>(arg)->xruns_.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

// Called on a thread of libjack's when the server closes the client or
// dies; libjack may not be called from here.
void JackClient::onShutdown(int, const char* reason, void* arg) {
    auto* self = static_cast<JackClient*>(arg);
    if (reason != nullptr) {
        // Longer reasons are cut to 255 characters; strncpy then writes no terminator, so the next
        // line sets it.
        std::strncpy(self->shutdownReason_, reason, sizeof self->shutdownReason_ - 1);
        self->shutdownReason_[sizeof self->shutdownReason_ - 1] = 0;
    }
    // Stored last, so that whoever sees the flag also sees the finished reason.
    self->serverGone_.store(true, std::memory_order_release);
}

} // namespace vehost
