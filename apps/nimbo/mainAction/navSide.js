// The shop's side bar: one navigation item per screen, in a group that
// scrolls when the window is short. A click on an item, on its button or on
// the free part of its title, hands the screen's action file to onOpen.
require("nimbo/common/screens.js");

var NavSide = {
    // The home page first, then the screens the user may open, in the tool
    // bar's order.
    screens: function () {
        var screens = [{ name: "home", title: "首页", file: "" }];
        var allowed = ShopScreens.allowed();
        for (var i = 0; i < allowed.length; ++i) {
            var key = allowed[i].key == "cash" ? "cashier" : allowed[i].key;
            screens.push({ name: key, title: allowed[i].title, file: allowed[i].file });
        }
        return screens;
    },

    build: function (onOpen) {
        var group = new NavGroup();
        group.Name = "navSide";
        group.Width = 132;
        var screens = NavSide.screens();
        for (var i = 0; i < screens.length; ++i)
            group.addNavItem(NavSide.buildItem(screens[i], onOpen));
        return group;
    },

    buildItem: function (screen, onOpen) {
        var item = new NavItem();
        item.Name = "nav_" + screen.name;
        item.TitleHeight = 36;
        item.TitleWidth = 110;
        var title = new HPanel();
        title.Margin = 0;
        var button = new Button();
        button.Name = "navButton_" + screen.name;
        button.Text = screen.title;
        button.Width = 110;
        button.Height = 34;
        title.addControl(button);
        item.addTitle(title);
        var open = function () { onOpen(screen.file); };
        button.add_Click(this, open);
        item.add_Click(this, open);
        return item;
    }
};
