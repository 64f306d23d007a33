// nimbo/tests/loginTest.js: a wrong password is refused with a message,
// the right one opens the shop.
require("steps.js");

test("a wrong password is refused with a message", function () {
    var login = UI.waitForm("nimbo 登录");
    UI.input(login.getControl("userEdit"), "admin");
    UI.input(login.getControl("passwordEdit"), "wrong-password");
    UI.click(login.getControl("loginButton"));
    var box = UI.waitMessageBox();
    assertEquals("用户名或密码不正确", box.Text);
    box.clickOk();
    assertEquals("", login.getControl("passwordEdit").Text);
});

test("Enter with a wrong password is refused with a message", function () {
    var login = UI.waitForm("nimbo 登录");
    var password = login.getControl("passwordEdit");
    UI.input(login.getControl("userEdit"), "admin");
    UI.input(password, "wrong-password");
    // Enter's handler waits in the message box: the hand-over gives up, and
    // the box is answered here.
    var message = "";
    try {
        UI.focusNext(password);
    } catch (e) {
        message = e.message;
    }
    assertEquals("等待事件处理完成失败", message);
    var box = UI.waitMessageBox();
    assertEquals("用户名或密码不正确", box.Text);
    box.clickOk();
    assertEquals("", password.Text);
});

test("the right password opens the main screen", function () {
    var main = NimboSteps.logIn("admin", "nimbo2026");
    assertNotNull(main);
    var greeting = main.getControl("greetingLabel").Text;
    assertTrue(greeting.indexOf("店长") >= 0, greeting);
});
