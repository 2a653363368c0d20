/*
 * Builds the about box, which also serves as the start-up splash. The constructor lays out a
 * banner, a description, an engraved line and an OK button at fixed twip positions in a box of
 * fixed inner size. Later calls change only its title, size and position. showSplash retitles,
 * shows, centres and paints the box before any event loop runs. setOuterHeight and placeAt size
 * and place a prepared box by its outer frame, whose decorations are known only once it has been
 * on screen.
 */
#include "app/frmAbout.h"

#include "ui/SvgIcon.h"
#include "ui/WindowKit.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QFontMetrics>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

namespace ll {

namespace {

const QString kTitle = QStringLiteral("Ledgerline");

// The engraved separator: a grey line with a white one two pixels wide below it.
class EngravedLine final : public QWidget {
public:
    // whiteOffset is the white line's top in pixels from the widget's top; the grey line always
    // takes row 0.
    EngravedLine(QWidget *parent, int whiteOffset) : QWidget(parent), m_whiteOffset(whiteOffset) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(0, 0, width(), 1, QColor(128, 128, 128));
        painter.fillRect(0, m_whiteOffset, width(), 2, Qt::white);
    }

private:
    int m_whiteOffset;
};

// The box keeps its designed geometry; the text gets the largest font size up to the
// default that fits, since fonts differ in width from system to system.
void fitText(QLabel *label)
{
    QFont font = label->font();
    const QRect area(QPoint(0, 0), label->size());
    // Steps down half a point at a time from the label's own size, e.g. 9, 8.5, 8 and so on. When
    // nothing fits, the font stays at 6 pt, the last size tried.
    for (double size = font.pointSizeF(); size >= 6.0; size -= 0.5) {
        font.setPointSizeF(size);
        const QRect needed = QFontMetrics(font).boundingRect(area, Qt::AlignCenter | Qt::TextWordWrap, label->text());
        if (needed.height() <= area.height() && needed.width() <= area.width())
            break;
    }
    label->setFont(font);
}

QRect screenRect(const QWidget *widget)
{
    const QScreen *screen = widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    // With no screen at all, positions are worked out against a 1024 x 768 area at the origin.
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

} // namespace

frmAbout::frmAbout(QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowIcon(svgIcon(QStringLiteral(":/icons/ledgerline.svg")));
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    setInnerSize(twipsToPixels(kInnerWidthTwips), twipsToPixels(kSplashInnerHeightTwips));

    Picture1 = makeBanner(this, kTitle, QStringLiteral("Picture1"));
    Picture1->resize(width(), twipsToPixels(735));

    lblDescription = new QLabel(this);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    lblDescription->setText(QStringLiteral(
        "This Program will assist Project Leaders, Consultants or Contractors  to track work performed "
        "against an estimate. It can be used as a stand-alone application or networked for workgroup "
        "environments. It includes powerful reporting features and is simple to use."));
    lblDescription->setAlignment(Qt::AlignCenter);
    lblDescription->setWordWrap(true);
    lblDescription->setGeometry(twipsToPixels(360), twipsToPixels(960), twipsToPixels(5175), twipsToPixels(930));
    fitText(lblDescription);

    const int lineTop = twipsToPixels(2083);
    // The offset is the gap between twip rows 2083 and 2107 in pixels; the widget is two pixels
    // taller than that gap, so the two-pixel white line fits inside it.
    Line1 = new EngravedLine(this, twipsToPixels(2107) - lineTop);
    Line1->setObjectName(QStringLiteral("Line1"));
    Line1->setGeometry(twipsToPixels(90), lineTop, twipsToPixels(kInnerWidthTwips - 180),
                       twipsToPixels(2107) - lineTop + 2);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(twipsToPixels(4320), twipsToPixels(2280), twipsToPixels(1260), twipsToPixels(345));
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &QWidget::close);

    // Leaves the box titled as an about box; showSplash replaces the title when the same class
    // serves as splash.
    load();
}

bool frmAbout::load()
{
    setWindowTitle(QStringLiteral("About ") + kTitle);
    return true;
}

void frmAbout::showSplash()
{
    setWindowTitle(kTitle);
    setInnerSize(twipsToPixels(kInnerWidthTwips), twipsToPixels(kSplashInnerHeightTwips));
    show();
    centreOnScreen();
    // The immediate repaint plus processEvents puts the splash on screen before the main event
    // loop starts; user input stays queued rather than reaching the box.
    repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void frmAbout::setOuterHeight(int twips)
{
    // Decorations are known once the box has been on screen; before that they count as none.
    const int decoration = isVisible() ? frameGeometry().height() - height() : 0;
    // qMax keeps the height at least one pixel when the decorations are taller than the requested
    // outer height.
    setInnerSize(twipsToPixels(kInnerWidthTwips), qMax(1, twipsToPixels(twips) - decoration));
}

void frmAbout::centreOnScreen()
{
    const QRect screen = screenRect(this);
    const QSize outer = frameGeometry().size();
    // Centred by its outer frame, title bar included, which is why showSplash shows the box before
    // centring it.
    move(screen.left() + (screen.width() - outer.width()) / 2,
         screen.top() + (screen.height() - outer.height()) / 2);
}

void frmAbout::placeAt(int topTwips)
{
    const QRect screen = screenRect(this);
    // Centred across like centreOnScreen, but the top edge sits a fixed number of twips below the
    // screen's top.
    move(screen.left() + (screen.width() - frameGeometry().width()) / 2, screen.top() + twipsToPixels(topTwips));
}

void frmAbout::setInnerSize(int widthPx, int heightPx)
{
    // A fixed dialog border: the user does not resize the box.
    setFixedSize(widthPx, heightPx);
}

} // namespace ll
