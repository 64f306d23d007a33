// The shop's home page: one tile per screen on a tile panel. A click on a
// tile hands that screen's action file to onOpen, which opens the screen.
// The cash desk is the big tile; the user may drag the tiles into place.
// Only the screens the user may open have a tile.
require("nimbo/common/screens.js");

// Each screen's tile colour. The cash desk takes a 2 x 2 block at the left;
// the others follow in the screens' order, two to a column.
var HOME_TILE_COLORS = {
    cash: "#d9534f", goods: "#337ab7", members: "#5cb85c", appointments: "#8e44ad", reports: "#f0ad4e"
};

function buildHomeTiles(onOpen) {
    var panel = new MetroPanel();
    panel.Name = "homeTiles";
    panel.BlockWidth = 110;
    panel.BlockHeight = 80;
    panel.LeftMargin = 10;
    panel.TopMargin = 10;
    var screens = ShopScreens.allowed();
    var small = 0;
    for (var i = 0; i < screens.length; i++) {
        var big = screens[i].key == "cash";
        var place = big ? { row: 0, column: 0, span: 2 }
                        : { row: small % 2, column: 2 + Math.floor(small / 2), span: 1 };
        if (!big)
            ++small;
        panel.addItem(homeTile(screens[i], place, onOpen));
    }
    return panel;
}

function homeTile(screen, place, onOpen) {
    var caption = new Label();
    caption.Name = screen.key + "TileCaption";
    caption.Text = screen.title;
    caption.FontSize = place.span > 1 ? 26 : 16;
    caption.TextAlign = HAlign.Center;
    caption.TextColor = "#ffffff";
    // A label keeps presses to itself unless told otherwise; the tile needs
    // them to be dragged by its caption.
    caption.AcceptDrag = true;

    var tile = new MetroPanelItem();
    tile.Name = screen.key + "Tile";
    tile.RowIndex = place.row;
    tile.ColumnIndex = place.column;
    tile.RowSpan = place.span;
    tile.ColumnSpan = place.span;
    tile.Content = caption;
    tile.BackColor = HOME_TILE_COLORS[screen.key] || "#5b7fa6";
    tile.add_Click(this, function () { onOpen(screen.file); });
    return tile;
}
