#include "app/HelpViewer.h"
#include "app/mdiMain.h"
#include "reportengine/Report.h"
#include "support/ui/FakeDialogService.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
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
        const QStringList titles = contentsTitles(viewer);
        for (const char *title : {"Welcome to Ledgerline", "The main window", "Clients", "Log entry",
                                  "Completed task log", "Database maintenance", "The reports"})
            QVERIFY2(titles.contains(QLatin1String(title)), title);
        // The welcome page is the root; every other page hangs under it.
        QCOMPARE(viewer.treContents->topLevelItemCount(), 1);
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
        QVERIFY(pictures >= 10);
    }

    void everyReportHasAPageWithItsFirstPagePictured()
    {
        HelpViewer viewer;
        QVERIFY(viewer.openFile(builtHelpFile()));
        QStringList topics;
        for (QTreeWidgetItemIterator it(viewer.treContents); *it; ++it)
            topics << (*it)->data(0, Qt::UserRole).toString();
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

    void helpTopicsFindsTheFileBesideTheProgramFromAnotherFolder()
    {
        FakeDialogService dialogs;
        QTemporaryDir elsewhere;
        QVERIFY(QDir::setCurrent(elsewhere.path()));
        mdiMain main;
        main.show();
        main.mnuHelpTop->trigger();
        auto *viewer = main.findChild<HelpViewer *>();
        QVERIFY(viewer);
        QVERIFY(viewer->isVisible());
        QCOMPARE(viewer->currentTopic(), QStringLiteral("/index.htm"));
        QCOMPARE(QFileInfo(QDir::currentPath()).canonicalFilePath(),
                 QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath());

        // The tool button reuses the one viewer and brings it back to the default topic.
        viewer->showTopic(QStringLiteral("/materials.htm"));
        main.fbtnHelp->click();
        QCOMPARE(main.findChildren<HelpViewer *>().size(), 1);
        QCOMPARE(viewer->currentTopic(), QStringLiteral("/index.htm"));
    }

private:
    QString m_startDir;
};

QTEST_MAIN(HelpTest)
#include "tst_help.moc"
