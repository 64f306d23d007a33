// The till, worked from the keyboard: two articles typed in with Enter, the
// total shown, the sale paid in cash and the stock taken down.
require("steps.js");

var main = NimboSteps.logIn("cashier", "cashier2026");
var till = NimboSteps.openScreen(main, "cash", "收银");

test("two articles sold at the till", function () {
    var first = NimboSteps.goods("G10002");
    var second = NimboSteps.goods("G10003");
    var code = till.getControl("codeEdit");
    UI.input(code, "G10002");
    UI.focusNext(code);
    UI.input(code, "g10003");
    UI.focusNext(code);
    assertEquals("2 种商品，共 2 件", till.getControl("countLabel").Text);
    assertEquals(NimboSteps.money(first.price + second.price), till.getControl("totalLabel").Text);

    // F12 goes to payment, where the amount due is offered in cash.
    UI.evaluate(till, "PageManager.CurrentAction.startPayment()");
    UI.focusNext(till.getControl("paidEdit"));
    assertTrue(till.getControl("cashStatus").Text.indexOf("已结账") === 0, till.getControl("cashStatus").Text);
    assertEquals(first.stock - 1, NimboSteps.goods("G10002").stock);
    assertEquals(second.stock - 1, NimboSteps.goods("G10003").stock);
    assertEquals(NimboSteps.money(0), till.getControl("totalLabel").Text);
});
