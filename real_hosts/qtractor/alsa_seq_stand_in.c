// A stand-in for the ALSA sequencer, loaded into Qtractor with LD_PRELOAD where there is no
// /dev/snd/seq (containers, build machines). Qtractor's MIDI engine does not start without a
// sequencer, and its audio engine, plug-ins and transport go down with it; nothing in this
// test sends or receives MIDI, so a sequencer with no other clients and no events is enough.
//
// Every call that takes a sequencer handle is answered here; the calls on info records
// (snd_seq_*_info_*, *_sizeof) need no device and stay libasound's. The handle carries a pipe
// whose read end is the poll descriptor Qtractor's input thread waits on: nothing is ever
// written to it, so the thread sleeps in poll as it would on a quiet sequencer.
#include <alsa/asoundlib.h>

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

struct _snd_seq {
    int pipe_fds[2];
    int next_port;
    int next_queue;
};

// Qtractor shows the client id in port names only; any id a real sequencer could give will do.
enum { stand_in_client_id = 128 };

int snd_seq_open(snd_seq_t** handle, const char* name, int streams, int mode) {
    (void)name;
    (void)streams;
    (void)mode;
    snd_seq_t* seq = calloc(1, sizeof *seq);
    if (!seq) return -ENOMEM;
    if (pipe(seq->pipe_fds) != 0) {
        free(seq);
        return -errno;
    }
    *handle = seq;
    return 0;
}

int snd_seq_close(snd_seq_t* handle) {
    if (!handle) return -EINVAL;
    close(handle->pipe_fds[0]);
    close(handle->pipe_fds[1]);
    free(handle);
    return 0;
}

int snd_seq_poll_descriptors_count(snd_seq_t* handle, short events) {
    (void)handle;
    return (events & POLLIN) ? 1 : 0;
}

int snd_seq_poll_descriptors(snd_seq_t* handle, struct pollfd* pfds, unsigned int space, short events) {
    if (space < 1 || !(events & POLLIN)) return 0;
    pfds[0].fd = handle->pipe_fds[0];
    pfds[0].events = POLLIN;
    pfds[0].revents = 0;
    return 1;
}

int snd_seq_client_id(snd_seq_t* handle) {
    (void)handle;
    return stand_in_client_id;
}

int snd_seq_set_client_name(snd_seq_t* handle, const char* name) {
    (void)handle;
    (void)name;
    return 0;
}

int snd_seq_create_simple_port(snd_seq_t* handle, const char* name, unsigned int caps, unsigned int type) {
    (void)name;
    (void)caps;
    (void)type;
    return handle->next_port++;
}

int snd_seq_delete_simple_port(snd_seq_t* handle, int port) {
    (void)handle;
    (void)port;
    return 0;
}

int snd_seq_alloc_queue(snd_seq_t* handle) { return handle->next_queue++; }

int snd_seq_free_queue(snd_seq_t* handle, int q) {
    (void)handle;
    (void)q;
    return 0;
}

int snd_seq_control_queue(snd_seq_t* handle, int q, int type, int value, snd_seq_event_t* ev) {
    (void)handle;
    (void)q;
    (void)type;
    (void)value;
    (void)ev;
    return 0;
}

int snd_seq_get_queue_status(snd_seq_t* handle, int q, snd_seq_queue_status_t* status) {
    (void)handle;
    (void)q;
    memset(status, 0, snd_seq_queue_status_sizeof());
    return 0;
}

int snd_seq_get_queue_tempo(snd_seq_t* handle, int q, snd_seq_queue_tempo_t* tempo) {
    (void)handle;
    (void)q;
    memset(tempo, 0, snd_seq_queue_tempo_sizeof());
    return 0;
}

int snd_seq_set_queue_tempo(snd_seq_t* handle, int q, snd_seq_queue_tempo_t* tempo) {
    (void)handle;
    (void)q;
    (void)tempo;
    return 0;
}

int snd_seq_set_queue_timer(snd_seq_t* handle, int q, snd_seq_queue_timer_t* timer) {
    (void)handle;
    (void)q;
    (void)timer;
    return 0;
}

// The sequencer has no clients but Qtractor's own, and no ports but the ones it made; a
// listing of the other clients finds none.
int snd_seq_get_any_client_info(snd_seq_t* handle, int client, snd_seq_client_info_t* info) {
    (void)handle;
    (void)client;
    (void)info;
    return -ENOENT;
}

int snd_seq_query_next_client(snd_seq_t* handle, snd_seq_client_info_t* info) {
    (void)handle;
    (void)info;
    return -ENOENT;
}

// Qtractor reads back each port it made to set its time stamping; a port of its own is there,
// with nothing known of it but its address.
static int own_port_info(snd_seq_t* handle, int client, int port, snd_seq_port_info_t* info) {
    if (client != stand_in_client_id || port < 0 || port >= handle->next_port) return -ENOENT;
    memset(info, 0, snd_seq_port_info_sizeof());
    snd_seq_port_info_set_client(info, client);
    snd_seq_port_info_set_port(info, port);
    return 0;
}

int snd_seq_get_port_info(snd_seq_t* handle, int port, snd_seq_port_info_t* info) {
    return own_port_info(handle, stand_in_client_id, port, info);
}

int snd_seq_get_any_port_info(snd_seq_t* handle, int client, int port, snd_seq_port_info_t* info) {
    return own_port_info(handle, client, port, info);
}

int snd_seq_set_port_info(snd_seq_t* handle, int port, snd_seq_port_info_t* info) {
    (void)handle;
    (void)port;
    (void)info;
    return 0;
}

int snd_seq_query_next_port(snd_seq_t* handle, snd_seq_port_info_t* info) {
    (void)handle;
    (void)info;
    return -ENOENT;
}

int snd_seq_query_port_subscribers(snd_seq_t* handle, snd_seq_query_subscribe_t* subs) {
    (void)handle;
    (void)subs;
    return -ENOENT;
}

int snd_seq_subscribe_port(snd_seq_t* handle, snd_seq_port_subscribe_t* sub) {
    (void)handle;
    (void)sub;
    return 0;
}

int snd_seq_unsubscribe_port(snd_seq_t* handle, snd_seq_port_subscribe_t* sub) {
    (void)handle;
    (void)sub;
    return 0;
}

// Output goes nowhere; the count of events still waiting is always none.
int snd_seq_event_output(snd_seq_t* handle, snd_seq_event_t* ev) {
    (void)handle;
    (void)ev;
    return 0;
}

int snd_seq_event_output_direct(snd_seq_t* handle, snd_seq_event_t* ev) {
    (void)handle;
    return (int)snd_seq_event_length(ev);
}

int snd_seq_drain_output(snd_seq_t* handle) {
    (void)handle;
    return 0;
}

int snd_seq_drop_output(snd_seq_t* handle) {
    (void)handle;
    return 0;
}

int snd_seq_drop_input(snd_seq_t* handle) {
    (void)handle;
    return 0;
}

int snd_seq_remove_events(snd_seq_t* handle, snd_seq_remove_events_t* info) {
    (void)handle;
    (void)info;
    return 0;
}

int snd_seq_event_input(snd_seq_t* handle, snd_seq_event_t** ev) {
    (void)handle;
    *ev = NULL;
    return -EAGAIN;
}

int snd_seq_event_input_pending(snd_seq_t* handle, int fetch_sequencer) {
    (void)handle;
    (void)fetch_sequencer;
    return 0;
}
