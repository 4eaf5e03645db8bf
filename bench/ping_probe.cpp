// SPDX-License-Identifier: GPL-3.0-or-later
// ping_probe: how promptly a running X11 window's GUI thread answers.
//
// Sends a window manager ping (_NET_WM_PING, EWMH) to a client window every
// few milliseconds and records when each answer comes back. A Qt 6.4 window
// answers on its GUI thread by sending the message on to the root window with
// the event mask StructureNotify|SubstructureRedirect (not SubstructureNotify:
// selecting only that on the root gets no answer). The window manager holds
// the redirect; the probe selects StructureNotify, which any client may. While
// the GUI thread is busy the pings wait in the X server, so the gap between
// two answers is how long the thread did not look at its events.
//
// It also notes the keys pressed in the window. Optionally it also reads rectangles of the window back from the X
// server (GetImage) every 5 ms and notes when their pixels change: that is when the window's own painting reached the
// screen (a caret blink counts too, so leave the caret out of the rectangle).
//
//   ping_probe WINDOW SECONDS [--interval MS] [--threshold MS]
//              [--watch X,Y,W,H]... [--log FILE]
//
// WINDOW is the client window (decimal or 0x hex), not the frame of the window
// manager: `xdotool search --onlyvisible --pid PID`. The window must list
// _NET_WM_PING in WM_PROTOCOLS (`xprop -id WINDOW WM_PROTOCOLS`). The probe
// stops after SECONDS, on SIGINT/SIGTERM, or when the window goes away.
//
// The log has one line per event, times in seconds of CLOCK_REALTIME (so that
// a shell's `date +%s.%N` can be set beside them):
//   start T / pong T SERIAL ROUND_TRIP_MS / paint T RECT / key T KEYCODE / end T
// where RECT counts the --watch options from 0. A key line is a key pressed
// in the window: the X server hands the press to every client that selected
// it at once, the program and the probe alike, so it dates the press itself.
// On stdout: pings sent and answered, the largest gap between answers (and
// between the start and the first answer), a histogram of the gaps and every
// gap above the threshold, with the time it began.
//
// Cost: one ClientMessage per interval, and per --watch one GetImage round
// trip of W*H*4 bytes per 5 ms; nothing of either touches the watched client
// beyond answering the ping.
#include <xcb/xcb.h>

#include <poll.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

volatile std::sig_atomic_t stopRequested = 0;
void RequestStop(int) { stopRequested = 1; }

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(r);
  return atom;
}

bool ListsPing(xcb_connection_t* c, xcb_window_t window, xcb_atom_t protocols, xcb_atom_t ping) {
  xcb_get_property_reply_t* r =
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, protocols, XCB_ATOM_ATOM, 0, 64), nullptr);
  bool found = false;
  if (r && r->format == 32) {
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(r));
    const int n = xcb_get_property_value_length(r) / 4;
    found = std::find(atoms, atoms + n, ping) != atoms + n;
  }
  std::free(r);
  return found;
}

// FNV-1a of the rectangle's pixels; 0 when it could not be read.
struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  uint64_t lastHash = 0;
};

uint64_t ImageHash(xcb_connection_t* c, xcb_window_t window, const Rect& rect) {
  xcb_get_image_reply_t* r = xcb_get_image_reply(
      c,
      xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<int16_t>(rect.x), static_cast<int16_t>(rect.y),
                    static_cast<uint16_t>(rect.w), static_cast<uint16_t>(rect.h), ~0u),
      nullptr);
  if (!r) return 0;
  uint64_t h = 1469598103934665603ull;
  const uint8_t* p = xcb_get_image_data(r);
  for (int i = 0, n = xcb_get_image_data_length(r); i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  std::free(r);
  return h | 1;
}

int Usage() {
  std::fprintf(stderr,
               "usage: ping_probe WINDOW SECONDS [--interval MS] [--threshold MS] [--watch X,Y,W,H] [--log FILE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const auto window = static_cast<xcb_window_t>(std::strtoul(argv[1], nullptr, 0));
  const double seconds = std::atof(argv[2]);
  double intervalMs = 10, thresholdMs = 100;
  std::vector<Rect> rects;
  FILE* log = nullptr;
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--interval") {
      intervalMs = std::atof(argv[i + 1]);
    } else if (option == "--threshold") {
      thresholdMs = std::atof(argv[i + 1]);
    } else if (option == "--watch") {
      Rect r;
      if (std::sscanf(argv[i + 1], "%d,%d,%d,%d", &r.x, &r.y, &r.w, &r.h) != 4) return Usage();
      rects.push_back(r);
    } else if (option == "--log") {
      log = std::fopen(argv[i + 1], "w");
      if (!log) {
        std::perror(argv[i + 1]);
        return 1;
      }
      std::setvbuf(log, nullptr, _IOLBF, 0);  // read while it is written
    } else {
      return Usage();
    }
  }
  if (window == 0 || seconds <= 0 || intervalMs <= 0) return Usage();

  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(c)) {
    std::fprintf(stderr, "ping_probe: cannot open the display\n");
    return 1;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&screens);
  const xcb_window_t root = screens.data->root;
  const xcb_atom_t protocols = Atom(c, "WM_PROTOCOLS");
  const xcb_atom_t ping = Atom(c, "_NET_WM_PING");
  if (!ListsPing(c, window, protocols, ping))
    std::fprintf(stderr, "ping_probe: window 0x%x does not list _NET_WM_PING in WM_PROTOCOLS\n", window);

  // The answers come to the root; StructureNotify on the window tells when it goes.
  const uint32_t rootMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &rootMask);
  const uint32_t windowMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_KEY_PRESS;
  xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &windowMask);
  xcb_flush(c);

  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);

  // Serials carry a tag so that the window manager's own pings are told apart.
  constexpr uint32_t kTag = 0x5a000000u;
  std::vector<double> sentAt;
  std::vector<double> answers;
  const double start = Now(), end = start + seconds;
  if (log) std::fprintf(log, "start %.6f\n", start);
  double nextPing = start, nextLook = start;
  bool gone = false;

  while (!stopRequested && !gone) {
    double now = Now();
    if (now >= end) break;
    if (now >= nextPing) {
      xcb_client_message_event_t event{};
      event.response_type = XCB_CLIENT_MESSAGE;
      event.format = 32;
      event.window = window;
      event.type = protocols;
      event.data.data32[0] = ping;
      event.data.data32[1] = kTag | static_cast<uint32_t>(sentAt.size());
      event.data.data32[2] = window;
      xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
      xcb_flush(c);
      sentAt.push_back(now);
      nextPing += intervalMs / 1000;
      if (nextPing < now) nextPing = now + intervalMs / 1000;
    }
    if (!rects.empty() && now >= nextLook) {
      for (std::size_t i = 0; i < rects.size(); ++i) {
        const uint64_t hash = ImageHash(c, window, rects[i]);
        if (hash == 0 || hash == rects[i].lastHash) continue;
        if (rects[i].lastHash != 0 && log) std::fprintf(log, "paint %.6f %zu\n", Now(), i);
        rects[i].lastHash = hash;
      }
      nextLook = now + 0.005;
    }
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
      const uint8_t type = e->response_type & 0x7f;  // the high bit marks a SendEvent
      if (type == XCB_CLIENT_MESSAGE) {
        const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(e);
        const uint32_t serial = m->data.data32[1];
        if (m->type == protocols && m->data.data32[0] == ping && m->data.data32[2] == window &&
            (serial & 0xff000000u) == kTag && (serial & 0xffffffu) < sentAt.size()) {
          const double t = Now();
          answers.push_back(t);
          if (log)
            std::fprintf(log, "pong %.6f %u %.3f\n", t, serial & 0xffffffu, (t - sentAt[serial & 0xffffffu]) * 1e3);
        }
      } else if (type == XCB_KEY_PRESS) {
        const auto* k = reinterpret_cast<const xcb_key_press_event_t*>(e);
        if (log) std::fprintf(log, "key %.6f %u\n", Now(), k->detail);
      } else if (type == XCB_DESTROY_NOTIFY || type == XCB_UNMAP_NOTIFY) {
        const auto* d = reinterpret_cast<const xcb_unmap_notify_event_t*>(e);
        if (d->window == window) gone = true;
      }
      std::free(e);
    }
    if (xcb_connection_has_error(c)) break;
    now = Now();
    double wake = std::min(nextPing, end);
    if (!rects.empty()) wake = std::min(wake, nextLook);
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    if (wake > now) poll(&fd, 1, static_cast<int>((wake - now) * 1000) + 1);
  }
  const double stoppedAt = Now();
  if (log) {
    std::fprintf(log, "end %.6f\n", stoppedAt);
    std::fclose(log);
  }

  // Gaps between answers, the first counted from the start, the last up to the end.
  std::vector<std::pair<double, double>> gaps;  // (length in ms, began at)
  double previous = start;
  for (double t : answers) {
    gaps.emplace_back((t - previous) * 1e3, previous);
    previous = t;
  }
  gaps.emplace_back((stoppedAt - previous) * 1e3, previous);

  std::printf("window 0x%x: %zu pings sent every %.0f ms over %.2f s, %zu answered%s\n", window, sentAt.size(),
              intervalMs, stoppedAt - start, answers.size(), gone ? " (window gone)" : "");
  const auto largest = std::max_element(gaps.begin(), gaps.end());
  std::printf("largest gap between answers: %.1f ms (from %.6f)\n", largest->first, largest->second);
  const double bounds[] = {20, 50, 100, 250, 500, 1000};
  std::printf("gaps:");
  std::size_t below = 0;
  for (double bound : bounds) {
    const auto n = static_cast<std::size_t>(
        std::count_if(gaps.begin(), gaps.end(), [&](const auto& g) { return g.first <= bound; }));
    std::printf(" <=%.0fms %zu,", bound, n - below);
    below = n;
  }
  std::printf(" more %zu\n", gaps.size() - below);
  for (const auto& [length, began] : gaps)
    if (length > thresholdMs) std::printf("gap %.1f ms from %.6f (+%.3f s)\n", length, began, began - start);
  xcb_disconnect(c);
  return answers.empty() ? 1 : 0;
}
