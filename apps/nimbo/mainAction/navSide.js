// The shop's side bar: one navigation item per screen, in a group that
// scrolls when the window is short. A click on an item, on its button or on
// the free part of its title, hands the screen's action file to onOpen.
var NavSide = {
    screens: [
        { name: "home", title: "首页", file: "" },
        { name: "cashier", title: "收银", file: "nimbo/cashAction/cashAction.js" },
        { name: "goods", title: "商品", file: "nimbo/goodsAction/goodsAction.js" },
        { name: "members", title: "会员", file: "nimbo/memberAction/memberAction.js" },
        { name: "appointments", title: "预约", file: "nimbo/appointAction/appointAction.js" },
        { name: "reports", title: "报表", file: "nimbo/reportAction/reportAction.js" }
    ],

    build: function (onOpen) {
        var group = new NavGroup();
        group.Name = "navSide";
        group.Width = 132;
        for (var i = 0; i < NavSide.screens.length; ++i)
            group.addNavItem(NavSide.buildItem(NavSide.screens[i], onOpen));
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
