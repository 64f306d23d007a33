// The goods page: a price edited in its cell and saved reaches the database.
require("steps.js");

var main = NimboSteps.logIn("admin", "nimbo2026");
var goods = NimboSteps.openScreen(main, "goods", "商品");

test("a price edited and saved", function () {
    var grid = goods.getControl("goodsGrid");
    var code = grid.DataSource[0].code;
    // The row's edit button opens the price cell for typing.
    assertEquals(null, UI.clickDataGridButton(grid, 0, 8, 0));
    UI.input(grid, "12.5");
    UI.focusNext(grid);
    assertEquals(12.5, Number(grid.DataSource[0].price));
    UI.click(goods.getControl("goodsSaveButton"));
    UI.sleep(500);
    assertEquals("已保存 1 个商品", goods.getControl("goodsStatus").Text);
    assertEquals(12.5, Number(NimboSteps.goods(code).price));
});
