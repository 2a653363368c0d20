#pragma once

#include <QWidget>

#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QScrollArea;
class QSpinBox;

namespace ll {

class Report;

// The non-modal preview of a report: one page at a time, painted from the report whenever
// it is exposed (nothing is cached), with page navigation, zoom, print and export to PDF.
// Printing and exporting run beside the window, which goes on painting; they return once
// the pages are out, cancelled or failed.
class ReportPreview final : public QWidget {
    Q_OBJECT
public:
    explicit ReportPreview(Report &report, QWidget *parent = nullptr);
    ~ReportPreview() override;

    Report &report() const { return m_report; }
    int currentPage() const { return m_page; } // 0-based
    void setCurrentPage(int page);
    // 1.0 shows the page at its printed size.
    qreal zoom() const { return m_zoom; }
    void setZoom(qreal zoom);

    // Takes a new layout of the report (page count, paper) and shows its first page.
    void reload();

    void firstPage();
    void previousPage();
    void nextPage();
    void lastPage();
    void print();
    void exportPdf();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    class PageView;
    enum class Fit { None, Width, Page };

    void applyZoomChoice(int index);
    void fitZoom();
    void updatePage();
    // Runs a print or export unless one is running; a close asked for meanwhile follows it.
    void work(const std::function<void()> &step);

    Report &m_report;
    int m_page = 0;
    qreal m_zoom = 1.0;
    Fit m_fit = Fit::Width;
    QAction *m_first = nullptr;
    QAction *m_previous = nullptr;
    QAction *m_next = nullptr;
    QAction *m_last = nullptr;
    QSpinBox *m_pageBox = nullptr;
    QLabel *m_pageCount = nullptr;
    QComboBox *m_zoomBox = nullptr;
    QScrollArea *m_scroll = nullptr;
    PageView *m_view = nullptr;
    bool m_working = false;
    bool m_closeWhenDone = false;
};

} // namespace ll
