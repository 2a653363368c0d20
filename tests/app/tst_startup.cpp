/*
 * Checks the program's start-up path and its about box. ll::startUp must show the main window
 * maximised, and it must report a missing database through the dialog service yet still show the
 * window. It must also leave one hidden about box behind for Help > About to show. The box's size
 * and position are compared against frmAbout's twip constants converted by twipsToPixels, so
 * changing those constants moves the expectations with them. The tip-setting tests write and read
 * the user-scope INI store under the program's own settings name, and cleanup closes registered
 * windows and flushes deferred deletions between tests.
 */
#include "app/Startup.h"
#include "ui/WindowKit.h"
#include "app/frmAbout.h"
#include "app/mdiMain.h"
#include "data/Settings.h"
#include "support/data/Fixture.h"
#include "support/ui/FakeDialogService.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTest>

#include <memory>

using ll::frmAbout;
using ll::mdiMain;
using ll::test::FakeDialogService;

namespace {

// Gathers every top-level about box, hidden or shown. The count therefore catches a second box
// being made instead of the prepared one being reused.
QList<frmAbout *> aboutBoxes()
{
    QList<frmAbout *> boxes;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *about = qobject_cast<frmAbout *>(widget))
            boxes << about;
    return boxes;
}

// Removes the stored tip flag from the same INI store the program reads, so a data row starts with
// the key absent. sync writes the removal out before the program reads the store.
void forgetTipSetting()
{
    QSettings store(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Ledgerline"),
                    ll::programSettingsName());
    store.remove(QStringLiteral("Options/Show Tips at Startup"));
    store.sync();
}

} // namespace

class StartupTest final : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        ll::WindowRegistry::instance().closeAll();
        // Deferred deletions are flushed by hand, so windows closed here are destroyed before the
        // next test counts top-level widgets.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void startUpShowsTheMainWindowMaximisedAndPreparesTheAboutBoxHidden()
    {
        ll::test::TempDatabase database;
        FakeDialogService dialogs;
        std::unique_ptr<mdiMain> main(ll::startUp());
        // Any widget that start-up scheduled for deletion is destroyed here, before the about
        // boxes are counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        QVERIFY(main->isVisible());
        QVERIFY(main->windowState().testFlag(Qt::WindowMaximized));
        QCOMPARE(main->dDir, database.path());
        QVERIFY(dialogs.messages.isEmpty());

        // The splash is gone; the one box left is the about box, hidden, ready for Help > About.
        const QList<frmAbout *> boxes = aboutBoxes();
        QCOMPARE(boxes.size(), 1);
        frmAbout *about = boxes.constFirst();
        QVERIFY(!about->isVisible());
        QCOMPARE(ll::WindowRegistry::instance().find<frmAbout>(), about);
        QCOMPARE(about->windowTitle(), QString("About Ledgerline"));
        // Height is taken from frameGeometry, title bar included, while width is the inner width.
        // This matches the two different twip constants each is compared with.
        QCOMPARE(about->frameGeometry().height(), ll::twipsToPixels(frmAbout::kAboutOuterHeightTwips));
        QCOMPARE(about->width(), ll::twipsToPixels(frmAbout::kInnerWidthTwips));
        QCOMPARE(about->frameGeometry().top(), ll::twipsToPixels(frmAbout::kPreparedTopTwips));

        // Help > About must show the prepared box rather than make another, so the count stays at
        // one.
        main->mnuHelpAb->trigger();
        QVERIFY(about->isVisible());
        QCOMPARE(aboutBoxes().size(), 1);
    }

    void aMissingDatabaseStillOpensTheMainWindowAfterTheMessage()
    {
        // The location lies in a directory that does not exist, so start-up cannot find the file.
        // Exactly one message with this title is expected, leading space included.
        ll::settings::setDatabaseLocation(QStringLiteral("/nonexistent-ledgerline/Tallybook.mdb"));
        FakeDialogService dialogs;
        std::unique_ptr<mdiMain> main(ll::startUp());
        QCOMPARE(dialogs.titles(), QStringList({" Unable to find Database File."}));
        QVERIFY(main->isVisible());
    }

    void splashShowsBannerAndDescriptionOnlyCentred()
    {
        frmAbout splash;
        splash.showSplash();
        QCOMPARE(splash.windowTitle(), QString("Ledgerline"));
        QCOMPARE(splash.size(), QSize(ll::twipsToPixels(frmAbout::kInnerWidthTwips),
                                      ll::twipsToPixels(frmAbout::kSplashInnerHeightTwips)));
        const QRect screen = splash.screen()->geometry();
        // The centre may be off by one pixel to allow for rounding when an odd frame size is
        // halved.
        QVERIFY(qAbs(splash.frameGeometry().center().x() - screen.center().x()) <= 1);
        QVERIFY(qAbs(splash.frameGeometry().center().y() - screen.center().y()) <= 1);
        // The OK button lies below the splash's lower edge.
        QVERIFY(splash.cmdOK->geometry().top() >= splash.height());
        // The description must end above the lower edge. Its word-wrapped text, measured with the
        // label's own font and alignment, must fit inside the label.
        QVERIFY(splash.lblDescription->geometry().bottom() < splash.height());
        QVERIFY(splash.lblDescription->text().startsWith("This Program will assist Project Leaders"));
        const QLabel *description = splash.lblDescription;
        const QRect needed = QFontMetrics(description->font())
                                 .boundingRect(description->rect(), Qt::AlignCenter | Qt::TextWordWrap,
                                               description->text());
        QVERIFY2(description->rect().contains(needed), "the description is cut off");
        QCOMPARE(splash.Picture1->palette().color(QPalette::Window), QColor(0, 64, 64));
    }

    void okClosesTheAboutBoxAndHelpAboutMakesItAgain()
    {
        FakeDialogService dialogs;
        mdiMain main;
        main.mnuHelpAb->trigger();
        QPointer<frmAbout> first = ll::WindowRegistry::instance().find<frmAbout>();
        QVERIFY(first);
        QVERIFY(first->isVisible());
        QCOMPARE(first->windowTitle(), QString("About Ledgerline"));
        QCOMPARE(first->frameGeometry().height(), ll::twipsToPixels(frmAbout::kAboutOuterHeightTwips));
        // In the about layout OK lies inside the box, unlike in the splash.
        QVERIFY(first->cmdOK->geometry().bottom() < first->height());

        // OK removes the box from the registry at once. The QPointer only becomes null once
        // deferred deletions run, which proves the box is destroyed and not merely hidden.
        QTest::mouseClick(first->cmdOK, Qt::LeftButton);
        QVERIFY(!ll::WindowRegistry::instance().find<frmAbout>());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);

        // A fresh box is made and centred horizontally on its screen.
        main.mnuHelpAb->trigger();
        frmAbout *second = ll::WindowRegistry::instance().find<frmAbout>();
        QVERIFY(second);
        QVERIFY(second->isVisible());
        QVERIFY(qAbs(second->frameGeometry().center().x() - second->screen()->geometry().center().x()) <= 1);
        QCOMPARE(second->frameGeometry().height(), ll::twipsToPixels(frmAbout::kAboutOuterHeightTwips));
    }

    // Any stored number other than 0 shows tips, as does an absent key. The string "0" and text
    // that is not a number both turn tips off.
    void tipSettingIsReadUnderTheProgramsOwnName_data()
    {
        QTest::addColumn<QString>("stored"); // "<absent>" leaves the key out
        QTest::addColumn<bool>("show");
        QTest::newRow("absent") << "<absent>" << true;
        QTest::newRow("1") << "1" << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("-1") << "-1" << true;
        QTest::newRow("not a number") << "no" << false;
    }

    void tipSettingIsReadUnderTheProgramsOwnName()
    {
        QFETCH(QString, stored);
        QFETCH(bool, show);
        forgetTipSetting();
        // The value is written under the literal name app_startup, and the next check confirms
        // that programSettingsName returns that same name, so the write lands where
        // showTipsAtStartup reads.
        if (stored != QLatin1String("<absent>"))
            ll::settings::write(QStringLiteral("app_startup"), QStringLiteral("Options"),
                                QStringLiteral("Show Tips at Startup"), stored);
        QCOMPARE(ll::programSettingsName(), QString("app_startup"));
        QCOMPARE(ll::showTipsAtStartup(), show);
    }
};

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
