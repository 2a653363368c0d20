#include "ui/Controls.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>

using ll::ComboEntry;
using ll::PopupCombo;

namespace {

// Where the combo's drop-down button is, as its style draws it.
QPoint arrowOf(PopupCombo *combo)
{
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    return combo->style()
        ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, combo)
        .center();
}

} // namespace

class tst_Controls final : public QObject {
    Q_OBJECT

private slots:
    // A list is read again on the user's click, wherever it lands: the report windows re-read
    // their names then, as the project card does.
    void aComboTellsEachClickOnceWhereverItLands_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("opens");
        QTest::newRow("a click in the text") << true << "text" << false;
        QTest::newRow("a click on the button") << true << "button" << true;
        QTest::newRow("the key that opens the list") << true << "key" << true;
        QTest::newRow("a click on a list-only combo") << false << "button" << true;
    }
    void aComboTellsEachClickOnceWhereverItLands()
    {
        QFETCH(bool, typed);
        QFETCH(QString, how);
        QFETCH(bool, opens);
        QWidget window;
        PopupCombo *combo = ll::popupCombo(QStringLiteral("dbcTest"), typed ? ComboEntry::TypedText : ComboEntry::ListOnly,
                                           {}, &window);
        combo->addItems({QStringLiteral("Garage"), QStringLiteral("Kitchen")});
        combo->resize(240, combo->sizeHint().height());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy clicks(combo, &PopupCombo::clicked);
        QSignalSpy opening(combo, &PopupCombo::aboutToShowPopup);

        if (how == QLatin1String("text"))
            QTest::mouseClick(combo->lineEdit(), Qt::LeftButton, {}, QPoint(4, combo->lineEdit()->height() / 2));
        else if (how == QLatin1String("button"))
            QTest::mouseClick(combo, Qt::LeftButton, {}, arrowOf(combo));
        else
            QTest::keyClick(typed ? static_cast<QWidget *>(combo->lineEdit()) : combo, Qt::Key_Down, Qt::AltModifier);

        QCOMPARE(clicks.size(), 1);
        QCOMPARE(opening.size(), opens ? 1 : 0);
        combo->hidePopup();
    }

    // A list read again on a click in the text is read before the text takes the click, so the
    // cursor lands where the user clicked, not after a text set back by the reading.
    void aClickInTheTextIsToldBeforeTheTextTakesIt()
    {
        QWidget window;
        PopupCombo *combo = ll::popupCombo(QStringLiteral("dbcTest"), ComboEntry::TypedText, {}, &window);
        combo->resize(240, combo->sizeHint().height());
        combo->setEditText(QStringLiteral("Kitchen"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int cursorWhenTold = -1;
        connect(combo, &PopupCombo::clicked, combo, [&] {
            cursorWhenTold = combo->lineEdit()->cursorPosition();
            combo->setEditText(combo->currentText()); // as refilling the list does
            combo->lineEdit()->setCursorPosition(combo->currentText().size());
        });
        combo->lineEdit()->setCursorPosition(3);

        QTest::mouseClick(combo->lineEdit(), Qt::LeftButton, {}, QPoint(1, combo->lineEdit()->height() / 2));
        QCOMPARE(cursorWhenTold, 3);
        QCOMPARE(combo->lineEdit()->cursorPosition(), 0);
        QCOMPARE(combo->currentText(), QStringLiteral("Kitchen"));
    }
};

QTEST_MAIN(tst_Controls)
#include "tst_controls.moc"
