// Built into the sanitizer build only. The leak check stops the process's threads by
// tracing them from a cloned process, and the script filter forbids both; the app that
// starts this helper is leak-checked instead. The helper starts with an empty environment,
// so this default is what it runs with.
extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }
