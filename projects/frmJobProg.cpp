/*
 * Shows the progress of one project. It sets the quoted figures of the Job row against the hours
 * and costs added up from the work log and the used materials, in boxes and in a bar chart, and it
 * has grids that switch between logged and estimated tasks and between used and estimated
 * materials. showProgress() keeps one window per database location. showProject() clears every
 * source and figure, readProject() reads the five sources, and showStatistics() fills the boxes
 * and the chart. Only the estimated materials grid takes typing: MaterialEdits holds the changes
 * typed into a single row, and writeMaterialEdits() must store them before the row is left, the
 * project changes, the grid is sorted or hidden, the card opens or the window closes; when it
 * cannot, that action stops. The printouts run data environment 5 and copy the window's
 * differences into report labels.
 */
#include "frmJobProg.h"

#include "JobProgress.h"
#include "ProjectList.h"
#include "frmJobCard.h"

#include "data/Database.h"
#include "data/RecordModel.h"
#include "data/RecordSource.h"
#include "data/Settings.h"
#include "reportengine/DataEnvironment.h"
#include "reportengine/Report.h"
#include "ui/Binding.h"
#include "ui/Controls.h"
#include "ui/DialogService.h"
#include "ui/WindowKit.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QHorizontalBarSeries>
#include <QIdentityProxyModel>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLegendMarker>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <initializer_list>

namespace ll {

namespace {

// Window size handed to placeWindow() in load().
constexpr int kWidthTwips = 12000;
constexpr int kHeightTwips = 6840;

// kGreen colours differences within the quote and the completed bars. kRed colours differences
// over the quote and completed bars that ran over, by being their selected colour.
const QColor kGreen(0, 128, 0);
const QColor kRed(255, 0, 0);
const QColor kQuotedBar(70, 120, 170);
// Where each row of the statistics block is in the chart's bar sets.
constexpr int kTotalBar = 0;
// The indices follow the category axis in buildChart(), where the rows are appended with Total
// first.
constexpr int kMaterialsBar = 1;
constexpr int kLabourBar = 2;
constexpr int kHoursBar = 3;

const QString kCompleted = QStringLiteral("This Project has been completed");
const QString kNotCompleted = QStringLiteral("This Project has NOT been completed");

QString projectQuery(qint64 job)
{
    // QString::arg puts the Job_ID into the SQL as a number.
    return QStringLiteral("SELECT * FROM Job WHERE Job_ID = %1").arg(job);
}

QString logQuery(qint64 job, const QString &order)
{
    // The order clause follows the filter and may be empty.
    return QStringLiteral("SELECT * FROM Job_Log WHERE Job_ID = %1 %2").arg(job).arg(order);
}

QString usedMaterialsQuery(qint64 job, const QString &order)
{
    // work::usedMaterialsOf() decides which rows count as the job's used materials; its condition
    // goes straight after WHERE.
    return QStringLiteral("SELECT * FROM Job_Log_Mat WHERE %1 %2").arg(work::usedMaterialsOf(job), order);
}

QString estimatedMaterialsQuery(qint64 job, const QString &order = {})
{
    // trimmed() removes the trailing space that is left when no order is given.
    return QStringLiteral("SELECT * FROM Job_Materials WHERE Job_ID = %1 %2").arg(job).arg(order).trimmed();
}

QString byColumn(const QString &column)
{
    // The column is the source column name that the header click passes in.
    return QStringLiteral("ORDER by ") + column;
}

std::optional<Money> amountOf(const QVariant &value)
{
    // A missing or null amount stays empty rather than becoming zero.
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    // A Money value is taken whole. Any other type goes through double.
    if (value.typeId() == qMetaTypeId<Money>())
        return value.value<Money>();
    return Money::fromDouble(value.toDouble());
}

void colour(QWidget *widget, QPalette::ColorRole role, const QColor &c)
{
    QPalette palette = widget->palette();
    palette.setColor(role, c);
    widget->setPalette(palette);
}

QLineEdit *lockedBox(const QString &name, Qt::Alignment align = Qt::AlignLeft)
{
    QLineEdit *box = lineEdit(name);
    box->setReadOnly(true);
    box->setAlignment(align | Qt::AlignVCenter);
    return box;
}

// A value axis from zero (or below, for a credit) to the larger bar, in round steps.
void scaleTo(QValueAxis *axis, std::initializer_list<double> values)
{
    double low = 0;
    double high = 0;
    for (double v : values) {
        low = std::min(low, v);
        high = std::max(high, v);
    }
    // Equal values, such as the zeros from clearStatistics(), would give an empty range, so it is
    // widened by one: {0, 0} gives 0 to 1.
    if (high == low)
        high = low + 1;
    axis->setRange(low, high);
    axis->applyNiceNumbers();
}

QLabel *heading(const QString &text, const QString &name = {})
{
    auto *label = new QLabel(text);
    // Only a named heading gets an objectName.
    if (!name.isEmpty())
        label->setObjectName(name);
    makeBold(label);
    return label;
}

} // namespace

// The estimated materials grid as a user types into it: the stored values with the changes
// typed into one row laid over them, until that row is written or the changes dropped.
class MaterialEdits final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // Every cell reports itself editable, whatever the stored model says. setData() alone
        // decides what is kept.
        return QIdentityProxyModel::flags(index) | Qt::ItemIsEditable;
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // Display and edit both show the stored display text unless this row has text typed for
        // the column, so an editor opens on what the grid shows.
        if (role == Qt::DisplayRole || role == Qt::EditRole) {
            if (index.row() == m_row) {
                const auto typed = m_typed.constFind(index.column());
                if (typed != m_typed.cend())
                    return *typed;
            }
            return QIdentityProxyModel::data(index, Qt::DisplayRole);
        }
        return QIdentityProxyModel::data(index, role);
    }

    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        // While one row holds changes, typing into any other row is refused. With none pending,
        // any row may start.
        if (role != Qt::EditRole || !index.isValid() || (m_row >= 0 && index.row() != m_row))
            return false;
        const QString text = value.toString();
        // Committing the text already shown, as when an editor is opened and left unchanged, does
        // not mark the row: opening "12" and leaving "12" keeps pending() false.
        if (text == data(index, Qt::EditRole).toString())
            return true;
        // The first text that differs fixes the row. Later columns of the same row add to m_typed.
        m_row = index.row();
        m_typed.insert(index.column(), text);
        emit dataChanged(index, index);
        return true;
    }

    bool pending() const { return m_row >= 0; }
    int row() const { return m_row; }
    const QHash<int, QString> &typed() const { return m_typed; }

    void drop()
    {
        if (m_row < 0)
            return;
        const int row = m_row;
        // The state is reset before the signal, so that the repaint reads the stored values.
        m_row = -1;
        m_typed.clear();
        // The whole row is repainted, since any of its columns may have held typed text.
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    }

    void forget()
    {
        // No signal is sent: this is for a model about to be reset, whose rows are all drawn again
        // anyway.
        m_row = -1;
        m_typed.clear();
    }

private:
    // -1 while no row holds changes.
    int m_row = -1;
    QHash<int, QString> m_typed; // grid column -> text typed
};

frmJobProg::frmJobProg(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmJobProg"));
    setWindowTitle(QStringLiteral("Project Progress"));

    // dtaJob holds the project row, dtaJobLog the logged work and dtaJLogMat the used materials;
    // dtaJTask and dtaJobMat hold the estimate. All of them get the database in load().
    dtaJob = new RecordSource(QStringLiteral("dtaJob"), this);
    dtaJobLog = new RecordSource(QStringLiteral("dtaJobLog"), this);
    dtaJLogMat = new RecordSource(QStringLiteral("dtaJLogMat"), this);
    dtaJTask = new RecordSource(QStringLiteral("dtaJTask"), this);
    dtaJobMat = new RecordSource(QStringLiteral("dtaJobMat"), this);

    buildControls();
    connectEvents();
}

frmJobProg::~frmJobProg() = default;

void frmJobProg::buildControls()
{
    lblBanner = makeBanner(this, QStringLiteral("PROJECT   PROGRESS"), QStringLiteral("lblBanner"));
    lblComp = named(new QLabel, QStringLiteral("lblComp"));
    lblComp->setAlignment(Qt::AlignCenter);
    makeBold(lblComp);

    // Project details.
    txtProj = lockedBox(QStringLiteral("txtProj"));
    txtCode = lockedBox(QStringLiteral("txtCode"));
    txtLead = lockedBox(QStringLiteral("txtLead"));
    txtClnt = lockedBox(QStringLiteral("txtClnt"));
    txtStart = lockedBox(QStringLiteral("txtStart"));
    txtFin = lockedBox(QStringLiteral("txtFin"));
    auto *details = new QGridLayout;
    details->addWidget(heading(QStringLiteral("Project Details")), 0, 0, 1, 4);
    details->addWidget(caption(QStringLiteral("Project Name:"), txtProj), 1, 0);
    details->addWidget(txtProj, 1, 1, 1, 3);
    details->addWidget(caption(QStringLiteral("Project Code:"), txtCode), 2, 0);
    details->addWidget(txtCode, 2, 1);
    details->addWidget(caption(QStringLiteral("Project Leader:"), txtLead), 2, 2);
    details->addWidget(txtLead, 2, 3);
    details->addWidget(caption(QStringLiteral("Client:"), txtClnt), 3, 0);
    details->addWidget(txtClnt, 3, 1, 1, 3);
    details->addWidget(caption(QStringLiteral("Start Date Due:"), txtStart), 4, 0);
    details->addWidget(txtStart, 4, 1);
    details->addWidget(caption(QStringLiteral("Finish Date Due:"), txtFin), 4, 2);
    details->addWidget(txtFin, 4, 3);
    details->setColumnStretch(1, 1);
    details->setColumnStretch(3, 1);
    details->setRowStretch(5, 1);

    // txtJNum and chkComp are hidden children that are in no layout. txtJNum carries the Job_ID to
    // the printouts, and chkComp carries the Job_Complete value that showCompletion() reads.
    txtJNum = lineEdit(QStringLiteral("txtJNum"), {}, this);
    txtJNum->hide();
    chkComp = checkBox(QStringLiteral("chkComp"), QStringLiteral("Project Complete"), {}, this);
    chkComp->hide();

    // Statistics: quoted, completed and difference per row; hours centred, amounts right.
    txtQHrs = lockedBox(QStringLiteral("txtQHrs"), Qt::AlignHCenter);
    txtAHrs = lockedBox(QStringLiteral("txtAHrs"), Qt::AlignHCenter);
    txtTHr = lockedBox(QStringLiteral("txtTHr"), Qt::AlignHCenter);
    txtQLab = lockedBox(QStringLiteral("txtQLab"), Qt::AlignRight);
    txtALab = lockedBox(QStringLiteral("txtALab"), Qt::AlignRight);
    txtTLab = lockedBox(QStringLiteral("txtTLab"), Qt::AlignRight);
    txtQMat = lockedBox(QStringLiteral("txtQMat"), Qt::AlignRight);
    txtAMats = lockedBox(QStringLiteral("txtAMats"), Qt::AlignRight);
    txtTMat = lockedBox(QStringLiteral("txtTMat"), Qt::AlignRight);
    txtQTot = lockedBox(QStringLiteral("txtQTot"), Qt::AlignRight);
    txtATot = lockedBox(QStringLiteral("txtATot"), Qt::AlignRight);
    txtTTot = lockedBox(QStringLiteral("txtTTot"), Qt::AlignRight);
    for (QLineEdit *total : {txtQTot, txtATot, txtTTot})
        makeBold(total);
    // Room for an amount in the hundreds of thousands, negative, in bold.
    for (QLineEdit *amount : {txtQLab, txtALab, txtTLab, txtQMat, txtAMats, txtTMat, txtQTot, txtATot, txtTTot})
        amount->setMinimumWidth(QFontMetrics(amount->font()).horizontalAdvance(QStringLiteral("($000,000.00)")) + 12);
    // The differences start green; showStatistics() turns those over the quote red.
    for (QLineEdit *difference : {txtTHr, txtTLab, txtTMat, txtTTot})
        colour(difference, QPalette::Text, kGreen);

    auto *statistics = new QGridLayout;
    statistics->addWidget(heading(QStringLiteral("Project Statistics")), 0, 0, 1, 4);
    const QString columns[] = {QStringLiteral("Quoted"), QStringLiteral("Completed"), QStringLiteral("Difference")};
    for (int c = 0; c < 3; ++c) {
        auto *head = new QLabel(columns[c]);
        QFont underlined = head->font();
        underlined.setUnderline(true);
        head->setFont(underlined);
        head->setAlignment(Qt::AlignCenter);
        statistics->addWidget(head, 1, c + 1);
    }
    // Each row holds a caption and its quoted, completed and difference boxes. They go into grid
    // rows 2 to 5, under the column heads in row 1.
    const struct {
        const char *caption;
        QLineEdit *boxes[3];
    } rows[] = {{"Hours:", {txtQHrs, txtAHrs, txtTHr}},
                {"Cost of Labour:", {txtQLab, txtALab, txtTLab}},
                {"Cost of Materials:", {txtQMat, txtAMats, txtTMat}},
                {"Total Cost:", {txtQTot, txtATot, txtTTot}}};
    for (int r = 0; r < 4; ++r) {
        QLabel *label = caption(QString::fromLatin1(rows[r].caption), rows[r].boxes[0]);
        // The Total Cost caption is bold, like its boxes.
        if (r == 3)
            makeBold(label);
        statistics->addWidget(label, r + 2, 0);
        for (int c = 0; c < 3; ++c)
            statistics->addWidget(rows[r].boxes[c], r + 2, c + 1);
    }
    // The stretch under the last row keeps the block at the top.
    statistics->setRowStretch(6, 1);

    // Tasks: the work logged, or at the press of a button the estimate.
    lblTaskHead = heading(QStringLiteral("Completed Tasks"), QStringLiteral("lblTaskHead"));
    cmdETasks = button(QStringLiteral("cmdETasks"), QStringLiteral("Show Estimated Tasks"));
    cmdCTasks = button(QStringLiteral("cmdCTasks"), QStringLiteral("Show Completed Tasks"));
    // Only one button of each pair shows at a time. The toggles swap the buttons together with
    // their grids.
    cmdCTasks->hide();
    dbgTasks = named(new QTableView, QStringLiteral("dbgTasks"));
    setupGrid(dbgTasks, dtaJobLog,
              {{QStringLiteral("Date"), QStringLiteral("S_Date"), Format::ShortDate},
               {QStringLiteral("Employee"), QStringLiteral("Employee")},
               {QStringLiteral("Task"), QStringLiteral("Task")},
               {QStringLiteral("Hours"), QStringLiteral("Hours")},
               {QStringLiteral("Notes or Comments"), QStringLiteral("Notes")}});
    dbgTasks->horizontalHeader()->setSectionResizeMode(4, QHeaderView::Stretch);
    dbgETasks = named(new QTableView, QStringLiteral("dbgETasks"));
    setupGrid(dbgETasks, dtaJTask,
              {{QStringLiteral("Step"), QStringLiteral("Step")},
               {QStringLiteral("Task Date"), QStringLiteral("Task_Date"), Format::ShortDate},
               {QStringLiteral("Employee"), QStringLiteral("Employee")},
               {QStringLiteral("Task"), QStringLiteral("Task")},
               {QStringLiteral("Hours"), QStringLiteral("Hours")},
               {QStringLiteral("Hourly Rate"), QStringLiteral("Hour_Rate"), Format::Currency},
               {QStringLiteral("Sub Total"), QStringLiteral("Sub_Total"), Format::Currency}});
    dbgETasks->horizontalHeader()->setSectionsClickable(false);
    dbgETasks->hide();

    // Materials: those used, or at the press of a button those estimated.
    lblMatHead = heading(QStringLiteral("Materials Used"), QStringLiteral("lblMatHead"));
    cmdEMats = button(QStringLiteral("cmdEMats"), QStringLiteral("Show Estimated Materials"));
    cmdUMats = button(QStringLiteral("cmdUMats"), QStringLiteral("Show Used Materials"));
    cmdUMats->hide();
    dbgMats = named(new QTableView, QStringLiteral("dbgMats"));
    setupGrid(dbgMats, dtaJLogMat,
              {{QStringLiteral("Part No. / Code"), QStringLiteral("MaterialCode")},
               {QStringLiteral("Description"), QStringLiteral("MaterialDesc")},
               {QStringLiteral("No. Used"), QStringLiteral("Number")},
               {QStringLiteral("Date Used"), QStringLiteral("DateUsed"), Format::ShortDate}});
    dbgMats->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);

    dbgAssMat = named(new QTableView, QStringLiteral("dbgAssMat"));
    // setupGrid() returns the stored model. Its gridColumns() later map grid columns to source
    // column names.
    RecordModel *stored = setupGrid(dbgAssMat, dtaJobMat,
                                    {{QStringLiteral("Part No. / Code"), QStringLiteral("MaterialCode")},
                                     {QStringLiteral("Description"), QStringLiteral("MaterialDesc")},
                                     {QStringLiteral("No. to Use"), QStringLiteral("Number")}});
    // The one grid that takes typing: its rows show through the typed changes.
    m_materialEdits = new MaterialEdits(dbgAssMat);
    m_materialEdits->setSourceModel(stored);
    // setModel() installs a new selection model without deleting the old one, so the old one is
    // deleted here. The selection model wired in connectEvents() is the new one, which is why
    // buildControls() must run first.
    QItemSelectionModel *readOnlySelection = dbgAssMat->selectionModel();
    dbgAssMat->setModel(m_materialEdits);
    delete readOnlySelection;
    dbgAssMat->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                               | QAbstractItemView::AnyKeyPressed);
    dbgAssMat->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // The window watches the grid's keys for Escape in eventFilter().
    dbgAssMat->installEventFilter(this);
    dbgAssMat->hide();

    auto *taskBar = new QHBoxLayout;
    taskBar->addWidget(lblTaskHead);
    taskBar->addStretch(1);
    taskBar->addWidget(cmdETasks);
    taskBar->addWidget(cmdCTasks);
    auto *tasks = new QVBoxLayout;
    tasks->addLayout(taskBar);
    tasks->addWidget(dbgTasks, 1);
    tasks->addWidget(dbgETasks, 1);

    auto *materialBar = new QHBoxLayout;
    materialBar->addWidget(lblMatHead);
    materialBar->addStretch(1);
    materialBar->addWidget(cmdEMats);
    materialBar->addWidget(cmdUMats);
    auto *materials = new QVBoxLayout;
    materials->setContentsMargins(0, 4, 0, 0);
    materials->addLayout(materialBar);
    materials->addWidget(dbgMats, 1);
    materials->addWidget(dbgAssMat, 1);

    cmdEdit = button(QStringLiteral("cmdEdit"), QStringLiteral("&Edit Project Card"), QStringLiteral("Edit this Project"));
    cmdJLCls = button(QStringLiteral("cmdJLCls"), QStringLiteral("&Close"), QStringLiteral("Close this Form"));
    cmdPrnProg = button(QStringLiteral("cmdPrnProg"), QStringLiteral("&Project Progress Report"),
                        QStringLiteral("Project Progress Report"));
    cmdProBill = button(QStringLiteral("cmdProBill"), QStringLiteral("Project &Billing Report"),
                        QStringLiteral("Project Billing Report"));
    auto *commands = new QHBoxLayout;
    commands->addWidget(cmdEdit);
    commands->addWidget(cmdPrnProg);
    commands->addWidget(cmdProBill);
    commands->addStretch(1);
    commands->addWidget(cmdJLCls);

    // The chart shares the place of the materials lists, on a tab beside them.
    buildChart();
    auto *materialsPage = new QWidget;
    materialsPage->setLayout(materials);
    tabMats = named(new QTabWidget, QStringLiteral("tabMats"));
    tabMats->setDocumentMode(true);
    tabMats->addTab(materialsPage, QStringLiteral("Ma&terials"));
    tabMats->addTab(chtProgress, QStringLiteral("Cha&rt"));

    auto *body = new QGridLayout;
    body->addLayout(details, 0, 0);
    body->addLayout(statistics, 0, 1);
    body->addLayout(tasks, 1, 0);
    body->addWidget(tabMats, 1, 1);
    body->setColumnStretch(0, 1);
    body->setColumnStretch(1, 1);
    body->setRowStretch(1, 1);

    auto *layout = new QVBoxLayout(this);
    // The banner is outside the layout; the top margin clears its height.
    layout->setContentsMargins(9, lblBanner->height() + 4, 9, 9);
    layout->addWidget(lblComp);
    layout->addLayout(body, 1);
    layout->addLayout(commands);

    // The header boxes and the hidden check box follow the project row of dtaJob.
    m_jobBinder = new Binder(dtaJob);
    m_jobBinder->bind(txtProj, QStringLiteral("Job_Desc"));
    m_jobBinder->bind(txtCode, QStringLiteral("Job_Code"));
    m_jobBinder->bind(txtLead, QStringLiteral("Job_Lead"));
    m_jobBinder->bind(txtClnt, QStringLiteral("Client"));
    m_jobBinder->bind(txtStart, QStringLiteral("Start_Date"));
    m_jobBinder->bind(txtFin, QStringLiteral("Exp_Finish_Date"));
    m_jobBinder->bind(chkComp, QStringLiteral("Job_Complete"));
}

void frmJobProg::buildChart()
{
    auto *chart = new QChart;
    chart->setMargins(QMargins(2, 2, 2, 2));
    chart->setBackgroundRoundness(0);
    chart->setLocalizeNumbers(true);
    chart->legend()->setAlignment(Qt::AlignRight);

    // Hours and amounts have scales of their own; each series holds zeros in the other's rows.
    const auto series = [](QBarSet *&quoted, QBarSet *&completed) {
        // Each call makes a series holding a Quoted and a Completed set of four zeros, one for
        // each category row.
        auto *bars = new QHorizontalBarSeries;
        quoted = new QBarSet(QStringLiteral("Quoted"));
        completed = new QBarSet(QStringLiteral("Completed"));
        quoted->setColor(kQuotedBar);
        completed->setColor(kGreen);
        // Overruns are shown through selection: showChart() selects a completed bar that is over,
        // which draws it red.
        completed->setSelectedColor(kRed);
        for (QBarSet *set : {quoted, completed}) {
            set->setPen(Qt::NoPen);
            set->append(QList<qreal>(4, 0.0));
            bars->append(set);
        }
        return bars;
    };
    QHorizontalBarSeries *hours = series(m_quotedHours, m_completedHours);
    QHorizontalBarSeries *amounts = series(m_quotedAmounts, m_completedAmounts);
    hours->setName(QStringLiteral("Hours"));
    amounts->setName(QStringLiteral("Amounts"));
    chart->addSeries(hours);
    chart->addSeries(amounts);

    // Bar charts draw their first row at the bottom: the rows are given bottom up, so that
    // they read from the top in the order of the statistics block.
    auto *rows = new QBarCategoryAxis;
    // Total is appended first and so sits at the bottom, with Hours at the top, matching kTotalBar
    // 0 through kHoursBar 3.
    rows->append({QStringLiteral("Total"), QStringLiteral("Materials"), QStringLiteral("Labour"), QStringLiteral("Hours")});
    chart->addAxis(rows, Qt::AlignLeft);
    // Both value axes sit at the bottom. Hours are labelled with one decimal and "h", and amounts
    // with no decimals.
    m_hourScale = new QValueAxis;
    m_hourScale->setLabelFormat(QStringLiteral("%.1f h"));
    chart->addAxis(m_hourScale, Qt::AlignBottom);
    m_moneyScale = new QValueAxis;
    m_moneyScale->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(m_moneyScale, Qt::AlignBottom);
    // Both series share the category axis, but each has its own value axis.
    for (QHorizontalBarSeries *bars : {hours, amounts})
        bars->attachAxis(rows);
    hours->attachAxis(m_hourScale);
    amounts->attachAxis(m_moneyScale);
    // One legend entry per kind of bar.
    for (QLegendMarker *marker : chart->legend()->markers(hours))
        marker->setVisible(false);

    chtProgress = named(new QChartView(chart), QStringLiteral("chtProgress"));
    chtProgress->setRenderHint(QPainter::Antialiasing);
}

void frmJobProg::connectEvents()
{
    connect(cmdETasks, &QPushButton::clicked, this, &frmJobProg::toggleTasks);
    connect(cmdCTasks, &QPushButton::clicked, this, &frmJobProg::toggleTasks);
    connect(cmdEMats, &QPushButton::clicked, this, &frmJobProg::toggleMaterials);
    connect(cmdUMats, &QPushButton::clicked, this, &frmJobProg::toggleMaterials);
    connect(new HeaderClicks(dbgTasks), &HeaderClicks::clicked, this, &frmJobProg::sortCompletedTasks);
    connect(new HeaderClicks(dbgMats), &HeaderClicks::clicked, this, &frmJobProg::sortUsedMaterials);
    // A header section of the estimate grid is mapped to its source column through the stored
    // model's grid columns. A section out of range is ignored.
    connect(dbgAssMat->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        const auto *stored = static_cast<RecordModel *>(m_materialEdits->sourceModel());
        if (section >= 0 && section < stored->gridColumns().size())
            sortEstimatedMaterials(stored->gridColumns().at(section).column);
    });
    // The grid follows the source's current row (as every grid does) and the source the
    // grid's; a row left with changes typed into it is written first.
    connect(dbgAssMat->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { materialRowChanged(current.isValid() ? current.row() : -1); });
    // Typed changes belong to the rows they were typed over.
    connect(m_materialEdits, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_materialEdits->forget(); });

    connect(cmdEdit, &QPushButton::clicked, this, &frmJobProg::editProjectCard);
    connect(cmdJLCls, &QPushButton::clicked, this, &frmJobProg::closeClicked);
    connect(cmdPrnProg, &QPushButton::clicked, this, &frmJobProg::printProgressReport);
    connect(cmdProBill, &QPushButton::clicked, this, &frmJobProg::printBillingReport);
}

bool frmJobProg::load()
{
    placeWindow(this, kWidthTwips, kHeightTwips, 0);
    BusyPointer busy;
    // The database location is recorded when the window loads. showProgress() and
    // runProgressCommand() compare it with the location in force.
    m_location = settings::databaseLocation();
    m_db = connectWindow(this);
    // Without a connection load() reports false and the sources stay unconnected.
    if (!m_db)
        return false;
    for (RecordSource *source : {dtaJob, dtaJobLog, dtaJLogMat, dtaJTask, dtaJobMat})
        source->setDatabase(m_db);
    return true;
}

frmJobProg *frmJobProg::showProgress(qint64 jobId, bool visible)
{
    WindowRegistry &registry = WindowRegistry::instance();
    frmJobProg *window = registry.find<frmJobProg>();
    // A window kept since another database was opened reads the file before: it makes way
    // for one on the file in force, unless it keeps typed changes it could not write there.
    if (window && window->m_location != settings::databaseLocation()) {
        // closeEvent() refuses the close when typed changes cannot be written. The old window is
        // then still registered, and no window is returned.
        WindowRegistry::close(window);
        if (registry.find<frmJobProg>())
            return nullptr;
        window = nullptr;
    }
    if (!window) {
        // Made and loaded without being shown: the report module wants it hidden.
        window = new frmJobProg();
        // The window is registered before it loads, so that a failed load can close it through the
        // registry.
        registry.add(window, true);
        bool loaded = false;
        try {
            loaded = window->load();
        } catch (...) {
            // An exception from load() closes the half-made window and is passed on to the caller.
            WindowRegistry::close(window);
            throw;
        }
        if (!loaded) {
            WindowRegistry::close(window);
            return nullptr;
        }
    }
    // The project is read before the frame is shown or hidden.
    window->showProject(jobId);
    QWidget *frame = WindowRegistry::frameOf(window);
    if (visible) {
        registry.show(window);
        frame->showMaximized();
    } else {
        // A caller asking for a hidden window gets it loaded and filled with the project, with its
        // frame hidden and minimised.
        frame->hide();
        frame->setWindowState(frame->windowState() | Qt::WindowMinimized);
    }
    return window;
}

// --- Showing a project ------------------------------------------------------------------

void frmJobProg::showProject(qint64 jobId)
{
    BusyPointer busy;
    // Changes that cannot be written have been told about; they do not follow to another project.
    if (!writeMaterialEdits())
        m_materialEdits->drop();
    // readProject() and the sorts query by m_jobId, so it is set before anything is read.
    m_jobId = jobId;
    txtJNum->setText(QString::number(jobId));
    // A read that fails part-way must leave nothing of the project shown before.
    for (RecordSource *source : {dtaJob, dtaJTask, dtaJobMat, dtaJobLog, dtaJLogMat})
        source->clear();
    // This also resets m_done and the chart, so a read that fails leaves empty boxes and zero
    // bars.
    clearStatistics();
    try {
        readProject();
    } catch (const DbError &e) {
        // After a failed read dtaJob has no current row, so showCompletion() shows the project as
        // not completed.
        tell(e);
        showCompletion();
        return;
    }
    // A project no longer in the file reads without error but without a row. The statistics below
    // are then worked out from empty values.
    if (!dtaJob->hasCurrent())
        DialogService::instance().message(
            this, DialogService::Icon::Information,
            QStringLiteral("This project is no longer in the database; another user may have deleted it."),
            windowTitle());
    showStatistics();
    showCompletion();
}

void frmJobProg::readProject()
{
    // Each refresh may throw DbError, which showProject() catches; any source after the failing
    // one stays cleared.
    dtaJob->setQuery(projectQuery(m_jobId));
    dtaJob->refresh();
    // The estimate is read again on every show: the card may have changed it meanwhile.
    dtaJTask->setQuery(projectlist::tasksQuery(m_jobId));
    dtaJTask->refresh();
    dtaJobMat->setQuery(projectlist::materialsQuery(m_jobId));
    dtaJobMat->refresh();
    dtaJobLog->setQuery(logQuery(m_jobId, QStringLiteral("ORDER BY S_Date ASC")));
    dtaJobLog->refresh();
    dtaJLogMat->setQuery(usedMaterialsQuery(m_jobId, QStringLiteral("ORDER BY DateUsed ASC")));
    dtaJLogMat->refresh();
    // The completed figures are the printouts' own, so that both say the same, added up over
    // the rows the grids show rather than read again (these grids read their rows whole).
    m_done = work::totals(dtaJobLog->cells(), dtaJobLog->columns(), dtaJLogMat->cells(), dtaJLogMat->columns());
}

void frmJobProg::clearStatistics()
{
    // m_done is cleared together with the boxes, so later statistics cannot use the totals of the
    // project shown before.
    m_done = {};
    for (QLineEdit *box : {txtQHrs, txtAHrs, txtTHr, txtQLab, txtALab, txtTLab, txtQMat, txtAMats, txtTMat, txtQTot,
                           txtATot, txtTTot})
        box->clear();
    for (QLineEdit *difference : {txtTHr, txtTLab, txtTMat, txtTTot})
        colour(difference, QPalette::Text, kGreen);
    // A default Statistics sets every bar to zero and unselects it.
    showChart(progress::Statistics());
}

void frmJobProg::showChart(const progress::Statistics &s)
{
    // Hours go only into the hours series, at kHoursBar. Its other three slots stay zero, while
    // the amounts series keeps its kHoursBar slot at zero.
    m_quotedHours->replace(kHoursBar, s.hours.quoted);
    m_completedHours->replace(kHoursBar, s.hours.completed);
    m_completedHours->setBarSelected(kHoursBar, s.hours.over);
    const std::pair<int, const progress::Bar *> amounts[] = {
        {kLabourBar, &s.labour}, {kMaterialsBar, &s.materials}, {kTotalBar, &s.total}};
    for (const auto &[index, bar] : amounts) {
        m_quotedAmounts->replace(index, bar->quoted);
        m_completedAmounts->replace(index, bar->completed);
        m_completedAmounts->setBarSelected(index, bar->over);
    }
    // Each axis is scaled only to the bars attached to it.
    scaleTo(m_hourScale, {s.hours.quoted, s.hours.completed});
    scaleTo(m_moneyScale, {s.labour.quoted, s.labour.completed, s.materials.quoted, s.materials.completed,
                           s.total.quoted, s.total.completed});
}

void frmJobProg::showStatistics()
{
    progress::Inputs in;
    // Quoted hours pass as the raw value. The amounts go through amountOf(), so a null amount
    // stays empty.
    in.quotedHours = dtaJob->value(QStringLiteral("Quoted_Hours"));
    in.quotedLabour = amountOf(dtaJob->value(QStringLiteral("Hours_Cost")));
    in.quotedMaterials = amountOf(dtaJob->value(QStringLiteral("Materials_Total")));
    in.quotedTotal = amountOf(dtaJob->value(QStringLiteral("Quoted_Amount")));
    in.completedHours = m_done.hours;
    in.completedLabour = m_done.labour;
    in.completedMaterials = m_done.materials;
    // compute() gives each figure its text and tells whether it is over.
    const progress::Statistics s = progress::compute(in);

    const std::pair<QLineEdit *, const progress::Figure *> boxes[] = {
        {txtQHrs, &s.quotedHours},         {txtAHrs, &s.completedHours},     {txtTHr, &s.hoursDifference},
        {txtQLab, &s.quotedLabour},        {txtALab, &s.completedLabour},    {txtTLab, &s.labourDifference},
        {txtQMat, &s.quotedMaterials},     {txtAMats, &s.completedMaterials}, {txtTMat, &s.materialsDifference},
        {txtQTot, &s.quotedTotal},         {txtATot, &s.completedTotal},     {txtTTot, &s.totalDifference}};
    for (const auto &[box, figure] : boxes)
        box->setText(figure->text);
    // Elements 2, 5, 8 and 11 of boxes are the difference boxes, one per row.
    for (const auto &[box, figure] : {boxes[2], boxes[5], boxes[8], boxes[11]})
        colour(box, QPalette::Text, figure->over ? kRed : kGreen);
    showChart(s);
}

void frmJobProg::showCompletion()
{
    // chkComp keeps whatever was last bound to it, so the project must also have a current row to
    // count as complete.
    const bool complete = chkComp->isChecked() && dtaJob->hasCurrent();
    lblComp->setText(complete ? kCompleted : kNotCompleted);
    colour(lblComp, QPalette::WindowText, complete ? kGreen : kRed);
}

// --- Toggles and sorting ----------------------------------------------------------------

void frmJobProg::toggleTasks()
{
    // isVisibleTo(this) reads the grid's own state even while the window is hidden or minimised,
    // as showProgress() may leave it. estimate is true when the logged grid shows, so the click
    // turns the estimate on.
    const bool estimate = dbgTasks->isVisibleTo(this);
    dbgETasks->setVisible(estimate);
    dbgTasks->setVisible(!estimate);
    cmdCTasks->setVisible(estimate);
    cmdETasks->setVisible(!estimate);
    lblTaskHead->setText(estimate ? QStringLiteral("Estimated Tasks") : QStringLiteral("Completed Tasks"));
}

void frmJobProg::toggleMaterials()
{
    // estimate is false when the estimated grid is the one showing, so this click would hide it.
    const bool estimate = dbgMats->isVisibleTo(this);
    // The estimate goes out of sight only with its typed changes written.
    if (!estimate && !writeMaterialEdits())
        return;
    dbgAssMat->setVisible(estimate);
    dbgMats->setVisible(!estimate);
    cmdUMats->setVisible(estimate);
    cmdEMats->setVisible(!estimate);
    lblMatHead->setText(estimate ? QStringLiteral("Estimated Materials") : QStringLiteral("Used Materials"));
}

void frmJobProg::sortCompletedTasks(const QString &column)
{
    // The sorted query replaces the date order set in readProject().
    dtaJobLog->setQuery(logQuery(m_jobId, byColumn(column)));
    try {
        dtaJobLog->refresh();
    } catch (const DbError &e) {
        tell(e);
    }
}

void frmJobProg::sortUsedMaterials(const QString &column)
{
    dtaJLogMat->setQuery(usedMaterialsQuery(m_jobId, byColumn(column)));
    try {
        dtaJLogMat->refresh();
    } catch (const DbError &e) {
        tell(e);
    }
}

void frmJobProg::sortEstimatedMaterials(const QString &column)
{
    // A refresh resets the model, and the reset makes MaterialEdits forget its typed changes, so
    // they are written first. If they cannot be written, the sort is not done.
    if (!writeMaterialEdits())
        return;
    dtaJobMat->setQuery(estimatedMaterialsQuery(m_jobId, byColumn(column)));
    try {
        dtaJobMat->refresh();
    } catch (const DbError &e) {
        tell(e);
    }
}

// --- Typing into the estimated materials ------------------------------------------------

void frmJobProg::materialRowChanged(int current)
{
    // Only leaving the row that holds changes matters. Moves while nothing is pending, or within
    // that row, just carry the row to the source.
    if (m_materialEdits->pending() && current != m_materialEdits->row()) {
        const int edited = m_materialEdits->row();
        if (!writeMaterialEdits()) {
            // Back to the refused row once the click or key that left it is done.
            QTimer::singleShot(0, this, [this, edited] {
                if (m_materialEdits->pending() && m_materialEdits->row() == edited)
                    dtaJobMat->setCurrentRow(edited);
            });
            // The source does not follow the grid to the row that was clicked.
            return;
        }
    }
    // Only a real change goes to the source, so the grid following the source and the source
    // following the grid do not bounce.
    if (current != dtaJobMat->currentRow())
        dtaJobMat->setCurrentRow(current);
}

bool frmJobProg::writeMaterialEdits()
{
    if (!m_materialEdits->pending())
        return true;
    const auto *stored = static_cast<RecordModel *>(m_materialEdits->sourceModel());
    try {
        // The source is moved to the edited row first, since its current row may be another one by
        // now.
        dtaJobMat->setCurrentRow(m_materialEdits->row());
        dtaJobMat->edit();
        const QHash<int, QString> &typed = m_materialEdits->typed();
        for (auto it = typed.cbegin(); it != typed.cend(); ++it)
            dtaJobMat->setValue(stored->gridColumns().at(it.key()).column, it.value());
        dtaJobMat->update();
    } catch (const DbError &e) {
        // On failure the update is cancelled but the typed text is kept, so the user can correct
        // it or press Escape.
        dtaJobMat->cancelUpdate();
        tell(e);
        return false;
    }
    // Dropping after the write makes the grid show the stored values again.
    m_materialEdits->drop();
    return true;
}

bool frmJobProg::eventFilter(QObject *watched, QEvent *event)
{
    // Escape with changes pending drops every typed change of the row and is consumed. Without
    // pending changes, Escape passes on.
    if (watched == dbgAssMat && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && m_materialEdits->pending()) {
        m_materialEdits->drop();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// --- Printouts --------------------------------------------------------------------------

bool frmJobProg::runProgressCommand(const QString &caption)
{
    // The printout reads the database in force; the figures shown came from this window's.
    if (m_location != settings::databaseLocation()) {
        DialogService::instance().message(
            this, DialogService::Icon::Critical,
            QStringLiteral("Another database has been opened since this project was shown. Show the project "
                           "again from the Project List to print it."),
            caption);
        return false;
    }
    try {
        // Data environment 5 feeds both printouts. An open result is closed so that the command
        // runs again for this project.
        DataEnvironment &source = DataEnvironment::get(5);
        const QString command = QStringLiteral("Job");
        if (source.resultOpen(command))
            source.closeResult(command);
        // The Job_ID is taken from the hidden txtJNum as text.
        source.run(command, {txtJNum->text()});
    } catch (const DbError &e) {
        DialogService::instance().message(
            this, DialogService::Icon::Critical,
            QStringLiteral("The report could not be prepared: its data could not be read.\n\n") + e.message(), caption);
        return false;
    }
    return true;
}

void frmJobProg::printProgressReport()
{
    Report &progress = report(QStringLiteral("dataRepProgress"));
    if (!runProgressCommand(progress.caption()))
        return;
    // The differences and the completed total are copied from the boxes on screen, so the printout
    // shows the same figures as the window.
    const QString band = QStringLiteral("Section5");
    progress.setLabelCaption(band, QStringLiteral("Label28"), txtTHr->text());
    progress.setLabelCaption(band, QStringLiteral("Label31"), txtTLab->text());
    progress.setLabelCaption(band, QStringLiteral("Label35"), txtTMat->text());
    progress.setLabelCaption(band, QStringLiteral("Label36"), txtTTot->text());
    progress.setLabelCaption(band, QStringLiteral("Label34"), txtATot->text());
    progress.setOrientation(QPageLayout::Landscape);
    progress.show(this);
}

void frmJobProg::printBillingReport()
{
    Report &billing = report(QStringLiteral("dataRepProInv"));
    if (!runProgressCommand(billing.caption()))
        return;
    // The billing report takes only the completed total.
    billing.setLabelCaption(QStringLiteral("Section5"), QStringLiteral("Label34"), txtATot->text());
    billing.setOrientation(QPageLayout::Landscape);
    billing.show(this);
    DataEnvironment::release(5);
}

// --- Other windows and closing ----------------------------------------------------------

void frmJobProg::editProjectCard()
{
    // Changes that cannot be written keep the window open and the card unopened.
    if (!writeMaterialEdits())
        return;
    // The window closes only when the card has opened on the project.
    if (frmJobCard::openForEditing(m_jobId))
        WindowRegistry::close(this);
}

void frmJobProg::closeClicked()
{
    WindowRegistry::close(this);
}

void frmJobProg::closeEvent(QCloseEvent *event)
{
    // Closing leaves the row too: its changes are written, or the window stays with them.
    if (!writeMaterialEdits()) {
        // An ignored close keeps the window registered; showProgress() relies on this when it
        // tries to make way for another database.
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void frmJobProg::tell(const DbError &error)
{
    showFailure(this, error, windowTitle());
}

} // namespace ll
