// render-icons --scaled <pixels> <out dir> <svg>...   <name>.png, <name>@1.5x.png, @2x, @3x
// render-icons --icon <out dir> <svg>                  <name>-16.png ... <name>-256.png
// Each drawing is scaled to fit and centred, on a transparent ground.
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <cstdio>

namespace {

bool renderTo(const QString& svg, int pixels, const QString& out) {
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "not a drawing: %s\n", qPrintable(svg));
        return false;
    }
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QSizeF drawn = renderer.defaultSize().isEmpty() ? QSizeF(pixels, pixels) : QSizeF(renderer.defaultSize());
    drawn.scale(QSizeF(pixels, pixels), Qt::KeepAspectRatio);
    renderer.render(&painter, QRectF((pixels - drawn.width()) / 2, (pixels - drawn.height()) / 2,
                                     drawn.width(), drawn.height()));
    painter.end();
    if (!image.save(out, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    bool ok = true;
    if (args.size() >= 4 && args[0] == QLatin1String("--scaled")) {
        const int pixels = args[1].toInt();
        for (const QString& svg : args.mid(3)) {
            const QString stem = args[2] + QLatin1Char('/') + QFileInfo(svg).completeBaseName();
            for (const double scale : {1.0, 1.5, 2.0, 3.0}) {
                const QString suffix = scale == 1.0 ? QString() : QStringLiteral("@%1x").arg(scale);
                ok =
                    renderTo(svg, int(std::lround(pixels * scale)), stem + suffix + QStringLiteral(".png")) &&
                    ok;
            }
        }
    } else if (args.size() == 3 && args[0] == QLatin1String("--icon")) {
        const QString stem = args[1] + QLatin1Char('/') + QFileInfo(args[2]).completeBaseName();
        for (const int pixels : {16, 24, 32, 48, 64, 128, 256}) {
            ok = renderTo(args[2], pixels, stem + QStringLiteral("-%1.png").arg(pixels)) && ok;
        }
    } else {
        std::fprintf(stderr,
                     "usage: render-icons --scaled <pixels> <out dir> <svg>... | --icon <out dir> <svg>\n");
        return 2;
    }
    return ok ? 0 : 1;
}
