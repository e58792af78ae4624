/*
 * Lays out a page as one column: title, gap, subtitle, gap, and a last item that takes the
 * remaining height. setContent replaces that last item, so nothing may be added to the layout
 * after it. applyStyle combines two sources, text styles from the theme and colours from the
 * palette the page sets, and runs again when the palette or the inherited font changes.
 */
#include "ui/controls/WorkSurface.h"

#include "ui/theme/PremiumPanel.h"
#include "ui/theme/ThemeScope.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

WorkSurface::WorkSurface(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
    , m_title(new QLabel)
    , m_subtitle(new QLabel) {
    m_layout->setContentsMargins(kMarginLeft, kMarginTop, kMarginRight, kMarginBottom);
    m_layout->setSpacing(0);
    // The content box ends where its panels end; the frame's margins give their shadows room.
    PremiumPanel::setShadowHost(this);
    m_title->setObjectName(QStringLiteral("titleLabel"));
    m_subtitle->setObjectName(QStringLiteral("subtitleLabel"));
    for (QLabel* label : {m_title, m_subtitle}) {
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    m_layout->addWidget(m_title);
    m_layout->addSpacing(kSubtitleGap);
    m_layout->addWidget(m_subtitle);
    m_layout->addSpacing(kContentGap);
    // Until content arrives, the space below the subtitle stays empty.
    m_layout->addStretch(1);
    // Comes last because it needs both labels.
    applyStyle();
}

void WorkSurface::setTitle(const QString& title) {
    m_title->setText(title);
}

void WorkSurface::setSubtitle(const QString& subtitle) {
    m_subtitle->setText(subtitle);
}

void WorkSurface::setPremiumPalette(const PremiumPalette& palette) {
    if (palette == m_palette)
        return;
    m_palette = palette;
    applyStyle();
}

void WorkSurface::setContent(QWidget* content) {
    // Without this check, setting the same widget again would schedule the content in use for
    // deletion.
    if (content == m_content)
        return;
    // The constructor leaves five items, two labels, two gaps and the stretch, so the first call
    // takes index 4.
    const int index = m_layout->count() - 1;
    // takeAt hands the layout item to the caller; deleting it frees the item, not the widget it
    // manages.
    delete m_layout->takeAt(index);
    // Deferred deletion lets a handler inside the old content call setContent and still return to
    // a live object.
    if (m_content)
        m_content->deleteLater();
    m_content = content;
    if (content)
        m_layout->addWidget(content, 1);
    else
        m_layout->addStretch(1);
}

void WorkSurface::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Moving under another theme changes the inherited font.
    if (event->type() == QEvent::FontChange)
        applyStyle();
}

// Sizes come from the theme's styles, font families from this widget. The fonts are set on the
// labels, not on this widget, so changeEvent is not triggered again from here.
void WorkSurface::applyStyle() {
    const TextStyles& styles = ThemeScope::of(this).text;
    QFont title = styles.headlineSmall;
    title.setFamilies(font().families());
    title.setWeight(QFont::ExtraBold);
    m_title->setFont(title);
    QFont subtitle = styles.bodyMedium;
    subtitle.setFamilies(font().families());
    m_subtitle->setFont(subtitle);

    // Starting from the label's current palette changes the text colour and leaves its other roles
    // alone.
    QPalette titleColours = m_title->palette();
    titleColours.setColor(QPalette::WindowText, qColor(m_palette.text));
    m_title->setPalette(titleColours);
    QPalette subtitleColours = m_subtitle->palette();
    subtitleColours.setColor(QPalette::WindowText, qColor(m_palette.muted));
    m_subtitle->setPalette(subtitleColours);
}
