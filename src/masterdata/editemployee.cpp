/*
 * Specialises MasterEditDialog for employee rows in ZlEmployee via dm->dsQryZlEmployee, and adds a
 * checkbox that makes the employee the default handler. The default is held in SysVar.DefaultEmp
 * and in the SysSet section of the ini file. beforeWrite stores the new default before the row is
 * written, and afterFailedWrite restores the previous value if the row write fails. afterWrite
 * unticks the box. m_defaultWritten records whether beforeWrite actually changed the ini file, so
 * the rollback runs only when there is something to undo.
 */
#include "editemployee.h"

#include "dataset.h"
#include "formutil.h"
#include "inifile.h"
#include "masterwidgets.h"
#include "prompter.h"
#include "sqldialect.h"
#include "sysvar.h"
#include "tdm.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {
const QString Warning = QStringLiteral("系统警告");
}

TfrmEditEmployee::TfrmEditEmployee(QWidget *parent)
    : MasterEditDialog(MasterKind::Employee, dm->dsQryZlEmployee, parent)
{
    setObjectName(QStringLiteral("frmEditEmployee"));
    setCodeLabel(QStringLiteral("职员工号"));
    edtCodeLabel->setStyleSheet(QStringLiteral("color: red"));
    QFormLayout *form = formLayout();

    btnDefault = new QCheckBox(QStringLiteral("设为默认经手人"), this);
    btnDefault->setObjectName(QStringLiteral("btnDefault"));
    // Inserted at row 0, so the checkbox sits above every row already in the layout.
    form->insertRow(0, QString(), btnDefault);

    auto label = [this](const char *name, const QString &caption, bool required) {
        auto *l = new QLabel(caption, this);
        l->setObjectName(QString::fromLatin1(name));
        if (required)
            l->setStyleSheet(QStringLiteral("color: red"));
        return l;
    };
    auto edit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    QLabel *nameLabel = MakeEditLabel(QStringLiteral("职员姓名"), edtName, this);
    nameLabel->setStyleSheet(QStringLiteral("color: red"));
    form->addRow(nameLabel, edtName);
    cbbSex = new KeylessCombo({QStringLiteral("男性"), QStringLiteral("女性"), QStringLiteral("未知")},
                              QStringLiteral("男性"), this);
    cbbSex->setObjectName(QStringLiteral("cbbSex"));
    form->addRow(Label1 = label("Label1", QStringLiteral("职员性别 "), true), cbbSex);
    form->addRow(MakeEditLabel(QStringLiteral("拼音简码"), edtIMCode, this), edtIMCode);
    cbbState =
        new KeylessCombo({QStringLiteral("在职"), QStringLiteral("离职")}, QStringLiteral("在职"), this);
    cbbState->setObjectName(QStringLiteral("cbbState"));
    form->addRow(Label4 = label("Label4", QStringLiteral("职员状态"), true), cbbState);
    edtPhone = edit("edtPhone");
    form->addRow(MakeEditLabel(QStringLiteral("联系电话"), edtPhone, this), edtPhone);
    edtAddr = edit("edtAddr");
    form->addRow(MakeEditLabel(QStringLiteral("联系地址"), edtAddr, this), edtAddr);
    dDate = new QDateEdit(this);
    dDate->setObjectName(QStringLiteral("dDate"));
    dDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dDate->setCalendarPopup(true);
    form->addRow(Label2 = label("Label2", QStringLiteral("入职日期"), false), dDate);
    mmNote = new QPlainTextEdit(this);
    mmNote->setObjectName(QStringLiteral("mmNote"));
    // The note field is one line high and has no scrollbar, so it looks like a line edit while
    // still holding several lines.
    mmNote->setFixedHeight(24);
    mmNote->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    form->addRow(Label3 = label("Label3", QStringLiteral("备注说明 "), false), mmNote);
    resize(454, 255);
    applyInputMethod();
}

bool TfrmEditEmployee::CheckInput()
{
    if (edtCode->text().trimmed().isEmpty()) {
        ShowWarning(QStringLiteral("工号不能为空。"), Warning);
        edtCode->setFocus();
        return false;
    }
    if (edtName->text().trimmed().isEmpty()) {
        ShowWarning(QStringLiteral("姓名不能为空。"), Warning);
        edtName->setFocus();
        return false;
    }
    if (cbbSex->currentText().trimmed().isEmpty()) {
        ShowWarning(QStringLiteral("请选择性别。"), Warning);
        cbbSex->showPopup();
        return false;
    }
    if (cbbState->currentText().trimmed().isEmpty()) {
        ShowWarning(QStringLiteral("请选择职员状态。"), Warning);
        cbbState->showPopup();
        return false;
    }
    QString error;
    // As in the other master dialogs, the code is looked up only when adding; an edit skips
    // straight to NotFound.
    const Tdm::Lookup taken =
        FOpt == otAdd
            ? dm->HaveValue(QStringLiteral("ZlEmployee"), QStringLiteral("EmpCode"), edtCode->text(), &error)
            : Tdm::Lookup::NotFound;
    if (taken == Tdm::Lookup::Failed) {
        ShowWarning(QStringLiteral("提示：") + error, Warning);
        return false;
    }
    if (taken == Tdm::Lookup::Found) {
        ShowWarning(QStringLiteral("系统已存在相同的工号。"), Warning);
        edtCode->selectAll();
        edtCode->setFocus();
        return false;
    }
    return true;
}

void TfrmEditEmployee::fillFromRow()
{
    DataSet *ds = sharedDataSet();
    const QString name = ds->text(QStringLiteral("EmpName"));
    // The box is ticked when the row's name equals the saved default after trimming. An empty name
    // never ticks it, even when no default is set.
    btnDefault->setChecked(!name.isEmpty() && SysVar.DefaultEmp.trimmed() == name);
    edtCode->setText(ds->text(QStringLiteral("EmpCode")));
    edtName->setText(name);
    cbbSex->setCurrentText(ds->text(QStringLiteral("EmpSex")));
    edtPhone->setText(ds->text(QStringLiteral("EmpPhone")));
    edtAddr->setText(ds->text(QStringLiteral("EmpAddr")));
    // If the stored date does not convert to a valid date, setDate is not called and the date edit
    // keeps the value it already showed.
    const QDateTime joined = SqlDialect::toDateTime(ds->value(QStringLiteral("EmpInDate")));
    if (joined.isValid())
        dDate->setDate(joined.date());
    cbbState->setCurrentText(ds->text(QStringLiteral("EmpState")));
    mmNote->setPlainText(ds->text(QStringLiteral("EmpNote")));
    edtIMCode->setText(ds->text(QStringLiteral("IMCode")));
}

// Produces the same map whether adding or editing. Text fields are trimmed.
bool TfrmEditEmployee::rowValues(bool, QVariantMap *values)
{
    auto put = [values](const char *column, const QString &text) {
        values->insert(QString::fromLatin1(column), text.trimmed());
    };
    put("EmpName", edtName->text());
    put("EmpSex", cbbSex->currentText());
    put("EmpPhone", edtPhone->text());
    put("EmpAddr", edtAddr->text());
    // The join date goes in through SqlDialect::dateParam rather than as trimmed text.
    values->insert(QStringLiteral("EmpInDate"), SqlDialect::dateParam(dDate->date()));
    put("EmpState", cbbState->currentText());
    put("EmpNote", mmNote->toPlainText());
    return true;
}

bool TfrmEditEmployee::writeDefault(const QString &name, QString *error)
{
    // Writes the single DefaultEmp key to the ini file and updates SysVar.DefaultEmp only if the
    // write succeeds. The in-memory value therefore never changes when the file write fails.
    IniFile ini(SysVar.iniFileName());
    if (!ini.writeString(QStringLiteral("SysSet"), QStringLiteral("DefaultEmp"), name)) {
        if (error)
            *error = ini.errorString();
        return false;
    }
    SysVar.DefaultEmp = name;
    return true;
}

bool TfrmEditEmployee::beforeWrite(QString *error)
{
    // An unticked box leaves the default handler as it is.
    m_defaultWritten = false;
    if (!btnDefault->isChecked())
        return true;
    // The current default is saved before overwriting it, so afterFailedWrite can put it back.
    m_previousDefault = SysVar.DefaultEmp;
    if (!writeDefault(edtName->text().trimmed(), error))
        return false;
    m_defaultWritten = true;
    return true;
}

void TfrmEditEmployee::afterFailedWrite()
{
    // Only a default that this dialog wrote is rolled back. The restore passes no error pointer,
    // so a failure to restore goes unreported.
    if (m_defaultWritten)
        writeDefault(m_previousDefault, nullptr);
    m_defaultWritten = false;
}

void TfrmEditEmployee::afterWrite()
{
    // Once the row is written, this unticks the box and forgets the pending rollback, so a later
    // afterFailedWrite undoes nothing.
    btnDefault->setChecked(false);
    m_defaultWritten = false;
}
