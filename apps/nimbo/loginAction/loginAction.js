// nimbo start script. The login form arrives with the controls; for now the
// demo proves that the engine runs it: one log entry and one message.
LogUtils.info("nimbo 演示程序已启动");
QtMessageBox.show("nimbo 演示程序已启动。\n登录界面尚在建设中。");
