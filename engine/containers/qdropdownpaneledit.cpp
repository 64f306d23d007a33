#include "containers/qdropdownpaneledit.h"

#include "controls/qbuttonedit.h"
#include "ui/qdropdownpanel.h"

#include <QBoxLayout>
#include <QIcon>
#include <QPushButton>

QDropDownPanelEdit::QDropDownPanelEdit(QWidget *parent)
    : QWidget(parent)
    , m_lineEdit(new QButtonEdit(this))
{
    m_lineEdit->setButtonIcon(QIcon(QStringLiteral(":/downArrow.png")));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_lineEdit);
    setFocusProxy(m_lineEdit);
    connect(m_lineEdit, &QButtonEdit::editButtonClick, this, &QDropDownPanelEdit::toggleDropDownPanel);
}

QDropDownPanelEdit::~QDropDownPanelEdit()
{
    emit destroying();
}

QDropDownPanel *QDropDownPanelEdit::panel() const
{
    return m_panel;
}

QString QDropDownPanelEdit::text() const
{
    return m_lineEdit->text().trimmed();
}

void QDropDownPanelEdit::setText(const QString &text)
{
    m_lineEdit->setText(text);
}

bool QDropDownPanelEdit::isReadOnly() const
{
    return m_lineEdit->isReadOnly();
}

void QDropDownPanelEdit::setReadOnly(bool value)
{
    m_lineEdit->setReadOnly(value);
}

int QDropDownPanelEdit::maxLength() const
{
    return m_lineEdit->maxLength();
}

void QDropDownPanelEdit::setMaxLength(int value)
{
    m_lineEdit->setMaxLength(value);
}

void QDropDownPanelEdit::setFixedEditWidth(int width)
{
    setFixedWidth(width);
    m_lineEdit->setFixedWidth(width);
}

void QDropDownPanelEdit::setFixedEditHeight(int height)
{
    setFixedHeight(height);
    m_lineEdit->setFixedHeight(height);
}

void QDropDownPanelEdit::setPanelSize(int width, int height)
{
    m_autoSize = false;
    m_panelWidth = width;
    m_panelHeight = height;
}

void QDropDownPanelEdit::setAutoSize(bool value)
{
    m_autoSize = value;
    if (!m_panel)
        return;
    // An open frame follows at once, not only at the next opening.
    if (value) {
        m_panel->setMinimumHeight(0);
        m_panel->setMaximumHeight(QWIDGETSIZE_MAX);
        m_panel->setSameWidthAsOwner(true);
    } else {
        m_panel->setPanelSize(m_panelWidth, m_panelHeight);
    }
    m_panel->showPanel();
}

void QDropDownPanelEdit::showDropDownPanel()
{
    if (m_panel)
        return;
    m_lineEdit->setButtonEnabled(false);
    // The frame never takes the keyboard: typing goes on in the line edit
    // while the list below follows it.
    m_panel = new QDropDownPanel(this, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    m_panel->setAttribute(Qt::WA_ShowWithoutActivating);
    m_panel->setOwnerWidget(this);
    emit createPanel();
    if (!m_panel) {
        m_lineEdit->setButtonEnabled(true);
        return;
    }
    if (!m_autoSize)
        m_panel->setPanelSize(m_panelWidth, m_panelHeight);
    else
        m_panel->setSameWidthAsOwner(true);
    connect(m_panel, &QDropDownPanel::notPressedPanel, this, &QDropDownPanelEdit::pressedOutside);
    // The list goes with its page, and a key of the window beneath finds the
    // edit as it is with the list closed by Escape.
    connect(m_panel, &QDropDownPanel::ownerHidden, this, &QDropDownPanelEdit::deletePanel);
    connect(m_panel, &QDropDownPanel::shortcutBeneath, this, &QDropDownPanelEdit::deletePanel);
    // In a grid cell the frame keeps to the cell (below, left-aligned) as far
    // as the screen allows, whatever room the main window leaves.
    m_panel->setFixedPlacement(m_cellEditor);
    m_panel->showPanel();
    m_lineEdit->setButtonEnabled(true);
}

void QDropDownPanelEdit::deletePanel()
{
    if (!m_panel)
        return;
    m_panel->hide();
    m_panel->deleteLater();
    m_panel = nullptr;
    emit panelDeleted();
}

void QDropDownPanelEdit::setContentLayout(QLayout *layout)
{
    if (m_panel)
        m_panel->setContentLayout(layout);
}

void QDropDownPanelEdit::toggleDropDownPanel()
{
    if (m_panel)
        deletePanel();
    else
        showDropDownPanel();
}

void QDropDownPanelEdit::pressedOutside(QObject *pressed)
{
    // A press in the line edit, its arrow button included, keeps the frame:
    // the button's own click decides.
    auto *widget = qobject_cast<QWidget *>(pressed);
    if (widget && (widget == m_lineEdit || m_lineEdit->isAncestorOf(widget)))
        return;
    deletePanel();
}
