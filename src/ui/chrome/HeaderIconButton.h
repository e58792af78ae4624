#pragma once

#include <QAbstractButton>
#include <QImage>

#include <functional>

// A 28 × 28 button drawing a vector icon file at 17 × 17, tinted muted.
class HeaderIconButton : public QAbstractButton {
    Q_OBJECT

public:
    HeaderIconButton(const QString& assetPath, std::function<void()> onPressed, QWidget* parent = nullptr);

    void setAssetPath(const QString& assetPath);
    const QString& assetPath() const { return m_assetPath; }
    void setOnPressed(std::function<void()> onPressed) { m_onPressed = std::move(onPressed); }

    // The icon as drawn: the file's shape filled with one colour.
    static QImage tintedIcon(const QString& assetPath, const QColor& color, QSize size,
                             qreal devicePixelRatio);
    // The asset file beside the program, else the copy built into it.
    static QString resolveAsset(const QString& assetPath);

    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_assetPath;
    std::function<void()> m_onPressed;
    QImage m_cache;
    QColor m_cacheColor;
};
