// SPDX-License-Identifier: GPL-3.0-or-later
// Random user scripts on the window-less model of the four fields.
//
// The input is read as a script of focus moves, edits, caret moves, undo and
// redo, all through the editing logic the real field uses. Sources of a few
// digits or more convert as jobs whose results the script hands back when
// it chooses, in any order, or cancels (Esc). After every step the field
// that was converted last holds only the characters of its base, an output
// that waits for a job keeps its text, and unless a job runs, the other
// three hold exactly the conversions of the source; before the first change
// all four are empty. A step whose op byte has its top bit set runs with
// every conversion failing: a change it converts at once is refused, so
// all four texts and the undo and redo history come out of it as they went
// in; a job's result handed back in such a step fails, and the source goes
// back to the outputs' number.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <string_view>

#include "convert/radix.h"
#include "fields/field_table.h"
#include "tests/support/field_model.h"
#include "tests/support/field_texts.h"

#include "tests/fuzz/check.h"

namespace {

using fields::kBin;
using fields::kDec;
using fields::kHex;
using fields::kOct;

// Set while a step runs whose conversions all fail.
bool failing = false;

template <std::string (*Convert)(std::string_view)>
std::string Failable(std::string_view text) {
  if (failing) throw std::bad_alloc();
  return Convert(text);
}

fields::Conversions FailableConversions() {
  return {&Failable<convert::HexToBin>, &Failable<convert::DecToBin>, &Failable<convert::OctToBin>,
          &Failable<convert::BinToDec>, &Failable<convert::BinToHex>, &Failable<convert::BinToOct>};
}

// Sources at least this long convert as jobs.
constexpr std::size_t kJobDigits = 6;

// Limits that keep one input to about a millisecond: bytes pasted in all, in
// one long paste, and the characters of all four fields summed over the
// checks (the script stops once they are spent). Long numbers as such are
// convert_fuzz's part.
constexpr std::size_t kPasteBudget = 64 * 1024;
constexpr std::size_t kLongPaste = 1024;
constexpr std::size_t kWorkBudget = 64 * 1024;

class Script {
 public:
  Script(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {
    for (int n = kHex; n <= kBin; ++n) {
      fields::ModelField& field = model_.edit(n);
      // The source of a conversion is the focused field whose change
      // handler runs; changes written into the other three are outputs. A
      // refused change converts nothing.
      field.onChange = [this, n, inner = field.onChange] {
        if (model_.sync().activeEdit() == n) {
          ++changes_;
          if (!failing) source_ = n;
        }
        inner();
      };
    }
    // The program's own conversions never fail on filtered text; the failing
    // ones are refused, each change once.
    model_.sync().SetJobDigits(kJobDigits);
    model_.sync().onError = [](const fields::FieldSync::Failure& failure) {
      if ((failing && failure.outOfMemory && failure.refused) || failure.cancelled) return;
      std::fprintf(stderr, "conversion failed: %.*s\n", static_cast<int>(failure.detail.size()), failure.detail.data());
      __builtin_trap();
    };
  }

  void Run() {
    Verify();
    while (pos_ < size_ && work_ < kWorkBudget) {
      Step(Byte());
      Verify();
    }
  }

 private:
  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  int FieldNumber() { return Byte() % 4 + 1; }

  std::array<std::string, 4> Texts() {
    return {model_.edit(kHex).Text(), model_.edit(kDec).Text(), model_.edit(kOct).Text(), model_.edit(kBin).Text()};
  }

  void Step(std::uint8_t op) {
    const bool fail = op & 0x80;
    op = static_cast<std::uint8_t>((op & 0x7F) % 18);
    if (op >= 16) {
      Jobs(op, fail);
      return;
    }
    // Moving the focus and selecting change no text. Focus that moves while
    // a job runs takes effect when it ends.
    if (op <= 4 || op == 11) {
      const std::array<std::string, 4> before = Texts();
      Move(op);
      CHECK(Texts() == before);
      return;
    }
    // An output that waits for a job takes no edit: the window refuses it
    // before the editor sees it.
    if (model_.sync().Pending(model_.focusedNumber())) return;
    if (!fail || model_.sync().working()) {
      // Edits made while a job runs go back, on a failure, over the job's
      // edits too: checked by Verify only.
      Edit(op);
      return;
    }
    const fields::LineEditor& editor = model_.focused().editor();
    const std::array<std::string, 4> before = Texts();
    const bool couldUndo = editor.canUndo(), couldRedo = editor.canRedo();
    silentEdit_ = false;
    failing = true;
    const int changes = changes_;
    const std::size_t jobs = runner_.started();
    Edit(op);
    if (changes_ == changes) silentEdit_ = true;
    failing = false;
    // A long change went to a job, which has not failed yet: the change
    // stands until its result comes back.
    if (model_.sync().working()) {
      source_ = model_.sync().activeEdit();
      return;
    }
    CHECK(Texts() == before);
    // A digit typed over the same digit changes no text, so nothing is
    // converted or refused; as in the line edit, it is an undo step still.
    // An edit of the step that a job took (an undo back to a long number)
    // goes back with the one refused after it, to the last conversion's
    // history.
    if (silentEdit_ || runner_.started() != jobs) return;
    CHECK(editor.canUndo() == couldUndo);
    CHECK(editor.canRedo() == couldRedo);
  }

  // A job's result handed back (failing, with `fail`), any of those started
  // so far, in any order; or Esc.
  void Jobs(std::uint8_t op, bool fail) {
    const std::array<std::string, 4> before = Texts();
    const int source = model_.sync().activeEdit();
    const bool working = model_.sync().working();
    if (op == 17) {
      CHECK(model_.sync().Cancel() == working);
      // The source went back to the number the outputs show: the last
      // conversion's source is the source again.
      if (working) source_ = converted_;
    } else {
      std::size_t unfinished = 0;
      for (std::size_t i = 0; i < runner_.started(); ++i) unfinished += runner_.finished(i) ? 0 : 1;
      if (unfinished == 0) return;
      std::size_t pick = Byte() % unfinished;
      std::size_t index = 0;
      while (runner_.finished(index) || pick-- > 0) ++index;
      failing = fail;
      runner_.Finish(index);
      failing = false;
      if (fail && working && !model_.sync().working()) source_ = converted_;
    }
    // Only the outputs change, or, when the job failed or was cancelled,
    // the source goes back to what they show.
    if (model_.sync().working() == working) {
      CHECK(Texts() == before);
    } else if (source != 0) {
      for (int n = kHex; n <= kBin; ++n) {
        if (n != source && Texts()[n - 1] != before[n - 1]) CHECK(Texts()[source - 1] == before[source - 1]);
      }
    }
  }

  void Move(std::uint8_t op) {
    switch (op) {
      case 0: model_.Tab(); break;
      case 1: model_.ShiftTab(); break;
      case 2: model_.TabTo(FieldNumber()); break;
      case 3: model_.Click(FieldNumber()); break;
      case 4: {
        const int number = FieldNumber();
        const std::uint8_t at = Byte();
        model_.Click(number, at == 0xFF ? std::string::npos : at);
        break;
      }
      case 11: model_.focused().SelectAll(); break;
    }
  }

  void Edit(std::uint8_t op) {
    fields::ModelField& focused = model_.focused();
    switch (op) {
      case 5: {
        // Up to 16 keystrokes, each one change, each checked.
        const std::size_t count = Byte() % 16 + 1;
        for (std::size_t i = 0; i < count && pos_ < size_ && work_ < kWorkBudget; ++i) {
          const char key = static_cast<char>(Byte());
          const int changes = changes_;
          model_.focused().Type(std::string_view(&key, 1));
          if (changes_ == changes) silentEdit_ = true;
          Verify();
        }
        break;
      }
      case 6: {
        // A literal paste of up to 127 bytes.
        const std::size_t length = std::min<std::size_t>(Byte() % 128, size_ - pos_);
        Paste(std::string(reinterpret_cast<const char*>(data_ + pos_), length));
        pos_ += length;
        break;
      }
      case 7: {
        // A long paste: a pattern of up to 8 bytes repeated, up to kLongPaste.
        const std::size_t length = std::min<std::size_t>(Byte() % 8 + 1, size_ - pos_);
        const std::string pattern(reinterpret_cast<const char*>(data_ + pos_), length);
        pos_ += length;
        std::size_t repeat = Byte();
        repeat = repeat << 8 | Byte();
        std::string text;
        for (std::size_t i = 0; i < repeat && text.size() + length <= kLongPaste; ++i) text += pattern;
        Paste(text);
        break;
      }
      case 8: focused.Backspace(); break;
      case 9: focused.Delete(); break;
      case 10:
        focused.SelectAll();
        focused.Delete();
        break;
      case 12: focused.Undo(); break;
      case 13: focused.Redo(); break;
      case 14: {
        // Undoing a step and redoing it brings back the field's text (the
        // others then follow it, which Verify checks).
        const std::string before = focused.Text();
        if (!focused.editor().undo()) break;
        Verify();
        CHECK(focused.editor().redo());
        CHECK(focused.Text() == before);
        break;
      }
      case 15: {
        // A caret move, a selection, or a word deleted; one byte says which.
        const std::uint8_t how = Byte();
        fields::LineEditor& editor = focused.editor();
        const bool select = how & 0x80;
        switch (how % 8) {
          case 0: editor.moveLeft(select); break;
          case 1: editor.moveRight(select); break;
          case 2: editor.wordLeft(select); break;
          case 3: editor.wordRight(select); break;
          case 4: editor.setSelection(Byte(), Byte()); break;
          case 5: editor.selectWordAt(Byte()); break;
          case 6: editor.deleteWordBackward(); break;
          case 7:
            // With the high bit: the selection dragged to another place.
            if (select) {
              editor.moveSelectionTo(Byte());
            } else {
              editor.deleteWordForward();
            }
            break;
        }
        break;
      }
    }
  }

  void Paste(std::string text) {
    text.resize(std::min(text.size(), kPasteBudget - pasted_));
    pasted_ += text.size();
    model_.focused().Paste(text);
  }

  void Verify() {
    const std::array<std::string, 4> texts = Texts();
    for (const std::string& text : texts) work_ += text.size() + 1;

    CHECK(model_.sync().working() || model_.sync().activeEdit() == model_.focusedNumber());
    for (int n = kHex; n <= kBin; ++n) {
      const fields::ModelField& field = model_.edit(n);
      CHECK(field.editor().selectionEnd() <= field.Text().size());
    }

    // Before the first conversion all four are empty; a first change that
    // a job took and Esc or a failure took back leaves them so again.
    if (source_ == 0 || texts == std::array<std::string, 4>{}) {
      CHECK((texts == std::array<std::string, 4>{}));
      return;
    }
    const std::string& text = texts[source_ - 1];
    CHECK(text.find_first_not_of(fields::FieldByNumber(source_).allowed) == std::string::npos);
    // Outputs wait while a job runs.
    if (model_.sync().working()) return;
    CHECK(texts == field_texts::Expected(source_, text));
    converted_ = source_;
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  std::size_t pasted_ = 0;
  std::size_t work_ = 0;
  support::StepJobRunner runner_;
  fields::FieldModel model_{FailableConversions(), &runner_};
  // The field converted last, 0 before the first change; and the one whose
  // conversion the outputs showed when no job ran, which a cancelled or
  // failed job goes back to.
  int source_ = 0;
  int converted_ = 0;
  // Changes raised by the focused field, and whether an edit of the step
  // running raised none.
  int changes_ = 0;
  bool silentEdit_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Script(data, size).Run();
  return 0;
}
