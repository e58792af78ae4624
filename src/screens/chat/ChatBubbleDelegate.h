#pragma once

#include "screens/chat/ChatBubble.h"

#include <QAbstractItemDelegate>
#include <QFont>
#include <QHash>
#include <QSet>

class ChatListView;

// Sizes the rows of the message list and makes the ChatBubble widget of each row the list shows.
// Measuring text is the costly part of a row's size, so a row is measured exactly only when the
// list asks for it (the rows in view first, the rest while the program is idle); until then its
// size is estimated from its length. Measures are kept by text, so repeats cost nothing.
class ChatBubbleDelegate : public QAbstractItemDelegate {
    Q_OBJECT

public:
    explicit ChatBubbleDelegate(ChatListView* view);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Bubbles are widgets: the rows themselves draw nothing.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    // Measures row exactly if it was estimated; true when that changed its size.
    bool measure(int row);
    bool isMeasured(int row) const;
    // The font changed: everything is measured again.
    void setFont(const QFont& font);
    const QFont& font() const { return m_font; }

    // What row shows, with its picture's state from the list's cache.
    ChatBubble::Content content(int row) const;

private:
    QSize textSize(const QString& text) const;
    // The measure of text, or null while it has none.
    const QSize* measuredSize(const QString& text) const;
    QSize estimate(const QString& text) const;
    QSize rowSize(int row) const;

    ChatListView* m_view;
    QFont m_font;
    qreal m_averageCharWidth = 7;
    int m_lineHeight = 17;
    QSize m_voiceSize;
    QHash<QString, QSize> m_measured;
    // The lengths of the measured texts: a text of another length is never hashed, so laying out
    // a long conversation that is mostly estimated does not hash every text in it.
    QSet<qsizetype> m_measuredLengths;
};
