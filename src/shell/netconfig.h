#pragma once

#include "base.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

// "服务器配置程序": how this workstation reaches the server of the network
// edition (section Servercfg of SysSet.ini). The dialog only writes the file;
// the settings take effect at the next start.
class TfrmNetConfig : public TfrmBase {
    Q_OBJECT
public:
    // The extended area with port, login and password lies below the
    // collapsed window's lower edge.
    static constexpr int CollapsedHeight = 285;
    static constexpr int ExtendedHeight = 446;
    static constexpr int WindowWidth = 420;

    enum LinkMode { Lan = 1, Wan = 2, Hosted = 3 };

    explicit TfrmNetConfig(QWidget *parent = nullptr);

    LinkMode linkMode() const;
    bool isExtended() const { return height() == ExtendedHeight; }

    QLabel *imgBanner;
    QRadioButton *btnLan;
    QRadioButton *btnWan;
    QRadioButton *btnYun;
    QLineEdit *edtIP;
    QLineEdit *edtWanUser;
    QLineEdit *edtWanPSW;
    QLineEdit *edtUkey;
    QLineEdit *edtPort;
    QLineEdit *edtName;
    QLineEdit *edtPwd;
    QPushButton *btnYes;
    QPushButton *btnNo;
    QPushButton *BitBtn1;

public Q_SLOTS:
    void btnYesClick();
    void BitBtn1Click();

private:
    QWidget *m_main;     // everything above the collapsed window's lower edge
    QWidget *m_extended; // port, login and password
    QButtonGroup *m_modes;
    QLabel *m_lblIP, *m_lblWanUser, *m_lblWanPSW, *m_lblUkey;

    void loadSettings();
    void showFieldsOf(LinkMode mode);
    void setHeight(int h);
    // Warns with the field's message and puts the focus there.
    void refuse(QLineEdit *field, const QString &message);
};
