#include "screens/chat/ChatBubbleDelegate.h"

#include "screens/chat/BubbleText.h"
#include "screens/chat/ChatListView.h"
#include "screens/chat/ChatMessageModel.h"
#include "screens/chat/PictureCache.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

ChatBubbleDelegate::ChatBubbleDelegate(ChatListView* view)
    : QAbstractItemDelegate(view)
    , m_view(view) {
    setFont(ChatBubble::textFont(view));
}

void ChatBubbleDelegate::setFont(const QFont& font) {
    m_font = font;
    const QFontMetricsF metrics(font);
    m_averageCharWidth = std::max<qreal>(1, metrics.averageCharWidth());
    m_lineHeight = static_cast<int>(std::ceil(metrics.height()));
    m_voiceSize = ChatBubble::voiceLineSize(font);
    m_measured.clear();
    m_measuredLengths.clear();
}

ChatBubble::Content ChatBubbleDelegate::content(int row) const {
    const ChatMessageModel& model = *m_view->chatModel();
    ChatBubble::Content content;
    content.text = model.message(row).text;
    content.address = model.mediaAddress(row);
    content.media = ChatBubble::mediaOf(model.message(row), content.address);
    if (content.media == ChatBubble::Media::Picture) {
        const PictureCache& pictures = m_view->pictures();
        if (pictures.state(content.address) == PictureCache::State::Failed) {
            // A known size is enough for Ready. A picture that has neither failed nor has a size
            // keeps the default, Loading.
            content.picture = ChatBubble::PictureState::Failed;
        } else if (const std::optional<QSize> shown = pictures.shownSize(content.address)) {
            content.picture = ChatBubble::PictureState::Ready;
            content.pictureSize = *shown;
        }
    }
    return content;
}

// With characters 7 wide, a line holds 392 / 7 = 56 of them. A paragraph of 100 characters and one
// of 10 then take 2 + 1 lines; at a line height of 17 the estimate is 392 by 51, the 700 of the
// longer paragraph being capped at the content width.
QSize ChatBubbleDelegate::estimate(const QString& text) const {
    // Lines of average characters, each paragraph at least one line.
    const qreal perLine = std::max<qreal>(1, ChatBubble::kContentMaxWidth / m_averageCharWidth);
    int lines = 0;
    qsizetype longest = 0;
    qsizetype start = 0;
    // The end of the text is included, so a final newline adds an empty line: "a" and a newline
    // count as two lines.
    while (start <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0) {
            end = text.size();
        }
        const qsizetype length = end - start;
        longest = std::max(longest, length);
        lines += std::max(1, static_cast<int>(std::ceil(static_cast<qreal>(length) / perLine)));
        start = end + 1;
    }
    const int width = std::min<int>(ChatBubble::kContentMaxWidth,
                                    static_cast<int>(std::ceil(longest * m_averageCharWidth)));
    return {width, lines * m_lineHeight};
}

QSize ChatBubbleDelegate::textSize(const QString& text) const {
    if (text.isEmpty()) {
        return {};
    }
    const QSize* measured = measuredSize(text);
    return measured ? *measured : estimate(text);
}

const QSize* ChatBubbleDelegate::measuredSize(const QString& text) const {
    if (!m_measuredLengths.contains(text.size())) {
        return nullptr;
    }
    const auto found = m_measured.constFind(text);
    return found != m_measured.constEnd() ? &*found : nullptr;
}

QSize ChatBubbleDelegate::rowSize(int row) const {
    const ChatBubble::Content shown = content(row);
    const QSize address =
        shown.media == ChatBubble::Media::Picture && shown.picture == ChatBubble::PictureState::Failed
            ? textSize(shown.address)
            : QSize();
    const ChatBubble::Geometry geometry =
        ChatBubble::arrange(shown, textSize(shown.text), address, m_voiceSize);
    // The gap belongs to the row and not to the bubble, which sits at the row's top with its own
    // height.
    return geometry.size + QSize(0, ChatBubble::kGapBelow);
}

bool ChatBubbleDelegate::isMeasured(int row) const {
    const ChatBubble::Content shown = content(row);
    const bool addressShown =
        shown.media == ChatBubble::Media::Picture && shown.picture == ChatBubble::PictureState::Failed;
    return (shown.text.isEmpty() || measuredSize(shown.text)) && (!addressShown || measuredSize(shown.address));
}

bool ChatBubbleDelegate::measure(int row) {
    if (isMeasured(row)) {
        return false;
    }
    const QSize before = rowSize(row);
    const ChatBubble::Content shown = content(row);
    for (const QString& text : {shown.text, shown.address}) {
        if (!text.isEmpty() && !measuredSize(text)) {
            m_measured.insert(text, BubbleText::measure(text, m_font, ChatBubble::kContentMaxWidth));
            m_measuredLengths.insert(text.size());
        }
    }
    return rowSize(row) != before;
}

QSize ChatBubbleDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    return index.isValid() ? rowSize(index.row()) : QSize();
}

void ChatBubbleDelegate::paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex&) const {}

QWidget* ChatBubbleDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                          const QModelIndex& index) const {
    auto* bubble = new ChatBubble(parent);
    // Filled now: the view sizes an editor before it hands it its data.
    m_view->showInBubble(*bubble, index.row());
    return bubble;
}

void ChatBubbleDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* bubble = qobject_cast<ChatBubble*>(editor);
    if (!bubble || !index.isValid()) {
        return;
    }
    m_view->showInBubble(*bubble, index.row());
}

void ChatBubbleDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex& index) const {
    // The bubble's own size, since the row's rectangle includes the gap below it.
    const QSize size = editor->sizeHint();
    const bool mine = index.data(ChatMessageModel::MineRole).toBool();
    // QRect::right() is the last pixel inside, hence the 1. In a row from 0 to 599, a bubble of
    // mine 200 wide starts at 400.
    const int x = mine ? option.rect.right() + 1 - size.width() : option.rect.left();
    editor->setGeometry(QRect(QPoint(x, option.rect.top()), size));
}
