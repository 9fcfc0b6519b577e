/*
 * Builds a fixed-size input dialog on a tinted background. An outer vertical layout holds the body
 * (a form whose first row is the code field), a sunken rule and a right-aligned row of three
 * buttons. Derived dialogs add rows through the form and body layouts, then call applyInputMethod
 * once their fields exist. It marks every text widget with the configured input method and hooks
 * one shared focus filter onto each number-hinted line edit, so a number box's whole text is
 * selected when it takes the focus.
 */
#include "baseinput.h"

#include "formutil.h"
#include "sysvar.h"

#include <QFocusEvent>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// A number box takes the focus with its text selected. A click first places
// the cursor where it lands, so the selection follows when the button is
// released.
class SelectNumberOnFocus : public QObject {
public:
    using QObject::QObject;

    // Always returns false, so the line edit still receives and handles every event itself; the
    // filter only adds the selection.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *edit = qobject_cast<QLineEdit *>(watched);
        if (!edit)
            return false;
        switch (event->type()) {
        case QEvent::FocusIn: {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            // With a mouse focus, selecting now would be undone when the press places the cursor,
            // so the edit is remembered and selected on release instead. Activation and popup
            // focus are skipped, so returning to the window does not reselect the text.
            if (reason == Qt::MouseFocusReason)
                m_clicked = edit;
            else if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                edit->selectAll();
            break;
        }
        case QEvent::MouseButtonRelease:
            if (m_clicked == edit) {
                m_clicked = nullptr;
                // A drag during the click has already made a selection, and that selection is
                // kept.
                if (!edit->hasSelectedText())
                    edit->selectAll();
            }
            break;
        // Focus lost before the release clears the mark, so a later release on this edit does not
        // select its text.
        case QEvent::FocusOut:
            if (m_clicked == edit)
                m_clicked = nullptr;
            break;
        default:
            break;
        }
        return false;
    }

private:
    // QPointer turns null if the remembered edit is destroyed, so the comparisons never match a
    // dead widget.
    QPointer<QLineEdit> m_clicked;
};

} // namespace

TfrmBaseInput::TfrmBaseInput(QWidget *parent) : TfrmBase(parent)
{
    // A dialog with only a title and a close button, fixed in size on Windows.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint |
                   Qt::WindowTitleHint);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(221, 222, 230));
    setPalette(pal);

    auto *outer = new QVBoxLayout(this);
    m_body = new QVBoxLayout;
    m_form = new QFormLayout;
    m_form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_body->addLayout(m_form);
    // The body gets stretch 1, so any extra height goes to the rows and the rule and buttons stay
    // at the bottom.
    outer->addLayout(m_body, 1);

    edtCode = new QLineEdit(this);
    edtCode->setObjectName(QStringLiteral("edtCode"));
    edtCodeLabel = MakeEditLabel(QStringLiteral("编码"), edtCode, this);
    m_form->addRow(edtCodeLabel, edtCode);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    outer->addWidget(Bevel1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnAdd = new QPushButton(QStringLiteral("新增(&A)"), this);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnSave = new QPushButton(QStringLiteral("保存(&S)"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnClose = new QPushButton(QStringLiteral("关闭(&C)"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    for (QPushButton *b : {btnAdd, btnSave, btnClose}) {
        // Without auto-default, a focused button does not become the default button.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);
    connect(btnClose, &QPushButton::clicked, this, &TfrmBaseInput::btnCloseClick);
    resize(419, 291);
}

void TfrmBaseInput::setCodeLabel(const QString &text)
{
    edtCodeLabel->setText(text);
}

void TfrmBaseInput::applyInputMethod()
{
    // The input method itself is the desktop's; the hint tells it these
    // fields take Chinese text.
    for (QWidget *w : findChildren<QWidget *>()) {
        if (qobject_cast<QLineEdit *>(w) || qobject_cast<QPlainTextEdit *>(w) ||
            qobject_cast<QTextEdit *>(w)) {
            w->setAttribute(Qt::WA_InputMethodEnabled, true);
            w->setProperty("mvInputMethod", SysVar.IME);
        }
    }
    // One filter object serves all number boxes. It is created only if at least one such box
    // exists and is owned by the dialog.
    SelectNumberOnFocus *select = nullptr;
    for (QLineEdit *edit : findChildren<QLineEdit *>()) {
        if (!(edit->inputMethodHints() & Qt::ImhFormattedNumbersOnly))
            continue;
        if (!select)
            select = new SelectNumberOnFocus(this);
        edit->installEventFilter(select);
    }
}

void TfrmBaseInput::btnCloseClick()
{
    close();
}
