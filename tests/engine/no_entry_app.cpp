// An application library without the entry point.

extern "C" __attribute__((visibility("default"))) int engine_test_not_an_entry_point()
{
    return 0;
}
