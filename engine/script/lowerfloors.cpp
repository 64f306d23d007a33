/*
 * Connects the engine's lower layers to pieces that sit above them, so that those layers never
 * include the higher code directly. installLowerFloorLinks registers four hooks: a factory for a
 * form's main panel, a pop-up service built on Popup and the panel classes, a synchronous HTTP
 * fetch for the resource loader, and LogUtils::warn as the sink for code-page doubts.
 * Q_COREAPP_STARTUP_FUNCTION runs it when the application object is constructed. PanelPopups keeps
 * no state of its own and only adapts the interface's calls to the concrete widget classes.
 */
#include "script/lowerfloors.h"

#include "containers/gridpanel.h"
#include "containers/hpanel.h"
#include "containers/popup.h"
#include "containers/vpanel.h"
#include "core/logutils.h"
#include "core/resourceloader.h"
#include "net/synchttp.h"
#include "platform/systemcodepage.h"
#include "ui/controlpopups.h"
#include "ui/form.h"

#include <QCoreApplication>
#include <QPoint>

namespace {

Control *createMainPanel()
{
    // A form's main panel is always a vertical panel.
    return createVPanel();
}

bool fetchServerFile(const QString &url, const QString &folder, QByteArray *bytes, QString *why)
{
    SyncHttp http;
    // An empty download counts as an error, so the loader never receives zero bytes reported as
    // success.
    http.setEmptyIsFailure(true);
    *bytes = http.downloadFile(url, folder, false);
    // *bytes is overwritten whether or not the download failed; on failure *why gets the error
    // text and the result is false.
    if (http.get_HasError()) {
        *why = http.lastError();
        return false;
    }
    return true;
}

class PanelPopups : public IControlPopups
{
public:
    Widget *createPopup(bool modal) override
    {
        auto *popup = new Popup;
        popup->set_IsModal(modal);
        popup->set_IsHideDelete(true);
        return popup;
    }
    Widget *createPanel(Arrangement arrangement) override
    {
        // Grid, and any value outside the three listed cases, falls through to a GridPanel after
        // the switch.
        switch (arrangement) {
        case Column:
            return new VPanel;
        case Row:
            return new HPanel;
        case Grid:
            break;
        }
        return new GridPanel;
    }
    void place(Widget *panel, Control *control, int row, int column) override
    {
        // A GridPanel positions the control by row and column. Another general panel appends it in
        // call order and ignores both numbers. A panel of neither kind leaves the control
        // unplaced.
        if (auto *grid = qobject_cast<GridPanel *>(panel)) {
            grid->setRow(control, row);
            grid->setColumn(control, column);
        } else if (auto *general = qobject_cast<GeneralPanel *>(panel)) {
            general->addControl(control);
        }
    }
    void setContent(Widget *popup, Widget *content) override
    {
        // Here and in the methods below, a widget that is not a Popup is ignored without error.
        if (auto *shown = qobject_cast<Popup *>(popup))
            shown->set_Content(content->scriptValue());
    }
    void popupBeside(Widget *popup, Widget *target) override
    {
        if (auto *shown = qobject_cast<Popup *>(popup))
            shown->popupAt(target);
    }
    void popupAt(Widget *popup, const QPoint &point) override
    {
        if (auto *shown = qobject_cast<Popup *>(popup))
            shown->popupAt(point.x(), point.y(), true);
    }
    void hide(Widget *popup) override
    {
        if (auto *shown = qobject_cast<Popup *>(popup))
            shown->hide();
    }
};

} // namespace

void installLowerFloorLinks()
{
    // A function-local static, so the pointer handed to install stays valid for the life of the
    // process.
    static PanelPopups popups;
    Form::setMainPanelMaker(createMainPanel);
    IControlPopups::install(&popups);
    ResourceLoader::setServerFetch(fetchServerFile);
    SystemCodePage::setDoubtSink(LogUtils::warn);
}

// Every program that links the engine (the engine itself, its tests and
// benchmarks) has the links from its application object on: the engine's
// CMake list keeps this file in every link.
Q_COREAPP_STARTUP_FUNCTION(installLowerFloorLinks)
