// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/x11_selection.h"

#if defined(TSIFROVID_HAVE_XCB)

#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

namespace window {
namespace {

// XCB hands out replies and events as malloc'd blocks that the caller must release with free(), so
// delete would be the wrong deleter.
template <typename T>
using XcbPointer = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
XcbPointer<T> Own(T* reply) {
  return XcbPointer<T>(reply, &std::free);
}

using Status = SelectionText::Status;

// The property to read, in 32-bit units: all of it.
constexpr std::uint32_t kWholeProperty = 0x1fffffff;

// Serves one Read() per object: window_ and the atoms are set there and used by the helpers. A
// helper that returns null has left the reason in status_, which its caller passes on.
class Reader {
 public:
  Reader(xcb_connection_t* connection, const std::atomic<bool>& cancel, std::chrono::milliseconds silence)
      : c_(connection), cancel_(cancel), silence_(silence) {}

  SelectionText Read(bool primary, int screenNumber) {
    const xcb_setup_t* setup = xcb_get_setup(c_);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    // A screen number beyond the last screen runs the iterator down to rem == 0, which is refused
    // below.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem == 0) return {Status::kFailed, {}};

    const xcb_atom_t clipboard = Atom("CLIPBOARD");
    utf8_ = Atom("UTF8_STRING");
    incr_ = Atom("INCR");
    property_ = Atom("_TSIFROVID_SELECTION");
    if (clipboard == XCB_NONE || utf8_ == XCB_NONE || incr_ == XCB_NONE || property_ == XCB_NONE) {
      return {Status::kFailed, {}};
    }

    window_ = xcb_generate_id(c_);
    // Both waits on property changes depend on this mask: the one for the timestamp, and the one
    // for each new piece in ReadIncrementally().
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screens.data->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);

    // A server time for the request: appending nothing to a property of our
    // window still reports the change, with the time.
    xcb_change_property(c_, XCB_PROP_MODE_APPEND, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    // Polling for events does not send buffered requests, so without this flush the wait below
    // would run into its deadline.
    xcb_flush(c_);
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    for (;;) {
      const auto event = NextEvent();
      if (!event) return {status_, {}};
      // The top bit marks an event sent by another client. A selection owner answers that way, so
      // SelectionNotify (31) arrives as 159, and 159 & 0x7f gives 31 again.
      if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) continue;
      const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
      if (notify->window == window_ && notify->atom == XCB_ATOM_WM_NAME) {
        time = notify->time;
        break;
      }
    }

    xcb_convert_selection(c_, window_, primary ? xcb_atom_t{XCB_ATOM_PRIMARY} : clipboard, utf8_, property_, time);
    xcb_flush(c_);
    for (;;) {
      const auto event = NextEvent();
      if (!event) return {status_, {}};
      if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY) continue;
      const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event.get());
      if (notify->requestor != window_) continue;
      if (notify->property == XCB_NONE) return {Status::kNotOffered, {}};
      break;
    }

    SelectionText result{Status::kText, {}};
    // Taking the property also deletes it, which is the signal an INCR owner waits for before
    // writing its first piece.
    const auto first = TakeProperty();
    if (!first) return {status_, {}};
    if (first->type == incr_) return ReadIncrementally(*first);
    if (first->type != utf8_ || first->format != 8) return {Status::kNotOffered, {}};
    if (!Append(result.bytes, *first)) return {Status::kOutOfMemory, {}};
    return result;
  }

  // Runs before the connection is closed, because the Reader is a temporary inside the return
  // expression of ReadX11Selection(), while the connection's owner is a local there.
  ~Reader() {
    if (window_ != 0) xcb_destroy_window(c_, window_);
  }

 private:
  // The INCR protocol: the owner writes the text piece by piece into our
  // property, each once we have deleted the one before, and ends with an
  // empty piece. The first property (already deleted, which starts the
  // transfer) holds a lower bound on the size.
  SelectionText ReadIncrementally(const xcb_get_property_reply_t& announcement) {
    SelectionText result{Status::kText, {}};
    try {
      if (xcb_get_property_value_length(&announcement) >= 4) {
        std::uint32_t bound = 0;
        // Copied byte by byte because the value is untyped reply memory; XCB delivers 32-bit items
        // in the client's byte order, so no swap is needed.
        std::copy_n(static_cast<const char*>(xcb_get_property_value(&announcement)), 4,
                    reinterpret_cast<char*>(&bound));
        result.bytes.reserve(bound);
      }
    } catch (const std::bad_alloc&) {
      return {Status::kOutOfMemory, {}};
    }
    for (;;) {
      const auto event = NextEvent();
      if (!event) return {status_, {}};
      if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) continue;
      const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
      // Our own deletions in TakeProperty() are reported on this window too, with the state
      // "deleted"; just the owner's writes announce a piece.
      if (notify->window != window_ || notify->atom != property_ || notify->state != XCB_PROPERTY_NEW_VALUE) {
        continue;
      }
      const auto piece = TakeProperty();
      if (!piece) return {status_, {}};
      // A notice whose property was read already (with the one before).
      if (piece->type == XCB_NONE) continue;
      // Must come after the type check: a property that does not exist also has length 0, and
      // would otherwise pass for the empty piece that ends the text.
      if (xcb_get_property_value_length(piece.get()) == 0) return result;
      if (piece->format != 8) return {Status::kFailed, {}};
      if (!Append(result.bytes, *piece)) return {Status::kOutOfMemory, {}};
    }
  }

  static bool Append(std::string& bytes, const xcb_get_property_reply_t& reply) {
    const auto* value = static_cast<const char*>(xcb_get_property_value(&reply));
    try {
      bytes.append(value, static_cast<std::size_t>(xcb_get_property_value_length(&reply)));
      return true;
    } catch (const std::bad_alloc&) {
      return false;
    }
  }

  // Reads and deletes our property; null (status_ set) when the
  // connection failed.
  XcbPointer<xcb_get_property_reply_t> TakeProperty() {
    // The 1 asks the server to delete the property once it has been read to its end. The length
    // limit is 0x1fffffff * 4 = 2,147,483,644 bytes, which still fits the int that holds a value's
    // length. Waiting for the reply also flushes, so the deletion reaches the server without a
    // separate xcb_flush().
    auto reply = Own(xcb_get_property_reply(
        c_, xcb_get_property(c_, 1, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, 0, kWholeProperty), nullptr));
    if (!reply)
      status_ =
          xcb_connection_has_error(c_) == XCB_CONN_CLOSED_MEM_INSUFFICIENT ? Status::kOutOfMemory : Status::kFailed;
    return reply;
  }

  xcb_atom_t Atom(const char* name) {
    // The 0 has the server create a name it does not know yet, so XCB_NONE here means that the
    // request itself failed.
    const auto reply = Own(xcb_intern_atom_reply(
        c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::char_traits<char>::length(name)), name), nullptr));
    return reply ? reply->atom : XCB_NONE;
  }

  // The next event; null, with status_ saying why, when reading is to stop.
  XcbPointer<xcb_generic_event_t> NextEvent() {
    using Clock = std::chrono::steady_clock;
    // Set anew on each call, so the limit applies to the wait for one event and not to the whole
    // transfer: with 5 s, a transfer of many pieces may last minutes.
    const Clock::time_point deadline = Clock::now() + silence_;
    for (;;) {
      // Looked at before sleeping, because XCB may have queued events while it waited for a reply;
      // the socket would then show nothing to read.
      if (auto event = Own(xcb_poll_for_event(c_))) return event;
      if (xcb_connection_has_error(c_) != 0) {
        status_ = Status::kFailed;
        return Own<xcb_generic_event_t>(nullptr);
      }
      if (cancel_.load(std::memory_order_relaxed)) {
        status_ = Status::kCancelled;
        return Own<xcb_generic_event_t>(nullptr);
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) {
        status_ = Status::kFailed;
        return Own<xcb_generic_event_t>(nullptr);
      }
      pollfd socket{xcb_get_file_descriptor(c_), POLLIN, 0};
      // Sleeps for at most 50 ms so that cancel_ is noticed: with 5000 ms left it waits 50, with
      // 20 left it waits 20. The result is not needed, since the loop checks everything again.
      poll(&socket, 1, static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), 50)));
    }
  }

  xcb_connection_t* c_;
  const std::atomic<bool>& cancel_;
  std::chrono::milliseconds silence_;
  Status status_ = Status::kFailed;
  // 0 until Read() has created the window, which tells the destructor whether there is one to
  // destroy.
  xcb_window_t window_ = 0;
  xcb_atom_t utf8_ = XCB_NONE, incr_ = XCB_NONE, property_ = XCB_NONE;
};

}  // namespace

SelectionText ReadX11Selection(const std::string& display, bool primary, const std::atomic<bool>& cancel,
                               std::chrono::milliseconds silence) {
  int screen = 0;
  xcb_connection_t* connection = xcb_connect(display.empty() ? nullptr : display.c_str(), &screen);
  // Taken over before the error check because xcb_connect() returns an object even when it fails,
  // and that too has to be released with xcb_disconnect().
  const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> closer(connection, &xcb_disconnect);
  if (xcb_connection_has_error(connection) != 0) return {SelectionText::Status::kFailed, {}};
  try {
    return Reader(connection, cancel, silence).Read(primary, screen);
  } catch (const std::bad_alloc&) {
    return {SelectionText::Status::kOutOfMemory, {}};
  }
}

bool X11SelectionReaderBuilt() { return true; }

}  // namespace window

#else

namespace window {

SelectionText ReadX11Selection(const std::string&, bool, const std::atomic<bool>&, std::chrono::milliseconds) {
  return {SelectionText::Status::kNotOffered, {}};
}

bool X11SelectionReaderBuilt() { return false; }

}  // namespace window

#endif
