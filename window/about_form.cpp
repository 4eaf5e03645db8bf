// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/about_form.h"

#include <QFrame>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QWindow>

#include "window/build_config.h"
#include "window/fonts.h"
#include "window/paragraphs_accessible.h"
#include "window/size_keeper.h"

namespace window {

TForm3::TForm3(QWidget* owner) : QWidget(owner, Qt::Tool) {
  setObjectName(QStringLiteral("Form3"));
  setWindowTitle(QStringLiteral("О Программе..."));
  setFont(WindowFont(11));
  setFixedSize(kClientWidth, kClientHeight);
  new SizeKeeper(this, kClientWidth, kClientHeight);
  move(lastPosition_);
  // A child window would count as open when the main window closes.
  setAttribute(Qt::WA_QuitOnClose, false);

  Bevel1 = new QFrame(this);
  Bevel1->setObjectName(QStringLiteral("Bevel1"));
  Bevel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Bevel1->setGeometry(rect());

  Memo1 = new QPlainTextEdit(this);
  // Read aloud, the hand-made breaks and indents would be spoken line by
  // line, hyphens and runs of spaces included. Set before anything tells
  // tools about the text.
  OfferAsParagraphs(Memo1, ReadingParagraphs(AboutLines()));
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setAccessibleName(QStringLiteral("О программе"));
  Memo1->setGeometry(8, 8, 265, 281);
  Memo1->setReadOnly(true);
  Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  Memo1->setFrameShape(QFrame::NoFrame);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // Text on the window's own background.
  QPalette palette = Memo1->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Window));
  Memo1->setPalette(palette);
  Memo1->document()->setDocumentMargin(0);
  Memo1->setPlainText(AboutLines().join(QLatin1Char('\n')));
  setFocusProxy(Memo1);
  // Esc closes it, as a small information window is expected to; closing
  // only hides it.
  auto* closeKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(closeKey, &QShortcut::activated, this, &QWidget::close);
}

QStringList TForm3::AboutLines() {
  const QString spaces = QStringLiteral(" ");
  return {
      spaces.repeated(13) + QStringLiteral("Программа \"Цифровид\""),
      spaces.repeated(4),
      QStringLiteral("    Программа предназначена для перевода чисел"),
      QStringLiteral("из одной системы счисления в другую. При вво-"),
      QStringLiteral("де числа в одно из полей ввода в остальных по-"),
      QStringLiteral("лях отображается введённое число в соответст-"),
      QStringLiteral("вующей ему системе счисления. Длина чисел"),
      QStringLiteral("ограничена лишь аппаратными ресурсами вашего"),
      QStringLiteral("компьютера."),
      QString(),
      spaces.repeated(24) + QStringLiteral("Обратная связь."),
      QString(),
      QStringLiteral("    Если у вас возникли предложения или заме-"),
      QStringLiteral("чания, то вы можете обратиться по адресу:"),
      QString(),
      spaces.repeated(19) + QStringLiteral(TSIFROVID_FEEDBACK_EMAIL) + spaces,
      spaces.repeated(33) + QStringLiteral("или "),
      spaces.repeated(12) + QStringLiteral(TSIFROVID_FEEDBACK_URL),
      QString(),
      QStringLiteral("С наилучшими пожеланиями, "),
      spaces.repeated(28) + QStringLiteral(TSIFROVID_AUTHOR) + QLatin1Char('.'),
  };
}

void TForm3::ShowAbout() {
  if (!isVisible()) move(lastPosition_);
  show();
  raise();
  activateWindow();
}

void TForm3::showEvent(QShowEvent* event) {
  // Qt makes a child window transient for its parent, and window managers
  // keep a transient window above its parent: the main window could not be
  // brought to the front past this one, which covers its fields. Without a
  // transient parent it is still a tool (utility) window with the thin
  // caption that goes with it, stacked like any other. Done here, before the
  // window is mapped, so that it holds also if the native window is ever
  // created anew.
  if (QWindow* handle = windowHandle()) handle->setTransientParent(nullptr);
  QWidget::showEvent(event);
}

void TForm3::hideEvent(QHideEvent* event) {
  // The window manager would place a re-shown window anew.
  lastPosition_ = pos();
  QWidget::hideEvent(event);
}

}  // namespace window
