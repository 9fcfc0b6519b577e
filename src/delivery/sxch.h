#pragma once

#include "basedatamanager.h"

#include "notestore.h"

#include <QPointer>

class QAction;
class QTimer;
class Tdm;
class QMenu;
class QRadioButton;
class QToolButton;

// 送货单据管理: the register of delivery notes. Lists the notes of a period
// from the shared note list (dm->dsQrySXCH1) with the current note's lines
// below (dm->dsQrySXCH2), and is where notes are opened in the entry window,
// deleted, printed, confirmed, unconfirmed and settled.
class TfrmSXCH : public TfrmBaseDataLeftManager {
    Q_OBJECT
public:
    explicit TfrmSXCH(QWidget *parent = nullptr);
    ~TfrmSXCH() override;

    // Invoice and settlement views, in the same group as the state options.
    QRadioButton *btnIsFp, *btnIsNoFp, *btnOvered, *btnNoOver;
    QToolButton *btnOver; // "结算", with OverMenu
    QMenu *OverMenu;
    QAction *N19; // 结算当前选中的单据
    QAction *N20; // 批量结算当前所有单据
    QAction *N21; // 为当前客户开单 (popup menu)

    void AddRecord() override;
    void EditRecord() override;
    void DelRecord() override;
    void ViewRecord() override;
    void RefreshRecord() override;
    void PrintRecord() override;
    void ConfirRecord() override;
    void CancelRecord() override;
    void FillComboBoxField() override;
    void SearchRecord(const QString &ABeginDate, const QString &AEndDate, const QString &AFieldName,
                      const QString &AFieldValue, bool ALike, TBillState ABs) override;

    // Settles the current note (N19) / every listed confirmed note (N20).
    void N19Click();
    void N20Click();
    // A new note for the current note's customer (N21).
    void N21Click();

    // How the entry window is opened, and what a new note starts with.
    enum class EntryMode { Add, Edit, View };
    struct NotePresets {
        QString strCusCode, strCusName, strCusAddr, strCusMan, strCusPhone, strMoneyType, strSHType,
            strDBillCode, strNote;
    };

protected:
    // The entry window for a note (modal); the print window for a note
    // (modal). Tests replace them to stay without modal windows.
    virtual void openEntry(EntryMode mode, const QString &billCode, const NotePresets &presets);
    virtual void openPrint(const QString &billCode);

    void FormClose() override;

private:
    // Reloads the lines of the current note.
    void AfterScroll();
    // The note list is open and has a current note.
    bool hasCurrentNote() const;
    bool currentIsConfirmed() const;
    void runEntry(EntryMode mode, const QString &billCode, const NotePresets &presets = {});
    // The current note as this list shows it: what a write checks the
    // stored note against.
    NoteHeader currentHeader() const;
    // Another workstation changed the note: the operator is told and the
    // list read again.
    void refuseChanged();
    // Sets IsSH and SHMan of the current note and shows its row again.
    NoteStore::WriteResult setConfirmed(bool confirmed, QString *error);
    // The row of a settled note shows what was stored.
    void showSettled(int row, const NoteHeader &stored);
    // After this window wrote a note: its row (and the totals) show what is
    // stored now, without reading the list again.
    void showWritten(const QString &billCode);

    // Live list (network edition): another workstation wrote notes. The
    // list is read again a moment later (several writes at once make one
    // reading), on the same current note and scroll position, once nothing
    // is under way: while the page is hidden or behind another tab, a modal
    // window (the entry window, a question, a batch's progress) or a popup
    // is open, a batch or a save runs, it waits and is read when that ends.
    void notesChangedElsewhere();
    void showLiveChanges();
    enum class LiveState { Now, Later, Never };
    LiveState liveRefreshState() const;
    QTimer *m_liveTimer = nullptr;
    bool m_liveStale = false;
    bool m_batchRunning = false;
    // The data module this page asked for live changes.
    QPointer<Tdm> m_liveSource;
};
