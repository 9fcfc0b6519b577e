#pragma once

#include "basebaseinfomanager.h"
#include "masterstore.h"

#include <memory>

class DataSet;
class MasterEditDialog;
class QPushButton;

// What the goods, customer and employee lists share: the dialogs opened on
// the current row, the delete refused while a delivery note uses the record,
// "导入" in place of "打印", and "生成拼音简码" on the search bar.
class MasterListPage : public TfrmBaseBaseInfoLeftManager {
    Q_OBJECT
public:
    // The list's own texts.
    struct Texts {
        QString noRowToEdit;
        QString emptyCodeOnEdit; // empty: an empty code silently does nothing
        QString noRowToView;
        QString noRowToDelete;
        QString usedByNotes;
        QString askDelete;
        QString noRowForQuickCodes;
    };

    MasterListPage(MasterKind kind, DataSet *shared, const QString &moduleName, const Texts &texts,
                   QWidget *parent = nullptr);

    QPushButton *BitBtn1; // "生成拼音简码"

    void AddRecord() override;
    void EditRecord() override;
    void ViewRecord() override;
    void DelRecord() override;
    void RefreshRecord(const SqlFilter &filter) override;

    // "导入": the spreadsheet import of the list. The import dialogs are
    // wired in by the main program; until then it does nothing.
    virtual void ImportRecords() {}

    // The quick codes of every row of the list written again from the names.
    void BitBtn1Click();

    // The dialog the list opens (created on each use).
    virtual std::unique_ptr<MasterEditDialog> createDialog() = 0;

protected:
    void FirstLoad() override { RefreshRecord(SqlFilter()); }
    // The filter last applied, so that a refresh after a write keeps it.
    SqlFilter currentFilter() const { return m_filter; }
    DataSet *shared() const { return m_shared; }
    // False (with the refusal shown) when the operator lacks the right of the
    // button, however the operation was reached.
    bool mayUse(const QString &buttonName) const;

private:
    MasterKind m_kind;
    DataSet *m_shared;
    Texts m_texts;
    SqlFilter m_filter;
    bool hasCurrentRow() const;
    void openDialog(bool edit);
};
