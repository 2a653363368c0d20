/*
 * Builds the import preview and runs the file's check and its import as background tasks. Each
 * option change goes through optionChanged to check(), whose LongTask opens its own database
 * connection and fills a shared import::Checked; on completion that result becomes m_checked and
 * showChecked fills the sheet list, mapping, preview, refusals and summary. Only one task runs at
 * a time: a change made during a task sets m_recheck, and a finished check then checks again
 * instead of showing a stale result. m_filling stops the widgets' own change signals from starting
 * checks while showChecked fills them.
 */
#include "masters/ImportDialog.h"

#include "data/Database.h"
#include "data/Keys.h"
#include "data/Settings.h"
#include "ui/DialogService.h"
#include "ui/LongTask.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ll {

namespace {

const QString kTitle = QStringLiteral("Import from File");

// Read-only tables that select whole rows and show no row numbers; the mapping table still takes
// choices, because its combos are cell widgets, which the edit triggers do not govern.
QTableWidget *makeTable(const QString &name, QWidget *parent)
{
    auto *table = new QTableWidget(parent);
    table->setObjectName(name);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->setVisible(false);
    return table;
}

// Opens its own connection: the window's belongs to the interface thread.
std::shared_ptr<Database> openForWork(const QString &location, const QString &password, QString *why)
{
    // The kind of open error is dropped; only the text in why reaches the caller, which shows it
    // as the check's problem or the import's failure.
    OpenError error = OpenError::None;
    return Database::open(location, password, &error, why);
}

} // namespace

ImportDialog::ImportDialog(QWidget *window, import::Target target, const QString &path)
    : QDialog(window), m_window(window), m_target(target), m_path(path)
{
    setObjectName(QStringLiteral("dlgImport"));
    setWindowTitle(kTitle);
    // The dialog deletes itself once closed, so the caller keeps no pointer to it.
    setAttribute(Qt::WA_DeleteOnClose);
    // Read once, so every check and the import open the same location with the same key.
    m_location = settings::databaseLocation();
    // The key the window's own connection opened with, for the connection that imports.
    m_password = keys::keyFor(m_location);

    lblFile = new QLabel(QDir::toNativeSeparators(path), this);
    lblFile->setObjectName(QStringLiteral("lblFile"));
    cboSheet = new QComboBox(this);
    cboSheet->setObjectName(QStringLiteral("cboSheet"));
    cboLocale = new QComboBox(this);
    cboLocale->setObjectName(QStringLiteral("cboLocale"));
    // The user's own way of writing amounts first, then the common others.
    QStringList seen;
    // Each locale's way of writing 1234.5 with two decimals is both the item text and the
    // duplicate test. For example, when the user's locale is US English, QLocale() already gives
    // "1,234.50", so the fixed US entry is skipped. The locale name is the item data that
    // options() turns back into a QLocale.
    for (const QLocale &locale : {QLocale(), QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::French, QLocale::France),
                                  QLocale(QLocale::German, QLocale::Switzerland)}) {
        const QString example = locale.toString(1234.5, 'f', 2);
        if (seen.contains(example))
            continue;
        seen << example;
        cboLocale->addItem(example, locale.name());
    }
    cboExisting = new QComboBox(this);
    cboExisting->setObjectName(QStringLiteral("cboExisting"));
    // The enum values are stored as int item data and cast back in options(); the first item,
    // Update, is the starting choice.
    cboExisting->addItem(QStringLiteral("Update them from the file"), int(import::Existing::Update));
    cboExisting->addItem(QStringLiteral("Leave them as they are"), int(import::Existing::Skip));
    cboExisting->addItem(QStringLiteral("Add them as new rows"), int(import::Existing::AddNew));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("File:"), lblFile);
    form->addRow(QStringLiteral("Sheet:"), cboSheet);
    form->addRow(QStringLiteral("Amounts are written as:"), cboLocale);
    // Materials match on code and the others on name; the noun gets a capital first letter, so if
    // nounOf gives "client" the label reads "Clients already in the list (same name):".
    const QString same = target == import::Target::Materials ? QStringLiteral("Materials already in the list (same code):")
                                                              : QStringLiteral("%1s already in the list (same name):")
                                                                    .arg(import::nounOf(target).left(1).toUpper()
                                                                         + import::nounOf(target).mid(1));
    form->addRow(same, cboExisting);
    // cboPrice exists only for materials; options() tests it for null, so other targets keep the
    // default pricing of Options.
    if (target == import::Target::Materials) {
        cboPrice = new QComboBox(this);
        cboPrice->setObjectName(QStringLiteral("cboPrice"));
        cboPrice->addItem(QStringLiteral("Take the sale price from the file"), int(import::Pricing::FileSalePrice));
        cboPrice->addItem(QStringLiteral("Work it out from the purchase price and the percentage"),
                          int(import::Pricing::FromMarkUp));
        form->addRow(QStringLiteral("Sale price:"), cboPrice);
        connect(cboPrice, &QComboBox::currentIndexChanged, this, &ImportDialog::optionChanged);
    }

    // Rows are added by fillMapping; column 1 holds a combo per heading, which options() reads
    // back.
    tblMapping = makeTable(QStringLiteral("tblMapping"), this);
    tblMapping->setColumnCount(2);
    tblMapping->setHorizontalHeaderLabels({QStringLiteral("Column of the file"), QStringLiteral("Imported as")});
    tblMapping->horizontalHeader()->setStretchLastSection(true);
    tblPreview = makeTable(QStringLiteral("tblPreview"), this);
    lblSummary = new QLabel(QStringLiteral("Checking the file..."), this);
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    lblSummary->setWordWrap(true);
    tblRefused = makeTable(QStringLiteral("tblRefused"), this);
    tblRefused->setColumnCount(2);
    tblRefused->setHorizontalHeaderLabels({QStringLiteral("Row"), QStringLiteral("Why it is left out")});
    tblRefused->horizontalHeader()->setStretchLastSection(true);
    cmdExportRefused = new QPushButton(QStringLiteral("Export List..."), this);
    cmdExportRefused->setObjectName(QStringLiteral("cmdExportRefused"));
    cmdExportRefused->setEnabled(false);
    // Import and Export stay disabled until setBusy finds a check result that allows them.
    cmdImport = new QPushButton(QStringLiteral("&Import"), this);
    cmdImport->setObjectName(QStringLiteral("cmdImport"));
    cmdImport->setEnabled(false);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    auto *top = new QHBoxLayout;
    top->addLayout(form, 1);
    top->addWidget(tblMapping, 1);
    auto *refusedRow = new QHBoxLayout;
    refusedRow->addWidget(tblRefused, 1);
    refusedRow->addWidget(cmdExportRefused, 0, Qt::AlignTop);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdImport);
    buttons->addWidget(cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(new QLabel(QStringLiteral("The first rows of the file:"), this));
    layout->addWidget(tblPreview, 2);
    layout->addWidget(lblSummary);
    layout->addLayout(refusedRow, 1);
    layout->addLayout(buttons);
    resize(820, 620);

    // Another sheet has other headings: its mapping is guessed afresh.
    connect(cboSheet, &QComboBox::currentIndexChanged, this, [this] {
        // showChecked's first addItem changes the index, and m_filling keeps that from clearing
        // the mapping. Clearing the rows makes options() send an empty mapping, so the new sheet's
        // check guesses afresh.
        if (!m_filling)
            tblMapping->setRowCount(0);
        optionChanged();
    });
    connect(cboLocale, &QComboBox::currentIndexChanged, this, &ImportDialog::optionChanged);
    connect(cboExisting, &QComboBox::currentIndexChanged, this, &ImportDialog::optionChanged);
    connect(cmdImport, &QPushButton::clicked, this, &ImportDialog::cmdImportClick);
    connect(cmdExportRefused, &QPushButton::clicked, this, &ImportDialog::cmdExportRefusedClick);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

ImportDialog::~ImportDialog() = default;

// Kept out of the constructor so the caller can show the dialog first; the first check runs with
// no mapping rows, so the check guesses the mapping.
void ImportDialog::start()
{
    check();
}

import::Options ImportDialog::options() const
{
    import::Options o;
    o.target = m_target;
    o.locale = QLocale(cboLocale->currentData().toString());
    o.existing = import::Existing(cboExisting->currentData().toInt());
    if (cboPrice)
        o.pricing = import::Pricing(cboPrice->currentData().toInt());
    // Index 0 is "(the first sheet)", added by showChecked; it and an empty list (index -1) both
    // send no sheet name.
    o.sheet = cboSheet->currentIndex() > 0 ? cboSheet->currentText() : QString();
    // Until the first check there is no mapping: the guessed one is used.
    for (int r = 0; r < tblMapping->rowCount(); ++r)
        if (auto *combo = qobject_cast<QComboBox *>(tblMapping->cellWidget(r, 1)))
            o.mapping << combo->currentData().toInt();
    return o;
}

void ImportDialog::optionChanged()
{
    // Programmatic index changes in showChecked and fillMapping would otherwise start a new check
    // for each combo they fill.
    if (m_filling)
        return;
    check();
}

void ImportDialog::check()
{
    // A task is running, so only a mark is set; a finished check sees it and checks again with the
    // then-current options.
    if (m_task) {
        m_recheck = true;
        return;
    }
    // Disables Import and Export so neither acts on a result that is about to be replaced.
    setBusy(true);
    // The worker writes only into this shared result and its own copies of the options, path,
    // location and key, never into the dialog's members; the completion reads the same object.
    auto result = std::make_shared<import::Checked>();
    const import::Options o = options();
    const QString path = m_path, location = m_location, password = m_password;
    const QString step = QStringLiteral("Checking %1...").arg(QFileInfo(path).fileName());
    m_task = LongTask::start(
        this, kTitle,
        [result, o, path, location, password, step](Progress &progress) {
            progress.setStep(step);
            QString why;
            // An open failure becomes the check's problem, which showChecked shows as the summary.
            const auto db = openForWork(location, password, &why);
            if (!db) {
                result->problem = why;
                return;
            }
            *result = import::check(*db, path, o, std::bind_front(&Progress::advance, std::ref(progress)));
        },
        [this, result] {
            // m_task is cleared first, so the recheck below can start a new task.
            m_task = nullptr;
            // Stored even when a recheck follows; the recheck keeps Import and Export disabled
            // until its own result is shown.
            m_checked = result;
            if (m_recheck) {
                m_recheck = false;
                check();
                return;
            }
            showChecked();
        });
}

// The combo for each heading preselects the mapping the check used. value(r, -1) turns a heading
// beyond that mapping into "(not imported)": with mapping {2, -1} and three headings, row 2 gets
// -1.
void ImportDialog::fillMapping()
{
    const QStringList &headings = m_checked->headings;
    const QVector<import::Field> fields = import::fieldsOf(m_target);
    tblMapping->setRowCount(int(headings.size()));
    for (int r = 0; r < headings.size(); ++r) {
        tblMapping->setItem(r, 0, new QTableWidgetItem(headings.at(r)));
        auto *combo = new QComboBox(tblMapping);
        combo->setObjectName(QStringLiteral("cboMap%1").arg(r));
        combo->addItem(QStringLiteral("(not imported)"), -1);
        for (int f = 0; f < fields.size(); ++f)
            combo->addItem(fields.at(f).caption, f);
        combo->setCurrentIndex(combo->findData(m_checked->options.mapping.value(r, -1)));
        // Connected after the preselection, so setting it starts no check.
        connect(combo, &QComboBox::currentIndexChanged, this, &ImportDialog::optionChanged);
        tblMapping->setCellWidget(r, 1, combo);
    }
    tblMapping->resizeColumnToContents(0);
}

void ImportDialog::showChecked()
{
    m_filling = true;
    const import::Checked &c = *m_checked;
    // The sheet list is filled only from the first check that reports sheets; later checks leave
    // it, so the user's choice and its index stay.
    if (cboSheet->count() == 0 && !c.sheets.isEmpty()) {
        cboSheet->addItem(QStringLiteral("(the first sheet)"));
        cboSheet->addItems(c.sheets);
    }
    cboSheet->setEnabled(!c.sheets.isEmpty());
    // The mapping is rebuilt only when the headings differ from the rows shown, by count or by
    // first heading; otherwise the user's choices stay. After a sheet change the rows were
    // cleared, so 0 rows against, say, 5 headings rebuilds from the check's guessed mapping.
    if (!c.headings.isEmpty() && (tblMapping->rowCount() != c.headings.size()
                                  || tblMapping->item(0, 0)->text() != c.headings.first()))
        fillMapping();
    else if (c.headings.isEmpty())
        tblMapping->setRowCount(0);

    // clear() drops the old items and labels; value(col) gives an empty cell where a row is
    // shorter than the headings.
    tblPreview->clear();
    tblPreview->setColumnCount(int(c.headings.size()));
    tblPreview->setHorizontalHeaderLabels(c.headings);
    tblPreview->setRowCount(int(c.firstRows.size()));
    for (int r = 0; r < c.firstRows.size(); ++r)
        for (int col = 0; col < c.headings.size(); ++col)
            tblPreview->setItem(r, col, new QTableWidgetItem(c.firstRows.at(r).value(col)));

    tblRefused->setRowCount(int(c.refusals.size()));
    for (int r = 0; r < c.refusals.size(); ++r) {
        tblRefused->setItem(r, 0, new QTableWidgetItem(QString::number(c.refusals.at(r).row)));
        tblRefused->setItem(r, 1, new QTableWidgetItem(c.refusals.at(r).reason));
    }
    tblRefused->resizeColumnToContents(0);

    // A cancelled check is reported first, then a problem text, and only then the counts. %L
    // groups digits by locale, so 1234 shows as "1,234" in an English locale.
    if (c.cancelled) {
        lblSummary->setText(QStringLiteral("The check was cancelled: change a choice to check the file again."));
    } else if (!c.problem.isEmpty()) {
        lblSummary->setText(c.problem);
    } else {
        const import::Counts &n = c.counts;
        QString text = QStringLiteral("To add: %L1. To update: %L2. Unchanged: %L3.").arg(n.added).arg(n.updated).arg(n.unchanged);
        // Skipped and refused counts are added only when they are not zero.
        if (n.skipped)
            text += QStringLiteral(" Left as they are: %L1.").arg(n.skipped);
        if (n.refused)
            text += QStringLiteral(" Left out, with the reason below: %L1.").arg(n.refused);
        lblSummary->setText(text);
    }
    // The style sheet is set when the result cannot be imported and cleared otherwise, so an
    // earlier colour does not linger.
    lblSummary->setStyleSheet(c.importable() ? QString() : QStringLiteral("color: #c00000"));
    // m_filling is cleared only after all widgets are filled, and before setBusy recomputes the
    // buttons.
    m_filling = false;
    setBusy(false);
}

// Recomputes both buttons from m_checked rather than just storing a flag. Import needs an
// importable result that adds or updates at least one row: a result with 0 added and 0 updated
// leaves it disabled. Export needs refusals.
void ImportDialog::setBusy(bool busy)
{
    const bool ready = !busy && m_checked && m_checked->importable();
    cmdImport->setEnabled(ready && m_checked->counts.added + m_checked->counts.updated > 0);
    cmdExportRefused->setEnabled(ready && !m_checked->refusals.isEmpty());
}

void ImportDialog::cmdImportClick()
{
    // Nothing is started while a check or an import is running, or before any check has finished.
    if (m_task || !m_checked)
        return;
    setBusy(true);
    auto outcome = std::make_shared<import::Outcome>();
    // The worker holds its own reference to the result the user saw, whatever m_checked points to
    // later.
    const auto checked = m_checked;
    const QString location = m_location, password = m_password;
    const QString step = QStringLiteral("Importing %1...").arg(QFileInfo(m_path).fileName());
    m_task = LongTask::start(
        this, kTitle,
        [outcome, checked, location, password, step](Progress &progress) {
            progress.setStep(step);
            QString why;
            const auto db = openForWork(location, password, &why);
            if (!db) {
                outcome->failure = why;
                return;
            }
            *outcome = import::run(*db, *checked, std::bind_front(&Progress::advance, std::ref(progress)));
        },
        [this, outcome] {
            m_task = nullptr;
            auto &dialogs = DialogService::instance();
            // After a cancellation or a failure the dialog stays open with its buttons restored,
            // so the user can change choices or try again.
            if (outcome->cancelled) {
                dialogs.message(this, DialogService::Icon::Information,
                                QStringLiteral("The import was cancelled; nothing was written."), kTitle);
                setBusy(false);
                return;
            }
            // The failure text is either the open error from openForWork or what import::run
            // reported.
            if (!outcome->written) {
                dialogs.message(this, DialogService::Icon::Critical, outcome->failure, kTitle);
                setBusy(false);
                return;
            }
            const import::Counts &n = outcome->counts;
            // Emitted before the message, so the window rereads its list while the summary is
            // shown.
            emit imported();
            dialogs.message(m_window, DialogService::Icon::Information,
                            QStringLiteral("%1 was imported.\n\nAdded: %L2\nUpdated: %L3\nUnchanged: %L4\nLeft as they "
                                           "were: %L5\nRefused: %L6")
                                .arg(QFileInfo(m_path).fileName())
                                .arg(n.added)
                                .arg(n.updated)
                                .arg(n.unchanged)
                                .arg(n.skipped)
                                .arg(n.refused),
                            kTitle);
            // Accepting closes the dialog, which then deletes itself.
            accept();
        });
}

void ImportDialog::cmdExportRefusedClick()
{
    if (!m_checked)
        return;
    const QFileInfo source(m_path);
    // Proposes a name beside the source file: "stock.xlsx" gives "stock - left out.csv" in the
    // same folder. An empty path means the user cancelled the save.
    QString path = DialogService::instance().saveFile(
        this, QStringLiteral("Export the Rows Left Out"),
        source.dir().filePath(source.completeBaseName() + QStringLiteral(" - left out.csv")),
        qtFileFilter(QStringLiteral("CSV files (*.csv)|*.csv")));
    if (path.isEmpty())
        return;
    // QSaveFile replaces the target only on commit, so a failed or short write leaves any existing
    // file as it was.
    QSaveFile file(path);
    const QByteArray csv = import::refusalsCsv(*m_checked);
    if (!file.open(QIODevice::WriteOnly) || file.write(csv) != csv.size() || !file.commit())
        DialogService::instance().message(this, DialogService::Icon::Critical,
                                          QStringLiteral("The list was not written to %1: %2")
                                              .arg(QDir::toNativeSeparators(path), file.errorString()),
                                          kTitle);
}

} // namespace ll
