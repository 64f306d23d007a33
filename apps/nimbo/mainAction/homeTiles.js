// The shop's home page: one tile per screen on a tile panel. A click on a
// tile hands that screen's action file to onOpen, which opens the screen.
// The cash desk is the big tile; the user may drag the tiles into place.
// Only the screens the user may open have a tile.
require("nimbo/common/screens.js");

var HOME_SCREENS = [
    { name: "cashTile", text: "收银", file: "nimbo/cashAction/cashAction.js", color: "#d9534f",
        row: 0, column: 0, rowSpan: 2, columnSpan: 2 },
    { name: "goodsTile", text: "商品", file: "nimbo/goodsAction/goodsAction.js", color: "#337ab7",
        row: 0, column: 2, rowSpan: 1, columnSpan: 1 },
    { name: "membersTile", text: "会员", file: "nimbo/memberAction/memberAction.js", color: "#5cb85c",
        row: 1, column: 2, rowSpan: 1, columnSpan: 1 },
    { name: "appointmentsTile", text: "预约", file: "nimbo/appointAction/appointAction.js", color: "#8e44ad",
        row: 0, column: 3, rowSpan: 1, columnSpan: 1 },
    { name: "reportsTile", text: "报表", file: "nimbo/reportAction/reportAction.js", color: "#f0ad4e",
        row: 1, column: 3, rowSpan: 1, columnSpan: 1 }
];

function buildHomeTiles(onOpen) {
    var panel = new MetroPanel();
    panel.Name = "homeTiles";
    panel.BlockWidth = 110;
    panel.BlockHeight = 80;
    panel.LeftMargin = 10;
    panel.TopMargin = 10;
    for (var i = 0; i < HOME_SCREENS.length; i++) {
        if (ShopScreens.mayOpen(HOME_SCREENS[i].file))
            panel.addItem(homeTile(HOME_SCREENS[i], onOpen));
    }
    return panel;
}

function homeTile(screen, onOpen) {
    var caption = new Label();
    caption.Name = screen.name + "Caption";
    caption.Text = screen.text;
    caption.FontSize = screen.rowSpan > 1 ? 26 : 16;
    caption.TextAlign = HAlign.Center;
    caption.TextColor = "#ffffff";
    // A label keeps presses to itself unless told otherwise; the tile needs
    // them to be dragged by its caption.
    caption.AcceptDrag = true;

    var tile = new MetroPanelItem();
    tile.Name = screen.name;
    tile.RowIndex = screen.row;
    tile.ColumnIndex = screen.column;
    tile.RowSpan = screen.rowSpan;
    tile.ColumnSpan = screen.columnSpan;
    tile.Content = caption;
    tile.BackColor = screen.color;
    tile.add_Click(this, function () { onOpen(screen.file); });
    return tile;
}
