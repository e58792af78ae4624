/*
 * Shows plain chat text and measures it with the same line breaks, so that a bubble can be sized
 * without a widget. Both ways normalize line ends and wrap by kWrap, and the constructor drops the
 * margins and frame that measure does not count. A change to wrapping, margins or leading on one
 * side has to be matched on the other.
 */
#include "screens/chat/BubbleText.h"

#include <QTextDocument>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr QTextOption::WrapMode kWrap = QTextOption::WrapAtWordBoundaryOrAnywhere;

// Line ends as the document reads them: every CR LF and lone CR becomes LF.
QString normalized(const QString& text) {
    if (!text.contains(QLatin1Char('\r'))) {
        return text;
    }
    QString plain = text;
    // Pairs go first: "a\r\nb" becomes "a\nb", where replacing lone CRs first would leave two line
    // ends.
    plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return plain;
}

} // namespace

BubbleText::BubbleText(QWidget* parent)
    : QTextEdit(parent) {
    setReadOnly(true);
    setAcceptRichText(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFocusPolicy(Qt::ClickFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(kWrap);
    setContentsMargins(0, 0, 0, 0);
    setViewportMargins(0, 0, 0, 0);
    document()->setDocumentMargin(0);
    // The bubble's fill shows through.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
}

void BubbleText::setText(const QString& text) {
    const QString plain = normalized(text);
    // Setting equal text again would lose the user's selection. The normalized form is compared
    // because toPlainText() returns LF line ends.
    if (plain != toPlainText()) {
        setPlainText(plain);
    }
}

void BubbleText::wheelEvent(QWheelEvent* event) {
    event->ignore();
}

void BubbleText::setColor(const QColor& color) {
    QPalette colours = palette();
    colours.setColor(QPalette::Text, color);
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
}

QColor BubbleText::color() const {
    return palette().color(QPalette::Text);
}

QSize BubbleText::measure(const QString& text, const QFont& font, int maxWidth) {
    if (text.isEmpty()) {
        return {};
    }
    QTextOption option;
    option.setWrapMode(kWrap);
    qreal width = 0;
    qreal height = 0;
    // One block per line of the text, as the document makes of plain text.
    const QString plain = normalized(text);
    // Empty parts count too: "a\n\nb" has three paragraphs, and the empty one still yields a line
    // with its height.
    for (const QStringView paragraph : QStringView(plain).split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph.toString(), font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(maxWidth);
            // The document counts a font's leading in its lines; Windows' fonts have some.
            line.setLeadingIncluded(true);
            height += line.height();
            width = std::max(width, line.naturalTextWidth());
        }
        layout.endLayout();
    }
    // Rounded up so that no fraction is cut off: a widest line of 80.2 gives 81, unless maxWidth
    // is smaller.
    return {std::min(maxWidth, static_cast<int>(std::ceil(width))), static_cast<int>(std::ceil(height))};
}
