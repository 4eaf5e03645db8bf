// The main window: four framed number fields kept in step, stretched to the
// window's width at a fixed height, and a small button for the about window.
#pragma once

#include <QWidget>
#include <array>
#include <memory>

#include "fields/field_sync.h"

class QFrame;
class QGroupBox;
class QToolButton;

namespace window {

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
  // number's length in bits, read from the binary field.
  QString FieldToolTip(int fieldNumber) const;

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

 private:
  // Frames and edits follow the client width: frame = width - 12,
  // edit = width - 28, never below zero.
  void FormResize();
  void SpeedButton1Click();
  // Tells the user, next to the field being edited, that the last change
  // could not be converted; the other fields keep their texts.
  void ShowConversionError(const fields::FieldSync::Failure& failure);

  QFrame* Bevel1;
  QToolButton* SpeedButton1;
  std::array<QGroupBox*, 4> groupBoxes_{};
  std::array<NumberField*, 4> edits_{};
  std::unique_ptr<fields::FieldSync> sync_;
};

}  // namespace window
