/*
 * Implements the add, edit and view flow shared by the master-data edit dialogs. The mode in FOpt
 * decides what btnSaveClick does, and the mode entry points set FOpt, the title and which controls
 * are usable. The base CheckInput, SaveAddRecord and SaveEditRecord all return true, so derived
 * dialogs supply the validation and the storage. btnSaveClick calls CheckInput first, then the
 * save for the current mode, and turns any std::exception into an error message.
 */
#include "basebaseinfoinput.h"

#include "formutil.h"
#include "prompter.h"
#include "sysvar.h"
#include "tdm.h"

#include <QLineEdit>
#include <QPushButton>

#include <exception>

TfrmBaseBaseInfoInput::TfrmBaseBaseInfoInput(QWidget *parent) : TfrmBaseInput(parent)
{
    btnAdd->setEnabled(false);
    connect(btnAdd, &QPushButton::clicked, this, &TfrmBaseBaseInfoInput::btnAddClick);
    connect(btnSave, &QPushButton::clicked, this, &TfrmBaseBaseInfoInput::btnSaveClick);
    edtCode->setFocus();
}

void TfrmBaseBaseInfoInput::AddRecord()
{
    // The inputs are cleared so a new row starts blank; unlike btnAddClick, no code is prefilled
    // here.
    FOpt = otAdd;
    setWindowTitle(QStringLiteral("新增记录"));
    ClearInputs(this);
}

void TfrmBaseBaseInfoInput::EditRecord(const QString &)
{
    FOpt = otEdit;
    // The code field is locked and Add disabled, so the session stays on the row that was opened.
    edtCode->setEnabled(false);
    btnAdd->setEnabled(false);
    setWindowTitle(QStringLiteral("修改记录"));
}

void TfrmBaseBaseInfoInput::ViewRecord(const QString &)
{
    // SetViewOnly runs first; with FOpt at otView, Save only reports an error.
    SetViewOnly(this);
    FOpt = otView;
    setWindowTitle(QStringLiteral("查看记录"));
}

bool TfrmBaseBaseInfoInput::CheckInput()
{
    // The base accepts everything; a derived dialog overrides this.
    return true;
}

bool TfrmBaseBaseInfoInput::SaveAddRecord()
{
    return true;
}

bool TfrmBaseBaseInfoInput::SaveEditRecord()
{
    return true;
}

void TfrmBaseBaseInfoInput::btnAddClick()
{
    FOpt = otAdd;
    setWindowTitle(QStringLiteral("新增记录"));
    ClearInputs(this);
    // Focus goes to the code field only when it can take it.
    if (edtCode->isVisible() && edtCode->isEnabled())
        edtCode->setFocus();
    btnSave->setEnabled(true);
    btnAdd->setEnabled(false);

    // The three data dialogs are known by their names.
    if (!dm)
        return;
    // The name is compared lower-cased, so its case does not matter: for example "frmEditSp" with
    // SysVar.AutoSpCode equal to 1 gets its code from GetAutoCode on ZlSpInfo.SpCode with prefix
    // "S".
    const QString name = objectName().toLower();
    if (name == QLatin1String("frmeditsp") && SysVar.AutoSpCode == 1)
        edtCode->setText(dm->GetAutoCode(QStringLiteral("ZlSpInfo"), QStringLiteral("SpCode"), QStringLiteral("S")));
    else if (name == QLatin1String("frmeditcustom") && SysVar.AutoCusCode == 1)
        edtCode->setText(dm->GetAutoCode(QStringLiteral("ZlCustom"), QStringLiteral("CusCode"), QStringLiteral("K")));
    else if (name == QLatin1String("frmeditemployee") && SysVar.AutoEmpCode == 1)
        edtCode->setText(
            dm->GetAutoCode(QStringLiteral("ZlEmployee"), QStringLiteral("EmpCode"), QStringLiteral("E")));
}

void TfrmBaseBaseInfoInput::btnSaveClick()
{
    // A failed check has already warned and focused the control, so nothing more is shown here.
    if (!CheckInput())
        return;
    switch (FOpt) {
    case otAdd:
        try {
            if (SaveAddRecord()) {
                ShowInfo(QStringLiteral("保存成功，可继续录入下笔记录。"), QStringLiteral("友情提示"));
                // After an add the dialog stays open and resets for the next entry.
                btnAddClick();
            }
        } catch (const std::exception &e) {
            ShowError(QStringLiteral("保存失败，错误信息：") + QString::fromUtf8(e.what()), QStringLiteral("错误提示"));
        }
        break;
    case otEdit:
        try {
            if (SaveEditRecord()) {
                ShowInfo(QStringLiteral("保存成功，即将关闭该窗口。"), QStringLiteral("友情提示"));
                // After an edit the dialog closes.
                close();
            }
        } catch (const std::exception &e) {
            ShowError(QStringLiteral("修改失败，错误信息：") + QString::fromUtf8(e.what()), QStringLiteral("错误提示"));
        }
        break;
    case otView:
        // View mode never saves.
        ShowError(QStringLiteral("保存失败，不是新增或修改状态。"), QStringLiteral("错误提示"));
        break;
    }
}
