#pragma once

#include "api/ChatMessage.h"

#include <QHash>
#include <QListView>
#include <QPersistentModelIndex>
#include <QSet>
#include <QTimer>

#include <functional>
#include <optional>

class ApiClient;
class ChatBubble;
class ChatBubbleDelegate;
class ChatMessageModel;
class NewMessagesPill;
class PictureCache;

// The conversation: Qt's list view over the messages, with a ChatBubble widget for each row in
// view (and a few around it) and none for the rest, so ten thousand messages cost what a
// screenful does. A conversation opens at its newest messages; after that it never scrolls by
// itself: when rows change size (a picture arrives, an estimated row is measured) or messages
// arrive, the first row in view stays where it is. Messages that arrive below the view raise the
// "New messages" pill.
//
// Rows start with an estimated size; the rows in view are measured before they are drawn, and the
// rest in slices while the event loop is idle. Qt's batched layout mode does not fit: it lays out
// from the first row onwards, so the newest messages, at the bottom, would come last, and it still
// asks every row's size hint, which here is the costly measure.
class ChatListView : public QListView {
    Q_OBJECT

public:
    // Rows kept measured and with a bubble above and below the view.
    static constexpr int kRowsAround = 4;
    // Idle measuring works in slices of this many milliseconds.
    static constexpr int kMeasureSliceMs = 6;

    // pictureClock: when pictures that failed are tried again; null, a steady clock.
    ChatListView(ApiClient& api, std::function<qint64()> pictureClock = {}, QWidget* parent = nullptr);
    ~ChatListView() override;

    // Replaces the conversation, keeping the place in it. Pictures in view whose fetch failed
    // are tried again when they are due, even when nothing else changed.
    void setMessages(const QList<ChatMessage>& messages);
    ChatMessageModel* chatModel() const { return m_model; }
    PictureCache& pictures() const { return *m_pictures; }
    ChatBubbleDelegate* bubbleDelegate() const { return m_delegate; }

    // Scrolls to the last message; the pill goes.
    void scrollToEnd();
    bool hasNewMessagesBelow() const { return m_newBelow.isValid(); }
    NewMessagesPill* newMessagesPill() const { return m_pill; }

    // The bubble of row while it has one, and all bubbles in row order.
    ChatBubble* bubbleAt(int row) const;
    QList<ChatBubble*> bubbles() const;
    // Rows whose size is still an estimate.
    bool isMeasuring() const;

    // The voice note that plays or is paused, and how long notes last once known.
    void setVoiceState(const QString& address, bool playing);
    void setVoiceDuration(const QString& address, qint64 milliseconds);
    // Called with a voice note's address when its play button is pressed.
    void setOnToggleVoice(std::function<void(const QString&)> onToggleVoice) {
        m_onToggleVoice = std::move(onToggleVoice);
    }

    // Shows row in bubble (the delegate's setEditorData).
    void showInBubble(ChatBubble& bubble, int row) const;

    void doItemsLayout() override;

signals:
    void newMessagesBelowChanged(bool below);

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Measures and gives bubbles to the rows in view, fetches their pictures, and remembers
    // which row is first in view.
    void syncVisible();
    // Measures the newest rows, as many as fill the view and a few more: a conversation that opens
    // at its end then needs one layout, not one with estimates and a second with measures.
    void measureNewest();
    // First and last row in view; -1 when there is none.
    std::pair<int, int> visibleRows() const;
    void keepAnchor();
    void placeBubbles(int first, int last);
    void requestPictures(int first, int last);
    void measureWhileIdle();
    void pictureSettled(const QString& address, bool resized);
    // The pictures settled since the last pass: their bubbles updated, the rows laid out again.
    void showSettledPictures();
    void updateNewBelow();
    void placePill();
    void refreshBubbles(const std::function<bool(int row)>& which);

    ChatMessageModel* m_model;
    PictureCache* m_pictures;
    ChatBubbleDelegate* m_delegate;
    NewMessagesPill* m_pill;

    // The first row in view and how far its top is from the viewport's top.
    QPersistentModelIndex m_anchor;
    int m_anchorOffset = 0;
    bool m_syncing = false;
    bool m_layingOut = false;
    bool m_loaded = false;
    bool m_layoutStale = false;
    bool m_keyboardFocus = false;
    QPersistentModelIndex m_newBelow;
    QList<QPersistentModelIndex> m_open;

    QTimer m_measureTimer;
    int m_measureCursor = 0;
    QTimer m_settledTimer;
    QSet<QString> m_settled;
    bool m_settledResized = false;

    QString m_voiceAddress;
    bool m_voicePlaying = false;
    QHash<QString, qint64> m_durations;
    std::function<void(const QString&)> m_onToggleVoice;
};
