// The main screen after a successful login: the shop's screens open as pages
// of one tabbed page area, whose first page "首页" holds a tile per screen.
// A right click on the page tabs (or Shift+F10, or the Menu key) closes
// pages, and Ctrl+W the page shown.
// The tool bar, the side bar and the tiles offer only the screens the user's
// role may open.
require("nimbo/common/shop.js");
require("nimbo/common/screens.js");
require("nimbo/mainAction/homeTiles.js");
require("nimbo/mainAction/navSide.js");

function MainAction(user) {
    this.user = user;
    this.form = null;
    this.pages = null;
    this.homeForm = null;
    // The forms on the pages, as the page area reports them.
    this.pageForms = [];
}

// The side bar's home item has no file and brings the home page forward.
// A screen the user's role may not open is refused however it was asked for.
MainAction.prototype.openScreen = function (file) {
    if (file == "") {
        if (this.homeForm)
            this.pages.CurrentPage = this.homeForm;
        return;
    }
    var screen = ShopScreens.byKey(file);
    if (!screen || ShopScreens.refuse(file))
        return;
    var shown = PageManager.CurrentAction;
    PageManager.showPage(screen.file, screen.action);
    // A page already shown is not activated again: its key still brings the
    // keyboard to where the page's work is (its grid), off the tool bar.
    var action = PageManager.CurrentAction;
    if (action && action === shown && typeof action.focusGrid == "function")
        action.focusGrid();
};

// Unsaved work on the pages is saved or given up on the user's word before
// the main screen goes; false when it must stay (a save failed).
MainAction.prototype.keepWork = function (leaving) {
    return ShopScreens.keepWork(leaving);
};

// The home page stays: it is how the other screens are reached. The pages
// that go are settled together, as leaving the main screen settles all of
// them: each is asked before any saves or gives its work up, a stay keeps
// every page as it is, and the saves go in one transaction. Their own close
// then finds nothing left to ask.
MainAction.prototype.closePages = function (keepCurrent, leaving) {
    var current = this.pages.CurrentPage;
    var forms = [];
    for (var i = 0; i < this.pageForms.length; i++) {
        var form = this.pageForms[i];
        if (form !== this.homeForm && (!keepCurrent || form !== current))
            forms.push(form);
    }
    var keepers = [];
    for (var key in ShopScreens.keepers) {
        if (ShopScreens.keepers.hasOwnProperty(key) && forms.indexOf(ShopScreens.keepers[key].form) >= 0)
            keepers.push(ShopScreens.keepers[key]);
    }
    if (!ShopScreens.settle(keepers, leaving))
        return;
    for (var j = 0; j < forms.length; j++)
        forms[j].close();
};

// Every page closes, 首页 too, their work settled already; false when one
// stays (its own close found work left and the user kept it).
MainAction.prototype.closeEveryPage = function () {
    var forms = this.pageForms.slice();
    for (var i = 0; i < forms.length; i++) {
        if (forms[i] !== this.homeForm && !forms[i].close())
            return false;
    }
    if (this.homeForm)
        this.homeForm.close();
    return true;
};

// The page shown closes as its own 关闭 does: a page with unsaved work asks
// first. 首页 stays.
MainAction.prototype.closeCurrentPage = function () {
    var current = this.pages.CurrentPage;
    if (current && current !== this.homeForm)
        current.close();
};

MainAction.prototype.buildPageMenu = function () {
    var self = this;
    var menu = new PopupMenu();
    // 关闭 has keys too (the menu shows Ctrl+W); they work wherever the
    // keyboard is on the main screen.
    var items = [
        ["关闭", function () { self.closeCurrentPage(); }, "Ctrl+W"],
        ["关闭其他", function () { self.closePages(true, "关闭其他"); }],
        ["关闭全部", function () { self.closePages(false, "关闭全部"); }]
    ];
    this.pageKeys = [];
    for (var i = 0; i < items.length; i++) {
        var item = new Action();
        item.Text = items[i][0];
        if (items[i][2])
            item.ShortCut = items[i][2];
        item.add_Click(this, items[i][1]);
        menu.addAction(item);
        if (items[i][2])
            this.pageKeys.push(item);
    }
    var other = new Action();
    other.ShortCut = "Ctrl+F4";
    other.add_Click(this, function () { self.closeCurrentPage(); });
    this.pageKeys.push(other);
    // The menu a right click opens on the tabs opens from the keyboard too,
    // under the page shown, wherever the keyboard is on the main screen.
    var menuKeys = ["Shift+F10", "Menu"];
    for (var k = 0; k < menuKeys.length; k++) {
        var opener = new Action();
        opener.ShortCut = menuKeys[k];
        opener.add_Click(this, function () { self.pages.showPopupMenu(); });
        this.pageKeys.push(opener);
    }
    return menu;
};

MainAction.prototype.buildPages = function () {
    var self = this;
    var pages = new MDIPanel();
    pages.Name = "pagePanel";
    pages.IsMDI = true;
    pages.PopupMenu = this.buildPageMenu();
    pages.add_PageAdded(this, function (sender, page) {
        if (page)
            self.pageForms.push(page);
    });
    pages.add_PageRemoved(this, function (sender, page) {
        var index = self.pageForms.indexOf(page);
        if (index >= 0)
            self.pageForms.splice(index, 1);
    });
    this.pages = pages;
    return pages;
};

MainAction.prototype.showHome = function () {
    var self = this;
    var home = new Form();
    home.Name = "homeForm";
    home.Title = "首页";
    home.addControl(buildHomeTiles(function (file) { self.openScreen(file); }));
    this.homeForm = home;
    home.showMDI();
};

MainAction.prototype.show = function () {
    ShopScreens.user = this.user;
    var form = Shop.newForm("mainForm", "nimbo", 960, 640);
    // The till is worked all day: the main screen takes the whole work area.
    form.FullWindow = true;

    var main = new VPanel();
    main.Margin = 12;
    main.Spacing = 8;

    // The shop's screens, then logging out; quitting sits on the right.
    var bar = new ToolBar();
    // Buttons at full strength on a light face: a faded bar reads as one
    // that is switched off.
    bar.Opcity = 1;
    bar.BackgroundOpcity = 255;
    var buttons = ShopScreens.allowed();
    var self = this;
    for (var i = 0; i < buttons.length; i++) {
        var button = new Button();
        button.Name = buttons[i].key + "Button";
        // Alt and the screen's number opens it from anywhere on the main
        // screen; the F-keys stay the till's. The number is the screen's
        // place among all screens, so that it is the same in every role.
        button.Text = buttons[i].title + " Alt+&" + ShopScreens.number(buttons[i].key);
        button.Tag = buttons[i].file;
        button.BackColor = "#e6edf5";
        button.add_Click(this, function (sender) { self.openScreen(sender.Tag); });
        bar.addControl(button);
    }
    // A kiosk has no window manager to close the window: logging out and
    // quitting have keys of their own, shown on the buttons.
    var logout = new Button();
    logout.Name = "logoutButton";
    logout.Text = "注销 Alt+&L";
    logout.BackColor = "#e6edf5";
    bar.addControl(logout);
    var quit = new Button();
    quit.Name = "quitButton";
    quit.Text = "退出 Alt+&X";
    quit.BackColor = "#e6edf5";
    quit.HAlign = HAlign.Right;
    bar.addControl(quit);
    main.addControl(bar);

    var greeting = new Label();
    greeting.Name = "greetingLabel";
    greeting.Text = "欢迎，" + this.user.display_name + "（" + this.user.name + "）";
    greeting.FontSize = 14;
    main.addControl(greeting);
    // The side bar and the home page's tiles open the same screens.
    var body = new HPanel();
    body.Spacing = 8;
    body.addControl(NavSide.build(function (file) { self.openScreen(file); }));
    body.addControl(this.buildPages());
    main.addControl(body);
    for (var k = 0; k < this.pageKeys.length; k++)
        this.pages.add_Action(this.pageKeys[k]);
    form.addControl(main);

    // Logging out goes back to the login screen before this one closes, so the
    // program keeps a window open. The pages go first, each closed here: once
    // the login is shown, this screen's close no longer takes them along, and
    // a page left behind would ask about its work in the next session.
    logout.add_Click(this, function () {
        if (!self.keepWork("注销") || !self.closeEveryPage())
            return;
        self.loggingOut = true;
        LoginAction.start();
        self.form.close();
    });
    quit.add_Click(this, function () { self.form.close(); });
    // The quit button and the window's own close button both come here.
    // Leaving is asked once: by the pages with unsaved work, else here.
    form.add_Closing(this, function (sender, e) {
        if (!self.loggingOut && (!self.keepWork("退出") || (!ShopScreens.asked && !Shop.askQuit()))) {
            e.Cancel = true;
            return;
        }
        // The pages go with this screen; their work has been seen to.
        ShopScreens.keepers = {};
        ShopScreens.user = null;
    });

    this.form = form;
    form.showModaless();
    this.showHome();
    return form;
};
