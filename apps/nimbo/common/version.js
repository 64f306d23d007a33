// The demo's own version: an update is offered only when the server has a
// newer one.
var NimboVersion = "1.0";
