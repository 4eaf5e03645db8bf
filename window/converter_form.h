// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: four framed number fields kept in step, stretched to the
// window's width at a fixed height, and a small button for the about window.
#pragma once

#include <QBasicTimer>
#include <QKeyCombination>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fields/field_sync.h"

class QFrame;
class QGroupBox;
class QMenu;
class QProgressBar;
class QToolButton;

namespace window {

class JobThread;
class NumberField;

class TForm1 : public QWidget, public fields::FieldLookup {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr, fields::Conversions conversions = fields::Conversions::Standard());
  ~TForm1() override;

  fields::Field* FindComponent(std::string_view name) override;
  const fields::FieldSync& sync() const { return *sync_; }

  // What hovering field 1 (hexadecimal), 2 (decimal), 3 (octal) or 4
  // (binary) shows: its digits as shown, leading zeros included, and the
  // number's length in bits, read from the binary field; then the key that
  // jumps to it.
  // Over a digit (`hovered`, a position in the field's text) it also says
  // where that digit stands; with a selection in the field, how many digits
  // are selected; and how many bits the number has set.
  QString FieldToolTip(int fieldNumber, std::size_t hovered = std::string::npos) const;
  // What assistive tools get as field `fieldNumber`'s description: the
  // tooltip's first lines, its digits and the number's bits, and the bits
  // set; nothing of the keys, the pointer or the selection.
  QString FieldDescription(int fieldNumber) const;
  // "Перейти сюда: Ctrl+H": the key that jumps to field `fieldNumber`
  // (1 hexadecimal, 2 decimal, 3 octal, 4 binary).
  static QString JumpKeyHint(int fieldNumber);
  // The tooltip's key line: the jump key, then the grouping key.
  static QString KeysHint(int fieldNumber);
  // Digit groups painted in all four fields; off at start, not stored.
  bool DigitGrouping() const { return grouping_; }
  void SetDigitGrouping(bool on);
  // Whether the window stays above other windows; turning it on or off
  // leaves the window where it is, as large, with its focus and texts.
  bool StaysOnTop() const { return windowFlags().testFlag(Qt::WindowStaysOnTopHint); }
  void SetStaysOnTop(bool on);

  // The progress bar shows once the outputs have waited this long for a job.
  static constexpr int kShowProgressAfterMs = 500;

  // Client area at creation; the height never changes.
  static constexpr int kClientWidth = 278;
  static constexpr int kClientHeight = 246;

 signals:
  // The "О программе..." button was clicked.
  void aboutRequested();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // Answers a tooltip request on a field with FieldToolTip.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  // Frames and edits follow the client width: frame = width - 12,
  // edit = width - 28, never below zero.
  void FormResize();
  void SpeedButton1Click();
  // Tells the user, next to the field being edited, that the last change
  // could not be converted and was taken back.
  void ShowConversionError(const fields::FieldSync::Failure& failure);
  // Tells the user, and the log, that a user action stopped on an exception
  // (RunUserAction) and changed nothing.
  void ShowActionFailure(const QString& message);
  // `action` as one user action of the window (RunUserAction).
  std::function<void()> Guarded(std::function<void()> action);
  // A job started or ended: the outputs that wait are dimmed, and the
  // progress bar follows the job.
  void JobsChanged();
  void ShowProgress();
  // Runs the window shortcut a key press stands for; returns whether it did.
  bool RunWindowKey(const QKeyEvent& event);

  // ---- Keys and the fields' own context menu items ----
  // A window key; on layouts whose letters are not Latin it is found by
  // where it is on the keyboard.
  struct WindowKey {
    QKeyCombination keys;
    std::function<void()> run;
  };
  void AddKeysAndMenus();
  // Focuses field `index` (0 hexadecimal .. 3 binary) with its whole text selected.
  void JumpTo(std::size_t index);
  void CopyAllFour();
  void CopyAllFourNow();
  void CopyWithPrefix(std::size_t index);
  void AddMenuItems(std::size_t index, QMenu* menu);
  // Marks, in the other fields whose digits hold whole bits, the digits
  // that share bits with the selection in field `index`; clears the marks
  // when that field has no selection.
  void MarkLinkedDigits(std::size_t index);
  std::vector<WindowKey> windowKeys_;
  bool grouping_ = false;
  // The field whose selection the marks show, or npos.
  std::size_t marksFrom_ = std::string::npos;

  QFrame* Bevel1;
  QToolButton* SpeedButton1;
  // Right of SpeedButton1: the progress of a long change, with its way out.
  QProgressBar* ProgressBar1;
  QBasicTimer progressTimer_;
  std::array<QGroupBox*, 4> groupBoxes_{};
  std::array<NumberField*, 4> edits_{};
  // Declared before the synchronisation, which must go first.
  std::unique_ptr<JobThread> jobs_;
  std::unique_ptr<fields::FieldSync> sync_;
};

}  // namespace window
