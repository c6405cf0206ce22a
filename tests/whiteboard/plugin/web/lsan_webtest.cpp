// The engine's UI side runs in this program: GTK, fontconfig, D-Bus and
// JavaScriptCore keep caches for the process's life, and so does libXext
// for each display an extension was used on, which the leak checker would
// report at exit.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libjavascriptcoregtk-4.1.so\nleak:libglib-2.0.so\n"
         "leak:libgtk-3.so\nleak:libwebkit2gtk-4.1.so\nleak:libXext.so\n";
}

// GTK's GL set-up and the Mesa driver it loads have no frame pointers: the
// fast unwinder loses their leaks' callers, which the names above then miss.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "fast_unwind_on_malloc=0";
}
