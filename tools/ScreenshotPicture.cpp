// A sample picture for the screenshots' conversation: a small chart, drawn here so that no
// picture file needs to live in the repository. Usage: screenshot_picture <file.png>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <file.png>\n", argv[0]);
        return 2;
    }
    QImage image(360, 220, QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 360, 220);
    sky.setColorAt(0, QColor(0x1B, 0x3A, 0x5C));
    sky.setColorAt(1, QColor(0x0E, 0x6E, 0x8C));
    painter.fillRect(image.rect(), sky);
    const int bars[] = {60, 95, 80, 130, 115, 160};
    for (int i = 0; i < 6; ++i) {
        QPainterPath bar;
        bar.addRoundedRect(QRectF(34 + i * 50, 190 - bars[i], 30, bars[i]), 6, 6);
        painter.fillPath(bar, QColor(0x33, 0x9C, 0xFF).lighter(100 + i * 12));
    }
    painter.setPen(QPen(QColor(0x00, 0xE5, 0x8F), 4));
    for (int i = 0; i < 5; ++i) {
        painter.drawLine(QPointF(49 + i * 50, 175 - bars[i]), QPointF(99 + i * 50, 175 - bars[i + 1]));
    }
    painter.end();
    return image.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
