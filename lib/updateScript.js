// Run once by the clean-up copy ("-clearupdate") after a new version was put
// in place, before the application starts again. An application that needs
// to convert its data for the new version names its own script in
// vesk.cfg as System/UpdatePage instead of this one.

(function () {
    LogUtils.update("更新后的程序版本:" + SysConfig.Version + "，产品:" + SysConfig.getValue("System/ProductName"));
})();
