// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/clipboard.h"

#include <QGuiApplication>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>

#include "window/job_thread.h"

namespace window {

QStringList TextMime::formats() const { return {QStringLiteral("text/plain")}; }

bool TextMime::hasFormat(const QString& mimeType) const { return mimeType == QLatin1String("text/plain"); }

QVariant TextMime::retrieveData(const QString& mimeType, QMetaType type) const {
  if (mimeType != QLatin1String("text/plain")) return {};
  try {
    if (type.id() == QMetaType::QByteArray) {
      return QByteArray(text_.data(), static_cast<qsizetype>(text_.size()));
    }
    return FromBytes(text_);
  } catch (const std::bad_alloc&) {
  }
  if (!told_ && !teller_.isNull()) {
    told_ = true;
    try {
      QMetaObject::invokeMethod(teller_.data(), "outOfMemory", Qt::QueuedConnection);
    } catch (...) {
      // Not told: the fields and the bytes are right regardless.
    }
  }
  return {};
}

void SetClipboardBytes(std::string text, QClipboard::Mode mode, QObject* teller) {
  QGuiApplication::clipboard()->setMimeData(new TextMime(std::move(text), teller), mode);
}

namespace {

// The toolkit's read of `mode`'s text, as bytes.
SelectionText ToolkitText(QClipboard::Mode mode) {
  try {
    return {SelectionText::Status::kText, ToBytes(QGuiApplication::clipboard()->text(mode))};
  } catch (const std::bad_alloc&) {
    return {SelectionText::Status::kOutOfMemory, {}};
  }
}

// Where another program's text for `mode` is read by our own X client: the
// display it is on, empty when the toolkit reads it.
std::string X11DisplayFor(QClipboard::Mode mode) {
  if (!X11SelectionReaderBuilt() || QGuiApplication::platformName() != QLatin1String("xcb")) return {};
  const QClipboard* clipboard = QGuiApplication::clipboard();
  if (mode == QClipboard::Clipboard ? clipboard->ownsClipboard() : clipboard->ownsSelection()) return {};
  if (mode != QClipboard::Clipboard && mode != QClipboard::Selection) return {};
  // The display Qt connected to: the start-up puts a -display argument
  // into DISPLAY before the application connects.
  return qEnvironmentVariable("DISPLAY").toStdString();
}

// Bytes from another program as the toolkit would give them: invalid UTF-8
// sequences become U+FFFD. Digits pass through without a copy.
void MakeValidUtf8(std::string& bytes) {
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return;
  bytes = ToBytes(FromBytes(bytes));
}

}  // namespace

// One read, shared by the GUI thread and the worker.
struct PasteReader::Transfer {
  QClipboard::Mode mode;
  std::atomic<bool> cancel{false};
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  SelectionText text;
};

PasteReader::PasteReader() = default;

PasteReader::~PasteReader() { Abandon(); }

void PasteReader::Read(QClipboard::Mode mode, Paste paste) {
  Abandon();
  const std::string display = X11DisplayFor(mode);
  if (display.empty()) {
    paste(ToolkitText(mode), false);
    return;
  }
  auto transfer = std::make_shared<Transfer>();
  transfer->mode = mode;
  if (thread_ == nullptr) thread_ = std::make_unique<JobThread>();
  thread_->Start(
      [transfer, display] {
        SelectionText text = ReadX11Selection(display, transfer->mode == QClipboard::Selection, transfer->cancel);
        try {
          if (text.status == SelectionText::Status::kText) MakeValidUtf8(text.bytes);
        } catch (const std::bad_alloc&) {
          text = {SelectionText::Status::kOutOfMemory, {}};
        }
        const std::lock_guard lock(transfer->mutex);
        transfer->text = std::move(text);
        transfer->done = true;
        transfer->ended.notify_all();
      },
      [this, transfer] {
        if (reading_ != transfer) return;
        reading_ = nullptr;
        const Paste paste = std::move(late_);
        late_ = nullptr;
        Deliver(*transfer, paste, true);
      });
  {
    std::unique_lock lock(transfer->mutex);
    if (transfer->ended.wait_for(lock, kPromptWait, [&] { return transfer->done; })) {
      lock.unlock();
      Deliver(*transfer, paste, false);
      return;
    }
  }
  reading_ = std::move(transfer);
  late_ = std::move(paste);
}

void PasteReader::Abandon() {
  if (reading_ == nullptr) return;
  reading_->cancel = true;
  reading_ = nullptr;
  late_ = nullptr;
}

void PasteReader::Deliver(Transfer& transfer, const Paste& paste, bool late) {
  switch (transfer.text.status) {
    case SelectionText::Status::kText:
    case SelectionText::Status::kOutOfMemory: paste(std::move(transfer.text), late); break;
    // No owner, or text in another format only: the toolkit asks again.
    case SelectionText::Status::kNotOffered: paste(ToolkitText(transfer.mode), late); break;
    case SelectionText::Status::kFailed:
    case SelectionText::Status::kCancelled: break;
  }
}

}  // namespace window
