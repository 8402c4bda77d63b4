// A sound driver of version 8.1, which the library refuses.
extern "C" __attribute__((visibility("default"))) int iSNDdllversion()
{
    return 0x80001;
}
