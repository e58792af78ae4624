#pragma once

#include "ui/colour/PremiumPalette.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QVBoxLayout;

// The frame of a page: title, a subtitle line, and the content taking the remaining height.
class WorkSurface : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMarginLeft = 46;
    static constexpr int kMarginTop = 42;
    static constexpr int kMarginRight = 34;
    static constexpr int kMarginBottom = 30;
    static constexpr int kSubtitleGap = 6;
    static constexpr int kContentGap = 24;

    explicit WorkSurface(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    void setPremiumPalette(const PremiumPalette& palette);
    // Takes ownership; a previous content is deleted.
    void setContent(QWidget* content);

    QWidget* content() const { return m_content; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyStyle();

    PremiumPalette m_palette = PremiumPalette::dark();
    QVBoxLayout* m_layout;
    QLabel* m_title;
    QLabel* m_subtitle;
    QPointer<QWidget> m_content;
};
