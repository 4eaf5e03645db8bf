// SPDX-License-Identifier: GPL-3.0-or-later
// What assistive tools are told about a number field as it changes: the
// text inserted, removed or replaced, the caret moved, the selection
// changed, as a line edit tells them. A move that moves nothing (Delete at
// the end) tells nothing; a caret inside a selection is told with the
// selection; the focus coming in or going out moves nothing that is told
// (Quiet).
//
// The events carry at most kEventText characters of the text that went and
// of the text that came (see kEventText), so that a change of a
// ten-million-digit number costs what a short one does.
#pragma once

#include <QString>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class QObject;

namespace fields {
class LineEditor;
}

namespace window {

// A text position as an accessibility offset (an int), capped at the
// largest one.
int AccessibleOffset(std::size_t position);

class FieldEvents {
 public:
  // The accessibility bridge copies an event's texts into one D-Bus message
  // while the window waits (a whole 33-million-digit text took 4.6 s). A
  // reader speaks far less than this of a change, and a tool that wants the
  // new number reads it with the text calls. A longer change is told with
  // this many characters of each text, so its length in the event is short.
  static constexpr std::size_t kEventText = 1'000;

  explicit FieldEvents(QObject* field) : field_(field) {}

  // Before a replacement in the editor (LineEditor::onReplace).
  void replacing(std::size_t position, std::string_view removed, std::string_view inserted);
  // After the text changed (after its replacements), and after the caret or
  // the selection alone moved.
  void changed(const fields::LineEditor& editor);
  void moved(const fields::LineEditor& editor);

  // While one lives, moves of the caret and the selection are recorded but
  // not told: the focus coming in or going out. A screen reader announces a
  // field from its focus event, name first, then the text with its
  // selection; the selection that Tab makes, told before the focus event,
  // had it say the number before the field's name and again after it, and
  // the selection that leaving drops had it say "text unselected".
  class Quiet {
   public:
    explicit Quiet(FieldEvents& events) : events_(events), saved_(events.quiet_) { events_.quiet_ = true; }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;
    ~Quiet() { events_.quiet_ = saved_; }

   private:
    FieldEvents& events_;
    bool saved_;
  };

 private:
  struct Replacement {
    int position;
    QString removed, inserted;
  };

  QObject* field_;
  std::vector<Replacement> pending_;
  // What tools were last told: the caret, and the selection (npos: none).
  std::size_t cursor_ = 0;
  std::size_t selectionStart_ = std::string::npos, selectionEnd_ = std::string::npos;
  bool quiet_ = false;
};

}  // namespace window
