/*
 * Tests the help viewer on the compiled help file that the build places beside the test programs:
 * the contents tree, moving between topics, every page's pictures, missing and damaged files,
 * which outside links reach the desktop, where program files are looked up, and the main window's
 * help menu. Each test opens its own viewer on the file. init() and cleanup() save and restore the
 * current directory because the last test changes it.
 */
#include "app/HelpViewer.h"
#include "app/ProgramFiles.h"
#include "app/mdiMain.h"
#include "reportengine/Report.h"
#include "support/ui/FakeDialogService.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

using ll::HelpViewer;
using ll::mdiMain;
using ll::report;
using ll::reportNames;
using ll::test::FakeDialogService;

namespace {

// The build puts the help file beside the programs, test programs included.
QString builtHelpFile()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(HelpViewer::kHelpFileName));
}

// Gives an empty array when the file cannot be opened, which the tests that damage a copy check
// first.
QByteArray builtHelpBytes()
{
    QFile file(builtHelpFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when the file opens and every byte is written.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Receives the links handed to the desktop.
class UrlCatcher final : public QObject {
    Q_OBJECT
public:
    QStringList urls;
public slots:
    // QUrl keeps the scheme in lower case, so a clicked "HTTPS:" link is recorded as "https:".
    void open(const QUrl &url) { urls << url.toString(); }
};

// Walks the whole tree depth first, children included, collecting each entry's first-column text.
QStringList contentsTitles(const HelpViewer &viewer)
{
    QStringList titles;
    for (QTreeWidgetItemIterator it(viewer.treContents); *it; ++it)
        titles << (*it)->text(0);
    return titles;
}

} // namespace

class HelpTest final : public QObject {
    Q_OBJECT

private slots:
    void init() { m_startDir = QDir::currentPath(); }
    void cleanup() { QDir::setCurrent(m_startDir); }

    void opensTheBuiltFileAtItsDefaultTopicWithItsContents()
    {
        QVERIFY2(QFileInfo::exists(builtHelpFile()), qPrintable(builtHelpFile()));
        HelpViewer viewer;
        QVERIFY(viewer.openFile(builtHelpFile()));
        QCOMPARE(viewer.defaultTopic(), QStringLiteral("/index.htm"));
        QCOMPARE(viewer.currentTopic(), QStringLiteral("/index.htm"));
        QCOMPARE(viewer.txtPage->documentTitle(), QStringLiteral("Welcome to Ledgerline"));
        QVERIFY(viewer.txtPage->toPlainText().contains(QStringLiteral("Getting started")));
        QVERIFY(viewer.lblMessage->isHidden());
        // Only these titles have to be present; the tree may hold more.
        const QStringList titles = contentsTitles(viewer);
        for (const char *title : {"Welcome to Ledgerline", "The main window", "Clients", "Log entry",
                                  "Completed task log", "Database maintenance", "The reports"})
            QVERIFY2(titles.contains(QLatin1String(title)), title);
        // The welcome page is the root; every other page hangs under it.
        QCOMPARE(viewer.treContents->topLevelItemCount(), 1);
        // After opening, the tree's current entry follows the default topic.
        QCOMPARE(viewer.treContents->currentItem()->text(0), QStringLiteral("Welcome to Ledgerline"));
        // No entry of the contents points at a page the file does not hold.
        for (QTreeWidgetItemIterator it(viewer.treContents); *it; ++it)
            QVERIFY2(!viewer.readEntry((*it)->data(0, Qt::UserRole).toString()).isEmpty(),
                     qPrintable((*it)->text(0)));
    }

    void followingALinkAndChoosingAContentsEntryShowTheirPages()
    {
        HelpViewer viewer;
        QVERIFY(viewer.openFile(builtHelpFile()));
        // A relative link of the welcome page, resolved inside the file.
        emit viewer.txtPage->anchorClicked(QUrl(QStringLiteral("clients.htm")));
        QCOMPARE(viewer.currentTopic(), QStringLiteral("/clients.htm"));
        QCOMPARE(viewer.txtPage->documentTitle(), QStringLiteral("Clients"));
        QCOMPARE(viewer.treContents->currentItem()->text(0), QStringLiteral("Clients"));
        // The page's style sheet came out of the file too.
        QVERIFY(!viewer.txtPage->loadResource(QTextDocument::StyleSheetResource,
                                               HelpViewer::topicUrl(QStringLiteral("help.css"))).isNull());

        const QList<QTreeWidgetItem *> found = viewer.treContents->findItems(
            QStringLiteral("Completed task log"), Qt::MatchExactly | Qt::MatchRecursive);
        QCOMPARE(found.size(), 1);
        // Changing the tree's current entry alone moves the viewer to that entry's topic.
        viewer.treContents->setCurrentItem(found.first());
        QCOMPARE(viewer.currentTopic(), QStringLiteral("/tasklog.htm"));
        QVERIFY(viewer.txtPage->toPlainText().contains(QStringLiteral("Narrow the list")));
    }

    // The pictures are taken by the build; a page whose picture did not make it into the file
    // shows a broken image.
    void everyPictureOfEveryPageIsInTheFile()
    {
        HelpViewer viewer;
        QVERIFY(viewer.openFile(builtHelpFile()));
        // Captures the double-quoted src of each img tag; sources in single quotes are not
        // matched.
        static const QRegularExpression image(QStringLiteral("<img\\s[^>]*src=\"([^\"]+)\""),
                                              QRegularExpression::CaseInsensitiveOption);
        int pictures = 0;
        for (QTreeWidgetItemIterator it(viewer.treContents); *it; ++it) {
            const QString topic = (*it)->data(0, Qt::UserRole).toString();
            const QString page = QString::fromUtf8(viewer.readEntry(topic));
            for (auto found = image.globalMatch(page); found.hasNext();) {
                const QString source = found.next().captured(1);
                // Resolved as the viewer resolves it when it shows the page.
                const QUrl url = HelpViewer::topicUrl(topic).resolved(QUrl(source));
                const QImage picture = QImage::fromData(
                    viewer.txtPage->loadResource(QTextDocument::ImageResource, url).toByteArray());
                QVERIFY2(!picture.isNull(), qPrintable(topic + QStringLiteral(": ") + source));
                // A window or a page of paper, not an empty grab.
                QVERIFY2(picture.width() >= 200 && picture.height() >= 150, qPrintable(source));
                ++pictures;
            }
        }
        // Guards against the loop passing because no pictures were found at all.
        QVERIFY(pictures >= 10);
    }

    void everyReportHasAPageWithItsFirstPagePictured()
    {
        HelpViewer viewer;
        QVERIFY(viewer.openFile(builtHelpFile()));
        QStringList topics;
        for (QTreeWidgetItemIterator it(viewer.treContents); *it; ++it)
            topics << (*it)->data(0, Qt::UserRole).toString();
        // For every report name N there must be a contents entry "/N.htm" whose page shows
        // "images/N.png". The picture has to be wider than tall exactly when the report's page
        // layout is landscape.
        for (const QString &name : reportNames()) {
            const QString topic = QStringLiteral("/%1.htm").arg(name);
            QVERIFY2(topics.contains(topic), qPrintable(name + QStringLiteral(" has no page in the contents")));
            const QString page = QString::fromUtf8(viewer.readEntry(topic));
            QVERIFY2(page.contains(QStringLiteral("src=\"images/%1.png\"").arg(name)), qPrintable(name));
            // Its paper as laid out: a landscape report pictured on a landscape page.
            const QImage picture = QImage::fromData(viewer.readEntry(QStringLiteral("/images/%1.png").arg(name)));
            QVERIFY2(!picture.isNull(), qPrintable(name));
            QCOMPARE(picture.width() > picture.height(), report(name).orientation() == QPageLayout::Landscape);
        }
    }

    // A file that does not exist gives a false result and shows the native path with "not found"
    // in both the label and the page. The contents tree stays empty.
    void aMissingFileShowsAMessageInTheViewer()
    {
        QTemporaryDir dir;
        const QString missing = QDir(dir.path()).filePath(QStringLiteral("Ledgerline.chm"));
        HelpViewer viewer;
        QVERIFY(!viewer.openFile(missing));
        QVERIFY(!viewer.lblMessage->isHidden());
        QVERIFY(viewer.lblMessage->text().contains(QDir::toNativeSeparators(missing)));
        QVERIFY(viewer.lblMessage->text().contains(QStringLiteral("not found")));
        QCOMPARE(viewer.treContents->topLevelItemCount(), 0);
        QVERIFY(viewer.txtPage->toPlainText().contains(QStringLiteral("not found")));
    }

    void aDamagedFileShowsTheCouldNotBeReadMessage_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("cut in half") << "cut";
        QTest::newRow("noise over the headers") << "noise";
    }

    void aDamagedFileShowsTheCouldNotBeReadMessage()
    {
        QFETCH(QString, damage);
        QByteArray bytes = builtHelpBytes();
        QVERIFY(!bytes.isEmpty());
        // "cut" keeps the first half of the bytes. "noise" overwrites the first 0x2000 bytes with
        // a pattern computed from each byte's index.
        if (damage == QLatin1String("cut"))
            bytes.truncate(bytes.size() / 2);
        else
            for (qsizetype i = 0; i < 0x2000; ++i)
                bytes[i] = char((i * 7919 + 13) & 0xff);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Ledgerline.chm"));
        QVERIFY(writeFile(path, bytes));
        HelpViewer viewer;
        QVERIFY(!viewer.openFile(path));
        QVERIFY(viewer.lblMessage->text().contains(QStringLiteral("could not be read")));
        // A file that fails to open leaves no topic current.
        QVERIFY(viewer.currentTopic().isEmpty());
    }

    // A damaged directory entry that claims more bytes than the whole file is refused, not
    // allocated: a file can claim terabytes.
    void anEntryClaimingMoreThanTheFileHoldsIsRefused()
    {
        // A directory entry is a length byte followed by the name, then three numbers in 7-bit
        // groups; a set high bit means another group follows. The first two numbers are skipped
        // and the third, the length, is overwritten in place.
        QByteArray bytes = builtHelpBytes();
        const QString picture = QStringLiteral("/images/%1.png").arg(reportNames().first());
        QByteArray name = picture.toUtf8();
        const qsizetype at = bytes.indexOf(char(name.size()) + name);
        QVERIFY2(at > 0, "the picture has no directory entry");
        // Its section, offset and length follow the name, each a number of 7-bit groups.
        qsizetype field = at + 1 + name.size();
        for (int skip = 0; skip < 2; ++skip)
            while (bytes[field++] & 0x80) {}
        qsizetype end = field;
        while (bytes[end] & 0x80)
            ++end;
        const qsizetype width = end - field + 1;
        // The largest value that the same number of groups can hold. Two groups, for example, can
        // claim up to 16383 bytes, and three up to 2097151.
        const quint64 claimed = (quint64(1) << (7 * width)) - 1;
        QVERIFY2(claimed > quint64(bytes.size()), "the length field is too narrow to claim more than the file");
        // Every group but the last gets 0xff and the last gets 0x7f. The field keeps its width, so
        // no other entry moves.
        for (qsizetype b = field; b < end; ++b)
            bytes[b] = char(0xff);
        bytes[end] = char(0x7f);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Ledgerline.chm"));
        QVERIFY(writeFile(path, bytes));
        HelpViewer viewer;
        // The file as a whole still opens. Only the entry that overclaims reads as empty, while
        // the index page still reads.
        QVERIFY(viewer.openFile(path));
        QVERIFY(viewer.readEntry(picture).isEmpty());
        QVERIFY(!viewer.readEntry(QStringLiteral("/index.htm")).isEmpty());
    }

    // Links that leave the file go to the desktop only for the web and mail; any other
    // scheme could start a program.
    void linksLeaveTheFileOnlyForTheWebAndMail()
    {
        UrlCatcher caught;
        // Every scheme clicked below gets the catcher as its handler, so any link handed to the
        // desktop is recorded instead of opened. The handlers are removed again before the
        // comparison.
        const QStringList schemes = {"http", "https", "mailto", "file", "smb", "ftp", "javascript", "ms-its", "x-unknown"};
        for (const QString &scheme : schemes)
            QDesktopServices::setUrlHandler(scheme, &caught, "open");
        HelpViewer viewer;
        QVERIFY(viewer.openFile(builtHelpFile()));
        for (const char *link : {"http://example.invalid/a", "HTTPS://example.invalid/b", "mailto:someone@example.invalid",
                                 "file:///etc/passwd", "smb://server/share/run.exe", "ftp://example.invalid/c",
                                 "javascript:alert(1)", "ms-its:other.chm::/a.htm", "x-unknown:whatever"})
            emit viewer.txtPage->anchorClicked(QUrl(QLatin1String(link)));
        for (const QString &scheme : schemes)
            QDesktopServices::unsetUrlHandler(scheme);
        QCOMPARE(caught.urls, QStringList({"http://example.invalid/a", "https://example.invalid/b",
                                           "mailto:someone@example.invalid"}));
        // None of these links moves the viewer off its default topic.
        QCOMPARE(viewer.currentTopic(), QStringLiteral("/index.htm"));
    }

    // Installed, the help and tip files live in the shared data folder; a build tree keeps
    // them beside the program, which wins.
    void theProgramsFilesAreFoundBesideItElseInTheSharedDataFolder_data()
    {
        // Whether a copy is placed beside the program, in the shared folder, or in both, and which
        // path is expected.
        QTest::addColumn<bool>("beside");
        QTest::addColumn<bool>("shared");
        QTest::addColumn<QString>("found");
        QTest::newRow("build tree") << true << false << "lib/ledgerline/Ledgerline.chm";
        QTest::newRow("installed") << false << true << "share/ledgerline/Ledgerline.chm";
        QTest::newRow("both") << true << true << "lib/ledgerline/Ledgerline.chm";
        QTest::newRow("neither: named beside") << false << false << "lib/ledgerline/Ledgerline.chm";
    }

    // For a program folder lib/ledgerline under a prefix, the shared folder is share/ledgerline
    // under the same prefix. The copy beside the program wins, and when neither copy exists the
    // path beside it is still returned.
    void theProgramsFilesAreFoundBesideItElseInTheSharedDataFolder()
    {
        QFETCH(bool, beside);
        QFETCH(bool, shared);
        QFETCH(QString, found);
        QTemporaryDir prefix;
        QDir root(prefix.path());
        QVERIFY(root.mkpath(QStringLiteral("lib/ledgerline")) && root.mkpath(QStringLiteral("share/ledgerline")));
        if (beside)
            QVERIFY(writeFile(root.filePath(QStringLiteral("lib/ledgerline/Ledgerline.chm")), "x"));
        if (shared)
            QVERIFY(writeFile(root.filePath(QStringLiteral("share/ledgerline/Ledgerline.chm")), "x"));
        QCOMPARE(ll::programFile(QStringLiteral("Ledgerline.chm"), root.filePath(QStringLiteral("lib/ledgerline"))),
                 root.filePath(found));
    }

    void helpTopicsFindsTheFileBesideTheProgramFromAnotherFolder()
    {
        FakeDialogService dialogs;
        QTemporaryDir elsewhere;
        // Runs from an unrelated current directory, so the help file can only be found through the
        // program's own folder.
        QVERIFY(QDir::setCurrent(elsewhere.path()));
        mdiMain main;
        main.show();
        main.mnuHelpTop->trigger();
        auto *viewer = main.findChild<HelpViewer *>();
        QVERIFY(viewer);
        QVERIFY(viewer->isVisible());
        QCOMPARE(viewer->currentTopic(), QStringLiteral("/index.htm"));
        // The paths are compared after canonicalFilePath() because a temporary or build path may
        // pass through symbolic links. After opening help, the current directory is the program's
        // folder.
        QCOMPARE(QFileInfo(QDir::currentPath()).canonicalFilePath(),
                 QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath());

        // The tool button reuses the one viewer and brings it back to the default topic.
        viewer->showTopic(QStringLiteral("/materials.htm"));
        main.fbtnHelp->click();
        // Still only one viewer child, and it is back at the default topic.
        QCOMPARE(main.findChildren<HelpViewer *>().size(), 1);
        QCOMPARE(viewer->currentTopic(), QStringLiteral("/index.htm"));
    }

private:
    // The current directory at the start of each test, restored in cleanup().
    QString m_startDir;
};

QTEST_MAIN(HelpTest)
#include "tst_help.moc"
