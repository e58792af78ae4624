/*
 * Draws one chat message as a rounded bubble with its text above a picture, the address of a
 * failed picture or a voice note. setMessage, setPicture and setVoice compare their input with the
 * stored state and, on a change, call relayout, which measures the content into m_geometry and
 * creates, places or hides the child widgets. paintEvent then draws the box, the picture, the
 * voice icon and the duration to that same geometry. measure works from content and font alone, so
 * a bubble's size can be had without its widgets.
 */
#include "screens/chat/ChatBubble.h"

#include "screens/chat/BubbleText.h"
#include "screens/chat/IconButton.h"
#include "ui/icons/MaterialIcons.h"
#include "ui/theme/PaletteTheme.h"
#include "ui/theme/ThemeScope.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

const QString kVoiceNote = QStringLiteral("Voice note");
// The widest duration the line keeps room for, so that it does not grow once known.
const QString kWidestDuration = QStringLiteral("00:00");

int durationWidth(const QFont& font) {
    return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(kWidestDuration)));
}

} // namespace

QString ChatBubble::mediaAddress(const QString& mediaUrl, const QString& apiBaseUrl) {
    if (mediaUrl.isEmpty()) {
        return {};
    }
    if (mediaUrl.startsWith(QLatin1String("http"))) {
        return mediaUrl;
    }
    const qsizetype at = apiBaseUrl.indexOf(QLatin1String("/api"));
    if (at < 0) {
        return apiBaseUrl;
    }
    // A relative address takes the place of the first "/api" in the base, whose length is the 4:
    // base "host/api" and media "/files/7" give "host/files/7".
    return apiBaseUrl.left(at) + mediaUrl + apiBaseUrl.mid(at + 4);
}

// With an address present, each kind other than "image" is treated as a voice note; without one
// the kind does not matter.
ChatBubble::Media ChatBubble::mediaOf(const ChatMessage& message, const QString& address) {
    if (address.isEmpty()) {
        return Media::None;
    }
    return message.kind == QLatin1String("image") ? Media::Picture : Media::Voice;
}

// The theme's body font with the widget's own families. Measuring, the child texts and the painted
// duration all take their font from here, so that they agree.
QFont ChatBubble::textFont(const QWidget* widget) {
    QFont font = ThemeScope::of(widget).text.bodyMedium;
    font.setFamilies(widget->font().families());
    return font;
}

// Adds up the line from left to right: icon, label, play button, duration, with a gap between
// neighbours. relayout and paintEvent place the parts by the same steps, so a change here has to
// be made there too.
QSize ChatBubble::voiceLineSize(const QFont& font) {
    const QSize label = BubbleText::measure(kVoiceNote, font, kContentMaxWidth);
    const int width = kVoiceIconSize + kVoiceGap + label.width() + kVoiceGap + kPlayButtonSize + kVoiceGap +
                      durationWidth(font);
    return {width, std::max(kPlayButtonSize, label.height())};
}

// Stacks the text above the media and pads the result. With paddings of 10 across and 8 down and a
// gap of 6, a text of 100 by 20 over a voice line of 150 by 40 puts the media at y 34 and gives a
// bubble of 170 by 82, if kMaxWidth allows that width.
ChatBubble::Geometry ChatBubble::arrange(const Content& content, QSize textSize, QSize addressSize,
                                         QSize voiceSize) {
    Geometry geometry;
    int y = kPaddingY;
    int width = 0;
    if (!content.text.isEmpty()) {
        geometry.text = QRect(QPoint(kPaddingX, y), textSize);
        y += textSize.height();
        width = textSize.width();
    }
    QSize media;
    if (content.media == Media::Voice) {
        media = voiceSize;
    } else if (content.media == Media::Picture) {
        // Nothing takes the picture's place while it loads.
        media = content.picture == PictureState::Ready    ? content.pictureSize
                : content.picture == PictureState::Failed ? addressSize
                                                          : QSize();
    }
    // Media without a size takes neither room nor gap, so a loading picture leaves the bubble as
    // high as its text and padding.
    if (!media.isEmpty()) {
        if (!content.text.isEmpty()) {
            y += kMediaGap;
        }
        geometry.media = QRect(QPoint(kPaddingX, y), media);
        y += media.height();
        width = std::max(width, media.width());
    }
    geometry.size = QSize(std::min(kMaxWidth, width + 2 * kPaddingX), y + kPaddingY);
    return geometry;
}

ChatBubble::Geometry ChatBubble::measure(const Content& content, const QFont& font) {
    const QSize text = BubbleText::measure(content.text, font, kContentMaxWidth);
    const QSize address = content.media == Media::Picture && content.picture == PictureState::Failed
                              ? BubbleText::measure(content.address, font, kContentMaxWidth)
                              : QSize();
    const QSize voice = content.media == Media::Voice ? voiceLineSize(font) : QSize();
    return arrange(content, text, address, voice);
}

// Rounds to the nearest second and turns negative input into 0. 59500 ms become 60 seconds and
// "1:00"; 3725000 ms give "1:02:05". Minutes are padded to two digits only when hours stand before
// them.
QString ChatBubble::durationText(qint64 milliseconds) {
    const qint64 seconds = std::max<qint64>(0, (milliseconds + 500) / 1000);
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds / 60) % 60;
    const QString secs = QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (hours > 0) {
        return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(secs);
    }
    return QStringLiteral("%1:%2").arg(minutes).arg(secs);
}

ChatBubble::ChatBubble(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("chatBubble"));
    setAttribute(Qt::WA_TranslucentBackground);
    relayout();
}

ChatBubble::~ChatBubble() = default;

// Null until a text is first needed and again while relayout has it hidden, since children are
// kept for reuse. isHidden() is asked rather than isVisible(), so the answer is also right before
// the bubble itself is on screen. The three accessors below work the same way.
BubbleText* ChatBubble::textView() const {
    return m_text && !m_text->isHidden() ? m_text : nullptr;
}

BubbleText* ChatBubble::addressView() const {
    return m_address && !m_address->isHidden() ? m_address : nullptr;
}

BubbleText* ChatBubble::voiceLabel() const {
    return m_voiceLabel && !m_voiceLabel->isHidden() ? m_voiceLabel : nullptr;
}

IconButton* ChatBubble::playButton() const {
    return m_playButton && !m_playButton->isHidden() ? m_playButton : nullptr;
}

void ChatBubble::setMessage(const ChatMessage& message, bool mine, const QString& address) {
    if (message == m_message && mine == m_mine && address == m_content.address) {
        return;
    }
    m_message = message;
    m_mine = mine;
    const Media media = mediaOf(message, address);
    // Only another address or kind of media discards the picture; a message whose text alone
    // changed keeps the one it has.
    if (m_content.address != address || m_content.media != media) {
        m_picture = QImage();
        m_content.picture = PictureState::Loading;
        m_content.pictureSize = QSize();
    }
    m_content.text = message.text;
    m_content.media = media;
    m_content.address = address;
    relayout();
}

void ChatBubble::setPicture(PictureState state, const QImage& picture, QSize shownSize) {
    // cacheKey() compares images by identity instead of pixel by pixel: copies that share their
    // data have the same key.
    if (state == m_content.picture && shownSize == m_content.pictureSize &&
        picture.cacheKey() == m_picture.cacheKey()) {
        return;
    }
    m_content.picture = state;
    // Size and image are kept for Ready alone, so no other state carries an old picture along.
    m_content.pictureSize = state == PictureState::Ready ? shownSize : QSize();
    m_picture = state == PictureState::Ready ? picture : QImage();
    relayout();
}

// Neither value changes the bubble's size; relayout is needed for the button's glyph and hint and
// for the repaint.
void ChatBubble::setVoice(bool playing, std::optional<qint64> duration) {
    if (playing == m_playing && duration == m_duration) {
        return;
    }
    m_playing = playing;
    m_duration = duration;
    relayout();
}

QColor ChatBubble::fillColor() const {
    const PremiumPalette& palette = PaletteTheme::of(this);
    return qColor(m_mine ? PremiumPalette::withAlpha(palette.accent, kMineAlpha) : palette.control);
}

BubbleText* ChatBubble::makeText(const QString& objectName) {
    auto* text = new BubbleText(this);
    text->setObjectName(objectName);
    return text;
}

// Brings geometry and children in line with m_content and the font. The measuring comes first
// because the placements below read m_geometry. A child is created when its content first appears,
// and from then on it is shown or hidden.
void ChatBubble::relayout() {
    const QFont font = textFont(this);
    m_geometry = measure(m_content, font);
    updateGeometry();

    const bool showText = !m_content.text.isEmpty();
    if (showText && !m_text) {
        m_text = makeText(QStringLiteral("messageText"));
    }
    if (m_text) {
        m_text->setVisible(showText);
        if (showText) {
            m_text->setFont(font);
            m_text->setText(m_content.text);
            // One unit of room past the widest line, so the widget breaks the lines as measured.
            m_text->setGeometry(m_geometry.text.adjusted(0, 0, 1, 0));
        }
    }

    const bool showAddress = m_content.media == Media::Picture && m_content.picture == PictureState::Failed;
    if (showAddress && !m_address) {
        m_address = makeText(QStringLiteral("mediaAddressText"));
    }
    if (m_address) {
        m_address->setVisible(showAddress);
        if (showAddress) {
            m_address->setFont(font);
            m_address->setText(m_content.address);
            m_address->setGeometry(m_geometry.media.adjusted(0, 0, 1, 0));
        }
    }

    const bool showVoice = m_content.media == Media::Voice;
    // Label and play button are created together, so testing m_voiceLabel is enough before
    // m_playButton is used.
    if (showVoice && !m_voiceLabel) {
        m_voiceLabel = makeText(QStringLiteral("voiceNoteText"));
        m_voiceLabel->setText(kVoiceNote);
        m_playButton = new IconButton(kPlayButtonSize, kPlayGlyphSize, this);
        m_playButton->setObjectName(QStringLiteral("playVoiceButton"));
        m_playButton->setOnPressed([this] {
            // A copy keeps the handler alive while it runs, even if it replaces m_onToggleVoice.
            const std::function<void()> toggle = m_onToggleVoice;
            if (toggle) {
                toggle();
            }
        });
    }
    if (m_voiceLabel) {
        m_voiceLabel->setVisible(showVoice);
        m_playButton->setVisible(showVoice);
        if (showVoice) {
            const QRect line = m_geometry.media;
            const QSize label = BubbleText::measure(kVoiceNote, font, kContentMaxWidth);
            m_voiceLabel->setFont(font);
            // Leaves room on the left for the icon, which is painted by paintEvent and is no child
            // widget.
            const int labelX = line.x() + kVoiceIconSize + kVoiceGap;
            m_voiceLabel->setGeometry(labelX, line.center().y() - label.height() / 2, label.width() + 1,
                                      label.height());
            m_playButton->move(labelX + label.width() + kVoiceGap, line.center().y() - kPlayButtonSize / 2);
            m_playButton->setGlyph(m_playing ? QStringLiteral("pause") : QStringLiteral("play_arrow"));
            m_playButton->setHint(m_playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
        }
    }
    // Comes after the creation of children, because a new one has not been given its colour yet.
    applyColours();
    update();
}

// Colours do not affect the layout, so a palette change comes here without measuring again. The
// tests are needed because a child exists only once its content has appeared.
void ChatBubble::applyColours() {
    const PremiumPalette& palette = PaletteTheme::of(this);
    if (m_text) {
        m_text->setColor(qColor(palette.text));
    }
    if (m_address) {
        m_address->setColor(qColor(palette.accentAlt));
    }
    if (m_voiceLabel) {
        m_voiceLabel->setColor(qColor(palette.accentAlt));
        m_playButton->setGlyphColor(qColor(palette.accentAlt));
    }
}

void ChatBubble::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // textFont takes its families from the widget's font, so a new font can break the lines
    // elsewhere and change the size.
    if (event->type() == QEvent::FontChange) {
        relayout();
    } else if (event->type() == QEvent::PaletteChange) {
        applyColours();
    }
}

void ChatBubble::paintEvent(QPaintEvent*) {
    const PremiumPalette& palette = PaletteTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    // The 1-unit outline lies inside the box.
    QPainterPath box;
    // A pen is centred on its path, so the path moves in by half the pen's width, and the radius
    // shrinks by the same half to keep the outer corner at kRadius.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, kRadius - 0.5);
    painter.fillPath(box, fillColor());
    painter.setPen(QPen(qColor(palette.border), 1));
    painter.drawPath(box);

    const QRect media = m_geometry.media;
    if (m_content.media == Media::Picture && m_content.picture == PictureState::Ready &&
        !m_picture.isNull()) {
        QPainterPath corners;
        corners.addRoundedRect(QRectF(media), kPictureRadius, kPictureRadius);
        // The clip rounds the picture's corners; save and restore confine it to this one image.
        painter.save();
        painter.setClipPath(corners);
        painter.drawImage(QRectF(media), m_picture);
        painter.restore();
    } else if (m_content.media == Media::Voice) {
        // center() names a whole pixel, and the 0.5 moves to its middle: for a line from y 10 with
        // height 40 it is 29, so a 20-unit icon starts at 19.5.
        const QRectF icon(media.x(), media.center().y() - kVoiceIconSize / 2.0 + 0.5, kVoiceIconSize,
                          kVoiceIconSize);
        MaterialIcons::paint(painter, icon, QStringLiteral("graphic_eq"), qColor(palette.accentAlt),
                             kVoiceIconSize);
        if (m_duration && m_playButton) {
            const QFont font = textFont(this);
            // right() is the last column inside the button, hence the 1: a button at x 100 and 32
            // wide has right() 131 and ends at 132.
            const int x = m_playButton->geometry().right() + 1 + kVoiceGap;
            painter.setFont(font);
            painter.setPen(qColor(palette.muted));
            painter.drawText(QRect(x, media.y(), durationWidth(font) + kVoiceGap, media.height()),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             durationText(*m_duration));
        }
    }
}
