// SPDX-License-Identifier: GPL-3.0-or-later
// The windows as a native Wayland client, on a real compositor (a headless
// weston started by wayland_test.sh). A compositor that is asked to maximise
// a window configures it to the work area, and weston ends the connection
// when the window's next frame has another size; the windows keep their
// size and must neither die nor stay maximised. The request goes through
// QWindow::setWindowStates, the call the caption's maximise button makes.
#include <QApplication>
#include <QTest>
#include <QWindow>
#include <memory>

#include "tests/support/form_fields.h"
#include "window/about_form.h"
#include "window/application.h"
#include "window/converter_form.h"

class WaylandTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void statesSetByTheCompositorAreLeft_data();
  void statesSetByTheCompositorAreLeft();
  void stayOnTopKeepsTheWindow();
};

void WaylandTest::initTestCase() {
  QVERIFY2(QGuiApplication::platformName() == QLatin1String("wayland"),
           qPrintable("runs on the wayland platform, not " + QGuiApplication::platformName()));
}

void WaylandTest::statesSetByTheCompositorAreLeft_data() {
  QTest::addColumn<bool>("about");
  QTest::addColumn<int>("state");
  // clang-format off
  QTest::newRow("main window maximised")    << false << int(Qt::WindowMaximized);
  QTest::newRow("main window fullscreen")   << false << int(Qt::WindowFullScreen);
  QTest::newRow("about window maximised")   << true  << int(Qt::WindowMaximized);
  QTest::newRow("about window fullscreen")  << true  << int(Qt::WindowFullScreen);
  // clang-format on
}

void WaylandTest::statesSetByTheCompositorAreLeft() {
  QFETCH(bool, about);
  QFETCH(int, state);
  window::TForm1 form1;
  window::TForm3 form3(&form1);
  form1.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form1));
  // A headless compositor has no keyboard to give the focus with: the
  // number comes in as an assistive tool's edit, which converts as typing.
  support::FormEdit(&form1, 2)->replaceText(0, 0, QStringLiteral("255"));
  const QStringList texts = support::FormTexts(&form1);
  QCOMPARE(texts, (QStringList{"FF", "255", "377", "11111111"}));
  QWidget* window = &form1;
  if (about) {
    form3.ShowAbout();
    QVERIFY(QTest::qWaitForWindowExposed(&form3));
    window = &form3;
  }
  const QSize size = window->size();
  const QSize minimum = window->minimumSize(), maximum = window->maximumSize();

  window->windowHandle()->setWindowStates(Qt::WindowStates(state));
  // The compositor's answer: the window takes the state, then leaves it.
  QTRY_VERIFY(window->windowHandle()->windowStates() & Qt::WindowStates(state));
  QTRY_VERIFY((window->windowHandle()->windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen)) == 0);
  QTRY_COMPARE(window->size(), size);
  // Held at its size again, and the number is still there.
  QTRY_COMPARE(window->maximumSize(), maximum);
  QCOMPARE(window->minimumSize(), minimum);
  QCOMPARE(support::FormTexts(&form1), texts);
  // A frame drawn after it all reaches the compositor: the connection lives.
  form1.update();
  QTest::qWait(200);
  QVERIFY(form1.isVisible());
}

// Wayland has no way for a client to stay above others: Ctrl+T's flag is
// kept and reported, the compositor stacks the window as it likes, and the
// window lives on with its number.
void WaylandTest::stayOnTopKeepsTheWindow() {
  window::TForm1 form1;
  form1.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form1));
  support::FormEdit(&form1, 4)->replaceText(0, 0, QStringLiteral("1010"));
  QWindow* handle = form1.windowHandle();
  for (const bool on : {true, false, true}) {
    form1.SetStaysOnTop(on);
    QCOMPARE(form1.StaysOnTop(), on);
    QTest::qWait(100);
    QCOMPARE(form1.windowHandle(), handle);
    QVERIFY(form1.isVisible());
  }
  QCOMPARE(support::FormTexts(&form1), (QStringList{"A", "10", "12", "1010"}));
}

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  window::SetUpApplication();
  WaylandTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "wayland_test.moc"
