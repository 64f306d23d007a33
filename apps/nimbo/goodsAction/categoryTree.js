// The goods categories as a tree beside the goods grid. Choosing a category
// shows the goods filed under it or under any category below it; the top
// category shows every article. beforeSwitch() is asked before the grid's rows
// are replaced by another category's and answers whether they may be;
// fileUnder(category, rows) is called when goods rows are dropped onto a
// category ({Id, Text, ParentId}).
function CategoryTree(grid, beforeSwitch, fileUnder) {
    this.grid = grid;
    this.beforeSwitch = beforeSwitch;
    this.fileUnder = fileUnder;
    this.goods = [];
    this.chosen = null;
    this.tree = null;
    // Called once the grid shows another set of rows.
    this.shown = null;
}

CategoryTree.prototype.loadCategories = function () {
    var db = Shop.openDb();
    var rows = db.select("select id, parent_id, name from categories order by id", []);
    db.free();
    return rows;
};

// The ids of a node and of every node below it, as keys of an object.
CategoryTree.idsUnder = function (node, ids) {
    ids[node.Data.Id] = true;
    var children = node.ChildNodes;
    for (var i = 0; i < children.length; i++)
        CategoryTree.idsUnder(children[i], ids);
    return ids;
};

CategoryTree.prototype.create = function () {
    var source = new DbTreeDataSource();
    source.IdField = "id";
    source.ParentIdField = "parent_id";
    source.TextField = "name";
    source.DataSource = this.loadCategories();

    var tree = new TreeView();
    tree.Name = "categoryTree";
    // Room for the deepest category; the goods grid beside it needs the rest.
    tree.Width = 130;
    var self = this;
    tree.add_SelectionChanged(this, function (node) {
        if (node === self.chosen)
            return;
        // The user stays with the grid's rows: the tree shows their category
        // again, also once the click that asked has been handled (the view
        // selects what was pressed after this handler).
        if (!self.beforeSwitch()) {
            var back = self.chosen;
            self.tree.SelectedNode = back;
            setTimeout(null, function () {
                if (self.chosen === back)
                    self.tree.SelectedNode = back;
            }, 0);
            return;
        }
        self.chosen = node;
        self.filter();
    });
    // The first entry names the category dropped onto, the rest are the goods rows.
    tree.add_DropEventHappen(this, function (sender, list) {
        if (list.length > 1)
            self.fileUnder(list[0], list.slice(1));
    });
    tree.DataSource = source;
    this.tree = tree;
    // What the view shows as chosen at first (the top category, or none).
    this.chosen = tree.SelectedNode;
    return tree;
};

// The id of the category on show; 0 for the top one, which shows everything.
CategoryTree.prototype.chosenId = function () {
    return this.chosen === null || this.chosen.ParentNode === null ? 0 : this.chosen.Data.Id;
};

// All goods, each with its category_id; the grid shows those of the chosen category.
CategoryTree.prototype.showGoods = function (goods) {
    this.goods = goods;
    this.filter();
};

CategoryTree.prototype.filter = function () {
    this.grid.DataSource = this.chosenGoods();
    if (this.shown)
        this.shown();
};

CategoryTree.prototype.chosenGoods = function () {
    if (this.chosen === null || this.chosen.ParentNode === null)
        return this.goods;
    var ids = CategoryTree.idsUnder(this.chosen, {});
    var shown = [];
    for (var i = 0; i < this.goods.length; i++) {
        if (ids[this.goods[i].category_id])
            shown.push(this.goods[i]);
    }
    return shown;
};
