#pragma once

#include <QList>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace ll {

// The start page: a flow chart of the work whose boxes close it and open the window of
// their step; moving the mouse over a box names what can be done there.
class frmOview final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidthTwips = 9630;
    static constexpr int kHeightTwips = 6970;

    explicit frmOview(QWidget *parent = nullptr);

    // Size and place; every hover caption hidden.
    bool load();

    QLabel *Label12 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label6 = nullptr;

    QToolButton *fbtnJobs = nullptr;
    QToolButton *fbtnJobList = nullptr;
    QToolButton *FlatBttn2 = nullptr;
    QToolButton *fbtnReports = nullptr;
    QToolButton *FlatBttn1 = nullptr;
    QToolButton *fbtnMLog = nullptr;
    QToolButton *fbtnJLog = nullptr;
    QToolButton *fbtnEmp = nullptr;
    QToolButton *fbtnClients = nullptr;
    QToolButton *FlatMat = nullptr;

    // Hover captions.
    QLabel *Label9 = nullptr, *Label5 = nullptr, *Label8 = nullptr, *Label10 = nullptr;
    QLabel *Label19 = nullptr, *Label20 = nullptr, *Label21 = nullptr, *Label22 = nullptr;
    QLabel *Label7 = nullptr;
    QLabel *Label17 = nullptr, *Label18 = nullptr;
    QLabel *Label3 = nullptr, *Label13 = nullptr, *Label4 = nullptr, *Label11 = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Box {
        QToolButton *button;
        QList<QLabel *> group; // the hover captions it shows
        std::function<void(QWidget *owner)> open; // empty while its window does not exist yet
    };

    QToolButton *makeButton(const QString &name, const QString &caption, const QString &toolTip,
                            const QString &icon, int left, int top, int width, int height);
    QLabel *makeHoverLabel(const QString &name, const QString &caption, int left, int top);
    void makeLine(const QString &name, int x1, int y1, int x2, int y2);
    void showGroupOf(QToolButton *button);
    void clicked(const Box &box);

    QList<Box> m_boxes;
    QList<QLabel *> m_hoverLabels;
};

} // namespace ll
