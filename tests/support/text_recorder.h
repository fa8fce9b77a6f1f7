/*
 * Records the text a widget paints, with the position and font of each piece, instead of drawing
 * pixels. The device reports the given size and dpi, which determine the metrics painting relies
 * on. Its engine keeps the latest transform from each state update, and for each text item it
 * stores the device-coordinate rectangle and font. Other drawing calls are accepted and discarded.
 */
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QTransform>

#include <limits>

namespace test_support {

// A paint device that draws nothing and keeps where each text painted on it lies, in
// device coordinates, with the font it was drawn in: the look a widget's style gives it.
class TextRecorder : public QPaintDevice {
public:
    struct Text {
        QString text;
        QRectF rect;
        QFont font;
    };

    TextRecorder(const QSize &size, int dpi) : size_(size), dpi_(dpi) {}
    ~TextRecorder() override = default;

    // paintEngine() is const but the engine records state, hence engine_ is mutable.
    QPaintEngine *paintEngine() const override { return &engine_; }
    const QList<Text> &texts() const { return engine_.texts; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return size_.width();
        case PdmHeight:
            return size_.height();
        case PdmWidthMM:
            // Millimetres from pixels: 960 pixels at 96 dpi give 960 * 254 / 960 = 254 mm.
            return size_.width() * 254 / (10 * dpi_);
        case PdmHeightMM:
            return size_.height() * 254 / (10 * dpi_);
        case PdmNumColors:
            // A depth of 32 and the largest color count present a full-color device.
            return std::numeric_limits<int>::max();
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return dpi_;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Reported as an integer of the scale, with a pixel ratio of 1.
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class Engine : public QPaintEngine {
    public:
        // AllFeatures keeps QPainter from emulating features and routing text through other calls.
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &state) override {
            // Only transform changes matter, since the rectangles are mapped into device
            // coordinates.
            if (state.state() & QPaintEngine::DirtyTransform)
                transform_ = state.transform();
        }
        void drawTextItem(const QPointF &at, const QTextItem &item) override {
            const QFontMetricsF metrics(item.font());
            // at is the baseline point, so the top lies one ascent above it and the height is the
            // font's full line height.
            const QRectF rect(at.x(), at.y() - metrics.ascent(), item.width(), metrics.height());
            texts.append({item.text(), transform_.mapRect(rect), item.font()});
        }
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
        void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override {}
        void drawPath(const QPainterPath &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawPolygon(const QPoint *, int, PolygonDrawMode) override {}
        void drawRects(const QRectF *, int) override {}
        void drawRects(const QRect *, int) override {}
        void drawLines(const QLineF *, int) override {}
        void drawLines(const QLine *, int) override {}
        void drawEllipse(const QRectF &) override {}
        void drawPoints(const QPointF *, int) override {}
        // User marks it as a custom engine, not one of Qt's own.
        Type type() const override { return QPaintEngine::User; }

        QList<Text> texts;

    private:
        QTransform transform_;
    };

    QSize size_;
    int dpi_;
    mutable Engine engine_;
};

} // namespace test_support
