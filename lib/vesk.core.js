// vesk core library
