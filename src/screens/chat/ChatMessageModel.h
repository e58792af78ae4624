#pragma once

#include "api/ChatMessage.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

// The conversation as a list model: one row per message, in the server's order, each with its
// media address resolved against the API base URL.
class ChatMessageModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        MineRole = Qt::UserRole + 1,
        MediaAddressRole,
    };

    explicit ChatMessageModel(QString apiBaseUrl, QObject* parent = nullptr);

    // Replaces the conversation. Rows up to the first difference stay as they are; only the rows
    // after it are removed and inserted, so a view keeps its place and its open items. Where the
    // new list instead ends with every row there is, as the whole of a conversation that opened at
    // its newest does, the older rows go in above them. Answers the number of rows inserted at the
    // end.
    int setMessages(const QList<ChatMessage>& messages);

    const QList<ChatMessage>& messages() const { return m_messages; }
    const ChatMessage& message(int row) const { return m_messages.at(row); }
    const QString& mediaAddress(int row) const { return m_addresses.at(row); }
    bool isMine(int row) const;
    // The rows whose media address is address.
    QList<int> rowsWithAddress(const QString& address) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    bool endsWithOurs(const QList<ChatMessage>& messages) const;
    void prependOlder(const QList<ChatMessage>& messages);

    QString m_apiBaseUrl;
    QList<ChatMessage> m_messages;
    QList<QString> m_addresses;
};
