/*
 * Shows a fixed-size tool window with one tip picked at random from a text file holding one tip
 * per line. load() ticks the start-up box, centres the window on the primary screen and calls
 * loadTips. loadTips decodes, splits and trims the file, then pickTip shows one line; if the file
 * cannot be opened, the instructions from missingFileText are shown instead. The tip file's folder
 * is a process-wide static changed by useTipFolder. Each change of the tick box writes the
 * start-up setting at once.
 */
#include "app/frmTip.h"

#include "app/ProgramFiles.h"
#include "app/Startup.h"
#include "data/Settings.h"
#include "ui/SvgIcon.h"
#include "ui/WindowKit.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QStringDecoder>

namespace ll {

const QString frmTip::kTipFileName = QStringLiteral("TIPOFDAY.TXT");

namespace {

// Function-local static shared by every frmTip; an empty value means the program's own folder.
QString &tipFolderOverride()
{
    static QString folder;
    return folder;
}

QRect twipsRect(int left, int top, int width, int height)
{
    return {twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height)};
}

} // namespace

frmTip::frmTip(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmTip"));
    setWindowTitle(QStringLiteral("Tip of the Day"));
    setWindowIcon(svgIcon(QStringLiteral(":/icons/tip.svg")));
    // The size is fixed, so the twip layout below always fits and the user cannot resize the
    // window.
    setFixedSize(twipsToPixels(kInnerWidthTwips), twipsToPixels(kInnerHeightTwips));

    Picture1 = new QFrame(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setGeometry(twipsRect(120, 120, 3735, 2715));
    Picture1->setFrameShape(QFrame::StyledPanel);
    Picture1->setFrameShadow(QFrame::Sunken);
    QPalette white = Picture1->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    Picture1->setPalette(white);
    Picture1->setAutoFillBackground(true);

    auto *bulb = new QLabel(Picture1);
    bulb->setObjectName(QStringLiteral("imgTip"));
    bulb->setGeometry(twipsRect(180, 180, 480, 480));
    // The pixmap is rendered at the label's final pixel size, which is why it comes after
    // setGeometry.
    bulb->setPixmap(svgIcon(QStringLiteral(":/icons/tip.svg")).pixmap(bulb->size()));

    Label1 = new QLabel(QStringLiteral("Important..."), Picture1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(twipsRect(780, 300, 2700, 330));
    QFont bold = Label1->font();
    bold.setPointSizeF(9.75);
    bold.setBold(true);
    Label1->setFont(bold);
    QPalette darkRed = Label1->palette();
    darkRed.setColor(QPalette::WindowText, QColor(128, 0, 0));
    Label1->setPalette(darkRed);

    lblTipText = new QLabel(Picture1);
    lblTipText->setObjectName(QStringLiteral("lblTipText"));
    lblTipText->setGeometry(twipsRect(180, 840, 3255, 1635));
    lblTipText->setWordWrap(true);
    lblTipText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Plain text, so a tip that contains markup characters is shown as typed.
    lblTipText->setTextFormat(Qt::PlainText);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(twipsRect(3975, 120, 1320, 375));
    cmdOK->setDefault(true);
    cmdOK->setAutoDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &QWidget::close);

    chkLoadTipsAtStartup = new QCheckBox(QStringLiteral("&Show Tip at Startup"), this);
    chkLoadTipsAtStartup->setObjectName(QStringLiteral("chkLoadTipsAtStartup"));
    chkLoadTipsAtStartup->setGeometry(twipsRect(120, 2940, 3735, 285));
    // Ticked from the start, so opening the window writes nothing; every later change does.
    chkLoadTipsAtStartup->setChecked(true);
    // toggled fires only on a real change, so setChecked(true) on a box that is already ticked
    // writes nothing.
    connect(chkLoadTipsAtStartup, &QCheckBox::toggled, this, &frmTip::storeShowAtStartup);
}

void frmTip::useTipFolder(const QString &folder)
{
    tipFolderOverride() = folder;
}

QString frmTip::tipFilePath()
{
    if (tipFolderOverride().isEmpty())
        return programFile(kTipFileName);
    return QDir(tipFolderOverride()).filePath(kTipFileName);
}

QString frmTip::missingFileText()
{
    return QStringLiteral("That the ") + kTipFileName + QStringLiteral(" file was not found? ") + QLatin1Char('\n')
        + QLatin1Char('\n') + QStringLiteral("Create a text file named ") + kTipFileName
        + QStringLiteral(" using NotePad with 1 tip per line. ")
        + QStringLiteral("Then place it in the same directory as the application. ");
}

bool frmTip::load()
{
    // Re-ticking a box the user had cleared fires toggled and writes "1".
    chkLoadTipsAtStartup->setChecked(true);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // On failure loadTips has already emptied the list and reset currentTip to 0.
    if (!loadTips(tipFilePath()))
        lblTipText->setText(missingFileText());
    return true;
}

bool frmTip::loadTips(const QString &path)
{
    // The list is reset before the open, so a failed read leaves no tips from an earlier load.
    m_tips.clear();
    m_currentTip = 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Tips are written in the system's code page, as the editors people use save them.
    QStringDecoder decode(QStringConverter::System);
    const QString text = decode(file.readAll());
    file.close();
    // An empty file leaves no tips. pickTip then returns at once and the label keeps whatever text
    // it had.
    if (!text.isEmpty())
        m_tips = text.split(QLatin1Char('\n'));
    // A last line break ends the last tip; it does not start an empty one.
    if (text.endsWith(QLatin1Char('\n')))
        m_tips.removeLast();
    // CRLF files split on "\n" leave a "\r" at each end. For example, "a\r\nb\r\n" becomes "a\r",
    // "b\r" and "", then the last entry is dropped and the "\r" is chopped, leaving "a" and "b".
    for (QString &tip : m_tips)
        if (tip.endsWith(QLatin1Char('\r')))
            tip.chop(1);
    pickTip();
    return true;
}

void frmTip::pickTip()
{
    if (m_tips.isEmpty())
        return;
    // The global generator is seeded afresh by the system in every run.
    m_currentTip = int(QRandomGenerator::global()->bounded(qsizetype(m_tips.size()))) + 1;
    lblTipText->setText(m_tips.at(m_currentTip - 1));
}

void frmTip::keyPressEvent(QKeyEvent *event)
{
    // Escape, Return and Enter all go through OK's click, so each of them closes the window.
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        cmdOK->click();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void frmTip::storeShowAtStartup(bool show)
{
    // The value is stored as the text "1" or "0" under Options, "Show Tips at Startup".
    settings::write(programSettingsName(), QStringLiteral("Options"), QStringLiteral("Show Tips at Startup"),
                    show ? QStringLiteral("1") : QStringLiteral("0"));
}

} // namespace ll
