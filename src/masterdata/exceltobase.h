#pragma once

#include "base.h"
#include "importer.h"
#include "workbook.h"

#include <QComboBox>
#include <QList>
#include <QString>

#include <functional>

class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;

// A choice-only combo box of the import dialogs: typed characters are
// dropped, and aboutToShowPopup lets the dialog refill the list first.
class ImportComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ImportComboBox(QWidget *parent = nullptr);
    void showPopup() override;

Q_SIGNALS:
    void aboutToShowPopup();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// The one design of the three spreadsheet import dialogs: choose a workbook
// and a sheet, see its rows, say which sheet column feeds which column of the
// table, and import everything in one transaction.
class TfrmExcelImport : public TfrmBase {
    Q_OBJECT
public:
    // Opens a template workbook (the shell's "open"); replaced by tests.
    static std::function<void(const QString &fileName)> openTemplateHook;

    QLabel *lblSheet;
    ImportComboBox *cbbSheet;
    QPushButton *btnExcel;
    QTableView *DBGrid;
    QGroupBox *grpFields;
    QPushButton *btnMoudle;
    QPushButton *btnYes;
    QPushButton *btnClose;
    QPushButton *btnHelp;

    QString excelFile() const { return strExcel; }
    ImportKind kind() const { return m_kind; }

public Q_SLOTS:
    void btnExcelClick();
    void btnYesClick();
    void btnMoudleClick();
    void btnHelpClick();

protected:
    TfrmExcelImport(ImportKind kind, const QString &caption, QWidget *parent);

    // Boxes in screen order, filled two to a line.
    ImportComboBox *addSheetColumnBox(const QString &name, const QString &label, const QString &column);
    ImportComboBox *addFixedBox(const QString &name, const QString &label, const QString &column,
                                const QStringList &items);
    ImportComboBox *addCategoryBox(const QString &name, const QString &label);
    // The checks before an import, in the order they run; each names a box
    // that must be chosen and the warning shown when it is not.
    void addCheck(ImportComboBox *box, const QString &warning);

    virtual QString helpText() const = 0;

private:
    enum class BoxKind { SheetColumn, Fixed, Category };
    struct Box {
        ImportComboBox *box;
        BoxKind kind;
        QString column;
    };
    struct Check {
        ImportComboBox *box;
        QString warning;
    };

    ImportKind m_kind;
    QString strExcel;
    Workbook m_workbook;
    bool m_connected = false;
    QStringList m_columnNames;
    QStandardItemModel *m_preview;
    QGridLayout *m_fieldsLayout;
    QList<Box> m_boxes;
    QList<Check> m_checks;

    bool OpenWorkbook(const QString &fileName);
    void OpenSheet(const QString &sheetName);
    const WorkbookSheet *currentSheet() const;
    void fillSheetColumns(ImportComboBox *box);
    void fillCategories(ImportComboBox *box);
    bool isChosen(const Box &box) const;
    const Box *boxOf(const ImportComboBox *box) const;
    ImportComboBox *placeBox(const QString &name, const QString &label);
};

// Sizes every column of the preview to its longest text, counting a Chinese
// character as two.
void AutoFitColumns(QTableView *grid);
