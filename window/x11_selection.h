// SPDX-License-Identifier: GPL-3.0-or-later
// Reads the X11 clipboard or primary selection as UTF-8 text on a connection
// of its own, so that a paste of a long number does not hold up the thread
// that runs the window.
//
// The toolkit reads a selection on the GUI thread and waits there until the
// owner has sent it all: for a number of a hundred million digits that is
// seconds with the window answering nothing. This reader is a plain X client
// (ICCCM section 2): it opens its own connection to the display, makes an
// unmapped window of its own, asks the owner to convert the selection to
// UTF8_STRING into a property of that window, and reads the property; a
// long text comes in pieces (the INCR protocol), each piece read and
// deleted to ask for the next. The request carries a server timestamp taken
// from a property change on its window, as ICCCM asks, not CurrentTime.
//
// It blocks the calling thread and is meant for a worker. It ends early when
// `cancel` is set (checked at least every 50 ms) and gives up when the owner
// sends nothing for `silence`. Cost: the transfer's time, which the owner
// sets; memory: the text once, plus one piece in flight.
#pragma once

#include <atomic>
#include <chrono>
#include <string>

namespace window {

struct SelectionText {
  enum class Status {
    kText,         // `bytes` holds the owner's text (possibly empty)
    kNotOffered,   // no owner, or it has no UTF-8 text: the toolkit's own read
                   // (which tries other formats) gives the right answer
    kFailed,       // no connection, the owner went silent or broke off
    kOutOfMemory,  // the text did not fit in memory
    kCancelled,
  };
  Status status = Status::kFailed;
  std::string bytes;
};

// Reads the text of the CLIPBOARD selection, or of PRIMARY when `primary` is
// set, from the X display named `display` (as in $DISPLAY).
SelectionText ReadX11Selection(const std::string& display, bool primary, const std::atomic<bool>& cancel,
                               std::chrono::milliseconds silence = std::chrono::seconds(5));

// Whether ReadX11Selection is built in (it needs the X C binding at build
// time); without it every read says kNotOffered.
bool X11SelectionReaderBuilt();

}  // namespace window
