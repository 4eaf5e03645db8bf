// Hostile input on the real window: pastes of foreign text of every kind,
// a ten-million-character paste, and a conversion that fails. Runs headless:
// QT_QPA_PLATFORM=offscreen.
#include <QApplication>
#include <QClipboard>
#include "window/number_field.h"
#include <QTest>
#include <QToolTip>
#include <memory>
#include <stdexcept>
#include <string>

#include "convert/radix.h"
#include "field_texts.h"
#include "window/application.h"
#include "window/converter_form.h"

namespace {

const char* const kEditNames[] = {"Edit1", "Edit2", "Edit3", "Edit5"};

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

}  // namespace

class HostileInputTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { Open(fields::Conversions::Standard()); }
  void cleanup() { form_.reset(); }

  void hostilePaste_data();
  void hostilePaste();
  void tenMillionCharacterPaste();
  void failingConversionKeepsTheFields();

 private:
  void Open(fields::Conversions conversions) {
    form_ = std::make_unique<window::TForm1>(nullptr, conversions);
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  }
  window::NumberField* Edit(int field) { return form_->findChild<window::NumberField*>(QLatin1String(kEditNames[field - 1])); }
  QStringList Texts() {
    QStringList texts;
    for (int field = 1; field <= 4; ++field) texts << Edit(field)->text();
    return texts;
  }
  void Paste(int field, const QString& text) {
    QTest::mouseClick(Edit(field), Qt::LeftButton);
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(Edit(field), Qt::Key_V, Qt::ControlModifier);
  }

  std::unique_ptr<window::TForm1> form_;
};

void HostileInputTest::hostilePaste_data() {
  QTest::addColumn<int>("field");
  QTest::addColumn<QString>("kept");
  QTest::newRow("hexadecimal keeps 0-9 and A-F, lower case raised") << 1 << "01A2F0B9";
  QTest::newRow("decimal keeps 0-9") << 2 << "01209";
  QTest::newRow("octal keeps 0-7") << 3 << "0120";
  QTest::newRow("binary keeps 0 and 1") << 4 << "010";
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

// A conversion that throws leaves the program running, the outputs as the
// last good conversion wrote them, and tells the user.
void HostileInputTest::failingConversionKeepsTheFields() {
  fields::Conversions conversions = fields::Conversions::Standard();
  conversions.BinToOct = &BinToOctOrThrow;
  Open(conversions);
  failing = false;
  QTest::mouseClick(Edit(2), Qt::LeftButton);
  QTest::keyClicks(Edit(2), "255");
  QCOMPARE(Texts(), Expected(2, "255"));

  failing = true;
  QTest::ignoreMessage(QtWarningMsg, "Число не преобразовано: octal conversion failed");
  QTest::keyClick(Edit(2), '5');
  failing = false;
  QCOMPARE(Texts(), (QStringList{"FF", "2555", "377", "11111111"}));
  QTRY_VERIFY(QToolTip::isVisible());
  QVERIFY(QToolTip::text().contains("octal conversion failed"));

  QTest::keyClick(Edit(2), '5');
  QCOMPARE(Texts(), Expected(2, "25555"));
}

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  window::SetUpApplication();
  HostileInputTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "hostile_test.moc"
