#include "screens/chat/ChatMessageModel.h"

#include "screens/chat/ChatBubble.h"

#include <algorithm>

ChatMessageModel::ChatMessageModel(QString apiBaseUrl, QObject* parent)
    : QAbstractListModel(parent)
    , m_apiBaseUrl(std::move(apiBaseUrl)) {}

int ChatMessageModel::setMessages(const QList<ChatMessage>& messages) {
    const qsizetype shared = std::min(m_messages.size(), messages.size());
    qsizetype same = 0;
    while (same < shared && m_messages[same] == messages[same]) {
        ++same;
    }
    if (same < m_messages.size() && endsWithOurs(messages)) {
        prependOlder(messages);
        return 0;
    }
    if (same < m_messages.size()) {
        beginRemoveRows({}, int(same), int(m_messages.size() - 1));
        m_messages.resize(same);
        m_addresses.resize(same);
        endRemoveRows();
    }
    if (same == messages.size()) {
        return 0;
    }
    beginInsertRows({}, int(same), int(messages.size() - 1));
    // A conversation that opens shares the list it came in rather than copying each message.
    if (m_messages.isEmpty()) {
        m_messages = messages;
    } else {
        m_messages.append(messages.sliced(same));
    }
    m_addresses.reserve(messages.size());
    for (qsizetype i = same; i < messages.size(); ++i) {
        m_addresses.append(ChatBubble::mediaAddress(messages[i].mediaUrl, m_apiBaseUrl));
    }
    endInsertRows();
    return int(messages.size() - same);
}

bool ChatMessageModel::endsWithOurs(const QList<ChatMessage>& messages) const {
    const qsizetype older = messages.size() - m_messages.size();
    return !m_messages.isEmpty() && older > 0 &&
           std::equal(m_messages.cbegin(), m_messages.cend(), messages.cbegin() + older);
}

void ChatMessageModel::prependOlder(const QList<ChatMessage>& messages) {
    const qsizetype older = messages.size() - m_messages.size();
    beginInsertRows({}, 0, int(older - 1));
    QList<QString> addresses;
    addresses.reserve(messages.size());
    for (qsizetype i = 0; i < older; ++i) {
        addresses.append(ChatBubble::mediaAddress(messages[i].mediaUrl, m_apiBaseUrl));
    }
    addresses.append(m_addresses);
    m_addresses = std::move(addresses);
    m_messages = messages;
    endInsertRows();
}

bool ChatMessageModel::isMine(int row) const {
    return m_messages.at(row).sender == QLatin1String("client");
}

QList<int> ChatMessageModel::rowsWithAddress(const QString& address) const {
    QList<int> rows;
    for (int row = 0; row < m_addresses.size(); ++row) {
        if (m_addresses[row] == address) {
            rows.append(row);
        }
    }
    return rows;
}

// Only the invisible root has rows; a message has no children.
int ChatMessageModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_messages.size());
}

QVariant ChatMessageModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_messages.size()) {
        return {};
    }
    const int row = index.row();
    const ChatMessage& message = m_messages[row];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: {
        // What a screen reader says for the row: the text, then what is attached.
        QString spoken = message.text;
        // A picture with the text "Hi" reads as "Hi (Picture)", one without text as "Picture".
        const ChatBubble::Media media = ChatBubble::mediaOf(message, m_addresses[row]);
        const QString attached = media == ChatBubble::Media::Picture ? QStringLiteral("Picture")
                                 : media == ChatBubble::Media::Voice ? QStringLiteral("Voice note")
                                                                     : QString();
        if (!attached.isEmpty()) {
            spoken =
                spoken.isEmpty() ? attached : spoken + QStringLiteral(" (") + attached + QLatin1Char(')');
        }
        return spoken;
    }
    case MineRole:
        return isMine(row);
    case MediaAddressRole:
        return m_addresses[row];
    default:
        return {};
    }
}

Qt::ItemFlags ChatMessageModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}
