/*
 * Stands in for a screen when a test paints a widget: QPainter asks the device for its engine, and
 * the engine keeps text runs while dropping shapes and pixmaps. Runs pile up in painting order
 * over all paintings on the same recorder, and the query methods read that list.
 */
#include "support/TextRecorder.h"

#include <QPaintEngine>
#include <QStringList>

namespace {

class RecordingEngine : public QPaintEngine {
public:
    RecordingEngine()
        : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& state) override {
        // The pen arrives as a state change, apart from the text, so the latest one is kept to
        // colour the runs that follow.
        if (state.state() & QPaintEngine::DirtyPen)
            m_pen = state.pen();
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF& position, const QTextItem& item) override {
        runs.append({item.text(), m_pen.color(), item.font(), position});
    }
    Type type() const override { return QPaintEngine::User; }

    QList<TextRecorder::Run> runs;

private:
    QPen m_pen;
};

} // namespace

TextRecorder::TextRecorder(QSize size)
    : m_size(size)
    , m_engine(std::make_unique<RecordingEngine>()) {}

TextRecorder::~TextRecorder() = default;

QPaintEngine* TextRecorder::paintEngine() const {
    return m_engine.get();
}

const QList<TextRecorder::Run>& TextRecorder::runs() const {
    // The cast holds because the constructor creates no other kind of engine.
    return static_cast<RecordingEngine*>(m_engine.get())->runs;
}

// The match is exact, so an elided text must be asked for in its elided form. The pointer leads
// into the list and may dangle once more text is painted.
const TextRecorder::Run* TextRecorder::find(const QString& text) const {
    for (const Run& run : runs()) {
        if (run.text == text)
            return &run;
    }
    return nullptr;
}

QStringList TextRecorder::texts() const {
    QStringList list;
    for (const Run& run : runs())
        list << run.text;
    return list;
}

int TextRecorder::metric(PaintDeviceMetric metric) const {
    switch (metric) {
    case PdmWidth:
        return m_size.width();
    case PdmHeight:
        return m_size.height();
    case PdmWidthMM:
        // Millimetres at 96 dpi, 25.4 / 96 in whole numbers: 800 pixels give 211.
        return m_size.width() * 254 / 960;
    case PdmHeightMM:
        return m_size.height() * 254 / 960;
    case PdmNumColors:
        return 0x7fffffff;
    case PdmDepth:
        return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
        return 96;
    case PdmDevicePixelRatio:
        return 1;
    case PdmDevicePixelRatioScaled:
        // The ratio of 1 in Qt's fixed-point form; it must agree with the case above.
        return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
    }
    return 0;
}
