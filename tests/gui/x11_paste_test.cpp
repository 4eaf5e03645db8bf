// SPDX-License-Identifier: GPL-3.0-or-later
// Pastes from another X11 program: the selection reader against an owner
// that speaks the protocol itself (in one piece, in INCR pieces, in another
// format only, not at all), and the number field's paste through it, with
// a line edit's paste of the same text as the oracle. Runs on an X server
// (xvfb-run) with QT_QPA_PLATFORM=xcb.
#include <poll.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "window/clipboard.h"
#include "window/job_thread.h"
#include "window/number_field.h"
#include "window/x11_selection.h"

using window::NumberField;
using window::ReadX11Selection;
using window::SelectionText;
using Status = SelectionText::Status;

Q_DECLARE_METATYPE(std::string)

namespace {

// Another X client that owns CLIPBOARD (or PRIMARY) and answers requests for
// it on a thread of its own, as a text editor or a terminal would.
class FakeOwner {
 public:
  enum class Offer {
    kUtf8,        // UTF8_STRING, in pieces of `piece` bytes past that size
    kLatin1Only,  // STRING only
    kSilent,      // takes requests and never answers
  };

  FakeOwner(std::string text, Offer offer, bool primary = false, std::size_t piece = 1 << 20)
      : text_(std::move(text)), offer_(offer), piece_(piece) {
    c_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c_) != 0) qFatal("no X connection for the owner");
    utf8_ = Atom("UTF8_STRING");
    incr_ = Atom("INCR");
    targets_ = Atom("TARGETS");
    selection_ = primary ? xcb_atom_t{XCB_ATOM_PRIMARY} : Atom("CLIPBOARD");
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    window_ = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(c_, window_, selection_, XCB_CURRENT_TIME);
    // The round trip makes the ownership visible before anyone asks.
    std::free(xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, selection_), nullptr));
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakeOwner() {
    stop_ = true;
    thread_.join();
    xcb_disconnect(c_);
  }

  // Holds the last piece of an INCR transfer back until Release().
  void HoldLastPiece() { hold_ = true; }
  void Release() { hold_ = false; }
  // An INCR transfer has sent its end.
  bool Finished() const { return finished_; }

 private:
  struct Transfer {
    xcb_window_t requestor;
    xcb_atom_t property;
    std::size_t sent = 0;
    bool waiting = false;  // the requestor deleted the last piece
  };

  xcb_atom_t Atom(const char* name) {
    auto* reply = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
  }

  void Serve() {
    while (!stop_) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
        Handle(event);
        std::free(event);
      }
      for (Transfer& transfer : transfers_) {
        if (transfer.waiting) SendPiece(transfer);
      }
      xcb_flush(c_);
      pollfd socket{xcb_get_file_descriptor(c_), POLLIN, 0};
      poll(&socket, 1, 10);
    }
  }

  void Handle(xcb_generic_event_t* event) {
    switch (event->response_type & 0x7f) {
      case XCB_SELECTION_REQUEST: Answer(*reinterpret_cast<xcb_selection_request_event_t*>(event)); break;
      case XCB_PROPERTY_NOTIFY: {
        const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
        if (notify->state != XCB_PROPERTY_DELETE) break;
        for (Transfer& transfer : transfers_) {
          if (transfer.requestor == notify->window && transfer.property == notify->atom) transfer.waiting = true;
        }
        break;
      }
      default: break;
    }
  }

  void Answer(const xcb_selection_request_event_t& request) {
    const xcb_atom_t property = request.property == XCB_NONE ? request.target : request.property;
    bool given = false;
    if (offer_ == Offer::kSilent) return;
    if (request.target == targets_) {
      const std::vector<xcb_atom_t> offered =
          offer_ == Offer::kUtf8 ? std::vector{targets_, utf8_} : std::vector{targets_, xcb_atom_t{XCB_ATOM_STRING}};
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                          static_cast<std::uint32_t>(offered.size()), offered.data());
      given = true;
    } else if (request.target == XCB_ATOM_STRING && offer_ == Offer::kLatin1Only) {
      Put(request.requestor, property, XCB_ATOM_STRING, text_.data(), text_.size());
      given = true;
    } else if (request.target == utf8_ && offer_ == Offer::kUtf8) {
      if (text_.size() <= piece_) {
        Put(request.requestor, property, utf8_, text_.data(), text_.size());
      } else {
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c_, request.requestor, XCB_CW_EVENT_MASK, &events);
        const auto size = static_cast<std::uint32_t>(text_.size());
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, property, incr_, 32, 1, &size);
        transfers_.push_back({request.requestor, property});
      }
      given = true;
    }
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = given ? property : xcb_atom_t{XCB_NONE};
    xcb_send_event(c_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
  }

  void SendPiece(Transfer& transfer) {
    const std::size_t size = std::min(piece_, text_.size() - transfer.sent);
    const bool last = size > 0 && transfer.sent + size == text_.size();
    if (last && hold_) return;
    transfer.waiting = false;
    Put(transfer.requestor, transfer.property, utf8_, text_.data() + transfer.sent, size);
    transfer.sent += size;
    if (size == 0) finished_ = true;
  }

  void Put(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, const char* data, std::size_t size) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, property, type, 8, static_cast<std::uint32_t>(size), data);
  }

  std::string text_;
  Offer offer_;
  std::size_t piece_;
  xcb_connection_t* c_ = nullptr;
  xcb_window_t window_ = 0;
  xcb_atom_t utf8_ = 0, incr_ = 0, targets_ = 0, selection_ = 0;
  std::vector<Transfer> transfers_;
  std::atomic<bool> stop_{false}, hold_{false}, finished_{false};
  std::thread thread_;
};

// Leaves the clipboard without an owner.
void ClearClipboard() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  const char name[] = "CLIPBOARD";
  auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
  xcb_set_selection_owner(c, XCB_NONE, atom->atom, XCB_CURRENT_TIME);
  std::free(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr));
  std::free(atom);
  xcb_disconnect(c);
}

// Shows `host` with `top` above `bottom`; false when it is not shown.
bool ShowTogether(QWidget& host, QWidget* top, QWidget* bottom) {
  auto* layout = new QVBoxLayout(&host);
  layout->addWidget(top);
  layout->addWidget(bottom);
  host.show();
  return QTest::qWaitForWindowExposed(&host);
}

std::string Digits(std::size_t count) {
  std::string digits(count, '0');
  for (std::size_t i = 0; i < count; ++i) digits[i] = static_cast<char>('0' + (i * 7 + i / 13) % 10);
  return digits;
}

}  // namespace

class X11PasteTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void readsAnotherProgramsText_data();
  void readsAnotherProgramsText();
  void saysWhatItCouldNotRead_data();
  void saysWhatItCouldNotRead();
  void fieldPastesAsALineEdit_data();
  void fieldPastesAsALineEdit();
  void longPasteLandsWhereTheCaretIsThen();
  void longPasteIntoAFieldLeftIsDropped();
  void escapeDropsALongPaste();

 private:
  std::string display_ = qEnvironmentVariable("DISPLAY").toStdString();
};

void X11PasteTest::initTestCase() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("needs an X server (QT_QPA_PLATFORM=xcb)");
  QVERIFY(window::X11SelectionReaderBuilt());
}

void X11PasteTest::readsAnotherProgramsText_data() {
  QTest::addColumn<std::string>("text");
  QTest::addColumn<bool>("primary");
  QTest::addColumn<int>("piece");
  // clang-format off
  QTest::newRow("digits in one property")      << std::string("0x1F 255 0377") << false << (1 << 20);
  QTest::newRow("UTF-8 kept byte for byte")    << std::string("\xD1\x87\xD0\xB8\xD1\x81\xD0\xBB\xD0\xBE 42") << false << (1 << 20);
  QTest::newRow("an empty text")               << std::string() << false << (1 << 20);
  QTest::newRow("the primary selection")       << std::string("1010") << true << (1 << 20);
  QTest::newRow("INCR: three MB in pieces")    << Digits(3'000'000) << false << 65'536;
  QTest::newRow("INCR: a piece ends the text") << Digits(4 * 4096) << false << 4096;
  // clang-format on
}

void X11PasteTest::readsAnotherProgramsText() {
  QFETCH(std::string, text);
  QFETCH(bool, primary);
  QFETCH(int, piece);
  const FakeOwner owner(text, FakeOwner::Offer::kUtf8, primary, static_cast<std::size_t>(piece));
  const std::atomic<bool> cancel{false};
  const SelectionText read = ReadX11Selection(display_, primary, cancel);
  QCOMPARE(int(read.status), int(Status::kText));
  QVERIFY(read.bytes == text);
}

void X11PasteTest::saysWhatItCouldNotRead_data() {
  QTest::addColumn<int>("offer");  // -1: no owner at all
  QTest::addColumn<bool>("cancelled");
  QTest::addColumn<int>("status");
  // clang-format off
  QTest::newRow("no owner: the toolkit asks")          << -1 << false << int(Status::kNotOffered);
  QTest::newRow("Latin-1 only: the toolkit asks")      << int(FakeOwner::Offer::kLatin1Only) << false << int(Status::kNotOffered);
  QTest::newRow("an owner that never answers")         << int(FakeOwner::Offer::kSilent) << false << int(Status::kFailed);
  QTest::newRow("cancelled while the owner is silent") << int(FakeOwner::Offer::kSilent) << true << int(Status::kCancelled);
  // clang-format on
}

void X11PasteTest::saysWhatItCouldNotRead() {
  QFETCH(int, offer);
  QFETCH(bool, cancelled);
  QFETCH(int, status);
  std::unique_ptr<FakeOwner> owner;
  if (offer >= 0) {
    owner = std::make_unique<FakeOwner>("12", FakeOwner::Offer(offer));
  } else {
    ClearClipboard();
  }
  const std::atomic<bool> cancel{cancelled};
  const SelectionText read = ReadX11Selection(display_, false, cancel, std::chrono::milliseconds(300));
  QCOMPARE(int(read.status), status);
  QVERIFY(read.bytes.empty());
}

void X11PasteTest::fieldPastesAsALineEdit_data() {
  QTest::addColumn<std::string>("clipboard");
  QTest::addColumn<int>("offer");
  QTest::addColumn<bool>("selectAll");
  // clang-format off
  QTest::newRow("digits at the caret")              << std::string("42") << int(FakeOwner::Offer::kUtf8) << false;
  QTest::newRow("over the selection")               << std::string("7") << int(FakeOwner::Offer::kUtf8) << true;
  QTest::newRow("Cyrillic letters")                 << std::string("\xD1\x87\xD0\xB8 5") << int(FakeOwner::Offer::kUtf8) << false;
  QTest::newRow("invalid UTF-8 as the toolkit has") << std::string("1\xFF" "2\xC3") << int(FakeOwner::Offer::kUtf8) << false;
  QTest::newRow("empty removes the selection")      << std::string() << int(FakeOwner::Offer::kUtf8) << true;
  QTest::newRow("Latin-1 only, read by the toolkit") << std::string("9\xE9") << int(FakeOwner::Offer::kLatin1Only) << false;
  // clang-format on
}

// The field's own reader must give what the toolkit's read gives a line
// edit, and paste it the same way.
void X11PasteTest::fieldPastesAsALineEdit() {
  QFETCH(std::string, clipboard);
  QFETCH(int, offer);
  QFETCH(bool, selectAll);
  QWidget host;
  auto* field = new NumberField;
  auto* line = new QLineEdit;
  QVERIFY(ShowTogether(host, field, line));
  field->setFocus();
  field->SetText("100");
  line->setText(QStringLiteral("100"));
  if (selectAll) {
    field->selectAll();
    line->selectAll();
  }
  const FakeOwner owner(clipboard, FakeOwner::Offer(offer));
  field->paste();
  line->paste();
  QTRY_VERIFY(!field->pasting());
  // Byte for byte: an invalid sequence becomes U+FFFD in the field's bytes.
  QCOMPARE(QByteArray::fromStdString(field->Text()), line->text().toUtf8());
}

// Keys typed while a long text is still coming apply at once; the text
// lands where the caret is when it arrives.
void X11PasteTest::longPasteLandsWhereTheCaretIsThen() {
  NumberField field;
  field.show();
  QVERIFY(QTest::qWaitForWindowExposed(&field));
  field.activateWindow();
  field.setFocus();
  const std::string digits = Digits(200'000);
  FakeOwner owner(digits, FakeOwner::Offer::kUtf8, false, 16'384);
  owner.HoldLastPiece();
  field.paste();
  QVERIFY(field.pasting());
  QCOMPARE(field.cursor().shape(), Qt::BusyCursor);
  QTest::keyClicks(&field, QStringLiteral("12"));
  QCOMPARE(field.text(), QStringLiteral("12"));
  owner.Release();
  QTRY_VERIFY(!field.pasting());
  QCOMPARE(field.text().toStdString(), "12" + digits);
  QCOMPARE(field.cursor().shape(), Qt::IBeamCursor);
}

// Esc drops a paste whose text is still coming; the text never lands.
void X11PasteTest::escapeDropsALongPaste() {
  NumberField field;
  field.show();
  QVERIFY(QTest::qWaitForWindowExposed(&field));
  field.setFocus();
  FakeOwner owner(Digits(100'000), FakeOwner::Offer::kUtf8, false, 16'384);
  owner.HoldLastPiece();
  field.paste();
  QVERIFY(field.pasting());
  QTest::keyClick(&field, Qt::Key_Escape);
  QVERIFY(!field.pasting());
  QCOMPARE(field.cursor().shape(), Qt::IBeamCursor);
  owner.Release();
  // The dropped read ends, and what it hands back is delivered.
  QTRY_COMPARE(window::JobThread::Busy(), 0);
  QCoreApplication::processEvents();
  QCOMPARE(field.text(), QString());
}

// A paste whose field the user has left by the time its text arrives is
// dropped rather than pasted behind the user's back.
void X11PasteTest::longPasteIntoAFieldLeftIsDropped() {
  QWidget host;
  auto* first = new NumberField;
  auto* second = new NumberField;
  QVERIFY(ShowTogether(host, first, second));
  host.activateWindow();
  first->setFocus();
  FakeOwner owner(Digits(100'000), FakeOwner::Offer::kUtf8, false, 16'384);
  owner.HoldLastPiece();
  first->paste();
  QVERIFY(first->pasting());
  second->setFocus();
  owner.Release();
  QTRY_VERIFY(owner.Finished());
  QTRY_VERIFY(!first->pasting());
  QCOMPARE(first->text(), QString());
  QCOMPARE(second->text(), QString());
}

QTEST_MAIN(X11PasteTest)
#include "x11_paste_test.moc"
