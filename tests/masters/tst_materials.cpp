/*
 * Tests the materials window on its own. It covers the add-mode state the window opens in, when
 * Add is enabled, the sale price derived from purchase price and percentage, adding, editing,
 * saving and closing, the supplier choices, sorting from the header, the delete confirmation, the
 * printed listing, and texts with quotes. Each test opens the window through WindowRegistry on a
 * fresh TempDatabase. A FakeDialogService records every message and hands out queued answers.
 * Stored values are read back by material description through the fixture's own queries. A Save,
 * or a value the engine refuses, leaves the old window destroyed and a new one in add mode that
 * currentMaterials() finds.
 */
#include "ui/WindowKit.h"
#include "masters/frmMat.h"
#include "reportengine/DataEnvironment.h"
#include "reportengine/Report.h"
#include "reportengine/ReportPreview.h"
#include "support/data/Fixture.h"
#include "support/ui/Controls.h"
#include "support/ui/FakeDialogService.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QTest>

#include <memory>

using namespace ll;
using ll::test::FakeDialogService;
using ll::test::TempDatabase;
using namespace ll::test;

namespace {

// The editable supplier combo box.
QComboBox *supplier(QWidget *w) { return child<QComboBox>(w, QStringLiteral("dbcSupplier")); }


// Clearing first makes the text replace what is there. keyClicks sends one key at a time, so
// whatever runs per keystroke runs for each character.
void typeSupplier(QWidget *w, const QString &text)
{
    supplier(w)->lineEdit()->clear();
    QTest::keyClicks(supplier(w)->lineEdit(), text);
}

// The materials grid only. Columns used here are 0 code, 1 description, 2 purchase, 3 sale and 5
// location.
QStringList gridColumn(QWidget *window, int column)
{
    return ll::test::gridColumn(window, QStringLiteral("dbgMat"), column);
}

// The combo's item texts in their shown order, so order checks see the sort.
QStringList supplierChoices(QWidget *w)
{
    QStringList items;
    for (int i = 0; i < supplier(w)->count(); ++i)
        items << supplier(w)->itemText(i);
    return items;
}

// What a click on the list does before the list opens.
void clickSupplierList(QWidget *w)
{
    // Opening and at once closing the popup runs the step described above, with no mouse click at
    // a computed position.
    supplier(w)->showPopup();
    supplier(w)->hidePopup();
}


frmMat *openMaterials()
{
    return WindowRegistry::instance().open<frmMat>();
}

// Returns the materials window the registry already holds. After Close it is null, as
// editThenCloseStoresNothing checks.
frmMat *currentMaterials()
{
    return WindowRegistry::instance().find<frmMat>();
}

} // namespace

class MaterialsTest final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<FakeDialogService> m_dialogs;

    // Counts rows through the fixture's connection, independent of the window's.
    qint64 count() { return m_db->scalar(QStringLiteral("SELECT COUNT(*) AS N FROM Materials")); }
    QVariant stored(const QString &column, const QString &material)
    {
        // The column name is spliced into the SQL text, while the description is bound as a
        // parameter. That lets the quote and statement texts below be looked up exactly as typed.
        return m_db->value(QStringLiteral("SELECT %1 FROM Materials WHERE Material = ?").arg(column), {material});
    }

    // The window as it opens: add mode, empty fields, percentage 0.
    void verifyInitialState(QWidget *w)
    {
        // In add mode Add is visible but disabled, because code, description and sale price are
        // all empty. The edit-mode pair Save and cmdClsE are hidden.
        QVERIFY(w);
        QCOMPARE(child<QGroupBox>(w, "Frame1")->title(), QStringLiteral("Add a Material"));
        for (const char *name : {"txtMatCode", "txtMat", "txtMatPurchase", "txtMatSale", "txtLoc"})
            QVERIFY2(field(w, name)->text().isEmpty(), name);
        QCOMPARE(field(w, "txtMatPercent")->text(), QStringLiteral("0"));
        QVERIFY(supplier(w)->currentText().isEmpty());
        QVERIFY(button(w, "cmdAdd")->isVisible());
        QVERIFY(!button(w, "cmdAdd")->isEnabled());
        QVERIFY(!button(w, "cmdSave")->isVisible());
        QVERIFY(button(w, "cmdClose")->isVisible());
        QVERIFY(!button(w, "cmdClsE")->isVisible());
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void init()
    {
        m_db = std::make_unique<TempDatabase>();
        m_dialogs = std::make_unique<FakeDialogService>();
    }

    // A preview exists only after Print. Data environment 1 is released so the next test starts
    // without the listing's data.
    void cleanup()
    {
        if (QWidget *preview = report("dataRepMat").preview())
            preview->close();
        DataEnvironment::release(1);
        WindowRegistry::instance().closeAll();
        settle();
        m_dialogs.reset();
        m_db.reset();
    }

    void theWindowOpensInAddModeWithTheListInDescriptionOrder()
    {
        // Added out of description order. The grid lists Bolt first, and columns 2 and 3 show the
        // purchase and sale prices as currency, so 0.1 reads "$0.10".
        m_db->addMaterial("B-2", "washer", 0.1, 50, 0.15, "Acme", "Bin 2");
        m_db->addMaterial("A-1", "Bolt", 1, 10, 1.1, "Acme", "Bin 1");
        frmMat *w = openMaterials();
        verifyInitialState(w);
        QCOMPARE(gridColumn(w, 1), (QStringList{"Bolt", "washer"}));
        QCOMPARE(gridColumn(w, 2), (QStringList{"$1.00", "$0.10"}));
        QCOMPARE(gridColumn(w, 3), (QStringList{"$1.10", "$0.15"}));
        for (const char *name : {"cmdEdit", "cmdDel", "cmdPnt"})
            QVERIFY2(button(w, name)->isEnabled(), name);
        // Busy calls were made while opening, and by the time the window is open the depth is back
        // to 0.
        QCOMPARE(m_dialogs->busyDepth(), 0);
        QVERIFY(m_dialogs->busyCalls > 0);
    }

    void editDeleteAndPrintAreDisabledWhileTheListIsEmpty()
    {
        frmMat *w = openMaterials();
        QVERIFY(w);
        for (const char *name : {"cmdEdit", "cmdDel", "cmdPnt"})
            QVERIFY2(!button(w, name)->isEnabled(), name);
    }

    // Add needs a code, a description and a sale price. In the last row, a purchase price of 3
    // alone fills the sale price, which is enough.
    void addIsEnabledOnlyWithCodeDescriptionAndSalePrice_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("material");
        QTest::addColumn<QString>("purchase");
        QTest::addColumn<QString>("sale");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("nothing") << "" << "" << "" << "" << false;
        QTest::newRow("code only") << "A-1" << "" << "" << "" << false;
        QTest::newRow("code and description") << "A-1" << "Bolt" << "" << "" << false;
        QTest::newRow("code and sale price") << "A-1" << "" << "" << "2" << false;
        QTest::newRow("description and sale price") << "" << "Bolt" << "" << "2" << false;
        QTest::newRow("all three") << "A-1" << "Bolt" << "" << "2" << true;
        QTest::newRow("purchase price fills the sale price") << "A-1" << "Bolt" << "3" << "" << true;
    }
    void addIsEnabledOnlyWithCodeDescriptionAndSalePrice()
    {
        QFETCH(QString, code);
        QFETCH(QString, material);
        QFETCH(QString, purchase);
        QFETCH(QString, sale);
        QFETCH(bool, enabled);
        frmMat *w = openMaterials();
        QVERIFY(w);
        type(field(w, "txtMatCode"), code);
        type(field(w, "txtMat"), material);
        type(field(w, "txtMatPurchase"), purchase);
        // The sale price is typed only when given, so an empty value does not overwrite the price
        // derived from the purchase price.
        if (!sale.isEmpty())
            type(field(w, "txtMatSale"), sale);
        QCOMPARE(button(w, "cmdAdd")->isEnabled(), enabled);
    }

    // A purchase of 10 shows $10.00, and 15 per cent makes it 10 × 1.15 = $11.50. The hand-typed
    // 20 stays unformatted. The expected $11.20 after "12.5" is 10 raised by 12 per cent. An
    // unreadable purchase price "1o" gives $0.00.
    void theSalePriceFollowsEveryChangeOfPurchasePriceOrPercentage()
    {
        frmMat *w = openMaterials();
        QVERIFY(w);
        type(field(w, "txtMatPurchase"), QStringLiteral("10"));
        QCOMPARE(field(w, "txtMatSale")->text(), QStringLiteral("$10.00"));
        type(field(w, "txtMatPercent"), QStringLiteral("15"));
        QCOMPARE(field(w, "txtMatSale")->text(), QStringLiteral("$11.50"));
        // A price typed by hand stands until the next change of the other two.
        type(field(w, "txtMatSale"), QStringLiteral("20"));
        QCOMPARE(field(w, "txtMatSale")->text(), QStringLiteral("20"));
        type(field(w, "txtMatPercent"), QStringLiteral("12.5"));
        QCOMPARE(field(w, "txtMatSale")->text(), QStringLiteral("$11.20"));
        type(field(w, "txtMatPurchase"), QStringLiteral("1o"));
        QCOMPARE(field(w, "txtMatSale")->text(), QStringLiteral("$0.00"));
    }

    void addStoresTheMaterialListsItInOrderAndClearsTheFields()
    {
        m_db->addMaterial("Z-9", "Zinc plate", 5, 0, 5, "Acme", "Yard");
        frmMat *w = openMaterials();
        QVERIFY(w);
        type(field(w, "txtMatCode"), QStringLiteral("A-1"));
        type(field(w, "txtMat"), QStringLiteral("Anchor"));
        // The percentage is typed before the sale price. Typing it after would recompute the sale
        // price over the 7.25.
        type(field(w, "txtMatPercent"), QStringLiteral("10"));
        type(field(w, "txtMatSale"), QStringLiteral("7.25"));
        type(field(w, "txtLoc"), QStringLiteral("Bin 4"));
        typeSupplier(w, QStringLiteral("Fixings Ltd"));
        press(button(w, "cmdAdd"));

        QCOMPARE(m_dialogs->messages.size(), 0);
        // The fixture row plus the new one. The grid then lists Anchor before Zinc plate.
        QCOMPARE(count(), 2);
        // An empty purchase price is stored as 0, the sale price as typed.
        QCOMPARE(stored("Unit_Purchase_Price", "Anchor").toDouble(), 0.0);
        QVERIFY(!stored("Unit_Purchase_Price", "Anchor").isNull());
        QCOMPARE(stored("Unit_Sale_Price", "Anchor").toDouble(), 7.25);
        QCOMPARE(stored("Pcent", "Anchor").toDouble(), 10.0);
        QCOMPARE(stored("Code", "Anchor").toString(), QStringLiteral("A-1"));
        QCOMPARE(stored("Supplier", "Anchor").toString(), QStringLiteral("Fixings Ltd"));
        QCOMPARE(stored("Location", "Anchor").toString(), QStringLiteral("Bin 4"));

        QCOMPARE(gridColumn(w, 1), (QStringList{"Anchor", "Zinc plate"}));
        for (const char *name : {"txtMatCode", "txtMat", "txtMatPurchase", "txtLoc"})
            QVERIFY2(field(w, name)->text().isEmpty(), name);
        // After the Add, the fields are empty again, the percentage is back to "0", the supplier
        // is blank and Add is disabled, as on opening.
        QCOMPARE(field(w, "txtMatPercent")->text(), QStringLiteral("0"));
        QVERIFY(supplier(w)->currentText().isEmpty());
        QVERIFY(!button(w, "cmdAdd")->isEnabled());
    }

    void aValueTheEngineRefusesIsReportedAndNothingIsStored_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("text");
        // Each numeric field given text the engine refuses, once when adding and once when saving
        // an edit.
        QTest::newRow("add: purchase price") << false << "txtMatPurchase" << "abc";
        QTest::newRow("add: percentage") << false << "txtMatPercent" << "ten";
        QTest::newRow("add: sale price") << false << "txtMatSale" << "12x";
        QTest::newRow("save: purchase price") << true << "txtMatPurchase" << "abc";
        QTest::newRow("save: percentage") << true << "txtMatPercent" << "ten";
        QTest::newRow("save: sale price") << true << "txtMatSale" << "12x";
    }
    void aValueTheEngineRefusesIsReportedAndNothingIsStored()
    {
        QFETCH(bool, editing);
        QFETCH(QString, control);
        QFETCH(QString, text);
        m_db->addMaterial("B-1", "Bolt", 1, 10, 1.1, "Acme", "Bin 1");
        frmMat *w = openMaterials();
        QVERIFY(w);
        // In edit mode the description is changed too. Since Bolt's row is still found under
        // "Bolt" afterwards, that change was not stored either.
        if (editing) {
            press(button(w, "cmdEdit"));
            type(field(w, "txtMat"), QStringLiteral("Bolt, long"));
        } else {
            type(field(w, "txtMatCode"), QStringLiteral("N-1"));
            type(field(w, "txtMat"), QStringLiteral("Nut"));
            type(field(w, "txtMatPurchase"), QStringLiteral("2"));
        }
        type(field(w, control), text);
        QPointer<QWidget> old(w);
        press(button(w, editing ? "cmdSave" : "cmdAdd"));
        settle();

        // One information message, " Invalid Data". The row count and Bolt's three numbers are
        // unchanged, the old window is destroyed, and a fresh one opens in add mode.
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->lastMessage().text, QStringLiteral("Incorrect data type entered in a field, please correct."));
        QCOMPARE(m_dialogs->lastMessage().title, QStringLiteral(" Invalid Data"));
        QCOMPARE(m_dialogs->lastMessage().icon, DialogService::Icon::Information);
        QCOMPARE(count(), 1);
        QCOMPARE(stored("Unit_Purchase_Price", "Bolt").toDouble(), 1.0);
        QCOMPARE(stored("Pcent", "Bolt").toDouble(), 10.0);
        QCOMPARE(stored("Unit_Sale_Price", "Bolt").toDouble(), 1.1);

        QVERIFY(!old);
        frmMat *again = currentMaterials();
        verifyInitialState(again);
        QCOMPARE(gridColumn(again, 1), QStringList{"Bolt"});
    }

    // Edit fills from the first listed row, B-1 Bolt. The purchase price shows plain "100", while
    // the sale price is formatted as "$112.00".
    void editShowsTheRowAndSaveStoresTheChanges()
    {
        m_db->addMaterial("B-1", "Bolt", 100, 12, 112, "Acme", "Bin 1");
        m_db->addMaterial("W-1", "Washer", 1, 0, 1, "Acme", "Bin 2");
        frmMat *w = openMaterials();
        QVERIFY(w);
        press(button(w, "cmdEdit"));
        QCOMPARE(child<QGroupBox>(w, "Frame1")->title(), QStringLiteral("Edit This Material"));
        QVERIFY(button(w, "cmdSave")->isVisible());
        QVERIFY(!button(w, "cmdAdd")->isVisible());
        QVERIFY(button(w, "cmdClsE")->isVisible());
        QVERIFY(!button(w, "cmdClose")->isVisible());
        QCOMPARE(field(w, "txtMatCode")->text(), QStringLiteral("B-1"));
        QCOMPARE(field(w, "txtMat")->text(), QStringLiteral("Bolt"));
        QCOMPARE(field(w, "txtMatPurchase")->text(), QStringLiteral("100"));
        QCOMPARE(field(w, "txtMatPercent")->text(), QStringLiteral("12"));
        QCOMPARE(field(w, "txtMatSale")->text(), QStringLiteral("$112.00"));
        QCOMPARE(field(w, "txtLoc")->text(), QStringLiteral("Bin 1"));
        QCOMPARE(supplier(w)->currentText(), QStringLiteral("Acme"));

        type(field(w, "txtMatPercent"), QStringLiteral("13.5"));
        // 13.5 per cent on 100 is expected to show $114.00. Saving then stores 13.5 and 114 as
        // shown.
        QCOMPARE(field(w, "txtMatSale")->text(), QStringLiteral("$114.00"));
        type(field(w, "txtLoc"), QStringLiteral("Bin 9"));
        typeSupplier(w, QStringLiteral("Boltcorp"));
        QPointer<QWidget> old(w);
        press(button(w, "cmdSave"));
        settle();

        QVERIFY(m_dialogs->messages.isEmpty());
        QCOMPARE(count(), 2);
        QCOMPARE(stored("Pcent", "Bolt").toDouble(), 13.5);
        QCOMPARE(stored("Unit_Sale_Price", "Bolt").toDouble(), 114.0);
        QCOMPARE(stored("Unit_Purchase_Price", "Bolt").toDouble(), 100.0);
        QCOMPARE(stored("Location", "Bolt").toString(), QStringLiteral("Bin 9"));
        QCOMPARE(stored("Supplier", "Bolt").toString(), QStringLiteral("Boltcorp"));
        // Washer keeps its supplier: only the edited row is written.
        QCOMPARE(stored("Supplier", "Washer").toString(), QStringLiteral("Acme"));
        QVERIFY(!old);
        frmMat *again = currentMaterials();
        verifyInitialState(again);
        QCOMPARE(gridColumn(again, 3), (QStringList{"$114.00", "$1.00"}));
    }

    void editRecomputesTheSalePriceOnlyWhenTheFilledPercentageDiffers_data()
    {
        QTest::addColumn<QString>("percentBefore");
        QTest::addColumn<QString>("shown");
        QTest::newRow("percentage changes") << "0" << "$112.00";
        // Bolt is stored with a sale price of 150, above the 112 its mark-up gives. If the
        // percentage field held 0 before Edit, filling in 12 is a change and the price is
        // recomputed to $112.00. If it already held 12, the stored $150.00 is shown.
        QTest::newRow("percentage already shown") << "12" << "$150.00";
    }
    void editRecomputesTheSalePriceOnlyWhenTheFilledPercentageDiffers()
    {
        QFETCH(QString, percentBefore);
        QFETCH(QString, shown);
        // A sale price once typed by hand, above what the mark-up gives.
        m_db->addMaterial("B-1", "Bolt", 100, 12, 150, "Acme", "Bin 1");
        frmMat *w = openMaterials();
        QVERIFY(w);
        type(field(w, "txtMatPercent"), percentBefore);
        press(button(w, "cmdEdit"));
        QCOMPARE(field(w, "txtMatPercent")->text(), QStringLiteral("12"));
        QCOMPARE(field(w, "txtMatSale")->text(), shown);
    }

    void saveStoresAnEmptyPurchasePriceAsZero()
    {
        m_db->addMaterial("B-1", "Bolt", 100, 12, 112, "Acme", "Bin 1");
        frmMat *w = openMaterials();
        QVERIFY(w);
        press(button(w, "cmdEdit"));
        // The sale price is typed after the purchase price is cleared, so the recompute caused by
        // clearing does not replace the 3.
        field(w, "txtMatPurchase")->clear();
        type(field(w, "txtMatSale"), QStringLiteral("3"));
        press(button(w, "cmdSave"));
        settle();
        QVERIFY(m_dialogs->messages.isEmpty());
        QVERIFY(!stored("Unit_Purchase_Price", "Bolt").isNull());
        QCOMPARE(stored("Unit_Purchase_Price", "Bolt").toDouble(), 0.0);
        QCOMPARE(stored("Unit_Sale_Price", "Bolt").toDouble(), 3.0);
    }

    void editThenCloseStoresNothing()
    {
        m_db->addMaterial("B-1", "Bolt", 100, 12, 112, "Acme", "Bin 1");
        frmMat *w = openMaterials();
        QVERIFY(w);
        press(button(w, "cmdEdit"));
        type(field(w, "txtMat"), QStringLiteral("Changed"));
        type(field(w, "txtMatPurchase"), QStringLiteral("5"));
        typeSupplier(w, QStringLiteral("Other"));
        QPointer<QWidget> old(w);
        // cmdClsE closes the edit without saving. Afterwards the registry holds no materials
        // window at all.
        press(button(w, "cmdClsE"));
        settle();
        QVERIFY(!old);
        QVERIFY(!currentMaterials());
        QCOMPARE(count(), 1);
        QCOMPARE(stored("Unit_Purchase_Price", "Bolt").toDouble(), 100.0);
        QCOMPARE(stored("Supplier", "Bolt").toString(), QStringLiteral("Acme"));
    }

    void suppliersAreOfferedOnceEachInDescendingOrder()
    {
        // Acme appears twice. The choices list each supplier once, sorted descending: Zenith,
        // Midway, Acme.
        m_db->addMaterial("1", "One", 1, 0, 1, "Acme", "");
        m_db->addMaterial("2", "Two", 1, 0, 1, "Zenith", "");
        m_db->addMaterial("3", "Three", 1, 0, 1, "Midway", "");
        m_db->addMaterial("4", "Four", 1, 0, 1, "Acme", "");
        frmMat *w = openMaterials();
        QVERIFY(w);
        QCOMPARE(supplierChoices(w), (QStringList{"Zenith", "Midway", "Acme"}));
    }

    void aSupplierTypedOnAddIsOfferedAfterTheNextClick()
    {
        m_db->addMaterial("1", "One", 1, 0, 1, "Midway", "");
        frmMat *w = openMaterials();
        QVERIFY(w);
        type(field(w, "txtMatCode"), QStringLiteral("2"));
        type(field(w, "txtMat"), QStringLiteral("Two"));
        type(field(w, "txtMatPurchase"), QStringLiteral("4"));
        typeSupplier(w, QStringLiteral("Quarry Co"));
        press(button(w, "cmdAdd"));
        QCOMPARE(stored("Supplier", "Two").toString(), QStringLiteral("Quarry Co"));

        // Suppliers another user adds show at the next click on the list.
        m_db->addMaterial("3", "Three", 1, 0, 1, "Zed", "");
        m_db->addMaterial("4", "Four", 1, 0, 1, "Able", "");
        QVERIFY(!supplierChoices(w).contains(QStringLiteral("Zed")));
        // The arrow's rectangle is asked of the style with editable set, matching this editable
        // combo, so the click lands on the arrow and opens the list.
        QStyleOptionComboBox option;
        option.initFrom(supplier(w));
        option.editable = true;
        const QRect arrow = supplier(w)->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                                 QStyle::SC_ComboBoxArrow, supplier(w));
        QTest::mouseClick(supplier(w), Qt::LeftButton, {}, arrow.center());
        QVERIFY(supplier(w)->view()->isVisible());
        // Zed and Able from the other rows, plus the supplier just added, all in descending order.
        // Hiding the list then leaves the cleared text empty.
        QCOMPARE(supplierChoices(w), (QStringList{"Zed", "Quarry Co", "Midway", "Able"}));
        supplier(w)->hidePopup();
        QVERIFY(supplier(w)->currentText().isEmpty());
    }

    void typingASupplierReReadsTheChoicesAndKeepsTheText()
    {
        frmMat *w = openMaterials();
        QVERIFY(w);
        // No rows, so there are no choices when the window opens.
        QCOMPARE(supplierChoices(w), QStringList{});
        m_db->addMaterial("1", "One", 1, 0, 1, "Midway", "");
        typeSupplier(w, QStringLiteral("New supplier"));
        QCOMPARE(supplier(w)->currentText(), QStringLiteral("New supplier"));
        // Re-reading the choices at each key keeps both the text and the cursor at its end: 12 is
        // the length of "New supplier".
        QCOMPARE(supplier(w)->lineEdit()->cursorPosition(), 12);
        QCOMPARE(supplierChoices(w), QStringList{"Midway"});
    }

    void clickingTheCodeHeaderSortsByCodeUntilTheNextAdd()
    {
        m_db->addMaterial("C3", "Alpha", 1, 0, 1, "", "");
        m_db->addMaterial("C1", "Charlie", 1, 0, 1, "", "");
        m_db->addMaterial("C2", "Bravo", 1, 0, 1, "", "");
        frmMat *w = openMaterials();
        QVERIFY(w);
        QHeaderView *header = child<QTableView>(w, "dbgMat")->horizontalHeader();
        // A click 4 px into the first header section sorts by code. This gives C1, C2, C3, where
        // description order would give C3, C1, C2.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(0) + 4, header->height() / 2));
        QCOMPARE(gridColumn(w, 0), (QStringList{"C1", "C2", "C3"}));

        type(field(w, "txtMatCode"), QStringLiteral("C0"));
        type(field(w, "txtMat"), QStringLiteral("Delta"));
        type(field(w, "txtMatPurchase"), QStringLiteral("1"));
        press(button(w, "cmdAdd"));
        // Under code order C0 Delta would come first. Its place at the end shows the Add returned
        // the list to description order.
        QCOMPARE(gridColumn(w, 1), (QStringList{"Alpha", "Bravo", "Charlie", "Delta"}));
    }

    void deleteRemovesTheSelectedMaterialOnlyWhenTheAnswerIsYes_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void deleteRemovesTheSelectedMaterialOnlyWhenTheAnswerIsYes()
    {
        QFETCH(bool, yes);
        m_db->addMaterial("1", "Bolt", 1, 0, 1, "", "");
        m_db->addMaterial("2", "Washer", 1, 0, 1, "", "");
        frmMat *w = openMaterials();
        QVERIFY(w);
        auto *view = child<QTableView>(w, "dbgMat");
        // Clicks the centre of the second row, Washer in description order, so Delete acts on it
        // rather than on the first row.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(1, 0)).center());
        // The fake dialog returns this queued answer to the Yes/No confirmation.
        m_dialogs->answers << (yes ? QMessageBox::Yes : QMessageBox::No);
        press(button(w, "cmdDel"));
        QCOMPARE(m_dialogs->lastMessage().text, QStringLiteral("Are you sure you want to delete this Material?"));
        QCOMPARE(m_dialogs->lastMessage().title, QStringLiteral("Delete Confirmation"));
        QCOMPARE(m_dialogs->lastMessage().icon, DialogService::Icon::Question);
        QCOMPARE(m_dialogs->lastMessage().buttons, QMessageBox::Yes | QMessageBox::No);
        const QStringList expected = yes ? QStringList{"Bolt"} : QStringList{"Bolt", "Washer"};
        QCOMPARE(gridColumn(w, 1), expected);
        QCOMPARE(count(), expected.size());
    }

    void printListingPreviewsTheMaterialsListInLandscapeWithEveryRow()
    {
        m_db->addMaterial("B-1", "Bolt", 1, 10, 1.1, "Acme", "Bin 1");
        m_db->addMaterial("W-1", "Washer", 0.1, 50, 0.15, "Zenith", "Bin 2");
        frmMat *w = openMaterials();
        QVERIFY(w);
        press(button(w, "cmdPnt"));

        QVERIFY(m_dialogs->messages.isEmpty());
        Report &listing = report("dataRepMat");
        QVERIFY(listing.preview());
        QVERIFY(listing.preview()->isVisible());
        QCOMPARE(listing.preview()->windowTitle(), QStringLiteral("Materials Master List"));
        QCOMPARE(listing.orientation(), QPageLayout::Landscape);
        QCOMPARE(DataEnvironment::get(1).commandText("Materials"), QStringLiteral("Materials"));
        // The printed rows are sorted before comparing, since only their content is checked here,
        // not the report's order. The window stays open behind the preview.
        const auto rows = listing.document().rows();
        QVERIFY(rows);
        QStringList printed;
        for (int r = 0; r < rows->rows.size(); ++r)
            printed << rows->value(r, "Material").toString() + '/' + rows->value(r, "Supplier").toString();
        printed.sort();
        QCOMPARE(printed, (QStringList{"Bolt/Acme", "Washer/Zenith"}));
        QVERIFY(w->isVisible());
    }

    void textsWithQuotesOrSqlAreStoredAndListedAsTyped_data()
    {
        QTest::addColumn<QString>("text");
        // One text with apostrophes, a slash and a double quote, and one shaped like an SQL
        // statement.
        QTest::newRow("apostrophes") << QStringLiteral("O'Neil's 3/4\" pipe");
        QTest::newRow("statement") << QStringLiteral("x'; DROP TABLE Materials; --");
    }
    void textsWithQuotesOrSqlAreStoredAndListedAsTyped()
    {
        QFETCH(QString, text);
        frmMat *w = openMaterials();
        QVERIFY(w);
        type(field(w, "txtMatCode"), text);
        type(field(w, "txtMat"), text);
        type(field(w, "txtMatPurchase"), QStringLiteral("2"));
        type(field(w, "txtLoc"), text);
        typeSupplier(w, text);
        press(button(w, "cmdAdd"));
        // One row stored and a table still there to count. Code, supplier and location read back
        // unchanged when found by the same text as the description.
        QCOMPARE(count(), 1);
        for (const char *column : {"Code", "Supplier", "Location"})
            QCOMPARE(stored(column, text).toString(), text);
        QCOMPARE(gridColumn(w, 0), QStringList{text});
        QCOMPARE(gridColumn(w, 1), QStringList{text});
        QCOMPARE(gridColumn(w, 5), QStringList{text});
        // The supplier is read again from the table, and the stored text comes back as the only
        // choice.
        clickSupplierList(w);
        QCOMPARE(supplierChoices(w), QStringList{text});
    }
};

QTEST_MAIN(MaterialsTest)
#include "tst_materials.moc"
