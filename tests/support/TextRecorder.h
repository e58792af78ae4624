#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPaintDevice>
#include <QPointF>
#include <QSize>
#include <QString>

#include <memory>

class QPaintEngine;

// A paint device that draws nothing and records every text run painted on it (icon glyphs
// included, as their ligature names) with its colour and font, so tests can check what a control
// shows, elided or not, without reading pixels.
class TextRecorder : public QPaintDevice {
public:
    struct Run {
        QString text;
        QColor color;
        QFont font;
        QPointF position;
    };

    explicit TextRecorder(QSize size = {800, 600});
    ~TextRecorder() override;

    QPaintEngine* paintEngine() const override;
    const QList<Run>& runs() const;
    // The first run with this text, or null.
    const Run* find(const QString& text) const;
    QStringList texts() const;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    QSize m_size;
    std::unique_ptr<QPaintEngine> m_engine;
};
