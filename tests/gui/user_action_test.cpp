// SPDX-License-Identifier: GPL-3.0-or-later
// The guard around user actions: whatever an action throws stops there and
// becomes a sentence for the user naming it, and a number field whose change
// fails that way goes back to its text before the change.
#include <QApplication>
#include <QTest>
#include <functional>
#include <new>
#include <stdexcept>

#include "window/application.h"
#include "window/number_field.h"
#include "window/user_action.h"

namespace {

struct NotAnException {};

}  // namespace

Q_DECLARE_METATYPE(std::function<void()>)

class UserActionTest : public QObject {
  Q_OBJECT

 private slots:
  void anExceptionBecomesASentence_data();
  void anExceptionBecomesASentence();
  void aQuietActionTellsNothing();
  void aFailingTellStopsHereToo();
  void aFieldChangeThatThrowsIsTakenBack();
};

void UserActionTest::anExceptionBecomesASentence_data() {
  QTest::addColumn<std::function<void()>>("action");
  QTest::addColumn<QString>("told");
  // clang-format off
  QTest::newRow("memory ran out") << std::function<void()>([] { throw std::bad_alloc(); })
                                  << QStringLiteral("Недостаточно памяти: действие не выполнено.");
  QTest::newRow("a standard exception, named with its message")
      << std::function<void()>([] { throw std::runtime_error("boom"); })
      << QStringLiteral("Ошибка (std::runtime_error: boom): действие не выполнено.");
  QTest::newRow("a standard exception of another kind")
      << std::function<void()>([] { throw std::out_of_range("index 7"); })
      << QStringLiteral("Ошибка (std::out_of_range: index 7): действие не выполнено.");
  QTest::newRow("anything else, named by its type") << std::function<void()>([] { throw NotAnException(); })
                                                    << QStringLiteral("Ошибка ((anonymous namespace)::NotAnException): действие не выполнено.");
  QTest::newRow("a plain value") << std::function<void()>([] { throw 42; })
                                 << QStringLiteral("Ошибка (int): действие не выполнено.");
  // clang-format on
}

void UserActionTest::anExceptionBecomesASentence() {
  QFETCH(std::function<void()>, action);
  QFETCH(QString, told);
  QStringList messages;
  QVERIFY(!window::RunUserAction(action, [&](const QString& message) { messages << message; }));
  QCOMPARE(messages, QStringList{told});
}

void UserActionTest::aQuietActionTellsNothing() {
  bool ran = false;
  int told = 0;
  QVERIFY(window::RunUserAction([&] { ran = true; }, [&](const QString&) { ++told; }));
  QVERIFY(ran);
  QCOMPARE(told, 0);
}

void UserActionTest::aFailingTellStopsHereToo() {
  QVERIFY(!window::RunUserAction([] { throw std::logic_error("first"); },
                                 [](const QString&) { throw std::logic_error("second"); }));
}

// A handler of the field's change that throws: the typed digit is taken
// back as a refused change is, and the field tells what stopped it.
void UserActionTest::aFieldChangeThatThrowsIsTakenBack() {
  window::NumberField field;
  field.SetText("12");
  field.show();
  QVERIFY(QTest::qWaitForWindowActive(&field));
  int changes = 0;
  connect(&field, &window::NumberField::textChanged, &field, [&] {
    if (++changes == 1) throw std::logic_error("handler failed");
  });
  QStringList told;
  connect(&field, &window::NumberField::actionFailed, &field, [&](const QString& message) { told << message; });
  QTest::keyClick(&field, Qt::Key_3);
  QCOMPARE(told, QStringList{QStringLiteral("Ошибка (std::logic_error: handler failed): действие не выполнено.")});
  QCOMPARE(field.text(), QStringLiteral("12"));
  QCOMPARE(field.cursorPosition(), 2);
  QVERIFY(!field.isUndoAvailable());
  // The field goes on working.
  QTest::keyClick(&field, Qt::Key_3);
  QCOMPARE(field.text(), QStringLiteral("123"));
}

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  window::SetUpApplication();
  UserActionTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "user_action_test.moc"
