// Draws the program's artwork at build time: the two splash images of the preview area (420 x 270,
// a small TV set whose screen is where the "No Video Selected!" button sits) and the window icon,
// and the same icon as the desktop's PNG icons in the hicolor sizes.
//
//   makeart <output folder> [<hicolor folder> <icon name>]
//
// The PNG icons go to <hicolor folder>/<N>x<N>/apps/<icon name>.png.
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>

namespace {

// The colours of one appearance. The constants below fill it by position, so a new member has to
// be added at the same place in both of them.
struct Palette {
    QColor backgroundTop, backgroundBottom, body, bodyEdge, screenTop, screenBottom, grill, text,
        subText;
};

const Palette kLight{QColor("#f7f9fc"), QColor("#e4e9f2"), QColor("#3b4a66"),
                     QColor("#25304a"), QColor("#cfe3f7"), QColor("#9fc2e8"),
                     QColor("#8e9bb5"), QColor("#25304a"), QColor("#5d6a85")};
const Palette kDark{QColor("#2a2e36"), QColor("#1c1f25"), QColor("#586378"),
                    QColor("#7a879e"), QColor("#23384f"), QColor("#152536"),
                    QColor("#8a96ad"), QColor("#e6ebf3"), QColor("#a8b3c7")};

// The TV set, drawn into the rectangle `body`. Returns the screen rectangle.
QRectF drawTv(QPainter& p, const QRectF& body, const Palette& c, double antennaHeight) {
    // Sizes are written for a body 230 wide and scaled by this factor: the splash gets 1, a 64
    // pixel icon with its 57.5 wide body gets 0.25. antennaHeight is not scaled here, so the
    // caller gives it in final pixels.
    const double unit = body.width() / 230.0;
    // Antennas.
    QPen antenna(c.bodyEdge, 3.0 * unit, Qt::SolidLine, Qt::RoundCap);
    p.setPen(antenna);
    // The antennas start 2 units inside the body, which is painted later and hides the joint. In
    // the splash that is (210, 36), so a height of 26 puts the tips at y 10.
    const QPointF base(body.center().x(), body.top() + 2 * unit);
    p.drawLine(base, base + QPointF(-36 * unit, -antennaHeight));
    p.drawLine(base, base + QPointF(36 * unit, -antennaHeight));
    p.setPen(Qt::NoPen);
    p.setBrush(c.bodyEdge);
    p.drawEllipse(base + QPointF(-36 * unit, -antennaHeight), 4 * unit, 4 * unit);
    p.drawEllipse(base + QPointF(36 * unit, -antennaHeight), 4 * unit, 4 * unit);

    // Feet.
    p.setBrush(c.bodyEdge);
    p.drawRoundedRect(
        QRectF(body.left() + 40 * unit, body.bottom() - 4 * unit, 22 * unit, 12 * unit), 3 * unit,
        3 * unit);
    p.drawRoundedRect(
        QRectF(body.right() - 62 * unit, body.bottom() - 4 * unit, 22 * unit, 12 * unit), 3 * unit,
        3 * unit);

    // Body.
    QLinearGradient bodyGradient(body.topLeft(), body.bottomLeft());
    bodyGradient.setColorAt(0, c.body.lighter(112));
    bodyGradient.setColorAt(1, c.body);
    p.setBrush(bodyGradient);
    p.setPen(QPen(c.bodyEdge, 2 * unit));
    p.drawRoundedRect(body, 22 * unit, 22 * unit);

    // Screen with faint colour bars.
    const QRectF screen(body.left() + 17 * unit, body.top() + 17 * unit, body.width() - 34 * unit,
                        body.height() - 58 * unit);
    // The margin is 17 units at the top and sides but 41 at the bottom, for the grill and knobs.
    // The splash's 230 x 186 body at (95, 34) gives a 196 x 128 screen at (112, 51).
    QPainterPath screenPath;
    screenPath.addRoundedRect(screen, 14 * unit, 14 * unit);
    QLinearGradient screenGradient(screen.topLeft(), screen.bottomLeft());
    screenGradient.setColorAt(0, c.screenTop);
    screenGradient.setColorAt(1, c.screenBottom);
    p.setPen(Qt::NoPen);
    p.setBrush(screenGradient);
    p.drawPath(screenPath);
    // The clip keeps the bars and the glare inside the rounded corners. The restore below drops
    // it, so that the outline is stroked at its full width and not cut to its inner half.
    p.save();
    p.setClipPath(screenPath);
    const QColor bars[] = {QColor("#ffffff"), QColor("#f5d547"), QColor("#4fd1e0"),
                           QColor("#5ccf6a"), QColor("#d35fd0"), QColor("#e0524f"),
                           QColor("#4f6fe0")};
    const double barWidth = screen.width() / 7.0;
    for (int i = 0; i < 7; ++i) {
        QColor bar = bars[i];
        bar.setAlphaF(0.22);
        // A screen 196 wide gives bars of 28. The extra half pixel overlaps the next bar so that
        // no antialiased seam shows between them; the clip trims what the last bar adds.
        p.fillRect(QRectF(screen.left() + i * barWidth, screen.top(), barWidth + 0.5,
                          screen.height() * 0.62),
                   bar);
    }
    QRadialGradient glare(screen.topLeft() + QPointF(screen.width() * 0.25, screen.height() * 0.2),
                          screen.width() * 0.6);
    glare.setColorAt(0, QColor(255, 255, 255, 70));
    glare.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(screen, glare);
    p.restore();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c.bodyEdge, 2 * unit));
    p.drawPath(screenPath);

    // Speaker grill and two knobs below the screen.
    p.setPen(Qt::NoPen);
    p.setBrush(c.grill);
    // About the middle of the 41 unit strip. The holes' centres run from 40 to 136 units from the
    // left edge, clear of the first knob, which begins at 171 of 230.
    const double grillY = screen.bottom() + 20 * unit;
    for (int i = 0; i < 9; ++i)
        p.drawEllipse(QPointF(body.left() + 40 * unit + i * 12 * unit, grillY), 2.6 * unit,
                      2.6 * unit);
    p.drawEllipse(QPointF(body.right() - 52 * unit, grillY), 7 * unit, 7 * unit);
    p.drawEllipse(QPointF(body.right() - 30 * unit, grillY), 7 * unit, 7 * unit);
    return screen;
}

QImage splash(const Palette& c) {
    // A new QImage holds undefined pixels; the gradient fill over the whole rectangle is what
    // initialises them.
    QImage img(420, 270, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, 0, 270);
    bg.setColorAt(0, c.backgroundTop);
    bg.setColorAt(1, c.backgroundBottom);
    p.fillRect(img.rect(), bg);

    drawTv(p, QRectF(95, 34, 230, 186), c, 26);

    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(17);
    title.setBold(true);
    p.setFont(title);
    p.setPen(c.text);
    p.drawText(QRectF(0, 228, 420, 22), Qt::AlignCenter, QStringLiteral("Vidlet Converter"));
    QFont sub(QStringLiteral("DejaVu Sans"));
    sub.setPixelSize(11);
    p.setFont(sub);
    p.setPen(c.subText);
    p.drawText(QRectF(0, 248, 420, 18), Qt::AlignCenter,
               QStringLiteral("Open a video, or drop a file or folder here"));
    p.end();
    // The background covers every pixel: stored without an alpha channel, the splash is copied
    // onto the canvas instead of blended, and its decode reads a quarter less.
    return img.convertToFormat(QImage::Format_RGB32);
}

QImage icon(int size) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The layout is made for 256 pixels: there the set reaches from y 10, the top of the antenna
    // balls, to y 244, the bottom of the feet.
    const double s = size / 256.0;
    drawTv(p, QRectF(13 * s, 60 * s, 230 * s, 176 * s), kLight, 48 * s);
    p.end();
    return img;
}

bool save(const QImage& img, const QString& path, const char* format) {
    QImageWriter writer(path, format);
    if (!writer.write(img)) {
        std::fprintf(stderr, "makeart: cannot write %s: %s\n", qPrintable(path),
                     qPrintable(writer.errorString()));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Drawing text on an image needs the application object, so it comes before the splashes. It
    // also takes Qt's own options, such as -platform, out of argc, so the check below counts only
    // what is left.
    QGuiApplication app(argc, argv);
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: makeart <output folder> [<hicolor folder> <icon name>]\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    bool ok = save(splash(kLight), out.filePath(QStringLiteral("splash_light.png")), "png");
    // The save stands before ok so that it runs even after an earlier failure; one failure is
    // enough for exit code 1.
    ok = save(splash(kDark), out.filePath(QStringLiteral("splash_dark.png")), "png") && ok;
    ok = save(icon(256).convertToFormat(QImage::Format_ARGB32),
              out.filePath(QStringLiteral("icon.ico")), "ico") &&
         ok;
    if (argc == 4) {
        const QDir hicolor(QString::fromLocal8Bit(argv[2]));
        const QString name = QString::fromLocal8Bit(argv[3]) + QStringLiteral(".png");
        for (const int size : {48, 64, 128, 256}) {
            const QString folder = QStringLiteral("%1x%1/apps").arg(size);
            // The writer does not create folders, so the folder is made first. If that fails, this
            // size is skipped and the loop goes on with the next.
            ok = hicolor.mkpath(folder) &&
                 save(icon(size), hicolor.filePath(folder + u'/' + name), "png") && ok;
        }
    }
    return ok ? 0 : 1;
}
