// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/paragraphs_accessible.h"

#include <QAccessibleWidget>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <vector>

namespace window {
namespace {

// The property that holds a text's paragraphs for its accessible.
constexpr char kParagraphs[] = "tsifrovidReadingParagraphs";

class DocumentAccessible;

// One paragraph: no object of its own, owned by its document.
class ParagraphAccessible : public QAccessibleInterface {
 public:
  ParagraphAccessible(QAccessibleInterface* document, QString text) : document_(document), text_(std::move(text)) {}

  // With no object of its own, a paragraph can only be as valid as its document, which in turn
  // depends on the widget.
  bool isValid() const override { return document_->isValid(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return document_->window(); }
  QAccessibleInterface* parent() const override { return document_; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  QString text(QAccessible::Text type) const override {
    // Name and value both give the whole paragraph; requests for a description, help or shortcut
    // get an empty string.
    return type == QAccessible::Name || type == QAccessible::Value ? text_ : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override { return document_->rect(); }
  QAccessible::Role role() const override { return QAccessible::Paragraph; }
  QAccessible::State state() const override {
    QAccessible::State state;
    state.readOnly = true;
    return state;
  }

 private:
  QAccessibleInterface* document_;
  QString text_;
};

// The text widget as a read-only document of paragraphs. The children are
// registered with Qt's accessibility cache, which hands out their ids, and
// removed from it with the document.
class DocumentAccessible : public QAccessibleWidget {
 public:
  explicit DocumentAccessible(QWidget* text) : QAccessibleWidget(text, QAccessible::Document) {}
  // Each paragraph holds a raw pointer to this document, so deleting its cache entry, which also
  // deletes the paragraph, must happen before the document is gone.
  ~DocumentAccessible() override {
    for (const QAccessible::Id id : ids_) QAccessible::deleteAccessibleInterface(id);
  }

  int childCount() const override { return static_cast<int>(paragraphs().size()); }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    // Paragraphs are built all together on the first valid request, in list order, so an index
    // into the list is also an index into `ids_`. Registering hands ownership to the cache; the
    // const_cast is needed because a paragraph keeps a non-const parent.
    if (ids_.empty()) {
      for (const QString& paragraph : paragraphs()) {
        ids_.push_back(QAccessible::registerAccessibleInterface(
            new ParagraphAccessible(const_cast<DocumentAccessible*>(this), paragraph)));
      }
    }
    return QAccessible::accessibleInterface(ids_[static_cast<std::size_t>(index)]);
  }
  // Matches by pointer identity, and gives -1 for everything until `child` has filled `ids_`.
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (std::size_t i = 0; i < ids_.size(); ++i) {
      if (QAccessible::accessibleInterface(ids_[i]) == child) return static_cast<int>(i);
    }
    return -1;
  }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    return state;
  }

 private:
  QStringList paragraphs() const { return object()->property(kParagraphs).toStringList(); }
  mutable std::vector<QAccessible::Id> ids_;
};

// Qt asks with the object's class name and then its base classes' names, so subclasses of
// QPlainTextEdit match too. Null leaves text edits without the property to Qt's other factories.
QAccessibleInterface* Factory(const QString& className, QObject* object) {
  if (className == QLatin1String("QPlainTextEdit") && object->property(kParagraphs).isValid()) {
    return new DocumentAccessible(static_cast<QWidget*>(object));
  }
  return nullptr;
}

}  // namespace

// For example, "  Hel-", "lo  world", "", "Next" gives "Hello world" and "Next".
QStringList ReadingParagraphs(const QStringList& lines) {
  static const QRegularExpression kSpaces(QStringLiteral(" {2,}"));
  QStringList paragraphs;
  QString current;
  for (const QString& line : lines) {
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty()) {
      // The check keeps leading or repeated blank lines from adding empty paragraphs.
      if (!current.isEmpty()) paragraphs << current.trimmed().replace(kSpaces, QStringLiteral(" "));
      current.clear();
      continue;
    }
    // The hyphen goes only once a further line arrives, so one that ends a paragraph stays.
    if (current.endsWith(QLatin1Char('-'))) {
      current.chop(1);
    } else if (!current.isEmpty()) {
      current += QLatin1Char(' ');
    }
    current += trimmed;
  }
  // The last paragraph has no blank line after it to close it.
  if (!current.isEmpty()) paragraphs << current.trimmed().replace(kSpaces, QStringLiteral(" "));
  return paragraphs;
}

void OfferAsParagraphs(QPlainTextEdit* text, const QStringList& paragraphs) {
  // The static initialiser installs the factory once, however many texts are offered.
  static const bool installed = (QAccessible::installFactory(Factory), true);
  Q_UNUSED(installed);
  // Set this before Qt first builds the text's accessible, which it then caches. An empty list is
  // still a valid property: a document without children.
  text->setProperty(kParagraphs, paragraphs);
}

}  // namespace window
