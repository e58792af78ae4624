#pragma once

#include "api/ChatMessage.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <functional>
#include <optional>

class BubbleText;
class IconButton;

// One message of the conversation: a rounded box holding the message's text and then its media
// (a picture, or a "Voice note" line with a play button). Mine are tinted with the accent, the
// administrator's are filled with the control colour. The text, a failed picture's address and
// "Voice note" are selectable. The list places the bubble at its right or left edge.
class ChatBubble : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 420;
    static constexpr int kPaddingX = 14;
    static constexpr int kPaddingY = 10;
    static constexpr int kContentMaxWidth = kMaxWidth - 2 * kPaddingX;
    static constexpr qreal kRadius = 14;
    // The space under each bubble.
    static constexpr int kGapBelow = 10;
    // Between the text and the media.
    static constexpr int kMediaGap = 8;
    static constexpr qreal kPictureRadius = 10;
    static constexpr int kMaxPictureHeight = 320;
    static constexpr double kMineAlpha = 0.18;
    static constexpr int kVoiceIconSize = 18;
    static constexpr int kVoiceGap = 6;
    static constexpr int kPlayButtonSize = 30;
    static constexpr int kPlayGlyphSize = 22;

    enum class Media { None, Picture, Voice };
    enum class PictureState { Loading, Ready, Failed };

    // What a bubble shows.
    struct Content {
        QString text;
        Media media = Media::None;
        QString address;
        PictureState picture = PictureState::Loading;
        // The size the picture is shown at, once it is ready.
        QSize pictureSize;
    };
    // Where the parts sit, in the bubble's coordinates; an empty rect for a part not shown.
    struct Geometry {
        QSize size;
        QRect text;
        QRect media;
    };

    // Empty for an empty mediaUrl; mediaUrl itself when it begins with "http"; otherwise the API
    // base URL with its first "/api" replaced by mediaUrl (the server's root, then its path).
    static QString mediaAddress(const QString& mediaUrl, const QString& apiBaseUrl);
    // A picture for kind "image", a voice note for any other kind; nothing without an address.
    static Media mediaOf(const ChatMessage& message, const QString& address);
    // The font of the text inside bubbles drawn under widget's theme.
    static QFont textFont(const QWidget* widget);
    static QSize voiceLineSize(const QFont& font);
    // The layout for content, given the measured sizes of its text, of its address (used when
    // the picture failed) and of its voice line.
    static Geometry arrange(const Content& content, QSize textSize, QSize addressSize, QSize voiceSize);
    static Geometry measure(const Content& content, const QFont& font);
    // "0:07", "12:30", "1:02:03".
    static QString durationText(qint64 milliseconds);

    explicit ChatBubble(QWidget* parent = nullptr);
    ~ChatBubble() override;

    // mine: the message's sender is this client. address: its media address.
    void setMessage(const ChatMessage& message, bool mine, const QString& address);
    void setPicture(PictureState state, const QImage& picture, QSize shownSize);
    void setVoice(bool playing, std::optional<qint64> duration);
    void setOnToggleVoice(std::function<void()> onToggleVoice) { m_onToggleVoice = std::move(onToggleVoice); }

    const ChatMessage& message() const { return m_message; }
    bool isMine() const { return m_mine; }
    const Content& content() const { return m_content; }
    const Geometry& layout() const { return m_geometry; }
    bool isPlaying() const { return m_playing; }
    std::optional<qint64> duration() const { return m_duration; }
    QColor fillColor() const;

    // The parts, for tests; null while not shown.
    BubbleText* textView() const;
    BubbleText* addressView() const;
    BubbleText* voiceLabel() const;
    IconButton* playButton() const;

    QSize sizeHint() const override { return m_geometry.size; }
    QSize minimumSizeHint() const override { return m_geometry.size; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void relayout();
    void applyColours();
    BubbleText* makeText(const QString& objectName);

    ChatMessage m_message;
    bool m_mine = false;
    Content m_content;
    Geometry m_geometry;
    QImage m_picture;
    bool m_playing = false;
    std::optional<qint64> m_duration;
    std::function<void()> m_onToggleVoice;

    BubbleText* m_text = nullptr;
    BubbleText* m_address = nullptr;
    BubbleText* m_voiceLabel = nullptr;
    IconButton* m_playButton = nullptr;
};
