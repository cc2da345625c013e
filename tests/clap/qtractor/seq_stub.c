/* A stand-in for the ALSA sequencer on machines without one (no
 * /dev/snd/seq, as in containers), preloaded into Qtractor by the CLAP host
 * test. Qtractor will not start its session without a MIDI engine; this gives
 * it an empty sequencer: a client with no peers whose input never delivers an
 * event. Only the calls that take a sequencer handle are replaced; the info
 * records (their sizes, getters and setters) stay alsa-lib's own. The
 * records are only passed through here, so they are declared opaque. */
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

typedef struct stub_seq snd_seq_t;
typedef struct opaque_record snd_seq_event_t;
typedef struct opaque_record snd_seq_client_info_t;
typedef struct opaque_record snd_seq_port_info_t;
typedef struct opaque_record snd_seq_queue_status_t;
typedef struct opaque_record snd_seq_queue_tempo_t;
typedef struct opaque_record snd_seq_queue_timer_t;
typedef struct opaque_record snd_seq_query_subscribe_t;
typedef struct opaque_record snd_seq_remove_events_t;
typedef struct opaque_record snd_seq_port_subscribe_t;

struct stub_seq {
    int pipe_fds[2]; /* the read end is the "device" Qtractor polls; nothing is ever written */
    int next_port;
    int next_queue;
};

int snd_seq_open(snd_seq_t** handle, const char* name, int streams, int mode) {
    (void)name, (void)streams, (void)mode;
    struct stub_seq* s = calloc(1, sizeof *s);
    if (s == NULL || pipe(s->pipe_fds) != 0) {
        free(s);
        return -ENOMEM;
    }
    *handle = (snd_seq_t*)s;
    return 0;
}

int snd_seq_close(snd_seq_t* handle) {
    struct stub_seq* s = (struct stub_seq*)handle;
    close(s->pipe_fds[0]);
    close(s->pipe_fds[1]);
    free(s);
    return 0;
}

int snd_seq_client_id(snd_seq_t* h) {
    (void)h;
    return 128;
}
int snd_seq_set_client_name(snd_seq_t* h, const char* name) {
    (void)h, (void)name;
    return 0;
}
int snd_seq_alloc_queue(snd_seq_t* h) {
    return ((struct stub_seq*)h)->next_queue++;
}
int snd_seq_free_queue(snd_seq_t* h, int q) {
    (void)h, (void)q;
    return 0;
}
int snd_seq_control_queue(snd_seq_t* h, int q, int type, int value, snd_seq_event_t* ev) {
    (void)h, (void)q, (void)type, (void)value, (void)ev;
    return 0;
}
int snd_seq_create_simple_port(snd_seq_t* h, const char* name, unsigned int caps, unsigned int type) {
    (void)name, (void)caps, (void)type;
    return ((struct stub_seq*)h)->next_port++;
}
int snd_seq_delete_simple_port(snd_seq_t* h, int port) {
    (void)h, (void)port;
    return 0;
}
int snd_seq_drain_output(snd_seq_t* h) {
    (void)h;
    return 0;
}
int snd_seq_drop_input(snd_seq_t* h) {
    (void)h;
    return 0;
}
int snd_seq_drop_output(snd_seq_t* h) {
    (void)h;
    return 0;
}
int snd_seq_event_input(snd_seq_t* h, snd_seq_event_t** ev) {
    (void)h, (void)ev;
    return -EAGAIN;
}
int snd_seq_event_input_pending(snd_seq_t* h, int fetch) {
    (void)h, (void)fetch;
    return 0;
}
int snd_seq_event_output(snd_seq_t* h, snd_seq_event_t* ev) {
    (void)h, (void)ev;
    return 0;
}
int snd_seq_event_output_direct(snd_seq_t* h, snd_seq_event_t* ev) {
    (void)h, (void)ev;
    return 0;
}
int snd_seq_get_any_client_info(snd_seq_t* h, int client, snd_seq_client_info_t* info) {
    (void)h, (void)client, (void)info;
    return -ENOENT;
}
int snd_seq_get_any_port_info(snd_seq_t* h, int client, int port, snd_seq_port_info_t* info) {
    (void)h, (void)client, (void)port, (void)info;
    return -ENOENT;
}
int snd_seq_get_port_info(snd_seq_t* h, int port, snd_seq_port_info_t* info) {
    (void)h, (void)port, (void)info;
    return 0;
}
int snd_seq_set_port_info(snd_seq_t* h, int port, snd_seq_port_info_t* info) {
    (void)h, (void)port, (void)info;
    return 0;
}
int snd_seq_get_queue_status(snd_seq_t* h, int q, snd_seq_queue_status_t* status) {
    (void)h, (void)q, (void)status;
    return 0;
}
int snd_seq_get_queue_tempo(snd_seq_t* h, int q, snd_seq_queue_tempo_t* tempo) {
    (void)h, (void)q, (void)tempo;
    return 0;
}
int snd_seq_set_queue_tempo(snd_seq_t* h, int q, snd_seq_queue_tempo_t* tempo) {
    (void)h, (void)q, (void)tempo;
    return 0;
}
int snd_seq_set_queue_timer(snd_seq_t* h, int q, snd_seq_queue_timer_t* timer) {
    (void)h, (void)q, (void)timer;
    return 0;
}
int snd_seq_poll_descriptors_count(snd_seq_t* h, short events) {
    (void)h, (void)events;
    return 1;
}
int snd_seq_poll_descriptors(snd_seq_t* h, struct pollfd* pfds, unsigned int space, short events) {
    if (space < 1)
        return 0;
    pfds[0].fd = ((struct stub_seq*)h)->pipe_fds[0];
    pfds[0].events = events;
    pfds[0].revents = 0;
    return 1;
}
int snd_seq_query_next_client(snd_seq_t* h, snd_seq_client_info_t* info) {
    (void)h, (void)info;
    return -ENOENT;
}
int snd_seq_query_next_port(snd_seq_t* h, snd_seq_port_info_t* info) {
    (void)h, (void)info;
    return -ENOENT;
}
int snd_seq_query_port_subscribers(snd_seq_t* h, snd_seq_query_subscribe_t* subs) {
    (void)h, (void)subs;
    return -ENOENT;
}
int snd_seq_remove_events(snd_seq_t* h, snd_seq_remove_events_t* rm) {
    (void)h, (void)rm;
    return 0;
}
int snd_seq_subscribe_port(snd_seq_t* h, snd_seq_port_subscribe_t* sub) {
    (void)h, (void)sub;
    return 0;
}
int snd_seq_unsubscribe_port(snd_seq_t* h, snd_seq_port_subscribe_t* sub) {
    (void)h, (void)sub;
    return 0;
}
