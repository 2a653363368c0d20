#pragma once

#include "reportengine/ReportDocument.h"

#include <QPageLayout>
#include <QPointer>
#include <QString>

#include <memory>

class QPainter;
class QWidget;

namespace ll {

class ReportPreview;

// One report of the catalogue: its layout, the data source and command it reads, and the
// preview it is shown in. Each exists once per run (see report()).
class Report final {
public:
    Report(ReportLayout layout, int dataEnvironment, QString command);
    ~Report();
    Report(const Report &) = delete;
    Report &operator=(const Report &) = delete;

    QString name() const { return m_document.layout().name; }
    QString caption() const { return m_document.layout().caption; }
    int dataEnvironment() const { return m_dataEnvironment; }
    QString command() const { return m_command; }

    // The orientation of the next layout, preview and print.
    void setOrientation(QPageLayout::Orientation orientation);
    QPageLayout::Orientation orientation() const { return m_document.orientation(); }
    bool setLabelCaption(const QString &band, const QString &label, const QString &text);

    // Lays the report out again from the current result of its command; runs the command
    // first, with the text and parameters the caller set, when the result is closed. False,
    // with *error set, when the data cannot be read; the previous layout then stays.
    bool refresh(QString *error = nullptr);
    // Lays the report out from rows at hand (null: no rows). The report keeps them: it
    // prints what it laid out, whatever the command or the database hold later.
    void layOut(std::shared_ptr<const RowSet> rows);

    // Refreshes and opens the non-modal preview, or refreshes the preview already open.
    // A failure is told to the user in a message box over `parent`; nothing else changes.
    void show(QWidget *parent);
    // Shows the print dialog and prints all pages, laid out from the command's current
    // result without running it (no rows when the result is closed).
    void printWithDialog(QWidget *parent);
    // Shows the print dialog and prints the report as it is laid out now, beside the window
    // with progress and Cancel (a cancelled print reaches no printer).
    bool printLaidOut(QWidget *parent);

    int pageCount() const { return m_document.pageCount(); }
    void paintPage(int page, QPainter &painter) const { m_document.paintPage(page, painter); }
    bool exportPdf(const QString &path, QString *error = nullptr,
                   QPagedPaintDevice::PdfVersion version = QPagedPaintDevice::PdfVersion_1_4) const
    {
        return m_document.exportPdf(path, error, version);
    }

    ReportDocument &document() { return m_document; }
    const ReportDocument &document() const { return m_document; }
    ReportPreview *preview() const;

    // Kept by the previews of the report as they open and close. Once the last one closes,
    // the report lets go of its rows and page records, and its data source of the result
    // unless another open preview prints it: a report of a whole log holds hundreds of
    // megabytes. Showing it again reads the rows again.
    void previewOpened() { ++m_previews; }
    void previewClosed();

private:
    ReportDocument m_document;
    int m_dataEnvironment;
    QString m_command;
    QPointer<ReportPreview> m_preview;
    int m_previews = 0;
};

// The report of the catalogue named `name` (dataRepClients, ...), created on first use and
// kept for the run. Throws std::out_of_range for a name not in the catalogue.
Report &report(const QString &name);
// Null for a name not in the catalogue.
Report *findReport(const QString &name);
QStringList reportNames();

// The out-of-office log sheet: landscape, the print dialog, then every page; no preview.
void printOutOfOfficeLogSheet(QWidget *parent);

} // namespace ll
