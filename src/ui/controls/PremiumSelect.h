#pragma once

#include <QComboBox>
#include <QStringList>

#include <functional>

// A drop-down select on a rounded control fill. It always shows labelOf(value): choosing an entry
// only reports the option through onChanged, and the page shows the choice by setting the value.
class PremiumSelect : public QComboBox {
    Q_OBJECT

public:
    static constexpr int kHeight = 44;
    static constexpr qreal kRadius = 12;
    static constexpr int kPaddingX = 14;
    static constexpr int kArrowSize = 20;
    static constexpr double kHoverAlpha = 0.08;

    explicit PremiumSelect(QWidget* parent = nullptr);

    void setValue(const QString& value);
    // The choices, in display order.
    void setOptions(const QStringList& options);
    // The text shown for an option; the option itself when unset.
    void setLabelOf(std::function<QString(const QString&)> labelOf);
    void setOnChanged(std::function<void(const QString&)> onChanged) { m_onChanged = std::move(onChanged); }

    const QString& value() const { return m_value; }
    const QStringList& options() const { return m_options; }
    QString labelOf(const QString& option) const;
    // What the closed select shows.
    QString shownText() const { return labelOf(m_value); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void rebuildEntries();
    void showValue();
    void choose(int index);

    QString m_value;
    QStringList m_options;
    std::function<QString(const QString&)> m_labelOf;
    std::function<void(const QString&)> m_onChanged;
    bool m_keyboardFocus = false;
};
