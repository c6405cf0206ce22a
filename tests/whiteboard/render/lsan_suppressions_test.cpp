// Fontconfig keeps its font caches for the process's life; the leak checker
// would report them at exit of every test that draws text.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
