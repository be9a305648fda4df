/* Sends _NET_WM_PING to a window every 50 ms and times the answers, until a top-level window
 * with the given caption is mapped; prints the number of pings, the answered ones, and the
 * median and longest wait for an answer in milliseconds (an unanswered ping waits until the
 * end). Without a window manager the answers go to the root window, where this client listens.
 *
 *   xping WINDOW_ID STOP_CAPTION [MAX_MS]
 */
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <xcb/xcb.h>

enum { kMaxPings = 20 * 60 * 10, kIntervalMs = 50 };

static double nowMs(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

static xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(name), name), NULL);
  xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
  free(r);
  return a;
}

static int hasCaption(xcb_connection_t* c, xcb_window_t w, xcb_atom_t name, xcb_atom_t utf8,
                      const char* caption) {
  xcb_get_property_reply_t* r =
      xcb_get_property_reply(c, xcb_get_property(c, 0, w, name, utf8, 0, 256), NULL);
  int same = r && xcb_get_property_value_length(r) == (int)strlen(caption) &&
             memcmp(xcb_get_property_value(r), caption, strlen(caption)) == 0;
  free(r);
  return same;
}

static int byValue(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    fprintf(stderr, "usage: xping WINDOW_ID STOP_CAPTION [MAX_MS]\n");
    return 2;
  }
  xcb_window_t target = (xcb_window_t)strtoul(argv[1], NULL, 0);
  xcb_connection_t* c = xcb_connect(NULL, NULL);
  if (xcb_connection_has_error(c)) return 1;
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  // Qt answers a ping to the root window for those who listen to its structure.
  uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
  xcb_atom_t protocols = atom(c, "WM_PROTOCOLS"), ping = atom(c, "_NET_WM_PING");
  xcb_atom_t wmName = atom(c, "_NET_WM_NAME"), utf8 = atom(c, "UTF8_STRING");

  static double sent[kMaxPings], answered[kMaxPings];
  int pings = 0;
  double next = nowMs(), end = 0, stop = next + (argc == 4 ? atof(argv[3]) : 1e9);
  while (end == 0 && pings < kMaxPings) {
    double now = nowMs();
    if (now >= stop) end = now;
    if (end == 0 && now >= next) {
      xcb_client_message_event_t e;
      memset(&e, 0, sizeof e);
      e.response_type = XCB_CLIENT_MESSAGE;
      e.format = 32;
      e.window = target;
      e.type = protocols;
      e.data.data32[0] = ping;
      e.data.data32[1] = (uint32_t)pings;
      e.data.data32[2] = target;
      xcb_send_event(c, 0, target, XCB_EVENT_MASK_NO_EVENT, (const char*)&e);
      xcb_flush(c);
      sent[pings++] = now;
      next += kIntervalMs;
    }
    struct pollfd p = {xcb_get_file_descriptor(c), POLLIN, 0};
    int wait = (int)(next - nowMs());
    poll(&p, 1, wait > 0 ? wait : 0);
    xcb_generic_event_t* event;
    while ((event = xcb_poll_for_event(c)) != NULL) {
      int type = event->response_type & 0x7f;
      if (type == XCB_CLIENT_MESSAGE) {
        xcb_client_message_event_t* m = (xcb_client_message_event_t*)event;
        uint32_t serial = m->data.data32[1];
        if (m->window == root && m->data.data32[0] == ping && serial < (uint32_t)pings &&
            answered[serial] == 0) {
          answered[serial] = nowMs();
        }
      } else if (type == XCB_MAP_NOTIFY) {
        xcb_map_notify_event_t* m = (xcb_map_notify_event_t*)event;
        if (hasCaption(c, m->window, wmName, utf8, argv[2])) end = nowMs();
      }
      free(event);
    }
    if (xcb_connection_has_error(c)) return 1;
  }
  int count = 0, longest = 0;
  static double waits[kMaxPings];
  for (int i = 0; i < pings; ++i) {
    if (answered[i] != 0) ++count;
    waits[i] = (answered[i] != 0 ? answered[i] : end) - sent[i];
    if (waits[i] > waits[longest]) longest = i;
  }
  // When the longest wait began tells which part of the run held the window.
  const double longestAt = sent[longest] - sent[0];
  qsort(waits, (size_t)pings, sizeof waits[0], byValue);
  printf("%d pings, %d answered; wait for an answer: median %.0f ms, longest %.0f ms (%.0f ms "
         "after the first ping)\n",
         pings, count, waits[pings / 2], waits[pings - 1], longestAt);
  // Each ping's time after the first and its wait, for a caller that looks at one part of the run.
  const char* times = getenv("XPING_TIMES");
  FILE* out = times != NULL ? fopen(times, "w") : NULL;
  for (int i = 0; out != NULL && i < pings; ++i)
    fprintf(out, "%.1f %.1f\n", sent[i] - sent[0], (answered[i] != 0 ? answered[i] : end) - sent[i]);
  if (out != NULL) fclose(out);
  return 0;
}
