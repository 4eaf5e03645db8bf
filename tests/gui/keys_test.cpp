// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's keys and the commands the fields' context menus add:
// jumps between the fields, copies of all four texts and of one with its
// base prefix, staying on top. Runs headless: QT_QPA_PLATFORM=offscreen.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QWindow>
#include <map>
#include <memory>
#include <vector>

#include "tests/support/field_texts.h"
#include "tests/support/form_fields.h"
#include "window/application.h"
#include "window/converter_form.h"
#include "window/number_field.h"

namespace {

using window::NumberField;
using window::TForm1;

// Fields top to bottom: hexadecimal, decimal, octal, binary (activeEdit 1..4).
const char* const kBaseNames[] = {"hexadecimal", "decimal", "octal", "binary"};
const Qt::Key kJumpKeys[] = {Qt::Key_H, Qt::Key_D, Qt::Key_O, Qt::Key_B};

// A key as X11 delivers it on a Russian layout: the Cyrillic letter, with
// the keycode of the key it is on.
struct RussianKey {
  char16_t letter;
  quint32 keycode;
};
// Р, В, Щ and И are on the keys of H, D, O and B.
const RussianKey kRussianJumpKeys[] = {{u'р', 43}, {u'в', 40}, {u'щ', 32}, {u'и', 56}};
const RussianKey kRussianC{u'с', 54};
const RussianKey kRussianT{u'е', 28};
const RussianKey kRussianG{u'п', 42};

// How a command is given.
enum class By { kKeys, kRussianKeys, kContextMenu };

}  // namespace

class KeysTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void jumpKeys_data();
  void jumpKeys();
  void russianLayoutJumps_data();
  void russianLayoutJumps();
  void russianLayoutEditingKeys_data();
  void russianLayoutEditingKeys();
  void tooltipNamesTheJumpKey_data();
  void tooltipNamesTheJumpKey();
  void copyAllFour_data();
  void copyAllFour();
  void copyWithPrefix_data();
  void copyWithPrefix();
  void stayOnTop_data();
  void stayOnTop();
  void stayOnTopChosenBeforeShown();
  void digitGroups_data();
  void digitGroups();

 private:
  NumberField* edit(int number) const { return support::FormEdit(form_.get(), number); }
  QStringList texts() const { return support::FormTexts(form_.get()); }
  // Clicks into the field and types there.
  void type(int field, const QString& keys);
  // Sends the key to the focused field as the shortcut machinery does:
  // returns false when the field takes it as one of its own keys.
  bool pressRussian(RussianKey key, Qt::KeyboardModifiers modifiers);
  // Opens the field's context menu from the keyboard, where a click would
  // also move the focus and the selection.
  QMenu* openContextMenu(NumberField* field);
  QAction* menuItem(QMenu* menu, const QString& text) const;
  // Chooses the item with the keyboard, as a user would.
  void choose(QMenu* menu, QAction* item);

  std::unique_ptr<TForm1> form_;
};

void KeysTest::init() {
  form_ = std::make_unique<TForm1>();
  form_->show();
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
}

void KeysTest::cleanup() {
  if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  form_.reset();
  QGuiApplication::clipboard()->clear();
}

void KeysTest::type(int field, const QString& keys) {
  QTest::mouseClick(edit(field), Qt::LeftButton);
  QTest::keyClicks(edit(field), keys);
}

bool KeysTest::pressRussian(RussianKey key, Qt::KeyboardModifiers modifiers) {
  QWidget* focus = QApplication::focusWidget();
  const QString text(QChar(key.letter));
  const int qtKey = QChar(key.letter).toUpper().unicode();
  QKeyEvent shortcutOverride(QEvent::ShortcutOverride, qtKey, modifiers, key.keycode, 0, 0, text);
  shortcutOverride.ignore();
  QApplication::sendEvent(focus, &shortcutOverride);
  if (shortcutOverride.isAccepted()) return false;
  QKeyEvent press(QEvent::KeyPress, qtKey, modifiers, key.keycode, 0, 0, text);
  QApplication::sendEvent(focus, &press);
  return true;
}

QMenu* KeysTest::openContextMenu(NumberField* field) {
  QContextMenuEvent event(QContextMenuEvent::Keyboard, field->rect().center(),
                          field->mapToGlobal(field->rect().center()));
  QApplication::sendEvent(field, &event);
  return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

QAction* KeysTest::menuItem(QMenu* menu, const QString& text) const {
  for (QAction* action : menu->actions()) {
    if (action->text() == text || action->text().startsWith(text + QLatin1Char('\t'))) return action;
  }
  return nullptr;
}

void KeysTest::choose(QMenu* menu, QAction* item) {
  menu->setActiveAction(item);
  QTest::keyClick(menu, Qt::Key_Return);
  QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
}

// ---- Jumps ---------------------------------------------------------------------

void KeysTest::jumpKeys_data() {
  QTest::addColumn<int>("from");
  QTest::addColumn<int>("to");
  for (int from = 1; from <= 4; ++from) {
    for (int to = 1; to <= 4; ++to) {
      QTest::addRow("%s to %s", kBaseNames[from - 1], kBaseNames[to - 1]) << from << to;
    }
  }
}

// A jump is a focus change only: the target's whole text is selected, it
// becomes the field being edited, and no field is written. The binary
// source has leading zeros that any conversion into it would drop.
void KeysTest::jumpKeys() {
  QFETCH(int, from);
  QFETCH(int, to);

  type(4, QStringLiteral("00011111111"));
  const QStringList before{"0FF", "255", "0377", "00011111111"};
  QCOMPARE(texts(), before);
  QTest::mouseClick(edit(from), Qt::LeftButton);
  QVERIFY(!edit(from)->hasSelectedText());
  std::vector<std::unique_ptr<QSignalSpy>> changes;
  for (int n = 1; n <= 4; ++n) changes.push_back(std::make_unique<QSignalSpy>(edit(n), &NumberField::textChanged));

  QTest::keyClick(edit(from), kJumpKeys[to - 1], Qt::ControlModifier);
  NumberField* target = edit(to);
  QCOMPARE(QApplication::focusWidget(), target);
  QCOMPARE(form_->sync().activeEdit(), to);
  QCOMPARE(target->selectedText(), target->text());
  QCOMPARE(target->selectionStart(), 0);
  QCOMPARE(texts(), before);
  for (const auto& spy : changes) QCOMPARE(spy->count(), 0);

  // The next digit replaces the whole number.
  QTest::keyClicks(target, QStringLiteral("1"));
  QCOMPARE(texts(), (QStringList{"1", "1", "1", "1"}));
}

void KeysTest::russianLayoutJumps_data() {
  QTest::addColumn<int>("from");
  QTest::addColumn<int>("to");
  // clang-format off
  QTest::newRow("Ctrl+Р from binary to hexadecimal") << 4 << 1;
  QTest::newRow("Ctrl+В from hexadecimal to decimal") << 1 << 2;
  QTest::newRow("Ctrl+Щ from decimal to octal") << 2 << 3;
  QTest::newRow("Ctrl+И from octal to binary") << 3 << 4;
  // clang-format on
}

// Only Cyrillic letters on the keyboard: the key's place says which jump.
void KeysTest::russianLayoutJumps() {
  QFETCH(int, from);
  QFETCH(int, to);

  type(2, QStringLiteral("255"));
  QTest::mouseClick(edit(from), Qt::LeftButton);
  QVERIFY(pressRussian(kRussianJumpKeys[to - 1], Qt::ControlModifier));
  QCOMPARE(QApplication::focusWidget(), edit(to));
  QCOMPARE(form_->sync().activeEdit(), to);
  QCOMPARE(edit(to)->selectedText(), edit(to)->text());
  QCOMPARE(texts(), (QStringList{"FF", "255", "377", "11111111"}));

  // Without Ctrl the letter is the field's, typed (and filtered out).
  QVERIFY(!pressRussian(kRussianJumpKeys[from - 1], Qt::NoModifier));
}

void KeysTest::russianLayoutEditingKeys_data() {
  QTest::addColumn<QString>("letters");
  QTest::addColumn<QString>("number");
  QTest::addColumn<QString>("clipboard");
  // Each letter pressed with Ctrl on a Russian layout; upper case adds
  // Shift. Ф, С, Ч, М, Я and Н are on the keys of A, C, X, V, Z and Y.
  // clang-format off
  QTest::newRow("Ctrl+Ф selects all, Ctrl+С copies") << "фс" << "12345" << "12345";
  QTest::newRow("Ctrl+Ч cuts") << "фч" << "" << "12345";
  QTest::newRow("Ctrl+М pastes") << "м" << "1234567" << "67";
  QTest::newRow("Ctrl+Я undoes") << "я" << "" << "67";
  QTest::newRow("Ctrl+Н redoes") << "ян" << "12345" << "67";
  QTest::newRow("Ctrl+Shift+Я redoes") << "яЯ" << "12345" << "67";
  // clang-format on
}

// Only Cyrillic letters on the keyboard: the editing keys work by where
// they are, as the window's jump keys do.
void KeysTest::russianLayoutEditingKeys() {
  QFETCH(QString, letters);
  QFETCH(QString, number);
  QFETCH(QString, clipboard);
  const std::map<QChar, quint32> keycodes{{u'ф', 38}, {u'с', 54}, {u'ч', 53}, {u'м', 55}, {u'я', 52}, {u'н', 29}};

  type(2, QStringLiteral("12345"));
  QGuiApplication::clipboard()->setText(QStringLiteral("67"));
  for (const QChar letter : letters) {
    const Qt::KeyboardModifiers modifiers =
        letter.isUpper() ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier;
    // The field claims the key before any shortcut sees it, then handles it.
    const RussianKey key{letter.toLower().unicode(), keycodes.at(letter.toLower())};
    QVERIFY2(!pressRussian(key, modifiers), qPrintable(QString(letter)));
    const QString text(letter);
    QKeyEvent press(QEvent::KeyPress, letter.toUpper().unicode(), modifiers, key.keycode, 0, 0, text);
    QApplication::sendEvent(edit(2), &press);
  }
  QStringList expected;
  for (const std::string& text : field_texts::Expected(2, number.toStdString())) {
    expected << QString::fromStdString(text);
  }
  QCOMPARE(texts(), expected);
  QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
}

void KeysTest::tooltipNamesTheJumpKey_data() {
  QTest::addColumn<int>("field");
  QTest::addColumn<QString>("hint");
  // clang-format off
  QTest::newRow("hexadecimal") << 1 << "Перейти сюда: Ctrl+H";
  QTest::newRow("decimal") << 2 << "Перейти сюда: Ctrl+D";
  QTest::newRow("octal") << 3 << "Перейти сюда: Ctrl+O";
  QTest::newRow("binary") << 4 << "Перейти сюда: Ctrl+B";
  // clang-format on
}

void KeysTest::tooltipNamesTheJumpKey() {
  QFETCH(int, field);
  QFETCH(QString, hint);
  NumberField* target = edit(field);
  QHelpEvent help(QEvent::ToolTip, target->rect().center(), target->mapToGlobal(target->rect().center()));
  QApplication::sendEvent(target, &help);
  QTRY_VERIFY(QToolTip::isVisible());
  QVERIFY2(QToolTip::text().contains(hint), qPrintable(QToolTip::text()));
  QToolTip::hideText();
}

// ---- Copies ----------------------------------------------------------------------

void KeysTest::copyAllFour_data() {
  QTest::addColumn<int>("source");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<int>("by");
  QTest::addColumn<QString>("expected");

  // clang-format off
  QTest::newRow("empty fields, Ctrl+Shift+C") << 2 << "" << int(By::kKeys) << "16: \n10: \n8: \n2: ";
  QTest::newRow("255 typed in decimal, Ctrl+Shift+C")
      << 2 << "255" << int(By::kKeys) << "16: FF\n10: 255\n8: 377\n2: 11111111";
  QTest::newRow("binary with leading zeros kept as shown, context menu")
      << 4 << "000101" << int(By::kContextMenu) << "16: 05\n10: 5\n8: 05\n2: 000101";
  // clang-format on
  // Emptying the binary field shows 0 in decimal only.
  // clang-format off
  QTest::newRow("empty fields around a 0, Ctrl+Shift+С on a Russian layout")
      << 4 << "1\b" << int(By::kRussianKeys) << "16: \n10: 0\n8: \n2: ";
  // clang-format on
}

void KeysTest::copyAllFour() {
  QFETCH(int, source);
  QFETCH(QString, typed);
  QFETCH(int, by);
  QFETCH(QString, expected);

  type(source, typed);
  const QStringList before = texts();
  QGuiApplication::clipboard()->setText(QStringLiteral("stale"));
  switch (By(by)) {
    case By::kKeys: QTest::keyClick(edit(source), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier); break;
    case By::kRussianKeys: QVERIFY(pressRussian(kRussianC, Qt::ControlModifier | Qt::ShiftModifier)); break;
    case By::kContextMenu: {
      QMenu* menu = openContextMenu(edit(source));
      QVERIFY(menu != nullptr);
      QAction* item = menuItem(menu, QStringLiteral("Копировать все четыре"));
      QVERIFY(item != nullptr);
      QVERIFY(item->text().endsWith(QStringLiteral("\tCtrl+Shift+C")));
      choose(menu, item);
      break;
    }
  }
  QCOMPARE(QGuiApplication::clipboard()->text(), expected);
  QCOMPARE(texts(), before);
  QCOMPARE(QApplication::focusWidget(), edit(source));
}

void KeysTest::copyWithPrefix_data() {
  QTest::addColumn<int>("source");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<int>("field");
  // Selection in the menu's field, -1 for none.
  QTest::addColumn<int>("selectionStart");
  QTest::addColumn<int>("selectionLength");
  // A null string: the item is disabled.
  QTest::addColumn<QString>("expected");

  // clang-format off
  QTest::newRow("hexadecimal gets 0x") << 1 << "ff" << 1 << -1 << 0 << "0xFF";
  QTest::newRow("decimal is bare digits") << 2 << "255" << 2 << -1 << 0 << "255";
  QTest::newRow("octal gets 0o") << 2 << "255" << 3 << -1 << 0 << "0o377";
  QTest::newRow("binary keeps its leading zeros") << 4 << "000101" << 4 << -1 << 0 << "0b000101";
  QTest::newRow("only the selection of the binary source") << 4 << "000101" << 4 << 2 << 3 << "0b010";
  QTest::newRow("a selection in an output field") << 2 << "4095" << 1 << 1 << 2 << "0xFF";
  QTest::newRow("empty field: nothing to copy") << 2 << "255" << 2 << -1 << 0 << QString();
  // clang-format on
}

void KeysTest::copyWithPrefix() {
  QFETCH(int, source);
  QFETCH(QString, typed);
  QFETCH(int, field);
  QFETCH(int, selectionStart);
  QFETCH(int, selectionLength);
  QFETCH(QString, expected);

  type(source, typed);
  if (expected.isNull()) {
    edit(source)->selectAll();
    QTest::keyClick(edit(source), Qt::Key_Delete);
  }
  NumberField* target = edit(field);
  if (selectionStart >= 0) {
    target->select(selectionStart, selectionStart + selectionLength);
  } else {
    target->deselect();
  }
  const QStringList before = texts();
  QGuiApplication::clipboard()->setText(QStringLiteral("stale"));

  QMenu* menu = openContextMenu(target);
  QVERIFY(menu != nullptr);
  QAction* item = menuItem(menu, QStringLiteral("Копировать с префиксом"));
  QVERIFY(item != nullptr);
  QCOMPARE(item->isEnabled(), !expected.isNull());
  if (expected.isNull()) {
    menu->close();
    return;
  }
  choose(menu, item);
  QCOMPARE(QGuiApplication::clipboard()->text(), expected);
  QCOMPARE(texts(), before);
}

// ---- Stay on top ------------------------------------------------------------------

void KeysTest::stayOnTop_data() {
  QTest::addColumn<int>("by");
  // clang-format off
  QTest::newRow("Ctrl+T") << int(By::kKeys);
  QTest::newRow("Ctrl+Е on a Russian layout") << int(By::kRussianKeys);
  QTest::newRow("context menu") << int(By::kContextMenu);
  // clang-format on
}

// On and off again, the window keeps its place, size, focus, selection and
// texts, and the menu item shows the state. The binary source's leading
// zeros would go with any conversion into it.
void KeysTest::stayOnTop() {
  QFETCH(int, by);

  form_->setGeometry(300, 200, 400, TForm1::kClientHeight);
  QTRY_COMPARE(form_->geometry(), QRect(300, 200, 400, TForm1::kClientHeight));
  type(4, QStringLiteral("000101"));
  NumberField* octal = edit(3);
  QTest::mouseClick(octal, Qt::LeftButton);
  QTest::keyClick(octal, Qt::Key_Home);
  QTest::keyClick(octal, Qt::Key_Right, Qt::ShiftModifier);
  const QRect geometry = form_->geometry();
  const QStringList before = texts();

  for (const bool on : {true, false}) {
    switch (By(by)) {
      case By::kKeys: QTest::keyClick(octal, Qt::Key_T, Qt::ControlModifier); break;
      case By::kRussianKeys: QVERIFY(pressRussian(kRussianT, Qt::ControlModifier)); break;
      case By::kContextMenu: {
        QMenu* menu = openContextMenu(octal);
        QVERIFY(menu != nullptr);
        QAction* item = menuItem(menu, QStringLiteral("Поверх всех окон"));
        QVERIFY(item != nullptr);
        QVERIFY(item->isCheckable());
        QCOMPARE(item->isChecked(), !on);
        QVERIFY(item->text().endsWith(QStringLiteral("\tCtrl+T")));
        choose(menu, item);
        break;
      }
    }
    QCOMPARE(form_->windowFlags().testFlag(Qt::WindowStaysOnTopHint), on);
    QCOMPARE(form_->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint), on);
    QVERIFY(form_->isActiveWindow());
    QCOMPARE(form_->geometry(), geometry);
    QCOMPARE(QApplication::focusWidget(), octal);
    QCOMPARE(form_->sync().activeEdit(), 3);
    QCOMPARE(octal->selectedText(), QStringLiteral("0"));
    QCOMPARE(octal->cursorPosition(), 1);
    QCOMPARE(texts(), before);
  }
}

// The native window made when the window is first shown takes the choice.
void KeysTest::stayOnTopChosenBeforeShown() {
  TForm1 hidden;
  hidden.SetStaysOnTop(true);
  hidden.show();
  QVERIFY(QTest::qWaitForWindowExposed(&hidden));
  QVERIFY(hidden.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
}

// ---- Digit groups -----------------------------------------------------------------

void KeysTest::digitGroups_data() {
  QTest::addColumn<int>("by");
  // clang-format off
  QTest::newRow("Ctrl+G") << int(By::kKeys);
  QTest::newRow("Ctrl+П on a Russian layout") << int(By::kRussianKeys);
  QTest::newRow("context menu") << int(By::kContextMenu);
  // clang-format on
}

// Off at start; on and off again in all four fields at once, by the key or
// any field's menu, leaving texts, focus and selection as they were.
void KeysTest::digitGroups() {
  QFETCH(int, by);

  type(2, QStringLiteral("123456789"));
  NumberField* decimal = edit(2);
  QTest::keyClick(decimal, Qt::Key_Left, Qt::ShiftModifier);
  const QStringList before = texts();
  const auto groups = [this] {
    return QList<std::size_t>{edit(1)->digitGroups(), edit(2)->digitGroups(), edit(3)->digitGroups(),
                              edit(4)->digitGroups()};
  };
  QVERIFY(!form_->DigitGrouping());
  QCOMPARE(groups(), (QList<std::size_t>{0, 0, 0, 0}));

  for (const bool on : {true, false}) {
    switch (By(by)) {
      case By::kKeys: QTest::keyClick(decimal, Qt::Key_G, Qt::ControlModifier); break;
      case By::kRussianKeys: QVERIFY(pressRussian(kRussianG, Qt::ControlModifier)); break;
      case By::kContextMenu: {
        QMenu* menu = openContextMenu(edit(on ? 4 : 1));
        QVERIFY(menu != nullptr);
        QAction* item = menuItem(menu, QStringLiteral("Группировать цифры"));
        QVERIFY(item != nullptr);
        QVERIFY(item->isCheckable());
        QCOMPARE(item->isChecked(), !on);
        QVERIFY(item->text().endsWith(QStringLiteral("\tCtrl+G")));
        choose(menu, item);
        break;
      }
    }
    QCOMPARE(form_->DigitGrouping(), on);
    const QList<std::size_t> expected = on ? QList<std::size_t>{4, 3, 3, 4} : QList<std::size_t>{0, 0, 0, 0};
    QCOMPARE(groups(), expected);
    QCOMPARE(QApplication::focusWidget(), decimal);
    QCOMPARE(decimal->selectedText(), QStringLiteral("9"));
    QCOMPARE(texts(), before);
  }
}

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  window::SetUpApplication();
  KeysTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "keys_test.moc"
