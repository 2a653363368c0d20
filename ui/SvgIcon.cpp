/*
 * Draws icons from SVG files on demand through a custom QIconEngine: svgIcon wraps a file path in
 * an engine, and the engine builds its QSvgRenderer only when a size or pixmap is first asked for.
 * Each pixmap is rendered at the aspect-correct size that fits the request, passed through the
 * style for non-normal modes, and kept in a per-engine cache. paint scales the request by the
 * device pixel ratio and centres the result.
 */
#include "ui/SvgIcon.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

#include <memory>

namespace ll {

namespace {

class SvgIconEngine final : public QIconEngine {
public:
    explicit SvgIconEngine(QString file) : m_file(std::move(file)) {}

    QIconEngine *clone() const override { return new SvgIconEngine(m_file); }
    QString key() const override { return QStringLiteral("ll_svg"); }
    // Only checks that the file exists, so checking never reads the SVG.
    bool isNull() override { return !QFile::exists(m_file); }

    // Keeps the SVG's aspect ratio inside the request: a 24x24 drawing asked for at 16x32 gives
    // 16x16. An SVG with no usable default size takes the requested size as it is.
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const QSize natural = renderer().defaultSize();
        return natural.isEmpty() ? size : natural.scaled(size, Qt::KeepAspectRatio);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        const QSize drawn = actualSize(size, mode, state);
        if (drawn.isEmpty() || !renderer().isValid())
            return {};
        // The cache key packs the width into the upper 32 bits, the height shifted by two, and the
        // mode into the two lowest bits.
        const quint64 key = (quint64(drawn.width()) << 32) | (quint64(drawn.height()) << 2) | quint64(mode);
        if (const auto found = m_drawn.constFind(key); found != m_drawn.cend())
            return *found;
        QImage image(drawn, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            renderer().render(&painter, QRectF(QPointF(0, 0), QSizeF(drawn)));
        }
        QPixmap pixmap = QPixmap::fromImage(std::move(image));
        if (mode != QIcon::Normal) {
            QStyleOption option;
            option.palette = QApplication::palette();
            // Disabled, active and selected looks come from the application style, applied to the
            // plain rendering.
            pixmap = QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
        }
        m_drawn.insert(key, pixmap);
        return pixmap;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // The request is in device pixels: a 16x16 rect at ratio 2 renders 32x32, which the pixel
        // ratio then shows as 16x16 logical.
        QPixmap drawn = pixmap(rect.size() * ratio, mode, state);
        if (drawn.isNull())
            return;
        drawn.setDevicePixelRatio(ratio);
        const QSize shown = drawn.deviceIndependentSize().toSize();
        // Centres a pixmap narrower or shorter than the rect: a 16x8 result in a 16x16 rect is
        // offset by (0, 4).
        painter->drawPixmap(QRect(rect.topLeft() + QPoint((rect.width() - shown.width()) / 2,
                                                          (rect.height() - shown.height()) / 2),
                                  shown),
                            drawn);
    }

private:
    // Built on first use, so an icon that is never drawn or sized never parses its file.
    QSvgRenderer &renderer()
    {
        if (!m_renderer)
            m_renderer = std::make_unique<QSvgRenderer>(m_file);
        return *m_renderer;
    }

    QString m_file;
    std::unique_ptr<QSvgRenderer> m_renderer;
    QHash<quint64, QPixmap> m_drawn;
};

} // namespace

QIcon svgIcon(const QString &file)
{
    return QIcon(new SvgIconEngine(file));
}

} // namespace ll
