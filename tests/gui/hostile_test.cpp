// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile input on the real window: pastes of foreign text of every kind,
// a ten-million-character paste, and a conversion that fails. Runs headless:
// QT_QPA_PLATFORM=offscreen.
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QTest>
#include <QToolTip>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "convert/radix.h"
#include "convert/threads.h"
#include "tests/support/field_texts.h"
#include "tests/support/form_fields.h"
#include "window/application.h"
#include "window/converter_form.h"
#include "window/number_field.h"

namespace {

// Foreign text: Cyrillic letters, emoji, NUL, tabs and newlines, right-to-left
// marks, full-width digits, signs and separators. No digit of any base.
QString Junk() {
  return QString::fromUtf8("АБв \xF0\x9F\x98\x80") + QChar(u'\0') +
         QString::fromUtf8("\t\r\n\u200F\u202E１２３-+.,_'~");
}

// Everything but the source shows the conversion of the source's text.
QStringList Expected(int source, const std::string& kept) {
  QStringList texts;
  for (const std::string& text : field_texts::Expected(source, kept)) texts << QString::fromStdString(text);
  return texts;
}

// BinToOct that throws while `failing` is set.
bool failing = false;
std::string BinToOctOrThrow(std::string_view text) {
  if (failing) throw std::runtime_error("octal conversion failed");
  return convert::BinToOct(text);
}

// DecToBin that notes whether the busy pointer was up while it ran.
bool busyDuringChange = false;
void NoteThePointer() {
  const QCursor* cursor = QGuiApplication::overrideCursor();
  busyDuringChange = cursor != nullptr && cursor->shape() == Qt::WaitCursor;
}
}  // namespace

class HostileInputTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { Open(fields::Conversions::Standard()); }
  void cleanup() {
    form_.reset();
    QToolTip::hideText();
  }

  void hostilePaste_data();
  void hostilePaste();
  void tenMillionCharacterPaste();
  void failingConversionKeepsTheFields();
  void busyPointerForLongChanges_data();
  void busyPointerForLongChanges();
  void outOfMemoryIsAMessage_data();
  void outOfMemoryIsAMessage();
  void copyOutOfMemoryIsAMessage_data();
  void copyOutOfMemoryIsAMessage();
  void otherProgramsReadingOutOfMemoryGetNothing();

 private:
  void Open(fields::Conversions conversions) {
    form_ = std::make_unique<window::TForm1>(nullptr, conversions);
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  }
  window::NumberField* Edit(int field) { return support::FormEdit(form_.get(), field); }
  QStringList Texts() { return support::FormTexts(form_.get()); }
  void Paste(int field, const QString& text) {
    QTest::mouseClick(Edit(field), Qt::LeftButton);
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(Edit(field), Qt::Key_V, Qt::ControlModifier);
    QVERIFY(support::WaitForJobs(form_.get()));
  }

  std::unique_ptr<window::TForm1> form_;
};

void HostileInputTest::hostilePaste_data() {
  QTest::addColumn<int>("field");
  QTest::addColumn<QString>("kept");
  // clang-format off
  QTest::newRow("hexadecimal keeps 0-9 and A-F, lower case raised") << 1 << "01A2F0B9";
  QTest::newRow("decimal keeps 0-9") << 2 << "01209";
  QTest::newRow("octal keeps 0-7") << 3 << "0120";
  QTest::newRow("binary keeps 0 and 1") << 4 << "010";
  // clang-format on
}

void HostileInputTest::hostilePaste() {
  QFETCH(int, field);
  QFETCH(QString, kept);
  const QString hostile = "0x" + Junk() + "1a" + QString::fromUtf8("Б") + "2F" + Junk() + "0b9";
  Paste(field, hostile);
  QCOMPARE(Texts(), Expected(field, kept.toStdString()));
  QCOMPARE(Edit(field)->cursorPosition(), kept.size());
}

// A paste far beyond a line edit's default limit of 32,767 characters is
// filtered whole: nothing is cut off, and only the digits survive.
void HostileInputTest::tenMillionCharacterPaste() {
  QString text;
  const QString junk = Junk();
  text.reserve(10'000'000 + junk.size() + 1);
  while (text.size() < 10'000'000) text += junk;
  text += QLatin1Char('7');
  text.prepend(QLatin1Char('1'));
  Paste(2, text);
  QCOMPARE(Texts(), Expected(2, "17"));
}

// A conversion that throws leaves the program running and refuses the change:
// the field takes the keystroke back, the outputs keep the last good
// conversion, and the user is told.
void HostileInputTest::failingConversionKeepsTheFields() {
  fields::Conversions conversions = fields::Conversions::Standard();
  conversions.BinToOct = &BinToOctOrThrow;
  Open(conversions);
  failing = false;
  QTest::mouseClick(Edit(2), Qt::LeftButton);
  QTest::keyClicks(Edit(2), "255");
  QCOMPARE(Texts(), Expected(2, "255"));

  failing = true;
  QTest::ignoreMessage(QtWarningMsg, "Число не преобразовано, изменение отменено: octal conversion failed");
  QTest::keyClick(Edit(2), '5');
  failing = false;
  QCOMPARE(Texts(), Expected(2, "255"));
  QCOMPARE(Edit(2)->cursorPosition(), 3);
  QTRY_VERIFY(QToolTip::isVisible());
  QVERIFY(QToolTip::text().contains("octal conversion failed"));

  QTest::keyClick(Edit(2), '5');
  QCOMPARE(Texts(), Expected(2, "2555"));
}

void HostileInputTest::busyPointerForLongChanges_data() {
  QTest::addColumn<int>("digits");
  QTest::addColumn<bool>("busy");
  // clang-format off
  QTest::newRow("a short paste: no busy pointer") << 1'000 << false;
  QTest::newRow("over a million digits: busy while changing") << 1'000'001 << true;
  // clang-format on
}

// The pointer shows busy while a long change is made (its conversion runs
// beside the window), and is itself again once the window has painted it.
void HostileInputTest::busyPointerForLongChanges() {
  QFETCH(int, digits);
  QFETCH(bool, busy);
  Open(fields::Conversions::Standard());
  busyDuringChange = false;
  connect(Edit(2), &window::NumberField::textChanged, this, &NoteThePointer);
  Paste(2, QString(digits, QLatin1Char('9')));
  QCOMPARE(busyDuringChange, busy);
  QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
  QCOMPARE(Edit(2)->Text().size(), std::size_t(digits));
}

namespace {

// The address space this process uses now, in bytes.
rlim_t AddressSpace() {
  std::ifstream statm("/proc/self/statm");
  rlim_t pages = 0;
  statm >> pages;
  return pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

// Limits the address space to what is in use plus `headroom` bytes for the
// fixture's life, then lifts the limit again.
class AddressSpaceLimit {
 public:
  explicit AddressSpaceLimit(rlim_t headroom) {
    getrlimit(RLIMIT_AS, &saved_);
    rlimit limited = saved_;
    limited.rlim_cur = AddressSpace() + headroom;
    setrlimit(RLIMIT_AS, &limited);
  }
  ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &saved_); }

 private:
  rlimit saved_{};
};

}  // namespace

void HostileInputTest::outOfMemoryIsAMessage_data() {
  QTest::addColumn<int>("field");
  // Address space left for the paste, in MiB.
  QTest::addColumn<int>("headroom");
  QTest::addColumn<QString>("message");
  // The paste's 10 MB of bytes fit, its conversions do not: the change is
  // made, then refused.
  const QString refused = "Недостаточно памяти: число не преобразовано, изменение отменено.";
  // clang-format off
  QTest::newRow("hexadecimal: conversion refused") << 1 << 24 << refused;
  QTest::newRow("decimal: conversion refused") << 2 << 24 << refused;
  QTest::newRow("octal: conversion refused") << 3 << 24 << refused;
  QTest::newRow("binary: conversion refused") << 4 << 24 << refused;
  // clang-format on
  // Not even the paste's bytes fit: the field's own guard stops it.
  const QString notDone = "Недостаточно памяти: действие не выполнено.";
  // clang-format off
  QTest::newRow("decimal: paste not made") << 2 << 9 << notDone;
  QTest::newRow("binary: paste not made") << 4 << 9 << notDone;
  // clang-format on
}

// Ten million digits pasted when the address space left is short: a message
// instead of a crash, the pasted field back at its number with its caret and
// undo, the four fields agreeing, and the window going on working.
void HostileInputTest::outOfMemoryIsAMessage() {
#if defined(__SANITIZE_ADDRESS__)
  QSKIP("AddressSanitizer reserves address space of its own");
#endif
  QFETCH(int, field);
  QFETCH(int, headroom);
  QFETCH(QString, message);
  QTest::mouseClick(Edit(field), Qt::LeftButton);
  QTest::keyClicks(Edit(field), "1");
  const QStringList before = Texts();
  QCOMPARE(before, Expected(field, "1"));
  QGuiApplication::clipboard()->setText(QString(10'000'000, QLatin1Char('1')));
  {
    QTest::ignoreMessage(QtWarningMsg, message.toUtf8().constData());
    const AddressSpaceLimit limit(rlim_t(headroom) << 20);
    QTest::keyClick(Edit(field), Qt::Key_V, Qt::ControlModifier);
    // A long paste converts as a job: the limit holds until it is done.
    QVERIFY(support::WaitForJobs(form_.get()));
  }
  QTRY_COMPARE(QToolTip::text(), message);
  QVERIFY(QToolTip::isVisible());
  QCOMPARE(Texts(), before);
  QCOMPARE(Edit(field)->cursorPosition(), 1);
  QVERIFY(!Edit(field)->hasSelectedText());
  QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
  // The typed "1" is still the step to undo.
  QTest::keyClick(Edit(field), Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(Edit(field)->text(), QString());

  QGuiApplication::clipboard()->clear();
  QTest::keyClicks(Edit(field), "10");
  QCOMPARE(Texts(), Expected(field, "10"));
}

enum class Copy { kCopy, kCut, kCopyAllFour, kCopyWithPrefix };

void HostileInputTest::copyOutOfMemoryIsAMessage_data() {
  QTest::addColumn<int>("copy");
  // clang-format off
  QTest::newRow("Ctrl+C") << int(Copy::kCopy);
  QTest::newRow("Ctrl+X copies first, so it cuts nothing") << int(Copy::kCut);
  QTest::newRow("Копировать все четыре") << int(Copy::kCopyAllFour);
  QTest::newRow("Копировать с префиксом") << int(Copy::kCopyWithPrefix);
  // clang-format on
}

// A copy of a long number that does not fit in memory: a message, the
// clipboard and the four fields as they were, and the pointer itself again.
void HostileInputTest::copyOutOfMemoryIsAMessage() {
#if defined(__SANITIZE_ADDRESS__)
  QSKIP("AddressSanitizer reserves address space of its own");
#endif
  QFETCH(int, copy);
  window::NumberField* hex = Edit(1);
  QTest::mouseClick(hex, Qt::LeftButton);
  Paste(1, QString(4'000'000, QLatin1Char('F')));
  QTest::keyClick(hex, Qt::Key_A, Qt::ControlModifier);
  const QStringList before = Texts();
  QGuiApplication::clipboard()->setText(QStringLiteral("clipboard"));
  std::unique_ptr<QMenu> menu;
  QAction* prefixed = nullptr;
  if (Copy(copy) == Copy::kCopyWithPrefix) {
    menu.reset(hex->createContextMenu());
    emit hex->contextMenuAboutToShow(menu.get());
    for (QAction* action : menu->actions()) {
      if (action->text() == QStringLiteral("Копировать с префиксом")) prefixed = action;
    }
    QVERIFY(prefixed != nullptr);
  }

  const QString message = "Недостаточно памяти: действие не выполнено.";
  QTest::ignoreMessage(QtWarningMsg, message.toUtf8().constData());
  {
    const AddressSpaceLimit limit(2u << 20);
    switch (Copy(copy)) {
      case Copy::kCopy: QTest::keyClick(hex, Qt::Key_C, Qt::ControlModifier); break;
      case Copy::kCut: QTest::keyClick(hex, Qt::Key_X, Qt::ControlModifier); break;
      case Copy::kCopyAllFour: QTest::keyClick(hex, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier); break;
      case Copy::kCopyWithPrefix: prefixed->trigger(); break;
    }
  }
  QTRY_COMPARE(QToolTip::text(), message);
  QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("clipboard"));
  QCOMPARE(Texts(), before);
  QVERIFY(hex->hasSelectedText());
  QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

// Another program asks for the text of "Копировать все четыре" when it no
// longer fits in memory: the toolkit asks outside any user action, so the
// asking program gets nothing, the window says so once, on its next turn,
// and the bytes stay for a later request.
void HostileInputTest::otherProgramsReadingOutOfMemoryGetNothing() {
#if defined(__SANITIZE_ADDRESS__)
  QSKIP("AddressSanitizer reserves address space of its own");
#endif
  window::NumberField* hex = Edit(1);
  Paste(1, QString(4'000'000, QLatin1Char('F')));
  QTest::keyClick(hex, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  const QStringList before = Texts();
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  QVERIFY(mime != nullptr);

  const QString message = "Недостаточно памяти: действие не выполнено.";
  QTest::ignoreMessage(QtWarningMsg, message.toUtf8().constData());
  QTest::failOnWarning(QRegularExpression("Недостаточно памяти"));
  {
    const AddressSpaceLimit limit(2u << 20);
    // As the desktop's clipboard code asks: bytes, then text, twice.
    for (int request = 0; request < 2; ++request) {
      QVERIFY(mime->data(QStringLiteral("text/plain")).isEmpty());
      QVERIFY(mime->text().isEmpty());
    }
  }
  QTRY_COMPARE(QToolTip::text(), message);
  QCOMPARE(Texts(), before);
  QCOMPARE(mime->text(), "16: " + before[0] + "\n10: " + before[1] + "\n8: " + before[2] + "\n2: " + before[3]);
}

int main(int argc, char* argv[]) {
  // Large blocks always get mappings of their own, returned when freed, so
  // that the address space in use is what the program holds: otherwise
  // glibc raises the threshold after the first large free, and a later
  // limit would count freed heap as room.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  // One heap for every thread: the job thread's own arena would keep room
  // that only it can use, counted as free by a later limit.
  mallopt(M_ARENA_MAX, 1);
  // Conversions on the job thread alone: oneTBB's workers start and end on
  // their own schedule, and a stack let go while a limit is in force would
  // count as room for the allocation that must fail.
  convert::SetConversionThreads(1);
  QApplication application(argc, argv);
  window::SetUpApplication();
  HostileInputTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "hostile_test.moc"
