// SPDX-License-Identifier: GPL-3.0-or-later
// The number field edits exactly as the toolkit's line edit does: a
// NumberField and a QLineEdit get the same events (keys with modifiers,
// clicks, double and triple clicks at a character boundary, pastes from the
// same clipboard) and must show the same text, caret, selection, undo and
// redo availability and clipboard after every one of them. Named scenarios
// cover the behaviours one by one; seeded random sequences look for the
// rest and are shrunk to a minimal sequence when the two disagree.
//
// Each widget runs the sequence on its own, in a fresh window of its own
// with the focus, so that neither ever sees the other take the focus away.
// Runs headless: QT_QPA_PLATFORM=offscreen.
#include <QApplication>
#include <QClipboard>
#include <QKeySequence>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTest>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "window/application.h"
#include "window/fonts.h"
#include "window/number_field.h"

namespace {

using window::NumberField;

// What both widgets must agree on after every event.
struct State {
  QString text;
  int cursor = 0;
  // -1 without a selection.
  int selectionStart = -1;
  int selectionLength = 0;
  bool undo = false;
  bool redo = false;
  QString clipboard;
  // The X11 primary selection, where there is one.
  QString selection;

  bool operator==(const State&) const = default;
  QString toString() const {
    return QStringLiteral("'%1' caret %2 selection %3+%4 undo %5 redo %6 clipboard '%7' primary '%8'")
        .arg(text)
        .arg(cursor)
        .arg(selectionStart)
        .arg(selectionLength)
        .arg(undo)
        .arg(redo)
        .arg(clipboard, selection);
  }
};

QString Clipboard(QClipboard::Mode mode) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (mode == QClipboard::Selection && !clipboard->supportsSelection()) return {};
  return clipboard->text(mode).toUpper();
}

// One event of a sequence. Written as text, steps are joined by '|':
//   t:5q6            typed characters, one key each
//   k:Ctrl+Shift+Z   a key with modifiers (any QKeySequence text)
//   c:3 sc:3         a left click at character boundary 3, with Shift
//   d:3 tc:3         a double or triple click at boundary 3
//   mc:3             a middle click at boundary 3 (X11 pastes the primary
//                    selection there)
//   m:1-4            a press at boundary 1, moved to 4, released
//   clip:1 000       the clipboard now holds "1 000" (no event)
//   call:cut         a command as the context menu gives it: undo, redo,
//                    cut, copy, paste, selectAll
struct Step {
  enum class Kind {
    kType,
    kKey,
    kClick,
    kShiftClick,
    kDoubleClick,
    kTripleClick,
    kMiddleClick,
    kMouseSelect,
    kClipboard,
    kCall
  };
  Kind kind;
  QString text;
  QKeyCombination key;
  int at = 0;
  int to = 0;

  QString toString() const {
    switch (kind) {
      case Kind::kType: return QStringLiteral("t:") + text;
      case Kind::kKey: return QStringLiteral("k:") + QKeySequence(key).toString(QKeySequence::PortableText);
      case Kind::kClick: return QStringLiteral("c:%1").arg(at);
      case Kind::kShiftClick: return QStringLiteral("sc:%1").arg(at);
      case Kind::kDoubleClick: return QStringLiteral("d:%1").arg(at);
      case Kind::kTripleClick: return QStringLiteral("tc:%1").arg(at);
      case Kind::kMiddleClick: return QStringLiteral("mc:%1").arg(at);
      case Kind::kMouseSelect: return QStringLiteral("m:%1-%2").arg(at).arg(to);
      case Kind::kClipboard: return QStringLiteral("clip:") + text;
      case Kind::kCall: return QStringLiteral("call:") + text;
    }
    return {};
  }
};

using Sequence = std::vector<Step>;

QString ToString(const Sequence& steps) {
  QStringList parts;
  for (const Step& step : steps) parts << step.toString();
  return parts.join(QLatin1Char('|'));
}

Sequence Parse(const QString& script) {
  Sequence steps;
  for (const QString& part : script.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
    const qsizetype colon = part.indexOf(QLatin1Char(':'));
    const QString kind = part.left(colon), value = part.mid(colon + 1);
    Step step{Step::Kind::kType, {}, {}, 0, 0};
    if (kind == QLatin1String("t")) {
      step.text = value;
    } else if (kind == QLatin1String("k")) {
      step.kind = Step::Kind::kKey;
      step.key = QKeySequence::fromString(value, QKeySequence::PortableText)[0];
    } else if (kind == QLatin1String("clip")) {
      step.kind = Step::Kind::kClipboard;
      step.text = value;
    } else if (kind == QLatin1String("call")) {
      step.kind = Step::Kind::kCall;
      step.text = value;
    } else if (kind == QLatin1String("m")) {
      step.kind = Step::Kind::kMouseSelect;
      step.at = value.section(QLatin1Char('-'), 0, 0).toInt();
      step.to = value.section(QLatin1Char('-'), 1, 1).toInt();
    } else {
      step.kind = kind == QLatin1String("c")    ? Step::Kind::kClick
                  : kind == QLatin1String("sc") ? Step::Kind::kShiftClick
                  : kind == QLatin1String("d")  ? Step::Kind::kDoubleClick
                  : kind == QLatin1String("mc") ? Step::Kind::kMiddleClick
                                                : Step::Kind::kTripleClick;
      step.at = value.toInt();
    }
    steps.push_back(step);
  }
  return steps;
}

// One widget under test, in a window of its own.
class Subject {
 public:
  virtual ~Subject() = default;
  virtual QWidget* widget() = 0;
  virtual State state() const = 0;
  virtual int length() const = 0;
  // The text as the other widget would show it.
  virtual QString text() const = 0;
  // Intended differences that the line edit is brought round to before a
  // step, and after it; a no-op for the field.
  virtual Step adjust(const Step& step) { return step; }
  virtual void settle() {}
  // Runs one of the commands both offer: undo, redo, cut, copy, paste,
  // selectAll.
  virtual void call(const QString& command) = 0;
};

// Runs `command` on a widget that has the line edit's command functions.
template <typename Widget>
void Call(Widget* widget, const QString& command) {
  const std::pair<const char*, std::function<void()>> commands[] = {
      {"undo", [&] { widget->undo(); }},   {"redo", [&] { widget->redo(); }},
      {"cut", [&] { widget->cut(); }},     {"copy", [&] { widget->copy(); }},
      {"paste", [&] { widget->paste(); }}, {"selectAll", [&] { widget->selectAll(); }},
  };
  for (const auto& [name, run] : commands) {
    if (command == QLatin1String(name)) return run();
  }
  QFAIL(qPrintable(QStringLiteral("no command ") + command));
}

constexpr int kWidth = 1200;

// Gives each widget the same frame and font. The field places glyphs by
// their advances alone; the line edit also kerns pairs of them ("FA"),
// which moves the later ones by a pixel or so. Where the glyphs go is
// compared elsewhere: here a point must be the same character boundary,
// and on the same character, in both, so the line edit does not kern.
void Place(QWidget* window, QWidget* widget) {
  QFont font = widget->font();
  font.setKerning(false);
  widget->setFont(font);
  widget->setGeometry(10, 10, kWidth - 20, 24);
  window->resize(kWidth, 44);
}

class FieldSubject : public Subject {
 public:
  explicit FieldSubject(const QString& text) {
    field_ = new NumberField(&window_);
    Place(&window_, field_);
    field_->SetText(text.toStdString());
  }
  QWidget* widget() override { return field_; }
  State state() const override {
    const fields::LineEditor& editor = field_->editor();
    return {field_->text(),
            field_->cursorPosition(),
            editor.hasSelection() ? field_->selectionStart() : -1,
            static_cast<int>(editor.selectionEnd() - editor.selectionStart()),
            editor.canUndo(),
            editor.canRedo(),
            Clipboard(QClipboard::Clipboard),
            Clipboard(QClipboard::Selection)};
  }
  int length() const override { return static_cast<int>(field_->Text().size()); }
  QString text() const override { return field_->text(); }
  void call(const QString& command) override { Call(field_, command); }

 private:
  QWidget window_;
  NumberField* field_;
};

class LineEditSubject : public Subject {
 public:
  explicit LineEditSubject(const QString& text) {
    edit_ = new QLineEdit(&window_);
    Place(&window_, edit_);
    // The field drags its selection, so the line edit must too.
    edit_->setDragEnabled(true);
    edit_->setText(text);
  }
  QWidget* widget() override { return edit_; }
  State state() const override {
    return {edit_->text().toUpper(),          edit_->cursorPosition(),
            edit_->selectionStart(),          static_cast<int>(edit_->selectedText().size()),
            edit_->isUndoAvailable(),         edit_->isRedoAvailable(),
            Clipboard(QClipboard::Clipboard), Clipboard(QClipboard::Selection)};
  }
  int length() const override { return static_cast<int>(edit_->text().size()); }
  QString text() const override { return edit_->text().toUpper(); }
  void call(const QString& command) override { Call(edit_, command); }

  // ---- The intended differences, all of them ----
  Step adjust(const Step& step) override {
    QClipboard* clipboard = QGuiApplication::clipboard();
    primaryBefore_ = clipboard->supportsSelection() ? clipboard->text(QClipboard::Selection) : QString();
    // Ctrl+Y redoes in the field on every platform (the window documents
    // it); an X11 line edit binds redo to Ctrl+Shift+Z only.
    if (step.kind == Step::Kind::kKey && step.key == QKeyCombination(Qt::ControlModifier, Qt::Key_Y)) {
      Step redo = step;
      redo.key = QKeySequence(QKeySequence::Redo)[0];
      return redo;
    }
    // Qt 6.4 first grows a selection by a word on Ctrl+Backspace and
    // Ctrl+Delete; later Qt deletes just the selection, as the field does.
    if (step.kind == Step::Kind::kKey && edit_->hasSelectedText()) {
      QKeyEvent probe(QEvent::KeyPress, step.key.key(), step.key.keyboardModifiers());
      Step plain = step;
      if (probe.matches(QKeySequence::DeleteStartOfWord)) {
        plain.key = QKeyCombination(Qt::Key_Backspace);
        return plain;
      }
      if (probe.matches(QKeySequence::DeleteEndOfWord)) {
        plain.key = QKeyCombination(Qt::Key_Delete);
        return plain;
      }
    }
    return step;
  }
  void settle() override {
    // After some redos Qt 6.4 reports a selection that starts at -1 (its
    // history restores a selection it recorded as (-1, 1)), and copies its
    // first characters to the primary selection: the field has no
    // selection there, and leaves the primary selection alone.
    if (edit_->hasSelectedText() && edit_->selectionStart() < 0) {
      edit_->deselect();
      QClipboard* clipboard = QGuiApplication::clipboard();
      if (clipboard->supportsSelection()) clipboard->setText(primaryBefore_, QClipboard::Selection);
    }
    // Redoing a step that typing followed, Qt 6.4 puts the caret one
    // character after where the typing began, past the end when it began
    // there: the field stops at the end.
    if (edit_->cursorPosition() > edit_->text().size()) edit_->setCursorPosition(edit_->text().size());
  }
  // Letters: the field enters them upper case; text and clipboard are
  // compared upper-cased. The window's own keys (Ctrl+H, Ctrl+D, Ctrl+O,
  // Ctrl+B, Ctrl+T, Ctrl+Shift+C) are the window's, which is not here. And
  // the line edit is set not to kern (see Place), a matter of pixels.

 private:
  QWidget window_;
  QLineEdit* edit_;
  QString primaryBefore_;
};

// The point of character boundary `position` (clamped to the text). Both
// widgets get the same point for the same text: measured on a line edit of
// their size, so that whether a click is near an earlier double click
// (a triple click) never depends on how each places its glyphs.
QPoint PointAt(Subject& subject, int position) {
  static QLineEdit* const ruler = [] {
    static QWidget window;
    auto* edit = new QLineEdit(&window);
    Place(&window, edit);
    return edit;
  }();
  ruler->setText(subject.text());
  ruler->setCursorPosition(std::clamp(position, 0, subject.length()));
  // The line edit reports a box 5 pixels either side of its caret.
  return QPoint(ruler->inputMethodQuery(Qt::ImCursorRectangle).toRect().left() + 5, subject.widget()->height() / 2);
}

void Apply(Subject& subject, const Step& given) {
  const Step step = subject.adjust(given);
  QWidget* widget = subject.widget();
  switch (step.kind) {
    case Step::Kind::kType:
      for (const QChar c : step.text) QTest::keyClick(widget, c.toLatin1());
      break;
    case Step::Kind::kKey: QTest::keyClick(widget, step.key.key(), step.key.keyboardModifiers()); break;
    case Step::Kind::kClick: QTest::mouseClick(widget, Qt::LeftButton, {}, PointAt(subject, step.at)); break;
    case Step::Kind::kShiftClick:
      QTest::mouseClick(widget, Qt::LeftButton, Qt::ShiftModifier, PointAt(subject, step.at));
      break;
    case Step::Kind::kDoubleClick: QTest::mouseDClick(widget, Qt::LeftButton, {}, PointAt(subject, step.at)); break;
    case Step::Kind::kMiddleClick: QTest::mouseClick(widget, Qt::MiddleButton, {}, PointAt(subject, step.at)); break;
    case Step::Kind::kTripleClick: {
      const QPoint point = PointAt(subject, step.at);
      QTest::mouseDClick(widget, Qt::LeftButton, {}, point);
      QTest::mouseClick(widget, Qt::LeftButton, {}, point);
      break;
    }
    case Step::Kind::kMouseSelect: {
      // A press inside the selection would start a drag: only where there
      // is no selection (both widgets are in the same state here).
      if (subject.state().selectionStart >= 0) break;
      const QPoint from = PointAt(subject, step.at), to = PointAt(subject, step.to);
      QTest::mousePress(widget, Qt::LeftButton, {}, from);
      QMouseEvent move(QEvent::MouseMove, to, widget->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(widget, &move);
      QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
      break;
    }
    case Step::Kind::kClipboard: QGuiApplication::clipboard()->setText(step.text); break;
    case Step::Kind::kCall: subject.call(step.text); break;
  }
  subject.settle();
}

// Runs the sequence on a fresh widget; the states after each step.
template <typename Widget>
std::vector<State> Run(const QString& text, const Sequence& steps) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText(QStringLiteral("42"));
  if (clipboard->supportsSelection()) clipboard->setText(QStringLiteral("17"), QClipboard::Selection);
  Widget subject(text);
  QWidget* window = subject.widget()->window();
  window->show();
  QApplication::setActiveWindow(window);
  subject.widget()->setFocus(Qt::OtherFocusReason);
  std::vector<State> states{subject.state()};
  for (const Step& step : steps) {
    Apply(subject, step);
    states.push_back(subject.state());
  }
  return states;
}

// The first step after which the two disagree, or -1.
int FirstDifference(const QString& text, const Sequence& steps, QString* report = nullptr) {
  const std::vector<State> field = Run<FieldSubject>(text, steps);
  const std::vector<State> edit = Run<LineEditSubject>(text, steps);
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == edit[i]) continue;
    if (report != nullptr) {
      *report = QStringLiteral("after %1\n   field:     %2\n   line edit: %3")
                    .arg(i == 0 ? QStringLiteral("the start") : steps[i - 1].toString())
                    .arg(field[i].toString())
                    .arg(edit[i].toString());
    }
    return static_cast<int>(i);
  }
  return -1;
}

// Drops steps one at a time while the two still disagree.
Sequence Shrink(const QString& text, Sequence steps) {
  const int failing = FirstDifference(text, steps);
  steps.resize(static_cast<std::size_t>(failing));
  for (bool smaller = true; smaller;) {
    smaller = false;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      Sequence fewer = steps;
      fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(i));
      if (FirstDifference(text, fewer) >= 0) {
        steps = std::move(fewer);
        smaller = true;
        --i;
      }
    }
  }
  return steps;
}

// A random sequence over short texts: digits, letters, punctuation and
// spaces, every editing key with and without its modifiers, and the mouse.
Sequence RandomSequence(quint32 seed, int length) {
  QRandomGenerator random(seed);
  const auto pick = [&](const auto& list) { return list[random.bounded(static_cast<int>(std::size(list)))]; };
  // Upper case only: the field would turn lower case into upper case, and
  // both widgets must see the same text to be clicked at the same points.
  static const char* const kTyped[] = {"1", "0", "9", "A", "F", "-", " ", ".", "_", "12", "Q"};
  static const char* const kPasted[] = {"", "7", "1 000", "AB-CD", "0X1F", "--", " 5 "};
  static const char* const kCommands[] = {"undo", "redo", "cut", "copy", "paste", "selectAll"};
  // clang-format off
  static const QKeyCombination kKeys[] = {
      Qt::Key_Backspace,
      Qt::Key_Delete,
      Qt::Key_Left,
      Qt::Key_Right,
      Qt::Key_Home,
      Qt::Key_End,
      Qt::ShiftModifier | Qt::Key_Left,
      Qt::ShiftModifier | Qt::Key_Right,
      Qt::ShiftModifier | Qt::Key_Home,
      Qt::ShiftModifier | Qt::Key_End,
      Qt::ControlModifier | Qt::Key_Left,
      Qt::ControlModifier | Qt::Key_Right,
      Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Left,
      Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Right,
      Qt::ControlModifier | Qt::Key_Backspace,
      Qt::ControlModifier | Qt::Key_Delete,
      Qt::ControlModifier | Qt::Key_Z,
      Qt::ControlModifier | Qt::Key_Z,
      Qt::ControlModifier | Qt::Key_Y,
      Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Z,
      Qt::ControlModifier | Qt::Key_A,
      Qt::ControlModifier | Qt::Key_C,
      Qt::ControlModifier | Qt::Key_X,
      Qt::ControlModifier | Qt::Key_V,
      Qt::ShiftModifier | Qt::Key_Insert,
      Qt::ControlModifier | Qt::Key_Insert,
      Qt::ShiftModifier | Qt::Key_Delete,
      Qt::ControlModifier | Qt::Key_K,
      Qt::ControlModifier | Qt::Key_U,
      Qt::AltModifier | Qt::Key_4,
      Qt::ControlModifier | Qt::AltModifier | Qt::Key_5,
  };
  // clang-format on
  Sequence steps;
  for (int i = 0; i < length; ++i) {
    Step step{Step::Kind::kType, {}, {}, 0, 0};
    const int where = static_cast<int>(random.bounded(12));
    switch (random.bounded(10)) {
      case 0:
      case 1:
      case 2: step.text = QString::fromLatin1(pick(kTyped)); break;
      case 3:
      case 4:
      case 5:
        step.kind = Step::Kind::kKey;
        step.key = pick(kKeys);
        break;
      case 6:
        if (random.bounded(2)) {
          step.kind = Step::Kind::kClipboard;
          step.text = QString::fromLatin1(pick(kPasted));
        } else {
          step.kind = Step::Kind::kCall;
          step.text = QString::fromLatin1(pick(kCommands));
        }
        break;
      case 7:
        step.kind = random.bounded(2) ? Step::Kind::kClick : Step::Kind::kShiftClick;
        step.at = where;
        break;
      case 8: {
        const Step::Kind kinds[] = {Step::Kind::kDoubleClick, Step::Kind::kTripleClick, Step::Kind::kMiddleClick};
        step.kind = pick(kinds);
        step.at = where;
        break;
      }
      default:
        step.kind = Step::Kind::kMouseSelect;
        step.at = where;
        step.to = static_cast<int>(random.bounded(12));
        break;
    }
    steps.push_back(step);
  }
  return steps;
}

// About three seconds offscreen; TSIFROVID_ORACLE_SEQUENCES sets another
// number (an X11 server makes every clipboard change a round trip).
constexpr int kRandomSequences = 2000;
constexpr int kRandomLength = 40;

}  // namespace

class LineEditOracleTest : public QObject {
  Q_OBJECT

 private slots:
  void scenarios_data();
  void scenarios();
  void randomSequences();
  void sizeHints_data();
  void sizeHints();
};

void LineEditOracleTest::scenarios_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("script");
  const auto row = [](const char* name, const char* text, const char* script) {
    // clang-format off
    QTest::newRow(name) << QString::fromUtf8(text) << QString::fromUtf8(script);
    // clang-format on
  };
  // Undo steps.
  row("backspaces in a row are one step", "12345", "k:Backspace|k:Backspace|k:Backspace|k:Ctrl+Z|k:Ctrl+Y");
  row("deletes in a row are one step", "12345", "k:Home|k:Del|k:Del|k:Ctrl+Z|k:Ctrl+Y");
  row("typing joins a deleted selection", "12345", "c:1|sc:3|k:Del|t:9|k:Ctrl+Z|k:Ctrl+Y");
  row("keys that change nothing keep typing on", "", "t:12|k:Del|k:Ctrl+Right|k:Shift+End|t:3|k:Ctrl+Z");
  row("typing after a redo joins it", "", "t:12|k:Left|t:3|k:Ctrl+Z|k:Ctrl+Y|t:4|k:Ctrl+Z");
  row("typing after an undo joins the run before", "", "t:12|k:Backspace|k:Ctrl+Z|t:3|k:Ctrl+Z");
  row("undoing a word deleted backwards selects it", "12 345", "k:Ctrl+Backspace|k:Ctrl+Z|k:Ctrl+Y");
  row("undoing a word deleted forwards selects it", "12 345", "k:Home|k:Ctrl+Del|k:Ctrl+Z|k:Ctrl+Y");
  row("the caret after redos", "123", "c:1|t:9|k:End|k:Backspace|k:Ctrl+Z|k:Ctrl+Z|k:Ctrl+Y|k:Ctrl+Y");
  row("the same character over its selection", "5", "t:7|k:Ctrl+Z|k:Shift+Left|t:5|k:Ctrl+Z");
  row("a paste is a step of its own", "12", "clip:34|k:Ctrl+V|t:5|k:Ctrl+Z|k:Ctrl+Z|k:Ctrl+Y");
  row("a cut and its undo", "12345", "k:Shift+Left|k:Shift+Left|k:Ctrl+X|k:Ctrl+Z|k:Ctrl+V");
  // The mouse.
  row("a double click selects a word", "12 345", "d:4");
  row("a double click on a space", "12 345", "d:2");
  row("a triple click selects everything", "12 345-6", "tc:4");
  row("a click after a double click selects everything", "12 345", "d:1|c:1");
  row("a click inside the selection", "12345", "d:2|c:3");
  row("a click right of a selected end", "12345", "k:Shift+Left|c:5|k:Shift+Left|m:9-1");
  row("a click where the last glyph reaches past the text", "_", "k:Shift+Left|c:1|t:A|k:Shift+Left|c:1");
  row("a shift click extends the selection", "12345", "c:1|sc:4|sc:2");
  row("a mouse drag selects", "12 345", "m:1-5|t:0");
  row("a middle click pastes the primary selection", "12 345", "d:4|mc:1|k:Ctrl+Z|mc:6");
  // Words.
  row("punctuation is a word of its own", "12--34", "k:Home|k:Ctrl+Right|k:Ctrl+Right|k:Ctrl+Left|d:3");
  row("spaces go with the word before", "1 - 2", "k:Home|k:Ctrl+Right|k:Ctrl+Shift+Right|k:Ctrl+Backspace");
  row("underscores join a word", "1_000 2", "k:Ctrl+Left|k:Ctrl+Left|k:Ctrl+Delete");
  // Keys.
  row("alt and a character type it", "12", "k:Alt+B|k:Ctrl+Alt+5|k:Meta+C");
  row("ctrl and a letter types nothing", "12", "k:Ctrl+Q|k:Ctrl+Shift+Q");
  row("arrows with a selection", "12345", "k:Shift+Left|k:Shift+Left|k:Right|k:Shift+Home|k:Left");
  row("delete to the end and the whole line", "12345", "c:2|k:Ctrl+K|k:Ctrl+Z|k:Ctrl+U|k:Ctrl+Z|k:Ctrl+V");
  row("copy and paste keys", "12345", "k:Shift+Home|k:Ctrl+Insert|k:End|k:Shift+Insert|k:Shift+Left|k:Shift+Del");
  row("paste of nothing over a selection", "123", "clip:|k:Ctrl+A|k:Ctrl+V|k:Ctrl+Z");
  // The context menu's commands.
  row("menu commands", "12345", "call:selectAll|call:copy|t:9|call:undo|call:redo|call:paste|call:cut|call:undo");
  row("a triple click needs the spot of the double click", "", "t:5F|d:7|t:00q|c:3|c:2|d:0|c:0");
}

void LineEditOracleTest::scenarios() {
  QFETCH(QString, text);
  QFETCH(QString, script);
  QString report;
  if (FirstDifference(text, Parse(script), &report) >= 0) QFAIL(qPrintable(report));
}

void LineEditOracleTest::randomSequences() {
  // Seeded: the same sequences on every run. A disagreement is reported as
  // its shortest sequence, ready to become a named scenario.
  const int sequences = qEnvironmentVariableIsSet("TSIFROVID_ORACLE_SEQUENCES")
                            ? qEnvironmentVariableIntValue("TSIFROVID_ORACLE_SEQUENCES")
                            : kRandomSequences;
  for (int seed = 1; seed <= sequences; ++seed) {
    const Sequence steps = RandomSequence(static_cast<quint32>(seed), kRandomLength);
    if (FirstDifference(QString(), steps) < 0) continue;
    const Sequence shortest = Shrink(QString(), steps);
    QString report;
    FirstDifference(QString(), shortest, &report);
    QFAIL(qPrintable(QStringLiteral("seed %1: %2\n   %3").arg(seed).arg(ToString(shortest), report)));
  }
}

void LineEditOracleTest::sizeHints_data() {
  QTest::addColumn<QFont>("font");
  QTest::newRow("default font") << QFont();
  QTest::newRow("small, 8 px") << window::WindowFont(8);
  QTest::newRow("the window's fields, 11 px") << window::WindowFont(11);
  QTest::newRow("large, 30 px") << window::WindowFont(30);
}

// Laid out by the toolkit, the field asks for the room a line edit asks
// for, at its preferred and at its smallest size.
void LineEditOracleTest::sizeHints() {
  QFETCH(QFont, font);
  QLineEdit lineEdit;
  NumberField field;
  lineEdit.setFont(font);
  field.setFont(font);
  QCOMPARE(field.sizeHint(), lineEdit.sizeHint());
  QCOMPARE(field.minimumSizeHint(), lineEdit.minimumSizeHint());
}

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  window::SetUpApplication();
  LineEditOracleTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "line_edit_oracle_test.moc"
