// SPDX-License-Identifier: GPL-3.0-or-later
// Text between the fields and the desktop: the clipboard, the X11 primary
// selection and drag data. Field texts are bytes (UTF-8, digits as a rule);
// these helpers convert at the edge and keep a long number to one copy of
// its bytes until another program actually asks for the text.
#pragma once

#include <QClipboard>
#include <QMimeData>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "window/text_bytes.h"
#include "window/x11_selection.h"

namespace window {

// Clipboard and drag data that holds the bytes and makes the QString only
// when another program asks for it.
//
// That request comes from the toolkit's clipboard or drag code, outside any
// user action, where an exception must not go. When memory runs out making
// the text, the program that asked gets nothing, the bytes stay for the
// next request, and `teller`'s outOfMemory() signal is raised once, queued
// to its thread's next turn (not inside the toolkit's clipboard code).
class TextMime : public QMimeData {
 public:
  explicit TextMime(std::string text, QObject* teller = nullptr) : text_(std::move(text)), teller_(teller) {}
  QStringList formats() const override;
  bool hasFormat(const QString& mimeType) const override;

 protected:
  QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

 private:
  std::string text_;
  QPointer<QObject> teller_;
  mutable bool told_ = false;
};

// Puts text on the clipboard as bytes; the QString is made only when a
// program asks for it, so that a long number costs one copy of its bytes.
// `teller` as for TextMime.
void SetClipboardBytes(std::string text, QClipboard::Mode mode = QClipboard::Clipboard, QObject* teller = nullptr);

class JobThread;

// Reads the text of the clipboard or the primary selection for a paste,
// without the window waiting for a long one.
//
// Text that this program holds itself, and any text on a platform other
// than X11, is read through the toolkit, at once. On X11 another program's
// text is read by ReadX11Selection on a worker thread. The GUI thread waits
// for it up to kPromptWait, so that a usual paste lands at once, before the
// keys that follow it, as in a line edit; a longer transfer goes on while
// the window works, and its text arrives later from the event loop. A new
// read abandons the one still going, and so does the reader's end.
class PasteReader {
 public:
  // The wait for another program's text before it is left to arrive late.
  // An owner such as xclip sends about a megabyte in 10 ms here, so a text
  // of a few million digits still lands at once.
  static constexpr std::chrono::milliseconds kPromptWait{50};

  // Gets the text (status kText, bytes as valid UTF-8, as the toolkit would
  // give them) or kOutOfMemory; `late` when it came from the event loop
  // after Read had returned. Not called when the read was abandoned, or
  // failed because the owner went silent: the toolkit would then paste an
  // empty text over the selection, which this keeps.
  using Paste = std::function<void(SelectionText text, bool late)>;

  PasteReader();
  ~PasteReader();
  PasteReader(const PasteReader&) = delete;
  PasteReader& operator=(const PasteReader&) = delete;

  void Read(QClipboard::Mode mode, Paste paste);
  // Drops the read under way, if any: its text will not be pasted.
  void Abandon();
  bool Reading() const { return reading_ != nullptr; }

 private:
  struct Transfer;
  void Deliver(Transfer& transfer, const Paste& paste, bool late);

  std::unique_ptr<JobThread> thread_;
  std::shared_ptr<Transfer> reading_;
  Paste late_;
};

}  // namespace window
