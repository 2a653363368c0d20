#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace ll {

// The about box, which also serves as the splash while the program starts.
class frmAbout final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kInnerWidthTwips = 5790;
    static constexpr int kSplashInnerHeightTwips = 2010;
    static constexpr int kAboutOuterHeightTwips = 4425;
    static constexpr int kPreparedTopTwips = 2000;

    explicit frmAbout(QWidget *parent = nullptr);

    // Sets the caption to "About " and the application title.
    bool load();
    // Caption "Ledgerline", only the banner and the description, centred, painted at once.
    void showSplash();
    // The outer height; the inner width stays as designed.
    void setOuterHeight(int twips);
    void centreOnScreen();
    // Centred across the screen with the top edge `topTwips` from the top of the screen.
    void placeAt(int topTwips);

    QLabel *Picture1 = nullptr;
    QLabel *lblDescription = nullptr;
    QWidget *Line1 = nullptr;
    QPushButton *cmdOK = nullptr;

private:
    void setInnerSize(int widthPx, int heightPx);
};

} // namespace ll
