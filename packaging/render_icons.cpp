// Renders the program's icon, an SVG, as the PNG sizes of the hicolor icon theme:
//   ledgerline-render-icons <icon.svg> <folder> <size>...
// writes <folder>/<size>x<size>/apps/<icon name>.png.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

// Exits with 2 for a short command line or a size that is not a positive whole number, 1 when the
// SVG cannot be read or a PNG cannot be written, and 0 when every size was written.
int main(int argc, char *argv[])
{
    // The offscreen platform lets the tool run where no display is available; a platform already
    // chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: %s <icon.svg> <folder> <size>...\n", qPrintable(args.value(0)));
        return 2;
    }
    QSvgRenderer svg(args[1]);
    if (!svg.isValid()) {
        std::fprintf(stderr, "%s is no SVG image\n", qPrintable(args[1]));
        return 1;
    }
    const QString name = QFileInfo(args[1]).completeBaseName() + QStringLiteral(".png");
    // Sizes are written in the order given, so a bad one stops the run with the earlier sizes
    // already on disk.
    for (qsizetype i = 3; i < args.size(); ++i) {
        const int side = args[i].toInt();
        if (side <= 0)
            return 2;
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter);
        painter.end();
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(args[2]).arg(side);
        if (!QDir().mkpath(folder) || !image.save(QDir(folder).filePath(name))) {
            std::fprintf(stderr, "cannot write the %dx%d icon into %s\n", side, side, qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
