/* A library whose entry point returns no plug-in. */
__attribute__((visibility("default"))) void* VSTPluginMain(void* host) {
    (void)host;
    return 0;
}
