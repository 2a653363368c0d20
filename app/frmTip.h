#pragma once

#include <QStringList>
#include <QWidget>

class QCheckBox;
class QFrame;
class QKeyEvent;
class QLabel;
class QPushButton;

namespace ll {

// The tip of the day: one tip, picked at random from the tip file beside the program.
class frmTip final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kInnerWidthTwips = 5415;
    static constexpr int kInnerHeightTwips = 3285;
    static const QString kTipFileName;

    explicit frmTip(QWidget *parent = nullptr);

    // Reads the tips afresh and shows one; a missing file shows how to make one instead.
    bool load();

    // The folder the tip file is read from: the program's own, unless `folder` is given
    // (an empty one goes back to the program's folder).
    static void useTipFolder(const QString &folder);
    static QString tipFilePath();
    // What is shown in place of a tip when the file is missing.
    static QString missingFileText();

    const QStringList &tips() const { return m_tips; }
    // 1-based; 0 while no tip is shown.
    int currentTip() const { return m_currentTip; }

    QFrame *Picture1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *lblTipText = nullptr;
    QPushButton *cmdOK = nullptr;
    QCheckBox *chkLoadTipsAtStartup = nullptr;

protected:
    // OK is both the default and the cancel button.
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool loadTips(const QString &path);
    void pickTip();
    void storeShowAtStartup(bool show);

    QStringList m_tips;
    int m_currentTip = 0;
};

} // namespace ll
