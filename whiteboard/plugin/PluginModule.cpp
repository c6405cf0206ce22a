// The library's own translation unit: the module entry points and the
// plug-in live in vispen_impl, taken in whole.
