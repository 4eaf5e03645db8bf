// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's four fields for the widget tests: found the way the
// window names them, by field number (1 hexadecimal, 2 decimal, 3 octal,
// 4 binary).
#pragma once

#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <memory>
#include <string_view>

#include "fields/field_table.h"
#include "window/converter_form.h"
#include "window/job_thread.h"
#include "window/number_field.h"
#include "window/text_bytes.h"

namespace support {

inline window::NumberField* FormEdit(const QWidget* form, int number) {
  const std::string_view name = fields::FieldByNumber(number).editName;
  return form->findChild<window::NumberField*>(window::FromBytes(name));
}

// Hexadecimal, decimal, octal, binary.
inline QStringList FormTexts(const QWidget* form) {
  QStringList texts;
  for (int number = fields::kHex; number <= fields::kBin; ++number) texts << FormEdit(form, number)->text();
  return texts;
}

// A new main window in `form`, shown and active; false when it could not be
// activated.
inline bool OpenForm(std::unique_ptr<window::TForm1>& form) {
  form = std::make_unique<window::TForm1>();
  form->show();
  form->activateWindow();
  return QTest::qWaitForWindowActive(form.get());
}

// Waits until no conversion job of `form` runs, and the job thread has let
// go of what the last one held (a test that limits memory next must not see
// it freed meanwhile); false when one still runs after `timeoutMs`.
inline bool WaitForJobs(const window::TForm1* form, int timeoutMs = 120'000) {
  return QTest::qWaitFor([form] { return !form->sync().working() && window::JobThread::Busy() == 0; }, timeoutMs);
}

}  // namespace support
